// Frames cut from arbitrary bytes, each handed to the local desk server's
// ProcessSingleMessage as the game would send it: one byte picks the id (the
// three local requests, or an id of its own), two bytes the body length (cut
// to what is left), then the body. The room connection records what would go
// to the room server; a request that destroyed the desk server (or the room)
// is followed by a fresh one. No game host is started: the program folder has
// none.
#include <unistd.h>

#include <QCoreApplication>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/GameDeskServer.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/RoomWindows.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"

namespace {

// The desk server with what it would send the room server recorded.
class RecordingDesk : public CGameDeskServer {
 public:
  using CGameDeskServer::CGameDeskServer;
  size_t sent = 0;

 protected:
  BOOL SendToRoom(const void* bytes, int size) override {
    // Whole messages only, exactly as the header says.
    if (size < 4 || static_cast<int>(static_cast<const uint8_t*>(bytes)[0] |
                                     (static_cast<const uint8_t*>(bytes)[1] << 8)) != size)
      std::abort();
    sent += static_cast<size_t>(size);
    return TRUE;
  }
};

class OkAnswerer : public plat::ui::PromptAnswerer {
 public:
  int AnswerMessageBox(const plat::ui::MessageBoxRequest&) override { return IDOK; }
};

int g_banks = 0;
int g_bankStorage[2];

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    // The sockets' notices need the loop's application object.
    static int argc = 1;
    static char name[] = "fuzz_desk_server";
    static char* argv[] = {name, nullptr};
    static QCoreApplication app(argc, argv);
    const auto path = std::filesystem::temp_directory_path() / ("fuzz_desk_server_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    plat::SetProgramFolder(path.string());
    plat::SetDataRoot(path.string());
    static OkAnswerer answerer;
    plat::ui::SetPromptAnswerer(&answerer);
    CBaseGameDeskServer::SetFactory([](CHallDeskInfo* desk) { return new RecordingDesk(desk); });
    LobbyServices& s = GetLobbyServices();
    s.newBankDlg = [](BYTE, BYTE) {
      ++g_banks;
      return reinterpret_cast<CBankDlg*>(&g_bankStorage[g_banks % 2]);
    };
    s.isBankDlgVisible = [](CBankDlg*) { return FALSE; };
    s.deleteBankDlg = [](CBankDlg*) { --g_banks; };
    return true;
  }();
  (void)ready;

  static CCharServerConnection connection;
  static RoomRecord record;
  record.gameId = 1;
  record.roomId = 1;
  record.deskCount = 2;
  record.chairsPerDesk = 4;
  record.matchId = size > 0 && (data[0] & 1) ? 1 : 0;
  CHallRoomInfo* room = nullptr;
  RecordingDesk* desk = nullptr;
  auto fresh = [&] {
    if (!connection.GetRoomConnection()) {
      room = new CHallRoomInfo(7, &record);
      connection.SetRoomConnection(room);
      room->m_trainingRoom = size > 1 && (data[1] & 1);
      room->m_testRoom = size > 1 && (data[1] & 2);
    }
    room->StartGameDesk(0);
    desk = static_cast<RecordingDesk*>(room->GetDeskServer());
  };
  fresh();
  std::vector<uint32_t> buffer;
  size_t at = 2;
  while (desk && at + 3 <= size) {
    const uint8_t pick = data[at];
    const size_t want = static_cast<size_t>(data[at + 1]) | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    const size_t body = std::min({want, size - at, static_cast<size_t>(0xFFFF - 4)});
    const uint16_t ids[] = {MSG_DESK_FROM_GAME_6515, MSG_DESK_GAME_QUIT, MSG_DESK_OPEN_BANK};
    const uint16_t id = pick < 48 ? ids[pick % 3] : static_cast<uint16_t>(0x2100 | pick);
    const size_t total = body + 4;
    buffer.assign((total + 3) / 4, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    bytes[0] = static_cast<uint8_t>(total);
    bytes[1] = static_cast<uint8_t>(total >> 8);
    bytes[2] = static_cast<uint8_t>(id);
    bytes[3] = static_cast<uint8_t>(id >> 8);
    if (body) std::memcpy(bytes + 4, data + at, body);
    at += body;
    const size_t before = desk->sent;
    if (desk->ProcessSingleMessage(reinterpret_cast<msg_header*>(bytes)) != 0) {
      // Destroyed: it must be gone from its room, and nothing of it is touched.
      if (connection.GetRoomConnection() == room && room->GetDeskServer() == desk) std::abort();
      fresh();
      continue;
    }
    if (id != MSG_DESK_OPEN_BANK && id != MSG_DESK_FROM_GAME_6515 && id != MSG_DESK_GAME_QUIT &&
        desk->sent != before + total)
      std::abort();  // relayed unchanged, all of it
  }
  connection.SetRoomConnection(nullptr);
  if (g_banks != 0) std::abort();  // every bank made was deleted with its desk server
  return 0;
}
