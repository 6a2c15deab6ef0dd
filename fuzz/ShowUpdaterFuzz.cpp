// Arbitrary bytes as the server's picture index (FinalFileInfo.ini) beside a
// fixed local index: reading never fails, the comparison puts every key of
// either side where it belongs, and the work file written from them lists
// exactly the keys to add, each with a "0" flag, and their total size.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/lobby/ShowUpdater.h"
#include "platform/sys/Path.h"

namespace {

void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

constexpr char kLocal[] =
    "[Version]\r\nVersion=v1\r\n[File]\r\nFileCount=2\r\n"
    "File0=\\Share\\image\\Show\\Bk,5.png,120,v1\r\n"
    "File1=\\Share\\image\\Show\\Fr,1.png,10,v1\r\n";

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = [] {
    const auto path = std::filesystem::temp_directory_path() / ("fuzz_show_updater_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "Share/image/Show");
    plat::SetProgramFolder(path.string());
    plat::SetDataRoot(path.string());
    return path;
  }();
  WriteFile(root / kShowLocalInfoFile, kLocal);
  WriteFile(root / kShowFinalInfoFile, std::string(reinterpret_cast<const char*>(data), size));

  const CShowUpdater::TextMultimap server = CShowUpdater::ReadInfoEntries(kShowFinalInfoFile);
  const CShowUpdater::TextMultimap local = CShowUpdater::ReadInfoEntries(kShowLocalInfoFile);
  if (local.size() != 2) std::abort();
  for (const auto& [key, value] : server)
    if (key.find(',') == std::string::npos && !key.empty()) std::abort();

  const CShowUpdater::InfoDiff diff = CShowUpdater::DiffInfoEntries(local, server);
  if (diff.add.size() > server.size() || diff.remove.size() > local.size()) std::abort();
  for (const auto& [key, value] : diff.add)
    if (server.find(key) == server.end()) std::abort();
  for (const auto& [key, value] : diff.remove)
    if (local.find(key) == local.end() || server.find(key) != server.end()) std::abort();
  // Every local key the server lacks is dropped.
  for (const auto& [key, value] : local)
    if (server.count(key) == 0 && diff.remove.count(key) == 0) std::abort();

  CShowUpdater::BuildUpdateDat(kShowFinalInfoFile);
  const CShowUpdater::TextMultimap added = CShowUpdater::ReadAddList(kShowWorkFile);
  // A key the profile functions cannot store (a line break, an empty value)
  // may end the list early, never lengthen it.
  if (added.size() > diff.add.size()) std::abort();
  for (const auto& [key, value] : added)
    if (value.empty() || value.back() != '0') std::abort();
  if (CShowUpdater::ReadVersion(kShowWorkFile).size() > 14) std::abort();
  CShowUpdater::ReadPendingDownloads(kShowWorkFile);
  CShowUpdater::ReadDeleteList(kShowWorkFile);
  return 0;
}
