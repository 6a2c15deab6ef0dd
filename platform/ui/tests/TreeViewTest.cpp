// The tree control's item geometry (rectangles and hit tests of one model),
// its visible walks, bold items and scroll bars, a derived class that draws
// the whole control, notifications it reflects, and the tree view.
#include "platform/ui/TreeView.h"

#include <gtest/gtest.h>

#include <QFont>
#include <QFontMetrics>
#include <QTest>
#include <QTreeWidget>
#include <vector>

#include "platform/ui/Snapshot.h"
#include "platform/ui/Splitter.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT kTreeId = 700;

// Draws the whole client area one colour and records its mouse presses.
class CPaintingTree : public CTreeCtrl {
 public:
  // Each press is kept as its client point and the item HitTest found there.
  std::vector<std::pair<CPoint, HTREEITEM>> presses;
  int dblclks = 0, clicks = 0, rclicks = 0;
  CRect paintedClient;
  CPaintingTree() {
    // Returning TRUE from a reflected handler marks the notification as handled, so the parent
    // does not get it. The click tests rely on this for all three codes.
    OnReflect(NM_DBLCLK, [this] {
      ++dblclks;
      return TRUE;
    });
    OnReflect(NM_CLICK, [this] {
      ++clicks;
      return TRUE;
    });
    OnReflect(NM_RCLICK, [this] {
      ++rclicks;
      return TRUE;
    });
  }

 protected:
  void OnPaint() override {
    // The base class is not called, so nothing but this fill should reach the client area.
    CPaintDC dc(this);
    GetClientRect(&paintedClient);
    dc.FillSolidRect(&paintedClient, RGB(10, 200, 120));
  }
  void OnLButtonDown(UINT nFlags, CPoint point) override {
    // The hit test runs before the base handler, which may change the selection or the scroll
    // position.
    presses.emplace_back(point, HitTest(point));
    CTreeCtrl::OnLButtonDown(nFlags, point);
  }
};

// Logs the code of each WM_NOTIFY that gets as far as the parent, so a test can tell a
// notification the tree kept from one it passed on. Only the code is copied, as the header belongs
// to the sender.
class CNotifyParent : public CWnd {
 public:
  std::vector<UINT> codes;
  CNotifyParent() {
    OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM l) -> LRESULT {
      codes.push_back(reinterpret_cast<NMHDR*>(l)->code);
      return 0;
    });
  }
};

// Holds the parent, the image list and the item handles. Each test declares its own tree and
// passes it to Make; being a local, that tree is destroyed before TearDown destroys the parent.
class TreeModelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "trees", WS_POPUP, CRect(0, 0, 300, 200), nullptr, 0));
    ASSERT_TRUE(images_.Create(16, 16, ILC_COLOR16 | ILC_MASK, 4, 4));
  }
  void TearDown() override { parent_.DestroyWindow(); }
  // Builds Hall with the children Cards and Dice, and Room one under Cards. Only Hall is expanded,
  // so the rows shown are Hall, Cards and Dice.
  void Make(CTreeCtrl& tree, DWORD style = TVS_HASBUTTONS | TVS_LINESATROOT) {
    ASSERT_TRUE(tree.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | style, CRect(0, 0, 300, 200),
                            &parent_, kTreeId));
    // A fixed height lets tests compute row tops: the rows start at 0, 20 and 40 whatever the font
    // is.
    tree.SetItemHeight(20);
    root_ = tree.InsertItem("Hall");
    a_ = tree.InsertItem("Cards", root_);
    a1_ = tree.InsertItem("Room one", a_);
    b_ = tree.InsertItem("Dice", root_);
    tree.Expand(root_, TVE_EXPAND);
    parent_.ShowWindow(SW_SHOW);
    // Clicks, scroll ranges and painting need a window that is really on screen with its layout
    // done.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.GetWidget()));
  }
  static int TextWidth(CTreeCtrl& tree, const char* text, bool bold = false) {
    // Measuring with the widget's own font keeps the expected widths right on machines with
    // different fonts.
    QFont f = tree.GetWidget()->font();
    f.setBold(bold);
    return QFontMetrics(f).horizontalAdvance(QString::fromLatin1(text));
  }

  CNotifyParent parent_;
  CImageList images_;
  // Null until Make has run, and valid only for the tree passed to it.
  HTREEITEM root_ = nullptr, a_ = nullptr, a1_ = nullptr, b_ = nullptr;
};

TEST_F(TreeModelTest, RectanglesFollowLevelIndentImageAndText) {
  CTreeCtrl tree;
  Make(tree);
  tree.SetImageList(&images_, TVSIL_NORMAL);
  const int indent = static_cast<int>(tree.GetIndent());
  ASSERT_GT(indent, 0);
  CRect client;
  tree.GetClientRect(&client);
  CRect r;
  ASSERT_TRUE(tree.GetItemRect(b_, &r, FALSE));
  // FALSE asks for the whole row, so the rectangle spans the client width instead of the label
  // alone.
  EXPECT_EQ(r, CRect(0, 40, client.Width(), 60));  // the third row shown
  ASSERT_TRUE(tree.GetItemRect(b_, &r, TRUE));
  // Level 1 with lines at the root: two indents, the image and its gap.
  EXPECT_EQ(r.left, 2 * indent + 19);
  // The label is 4 pixels wider than its text. The left edge above it adds 19 to the indents,
  // which is the 16 pixel image and a gap of 3.
  EXPECT_EQ(r.Width(), TextWidth(tree, "Dice") + 4);
  EXPECT_EQ(r.top, 40);
  // Under a collapsed parent an item has no rectangle.
  EXPECT_FALSE(tree.GetItemRect(a1_, &r, TRUE));

  // Bold widens the label as its font does.
  tree.SetItemState(b_, TVIS_BOLD, TVIS_BOLD);
  EXPECT_EQ(tree.GetItemState(b_, TVIS_BOLD), static_cast<UINT>(TVIS_BOLD));
  // The state belongs to one item: making Dice bold must leave Cards as it was.
  EXPECT_EQ(tree.GetItemState(a_, TVIS_BOLD), 0u);
  ASSERT_TRUE(tree.GetItemRect(b_, &r, TRUE));
  EXPECT_EQ(r.Width(), TextWidth(tree, "Dice", true) + 4);
}

TEST_F(TreeModelTest, HitTestsAgreeWithTheRectangles) {
  CTreeCtrl tree;
  Make(tree);
  tree.SetImageList(&images_, TVSIL_NORMAL);
  // Room one has a rectangle only while Cards is expanded, and the loop asserts one for every
  // item.
  tree.Expand(a_, TVE_EXPAND);
  for (HTREEITEM h : {root_, a_, a1_, b_}) {
    CRect label;
    ASSERT_TRUE(tree.GetItemRect(h, &label, TRUE));
    const int y = label.CenterPoint().y;
    UINT flags = 0;
    EXPECT_EQ(tree.HitTest(CPoint(label.left, y), &flags), h);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMLABEL));
    // The right edge is exclusive: right - 1 is the last pixel of the label, and right itself
    // already counts as beside the item.
    EXPECT_EQ(tree.HitTest(CPoint(label.right - 1, y), &flags), h);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMLABEL));
    EXPECT_EQ(tree.HitTest(CPoint(label.right, y), &flags), h);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMRIGHT));
    // One pixel left of the label lies in the gap after the image, which counts as part of the
    // icon.
    EXPECT_EQ(tree.HitTest(CPoint(label.left - 1, y), &flags), h);
    EXPECT_EQ(flags, static_cast<UINT>(TVHT_ONITEMICON));
    // The indent just before the image holds the button of an item with children.
    EXPECT_EQ(tree.HitTest(CPoint(label.left - 20, y), &flags), h);
    EXPECT_EQ(flags, static_cast<UINT>(tree.ItemHasChildren(h) ? TVHT_ONITEMBUTTON : TVHT_ONITEMINDENT));
  }
  UINT flags = 0;
  // Four rows of 20 end at y 80, so 150 is inside the client area but on no item. The later points
  // lie outside the area, and their flags name the side instead of TVHT_NOWHERE.
  EXPECT_EQ(tree.HitTest(CPoint(10, 150), &flags), nullptr);
  EXPECT_EQ(flags, static_cast<UINT>(TVHT_NOWHERE));
  EXPECT_EQ(tree.HitTest(CPoint(-1, 10), &flags), nullptr);
  EXPECT_EQ(flags, static_cast<UINT>(TVHT_TOLEFT));
  TVHITTESTINFO info;
  info.pt = CPoint(5, 500);
  EXPECT_EQ(tree.HitTest(&info), nullptr);
  EXPECT_EQ(info.flags, static_cast<UINT>(TVHT_BELOW));
}

TEST_F(TreeModelTest, VisibleWalksFollowExpansionAndScrolling) {
  CTreeCtrl tree;
  Make(tree);
  auto walk = [&] {
    std::vector<HTREEITEM> seen;
    // Starts from the first row shown, not from the root, and stops when there is no next visible
    // item.
    for (HTREEITEM h = tree.GetFirstVisibleItem(); h; h = tree.GetNextItem(h, TVGN_NEXTVISIBLE)) seen.push_back(h);
    return seen;
  };
  EXPECT_EQ(walk(), (std::vector<HTREEITEM>{root_, a_, b_}));
  EXPECT_EQ(tree.GetNextVisibleItem(a1_), nullptr);  // under a collapsed parent
  tree.Expand(a_, TVE_TOGGLE);
  EXPECT_EQ(walk(), (std::vector<HTREEITEM>{root_, a_, a1_, b_}));
  // Going back from Dice enters the expanded Cards and finds its last child, not the sibling Cards
  // itself.
  EXPECT_EQ(tree.GetNextItem(b_, TVGN_PREVIOUSVISIBLE), a1_);
  tree.Expand(a_, TVE_TOGGLE);
  EXPECT_EQ(walk(), (std::vector<HTREEITEM>{root_, a_, b_}));

  // Forty more rows: scrolling down moves the first visible item.
  for (int i = 0; i < 40; ++i) tree.InsertItem("row", root_);
  SCROLLINFO si;
  ASSERT_TRUE(tree.GetScrollInfo(SB_VERT, &si));
  EXPECT_GT(si.nMax, 0);
  EXPECT_GT(si.nPage, 0u);
  EXPECT_EQ(si.nPos, 0);
  tree.SendMessage(WM_VSCROLL, SB_PAGEDOWN, 0);
  EXPECT_GT(tree.GetScrollPos(SB_VERT), 0);
  EXPECT_NE(tree.GetFirstVisibleItem(), root_);
  CRect r;
  ASSERT_TRUE(tree.GetItemRect(tree.GetFirstVisibleItem(), &r, FALSE));
  // The first visible item is the row that covers the client's top edge. It may be partly scrolled
  // off, so its top may be negative but its bottom may not.
  EXPECT_LE(r.top, 0);
  EXPECT_GT(r.bottom, 0);
  tree.SendMessage(WM_VSCROLL, SB_TOP, 0);
  EXPECT_EQ(tree.GetFirstVisibleItem(), root_);
  // The range can be emptied.
  si.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  // The mask above selects range, page and position, so each of them must be set here or the
  // values read earlier would go back in.
  si.nMin = si.nMax = si.nPos = 0;
  si.nPage = 0;
  ASSERT_TRUE(tree.SetScrollInfo(SB_VERT, &si));
  ASSERT_TRUE(tree.GetScrollInfo(SB_VERT, &si));
  EXPECT_EQ(si.nMin, 0);
  EXPECT_EQ(si.nPos, 0);
}

TEST_F(TreeModelTest, ADerivedTreeDrawsTheWholeClientArea) {
  CPaintingTree tree;
  Make(tree);
  const QImage img = plat::ui::RenderToImage(&parent_);
  const std::string path = testing_support::ArtefactPath("platform-ui", "tree-own-paint.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  CRect client;
  tree.GetClientRect(&client);
  // Only OnPaint fills paintedClient, so equality also proves that the override ran.
  EXPECT_EQ(tree.paintedClient, client);
  // Every pixel of the client area is the tree's own colour: no item text.
  QWidget* viewport = qobject_cast<QTreeWidget*>(tree.GetWidget())->viewport();
  int other = 0;
  // Every second pixel in both directions is sampled. The mask removes the alpha byte, and
  // 0x0AC878 is the fill colour: 10, 200 and 120 in hexadecimal.
  for (int y = 0; y < client.Height(); y += 2)
    for (int x = 0; x < client.Width(); x += 2)
      other += (img.pixel(viewport->mapTo(parent_.GetWidget(), QPoint(x, y))) & 0xFFFFFF) != 0x0AC878u;
  EXPECT_EQ(other, 0);
}

TEST_F(TreeModelTest, ClientPointsOfTheMouseAreThoseOfTheModel) {
  CPaintingTree tree;
  Make(tree);
  CRect label;
  ASSERT_TRUE(tree.GetItemRect(b_, &label, TRUE));
  // The click is given in client coordinates and must reach OnLButtonDown unchanged, without an
  // offset for the border. An empty result means the click was delivered.
  ASSERT_EQ(plat::ui::UserClick(&tree, label.left + 2, label.top + 3), "");
  ASSERT_EQ(tree.presses.size(), 1u);
  EXPECT_EQ(tree.presses[0].first, CPoint(label.left + 2, label.top + 3));
  EXPECT_EQ(tree.presses[0].second, b_);
  // Clicks come to the tree itself first, and it keeps them.
  EXPECT_EQ(tree.clicks, 1);
  ASSERT_EQ(plat::ui::UserClick(&tree, label.left + 2, label.top + 3, true), "");
  EXPECT_EQ(tree.rclicks, 1);
  // The parent may still receive other codes, so only the absence of these two is checked.
  for (UINT code : parent_.codes) {
    EXPECT_NE(code, static_cast<UINT>(NM_CLICK));
    EXPECT_NE(code, static_cast<UINT>(NM_RCLICK));
  }

  // A double click: NM_DBLCLK comes to the tree itself, which keeps it.
  parent_.codes.clear();
  ASSERT_EQ(plat::ui::UserClick(&tree, label.left + 2, label.top + 3, false, true), "");
  EXPECT_EQ(tree.dblclks, 1);
  for (UINT code : parent_.codes) EXPECT_NE(code, static_cast<UINT>(NM_DBLCLK));
}

// The counterpart of the test before: without reflected handlers the same double click must reach
// the parent, exactly once.
TEST_F(TreeModelTest, APlainTreeReportsADoubleClickToItsParent) {
  CTreeCtrl tree;
  Make(tree);
  CRect label;
  ASSERT_TRUE(tree.GetItemRect(b_, &label, TRUE));
  ASSERT_EQ(plat::ui::UserClick(&tree, label.left + 2, label.top + 3, false, true), "");
  int dbl = 0;
  for (UINT code : parent_.codes) dbl += code == static_cast<UINT>(NM_DBLCLK);
  EXPECT_EQ(dbl, 1);
}

// The dynamic creation macros let the splitter build this view from its runtime class. Each
// initial update adds one item, so a repeated one would show in the item count as well as in
// updates.
class CCountingTreeView : public CTreeView, public CObject {
  DECLARE_DYNCREATE(CCountingTreeView)

 public:
  int updates = 0;
  void OnInitialUpdate() override {
    ++updates;
    GetTreeCtrl().InsertItem("first");
    CTreeView::OnInitialUpdate();
  }
};
IMPLEMENT_DYNCREATE(CCountingTreeView, CObject)

TEST(TreeViewTest, ASplitterPaneGetsOneInitialUpdateAndIsItsOwnTree) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "tv", WS_POPUP, CRect(0, 0, 400, 300), nullptr, 0));
  CSplitterWnd split;
  ASSERT_TRUE(split.CreateStatic(&parent, 1, 2));
  ASSERT_TRUE(split.CreateView(0, 0, RUNTIME_CLASS(CCountingTreeView), CSize(150, 300), nullptr));
  auto* view = dynamic_cast<CCountingTreeView*>(split.GetPane(0, 0));
  ASSERT_NE(view, nullptr);
  // Creating the pane already ran the initial update; the test has not sent one yet.
  EXPECT_EQ(view->updates, 1);
  // A second message must be ignored, or there would be two updates and two items.
  view->SendMessage(WM_INITIALUPDATE, 0, 0);
  EXPECT_EQ(view->updates, 1);
  // The view is the tree control itself, not a window that holds one, so both pointers must be
  // equal.
  EXPECT_EQ(&view->GetTreeCtrl(), static_cast<CTreeCtrl*>(view));
  EXPECT_EQ(view->GetCount(), 1u);
  EXPECT_TRUE(view->GetStyle() & WS_BORDER);
  parent.DestroyWindow();
}

}  // namespace
