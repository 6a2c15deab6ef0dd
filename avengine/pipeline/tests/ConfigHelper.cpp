// Prints the stored default device of each kind, as a later run of the engine
// reads them: "1 <v> 2 <v> 3 <v>". With "set <kind> <value>" writes one first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "avengine/pipeline/Config.h"

int main(int argc, char** argv) {
  mevo::CConfig* config = mevo::CConfig::Instance();
  if (argc == 4 && std::strcmp(argv[1], "set") == 0) {
    const int value = std::atoi(argv[3]);
    if (!config->SetDefaultDevice(static_cast<uint8_t>(std::atoi(argv[2])), &value)) return 2;
  }
  for (uint8_t kind = 1; kind <= 3; ++kind) {
    int value = 12345;
    if (!config->GetDefaultDevice(kind, &value)) return 3;
    std::printf("%s%d %d", kind == 1 ? "" : " ", kind, value);
  }
  std::printf("\n");
  mevo::CConfig::Release();
  return 0;
}
