// Arbitrary bytes as the lobby's game.ini, LocalInfo.ini and LocalArea.ini
// (split at the first two NUL bytes). Loading never fails; the game table
// always answers, the recent list never holds the end mark, and the expansion
// id fits its field and never ends inside a double-byte character.
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>

#include "game/lobby/HallGlobal.h"
#include "platform/sys/Path.h"

namespace {

// The temporary stream closes at the end of the statement, so the text is on disk before anything
// reads it. Truncation keeps a longer earlier input from leaving its tail behind.
void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  // Set up once per process; the process id in the name keeps parallel runs out of each other's
  // files.
  static const std::filesystem::path root = [] {
    const auto path = std::filesystem::temp_directory_path() / ("fuzz_lobby_files_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "Lobby");
    plat::SetProgramFolder(path.string());
    plat::SetDataRoot(path.string());
    return path;
  }();
  const std::string input(reinterpret_cast<const char*>(data), size);
  const size_t first = input.find('\0');
  const size_t second = first == std::string::npos ? std::string::npos : input.find('\0', first + 1);
  WriteFile(root / "Lobby/game.ini", input.substr(0, first));
  // With one NUL, second is npos and the length wraps to a huge count, which substr clamps:
  // "ab\0cd" gives "ab" here above and "cd" for this file.
  WriteFile(root / "Lobby/LocalInfo.ini",
            first == std::string::npos ? std::string() : input.substr(first + 1, second - first - 1));
  WriteFile(root / "Lobby/LocalArea.ini", second == std::string::npos ? std::string() : input.substr(second + 1));

  // Made anew for each input, after the files are written, as no later call here asks for a load.
  CHallGlobal global;
  for (int id = 0; id < 256; ++id) {
    const GameRecord* game = global.FindGame(static_cast<BYTE>(id));
    if (!game) std::abort();
    if (game->id != kNoGameId && game->folder != game->module + "/") std::abort();
  }
  if (global.FindGame(255)->module != "NoGame") std::abort();
  for (BYTE id : global.RecentGames())
    if (id == kNoGameId) std::abort();
  const std::string expand = global.ExpandId();
  if (expand.size() > 19 || CutGbk(expand, 19) != expand) std::abort();
  if (global.ExpandUse() == 0 && !expand.empty()) std::abort();
  for (int id = 0; id < 256; ++id) {
    const int index = global.GetLocalGameIndex(static_cast<BYTE>(id));
    // An index equal to the size passes: with 3 areas, 0 to 3 are accepted.
    if (index < 0 || static_cast<size_t>(index) > global.AreaGames().size()) std::abort();
  }
  const size_t before = global.RecentGames().size();
  const BYTE dropped = global.AddRecentGame(7);
  if (global.RecentGames().empty() || global.RecentGames().front() != 7) std::abort();
  // Adding 7 may lengthen the list by one at most, and an id may be pushed out only if at least 3
  // remain.
  if (global.RecentGames().size() > before + 1 || (dropped != kNoGameId && global.RecentGames().size() < 3)) std::abort();
  return 0;
}
