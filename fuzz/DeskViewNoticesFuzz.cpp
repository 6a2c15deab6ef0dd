// Arbitrary notices handed to both seat views of a room: the desk view and
// the anti-cheating view. Each notice is a table id chosen by one byte, the
// two notice parameters by the next two (small values, as the room
// connection passes desk indexes, user numbers and flags), a body length by
// the next and that many bytes. Message boxes are answered at once and the
// desk password dialog is cancelled or confirmed by the input; the room
// keeps its players between notices, so a notice may name one of them.
#include <QApplication>
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <unistd.h>

#include "game/lobby/AntiCheatingView.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinApp.h"

namespace {

const uint16_t kIds[] = {0x3105, 0x3110, 0x3106, 0x3221, 0x6001, 0x6003, 0x6002, 0x600F, 0x1234};
constexpr size_t kIdCount = sizeof kIds / sizeof kIds[0];

volatile size_t g_sink = 0;
bool g_confirm = false;

class Answerer : public plat::ui::PromptAnswerer {
 public:
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    g_sink = g_sink + r.text.GetLength();
    return plat::ui::FirstAnswer(r.type);
  }
  bool AnswerDialog(UINT, CDialog* dialog) override {
    dialog->EndDialog(g_confirm ? IDOK : IDCANCEL);
    return true;
  }
};

class FuzzRoom : public CHallRoomInfo {
 public:
  using CHallRoomInfo::CHallRoomInfo;
  void Deliver(const std::vector<uint8_t>& bytes) {
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4 + 1);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    OnMessage(reinterpret_cast<msg_header*>(aligned.data()), static_cast<int>(bytes.size()));
  }
};

std::vector<uint8_t> LoginAck(uint32_t uin, uint8_t kind) {
  std::vector<uint8_t> m(189, 0);
  m[0] = 189;
  m[2] = 0x01;
  m[3] = 0x31;
  m[4] = 1;
  m[5] = 1;
  std::memcpy(m.data() + 8, &uin, 4);
  m[12] = static_cast<uint8_t>('a' + uin % 26);
  m[36] = kind;
  m[106] = 0xFF;
  m[107] = 0xFF;
  m[168] = kind == 1 ? kAntiCheatRoomKind : 0;
  return m;
}

std::vector<uint8_t> Sit(uint32_t uin, uint16_t chair) {
  std::vector<uint8_t> m(22, 0);
  m[0] = 22;
  m[2] = 0x05;
  m[3] = 0x31;
  m[6] = 1;
  std::memcpy(m.data() + 7, &chair, 2);
  std::memcpy(m.data() + 9, &uin, 4);
  return m;
}

void Setup() {
  static bool done = [] {
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_deskview_notices";
    static char* argv[] = {name, nullptr};
    new QApplication(argc, argv);
    const auto path = std::filesystem::temp_directory_path() / ("fuzz_deskview_notices_" + std::to_string(::getpid()));
    std::filesystem::create_directories(path);
    plat::SetProgramFolder(path.string());
    plat::SetDataRoot(path.string());
    plat::ui::SetPromptAnswerer(new Answerer);
    return true;
  }();
  (void)done;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  Setup();
  static CWinApp app("Ludora");
  static CHallGlobal global;
  // Kept to the end of the process: its end writes files the process's
  // own end may no longer convert names for.
  static CCharServerConnection& connection = *new CCharServerConnection;
  static RoomRecord record;
  record.gameId = 1;
  record.roomId = 1;
  record.deskCount = 10;
  record.chairsPerDesk = 4;
  global.m_nHallState = kHallStateInHall;

  auto* room = new FuzzRoom(7, &record);
  connection.SetRoomConnection(room);
  // The own player, two others seated at desks 0 and 1.
  room->Deliver(LoginAck(7, size > 0 ? data[0] & 1 : 0));
  room->Deliver(LoginAck(8, 2));
  room->Deliver(LoginAck(9, 0));
  room->Deliver(Sit(8, 1));
  room->Deliver(Sit(9, 4));

  CDeskView desk;
  desk.CreateEx(0, nullptr, "desks", WS_OVERLAPPED, CRect(0, 0, 600, 400), nullptr, 0);
  desk.SetCellSize(300, 185);
  desk.RecalcLayout();
  CAntiCheatingView anti;
  anti.CreateEx(0, nullptr, "anti", WS_OVERLAPPED, CRect(0, 0, 200, 500), nullptr, 0);
  anti.OnInitialUpdate();

  std::vector<uint8_t> bytes;
  std::vector<uint32_t> aligned;
  size_t at = 1;
  while (at + 4 <= size && connection.PeekRoomConnection() == room) {
    const uint8_t pick = data[at];
    const intptr_t p1 = static_cast<int8_t>(data[at + 1]) % 16;
    const intptr_t p2 = data[at + 2] & 1;
    g_confirm = (data[at + 2] & 2) != 0;
    const size_t want = data[at + 3];
    at += 4;
    const size_t body = std::min(want, size - at);
    const uint16_t id = kIds[pick % kIdCount];
    const size_t total = body + 4;
    aligned.assign((total + 3) / 4 + 1, 0);
    auto* m = reinterpret_cast<uint8_t*>(aligned.data());
    m[0] = static_cast<uint8_t>(total);
    m[1] = static_cast<uint8_t>(total >> 8);
    m[2] = static_cast<uint8_t>(id);
    m[3] = static_cast<uint8_t>(id >> 8);
    if (body) std::memcpy(m + 4, data + at, body);
    at += body;
    void* a = reinterpret_cast<void*>(p1);
    void* b = reinterpret_cast<void*>(p2);
    if (pick & 0x80)
      anti.OnRecievedMessage(reinterpret_cast<msg_header*>(m), static_cast<int>(total), a, b);
    else
      desk.OnRecievedMessage(reinterpret_cast<msg_header*>(m), static_cast<int>(total), a, b);
  }
  anti.DestroyWindow();
  desk.DestroyWindow();
  connection.SetRoomConnection(nullptr);
  // The closed views' widgets go now rather than at the end of the process:
  // thousands of them waiting slow every later run.
  QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  return 0;
}
