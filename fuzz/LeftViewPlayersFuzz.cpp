// Arbitrary room notices for the left pane's player list and item panel: the
// input is a stream of (selector, length, body) triples; the selector picks
// the notice (the room login's row notice, a player leaving, the list's
// change notice, an item announcement) and the room's currency, the body is
// framed as the notice's bytes, so notices of every size reach the view.
// Rows are written, switched between the column sets, sorted and removed;
// a read past a notice shows up under the sanitizer, and every sort leaves
// the rows in an order the comparison accepts.
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

#include <QImage>

#include "fuzz/LobbyWindowFuzz.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LeftViewEx.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Path.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

constexpr uint32_t kOwn = 10001;
constexpr uint32_t kFirstPlayer = 10002;
constexpr int kPlayers = 6;

struct Lobby {
  CHallGlobal global;
  std::unique_ptr<CHallSkin> skin;
  std::unique_ptr<CCharServerConnection> main;
  RoomRecord record;
  CHallRoomInfo* room = nullptr;
  CWnd frame;
  CLeftViewEx* view = nullptr;
};

// A skin with the list's header picture in a scratch folder, the main-server
// connection holding a room connection with a few players, and the view.
Lobby& TheLobby() {
  static Lobby* lobby = [] {
    auto* l = new Lobby;
    const std::filesystem::path root = std::filesystem::temp_directory_path() / "fuzz_left_view_players";
    std::filesystem::create_directories(root / "Lobby/Skins/S");
    std::ofstream(root / "Lobby/Skins/Skin.ini") << "[DefaultSkin]\r\nName=S\r\n";
    std::ofstream(root / "Lobby/Skins/S/skin.ini") << "[LeftResIn2ndHall]\r\nPlayerListTextColor=RGB(1,2,3)\r\n";
    QImage header(8, 20, QImage::Format_RGB32);
    header.fill(Qt::gray);
    header.save(QString::fromStdString((root / "Lobby/Skins/S/PlayerListHeader.bmp").string()), "BMP");
    plat::SetProgramFolder(root.string());
    plat::SetDataRoot(root.string());
    l->skin = std::make_unique<CHallSkin>();
    l->skin->Load();
    l->main = std::make_unique<CCharServerConnection>();
    l->record.gameId = 7;
    l->record.roomId = 1;
    l->record.deskCount = 3;
    l->record.chairsPerDesk = 4;
    l->room = new CHallRoomInfo(kOwn, &l->record);
    l->room->SetRoom(&l->record);
    for (int i = 0; i < kPlayers; ++i) {
      auto p = std::make_unique<CRoomPlayer>(kFirstPlayer + i, l->room);
      p->m_info.nickname[0] = static_cast<char>('a' + i % 3);
      p->m_info.userKind = static_cast<uint8_t>(i * 10 % 34);
      p->m_info.chair = 0xFFFF;
      if (i % 2) p->m_pDesk = l->room->GetDesk(i % 3);
      l->room->m_players[kFirstPlayer + i] = std::move(p);
    }
    l->main->SetRoomConnection(l->room);
    l->frame.CreateEx(0, nullptr, "frame", WS_OVERLAPPED, CRect(0, 0, 250, 400), nullptr, 0);
    l->view = new CLeftViewEx;
    l->view->Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 0, 250, 400), &l->frame, 1);
    Check(l->view->SetUpPlayerListOnly());
    return l;
  }();
  return *lobby;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  lobbyfuzz::StartWindows("fuzz_left_view_players");
  Lobby& lobby = TheLobby();
  CLeftViewEx* view = lobby.view;
  CSkinListCtrl& list = view->GetPlayerList();
  size_t at = 0;
  while (size - at >= 2) {
    const uint8_t selector = data[at];
    const size_t length = std::min<size_t>(data[at + 1], size - at - 2);
    const uint8_t* body = data + at + 2;
    at += 2 + length;
    // Unit 3 is no currency: a row then gets no figures.
    lobby.room->m_scoringUnit = static_cast<BYTE>((selector >> 2) & 3);
    uint16_t id = MSG_RS_LOGIN_ACK;
    switch (selector & 3) {
      case 1: id = MSG_RS_PLAYER_LEAVE; break;
      case 2: id = MSG_LOCAL_PLAYER_LIST_CHANGED; break;
      case 3: id = MSG_RS_ITEM_INFO; break;
      default: break;
    }
    std::vector<uint8_t> msg = lobbyfuzz::Framed(id, body, length);
    // A user number of a player in the room, now and then.
    if (id == MSG_RS_LOGIN_ACK && msg.size() >= 12 && (selector & 0x10)) {
      const uint32_t uin = (selector & 0x20) ? kOwn : kFirstPlayer + body[0] % kPlayers;
      for (int i = 0; i < 4; ++i) msg[8 + i] = static_cast<uint8_t>(uin >> (8 * i));
    }
    view->OnRecievedMessage(reinterpret_cast<msg_header*>(msg.data()), static_cast<int>(msg.size()), nullptr, nullptr);
    if (selector & 0x40) {
      const int column = body && length ? body[0] % 20 : 3;
      const bool used = view->IsDescending();
      view->SortPlayers(column);
      view->SetDescending(used);
      for (int row = 0; row + 1 < list.GetItemCount(); ++row) {
        const auto a = static_cast<uint32_t>(list.GetItemData(row));
        const auto b = static_cast<uint32_t>(list.GetItemData(row + 1));
        Check(view->ComparePlayers(b, a, column) >= 0);
      }
      view->SetDescending(!used);
    }
  }
  // The list shows at most one row per player, and the own row.
  Check(list.GetItemCount() <= kPlayers + 1);
  Check(list.GetColumnCount() == 17 || list.GetColumnCount() == 19);
  list.SetRedraw(TRUE);
  return 0;
}
