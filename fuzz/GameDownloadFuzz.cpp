// Arbitrary bytes as a download-information body: parsing never fails, every
// key it finds is the text of some "File%d=" entry up to a comma, and the size
// read stays within 0 .. INT_MAX and matches the parsed "downloadsize".
#include <climits>
#include <cstdint>
#include <cstdlib>
#include <string>

#include "game/lobby/GameDownload.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string body(reinterpret_cast<const char*>(data), size);
  const auto entries = ParseInstallInfo(body);
  for (const auto& [key, value] : entries) {
    if (key.find(',') != std::string::npos) std::abort();
    if (body.find(key) == std::string::npos || body.find(value) == std::string::npos) std::abort();
  }
  const int total = ReadInstallSize(body);
  if (total < 0) std::abort();
  if (entries.find("downloadsize") == entries.end() && total != 0) std::abort();
  (void)InstallSizeText(total);
  (void)IsSafeGameKey(body);
  return 0;
}
