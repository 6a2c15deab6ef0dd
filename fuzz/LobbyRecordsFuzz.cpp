// Arbitrary bytes as a player's wire record (the first 105 bytes, zeros
// after a short input), as a room list entry (the first 58) and as the
// per-user friend file. Nothing is read past a record; the names keep their
// terminators, the level stays 1-100, a room name stays within its field,
// and the enemies loaded are non-zero and unique.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/PlayerRecords.h"
#include "platform/sys/Path.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::filesystem::path root = [] {
    const auto path = std::filesystem::temp_directory_path() / ("fuzz_lobby_records_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path / "tmp");
    plat::SetProgramFolder(path.string());
    plat::SetDataRoot(path.string());
    return path;
  }();

  std::vector<uint8_t> wire(kUserInfoWireSize, 0);
  std::memcpy(wire.data(), data, std::min(size, wire.size()));
  CRoomPlayer player(wire.data(), nullptr, nullptr);
  if (player.m_info.name[12] != 0 || player.m_info.nickname[12] != 0) std::abort();
  const int level = GetPlayerLevel(&player);
  if (level < 1 || level > 100) std::abort();
  if (GetPlayerName(&player).size() > 12) std::abort();
  CHallDeskInfo desk(0, 6, nullptr);
  CRoomPlayer own(player.m_info.uin + 1, nullptr);
  std::memcpy(own.m_settings.bytes.data(), wire.data(), SettingsRecord::kSize);
  desk.Seat(&player, player.m_info.chair % 6, 1, 0);
  desk.CheckDeskPlayers(FALSE, &own);
  desk.Unseat(&player);

  std::vector<uint8_t> entry(kRoomEntrySize, 0);
  std::memcpy(entry.data(), data, std::min(size, entry.size()));
  CCharServerConnection connection;
  const RoomRecord* room = connection.AddRoomFromList(entry.data());
  if (!room || room->name.size() > 40) std::abort();

  std::ofstream(root / "tmp/1.dat", std::ios::binary | std::ios::trunc)
      << "[FriendSetting]\nEnemy=" << std::string(reinterpret_cast<const char*>(data), size) << "\n";
  connection.GetOwnPlayer()->m_info.uin = 1;
  connection.LoadFriendSettings();
  std::set<uint32_t> seen;
  for (uint32_t uin : connection.Enemies())
    if (uin == 0 || !seen.insert(uin).second) std::abort();
  connection.GetOwnPlayer()->m_info.uin = 0;
  return 0;
}
