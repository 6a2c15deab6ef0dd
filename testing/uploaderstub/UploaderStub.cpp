// Stands in for the crash-dump uploader in tests: writes its arguments (argv[0]
// included), each followed by a NUL byte, to the file named by
// $TALVO_UPLOADER_RECORD. The file appears complete or not at all (written
// beside it, then renamed), so a test can wait for it to exist.
#include <cstdio>
#include <cstdlib>
#include <string>

int main(int argc, char** argv) {
  const char* record = std::getenv("TALVO_UPLOADER_RECORD");
  if (!record || !*record) return 2;
  const std::string tmp = std::string(record) + ".part";
  FILE* f = std::fopen(tmp.c_str(), "wb");
  if (!f) return 1;
  for (int i = 0; i < argc; ++i) std::fwrite(argv[i], 1, std::string(argv[i]).size() + 1, f);
  const bool ok = std::fclose(f) == 0;
  return ok && std::rename(tmp.c_str(), record) == 0 ? 0 : 1;
}
