// The table window's player list and information panel as a person sees and
// uses them: columns by room type, rows of seated players and spectators
// kept current by the desk, the player menu on a right click with its
// requests, the panel following the chosen row, and the whole window drawn
// with the default skin.
#include "game/tablebase/ChatOutputDlg.h"
#include "game/tablebase/PlayerInfoDlg.h"
#include "game/tablebase/PlayerListDlg.h"
#include "game/tablebase/tests/GameWindowFixture.h"

#include <QFontMetrics>
#include <QStyle>
#include <QTreeView>

using tablekit_test::GameWindowTest;
using tablekit_test::Le;
using tablekit_test::Msg;
using tablekit_test::Player;
using tablekit_test::Rgb;
using testing_support::WaitFor;

namespace {

class PlayersTest : public GameWindowTest {
 protected:
  // Four chairs: the own player (100) in chair 1, Bob (200) in chair 2, Cat
  // (300) in chair 3, Dan (400) watching chair 2.
  deskhost::DeskDescription FourPlayers(uint8_t roomType = 1) {
    deskhost::DeskDescription d = Desk();
    d.scoringUnit = roomType;
    d.self.silver = 12345;
    d.self.points = 77;
    d.self.wins = 3;
    d.self.losses = 1;
    d.chairs[1].seated = d.self;
    deskhost::DeskPlayer bob = Player(200, "Bob", 10, 1);
    bob.silver = 500;
    d.chairs[2].seated = bob;
    d.chairs[3].seated = Player(300, "Cat", 11, 1);
    d.chairs[2].watchers.push_back(Player(400, "Dan", 10, 0));
    return d;
  }

  CPlayerListDlg* ListDlg() { return window_->GetPlayerList(); }
  CPlayerListCtrl& List() { return ListDlg()->m_listPlayers; }

  std::vector<std::string> Headings() {
    std::vector<std::string> out;
    CHeaderCtrl* header = List().GetHeaderCtrl();
    for (int i = 0; header && i < header->GetItemCount(); ++i) {
      char text[64] = {};
      HDITEM item;
      item.mask = HDI_TEXT;
      item.pszText = text;
      item.cchTextMax = sizeof text;
      header->GetItem(i, &item);
      out.push_back(text);
    }
    return out;
  }

  std::vector<std::string> Row(int row) {
    std::vector<std::string> out;
    for (int c = 0; c < List().GetColumnCount(); ++c) out.push_back(static_cast<std::string>(List().GetItemText(row, c)));
    return out;
  }

  int RowOf(const char* id) {
    for (int r = 0; r < List().GetItemCount(); ++r)
      if (List().GetItemText(r, 0) == id) return r;
    return -1;
  }

  // A person's click on a row of the list.
  void ClickRow(int row, bool right) {
    CRect rc;
    ASSERT_TRUE(List().GetItemRect(row, &rc, LVIR_BOUNDS));
    ASSERT_EQ(plat::ui::UserClick(&List(), rc.left + 10, rc.CenterPoint().y, right), "") << row;
  }

  static UINT FlagsOf(const plat::ui::MenuRequest& m, UINT id) {
    for (const plat::ui::MenuEntry& e : m.entries)
      if (e.id == id) return e.flags;
    return 0xFFFFFFFF;
  }
};

// ---- columns and rows ----

TEST_F(PlayersTest, ColumnsFollowTheRoomType) {
  struct Case {
    uint8_t roomType;
    std::vector<std::string> headings;
  } cases[] = {
      {0, {"ID号", "昵称", "游戏积分", "积分级别", "旁观对象"}},
      {1, {"ID号", "昵称", "银子", "财富等级", "旁观对象"}},
      {2, {"ID号", "昵称", "虚拟币", "虚拟币等级", "旁观对象"}},
      {3, {"ID号", "昵称", "银子", "财富等级", "虚拟币", "虚拟币等级", "游戏积分", "积分级别", "旁观对象"}},
  };
  for (const Case& c : cases) {
    Open(FourPlayers(c.roomType));
    EXPECT_EQ(Headings(), c.headings) << int(c.roomType);
    EXPECT_EQ(List().GetColumnWidth(0), 35);
    EXPECT_EQ(List().GetColumnWidth(1), 60);
    TearDown();
    SetUp();
  }
}

TEST_F(PlayersTest, RowsShowSeatedPlayersThenSpectatorsWithTheWatchedPlayer) {
  deskhost::DeskDescription d = FourPlayers(1);
  d.chairs[2].watchers[0].silver = 9;
  Open(d);
  ASSERT_EQ(List().GetItemCount(), 4);
  const std::string level = static_cast<std::string>(CString(desk_->GetSelfInfo()->GetMoneyLevelString().c_str()));
  EXPECT_EQ(Row(0), (std::vector<std::string>{"100", "Me", "12345", level, ""}));
  EXPECT_EQ(Row(1)[1], "Bob");
  EXPECT_EQ(Row(1)[4], "");
  EXPECT_EQ(Row(2)[1], "Cat");
  // Dan watches chair 2: Bob's.
  EXPECT_EQ(Row(3), (std::vector<std::string>{"400", "Dan", "9", Row(3)[3], "Bob"}));

  // A spectator who leaves loses his row.
  desk_->Feed(Msg(0x3107, Le(400, 4) + Le(0, 1)));
  EXPECT_EQ(RowOf("400"), -1);
  EXPECT_EQ(List().GetItemCount(), 3);
}

TEST_F(PlayersTest, ColumnChangesKeepLaterRefreshesInTheirCells) {
  Open(FourPlayers(3));
  CPlayerListCtrl& list = List();
  // Silver goes: wealth level and everything right of it move left.
  list.UpdatePlayerColumn(kColumnSilver, 1, kPlayerColumnRemove);
  EXPECT_EQ(Headings(), (std::vector<std::string>{"ID号", "昵称", "财富等级", "虚拟币", "虚拟币等级", "游戏积分",
                                                 "积分级别", "旁观对象"}));
  // A removal with value 0 does nothing.
  list.UpdatePlayerColumn(kColumnName, 0, kPlayerColumnRemove);
  EXPECT_EQ(list.GetColumnCount(), 8);
  // Gender comes in below the others: they move right.
  list.UpdatePlayerColumn(kColumnGender, 1, kPlayerColumnInsert);
  EXPECT_EQ(list.ColumnOf(kColumnGender), 1);
  EXPECT_EQ(list.ColumnOf(kColumnName), 2);
  EXPECT_EQ(list.ColumnOf(kColumnWatched), 8);
  // A kind without a heading makes no column.
  list.UpdatePlayerColumn(99, 0, kPlayerColumnInsert);
  EXPECT_EQ(list.GetColumnCount(), 9);
  EXPECT_EQ(list.ColumnOf(99), -1);
  // The desk's amount notice refreshes the row: each value in its cell.
  desk_->Feed(Msg(0x3234, Le(400, 4) + Le(777, 4) + Le(0, 4) + Le(2, 1)));
  const int dan = RowOf("400");
  ASSERT_GE(dan, 0);
  EXPECT_EQ(Row(dan), (std::vector<std::string>{"400", "男", "Dan", Row(dan)[3], "777", Row(dan)[5], "0",
                                               Row(dan)[7], "Bob"}));
  list.UpdatePlayerColumn(kColumnName, 80, kPlayerColumnWidth);
  EXPECT_EQ(list.GetColumnWidth(2), 80);
  // A kind already recorded gets a second column; its record keeps pointing
  // at its first one, which moves right with the others.
  list.UpdatePlayerColumn(kColumnName, 2, kPlayerColumnInsert);
  EXPECT_EQ(list.GetColumnCount(), 10);
  EXPECT_EQ(list.ColumnOf(kColumnName), 3);
  EXPECT_EQ(list.ColumnOf(kColumnId), 0);
  desk_->Feed(Msg(0x3234, Le(400, 4) + Le(778, 4) + Le(0, 4) + Le(2, 1)));
  EXPECT_EQ(Row(dan)[0], "400");
  EXPECT_EQ(Row(dan)[3], "Dan");
  EXPECT_EQ(Row(dan)[5], "778");
}

// A row is known by its user number: the ID column shows the whole number,
// however many digits it has, and a short one keeps the usual width.
TEST_F(PlayersTest, AFullUserNumberShowsWholeInTheIdColumn) {
  deskhost::DeskDescription d = Desk();
  d.scoringUnit = 1;
  d.self = Player(10001, "Me", 9, 1);
  d.chairs[1].seated = d.self;
  d.chairs[2].seated = Player(1234567, "Bob", 10, 1);
  Open(d);
  auto* view = qobject_cast<QTreeView*>(List().GetWidget());
  ASSERT_NE(view, nullptr);
  const QFontMetrics metrics(view->font());
  // What the view's style leaves beside a cell's text on either side.
  const int margin = view->style()->pixelMetric(QStyle::PM_FocusFrameHMargin, nullptr, view) + 1;
  for (const char* id : {"10001", "1234567"}) {
    ASSERT_GE(RowOf(id), 0) << id;
    const int text = metrics.horizontalAdvance(QString::fromLatin1(id));
    EXPECT_GE(List().GetColumnWidth(0), text + 2 * margin) << id << ": text " << text;
  }
  // The view's own measure of its widest ID cell fits too.
  EXPECT_GE(List().GetColumnWidth(0), static_cast<QAbstractItemView*>(view)->sizeHintForColumn(0));
  EXPECT_EQ(List().GetColumnWidth(1), 60);
  tablekit_test::RenderAndKeep(ListDlg(), "player-list-long-ids.png");
}

TEST_F(PlayersTest, WithoutTheHeaderPictureTheListHasNoColumns) {
  Open(FourPlayers(1), Skin("noheader", {}, {"ListHeader.bmp"}));
  EXPECT_EQ(List().GetColumnCount(), 0);
  EXPECT_TRUE(List().m_mapColumns.empty());
}

// ---- the player menu ----

TEST_F(PlayersTest, OwnRowLeavesOnlyViewInfo) {
  Open(FourPlayers(1));
  ClickRow(RowOf("100"), true);
  ASSERT_TRUE(WaitFor([&] { return answers_.Menus().size() == 1; }));
  const auto m = answers_.Menus()[0];
  EXPECT_EQ(m.owner, ListDlg()->GetSafeHwnd());
  // The commands one can choose (the drawn separators aside).
  std::vector<UINT> enabled;
  for (const auto& item : m.items)
    if (item.first != 0) enabled.push_back(item.first);
  EXPECT_EQ(enabled, std::vector<UINT>{ID_PLAYER_VIEW_INFO});
  EXPECT_TRUE(FlagsOf(m, ID_PLAYER_CALL) & MF_GRAYED);
  EXPECT_TRUE(FlagsOf(m, ID_PLAYER_KICK_SPECTATOR) & MF_GRAYED);
  EXPECT_TRUE(FlagsOf(m, ID_PLAYER_ADD_BLACKLIST) & MF_GRAYED);
}

TEST_F(PlayersTest, OnlyAHigherMemberMayRemoveASpectator) {
  struct Case {
    uint8_t ownLevel, targetLevel;
    bool enabled;
  } cases[] = {{2, 1, true}, {2, 2, false}, {1, 0, false}, {3, 0, true}};
  for (const Case& c : cases) {
    deskhost::DeskDescription d = FourPlayers(1);
    d.self.userKind = c.ownLevel;
    d.chairs[1].seated = d.self;
    d.chairs[2].watchers[0].userKind = c.targetLevel;
    Open(d);
    answers_.QueueMenuCommand(ID_PLAYER_KICK_SPECTATOR);
    ClickRow(RowOf("400"), true);
    ASSERT_TRUE(WaitFor([&] { return !answers_.Menus().empty(); }));
    const auto m = answers_.Menus().back();
    EXPECT_EQ((FlagsOf(m, ID_PLAYER_KICK_SPECTATOR) & MF_GRAYED) == 0, c.enabled) << int(c.ownLevel);
    // The grey item cannot be chosen: nothing goes out.
    QTest::qWait(1);
    const auto sent = desk_->SentWith(0x2117);
    if (c.enabled) {
      ASSERT_EQ(sent.size(), 1u);
      EXPECT_EQ(sent[0], std::string("\x08\x00\x17\x21", 4) + Le(400, 4));
    } else {
      EXPECT_TRUE(sent.empty());
    }
    TearDown();
    SetUp();
  }
}

TEST_F(PlayersTest, MenuCommandsSendTheirRequests) {
  Open(FourPlayers(1));
  struct Case {
    UINT command;
    uint16_t id;
  } cases[] = {{ID_PLAYER_CALL, 0x2112}, {ID_PLAYER_ADD_FRIEND, 0x2204}};
  for (const Case& c : cases) {
    answers_.QueueMenuCommand(c.command);
    ClickRow(RowOf("200"), true);
    ASSERT_TRUE(WaitFor([&] { return desk_->SentWith(c.id).size() == 1; })) << c.command;
    EXPECT_EQ(desk_->SentWith(c.id)[0], Le(8, 2) + Le(c.id, 2) + Le(200, 4));
  }
  // The call is told in the chat pane as a game line.
  CString text;
  window_->GetChatOutput()->m_richTalk.GetWindowText(text);
  EXPECT_NE(static_cast<std::string>(text).find("游戏提示：你正在呼叫Bob！"), std::string::npos);
}

TEST_F(PlayersTest, ThePanelFollowsTheChosenRowAndFallsBackToTheOwnPlayer) {
  Open(FourPlayers(1));
  CPlayerInfoDlg* panel = window_->GetPlayerInfo();
  ASSERT_NE(panel, nullptr);
  EXPECT_EQ(panel->ShownPlayer()->GetUserId(), 100u);
  ClickRow(RowOf("200"), false);
  EXPECT_EQ(window_->m_dwInfoPlayerId, 200u);
  EXPECT_EQ(panel->ShownPlayer()->GetUserId(), 200u);
  // Bob's record goes while his row stays: a click on it shows the own player.
  delete desk_->RemovePlayerInfoById(200);
  ClickRow(RowOf("200"), false);
  EXPECT_EQ(window_->m_dwInfoPlayerId, 0u);
  EXPECT_EQ(panel->ShownPlayer()->GetUserId(), 100u);
  // ... and opens no menu.
  ClickRow(RowOf("200"), true);
  QTest::qWait(1);
  EXPECT_TRUE(answers_.Menus().empty());
}

TEST_F(PlayersTest, CloseButtonHidesTheListAndTellsTheModule) {
  Open(FourPlayers(1));
  ExpectControlsUsable(ListDlg(), {IDC_PLAYER_LIST_CLOSE});
  ASSERT_EQ(plat::ui::UserClickItem(ListDlg(), IDC_PLAYER_LIST_CLOSE), "");
  EXPECT_FALSE(ListDlg()->IsWindowVisible());
  ASSERT_TRUE(WaitFor([&] { return window_->notices[WM_GAME_PLAYERLIST_HIDDEN] == 1; }));
}

// ---- the whole window ----

TEST_F(PlayersTest, GameWindowShowsChatListAndPanel) {
  Open(FourPlayers(1));
  desk_->Feed(Msg(0x3127, "欢迎光临"));
  desk_->Feed(Msg(0x3111, Le(200, 4) + "好//fs28210//fd"));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(window_->GetWidget()));
  QTest::qWait(50);
  const QImage img = Render("window-chat-players.png");
  ASSERT_EQ(img.width(), 800);
  ASSERT_EQ(img.height(), 600);
  // The chat pane (600,432)-(792,560), its text area from (4,20): the red
  // prefix on the first line, the name's blue on the second, and the face
  // picture's yellow beside it.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(604, 452, 80, 16), 0xFFFF0000, 60), 15);
  EXPECT_GT(testing_support::PixelsNear(img, QRect(604, 466, 40, 20), 0xFF8080FF, 60), 5);
  const QImage face(QStringLiteral("Share/image/Face/1.gif"));
  ASSERT_FALSE(face.isNull());
  const QRgb faceColour = face.pixel(face.width() / 2, face.height() / 2) | 0xFF000000;
  EXPECT_GT(testing_support::PixelsNear(img, QRect(640, 462, 80, 36), faceColour, 20), 50);
  // The player list (600,234)-(792,430): the header picture's band at the top
  // of the list, white text in four rows below it.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(604, 254, 184, 18), 0xFF3C74BA, 60), 100);
  for (int row = 0; row < 4; ++row) {
    CRect rc;
    ASSERT_TRUE(List().GetItemRect(row, &rc, LVIR_BOUNDS));
    CRect screen = rc;
    List().ClientToScreen(&screen);
    window_->ScreenToClient(&screen);
    EXPECT_GT(testing_support::PixelsNear(img, QRect(screen.left, screen.top, 120, screen.Height()), 0xFFFFFFFF, 60),
              5)
        << "row " << row;
  }
  // The information panel (600,36)-(792,232): six lines of white text at
  // x = 105, 22 pixels apart.
  for (int line = 0; line < 6; ++line)
    EXPECT_GT(testing_support::PixelsNear(img, QRect(600 + 105, 36 + 8 + 22 * line, 80, 16), 0xFFFFFFFF, 60), 5)
        << "line " << line;
  // The chat input's own background.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(604, 568, 70, 16), 0xFF0C0C40, 10), 500);
  // Between the lines' blocks the panel's own colour.
  EXPECT_EQ(Rgb(img.pixel(600 + 50, 36 + 180)), 0x1C447Cu);
}

}  // namespace
