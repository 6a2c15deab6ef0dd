// The owner-drawn tree as the game tree uses it: the row under the mouse
// selected, presses on a group's widget and on its title, the brand's root
// without a widget, the title font of emphasised rows, collapsing and
// opening the standard groups, bold items drawn bold, horizontal scrolling
// refused, and skinned scroll bars painted through the tree.
#include "game/skinui/SkinTreeCtrl.h"

#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QScrollBar>
#include <QTest>
#include <map>
#include <vector>

#include "game/skinui/TableskinResources.h"
#include "game/skinui/tests/SkinTestUtil.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT kTreeId = 1000000;

// Records the font each title is drawn in and where each row's text went.
class CRecordingTree : public CSkinTreeCtrl {
 public:
  std::map<DWORD_PTR, bool> titleFont;  // item data -> drawn in the title font
  std::map<HTREEITEM, CRect> texts;

 protected:
  void DrawItem(CDC* pDC, HTREEITEM h, const CRect& text) override {
    texts[h] = text;
    CSkinTreeCtrl::DrawItem(pDC, h, text);
  }
  void DrawGroupTitle(CDC* pDC, HTREEITEM h, const CRect& title) override {
    Note(pDC, h);
    CSkinTreeCtrl::DrawGroupTitle(pDC, h, title);
  }
  void DrawItemTitle(CDC* pDC, HTREEITEM h, const CRect& title) override {
    Note(pDC, h);
    CSkinTreeCtrl::DrawItemTitle(pDC, h, title);
  }

 private:
  void Note(CDC* pDC, HTREEITEM h) {
    CFont* f = pDC->GetCurrentFont();
    titleFont[GetItemData(h)] = f && f->GetSafeHandle() == GetTitleFont()->GetSafeHandle();
  }
};

class CTreeOwner : public CWnd {
 public:
  struct Heard {
    UINT msg;
    WPARAM w;
    LPARAM l;
  };
  std::vector<Heard> heard;
  std::vector<HTREEITEM> selections;
  int notifies = 0;
  CTreeOwner() {
    for (UINT m : {WM_SKINTREE_CLICK, WM_SKINTREE_RCLICK, WM_SKINTREE_DBLCLK})
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        heard.push_back({m, w, l});
        return 0;
      });
    OnMessage(WM_NOTIFY, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* hdr = reinterpret_cast<NMHDR*>(l);
      ++notifies;
      if (hdr->code == TVN_SELCHANGED) selections.push_back(reinterpret_cast<NMTREEVIEW*>(l)->itemNew.hItem);
      return 0;
    });
  }
  int Count(UINT msg) const {
    int n = 0;
    for (const Heard& h : heard) n += h.msg == msg;
    return n;
  }
};

class CCountingScrollBar : public CSkinScrollBar {
 public:
  std::map<UINT, int> parts;
  LRESULT OnCoolSBCustromDraw(NMHDR* pNMHDR, CWnd* pWnd) override {
    ++parts[reinterpret_cast<NMCSBCUSTOMDRAW*>(pNMHDR)->uItem];
    return CSkinScrollBar::OnCoolSBCustromDraw(pNMHDR, pWnd);
  }
};

class SkinTreeTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(owner_.CreateEx(0, nullptr, "tree", WS_POPUP, CRect(0, 0, 250, 300), nullptr, 0));
    ASSERT_TRUE(tree_.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | WS_VSCROLL | TVS_HASBUTTONS | TVS_LINESATROOT |
                                 TVS_DISABLEDRAGDROP | TVS_FULLROWSELECT | TVS_NONEVENHEIGHT,
                             CRect(0, 0, 250, 300), &owner_, kTreeId));
    tree_.CreateFont(15, 0, 0, 0, 400, 0, 0, 0, 0, 0, 0, 0, 0x20, "黑体");
    tree_.LoadTreeIcon();
    ASSERT_TRUE(images_.Create(16, 16, ILC_COLOR16 | ILC_MASK, 8, 8));
    for (UINT id : {2029u, 2030u, 2032u}) {
      HICON icon = ::LoadIcon(tableskin::Module(), MAKEINTRESOURCE(id));
      images_.Add(icon);  // the list keeps a copy
      ::DestroyIcon(icon);
    }
    tree_.SetItemHeight(20);
    tree_.SetImageList(&images_, TVSIL_NORMAL);
    root_ = Add("Xolvane", TVI_ROOT, 0, 0);
    hot_ = Add("热门活动", root_, 3, 1);
    Add("周末活动", hot_, 0x01000016, 2);
    recent_ = Add("最近玩过的游戏(0人)", root_, 5, 1);
    room_ = Add("骰子一号房", recent_, 11, 2);
    games_ = Add("热门棋牌(0人)", root_, 6, 1);
    Add("骰子二号房", games_, 0x00020100, 2);
    match_ = Add("比赛专区(0人)", root_, 9, 1);
    Add("周赛", match_, 0x00030200, 2);
    for (HTREEITEM h : {root_, hot_, recent_, games_, match_}) tree_.Expand(h, TVE_EXPAND);
    owner_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(owner_.GetWidget()));
  }
  void TearDown() override { owner_.DestroyWindow(); }
  HTREEITEM Add(const char* text, HTREEITEM parent, DWORD_PTR data, int image) {
    HTREEITEM h = tree_.InsertItem(text, image, image, parent, TVI_LAST);
    tree_.SetItemData(h, data);
    return h;
  }
  bool Expanded(HTREEITEM h) { return (tree_.GetItemState(h, TVIS_EXPANDED) & TVIS_EXPANDED) != 0; }
  CRect Text(HTREEITEM h) {
    CRect r;
    EXPECT_TRUE(tree_.GetItemRect(h, &r, TRUE));
    return r;
  }
  // A point on the group's expand widget, as the tree hit-tests it.
  CPoint OnWidget(HTREEITEM h) {
    const int s = ::GetSystemMetrics(SM_CXSMICON);
    const CRect t = Text(h);
    return CPoint(t.left - 2 * s - 3 - s / 2, t.top + 4);
  }
  // Pixels of the widget's green in a rectangle of the tree's client area.
  int GreenIn(const QImage& img, const CRect& r) {
    QWidget* vp = tree_.GetWidget()->findChild<QWidget*>("qt_scrollarea_viewport");
    int n = 0;
    for (int y = std::max<int>(0, r.top); y < r.bottom; ++y)
      for (int x = std::max<int>(0, r.left); x < r.right; ++x) {
        const QColor c = img.pixelColor(vp->mapTo(owner_.GetWidget(), QPoint(x, y)));
        n += c.green() > c.red() + 40 && c.green() > c.blue() + 40 && c.green() < 200;
      }
    return n;
  }

  CTreeOwner owner_;
  CRecordingTree tree_;
  CImageList images_;
  HTREEITEM root_ = nullptr, hot_ = nullptr, recent_ = nullptr, room_ = nullptr, games_ = nullptr, match_ = nullptr;
};

TEST_F(SkinTreeTest, TheRowUnderTheMouseBecomesTheSelection) {
  const CRect t = Text(games_);
  // From a pixel beside the place: a move to where the mouse already is (a
  // run before may have left it there) moves nothing.
  ASSERT_EQ(plat::ui::UserMove(&tree_, t.left + 4, t.top + 8), "");
  ASSERT_EQ(plat::ui::UserMove(&tree_, t.left + 5, t.top + 8), "");
  ASSERT_TRUE(testing_support::WaitFor([&] { return tree_.GetSelectedItem() == games_; }));
  ASSERT_FALSE(owner_.selections.empty());
  EXPECT_EQ(owner_.selections.back(), games_);
  EXPECT_EQ(tree_.GetHotItem(), games_);
  EXPECT_EQ(owner_.Count(WM_SKINTREE_CLICK), 0);  // no press, no click
}

TEST_F(SkinTreeTest, AWidgetPressTogglesTheGroupAndATitlePressIsReported) {
  ASSERT_TRUE(Expanded(hot_));
  const CPoint w = OnWidget(hot_);
  EXPECT_EQ(tree_.HitTestWidget(w), hot_);
  ASSERT_EQ(plat::ui::UserClick(&tree_, w.x, w.y), "");
  EXPECT_FALSE(Expanded(hot_));
  EXPECT_EQ(owner_.Count(WM_SKINTREE_CLICK), 0);
  ASSERT_EQ(plat::ui::UserClick(&tree_, w.x, w.y), "");
  EXPECT_TRUE(Expanded(hot_));

  const CRect t = Text(hot_);
  ASSERT_EQ(plat::ui::UserClick(&tree_, t.left + 4, t.top + 8), "");
  ASSERT_EQ(owner_.Count(WM_SKINTREE_CLICK), 1);
  EXPECT_EQ(owner_.heard.back().l, reinterpret_cast<LPARAM>(hot_));
  EXPECT_EQ(owner_.heard.back().w, reinterpret_cast<WPARAM>(tree_.m_hWnd));
  EXPECT_EQ(tree_.GetClickedItem(), hot_);
  EXPECT_TRUE(Expanded(hot_));
  EXPECT_EQ(tree_.GetLastClickedItem(), nullptr);
  // A leaf has no widget: a press beside it is no toggle.
  EXPECT_EQ(tree_.HitTestWidget(OnWidget(room_)), nullptr);
}

TEST_F(SkinTreeTest, TheRootHasChildrenButNoWidgetAndTitlesUseTheirFonts) {
  const QImage img = skintest::RenderAndKeep(&owner_, "skintree_250x300.png");
  ASSERT_TRUE(tree_.ItemHasChildren(root_));
  ASSERT_TRUE(tree_.texts.count(root_) && tree_.texts.count(hot_));
  const CRect rootText = tree_.texts[root_];
  const CRect hotText = tree_.texts[hot_];
  // Left of each title, in its row: the widget's green beside a group, none
  // beside the root.
  EXPECT_EQ(GreenIn(img, CRect(0, rootText.top, rootText.left, rootText.bottom)), 0);
  EXPECT_GT(GreenIn(img, CRect(0, hotText.top - 4, hotText.left, hotText.bottom)), 20);
  // Emphasised rows (data 3 to 10, and the root) take the title font.
  EXPECT_TRUE(tree_.titleFont.at(5));
  EXPECT_TRUE(tree_.titleFont.at(0));
  EXPECT_FALSE(tree_.titleFont.at(11));
}

TEST_F(SkinTreeTest, ABoldItemsTitleIsDrawnBold) {
  // Two rooms of the same caption, one of them bold.
  const HTREEITEM plain = Add("骰子三号房", games_, 0x00030100, 2);
  const HTREEITEM bold = Add("骰子三号房", games_, 0x00040100, 2);
  tree_.SetItemState(bold, TVIS_BOLD, TVIS_BOLD);
  tree_.texts.clear();
  const QImage img = skintest::RenderAndKeep(&owner_, "skintree_bold.png");
  ASSERT_TRUE(tree_.texts.count(plain) && tree_.texts.count(bold));
  QWidget* vp = tree_.GetWidget()->findChild<QWidget*>("qt_scrollarea_viewport");
  auto ink = [&](const CRect& r) {
    int n = 0;
    for (int y = r.top; y < r.bottom; ++y)
      for (int x = r.left; x < 250; ++x) {
        const QColor c = img.pixelColor(vp->mapTo(owner_.GetWidget(), QPoint(x, y)));
        n += c.red() + c.green() + c.blue() < 300;
      }
    return n;
  };
  const int plainInk = ink(tree_.texts[plain]);
  ASSERT_GT(plainInk, 20);
  EXPECT_GT(ink(tree_.texts[bold]), plainInk * 11 / 10) << "thicker strokes";
  EXPECT_FALSE(tree_.titleFont.at(0x00040100)) << "a bold room keeps out of the title font";
}

TEST_F(SkinTreeTest, CollapsingAndRestoringOpensTheStandardGroupsWithCounts) {
  EXPECT_EQ(tree_.SendMessage(WM_SKINTREE_CHANGESCROLL, 0, 0), 0);
  for (HTREEITEM h : {hot_, recent_, games_, match_}) EXPECT_FALSE(Expanded(h));
  EXPECT_TRUE(Expanded(root_));  // the first visible row is not walked
  EXPECT_EQ(tree_.SendMessage(WM_SKINTREE_RESTORESCROLL, 0, 0), 0);
  EXPECT_TRUE(Expanded(hot_));
  EXPECT_TRUE(Expanded(recent_));
  EXPECT_TRUE(Expanded(games_));
  EXPECT_FALSE(Expanded(match_));
}

TEST(CaptionIsGroupTest, NameOrNameWithACount) {
  struct Case {
    const char* caption;
    bool match;
  } cases[] = {{"热门棋牌", true},          {"热门棋牌(0人)", true},   {"热门棋牌(123人)", true},
               {"热门棋牌()", false},       {"热门棋牌(人)", false},   {"热门棋牌(1x人)", false},
               {"热门棋牌(1人", false},     {"热门棋牌 (1人)", false}, {"热门", false},
               {"热门棋牌游戏(1人)", false}};
  for (const Case& c : cases) EXPECT_EQ(CaptionIsGroup(c.caption, "热门棋牌"), c.match) << c.caption;
}

TEST_F(SkinTreeTest, HorizontalScrollRequestsLeaveTheViewWhereItIs) {
  for (int i = 0; i < 30; ++i) Add("房间", games_, 0x00010100, 2);
  // A turn of the wheel down the list.
  ASSERT_EQ(plat::ui::UserWheel(&tree_, 100, 100, -1), "");
  const int v = tree_.GetScrollPos(SB_VERT);
  ASSERT_GT(v, 0);
  HTREEITEM first = tree_.GetFirstVisibleItem();
  const QImage before = plat::ui::RenderToImage(&owner_);
  // The rows fit the width: the horizontal bar, hidden, offers a person none
  // of these requests; they are sent as the bar would send them.
  auto* area = qobject_cast<QAbstractScrollArea*>(tree_.GetWidget());
  ASSERT_NE(area, nullptr);
  EXPECT_FALSE(area->horizontalScrollBar()->isVisible());
  tree_.SendMessage(WM_HSCROLL, SB_PAGERIGHT, 0);
  tree_.SendMessage(WM_HSCROLL, MAKEWPARAM(SB_THUMBPOSITION, 40), 0);
  tree_.SendMessage(WM_HSCROLL, SB_LINERIGHT, 0);
  EXPECT_EQ(tree_.GetScrollPos(SB_HORZ), 0);
  EXPECT_EQ(tree_.GetScrollPos(SB_VERT), v);
  EXPECT_EQ(tree_.GetFirstVisibleItem(), first);
  EXPECT_EQ(plat::ui::RenderToImage(&owner_), before);
}

TEST_F(SkinTreeTest, SkinnedScrollBarsArePaintedThroughTheTree) {
  CSkinMaker maker;
  CCountingScrollBar bar;
  for (int i = 0; i < 40; ++i) Add("房间", games_, 0x00010100, 2);
  tree_.SetScrollBar(&bar);
  SCROLLINFO si;
  ASSERT_TRUE(tree_.GetScrollInfo(SB_VERT, &si));
  ASSERT_GT(si.nMax, static_cast<int>(si.nPage));
  testing_support::PumpFor(30);
  skintest::RenderAndKeep(&owner_, "skintree_scrollbar.png");
  EXPECT_GT(bar.parts[CSB_PART_THUMB], 0);
  EXPECT_GT(bar.parts[CSB_PART_LINEUP] + bar.parts[CSB_PART_LINEDOWN], 0);

  // Its answer is the bar's; with drawing switched off, none.
  NMCSBCUSTOMDRAW cd;
  cd.dwDrawStage = CDDS_ITEMPREPAINT;
  cd.uItem = CSB_PART_THUMB;
  QImage scratch(20, 20, QImage::Format_ARGB32_Premultiplied);
  QPainter painter(&scratch);
  plat::ui::PainterDC dc(&painter, nullptr);
  cd.hdc = dc.GetSafeHdc();
  cd.rect = RECT{0, 0, 10, 10};
  const int before = bar.parts[CSB_PART_THUMB];
  EXPECT_EQ(plat::ui::NotifyWithReflection(&tree_, NM_COOLSB_CUSTOMDRAW, &cd.hdr), CDRF_SKIPDEFAULT);
  EXPECT_EQ(bar.parts[CSB_PART_THUMB], before + 1);
  tree_.SetDrawScrollBar(true);
  const int notifies = owner_.notifies;
  EXPECT_EQ(plat::ui::NotifyWithReflection(&tree_, NM_COOLSB_CUSTOMDRAW, &cd.hdr), 0);
  EXPECT_EQ(bar.parts[CSB_PART_THUMB], before + 1);
  EXPECT_EQ(owner_.notifies, notifies);  // kept by the tree, not passed on
}

}  // namespace
