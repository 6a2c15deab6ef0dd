// The left pane in a room, headless in the main window signed in on the
// main-server double and entered into rooms of the room double on
// 127.0.164.N, with players from the double and records fed to the room
// connection: the list's columns by currency, its rows, order and colours,
// the room notices, the player menu through a person's right click and its
// requests at both doubles, the chat windows, the web page and the item
// panel with its buttons, and the pane rendered in the room and in the hall.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QTreeWidget>
#include <algorithm>
#include <cstdio>

#include "game/lobby/tests/LeftViewExFixture.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "include/tavolex/SkinListCtrl.h"
#include "platform/ui/Gdi.h"

#if defined(__SANITIZE_ADDRESS__)
// The web engine behind both panes frees some of its own objects through a
// base without a virtual destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

using namespace leftviewtest;  // NOLINT

namespace {

constexpr BYTE kGame = 7;
constexpr COLORREF kEnemyColour = RGB(220, 0, 0);

CRoomPlayer* Feed(CHallRoomInfo* room, uint32_t uin, const char* nick, BYTE kind = 0) {
  auto player = std::make_unique<CRoomPlayer>(uin, room);
  std::snprintf(player->m_info.nickname, sizeof player->m_info.nickname, "%s", nick);
  player->m_info.userKind = kind;
  player->m_info.chair = 0xFFFF;
  CRoomPlayer* raw = player.get();
  room->m_players[uin] = std::move(player);
  return raw;
}

int RowOf(CSkinListCtrl& list, uint32_t uin) {
  for (int row = 0; row < list.GetItemCount(); ++row)
    if (list.GetItemText(row, 4) == CString(std::to_string(uin).c_str())) return row;
  return -1;
}
std::string Cell(CSkinListCtrl& list, uint32_t uin, int col) {
  const int row = RowOf(list, uin);
  return row < 0 ? "<no row>" : std::string(list.GetItemText(row, col));
}
int ImageOf(CSkinListCtrl& list, uint32_t uin, int col) {
  LVITEM item;
  item.mask = LVIF_IMAGE;
  item.iItem = RowOf(list, uin);
  item.iSubItem = col;
  item.iImage = -7;
  if (item.iItem < 0 || !list.GetItem(&item)) return -7;
  return item.iImage;
}
std::vector<std::string> Headings(CSkinListCtrl& list) {
  std::vector<std::string> texts;
  CHeaderCtrl* header = list.GetHeaderCtrl();
  for (int i = 0; header && i < header->GetItemCount(); ++i) {
    char text[64] = {};
    HDITEM item;
    item.mask = HDI_TEXT;
    item.pszText = text;
    item.cchTextMax = sizeof text;
    header->GetItem(i, &item);
    texts.emplace_back(text);
  }
  return texts;
}
std::vector<uint32_t> Order(CSkinListCtrl& list) {
  std::vector<uint32_t> order;
  for (int row = 0; row < list.GetItemCount(); ++row) order.push_back(static_cast<uint32_t>(list.GetItemData(row)));
  return order;
}
// A rectangle of `wnd`'s client area in `view`'s client coordinates.
CRect InView(CWnd* wnd, CWnd* view, CRect r) {
  wnd->ClientToScreen(&r);
  view->ScreenToClient(&r);
  return r;
}
// Where `wnd`'s client area starts in a render of the whole window.
CPoint ClientOrigin(CWnd* wnd) {
  CRect window;
  wnd->GetWindowRect(&window);
  CPoint origin(0, 0);
  wnd->ClientToScreen(&origin);
  return CPoint(origin.x - window.left, origin.y - window.top);
}
CRect WindowInView(CWnd* wnd, CWnd* view) {
  CRect r;
  wnd->GetWindowRect(&r);
  view->ScreenToClient(&r);
  return r;
}
Bytes ItemAnnouncement(uint32_t id) {
  Bytes m = Msg(MSG_RS_ITEM_INFO, 240);
  PutLe(m, 4, id, 4);
  PutText(m, 8, "道具" + std::to_string(id));
  return m;
}
Bytes LoginNotice(uint32_t uin) {
  Bytes m = Msg(MSG_RS_LOGIN_ACK, 189);
  PutLe(m, 8, uin, 4);
  return m;
}
Bytes LeaveNotice(uint32_t uin) {
  Bytes m = Msg(MSG_RS_PLAYER_LEAVE, 8);
  PutLe(m, 4, uin, 4);
  return m;
}
void Deliver(CHallRoomInfo* room, Bytes bytes) {
  std::vector<uint32_t> aligned((bytes.size() + 3) / 4 + 1);
  std::memcpy(aligned.data(), bytes.data(), bytes.size());
  room->Notify(reinterpret_cast<msg_header*>(aligned.data()), nullptr, nullptr);
}

class LeftViewRoomTest : public LeftViewExTest {
 protected:
  // The main double with game 7 installed and its rooms.
  void StartGame(const char* ip) {
    ASSERT_NO_FATAL_FAILURE(StartDouble(ip, "0=7,骰子,Dice,1,3\r\n"));
    Install("Dice");
  }
  // Enters room `roomId` of game 7 with a person's double-click on its item.
  CHallRoomInfo* Enter(CLudoraDlg& d, BYTE roomId, size_t rooms) {
    CLeftViewEx* view = d.GetLeftView();
    EXPECT_TRUE(WaitFor([&] { return connection_->Rooms().size() == rooms; }));
    for (const auto& [id, r] : connection_->Rooms()) {
      r->deskCount = 4;
      r->chairsPerDesk = 4;
    }
    // Back in the hall's tree for the click.
    view->SendMessage(WM_HALL_ROOMTOHALL, 0, 0);
    HTREEITEM game = view->GameItems().begin()->second;
    view->GetSkinTree().Expand(game, TVE_EXPAND);
    HTREEITEM item = view->FindTreeItemRoom(kGame, roomId, game);
    EXPECT_NE(item, nullptr);
    if (!item) return nullptr;
    EXPECT_EQ(ClickItem(view, item, true), "");
    CHallRoomInfo* room = connection_->PeekRoomConnection();
    EXPECT_TRUE(room && room->GetRoom() && room->GetRoom()->roomId == roomId);
    EXPECT_TRUE(WaitFor([&] { return view->GetMode() == 1; }));
    return room;
  }
  // A person's right click on the player's row; the menu as shown, answered
  // with `command` (0: none).
  plat::ui::MenuRequest RowMenu(CLeftViewEx* view, uint32_t uin, UINT command = 0) {
    CSkinListCtrl& list = view->GetPlayerList();
    if (command) answers_.QueueMenuCommand(command);
    const size_t before = answers_.Menus().size();
    CRect r;
    list.GetItemRect(RowOf(list, uin), &r, LVIR_BOUNDS);
    EXPECT_EQ(plat::ui::UserClick(&list, r.left + 40, r.CenterPoint().y, true), "");
    EXPECT_TRUE(WaitFor([&] { return answers_.Menus().size() == before + 1; }));
    PumpFor(20);
    return answers_.Menus().size() > before ? answers_.Menus().back() : plat::ui::MenuRequest();
  }
  std::string HeadingClick(CLeftViewEx* view, int col) {
    CHeaderCtrl* header = view->GetPlayerList().GetHeaderCtrl();
    CRect r;
    if (!header || !header->GetItemRect(col, &r)) return "no heading";
    return plat::ui::UserClick(header, r.CenterPoint().x, r.CenterPoint().y);
  }
};

const plat::ui::MenuEntry* Entry(const plat::ui::MenuRequest& menu, UINT id) {
  for (const auto& e : menu.entries)
    if (e.id == id && !(e.flags & MF_POPUP) && !(e.flags & MF_SEPARATOR)) return &e;
  return nullptr;
}
UINT FlagsOf(const plat::ui::MenuRequest& menu, UINT id) {
  const auto* e = Entry(menu, id);
  return e ? e->flags : 0xFFFFFFFFu;
}

}  // namespace

TEST_F(LeftViewRoomTest, ColumnsFollowTheRoomsCurrencyAndRowsShowTheirFiguresAndPictures) {
  ASSERT_NO_FATAL_FAILURE(StartGame("127.0.164.1"));
  StartRoom("127.0.164.2", kGame, 1, "银厅", 3, 0, 1);
  StartRoom("127.0.164.3", kGame, 2, "分厅", 3, 0, 0);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    CSkinListCtrl& list = view->GetPlayerList();
    EXPECT_EQ(list.GetColumnCount(), 19);
    CHallRoomInfo* silver = Enter(d, 1, 2);
    ASSERT_NE(silver, nullptr);
    view->UpdatePlayerItem(silver->GetOwnPlayer());
    EXPECT_EQ(view->GetColumnSet(), kColumnSetSilver);
    EXPECT_EQ(list.GetColumnCount(), 19);

    // The points room after the silver room.
    CHallRoomInfo* points = Enter(d, 2, 2);
    ASSERT_NE(points, nullptr);
    CRoomPlayer* p = Feed(points, 10002, "阿杰", 22);
    SetPlayerStats(p, 1234, 0, 77, 3, 1, 0, 1, 0);
    CRoomPlayer* q = Feed(points, 10003, "小红", 5);
    view->UpdatePlayerItem(p);
    view->UpdatePlayerItem(q);
    const std::vector<std::string> pointsHeadings = Headings(list);
    ASSERT_EQ(pointsHeadings.size(), 17u);
    EXPECT_EQ(pointsHeadings[5], "积分");
    EXPECT_EQ(pointsHeadings[6], "积分等级");
    EXPECT_EQ(pointsHeadings[7], "状态");
    EXPECT_EQ(pointsHeadings[10], "桌号");
    EXPECT_EQ(pointsHeadings[16], "断线率");
    // 3 wins, 1 loss, no draw, 1 disconnect; and a player without games.
    EXPECT_EQ(Cell(list, 10002, 3), "阿杰");
    EXPECT_EQ(Cell(list, 10002, 5), "77");
    EXPECT_EQ(Cell(list, 10002, 11), "4");
    EXPECT_EQ(Cell(list, 10002, 15), "75.00%");
    EXPECT_EQ(Cell(list, 10002, 16), "25.00%");
    EXPECT_EQ(Cell(list, 10003, 11), "0");
    EXPECT_EQ(Cell(list, 10003, 15), "0.00%");
    EXPECT_EQ(Cell(list, 10003, 16), "0.00%");
    // VIP kind 22 shows picture 8 in column 0; kind 5 none.
    EXPECT_EQ(ImageOf(list, 10002, 0), 8);
    EXPECT_EQ(ImageOf(list, 10003, 0), -1);
    // A player at desk index 2, seated, his game running; one who watches.
    p->m_pDesk = points->GetDesk(2);
    p->m_info.seated = 1;
    points->GetDesk(2)->m_playing = 1;
    q->m_pDesk = points->GetDesk(2);
    view->UpdatePlayerItem(p);
    view->UpdatePlayerItem(q);
    EXPECT_EQ(Cell(list, 10002, 10), "3");
    EXPECT_EQ(Cell(list, 10002, 7), "玩");
    EXPECT_EQ(Cell(list, 10003, 7), "看");
    p->m_pDesk = q->m_pDesk = nullptr;
    p->m_info.seated = 0;

    // Every switch between the three sets, each row written in the new set.
    struct Case {
      BYTE unit;
      size_t count;
      const char* fifth;
      const char* sixth;
    };
    for (const Case& c : {Case{2, 17, "星豆", "星豆等级"}, Case{1, 19, "银子", "财富等级"}, Case{2, 17, "星豆", "星豆等级"},
                          Case{0, 17, "积分", "积分等级"}, Case{1, 19, "银子", "财富等级"}, Case{0, 17, "积分", "积分等级"}}) {
      points->m_scoringUnit = c.unit;
      view->UpdatePlayerItem(p);
      const std::vector<std::string> h = Headings(list);
      ASSERT_EQ(h.size(), c.count) << int(c.unit);
      EXPECT_EQ(h[5], c.fifth);
      EXPECT_EQ(h[6], c.sixth);
      EXPECT_EQ(h[7], "状态");
      EXPECT_EQ(h.back(), "断线率");
      if (c.count == 19) {
        EXPECT_EQ(h[10], "积分");
        EXPECT_EQ(h[11], "积分等级");
        EXPECT_EQ(h[12], "桌号");
      }
    }
    // In the 星豆 set the silver sets the picture of column 2.
    points->m_scoringUnit = 2;
    p->m_info.silver = 10000000;
    q->m_info.silver = 4999999;
    p->m_tokens = 42;
    view->UpdatePlayerItem(p);
    view->UpdatePlayerItem(q);
    EXPECT_EQ(ImageOf(list, 10002, 2), 1);
    EXPECT_EQ(ImageOf(list, 10003, 2), -1);
    EXPECT_EQ(Cell(list, 10002, 5), "42");
    // The player's flag.
    q->m_info.listIcon = 1;
    view->UpdatePlayerItem(q);
    EXPECT_EQ(ImageOf(list, 10003, 1), 11);
  });
}

TEST_F(LeftViewRoomTest, RowsSortByTheClickedHeadingWithTheOwnRowAndFriendsAhead) {
  ASSERT_NO_FATAL_FAILURE(StartGame("127.0.164.4"));
  StartRoom("127.0.164.5", kGame, 1, "一厅", 3, 0, 1);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    CSkinListCtrl& list = view->GetPlayerList();
    CHallRoomInfo* room = Enter(d, 1, 1);
    ASSERT_NE(room, nullptr);
    for (uint32_t uin : {10004u, 10003u}) {
      FriendRecord pal;
      pal.name = "友";
      connection_->AddFriendToGroup(uin, pal, kDefaultFriendGroup, 0);
    }
    view->DeleteAllPlayerItems();
    const std::vector<std::pair<uint32_t, const char*>> people = {
        {10005, "cat"}, {10003, "bob"}, {10007, "eve"}, {10004, "Amy"}, {10006, "Dan"}};
    for (const auto& [uin, nick] : people) view->UpdatePlayerItem(Feed(room, uin, nick));
    view->UpdatePlayerItem(room->GetOwnPlayer());
    ASSERT_EQ(list.GetItemCount(), 6);

    ASSERT_EQ(HeadingClick(view, 3), "");
    ASSERT_TRUE(WaitFor([&] { return view->IsDescending(); }));
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{kUin, 10004, 10003, 10005, 10006, 10007}));
    ASSERT_EQ(HeadingClick(view, 3), "");
    ASSERT_TRUE(WaitFor([&] { return !view->IsDescending(); }));
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{kUin, 10003, 10004, 10007, 10006, 10005}));
    // A new row sorts in by the last clicked heading, in its last direction.
    view->UpdatePlayerItem(Feed(room, 10008, "fay"));
    EXPECT_EQ(Order(list), (std::vector<uint32_t>{kUin, 10003, 10004, 10008, 10007, 10006, 10005}));
    EXPECT_FALSE(view->IsDescending());

    // Two friends of VIP kinds 12 and 32: the 32 first, whatever the column
    // and direction.
    for (uint32_t uin : {10021u, 10022u}) {
      FriendRecord pal;
      connection_->AddFriendToGroup(uin, pal, kDefaultFriendGroup, 0);
    }
    Feed(room, 10021, "zed", 12);
    Feed(room, 10022, "abe", 32);
    for (bool descending : {false, true}) {
      view->SetDescending(descending);
      for (int col = 0; col < list.GetColumnCount(); ++col) {
        EXPECT_LT(view->ComparePlayers(10022, 10021, col), 0) << col;
        EXPECT_GT(view->ComparePlayers(10021, 10022, col), 0) << col;
      }
    }
    view->SetDescending(false);
    // Win rates 50.2 and 50.9 compare equal; 50.9 and 51.5 do not.
    SetPlayerStats(Feed(room, 10031, "r1"), 0, 0, 0, 251, 249, 0, 0, 0);
    SetPlayerStats(Feed(room, 10032, "r2"), 0, 0, 0, 509, 491, 0, 0, 0);
    SetPlayerStats(Feed(room, 10033, "r3"), 0, 0, 0, 103, 97, 0, 0, 0);
    EXPECT_EQ(view->ComparePlayers(10031, 10032, 17), 0);
    EXPECT_EQ(view->ComparePlayers(10032, 10031, 17), 0);
    EXPECT_LT(view->ComparePlayers(10032, 10033, 17), 0);
    // Columns without a key, and a player who left, compare equal both ways.
    for (int col : {0, 7, 8, 9})
      EXPECT_EQ(view->ComparePlayers(10005, 10007, col), 0) << col;
    EXPECT_EQ(view->ComparePlayers(10005, 99999, 3), 0);
    EXPECT_EQ(view->ComparePlayers(99999, 10005, 3), 0);
  });
}

TEST_F(LeftViewRoomTest, ThreeHundredRowsOfManyEqualKeysSortIntoAValidOrder) {
  ASSERT_NO_FATAL_FAILURE(StartGame("127.0.164.6"));
  StartRoom("127.0.164.7", kGame, 1, "一厅", 3, 0, 1);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    CSkinListCtrl& list = view->GetPlayerList();
    CHallRoomInfo* room = Enter(d, 1, 1);
    ASSERT_NE(room, nullptr);
    view->DeleteAllPlayerItems();
    const char* nicks[] = {"a", "B", "c"};
    const BYTE kinds[] = {0, 2, 12, 22, 32};
    for (uint32_t i = 0; i < 300; ++i) {
      const uint32_t uin = 20000 + i;
      if (i % 7 == 0) {
        FriendRecord pal;
        connection_->AddFriendToGroup(uin, pal, kDefaultFriendGroup, 0);
      }
      if (i % 11 == 0) connection_->SetEnemy(uin);
      CRoomPlayer* p = Feed(room, uin, nicks[i % 3], kinds[i % 5]);
      SetPlayerStats(p, (i % 4) * 1000, i % 9, static_cast<int32_t>(i % 6), i % 3, i % 2, 0, i % 5 == 0, 0);
      view->UpdatePlayerItem(p);
    }
    view->UpdatePlayerItem(room->GetOwnPlayer());
    ASSERT_EQ(list.GetItemCount(), 301);
    for (int col : {3, 4, 5, 6, 7, 12, 13, 17, 18, 0}) {
      for (int pass = 0; pass < 2; ++pass) {
        const bool used = view->IsDescending();
        view->SortPlayers(col);
        view->SetDescending(used);
        const std::vector<uint32_t> order = Order(list);
        ASSERT_EQ(order.size(), 301u);
        EXPECT_EQ(order[0], kUin);
        for (size_t i = 0; i + 1 < order.size(); ++i)
          ASSERT_GE(view->ComparePlayers(order[i + 1], order[i], col), 0) << "column " << col << " rows " << i;
        view->SetDescending(!used);
      }
    }
  });
}

TEST_F(LeftViewRoomTest, TheListFollowsTheRoomsNotices) {
  ASSERT_NO_FATAL_FAILURE(StartGame("127.0.164.8"));
  gameserver::RoomServerDouble* double2 = StartRoom("127.0.164.9", kGame, 1, "一厅", 3, 0, 1);
  gameserver::VirtualPlayer v;
  v.uin = 10005;
  v.nickname = "路人";
  double2->AddVirtualPlayer(v);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    CSkinListCtrl& list = view->GetPlayerList();
    CHallRoomInfo* room = Enter(d, 1, 1);
    ASSERT_NE(room, nullptr);
    // The double's player list gave his row.
    ASSERT_TRUE(WaitFor([&] { return RowOf(list, 10005) >= 0; }));
    EXPECT_EQ(Cell(list, 10005, 3), "路人");
    Feed(room, 10002, "阿杰");
    QWidget* widget = list.GetWidget();
    Deliver(room, LoginNotice(0));
    EXPECT_FALSE(widget->updatesEnabled());
    Deliver(room, LoginNotice(10002));
    EXPECT_EQ(Cell(list, 10002, 3), "阿杰");
    Deliver(room, LoginNotice(0xFFFFFFFFu));
    EXPECT_TRUE(widget->updatesEnabled());
    // One who is not in the room writes nothing.
    const int rows = list.GetItemCount();
    Deliver(room, LoginNotice(77777));
    EXPECT_EQ(list.GetItemCount(), rows);
    Deliver(room, LeaveNotice(10002));
    EXPECT_EQ(RowOf(list, 10002), -1);
    EXPECT_EQ(list.GetItemCount(), rows - 1);
    EXPECT_EQ(view->RemovePlayerRow(10002), 0);
    EXPECT_EQ(view->HasPlayerRow(10005), 1);
    EXPECT_EQ(view->HasPlayerRow(10002), 0);
    // A room of no known currency: the row keeps its number, and the next
    // update finds it rather than adding another.
    room->m_scoringUnit = 3;
    CRoomPlayer* odd = Feed(room, 10009, "怪");
    view->UpdatePlayerItem(odd);
    view->UpdatePlayerItem(odd);
    EXPECT_EQ(view->HasPlayerRow(10009), 1);
    EXPECT_EQ(list.GetItemCount(), rows);
    Deliver(room, LeaveNotice(10009));
    EXPECT_EQ(view->HasPlayerRow(10009), 0);
  });
}

TEST_F(LeftViewRoomTest, ThePlayerMenuShowsWhatAPersonMayDoAndBlacklistingReachesBothServers) {
  ASSERT_NO_FATAL_FAILURE(StartGame("127.0.164.10"));
  gameserver::RoomServerDouble* roomDouble = StartRoom("127.0.164.11", kGame, 1, "一厅", 3, 0, 1);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    CHallRoomInfo* room = Enter(d, 1, 1);
    ASSERT_NE(room, nullptr);
    CRoomPlayer* at = Feed(room, 10002, "阿杰");
    at->m_pDesk = room->GetDesk(2);
    CRoomPlayer* foe = Feed(room, 10003, "对手");
    connection_->SetEnemy(10003);
    view->UpdatePlayerItem(room->GetOwnPlayer());
    view->UpdatePlayerItem(at);
    view->UpdatePlayerItem(foe);

    // The own row: the social and present items grey.
    plat::ui::MenuRequest menu = RowMenu(view, kUin);
    EXPECT_EQ(view->GetMenuTarget(), kUin);
    for (UINT id : {ID_LIST_ADD_FRIEND, ID_LIST_BLACKLIST, ID_LIST_INVITE, ID_LIST_CALL, ID_LIST_CHAT, ID_LIST_PRESENT,
                    ID_LIST_ROSE_11, ID_LIST_ROSE_22, ID_LIST_ROSE_99, ID_LIST_ROSE_365, ID_LIST_EGG, ID_LIST_ROSE_MORE})
      EXPECT_TRUE(FlagsOf(menu, id) & MF_GRAYED) << id;
    EXPECT_EQ(std::string(Entry(menu, ID_LIST_NAME)->text), "小明(10001)");
    EXPECT_EQ(std::string(Entry(menu, ID_LIST_VIEW_DESK)->text), "正在房间里游荡...");
    EXPECT_TRUE(FlagsOf(menu, ID_LIST_VIEW_DESK) & MF_GRAYED);

    // At desk index 2: his desk, the social items open.
    menu = RowMenu(view, 10002);
    EXPECT_EQ(std::string(Entry(menu, ID_LIST_VIEW_DESK)->text), "查看所在桌子【第 3 桌】");
    EXPECT_FALSE(FlagsOf(menu, ID_LIST_VIEW_DESK) & MF_GRAYED);
    EXPECT_EQ(std::string(Entry(menu, ID_LIST_CHAT)->text), "聊 天");
    EXPECT_FALSE(FlagsOf(menu, ID_LIST_CHAT) & MF_GRAYED);
    EXPECT_FALSE(FlagsOf(menu, ID_LIST_BLACKLIST) & MF_CHECKED);
    EXPECT_FALSE(FlagsOf(menu, ID_LIST_BLACKLIST) & MF_GRAYED);

    // The enemy's row: blacklisting ticked.
    menu = RowMenu(view, 10003);
    EXPECT_TRUE(FlagsOf(menu, ID_LIST_BLACKLIST) & MF_CHECKED);

    // A full blacklist (21 entries with the enemy) takes no more and sends nothing.
    for (uint32_t uin = 50000; uin < 50020; ++uin) connection_->SetEnemy(uin);
    ASSERT_EQ(connection_->EnemyCount(), 21u);
    const size_t boxes = answers_.MessageBoxes().size();
    RowMenu(view, 10002, ID_LIST_BLACKLIST);
    ASSERT_TRUE(WaitFor([&] { return answers_.MessageBoxes().size() == boxes + 1; }));
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), "您黑名单容量已满，请删除后再加");
    PumpFor(100);
    EXPECT_TRUE(roomDouble->FramesOf(MSG_RS_ENEMY_ADD).empty());
    EXPECT_TRUE(double_->FramesOf(MSG_CS_FRIEND_SETTING).empty());
    EXPECT_FALSE(connection_->IsEnemy(10002));

    // Room for one more: the room hears 0x211E, the main server the setting
    // with an empty text.
    connection_->RemoveEnemy(50000);
    RowMenu(view, 10002, ID_LIST_BLACKLIST);
    ASSERT_TRUE(WaitFor([&] { return !roomDouble->FramesOf(MSG_RS_ENEMY_ADD).empty(); }));
    EXPECT_EQ(roomDouble->FramesOf(MSG_RS_ENEMY_ADD).back().bytes, (Bytes{8, 0, 0x1E, 0x21, 0x12, 0x27, 0, 0}));
    ASSERT_TRUE(WaitFor([&] { return !double_->FramesOf(MSG_CS_FRIEND_SETTING).empty(); }));
    Bytes setting(28, 0);
    PutLe(setting, 0, 28, 2);
    PutLe(setting, 2, MSG_CS_FRIEND_SETTING, 2);
    PutLe(setting, 4, 10002, 4);
    EXPECT_EQ(double_->FramesOf(MSG_CS_FRIEND_SETTING).back().bytes, setting);
    EXPECT_TRUE(connection_->IsEnemy(10002));
    // His row now wears the enemy colour: the colour callback says so.
    bool own = false;
    COLORREF colour = 0;
    EXPECT_TRUE(view->GetRowColour(RowOf(view->GetPlayerList(), 10002), &own, &colour));
    EXPECT_EQ(colour, kEnemyColour);
    EXPECT_FALSE(own);
    own = false;
    EXPECT_FALSE(view->GetRowColour(RowOf(view->GetPlayerList(), kUin), &own, &colour));
    EXPECT_TRUE(own);

    // And off again: the room hears 0x211F, the main server the deletion.
    RowMenu(view, 10002, ID_LIST_BLACKLIST);
    ASSERT_TRUE(WaitFor([&] { return !roomDouble->FramesOf(MSG_RS_ENEMY_REMOVE).empty(); }));
    ASSERT_TRUE(WaitFor([&] { return !double_->FramesOf(MSG_CS_FRIEND_DELETE).empty(); }));
    EXPECT_EQ(double_->FramesOf(MSG_CS_FRIEND_DELETE).back().bytes, (Bytes{8, 0, 0xEA, 0x03, 0x12, 0x27, 0, 0}));
    EXPECT_FALSE(connection_->IsEnemy(10002));
    // The seat views' menus hand their target to the list: its commands act on him.
    d.SelectListPlayer(10003);
    EXPECT_EQ(view->GetMenuTarget(), 10003u);
    // A call goes to the room.
    RowMenu(view, 10002, ID_LIST_CALL);
    ASSERT_TRUE(WaitFor([&] { return !roomDouble->FramesOf(MSG_RS_CALL_PLAYER).empty(); }));
    EXPECT_EQ(roomDouble->FramesOf(MSG_RS_CALL_PLAYER).back().bytes, (Bytes{8, 0, 0x0C, 0x21, 0x12, 0x27, 0, 0}));
  });
}

TEST_F(LeftViewRoomTest, AClosedChatWindowIsDestroyedOnceAndTheNextChatMakesANewOne) {
  ASSERT_NO_FATAL_FAILURE(StartGame("127.0.164.12"));
  StartRoom("127.0.164.13", kGame, 1, "一厅", 3, 0, 1);
  std::vector<std::string> made;
  std::vector<CChatDlg*> deleted;
  int chats[4] = {};
  int next = 0;
  LobbyServices& services = GetLobbyServices();
  services.newChatDlgForMessage = [&](CWnd* owner, uint32_t uin, const std::string& name) {
    made.push_back(std::to_string(uin) + " " + name + (dynamic_cast<CLeftViewEx*>(owner) ? " left" : ""));
    return reinterpret_cast<CChatDlg*>(&chats[next++]);
  };
  services.deleteChatDlg = [&](CChatDlg* chat) { deleted.push_back(chat); };
  // A window told of its own close goes after its handler returned.
  services.deleteChatDlgLater = [&](CChatDlg* chat) { deleted.push_back(chat); };
  int shown = 0;
  services.showChatDlg = [&](CChatDlg*, int command) { shown += command == SW_SHOWNORMAL; };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    CHallRoomInfo* room = Enter(d, 1, 1);
    ASSERT_NE(room, nullptr);
    view->UpdatePlayerItem(Feed(room, 10002, "阿杰"));
    RowMenu(view, 10002, ID_LIST_CHAT);
    ASSERT_TRUE(WaitFor([&] { return made.size() == 1; }));
    EXPECT_EQ(made[0], "10002 阿杰 left");
    EXPECT_EQ(shown, 1);
    // Again: the same window, shown again.
    RowMenu(view, 10002, ID_LIST_CHAT);
    ASSERT_TRUE(WaitFor([&] { return shown == 2; }));
    EXPECT_EQ(made.size(), 1u);

    // The chat window tells the main window that it closed.
    EXPECT_EQ(d.SendMessage(WM_LEFTVIEW_CHAT_CLOSED, 10002, 0), 0);
    EXPECT_EQ(deleted, std::vector<CChatDlg*>{reinterpret_cast<CChatDlg*>(&chats[0])});
    EXPECT_EQ(view->ChatDlgCount(), 0u);
    EXPECT_EQ(d.SendMessage(WM_LEFTVIEW_CHAT_CLOSED, 10002, 0), 1) << "none left to close";
    EXPECT_EQ(deleted.size(), 1u);
    RowMenu(view, 10002, ID_LIST_CHAT);
    ASSERT_TRUE(WaitFor([&] { return made.size() == 2; }));
    EXPECT_EQ(view->ChatDlgCount(), 1u);
  });
  // The lobby's end takes the window still open.
  EXPECT_EQ(deleted.size(), 2u);
}

TEST_F(LeftViewRoomTest, TheWebPageAndTheItemPanelLieWhereTheSkinSaysAndItemButtonsBuy) {
  // The built skin with the first frame at 10,5.
  std::ifstream built(plat::ProgramFolder() + "/Lobby/Skins/Skin2/Skin.ini", std::ios::binary);
  std::string ini((std::istreambuf_iterator<char>(built)), std::istreambuf_iterator<char>());
  ASSERT_NE(ini.find("ItemBtnPos0=8,6"), std::string::npos);
  ini.replace(ini.find("ItemBtnPos0=8,6"), 15, "ItemBtnPos0=10,5");
  ASSERT_NE(ini.find("AD_LeftIn2ndHallRect=0,0,0,120"), std::string::npos);
  Write("Lobby/Skins/Skin2/Skin.ini", ini);
  ASSERT_NO_FATAL_FAILURE(StartGame("127.0.164.14"));
  StartRoom("127.0.164.15", kGame, 1, "一厅", 3, 0, 1);
  InstallItemShopServices();
  std::vector<uint32_t> bought;
  GetLobbyServices().openItemBuyDlg = [&](const ItemRecord& item, CWnd*) {
    bought.push_back(item.bytes[0] | (item.bytes[1] << 8));
    return static_cast<INT_PTR>(IDCANCEL);
  };
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    CHallRoomInfo* room = Enter(d, 1, 1);
    ASSERT_NE(room, nullptr);
    CRect client;
    view->GetClientRect(&client);
    // The page across the client width, 120 high, inside its one-pixel border.
    const CRect page = WindowInView(&view->GetLeftWeb(), view);
    EXPECT_EQ(page, CRect(0, 0, client.Width(), 120));
    CRect inner;
    view->GetLeftWeb().GetClientRect(&inner);
    EXPECT_EQ(inner.Height(), 118);
    EXPECT_TRUE(view->GetLeftWeb().IsWindowVisible());
    EXPECT_EQ(std::string(view->GetLeftPageAddress()), std::string(kSite) + "/client/leftlobby.aspx?id=7");
    EXPECT_EQ(view->GetItemButtonPos(0), CPoint(10, 5));

    // Item 2, twice, and item 8.
    Deliver(room, ItemAnnouncement(2));
    Deliver(room, ItemAnnouncement(2));
    Deliver(room, ItemAnnouncement(8));
    ASSERT_NE(view->GetItemButton(0), nullptr);
    ASSERT_NE(view->GetItemButton(1), nullptr);
    EXPECT_EQ(view->GetItemButton(2), nullptr);
    EXPECT_EQ(CLeftViewEx::CreatedItemButtons(), 2);
    CWnd* first = view->GetItemButton(0);
    EXPECT_EQ(WindowInView(first, view).TopLeft(), CPoint(12, 125));
    EXPECT_TRUE(first->IsWindowVisible());
    // The first frame's corner at (10, 123): the frame's outer colour.
    view->RedrawWindow();
    const QImage img = plat::ui::RenderToImage(view);
    const std::string path = testing_support::ArtefactPath("lobby", "leftview_items.png");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    const CPoint o = ClientOrigin(view);
    EXPECT_EQ(img.pixelColor(o.x + 10, o.y + 123), QColor(90, 130, 180));
    EXPECT_EQ(img.pixelColor(o.x + 9, o.y + 122), QColor(214, 232, 248)) << "the panel around it";
    EXPECT_EQ(img.pixelColor(o.x + 10, o.y + 117), QColor(255, 255, 255)) << "the page above it";

    // Item 8's button (command 12) buys nothing; item 2's opens its dialog.
    ASSERT_EQ(plat::ui::UserClick(view->GetItemButton(1), 8, 8), "");
    PumpFor(50);
    EXPECT_TRUE(bought.empty());
    ASSERT_EQ(plat::ui::UserClick(first, 8, 8), "");
    ASSERT_TRUE(WaitFor([&] { return bought.size() == 1; }));
    EXPECT_EQ(bought[0], 2u);
    // While a buy window is open another is refused.
    g_bItemDlgOpened = true;
    const size_t boxes = answers_.MessageBoxes().size();
    ASSERT_EQ(plat::ui::UserClick(first, 8, 8), "");
    ASSERT_TRUE(WaitFor([&] { return answers_.MessageBoxes().size() == boxes + 1; }));
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().text), "您已经打开了1个购买窗口。");
    EXPECT_EQ(std::string(answers_.MessageBoxes().back().caption), "提示");
    EXPECT_EQ(bought.size(), 1u);
    g_bItemDlgOpened = false;

    // Back in the hall everything of the room hides; in a room of type 4 it
    // stays hidden.
    view->SendMessage(WM_HALL_ROOMTOHALL, 0, 0);
    EXPECT_FALSE(view->GetPlayerList().IsWindowVisible());
    EXPECT_FALSE(view->GetLeftWeb().IsWindowVisible());
    EXPECT_FALSE(first->IsWindowVisible());
    EXPECT_TRUE(view->GetSkinTree().IsWindowVisible());
    room->m_roomKind = kAntiCheatRoomKind;
    view->SendMessage(WM_LEFTVIEW_SHOW_ROOM, 0, 0);
    EXPECT_EQ(view->GetMode(), 1);
    EXPECT_FALSE(view->GetSkinTree().IsWindowVisible());
    EXPECT_FALSE(view->GetPlayerList().IsWindowVisible());
    EXPECT_FALSE(view->GetLeftWeb().IsWindowVisible());
    EXPECT_FALSE(first->IsWindowVisible());
    room->m_roomKind = 0;
    view->SendMessage(WM_LEFTVIEW_SHOW_ROOM, 0, 0);
    EXPECT_TRUE(view->GetPlayerList().IsWindowVisible());
    EXPECT_TRUE(first->IsWindowVisible());
  });
}

TEST_F(LeftViewRoomTest, WithoutAWebSiteTheRoomsLeftPageGoesNowhere) {
  // No site configured (a lobby run against the local doubles): a bare path
  // is no address, and the page would show the browser's error.
  Write("Lobby/config.ini", "[Web]\r\n");
  ASSERT_NO_FATAL_FAILURE(StartGame("127.0.164.28"));
  StartRoom("127.0.164.29", kGame, 1, "一厅", 3, 0, 1);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    ASSERT_NE(Enter(d, 1, 1), nullptr);
    EXPECT_TRUE(view->GetPlayerList().IsWindowVisible());
    EXPECT_EQ(std::string(view->GetLeftPageAddress()), "");
  });
}

TEST_F(LeftViewRoomTest, ThePaneRendersTheHallCountAndTheRoomsRowsInTheirColours) {
  ASSERT_NO_FATAL_FAILURE(StartGame("127.0.164.16"));
  StartRoom("127.0.164.17", kGame, 1, "一厅", 3, 0, 1);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CLeftViewEx* view = d.GetLeftView();
    // The hall: the count in PlayerNumColor 255,0,128,0.
    EXPECT_EQ(view->GetCountColour(), RGB(0, 128, 0));
    view->RedrawWindow();
    PumpFor(20);
    QImage hall = plat::ui::RenderToImage(view);
    const std::string hallPath = testing_support::ArtefactPath("lobby", "leftview_hall.png");
    ASSERT_FALSE(hallPath.empty());
    EXPECT_TRUE(hall.save(QString::fromStdString(hallPath)));
    const CPoint o = ClientOrigin(view);
    int green = 0;
    for (int y = 15; y < 35; ++y)
      for (int x = 70; x < 220; ++x) {
        const QColor c = hall.pixelColor(o.x + x, o.y + y);
        green += c.green() > 90 && c.red() < 60 && c.blue() < 60;
      }
    EXPECT_GT(green, 30) << "the count's text";
    int leftOfIt = 0;
    for (int y = 15; y < 35; ++y)
      for (int x = 0; x < 68; ++x) {
        const QColor c = hall.pixelColor(o.x + x, o.y + y);
        leftOfIt += c.green() > 90 && c.red() < 60 && c.blue() < 60;
      }
    EXPECT_EQ(leftOfIt, 0);

    // The room with five rows, one of them an enemy's.
    CHallRoomInfo* room = Enter(d, 1, 1);
    ASSERT_NE(room, nullptr);
    FriendRecord pal;
    connection_->AddFriendToGroup(10003, pal, kDefaultFriendGroup, 0);
    connection_->SetEnemy(10004);
    view->DeleteAllPlayerItems();
    view->UpdatePlayerItem(room->GetOwnPlayer());
    view->UpdatePlayerItem(Feed(room, 10002, "阿杰", 22));
    view->UpdatePlayerItem(Feed(room, 10003, "小红"));
    view->UpdatePlayerItem(Feed(room, 10004, "对手"));
    view->UpdatePlayerItem(Feed(room, 10005, "路人", 32));
    CSkinListCtrl& list = view->GetPlayerList();
    ASSERT_EQ(list.GetItemCount(), 5);
    view->RedrawWindow();
    PumpFor(20);
    const QImage img = plat::ui::RenderToImage(view);
    const std::string path = testing_support::ArtefactPath("lobby", "leftview_room.png");
    ASSERT_FALSE(path.empty());
    EXPECT_TRUE(img.save(QString::fromStdString(path)));
    // Text pixels near a colour: the glyphs' edges blend into the ground.
    auto inkOf = [&](uint32_t uin, COLORREF c) {
      CRect r;
      list.GetItemRect(RowOf(list, uin), &r, LVIR_BOUNDS);
      CRect v = InView(&list, view, r);
      v.OffsetRect(o);
      int n = 0;
      for (int y = v.top; y < v.bottom; ++y)
        for (int x = std::max<int>(v.left, 0); x < std::min<int>(v.right, img.width()); ++x) {
          const QColor p = img.pixelColor(x, y);
          n += std::abs(p.red() - GetRValue(c)) < 40 && std::abs(p.green() - GetGValue(c)) < 40 &&
               std::abs(p.blue() - GetBValue(c)) < 40;
        }
      return n;
    };
    EXPECT_GT(inkOf(10004, kEnemyColour), 10) << "the enemy's row in EnemyColor";
    EXPECT_EQ(inkOf(10005, kEnemyColour), 0);
    EXPECT_EQ(inkOf(10003, kEnemyColour), 0);
    EXPECT_GT(inkOf(10003, RGB(0, 128, 0)), 10) << "the friend's row in FriendColor";
    // The header picture under the headings, the panel above the list.
    const CRect list_ = WindowInView(&list, view);
    EXPECT_EQ(list_.top, 120 + 104);
    EXPECT_EQ(img.pixelColor(o.x + 3, o.y + 150), QColor(214, 232, 248));
  });
}
