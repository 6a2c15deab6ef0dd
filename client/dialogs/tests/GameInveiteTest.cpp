// The game invitation picker: the friend tree it fills from the host's
// contact groups, the click rules of its check boxes, and the friends it
// returns.
#include "client/dialogs/GameInveite.h"

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <map>
#include <set>

#include "client/dialogs/InviteDlgs.h"
#include "client/dialogs/tests/MainRoomWorld.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "platform/ui/WindowDriver.h"

namespace {

// One contact as the host reports it; the face number feeds GetFaceImageIndex below.
struct Friend {
  DWORD uin;
  DWORD face;
  const char* name;
};

// A host with four contact groups; the last two must never be offered.
class GroupsHost : public IMBase {
 public:
  GroupsHost() {
    // No pixels are supplied, because the tests look only at which image index a friend gets and
    // not at what is drawn.
    ownPicture.CreateBitmap(16, 16, 1, 32, nullptr);
  }
  int GetGroupCount() override { return static_cast<int>(groups.size()); }
  // The lookups use at(), so a group or contact index out of range throws instead of reading past
  // the end. This relies on names and groups having the same length.
  void GetGroupName(int group, CString* name) override { *name = names.at(group); }
  int GetGroupContactCount(int group) override { return static_cast<int>(groups.at(group).size()); }
  void GetGroupContact(int group, int index, DWORD* uin, DWORD* face, CString* nickname, bool* online) override {
    const Friend& f = groups.at(group).at(index);
    *uin = f.uin;
    *face = f.face;
    *nickname = f.name;
    *online = true;
  }
  // The offset makes the requested kind visible in the result: the root's expected image 101 means
  // that kind 1 was asked for.
  int GetGroupImageIndex(int kind) override { return 100 + kind; }
  // Spreads faces three apart so that face and state can both be told from the index: face 2 in
  // state 0 gives 6, in state 1 it gives 7.
  int GetFaceImageIndex(int face, int state) override { return static_cast<int>(face) * 3 + state; }
  bool FillFaceImageList(CImageList* list) override {
    CBitmap strip;
    // One strip 64 pixels wide, which makes four images of 16 with indices 0 to 3. A picture added
    // after them gets index 4, the value expected for friend 10004.
    strip.CreateBitmap(16 * 4, 16, 1, 32, nullptr);
    list->Add(&strip, static_cast<COLORREF>(0));
    return true;
  }
  // Only 10004 has a picture of its own; null for the others leaves them with the index from
  // GetFaceImageIndex.
  HBITMAP GetContactFaceBitmap(DWORD uin, bool, int) override {
    return uin == 10004 ? static_cast<HBITMAP>(ownPicture) : nullptr;
  }
  // For an unknown uin the contact is left as it came in, so removing a uin from the set is enough
  // to make a friend stop being valid.
  void GetContactInfo(DWORD uin, IMContact* out) override {
    if (valid.count(uin)) out->setValid(true);
  }

  // Entry n names the friends in entry n of groups below, so the two lists must be changed
  // together. Friend 10002 is in the first two groups on purpose, to show that the tree lists a
  // friend once per group.
  std::vector<std::string> names = {"我的好友", "同学", "陌生人", "黑名单"};
  std::vector<std::vector<Friend>> groups = {
      {{10002, 1, "甲"}, {10003, 2, "乙"}},
      {{10002, 1, "甲"}, {10004, 3, "丙"}},
      {{10005, 4, "丁"}},
      {{10006, 5, "戊"}},
  };
  std::set<DWORD> valid = {10002, 10003, 10004, 10005, 10006};
  CBitmap ownPicture;
};

// The picker is modal, so each test queues its steps as an answer first and then calls DoModal,
// which runs them and returns once they have clicked a button.
class GameInveiteTest : public dialogs_test::MainRoomWorld {
 protected:
  struct Item {
    std::string text;
    int image;
    DWORD uin;
  };
  // Reads the direct children of the root from top to bottom, without going deeper; a root with no
  // children gives an empty list. The item data is read as the friend's uin.
  static std::vector<Item> Children(CTreeCtrl* tree) {
    std::vector<Item> out;
    for (HTREEITEM i = tree->GetChildItem(tree->GetRootItem()); i; i = tree->GetNextSiblingItem(i)) {
      int image = -1, selected = -1;
      tree->GetItemImage(i, image, selected);
      out.push_back({tree->GetItemText(i).str(), image, static_cast<DWORD>(tree->GetItemData(i))});
    }
    return out;
  }
  // Counts from zero and gives null past the end. With the groups above, Nth(tree, 3) takes three
  // steps from the first friend and lands on 10004.
  static HTREEITEM Nth(CTreeCtrl* tree, int n) {
    HTREEITEM i = tree->GetChildItem(tree->GetRootItem());
    while (i && n-- > 0) i = tree->GetNextSiblingItem(i);
    return i;
  }
  // The rectangle of the tick box of `item` in the tree's client.
  static QRect TickBox(QTreeWidget* view, QTreeWidgetItem* item) {
    QStyleOptionViewItem option;
    option.initFrom(view);
    // Without this flag the style sees an item with no tick box and gives no rectangle for one.
    option.features |= QStyleOptionViewItem::HasCheckIndicator;
    // The item's rectangle is in viewport coordinates, the same ones ClickAt uses, so the result
    // can be clicked without conversion.
    option.rect = view->visualItemRect(item);
    return view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
  }
  // A click at `at` of the tree's client (its viewport's).
  static std::string ClickAt(CTreeCtrl* tree, QPoint at) { return plat::ui::UserClick(tree, at.x(), at.y()); }
  // A person ticks the friend `n` by a click on its box.
  static void Tick(CDialog* dlg, int n) {
    auto* tree = static_cast<CTreeCtrl*>(dlg->GetDlgItem(IDC_GAME_INVITE_TREE));
    auto* view = qobject_cast<QTreeWidget*>(tree->GetWidget());
    ASSERT_NE(nullptr, view);
    // The state is noted first because the check below is for a change, not for a tick: calling
    // this twice for the same friend unticks it again.
    const bool before = tree->GetCheck(Nth(tree, n));
    EXPECT_EQ("", ClickAt(tree, TickBox(view, view->topLevelItem(0)->child(n)).center())) << n;
    EXPECT_NE(before, static_cast<bool>(tree->GetCheck(Nth(tree, n)))) << n;
  }
  static void Click(CDialog* dlg, int id) { EXPECT_EQ("", plat::ui::UserClickItem(dlg, id)) << id; }
  // A fresh host for each test, so a test may remove contacts from it without affecting the
  // others.
  GroupsHost host_;
};

// Four groups less the last two leave two groups of two friends, so four rows are expected, with
// 10002 in the first and the third.
TEST_F(GameInveiteTest, OneRootHoldsTheFriendsOfAllButTheLastTwoGroupsOncePerGroup) {
  plat::ui::RecordingAnswerer answers;
  answers.QueueDialog([&](CDialog* dlg) {
    auto* tree = static_cast<CTreeCtrl*>(dlg->GetDlgItem(IDC_GAME_INVITE_TREE));
    ASSERT_NE(nullptr, tree);
    HTREEITEM root = tree->GetRootItem();
    ASSERT_NE(nullptr, root);
    EXPECT_EQ(nullptr, tree->GetNextSiblingItem(root)) << "one root only";
    EXPECT_EQ("我的好友", tree->GetItemText(root).str());
    int image = -1, selected = -1;
    tree->GetItemImage(root, image, selected);
    EXPECT_EQ(101, image);
    EXPECT_TRUE(tree->GetItemState(root, TVIS_EXPANDED) & TVIS_EXPANDED);
    const std::vector<Item> items = Children(tree);
    // Stops the test on a wrong count, since the loop below indexes four items.
    ASSERT_EQ(4u, items.size());
    // The first three images follow face times three in state 0: 1 gives 3 and 2 gives 6. Friend
    // 10004 has face 3, which would give 9, but its own picture takes precedence and gives 4.
    const Item expected[] = {{"甲 (10002)", 3, 10002}, {"乙 (10003)", 6, 10003}, {"甲 (10002)", 3, 10002},
                             {"丙 (10004)", 4, 10004}};  // its own picture, after the four stock ones
    for (size_t i = 0; i < 4; ++i) {
      EXPECT_EQ(expected[i].text, items[i].text);
      EXPECT_EQ(expected[i].image, items[i].image) << items[i].text;
      EXPECT_EQ(expected[i].uin, items[i].uin);
    }
    auto* view = qobject_cast<QTreeWidget*>(tree->GetWidget());
    ASSERT_NE(nullptr, view);
    // An item without a valid check state is shown without a tick box, so this is how the root is
    // known to have none.
    EXPECT_FALSE(view->topLevelItem(0)->data(0, Qt::CheckStateRole).isValid()) << "the root has a box";
    // One friend is ticked before Cancel, so the empty result at the end shows that cancelling
    // drops the ticks and not just that nothing was chosen.
    Tick(dlg, 1);
    Render(dlg, "game-invite.png");
    Click(dlg, IDCANCEL);
  });
  CGameInveite dlg(main_, &host_);
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_TRUE(dlg.m_Friends.empty());
}

TEST_F(GameInveiteTest, InviteReturnsTheTickedFriendsStillValid) {
  plat::ui::RecordingAnswerer answers;
  answers.QueueDialog([&](CDialog* dlg) {
    for (int n : {0, 1, 3}) Tick(dlg, n);
    // Removed after the tree was filled and the row ticked, so the picker has to ask the host
    // again on OK instead of relying on what it read at the start.
    host_.valid.erase(10003);  // gone from the contacts meanwhile
    Click(dlg, IDOK);
  });
  CGameInveite dlg(main_, &host_);
  EXPECT_EQ(IDOK, dlg.DoModal());
  // Rows 0, 1 and 3 are 10002, 10003 and 10004. The middle one is no longer valid and drops out,
  // and the rest keep the order of the tree.
  EXPECT_EQ((std::vector<DWORD>{10002, 10004}), dlg.m_Friends);
}

TEST_F(GameInveiteTest, ClicksTickOnTheTextAndSelectOnlyWhatIsTicked) {
  plat::ui::RecordingAnswerer answers;
  answers.QueueDialog([&](CDialog* dlg) {
    auto* tree = static_cast<CTreeCtrl*>(dlg->GetDlgItem(IDC_GAME_INVITE_TREE));
    auto* view = qobject_cast<QTreeWidget*>(tree->GetWidget());
    ASSERT_NE(nullptr, view);
    dlg->ShowWindow(SW_SHOW);
    QTreeWidgetItem* first = view->topLevelItem(0)->child(0);
    const QRect cell = view->visualItemRect(first);
    // Four pixels in from the right edge of the row, well away from the tick box at its left end.
    const QPoint onText(cell.right() - 4, cell.center().y());
    // On the text: the tick flips on, then off again.
    EXPECT_EQ("", ClickAt(tree, onText));
    EXPECT_TRUE(tree->GetCheck(Nth(tree, 0)));
    EXPECT_EQ(Nth(tree, 0), tree->GetSelectedItem());
    EXPECT_EQ("", ClickAt(tree, onText));
    EXPECT_FALSE(tree->GetCheck(Nth(tree, 0)));
    // On the box: the box flips once per click, and an unticked friend
    // becomes the selected one first.
    QTreeWidgetItem* second = view->topLevelItem(0)->child(1);
    const QRect box = TickBox(view, second);
    EXPECT_EQ("", ClickAt(tree, box.center()));
    // Guards against a double flip: if the box toggled itself and the click rule toggled it again,
    // the friend would end up unticked.
    EXPECT_TRUE(tree->GetCheck(Nth(tree, 1)));
    EXPECT_EQ(Nth(tree, 1), tree->GetSelectedItem());
    EXPECT_EQ("", ClickAt(tree, box.center()));
    EXPECT_FALSE(tree->GetCheck(Nth(tree, 1)));
    // On the root: nothing is ticked.
    const QRect rootCell = view->visualItemRect(view->topLevelItem(0));
    EXPECT_EQ("", ClickAt(tree, QPoint(rootCell.right() - 4, rootCell.center().y())));
    // Friends 0 and 1 were each clicked back to unticked above, so any tick found now would come
    // from the click on the root.
    for (int n = 0; n < 4; ++n) EXPECT_FALSE(tree->GetCheck(Nth(tree, n))) << n;
    Click(dlg, IDCANCEL);
  });
  CGameInveite dlg(main_, &host_);
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
}

}  // namespace

namespace {

// The opener is given no host, so the picker has to find its contacts through the global IMBase
// instance, which the test points at host_ for the duration.
TEST_F(GameInveiteTest, TheMainWindowsPickerOpenerReturnsThePickedFriends) {
  MainRoomOpeners openers;
  InstallInvitationOpeners(openers);
  ASSERT_TRUE(openers.gameFriendPicker);
  // Kept so that it can be put back at the end: host_ dies with the fixture, and the global
  // pointer must not outlive it.
  IMBase* before = IMBase::GetIMInstance();
  IMBase::SetIMInstance(&host_);
  plat::ui::RecordingAnswerer answers;
  // Two answers are queued for two calls and used in order: the first picks row 3 and confirms,
  // the second cancels.
  answers.QueueDialog([&](CDialog* dlg) {
    Tick(dlg, 3);
    Click(dlg, IDOK);
  });
  answers.QueueDialog([&](CDialog* dlg) { Click(dlg, IDCANCEL); });
  std::vector<DWORD> picked;
  EXPECT_TRUE(openers.gameFriendPicker(main_, &picked));
  EXPECT_EQ(std::vector<DWORD>{10004}, picked);
  // Emptied so that the last check shows that a cancelled picker adds nothing, with no result left
  // over from the first call.
  picked.clear();
  EXPECT_FALSE(openers.gameFriendPicker(main_, &picked));
  EXPECT_TRUE(picked.empty());
  IMBase::SetIMInstance(before);
}

}  // namespace
