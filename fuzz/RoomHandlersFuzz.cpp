// Frames cut from arbitrary bytes, each handed to a room connection without
// a socket: one byte picks the message id (one of the ids with a handler, or
// the byte itself), two bytes the body length (cut to what is left), then
// the body. Windows and the desk server are stand-ins that do nothing;
// message boxes are answered at once. After every frame the desks and the
// players must agree: every person at a desk is a live player of the room,
// and every player at a desk is among its persons, once. A room left by a
// kick is replaced by a new one.
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "game/lobby/BaseGameDeskServer.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/RoomWindows.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"

namespace {

const uint16_t kIds[] = {0x3101, 0x3103, 0x3225, 0x3104, 0x3105, 0x3107, 0x3108, 0x3114, 0x3110, 0x310A, 0x3106,
                         0x3102, 0x310C, 0x3118, 0x310B, 0x310D, 0x3109, 0x3119, 0x311A, 0x3222, 0x3131, 0x311B,
                         0x311C, 0x3144, 0x3224, 0x311D, 0x3120, 0x3226, 0x3121, 0x310E, 0x3122, 0x3123, 0x3127,
                         0x3232, 0x3128, 0x312B, 0x312D, 0x3230, 0x3150, 0x3213, 0x3600, 0x3601, 0x3217, 0x3221,
                         0x3233};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];

class QuietDesk : public CBaseGameDeskServer {
 public:
  explicit QuietDesk(CHallDeskInfo* desk) : desk_(desk) {}
  void Start(int) override {}
  void Kill(BOOL) override { desk_ = nullptr; }
  BOOL RelayToGame(msg_header*, int) override { return TRUE; }
  CHallDeskInfo* GetDesk() override { return desk_; }
  CHallRoomInfo* GetRoom() override { return nullptr; }
  void SendPlayerSit(CRoomPlayer*, WORD) override {}
  void SendRichWelcome(const RichWelcomeRecord&) override {}
  void SendPlayerStand(CRoomPlayer*, WORD, int) override {}
  void SendWelcomeVip(BYTE, uint32_t, const std::string&) override {}
  void SendPlayerValueNotice(uint32_t, int64_t, int) override {}
  BOOL IsGameRunning() override { return TRUE; }

 private:
  CHallDeskInfo* desk_;
};

class QuietWindows : public IRoomWindows {
 public:
  HWND MainWindow() override { return reinterpret_cast<HWND>(1); }
  void WelcomeVipMember(BYTE, const std::string&, uint32_t, bool) override {}
  void WelcomeRichCharmPlayer(const Rank_Info*, bool, bool) override {}
  void QuitCurrentRoom() override {}
  void InsertSystemMessage(const std::string&, COLORREF) override {}
  void InsertGmMessage(const std::string&, COLORREF) override {}
  void OnBnClickedBtnCreateDesk() override {}
  void CloseMatchQueueDialog() override {}
  void ShowGameResult(CHallRoomInfo*, const GameResultRows&) override {}
};

class OkAnswerer : public plat::ui::PromptAnswerer {
 public:
  int AnswerMessageBox(const plat::ui::MessageBoxRequest&) override { return IDOK; }
};

class FuzzRoom : public CHallRoomInfo {
 public:
  using CHallRoomInfo::CHallRoomInfo;
  void Deliver(msg_header* msg, int size) { OnMessage(msg, size); }
};

void CheckSeats(CHallRoomInfo* room) {
  std::set<CRoomPlayer*> live = {room->GetOwnPlayer()};
  for (auto& [uin, p] : room->m_players) live.insert(p.get());
  for (int d = 0; d < room->GetDeskCount(); ++d) {
    CHallDeskInfo* desk = room->GetDesk(d);
    for (CRoomPlayer* p : desk->m_persons) {
      if (!live.count(p) || p->m_pDesk != desk) std::abort();
      if (std::count(desk->m_persons.begin(), desk->m_persons.end(), p) != 1) std::abort();
    }
    for (CRoomPlayer* p : desk->m_seated)
      if (p && !live.count(p)) std::abort();
  }
  for (CRoomPlayer* p : live)
    if (p->m_pDesk && std::find(p->m_pDesk->m_persons.begin(), p->m_pDesk->m_persons.end(), p) ==
                          p->m_pDesk->m_persons.end())
      std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    const auto path = std::filesystem::temp_directory_path() / ("fuzz_room_handlers_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    plat::SetProgramFolder(path.string());
    plat::SetDataRoot(path.string());
    static QuietWindows windows;
    SetRoomWindows(&windows);
    static OkAnswerer answerer;
    plat::ui::SetPromptAnswerer(&answerer);
    CBaseGameDeskServer::SetFactory([](CHallDeskInfo* desk) { return new QuietDesk(desk); });
    return true;
  }();
  (void)ready;

  static CCharServerConnection connection;
  static RoomRecord record;
  record.gameId = 1;
  record.roomId = 1;
  record.deskCount = 4;
  record.chairsPerDesk = 3;
  connection.GetOwnPlayer()->m_info.uin = 7;
  auto fresh = [&] {
    auto* room = new FuzzRoom(7, &record);
    connection.SetRoomConnection(room);
    return room;
  };
  FuzzRoom* room = fresh();
  std::vector<uint32_t> buffer;
  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t pick = data[at];
    const size_t want = static_cast<size_t>(data[at + 1]) | (static_cast<size_t>(data[at + 2]) << 8);
    at += 3;
    const size_t body = std::min({want, size - at, static_cast<size_t>(0xFFFF - 4)});
    const uint16_t id = pick < kIdCount * 5 ? kIds[pick % kIdCount] : static_cast<uint16_t>(0x3100 | pick);
    const size_t total = body + 4;
    buffer.assign((total + 3) / 4, 0);
    auto* bytes = reinterpret_cast<uint8_t*>(buffer.data());
    bytes[0] = static_cast<uint8_t>(total);
    bytes[1] = static_cast<uint8_t>(total >> 8);
    bytes[2] = static_cast<uint8_t>(id);
    bytes[3] = static_cast<uint8_t>(id >> 8);
    if (body) std::memcpy(bytes + 4, data + at, body);
    at += body;
    room->Deliver(reinterpret_cast<msg_header*>(bytes), static_cast<int>(total));
    if (connection.GetRoomConnection() != room) room = fresh();  // left by a kick
    CheckSeats(room);
  }
  connection.SetRoomConnection(nullptr);
  return 0;
}
