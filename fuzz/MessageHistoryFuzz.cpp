// Arbitrary bytes as a friend's message file "msg/1_2.msg". Reading never
// fails and never reads outside the file: at most 30 records, each within
// its fields, and together no longer than the file.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/lobby/MessageHistory.h"
#include "platform/sys/Path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = [] {
    const auto path = std::filesystem::temp_directory_path() / ("fuzz_message_history_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "msg");
    plat::SetProgramFolder(path.string());
    plat::SetDataRoot(path.string());
    return path;
  }();
  std::ofstream(root / "msg/1_2.msg", std::ios::binary | std::ios::trunc)
      .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  size_t total = 0;
  const auto records = ReadMessageHistory(1, 2);
  if (records.size() > kHistoryListedRecords) std::abort();
  for (const MessageHistoryRecord& r : records) {
    if (r.senderName.size() > kHistoryNameBytes || r.partnerName.size() > kHistoryNameBytes) std::abort();
    total += kHistoryFixedBytes + r.text.size();
    if (MessageHistoryLine(r).size() > r.senderName.size() + r.text.size() + 80) std::abort();
  }
  if (total > size) std::abort();
  const auto lines = ReadMessageHistoryLines(1, 2);
  if (lines.size() != records.size()) std::abort();
  return 0;
}
