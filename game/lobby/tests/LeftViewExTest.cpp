// The game and room tree of the lobby's left pane and the main window's
// commands, run headless in this process against the main-server double
// (and a room double) on 127.0.158.N: the tree filled by room list entries,
// counts, match changes and web activity parts; room entry by double-click
// with a missing and with an installed game; a match room's queue, and the
// match sign-up and revival a room asks for; the game's move to the recent
// group; text messages and the message file; the skin items, the header
// link, the chat-window registry; the rendered tree with the entered room.
#include "game/lobby/LeftViewEx.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QImage>
#include <QTimer>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ItemShop.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/MessageHistory.h"
#include "game/lobby/WaitConnectRoomDlg.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/LeftViewExFixture.h"
#include "game/lobby/tests/SignedInWindow.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind the right pane frees some of its own objects through
// a base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

using namespace leftviewtest;  // NOLINT

// One growing tree is followed through five kinds of server message, so the steps build on each
// other: the item handles taken from the first room list are reused after the count, the match
// entry, the match change and the rename. Reusing them also shows that these messages edit the
// existing items rather than rebuild the tree.
TEST_F(LeftViewExTest, RoomEntriesBuildOneGameItemWithItsRoomsInOrderAndFollowCountsMatchesAndNames) {
  // A fatal assertion leaves just the function it stands in, so a failed start inside the fixture
  // would let the test run on without a server. The wrapper ends the test here instead.
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.1", "0=5,骰子,Dice,1,2\r\n"));
  // A room of kind 0, listed first, is not taken.
  gameserver::RoomListing hidden;
  hidden.gameId = 5;
  hidden.roomId = 9;
  hidden.kind = 0;
  hidden.name = "九厅";
  double_->AddRoom(hidden);
  // The rooms are announced as 3, 1, 2 although the tree is expected to show 1, 2, 3, so plain
  // insertion order cannot pass. Their players, 6 + 4 + 5, give the 15 checked on the game and on
  // its group.
  for (auto [room, players, name] : {std::tuple<uint8_t, uint16_t, const char*>{3, 6, "三厅"}, {1, 4, "一厅"}, {2, 5, "二厅"}}) {
    gameserver::RoomListing listing;
    listing.gameId = 5;
    listing.roomId = room;
    listing.players = players;
    listing.name = name;
    listing.address1 = 0x7F009E01;
    double_->AddRoom(listing);
  }

  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  // The checks run inside the callback while the window is up. A failing ASSERT there returns from
  // the lambda alone, so nothing the steps depend on may be placed after this call.
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return connection_->Rooms().size() == 3; }));
    EXPECT_EQ(connection_->FindRoom(5, 9), nullptr);
    ASSERT_EQ(view->GameItems().size(), 1u);
    HTREEITEM game = view->GameItems().begin()->second;
    CSkinTreeCtrl& tree = view->GetSkinTree();
    EXPECT_EQ(tree.GetParentItem(game), view->GetItemHotGame());
    // Item data packs what a tree item is: the kind in the low byte, the game in the next one and
    // the room above that. Game 5 with kind 1 gives 0x0501; room 3 of that game, with kind 0,
    // gives 0x030500.
    EXPECT_EQ(tree.GetItemData(game), 0x0501u);
    EXPECT_EQ(Text(view, game), "骰子(15人)");
    const std::vector<HTREEITEM> rooms = Children(view, game);
    ASSERT_EQ(rooms.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(tree.GetItemData(rooms[i]), ((i + 1) << 16) | 0x0500u);
    EXPECT_EQ(Text(view, rooms[0]), "一厅(4人)");
    EXPECT_EQ(Text(view, view->GetItemHotGame()), "热门棋牌(15人)");
    int image = 0, selected = 0;
    ASSERT_TRUE(tree.GetItemImage(game, image, selected));
    EXPECT_EQ(image, kNotInstalledImage) << "the game is not installed";

    // A count for room 1.
    Bytes count = Msg(MSG_CS_ROOM_COUNT, 8);
    // Offset 4 carries the game, 5 the room and 6 the new count in two bytes. Room 1 falls from 4
    // players to 1, so the game's total goes from 15 to 12.
    PutLe(count, 4, 5, 1);
    PutLe(count, 5, 1, 1);
    PutLe(count, 6, 1, 2);
    ASSERT_EQ(double_->Push(kUin, count), 1u);
    ASSERT_TRUE(WaitFor([&] { return Text(view, game) == "骰子(12人)"; })) << Text(view, game);
    // A search that may match at position 0 alone works as a starts-with test, so the room's name
    // is checked and the number behind it is left open.
    EXPECT_EQ(Text(view, rooms[0]).rfind("一厅(", 0), 0u) << Text(view, rooms[0]);

    // A match room: the entry with match id 300, whose record the lobby knows.
    MatchRecord match;
    // The record's first two bytes hold the match id with the low byte first: 0x2C + 0x01 * 256 =
    // 300. The name starts at byte 5.
    match.bytes[0] = 0x2C;
    match.bytes[1] = 0x01;
    const std::string weekly = "周赛";
    std::copy(weekly.begin(), weekly.end(), match.bytes.begin() + 5);
    global_.AddMatchRecord(match);
    gameserver::RoomListing listing;
    listing.gameId = 5;
    listing.roomId = 7;
    listing.players = 2;
    listing.name = "赛厅";
    Bytes ex = Msg(MSG_CS_ROOM_LIST_EX, 66);
    const Bytes entry = gameserver::RoomEntry(listing);
    std::copy(entry.begin(), entry.end(), ex.begin() + 4);
    // After the 4-byte header comes the ordinary room entry, and the match id fills the last four
    // bytes, 62 to 65. That is why a message of 65 bytes cuts into the id.
    PutLe(ex, 62, 300, 4);
    // The same entry one byte short is ignored.
    Bytes shortEx = ex;
    shortEx.pop_back();
    // The length field is lowered along with the data, so the frame agrees with itself and the
    // stream stays in step for the next message. What is too short is the entry, not the framing.
    PutLe(shortEx, 0, 65, 2);
    ASSERT_EQ(double_->Push(kUin, shortEx), 1u);
    ASSERT_EQ(double_->Push(kUin, ex), 1u);
    ASSERT_TRUE(WaitFor([&] { return view->MatchItems().count(300) == 1; }));
    EXPECT_EQ(connection_->Rooms().size(), 4u);
    HTREEITEM matchItem = view->MatchItems().at(300);
    // A match item has kind 4 and keeps the match id in the top byte, where just the low 8 bits
    // fit: 300 is 0x12C and leaves 0x2C. Ids that differ by 256 look alike here, so the full id
    // has to come from the MatchItems key or the room record.
    EXPECT_EQ(tree.GetItemData(matchItem), 0x2C000504u);
    EXPECT_EQ(tree.GetParentItem(matchItem), view->GetItemMatchGame());
    EXPECT_EQ(Text(view, matchItem), "周赛");
    ASSERT_EQ(Children(view, matchItem).size(), 1u);
    EXPECT_EQ(tree.GetItemData(Children(view, matchItem)[0]), 0x070500u);
    EXPECT_EQ(connection_->FindRoom(5, 7)->matchId, 300u);

    // The match changes to 301 with a new name.
    Bytes changed = Msg(MSG_CS_ROOM_CHANGED, 54);
    // The old id stands at offset 4, the new one at 8 and the new name at 13. The change must
    // reach three places that are keyed by match id: the view's items, the room record and the
    // global match records. A stale key in one of them would make later lookups miss.
    PutLe(changed, 4, 300, 4);
    PutLe(changed, 8, 301, 4);
    PutText(changed, 13, "月赛");
    ASSERT_EQ(double_->Push(kUin, changed), 1u);
    ASSERT_TRUE(WaitFor([&] { return view->MatchItems().count(301) == 1; }));
    EXPECT_EQ(view->MatchItems().count(300), 0u);
    // The caption is read through the handle obtained under id 300, which shows that the item was
    // renamed in place and stays valid after its key became 301.
    EXPECT_EQ(Text(view, matchItem), "月赛");
    EXPECT_EQ(connection_->FindRoom(5, 7)->matchId, 301u);
    ASSERT_NE(global_.FindMatchRecord(301), nullptr);
    EXPECT_EQ(global_.FindMatchRecord(300), nullptr);

    // Room 7 is renamed, under its game and under its match.
    Bytes state = Msg(MSG_CS_ROOM_STATE, 46);
    PutLe(state, 4, 5, 1);
    PutLe(state, 5, 7, 1);
    PutText(state, 6, "新赛厅");
    ASSERT_EQ(double_->Push(kUin, state), 1u);
    // Room 7 has two tree items, one under the match and one under game 5, and one message has to
    // rename both. The caption becomes the bare name, without a count in brackets.
    ASSERT_TRUE(WaitFor([&] { return Text(view, Children(view, matchItem)[0]) == "新赛厅"; }));
    EXPECT_EQ(Text(view, view->FindTreeItemRoom(5, 7, game)), "新赛厅");
  });
}

// Activity records arrive split over several messages and are collected until the last part. The
// table covers a normal split, a zero total, a last part with no first one and surplus bytes. All
// cases share one window, so leftovers of one case would show up in the next.
TEST_F(LeftViewExTest, ActivityPartsFillTheGroupsAndBytesPastTheAnnouncedTotalAreDropped) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.2", "0=5,骰子,Dice,1,2\r\n"));
  const Bytes a = Activity("春节活动", "http://127.0.158.250/a", 0);
  const Bytes b = Activity("元宵活动", "http://127.0.158.250/b", 0);
  const Bytes c = Activity("周末活动", "http://127.0.158.250/c", 0);
  auto join = [](std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& p : parts) all.insert(all.end(), p.begin(), p.end());
    return all;
  };
  // The low two bits tell the part's place, 1 for the first and 2 for the last, and the bits above
  // them carry the announced total in bytes. For 702 bytes the value is 702 * 4 + 1 = 2809.
  const uint32_t first = (702u << 2) | 1u;
  // The item count is an increase, not a total, because the tree keeps the items of earlier cases.
  struct Case {
    const char* what;
    std::vector<Bytes> parts;
    size_t items;  // new items, the last record's on top
  };
  const std::vector<Case> cases = {
      {"two parts", {ActivityPart(first, join({a, b})), ActivityPart(2, c)}, 3},
      {"a first part announcing 0", {ActivityPart(1, join({a, b})), ActivityPart(2, c)}, 0},
      {"a part before any first part", {ActivityPart(2, join({a, b, c}))}, 0},
      {"a last part 300 bytes over", {ActivityPart(first, a), ActivityPart(2, join({b, c, Bytes(300, 0x41)}))}, 3},
  };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    ASSERT_NE(view, nullptr);
    for (const Case& k : cases) {
      const size_t before = Children(view, view->GetItemHotActivity()).size();
      for (const Bytes& part : k.parts) ASSERT_EQ(double_->Push(kUin, part), 1u);
      // The online count answer comes after the parts on the same connection.
      Bytes online = Msg(MSG_CS_ONLINE_COUNT_ACK, 8);
      // Two cases change nothing in the tree, so there is no result to wait for. A count sent
      // after the parts marks the point where they have been handled. The number is raised for
      // each case, 101, 102 and so on, because a repeated value would end the wait at once.
      static uint32_t mark = 100;
      PutLe(online, 4, ++mark, 4);
      ASSERT_EQ(double_->Push(kUin, online), 1u);
      ASSERT_TRUE(WaitFor([&] { return view->GetOnlineCount() == mark; })) << k.what;
      const std::vector<HTREEITEM> items = Children(view, view->GetItemHotActivity());
      ASSERT_EQ(items.size(), before + k.items) << k.what;
      if (k.items == 0) continue;
      // The list holds the latest set alone while the tree accumulates: after the last case the
      // group has six items, yet this is still 3. The index in an item's top byte therefore refers
      // to the latest set, with c, the third record, at index 2.
      EXPECT_EQ(view->Activities().size(), 3u) << k.what;
      EXPECT_EQ(Text(view, items[0]), "周末活动") << k.what;
      EXPECT_EQ(view->GetSkinTree().GetItemData(items[0]), (2u << 24) | kTreeKindActivity) << k.what;
      EXPECT_EQ(Text(view, items[2]), "春节活动") << k.what;
      EXPECT_EQ(view->Activities().at(1).address, "http://127.0.158.250/b") << k.what;
    }
  });
}

// Entering a room of a missing game takes two stages: the double-click opens the download tip and
// remembers the item, and a later ready notice enters the room. A download started from the game's
// menu sets a refusal that swallows one ready notice, so the test sends two and expects the entry
// on the second.
TEST_F(LeftViewExTest, ADoubleClickOnARoomOfAMissingGameOpensTheTipAndTheReadyGameEntersOnceNotRefused) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.3", "0=5,骰子,Dice,1,2\r\n"));
  gameserver::RoomServerDouble* room = StartRoom("127.0.158.4", 5, 1, "一厅", 3);
  struct Tip {
    std::vector<int> modes;
    std::vector<RoomRecord*> rooms;
    int shown = 0;
  } tip;
  // The address of this integer serves as an opaque dialog pointer. The callbacks pass it around
  // or ignore it; nothing may dereference it as a dialog.
  int token = 0;
  LobbyServices& services = GetLobbyServices();
  services.newDownLoadTip = [&] { return reinterpret_cast<CDownLoadTipDlg*>(&token); };
  services.setTipMode = [&](CDownLoadTipDlg*, int mode) { tip.modes.push_back(mode); };
  services.setTipRoom = [&](CDownLoadTipDlg*, RoomRecord* r) { tip.rooms.push_back(r); };
  services.showDownLoadTip = [&](CDownLoadTipDlg*, int) { ++tip.shown; };
  plat::media::RecordingSounds sounds;
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->GameItems().size() == 1; }));
    HTREEITEM game = view->GameItems().begin()->second;
    // A click on the game opens it, with the click sound.
    ASSERT_EQ(ClickItem(view, game), "");
    EXPECT_TRUE(view->GetSkinTree().GetItemState(game, TVIS_EXPANDED) & TVIS_EXPANDED);
    ASSERT_FALSE(sounds.Requests().empty());
    const plat::media::SoundRequest click = sounds.Requests().back();
    EXPECT_NE(click.target.find("res/ludora/30565.wav"), std::string::npos) << click.target;
    EXPECT_TRUE(std::filesystem::exists(click.target));
    // The asynchronous flag matters because a sound played synchronously would hold up the
    // window's thread until it had finished.
    EXPECT_EQ(click.flags & SND_ASYNC, static_cast<DWORD>(SND_ASYNC));

    HTREEITEM item = Children(view, game).at(0);
    ASSERT_EQ(ClickItem(view, item, true), "");
    // The whole list is compared, so a second tip would fail as well. The game is missing, and
    // therefore no connection to the room may exist yet; the item is merely kept as pending.
    ASSERT_EQ(tip.modes, std::vector<int>{kDownLoadTipMode});
    EXPECT_EQ(tip.shown, 1);
    RoomRecord* record = connection_->FindRoom(5, 1);
    ASSERT_NE(record, nullptr);
    EXPECT_EQ(tip.rooms.back(), record);
    EXPECT_EQ(view->GetPendingRoomItem(), item);
    EXPECT_EQ(connection_->PeekRoomConnection(), nullptr);
    EXPECT_EQ(room->OpenConnections(), 0u);

    // The game menu's own download offer: the next ready notice is refused.
    answers_.QueueMenuCommand(ID_LEFTVIEW_DOWNLOAD_GAME);
    // The menu opens during this click and takes its answer from the queue, so the command has to
    // be queued beforehand.
    ASSERT_EQ(ClickItem(view, game, false, true), "");
    ASSERT_TRUE(WaitFor([&] { return tip.modes.size() == 2; }));
    EXPECT_EQ(tip.modes.back(), kDownLoadTipModeNoGame);
    EXPECT_TRUE(view->IsRetryRefused());
    // The first notice uses up the refusal and does nothing else: the flag is cleared, no
    // connection is made, and the pending item stays so that the next notice can still use it.
    view->SendMessage(WM_LEFTVIEW_GAME_READY, 0, reinterpret_cast<LPARAM>(record));
    EXPECT_FALSE(view->IsRetryRefused());
    EXPECT_EQ(connection_->PeekRoomConnection(), nullptr);
    EXPECT_EQ(view->GetPendingRoomItem(), item) << "the refused notice leaves the entry waiting";

    view->SendMessage(WM_LEFTVIEW_GAME_READY, 0, reinterpret_cast<LPARAM>(record));
    EXPECT_EQ(view->GetPendingRoomItem(), nullptr);
    ASSERT_NE(connection_->PeekRoomConnection(), nullptr);
    EXPECT_EQ(connection_->PeekRoomConnection()->GetRoom(), record);
    // The login is counted without waiting, because the entry is complete when SendMessage
    // returns. The bold caption below may follow later and is waited for.
    EXPECT_EQ(room->FramesOf(MSG_RS_LOGIN).size(), 1u);
    ASSERT_TRUE(WaitFor([&] { return view->GetSkinTree().GetItemState(item, TVIS_BOLD) & TVIS_BOLD; }));
  });
}

// SelectGame takes a point in the tree's client coordinates and finds the item under it. The game
// is left uninstalled so that the outcome shows up in the download tip, which receives the same
// point, and in the pending item.
TEST_F(LeftViewExTest, SelectingTheGameAtAPointActsAsADoubleClickThereAndNothingOffTheItems) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.41", "0=5,骰子,Dice,1,2\r\n"));
  StartRoom("127.0.158.42", 5, 1, "一厅", 3);
  std::vector<CPoint> points;
  int token = 0;
  LobbyServices& services = GetLobbyServices();
  services.newDownLoadTip = [&] { return reinterpret_cast<CDownLoadTipDlg*>(&token); };
  services.setTipValues = [&](CDownLoadTipDlg*, int x, int y) { points.emplace_back(x, y); };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->GameItems().size() == 1; }));
    HTREEITEM game = view->GameItems().begin()->second;
    // The game has to be open first, since a tree reports no rectangle for an item hidden under a
    // collapsed parent.
    ASSERT_EQ(ClickItem(view, game), "");
    HTREEITEM item = Children(view, game).at(0);
    CRect r;
    ASSERT_TRUE(view->GetSkinTree().GetItemRect(item, &r, TRUE));
    CRect client;
    view->GetSkinTree().GetClientRect(&client);
    // The x is the same as in the second call, so what differs is the height: two pixels above the
    // lower edge, below the last item. This call must come first, while the recorded points are
    // still empty.
    view->SelectGame(CPoint(r.left + 4, client.bottom - 2));
    EXPECT_TRUE(points.empty());
    const CPoint at(r.left + 4, r.CenterPoint().y);
    view->SelectGame(at);
    EXPECT_EQ(points, std::vector<CPoint>{at});
    EXPECT_EQ(view->GetPendingRoomItem(), item);
  });
}

// With the game installed, the double-click logs in straight away. The one connection is then
// followed through a repeated entry, an attempt to change rooms from a running desk and answers
// from a pop-up. The login frames on both room doubles show which attempts really reached a
// server.
TEST_F(LeftViewExTest, ADoubleClickOnAnInstalledGamesRoomEntersOnceAndAPlayingDeskRefusesAnother) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.5", "0=7,骰子,Dice,1,3\r\n"));
  Install("Dice");
  gameserver::RoomServerDouble* first = StartRoom("127.0.158.6", 7, 1, "一厅", 3);
  gameserver::RoomServerDouble* second = StartRoom("127.0.158.7", 7, 2, "二厅", 3);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return connection_->Rooms().size() == 2; }));
    // The rooms' desks, as the room list's reader leaves them to the entry.
    for (const auto& [id, r] : connection_->Rooms()) {
      // Two desks are needed because GetDesk(1) below asks for the second one; desk indexes start
      // at 0.
      r->deskCount = 2;
      r->chairsPerDesk = 4;
    }
    HTREEITEM game = view->GameItems().begin()->second;
    int image = 0, selected = 0;
    ASSERT_TRUE(view->GetSkinTree().GetItemImage(game, image, selected));
    EXPECT_NE(image, kNotInstalledImage) << "the installed game shows its icon";
    ASSERT_EQ(ClickItem(view, game), "");
    HTREEITEM item = Children(view, game).at(0);

    ASSERT_EQ(ClickItem(view, item, true), "");
    CHallRoomInfo* entered = connection_->PeekRoomConnection();
    ASSERT_NE(entered, nullptr);
    RoomRecord* record = connection_->FindRoom(7, 1);
    EXPECT_EQ(entered->GetRoom(), record);
    EXPECT_EQ(first->FramesOf(MSG_RS_LOGIN).size(), 1u);
    EXPECT_EQ(entered->GetWaitDialog(), nullptr);
    ASSERT_TRUE(WaitFor([&] { return view->GetSkinTree().GetItemState(item, TVIS_BOLD) & TVIS_BOLD; }));
    // The view listens to the room.
    EXPECT_FALSE(view->GetNotifier()->m_ids.empty());

    // Again, back in the hall's tree: the room is entered already.
    view->HideTreeCtrl(SW_SHOW);
    ASSERT_EQ(ClickItem(view, item, true), "");
    // Entering the room one is already in counts as success, yet keeps the existing connection and
    // sends no second login.
    EXPECT_TRUE(d.EnterRoom(kUin, record));
    EXPECT_EQ(connection_->PeekRoomConnection(), entered);
    EXPECT_EQ(first->FramesOf(MSG_RS_LOGIN).size(), 1u);
    EXPECT_EQ(first->OpenConnections(), 1u);

    // Seated at a desk whose game runs, another room is refused.
    CHallDeskInfo* desk = entered->GetDesk(1);
    ASSERT_NE(desk, nullptr);
    // The refusal needs both facts: the own player is attached to a desk, and that desk is
    // playing. The box shows the desk number counted from 1, so index 1 reads as 2.
    desk->m_playing = 1;
    entered->GetOwnPlayer()->m_pDesk = desk;
    const size_t boxes = answers_.MessageBoxes().size();
    EXPECT_FALSE(d.EnterRoom(kUin, connection_->FindRoom(7, 2)));
    ASSERT_EQ(answers_.MessageBoxes().size(), boxes + 1);
    const auto box = answers_.MessageBoxes().back();
    EXPECT_EQ(std::string(box.text), "您现在正在\r\n\t游戏：骰子\r\n\t房间：一厅\r\n\t桌子: 2\r\n请先退出该房间.");
    EXPECT_EQ(std::string(box.caption), "Xolvane - 提示");
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(connection_->PeekRoomConnection(), entered);
    EXPECT_TRUE(second->FramesOf(MSG_RS_LOGIN).empty());
    // The seat and the running game are undone so that the later steps start from a player who is
    // free again.
    entered->GetOwnPlayer()->m_pDesk = nullptr;
    desk->m_playing = 0;

    // A pop-up's answer counts only while the pop-up is a window.
    CWnd popup;
    ASSERT_TRUE(popup.CreateEx(0, nullptr, "popup", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
    const HWND live = popup.GetSafeHwnd();
    d.OnDeskPasswordAnswered(20002, live);
    ASSERT_TRUE(WaitFor([&] { return !first->FramesOf(MSG_RS_SEND_DESK_PASSWORD).empty(); }));
    // The 8-byte frame starts with its length and its id, low byte first, followed by the value
    // handed in: 20002 is 0x4E22, sent as 22 4E 00 00.
    EXPECT_EQ(first->FramesOf(MSG_RS_SEND_DESK_PASSWORD).back().bytes, (Bytes{8, 0, 0x19, 0x21, 0x22, 0x4E, 0, 0}));
    popup.DestroyWindow();
    // The handle now belongs to a destroyed window, so both answers must be dropped. A frame that
    // should not come cannot be waited for; the test pumps messages for a while and then checks
    // that the count is still 1.
    d.OnDeskPasswordAnswered(20003, live);
    d.OnDeskInvitationAccepted(0, live);
    PumpFor(100);
    EXPECT_EQ(first->FramesOf(MSG_RS_SEND_DESK_PASSWORD).size(), 1u);
  });
}

// The queue is started by the room's login reply and stopped by StartMatchQueue(false). Each call
// to the queue window is added to one list, and that list is compared as a whole, so a surplus or
// misplaced call fails as much as a missing one.
TEST_F(LeftViewExTest, AMatchRoomsLoginQueuesAndTheQueueKeepsThePlayerInItsRoomUntilItStops) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.16", "0=7,骰子,Dice,1,3\r\n"));
  Install("Dice");
  MatchRecord match;
  match.bytes[0] = 0x2C;
  match.bytes[1] = 0x01;
  global_.AddMatchRecord(match);
  StartRoom("127.0.158.17", 7, 1, "赛厅", 3, 300);
  gameserver::RoomServerDouble* other = StartRoom("127.0.158.18", 7, 2, "二厅", 3);
  std::vector<std::string> queue;
  int token = 0;
  auto* window = reinterpret_cast<CMatchQueueDlg*>(&token);
  LobbyServices& services = GetLobbyServices();
  services.newMatchQueueDlg = [&](CHallRoomInfo* room, CWnd* parent, UINT templateId) {
    // This runs while EnterRoom is still at work, and it requires the connection to be the current
    // one already when the queue window is made.
    EXPECT_EQ(room, connection_->PeekRoomConnection());
    EXPECT_NE(parent, nullptr);
    queue.push_back("new " + std::to_string(templateId));
    return window;
  };
  services.restartMatchQueueDlg = [&](CMatchQueueDlg* q, CHallRoomInfo* room, const std::string& text) {
    EXPECT_EQ(q, window);
    EXPECT_EQ(room, connection_->PeekRoomConnection());
    queue.push_back("restart " + text);
  };
  services.deleteMatchQueueDlg = [&](CMatchQueueDlg* q) {
    EXPECT_EQ(q, window);
    queue.push_back("delete");
  };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    ASSERT_TRUE(WaitFor([&] { return connection_->Rooms().size() == 2; }));
    RoomRecord* matchRoom = connection_->FindRoom(7, 1);
    ASSERT_NE(matchRoom, nullptr);
    // The match id is awaited separately from the room's presence in the list. Entering before it
    // is set would treat the room as an ordinary one, and no queue would start.
    ASSERT_TRUE(WaitFor([&] { return matchRoom->matchId == 300u; }));
    for (const auto& [id, r] : connection_->Rooms()) {
      r->deskCount = 2;
      r->chairsPerDesk = 4;
    }
    const std::string started = "restart 开始排队！正在获取当前线路的排队人数...";

    // The own login reply in a match room starts the queue.
    EXPECT_TRUE(d.EnterRoom(kUin, matchRoom));
    CHallRoomInfo* entered = connection_->PeekRoomConnection();
    ASSERT_NE(entered, nullptr);
    EXPECT_EQ(global_.m_nHallState, kHallStateInMatchQueue);
    EXPECT_EQ(queue, (std::vector<std::string>{"new 2000", started}));

    // Queueing, another room is refused with the box.
    const size_t boxes = answers_.MessageBoxes().size();
    // Queueing blocks a change of room just as a running desk does, but the text names no desk,
    // because the player does not sit at one.
    EXPECT_FALSE(d.EnterRoom(kUin, connection_->FindRoom(7, 2)));
    ASSERT_EQ(answers_.MessageBoxes().size(), boxes + 1);
    const auto box = answers_.MessageBoxes().back();
    EXPECT_EQ(std::string(box.text), "您现在正在\r\n\t游戏：骰子\r\n\t房间：赛厅\r\n内排队，请先退出排队");
    EXPECT_EQ(std::string(box.caption), "Xolvane - 提示");
    EXPECT_EQ(box.type & MB_ICONMASK, static_cast<UINT>(MB_ICONINFORMATION));
    EXPECT_EQ(connection_->PeekRoomConnection(), entered);
    EXPECT_TRUE(other->FramesOf(MSG_RS_LOGIN).empty());

    // Started again: the same window, told again.
    d.StartMatchQueue(true);
    // A second start creates no second window; the existing one is merely restarted with the same
    // text.
    EXPECT_EQ(queue, (std::vector<std::string>{"new 2000", started, started}));
    // Stopped: back in the hall, the window gone once.
    d.StartMatchQueue(false);
    EXPECT_EQ(global_.m_nHallState, kHallStateInHall);
    // Stopping twice must delete the window once. The second call finds no queue and leaves the
    // list as it is.
    d.StartMatchQueue(false);
    EXPECT_EQ(queue, (std::vector<std::string>{"new 2000", started, started, "delete"}));

    // Out of the queue the other room is entered.
    EXPECT_TRUE(d.EnterRoom(kUin, connection_->FindRoom(7, 2)));
    EXPECT_EQ(other->FramesOf(MSG_RS_LOGIN).size(), 1u);
    ASSERT_NE(connection_->PeekRoomConnection(), nullptr);
    EXPECT_EQ(connection_->PeekRoomConnection()->GetRoom(), connection_->FindRoom(7, 2));
  });
}

// A login result of 8 or 13 makes the lobby offer a sign-up, and 9 or 14 a revival; 13 and 14 are
// the anti-cheat forms with messages of their own. After a Yes the exchange runs on a separate
// short-lived connection, so EnterRoom returns false even when the sign-up succeeds.
TEST_F(LeftViewExTest, ARoomThatWantsASignUpOrARevivalEntersTheMatchOnAConnectionOfItsOwn) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.19", "0=7,骰子,Dice,1,3\r\n"));
  Install("Dice");
  gameserver::RoomServerDouble* room = StartRoom("127.0.158.20", 7, 1, "一厅", 3);
  struct Case {
    const char* what;
    uint8_t loginResult;
    uint32_t matchResult;      // the answer to a sign-up
    uint16_t sent;             // what the match connection sends
    const char* question;      // the wait dialog's offer
    const char* sign;          // the sign-up dialog that runs after an accepted sign-up
    std::vector<std::string> texts;  // boxes after the offer
  };
  const std::vector<Case> cases = {
      {"sign-up", 8, 0, MSG_RS_MATCH_ENTER, kSignUpFirstQuestion, "sign", {}},
      {"anti-cheat sign-up", 13, 0, MSG_RS_MATCH_ENTER_EX, kSignUpFirstQuestion, "anti sign", {}},
      {"refused sign-up", 8, 1, MSG_RS_MATCH_ENTER, kSignUpFirstQuestion, "", {kSignedUpAlreadyText}},
      {"revival", 9, 0, MSG_RS_MATCH_REVIVE, kReviveQuestion, "", {kRevivedText}},
      {"anti-cheat revival", 14, 0, MSG_RS_MATCH_REVIVE_EX, kAntiCheatReviveQuestion, "", {kRevivedText}},
  };
  // The starting values are the opposite of what a sign-up expects, so a dialog that was never run
  // cannot pass the checks. The weak pointer observes the connection's life flag without
  // prolonging it.
  struct Seen {
    std::vector<std::string> signs;
    std::weak_ptr<bool> alive;
    bool current = true;
    bool parent = false;
    bool waitDlg = false;
    bool keptReply = false;
  } seen;
  LobbyServices& services = GetLobbyServices();
  auto sign = [&](const char* which) {
    // The label is captured by value because the parameter is gone once the outer lambda returns,
    // long before the dialog callback is called. Everything else is captured by reference and
    // outlives the window.
    return [&, which](CHallRoomInfo* r, CWnd* parent, CWnd* waitDlg) -> INT_PTR {
      seen.signs.push_back(which);
      seen.alive = r->Liveness();
      seen.current = r == connection_->PeekRoomConnection();
      seen.parent = parent != nullptr;
      auto* wait = dynamic_cast<CWaitConnectRoomDlg*>(waitDlg);
      seen.waitDlg = wait != nullptr;
      seen.keptReply = wait && wait->GetKeptReply() != nullptr;
      EXPECT_EQ(r->GetRoom(), connection_->FindRoom(7, 1));
      return IDOK;
    };
  };
  services.runMatchSignDlg = sign("sign");
  services.runAntiMatchSignDlg = sign("anti sign");
  auto revive = [](CHallRoomInfo*, CWnd*, std::string& password) -> INT_PTR {
    password = "secret";
    return IDOK;
  };
  services.runMatchReSignDlg = revive;
  services.runAntiMatchReSignDlg = revive;
  room->SetReviveResult(11);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    ASSERT_TRUE(WaitFor([&] { return connection_->Rooms().size() == 1; }));
    RoomRecord* record = connection_->FindRoom(7, 1);
    ASSERT_NE(record, nullptr);
    record->deskCount = 2;
    record->chairsPerDesk = 4;
    for (const Case& k : cases) {
      SCOPED_TRACE(k.what);
      gameserver::LoginFailure failure;
      failure.result = k.loginResult;
      room->SetLoginFailure(kUin, failure);
      room->SetMatchEnterReply(k.matchResult, Bytes(292, 7));
      seen = Seen{};
      const size_t boxes = answers_.MessageBoxes().size();
      const size_t sent = room->FramesOf(k.sent).size();
      // The boxes open inside EnterRoom, so their answers are queued in order beforehand: Yes for
      // the offer, then one OK for each text the case expects.
      answers_.QueueAnswer(IDYES);
      for (size_t i = 0; i < k.texts.size(); ++i) answers_.QueueAnswer(IDOK);
      EXPECT_FALSE(d.EnterRoom(kUin, record)) << "the room itself is not entered";
      EXPECT_EQ(connection_->PeekRoomConnection(), nullptr);
      ASSERT_GE(answers_.MessageBoxes().size(), boxes + 1);
      // The index equals the number of boxes before the call, which makes this the first new one.
      // The loop below collects those after it, so an unexpected extra box fails the comparison.
      EXPECT_EQ(std::string(answers_.MessageBoxes()[boxes].text), k.question);
      std::vector<std::string> texts;
      for (size_t i = boxes + 1; i < answers_.MessageBoxes().size(); ++i) texts.emplace_back(answers_.MessageBoxes()[i].text);
      EXPECT_EQ(texts, k.texts);
      EXPECT_EQ(room->FramesOf(k.sent).size(), sent + 1);
      if (*k.sign) {
        ASSERT_EQ(seen.signs, std::vector<std::string>{k.sign});
        EXPECT_FALSE(seen.current) << "the exchange's connection is not the current room";
        EXPECT_TRUE(seen.parent);
        EXPECT_TRUE(seen.waitDlg);
        EXPECT_TRUE(seen.keptReply) << "the accepted reply is handed on";
        const std::shared_ptr<bool> still = seen.alive.lock();
        // Two outcomes mean the connection has ended: the flag itself has been freed, or someone
        // still holds it and it has been set to false.
        EXPECT_TRUE(!still || !*still) << "the exchange's connection is gone afterwards";
      } else {
        EXPECT_TRUE(seen.signs.empty());
      }
    }
    room->ClearLoginFailure(kUin);

    // A mode other than sign-up and revival does nothing.
    auto matchFrames = [&] {
      size_t n = 0;
      for (uint16_t id : {MSG_RS_MATCH_ENTER, MSG_RS_MATCH_ENTER_EX, MSG_RS_MATCH_REVIVE, MSG_RS_MATCH_REVIVE_EX})
        n += room->FramesOf(id).size();
      return n;
    };
    const size_t before = matchFrames();
    const size_t logins = room->FramesOf(MSG_RS_LOGIN).size();
    d.EnterMatchRoom(record, 2);
    d.EnterAntiCheatMatchRoom(record, -1);
    // A later room login shows the connection's earlier frames are in.
    EXPECT_TRUE(d.EnterRoom(kUin, record));
    ASSERT_TRUE(WaitFor([&] { return room->FramesOf(MSG_RS_LOGIN).size() == logins + 1; }));
    EXPECT_EQ(matchFrames(), before);
    EXPECT_TRUE(seen.signs.empty());
  });
}

// A started game moves to the front of the recent group if the player sits at that desk, but not
// if he just watches it. The desks are built here and the notice is passed to the room's Notify
// directly, so both roles can be tried without a server playing a game.
TEST_F(LeftViewExTest, AGameStartedAtTheOwnDeskMovesTheGameToTheTopOfTheRecentGroup) {
  // Game 9 is the recent one; game 7, with two rooms, is not.
  ASSERT_NO_FATAL_FAILURE(
      StartDouble("127.0.158.8", "0=7,骰子,Dice,1,3\r\n1=9,象棋,Chess,2,3\r\n[LastGame]\r\nLastGame0=9\r\n"));
  Install("Dice");
  StartRoom("127.0.158.9", 7, 1, "一厅", 3);
  gameserver::RoomListing other;
  other.gameId = 7;
  other.roomId = 2;
  other.name = "二厅";
  double_->AddRoom(other);
  gameserver::RoomListing chess;
  chess.gameId = 9;
  chess.roomId = 1;
  chess.name = "棋厅";
  double_->AddRoom(chess);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return connection_->Rooms().size() == 3; }));
    CSkinTreeCtrl& tree = view->GetSkinTree();
    const HTREEITEM recent = view->GetItemRecentPlayGame();
    ASSERT_EQ(Children(view, recent).size(), 1u);
    // The stored list names game 9 alone, so the group starts with one item: game 9 in the second
    // byte and kind 1 in the low one.
    EXPECT_EQ(tree.GetItemData(Children(view, recent)[0]), 0x0901u);

    HTREEITEM hot = Children(view, view->GetItemHotGame()).at(0);
    ASSERT_EQ(ClickItem(view, hot), "");
    ASSERT_EQ(ClickItem(view, Children(view, hot).at(0), true), "");
    CHallRoomInfo* entered = connection_->PeekRoomConnection();
    ASSERT_NE(entered, nullptr);
    CRoomPlayer* own = entered->GetOwnPlayer();
    CHallDeskInfo watched(0, 4, entered);
    CHallDeskInfo seated(1, 4, entered);
    CRoomPlayer stranger(20002, entered);
    stranger.m_info.uin = 20002;
    stranger.m_info.seated = 1;
    watched.m_seated[0] = &stranger;
    // The own player stands behind chair 0 of the first desk, where a stranger sits, and on chair
    // 2 of the second. Which of these two lists he is in decides whether the notice concerns him.
    watched.m_watchers[0].push_back(own);
    seated.m_seated[2] = own;
    own->m_info.seated = 1;

    Bytes notice = Msg(MSG_RS_DESK_GAME_STATE, 8);
    // Offset 4 is the desk index. It is changed to 1 for the second notice so that the message
    // agrees with the desk passed beside it.
    PutLe(notice, 4, 0, 1);
    PutLe(notice, 5, 0, 1);  // started
    // A desk he only watches: nothing moves.
    entered->Notify(reinterpret_cast<msg_header*>(notice.data()), &watched, nullptr);
    ASSERT_EQ(Children(view, recent).size(), 1u);
    // The index counts from 1, with 0 meaning that the game is not in the recent list. After the
    // move game 7 has index 1, the front.
    EXPECT_EQ(global_.GetRecentGameIndex(7), 0);

    PutLe(notice, 4, 1, 1);
    entered->Notify(reinterpret_cast<msg_header*>(notice.data()), &seated, nullptr);
    const std::vector<HTREEITEM> games = Children(view, recent);
    ASSERT_EQ(games.size(), 2u);
    EXPECT_EQ(tree.GetItemData(games[0]), 0x0701u);
    EXPECT_EQ(tree.GetItemData(games[1]), 0x0901u);
    EXPECT_EQ(global_.GetRecentGameIndex(7), 1);
    // The recent group gets a game item of its own, filled with the game's rooms again. Both rooms
    // are expected there, although just the first was entered.
    const std::vector<HTREEITEM> rooms = Children(view, games[0]);
    ASSERT_EQ(rooms.size(), 2u);
    EXPECT_EQ(Text(view, rooms[0]).rfind("一厅(", 0), 0u) << Text(view, rooms[0]);
    EXPECT_EQ(tree.GetItemData(rooms[1]), 0x020700u);
    // The game's items: under the recent and the hot group.
    EXPECT_EQ(view->GameItems().count(7), 2u);

    // Again at the same desk: the item is replaced, not doubled.
    entered->Notify(reinterpret_cast<msg_header*>(notice.data()), &seated, nullptr);
    EXPECT_EQ(Children(view, recent).size(), 2u);
    EXPECT_EQ(view->GameItems().count(7), 2u);
    EXPECT_EQ(Children(view, Children(view, recent)[0]).size(), 2u);
    watched.m_watchers[0].clear();
  });
}

// A message carries at most 492 bytes of text, and the cut must not split a two-byte character.
// Messages to a friend are also written to a file, which is checked byte by byte, so the clock and
// the time zone are pinned while the entry is written.
TEST_F(LeftViewExTest, TextMessagesAreCutAtAWholeCharacterAndAFriendsMessageIsFiled) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.10", "0=7,骰子,Dice,1,3\r\n"));
  const std::string dbcs = "你";  // two bytes
  // This guards the encoding of the source file: saved as UTF-8 the character would take three
  // bytes, and the lengths expected below would no longer hold.
  ASSERT_EQ(dbcs.size(), 2u);
  struct Case {
    const char* what;
    std::string text;
    size_t sent;
  };
  const std::vector<Case> cases = {
      {"492 bytes", std::string(492, 'a'), 492},
      {"600 bytes", std::string(600, 'b'), 492},
      {"a character across the cut", std::string(491, 'c') + dbcs + "d", 491},
      {"a short text", "hello", 5},
  };
  ::setenv("TZ", "UTC", 1);
  ::tzset();
  CLudoraDlg dlg;
  // In the third case the character would occupy bytes 492 and 493. Keeping half of it would leave
  // a broken character, so it is dropped whole and 491 bytes go out.
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    FriendRecord pal;
    pal.uin = 10002;
    pal.name = "小红";
    connection_->AddFriendToGroup(10002, pal, kDefaultFriendGroup, 0);
    for (const Case& k : cases) {
      const size_t before = double_->FramesOf(MSG_CS_TEXT_MESSAGE).size();
      d.SendTextMessage(CString(k.text.c_str()), 10003);
      ASSERT_TRUE(WaitFor([&] { return double_->FramesOf(MSG_CS_TEXT_MESSAGE).size() == before + 1; })) << k.what;
      const gameserver::Frame f = double_->FramesOf(MSG_CS_TEXT_MESSAGE).back();
      // The 8 extra bytes are the 4-byte header and the receiver's number at offset 4, so the text
      // begins at offset 8.
      EXPECT_EQ(f.size, k.sent + 8) << k.what;
      ASSERT_EQ(f.bytes.size(), k.sent + 8) << k.what;
      EXPECT_EQ(f.bytes[4] | f.bytes[5] << 8, 10003) << k.what;
      EXPECT_EQ(std::string(f.bytes.begin() + 8, f.bytes.end()), k.text.substr(0, k.sent)) << k.what;
    }
    EXPECT_FALSE(std::filesystem::exists(root_ / "msg/10001_10003.msg")) << "no file for a non-friend";

    // To the friend, on a test clock: one entry, byte for byte.
    {
      plat::ScopedTestClock clock(0, 1700000000);  // 2023-11-14 22:13:20 UTC, a Tuesday
      d.SendTextMessage("你好", 10002);
    }
    // The friend's frame has 8 + 4 = 12 bytes, while the last one of the table, "hello", has 13.
    // The size is therefore enough to tell that the new frame has arrived.
    ASSERT_TRUE(WaitFor([&] { return double_->FramesOf(MSG_CS_TEXT_MESSAGE).back().bytes.size() == 12; }));
    const std::string own(connection_->GetOwnPlayer()->m_info.nickname);
    ASSERT_FALSE(own.empty());
    // The writing helpers extend the buffer and fill gaps with zeros, which pads the two 32-byte
    // name fields at 4 and 40. An entry takes 97 bytes plus its text: 101 here, and 99 for the
    // two-byte text further down.
    Bytes expected;
    PutLe(expected, 0, 10001, 4);
    PutText(expected, 4, own);
    PutLe(expected, 36, 10002, 4);
    PutText(expected, 40, "小红");
    // The fields are year, month, weekday, day, hour, minute, second and milliseconds, with Sunday
    // as 0 and so Tuesday as 2. The weekday stands before the day of the month, which is easy to
    // swap by mistake.
    const uint16_t when[8] = {2023, 11, 2, 14, 22, 13, 20, 0};
    for (int i = 0; i < 8; ++i) PutLe(expected, 72 + 2 * i, when[i], 2);
    PutLe(expected, 88, 4, 4);
    PutText(expected, 92, "你好");
    PutLe(expected, 96, 0, 1);
    PutLe(expected, 97, 4, 4);
    ASSERT_EQ(expected.size(), 101u);
    EXPECT_EQ(Read("msg/10001_10002.msg"), std::string(expected.begin(), expected.end()));

    // A name of 31 bytes whose last character would be split by the 32-byte
    // field keeps only its whole characters.
    FriendRecord longName;
    longName.uin = 10004;
    // The name takes 31 + 2 = 33 bytes. A plain cut at 32 would keep half of the last character,
    // so the field holds the 31 single bytes and a closing zero.
    longName.name = std::string(31, 'x') + "你";
    connection_->AddFriendToGroup(10004, longName, kDefaultFriendGroup, 0);
    // With FALSE the entry is filed as coming from the partner, so the partner is the sender,
    // while the file name still begins with the own number.
    d.SaveMessageToFile("hi", 10004, FALSE);
    const std::string file = Read("msg/10001_10004.msg");
    ASSERT_EQ(file.size(), 99u);
    EXPECT_EQ(file.substr(4, 32), std::string(31, 'x') + std::string(1, '\0')) << "sender: the partner";
    EXPECT_EQ(file.substr(40, 32), std::string(31, 'x') + std::string(1, '\0'));
  });
  ::unsetenv("TZ");
  ::tzset();
}

// Choosing a skin goes through a confirmation, a write to the list file and an offer to restart.
// The test leaves this path at each point in turn: at the checked item, at the restart question,
// at the confirmation and at a failed write.
TEST_F(LeftViewExTest, ASkinItemIsWrittenAndAsksForTheRestartUnlessCheckedOrTheFileFails) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.11", "0=7,骰子,Dice,1,3\r\n"));
  Write("Lobby/Skins/Skin.ini", "[Main]\r\nSkinCount=4\r\n");
  // Skin 2 gets no file of its own, and the list names no default, yet 50002 is the item checked
  // at the start.
  for (int i : {0, 1, 3}) Write("Lobby/Skins/Skin" + std::to_string(i) + "/Skin.ini", "[Main]\r\nSkinName=S" + std::to_string(i) + "\r\n");
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CMenu& menu = d.GetSkinMenu();
    ASSERT_EQ(menu.GetMenuState(50002, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    // The command is queued first because the menu takes it while it is open. The menu then posts
    // the choice to the window, so messages are pumped before the result is checked.
    auto choose = [&](UINT id) {
      answers_.QueueMenuCommand(id);
      menu.TrackPopupMenu(TPM_RIGHTBUTTON, 10, 10, &d);
      PumpFor(50);
    };
    // The checked item: nothing.
    size_t boxes = answers_.MessageBoxes().size();
    choose(50002);
    EXPECT_EQ(answers_.MessageBoxes().size(), boxes);

    answers_.QueueAnswer(IDOK);
    // No to the restart keeps the window open, which the visibility check below relies on. The
    // skin has been written by then, and the check mark has moved to the new item.
    answers_.QueueAnswer(IDNO);
    choose(50003);
    ASSERT_EQ(answers_.MessageBoxes().size(), boxes + 2);
    EXPECT_EQ(std::string(answers_.MessageBoxes()[boxes].text), "您将更换大厅皮肤，确定？");
    EXPECT_EQ(std::string(answers_.MessageBoxes()[boxes].caption), "提示");
    EXPECT_EQ(std::string(answers_.MessageBoxes()[boxes + 1].text), "恭喜.更换皮肤成功，重启游戏后生效.\n\n是否立刻重启？");
    // The menu id is 50000 plus the skin's number, so 50003 writes Skin3.
    EXPECT_NE(Read("Lobby/Skins/Skin.ini").find("[DefaultSkin]\r\nName=Skin3"), std::string::npos) << Read("Lobby/Skins/Skin.ini");
    EXPECT_EQ(menu.GetMenuState(50003, MF_BYCOMMAND) & MF_CHECKED, static_cast<UINT>(MF_CHECKED));
    EXPECT_EQ(menu.GetMenuState(50002, MF_BYCOMMAND) & MF_CHECKED, 0u);
    EXPECT_TRUE(d.IsWindowVisible());

    // Cancel: nothing written.
    boxes = answers_.MessageBoxes().size();
    answers_.QueueAnswer(IDCANCEL);
    choose(50001);
    EXPECT_EQ(answers_.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(Read("Lobby/Skins/Skin.ini").find("Skin1"), std::string::npos);

    // The list file cannot be written.
    std::filesystem::remove(root_ / "Lobby/Skins/Skin.ini");
    // A directory in place of the file makes the write fail for any user, even one whom file
    // permissions would not stop.
    std::filesystem::create_directories(root_ / "Lobby/Skins/Skin.ini");
    boxes = answers_.MessageBoxes().size();
    answers_.QueueAnswer(IDOK);
    choose(50000);
    ASSERT_EQ(answers_.MessageBoxes().size(), boxes + 2);
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), "很抱歉.更换皮肤失败，请与客服联系.");
    std::filesystem::remove(root_ / "Lobby/Skins/Skin.ini");
  });
}

// Three ways out of the main window are tried: the header links, the bank button and the exit
// button. The shell, the boxes and the bank calls are recorded, so an action that must be refused
// shows as an unchanged record.
TEST_F(LeftViewExTest, HeaderLinksOpenTheirPagesUnlessABuyWindowIsOpenAndTheBankIsReplaced) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.12", "0=7,骰子,Dice,1,3\r\n"));
  plat::ui::RecordingShell shell;
  std::vector<std::string> bank;
  // Two addresses serve as the two bank windows, and their position in the array gives the numbers
  // 0 and 1 in the log. The remainder keeps the index inside the array if more windows were made.
  int banks[2] = {};
  int made = 0;
  LobbyServices& services = GetLobbyServices();
  services.newBankDlg = [&](BYTE, BYTE) {
    bank.push_back("new");
    return reinterpret_cast<CBankDlg*>(&banks[made++ % 2]);
  };
  services.openBankDlg = [&](CBankDlg* b, UINT templateId, CWnd* parent) {
    bank.push_back("open " + std::to_string(reinterpret_cast<int*>(b) - banks) + " " + std::to_string(templateId) +
                   (parent ? " parent" : ""));
    return TRUE;
  };
  services.deleteBankDlg = [&](CBankDlg* b) { bank.push_back("delete " + std::to_string(reinterpret_cast<int*>(b) - banks)); };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    // While this flag is set, the link answers with a box and opens no page. It is a global shared
    // by the whole process, so it has to be reset before the links are tried below.
    g_bItemDlgOpened = true;
    const size_t boxes = answers_.MessageBoxes().size();
    ASSERT_EQ(plat::ui::UserClickItem(&d, IDC_LUDORA_LINK_SALES), "");
    ASSERT_EQ(answers_.MessageBoxes().size(), boxes + 1);
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), "您已经打开了1个购买窗口。");
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().caption), "提示");
    EXPECT_TRUE(shell.Requests().empty());
    g_bItemDlgOpened = false;

    struct Case {
      UINT id;
      const char* page;
    };
    for (const Case& k : {Case{IDC_LUDORA_LINK_SALES, "/coowork/index-1.htm"}, Case{IDC_LUDORA_LINK_SINGER, "/coowork/index.htm"},
                          Case{IDC_LUDORA_LINK_PARTNER, "/coowork/index-2.htm"}}) {
      const size_t before = shell.Requests().size();
      ASSERT_EQ(plat::ui::UserClickItem(&d, k.id), "") << k.id;
      ASSERT_EQ(shell.Requests().size(), before + 1) << k.id;
      EXPECT_EQ(shell.Requests().back().target, std::string(kSite) + k.page);
    }
    EXPECT_EQ(answers_.MessageBoxes().size(), boxes + 1);
    // The bank button twice: the first window goes, a fresh one opens.
    CBmpButton& bankButton = d.GetButton(301);
    ASSERT_TRUE(bankButton.GetSafeHwnd());
    ASSERT_EQ(plat::ui::UserClick(&bankButton, 3, 3), "");
    ASSERT_EQ(plat::ui::UserClick(&bankButton, 3, 3), "");
    // The order matters: the old window is deleted before the new one is made, so two bank windows
    // never exist side by side here.
    EXPECT_EQ(bank, (std::vector<std::string>{"new", "open 0 30510 parent", "delete 0", "new", "open 1 30510 parent"}));
    // The closing message makes the main window delete the dialog and forget its pointer; a kept
    // pointer would be deleted again at the next click on the button.
    d.SendMessage(WM_HALL_BANKCLOSED, 0, 0);
    EXPECT_EQ(bank.back(), "delete 1");
    EXPECT_EQ(d.GetBankDlg(), nullptr);

    // The exit button while queueing: refused with the box.
    global_.m_nHallState = kHallStateInMatchQueue;
    const size_t queued = answers_.MessageBoxes().size();
    ASSERT_EQ(plat::ui::UserClick(&d.GetButton(IDC_LUDORA_EXIT), 3, 3), "");
    ASSERT_EQ(answers_.MessageBoxes().size(), queued + 1);
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), "请您在退出房间前，先退出排队。");
    EXPECT_TRUE(d.IsWindowVisible());
    // The state is put back because leaving while queueing is refused, and the window still has to
    // close after the checks.
    global_.m_nHallState = kHallStateInHall;

  });
}

// Chat windows, waiting lines and pop-ups are registered under the player's number. The test
// checks that a second request for a player finds the first entry and that taking or removing an
// entry really empties it.
TEST_F(LeftViewExTest, ChatWindowsPendingLinesAndTheFriendQuestionAreKeptPerPlayer) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.13", "0=7,骰子,Dice,1,3\r\n"));
  std::vector<std::string> made;
  std::vector<CChatDlg*> deleted;
  int chats[3] = {};
  int next = 0;
  LobbyServices& services = GetLobbyServices();
  services.newChatDlgForFriend = [&](CWnd*, uint32_t, const std::string& name) {
    made.push_back("friend " + name);
    return reinterpret_cast<CChatDlg*>(&chats[next++]);
  };
  services.newChatDlgForMessage = [&](CWnd*, uint32_t uin, const std::string& name) {
    made.push_back("message " + std::to_string(uin) + " " + name);
    return reinterpret_cast<CChatDlg*>(&chats[next++]);
  };
  services.deleteChatDlg = [&](CChatDlg* chat) { deleted.push_back(chat); };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    FriendRecord pal;
    pal.name = "小红";
    connection_->AddFriendToGroup(10002, pal, kDefaultFriendGroup, 0);
    // With FALSE the call just looks for an open window; it returns null and creates nothing. TRUE
    // creates one if none is found.
    EXPECT_EQ(d.OpenChatDlg(10002, FALSE), nullptr);
    EXPECT_TRUE(made.empty());
    CChatDlg* a = d.OpenChatDlg(10002, TRUE);
    // The player's number decides, not the name passed in: a different name still returns the
    // window opened for 10002.
    EXPECT_EQ(d.OpenChatDlgForMessage(10002, "别人", TRUE), a) << "one window per player";
    CChatDlg* b = d.OpenChatDlgForMessage(10005, "路人", TRUE);
    EXPECT_NE(b, nullptr);
    EXPECT_EQ(made, (std::vector<std::string>{"friend 小红", "message 10005 路人"}));
    d.CloseAllChatDlgs();
    EXPECT_EQ(deleted, (std::vector<CChatDlg*>{a, b}));
    EXPECT_EQ(d.ChatWindowCount(), 0u);

    d.AddPendingMessage(10002, "第一");
    d.AddPendingMessage(10002, "第二");
    // Each line gets its own line break, the last one too. Taking the text also empties the store,
    // so the second call finds nothing.
    EXPECT_EQ(std::string(d.TakePendingMessages(10002)), "第一\r\n第二\r\n");
    EXPECT_EQ(std::string(d.TakePendingMessages(10002)), "");

    int popup = 0;
    d.AddMessagePopup(10002, reinterpret_cast<CFriendMessagePopupDlg*>(&popup));
    d.RemoveMessagePopup(10002);
    EXPECT_EQ(d.FindMessagePopup(10002), nullptr);

    // The friend question: Yes asks the main server to add the player.
    answers_.QueueAnswer(IDYES);
    // The text travels as a heap-allocated CString that the test does not delete, so ownership
    // goes to the receiver with the message. The call returns once the box has been answered,
    // hence the answer queued before it.
    d.SendMessage(WM_HALL_ASKFRIEND, reinterpret_cast<WPARAM>(new CString("加为好友？")), 10006);
    ASSERT_TRUE(WaitFor([&] { return !double_->FramesOf(MSG_CS_FRIEND_ADD_REQUEST).empty(); }));
    const auto f = double_->FramesOf(MSG_CS_FRIEND_ADD_REQUEST).back();
    // The length 12 and the id are followed by the player's number: 10006 is 0x2716, sent as 16 27
    // 00 00.
    EXPECT_EQ(f.bytes, (Bytes{12, 0, 0xE8, 0x03, 0x16, 0x27, 0, 0, 1, 0, 0, 0}));
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), "加为好友？");
    // The mask keeps the lowest four bits, which choose the buttons, and leaves the icon out of
    // the comparison.
    EXPECT_EQ(answers_.MessageBoxes().back().type & 0xF, static_cast<UINT>(MB_YESNOCANCEL));
    answers_.QueueAnswer(IDNO);
    d.SendMessage(WM_HALL_ASKFRIEND, reinterpret_cast<WPARAM>(new CString("再问？")), 10007);
    PumpFor(100);
    EXPECT_EQ(double_->FramesOf(MSG_CS_FRIEND_ADD_REQUEST).size(), 1u);
  });
}

// The entered room is checked in the picture itself, not just in the item's state. Its neighbour
// serves as the yardstick: both rows lie in the same image, so the comparison does not depend on
// exact pixel values.
TEST_F(LeftViewExTest, TheRenderedWindowShowsTheTreeWithTheEnteredRoom) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.158.14", "0=7,骰子,Dice,1,3\r\n"));
  Install("Dice");
  StartRoom("127.0.158.15", 7, 1, "一厅", 3);
  gameserver::RoomListing other;
  other.gameId = 7;
  other.roomId = 2;
  other.name = "二厅";
  double_->AddRoom(other);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    ASSERT_NE(view, nullptr);
    ASSERT_TRUE(WaitFor([&] { return connection_->Rooms().size() == 2; }));
    HTREEITEM game = view->GameItems().begin()->second;
    ASSERT_EQ(ClickItem(view, game), "");
    const std::vector<HTREEITEM> rooms = Children(view, game);
    ASSERT_EQ(rooms.size(), 2u);
    ASSERT_EQ(ClickItem(view, rooms[0], true), "");
    CSkinTreeCtrl& tree = view->GetSkinTree();
    ASSERT_TRUE(WaitFor([&] { return tree.GetItemState(rooms[0], TVIS_BOLD) & TVIS_BOLD; }));
    EXPECT_FALSE(tree.GetItemState(rooms[1], TVIS_BOLD) & TVIS_BOLD);
    // The right pane switches to the room; the tree is shown again for the picture.
    view->HideTreeCtrl(SW_SHOW);
    d.RedrawWindow();
    PumpFor(50);

    const QImage img = plat::ui::RenderToImage(&d);
    const std::string path = testing_support::ArtefactPath("lobby", "ludora_tree_entered_room.png");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    // Both room rows in window coordinates carry their captions' ink.
    auto rowOf = [&](HTREEITEM item) {
      CRect r;
      EXPECT_TRUE(tree.GetItemRect(item, &r, TRUE));
      tree.ClientToScreen(&r);
      CRect w;
      d.GetWindowRect(&w);
      r.OffsetRect(-w.left, -w.top);
      return QRect(r.left, r.top, r.Width(), r.Height());
    };
    const QRect bold = rowOf(rooms[0]);
    const QRect plain = rowOf(rooms[1]);
    ASSERT_TRUE(img.rect().contains(bold)) << bold.x() << "," << bold.y();
    // The margin is a tenth: with 100 dark pixels in the plain row, the bold one needs more than
    // 110. The floor of 30 for each row comes first, since a nearly blank row would make the ratio
    // meaningless.
    const int boldInk = Dark(img, bold);
    const int plainInk = Dark(img, plain);
    EXPECT_GT(boldInk, 30);
    EXPECT_GT(plainInk, 30);
    // The entered room's caption is drawn bold: thicker than its neighbour's.
    EXPECT_GT(boldInk, plainInk * 11 / 10) << boldInk << " " << plainInk;
  });
}
