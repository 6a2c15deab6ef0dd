// The game tree view in the lobby's splitter: its fixed groups, rooms kept
// in order, lookups, web activities, the selection text, the messages it
// passes to the tree, and the coloured band above the tree.
#include "game/skinui/LeftView.h"

#include <gtest/gtest.h>

#include <QTest>
#include <string>
#include <vector>

#include "game/skinui/SplitterWndEx.h"
#include "game/skinui/tests/SkinTestUtil.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

using skintest::Rgb;

namespace {

// Sets up a lobby of one row and two panes, both tree views, and works on the left one. The
// splitter creates the views from their runtime class, so view_ and tree_ only point into it and
// are valid until TearDown destroys it, ahead of the parent.
class LeftViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "lobby", WS_POPUP, CRect(0, 0, 1000, 600), nullptr, 0));
    ASSERT_TRUE(split_.CreateStatic(&parent_, 1, 2));
    ASSERT_TRUE(split_.CreateView(0, 0, RUNTIME_CLASS(CLeftView), CSize(250, 600), nullptr));
    ASSERT_TRUE(split_.CreateView(0, 1, RUNTIME_CLASS(CLeftView), CSize(750, 600), nullptr));
    split_.RecalcLayout();
    // The cast gives null if pane 0 holds another class, and the check after it stops the setup
    // before the tree is taken from a null view.
    view_ = dynamic_cast<CLeftView*>(split_.GetSplitterWndInfo(0));
    ASSERT_NE(view_, nullptr);
    tree_ = &view_->GetSkinTree();
    parent_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.GetWidget()));
  }
  void TearDown() override {
    split_.DestroyWindow();
    parent_.DestroyWindow();
  }
  // Follows the sibling chain from the first child, so the result is in display order and is empty
  // for a leaf. Grandchildren are not included.
  std::vector<HTREEITEM> Children(HTREEITEM parent) {
    std::vector<HTREEITEM> out;
    for (HTREEITEM c = tree_->GetChildItem(parent); c; c = tree_->GetNextSiblingItem(c)) out.push_back(c);
    return out;
  }
  std::string Text(HTREEITEM h) { return std::string(tree_->GetItemText(h).GetString()); }
  bool Expanded(HTREEITEM h) { return (tree_->GetItemState(h, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }

  CWnd parent_;
  CSplitterWndEx split_;
  CLeftView* view_ = nullptr;
  CSkinTreeCtrl* tree_ = nullptr;
};

TEST_F(LeftViewTest, TheFixedGroupsComeInOrderWithTheirData) {
  HTREEITEM root = tree_->GetRootItem();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(Text(root), "Xolvane");
  EXPECT_EQ(tree_->GetItemData(root), 0u);
  EXPECT_EQ(tree_->GetNextSiblingItem(root), nullptr);
  struct Group {
    const char* caption;
    DWORD_PTR data;
    bool expanded;
  };
  // The data values run from 3 to 9 in the order of display, and only the last two groups start
  // closed.
  const Group groups[] = {{"热门活动", 3, true},          {"在线KTV", 4, true},
                          {"最近玩过的游戏(0人)", 5, true}, {"热门棋牌(0人)", 6, true},
                          {"休闲游戏(0人)", 7, true},       {"Velmora游戏(0人)", 8, false},
                          {"比赛专区(0人)", 9, false}};
  const std::vector<HTREEITEM> kids = Children(root);
  ASSERT_EQ(kids.size(), 7u);
  for (size_t i = 0; i < kids.size(); ++i) {
    EXPECT_EQ(Text(kids[i]), groups[i].caption);
    EXPECT_EQ(tree_->GetItemData(kids[i]), groups[i].data);
    EXPECT_TRUE(tree_->GetItemState(kids[i], TVIS_BOLD) & TVIS_BOLD);
    // Starting from -1 means that a call which set nothing could not pass for image 1.
    int image = -1, selected = -1;
    tree_->GetItemImage(kids[i], image, selected);
    EXPECT_EQ(image, 1);
  }
  EXPECT_TRUE(Expanded(root));
  EXPECT_EQ(view_->GetItemHotActivity(), kids[0]);
  EXPECT_EQ(view_->GetItemQoEnterKtv(), kids[1]);
  EXPECT_EQ(view_->GetItemRecentPlayGame(), kids[2]);
  EXPECT_EQ(view_->GetItemHotGame(), kids[3]);
  EXPECT_EQ(view_->GetItemEnterGame(), kids[4]);
  EXPECT_EQ(view_->GetItemVelmoraGame(), kids[5]);
  EXPECT_EQ(view_->GetItemMatchGame(), kids[6]);
  // Eighteen library icons, and the tree below the band.
  EXPECT_EQ(view_->GetImageListOfTree().GetImageCount(), 18);
  // The tree and the client area are compared in screen coordinates, so a border around the view
  // does not count towards the height of the band.
  CRect tree, viewRect;
  tree_->GetWindowRect(&tree);
  view_->GetWindowRect(&viewRect);
  CRect client;
  view_->GetClientRect(&client);
  view_->ClientToScreen(&client);
  EXPECT_EQ(tree.top - client.top, kLeftViewBandHeight);
  EXPECT_EQ(tree.Width(), client.Width());
}

TEST_F(LeftViewTest, RoomsStayInRoomOrderAndAreFoundByGameAndRoom) {
  HTREEITEM games = view_->GetItemHotGame();
  // Rooms go in as 5, 2, 5. Room 2 has to move ahead of the first, and the second 5 has to land
  // behind its equal, which gives b, a, c.
  HTREEITEM a = view_->InsertTreeItemRoom(tree_, 7, 5, "五号房A", games);
  HTREEITEM b = view_->InsertTreeItemRoom(tree_, 7, 2, "二号房", games);
  HTREEITEM c = view_->InsertTreeItemRoom(tree_, 7, 5, "五号房B", games);
  EXPECT_EQ(Children(games), (std::vector<HTREEITEM>{b, a, c}));
  // The room number sits from bit 16 up and the game in the byte below it: room 5 of game 7 is
  // 0x00050700.
  EXPECT_EQ(tree_->GetItemData(c), (5u << 16) | (7u << 8));
  int image = -1, selected = -1;
  tree_->GetItemImage(c, image, selected);
  EXPECT_EQ(image, 10);
  EXPECT_EQ(view_->FindTreeItemRoom(7, 2, games), b);
  // Two items carry game 7 and room 5; the lookup returns the first in tree order. Game and room
  // must both match, so 7 with 9 and 8 with 2 find nothing.
  EXPECT_EQ(view_->FindTreeItemRoom(7, 5, games), a);
  EXPECT_EQ(view_->FindTreeItemRoom(7, 9, games), nullptr);
  EXPECT_EQ(view_->FindTreeItemRoom(8, 2, games), nullptr);
}

TEST_F(LeftViewTest, WebActivitiesComeFirstWithTheirKey) {
  HTREEITEM hot = view_->GetItemHotActivity();
  // An older entry is put in first, as only then does the next insertion show that a web activity
  // goes to the front.
  view_->AddItemInTreeCtrl(tree_, hot, 0x1234, "旧活动", 2);
  const int before = view_->GetImageListOfTree().GetImageCount();
  HICON icon = view_->LoadICON(2030);
  HTREEITEM act = view_->InsertTreeItemNetActivityInfo("新活动", 3, icon, hot);
  ::DestroyIcon(icon);  // the tree's image list keeps a copy
  EXPECT_EQ(tree_->GetChildItem(hot), act);
  // The 3 passed in ends up in the top byte, above a low byte of 0x16.
  EXPECT_EQ(tree_->GetItemData(act), 0x03000016u);
  int image = -1, selected = -1;
  tree_->GetItemImage(act, image, selected);
  // The icon is appended to the image list, so its index equals the number of images there were
  // before.
  EXPECT_EQ(image, before);
  EXPECT_EQ(view_->GetImageListOfTree().GetImageCount(), before + 1);
  // Items added by number keep the low byte of it.
  EXPECT_EQ(tree_->GetItemData(tree_->GetNextSiblingItem(act)), 0x34u);
  view_->AddUserServerInfo(view_->GetItemQoEnterKtv());
  const std::vector<HTREEITEM> services = Children(view_->GetItemQoEnterKtv());
  // Ten entries are expected, so index 9 below is the last; the count is asserted first because a
  // shorter list would be read past its end.
  ASSERT_EQ(services.size(), 10u);
  EXPECT_EQ(Text(services[0]), "查看账号信息");
  EXPECT_EQ(tree_->GetItemData(services[9]), 21u);
  tree_->GetItemImage(services[9], image, selected);
  EXPECT_EQ(image, 15);
}

TEST_F(LeftViewTest, FindItemOpensTheGroupsItPasses) {
  HTREEITEM casual = view_->GetItemEnterGame();
  // Game 4 and room 9 make the data 0x00090400, the value FindItem is given below. The other room
  // sits in a later group, which the search must not reach.
  HTREEITEM room = view_->InsertTreeItemRoom(tree_, 4, 9, "九号房", casual);
  view_->InsertTreeItemRoom(tree_, 5, 1, "一号房", view_->GetItemVelmoraGame());
  // Everything closed first, as the owner's collapse does.
  EXPECT_EQ(view_->SendMessage(WM_LEFTVIEW_SETSCROLLBAR, 0, 0), 0);
  ASSERT_FALSE(Expanded(casual));
  EXPECT_EQ(view_->FindItem(static_cast<long>(tree_->GetItemData(room))), room);
  for (HTREEITEM g : {view_->GetItemHotActivity(), view_->GetItemQoEnterKtv(), view_->GetItemRecentPlayGame(),
                      view_->GetItemHotGame(), casual})
    EXPECT_TRUE(Expanded(g)) << Text(g);
  EXPECT_FALSE(Expanded(view_->GetItemVelmoraGame()));  // after the item found
  // No item has this value, so the search ends without a result. The tree is collapsed again
  // afterwards, so that the groups opened by searching cannot pass for restored ones.
  EXPECT_EQ(view_->FindItem(0x7F7F7F), nullptr);

  // The owner's restore opens the standard groups again.
  view_->SendMessage(WM_LEFTVIEW_SETSCROLLBAR, 0, 0);
  // The restored set is not the starting one: the second group is open in a new view but stays
  // closed here.
  view_->SendMessage(WM_LEFTVIEW_SETSCROLLBARRESTORE, 0, 0);
  EXPECT_TRUE(Expanded(view_->GetItemHotActivity()));
  EXPECT_TRUE(Expanded(view_->GetItemRecentPlayGame()));
  EXPECT_TRUE(Expanded(view_->GetItemHotGame()));
  EXPECT_TRUE(Expanded(casual));
  EXPECT_FALSE(Expanded(view_->GetItemQoEnterKtv()));
  EXPECT_FALSE(Expanded(view_->GetItemMatchGame()));
}

TEST_F(LeftViewTest, SelectingAGroupListsItAndItsItems) {
  HTREEITEM games = view_->GetItemHotGame();
  view_->InsertTreeItemRoom(tree_, 7, 5, "五号房", games);
  view_->InsertTreeItemRoom(tree_, 7, 2, "二号房", games);
  CRect row;
  // TRUE asks for the rectangle of the caption alone, so a point 3 right and 8 down from its
  // corner lies on the text. Only a move is sent, no click: hovering is what selects the item.
  ASSERT_TRUE(tree_->GetItemRect(games, &row, TRUE));
  ASSERT_EQ(plat::ui::UserMove(tree_, row.left + 3, row.top + 8), "");
  ASSERT_TRUE(testing_support::WaitFor([&] { return tree_->GetSelectedItem() == games; }));
  // The rooms were inserted as 5 and then 2, but the text follows the order of the tree. Each
  // line, the last included, ends in a line break.
  EXPECT_EQ(std::string(view_->GetSelectionText().GetString()), "热门棋牌(0人)\r\n二号房\r\n五号房\r\n");
  // A leaf: its own line only.
  HTREEITEM room = view_->FindTreeItemRoom(7, 5, games);
  ASSERT_TRUE(tree_->GetItemRect(room, &row, TRUE));
  ASSERT_EQ(plat::ui::UserMove(tree_, row.left + 3, row.top + 8), "");
  ASSERT_TRUE(testing_support::WaitFor([&] { return tree_->GetSelectedItem() == room; }));
  EXPECT_EQ(std::string(view_->GetSelectionText().GetString()), "五号房\r\n");
}

TEST_F(LeftViewTest, TheBandAboveTheTreeHasItsColour) {
  const QImage whole = skintest::RenderAndKeep(&parent_, "leftview_splitter.png");
  const QImage img = skintest::RenderAndKeep(view_, "leftview_250x600.png");
  EXPECT_EQ(img.width(), 250);
  // Qt gives the viewport of a scroll area this object name. The picture covers the whole view, so
  // points inside the viewport are mapped to the view before they are read, or a frame around it
  // would shift them.
  QWidget* vp = view_->GetWidget()->findChild<QWidget*>("qt_scrollarea_viewport");
  ASSERT_NE(vp, nullptr);
  const QPoint at = vp->mapTo(view_->GetWidget(), QPoint(10, 10));
  EXPECT_EQ(Rgb(img.pixel(at)), 0xB4E3FFu);
  // A second point, far to the right and 30 down, shows that the colour fills the band and is not
  // just a patch near the corner.
  EXPECT_EQ(Rgb(img.pixel(vp->mapTo(view_->GetWidget(), QPoint(200, 30)))), 0xB4E3FFu);
  // Below the band, the tree's white background.
  EXPECT_EQ(Rgb(img.pixel(vp->mapTo(view_->GetWidget(), QPoint(200, 300)))), 0xFFFFFFu);
  EXPECT_FALSE(whole.isNull());
}

}  // namespace
