// The static splitter: panes made from their class and laid out from the
// row and column sizes, bars dragged by the mouse within the panes' minimum
// sizes, the drawing of its parts, and the active pane by the focus.
#include "platform/ui/Splitter.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "platform/ui/ScrollView.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

// A pane painted one colour.
class CColourPane : public CWnd, public CObject {
  DECLARE_DYNCREATE(CColourPane)

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(40, 160, 60));
  }
};
IMPLEMENT_DYNCREATE(CColourPane, CObject)

// A view that counts its initial updates.
class CCountingView : public CView, public CObject {
  DECLARE_DYNCREATE(CCountingView)

 public:
  static int s_updates;
  void OnInitialUpdate() override {
    ++s_updates;
    CView::OnInitialUpdate();
  }
};
int CCountingView::s_updates = 0;
IMPLEMENT_DYNCREATE(CCountingView, CObject)

// Not a window at all.
class CNotAWindow : public CObject {
  DECLARE_DYNCREATE(CNotAWindow)
};
IMPLEMENT_DYNCREATE(CNotAWindow, CObject)

// Records the parts it is asked to draw and paints bars one colour.
class CRecordingSplitter : public CSplitterWnd {
 public:
  std::vector<std::pair<ESplitType, CRect>> drawn;
  int inverts = 0;

 protected:
  void OnDrawSplitter(CDC* pDC, ESplitType nType, const CRect& rect) override {
    if (!pDC) return;
    drawn.emplace_back(nType, rect);
    if (nType == splitBar) pDC->FillSolidRect(&rect, RGB(200, 30, 30));
    else CSplitterWnd::OnDrawSplitter(pDC, nType, rect);
  }
  void OnInvertTracker(const CRect& rect) override {
    ++inverts;
    CSplitterWnd::OnInvertTracker(rect);
  }
};

class SplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "splitter", WS_POPUP, CRect(0, 0, 600, 400), nullptr, 0));
  }
  void TearDown() override { parent_.DestroyWindow(); }

  // One row, two columns of colour panes, column 0 at 200.
  void MakeTwoColumns(CSplitterWnd& s, int minLeft = 0, int minRight = 0) {
    ASSERT_TRUE(s.CreateStatic(&parent_, 1, 2));
    ASSERT_TRUE(s.CreateView(0, 0, RUNTIME_CLASS(CColourPane), CSize(200, 400), nullptr));
    ASSERT_TRUE(s.CreateView(0, 1, RUNTIME_CLASS(CColourPane), CSize(100, 400), nullptr));
    s.SetColumnInfo(0, 200, minLeft);
    s.SetColumnInfo(1, 100, minRight);
    s.RecalcLayout();
    parent_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.GetWidget()));
  }
  static CRect PaneRect(CSplitterWnd& s, int row, int col) {
    CRect r;
    s.GetPane(row, col)->GetWindowRect(&r);
    s.ScreenToClient(&r);
    return r;
  }

  CWnd parent_;
};

TEST_F(SplitterTest, PanesComeFromTheirClassAndFillTheSplitter) {
  CSplitterWnd s;
  MakeTwoColumns(s);
  EXPECT_EQ(s.GetRowCount(), 1);
  EXPECT_EQ(s.GetColumnCount(), 2);
  // Border 2, column 0 of 200, a gap of 7, the last column takes the rest.
  EXPECT_EQ(PaneRect(s, 0, 0), CRect(2, 2, 202, 398));
  EXPECT_EQ(PaneRect(s, 0, 1), CRect(209, 2, 598, 398));
  EXPECT_NE(dynamic_cast<CColourPane*>(s.GetPane(0, 0)), nullptr);
  EXPECT_EQ(s.GetPane(0, 0)->GetDlgCtrlID(), s.IdFromRowCol(0, 0));
  EXPECT_EQ(s.GetPane(0, 2), nullptr);
  int cur = 0, min = 0;
  s.GetColumnInfo(1, cur, min);
  EXPECT_EQ(cur, 389);

  // The place is taken, the class makes no window, the place is outside.
  EXPECT_FALSE(s.CreateView(0, 0, RUNTIME_CLASS(CColourPane), CSize(10, 10), nullptr));
  EXPECT_FALSE(s.CreateView(0, 1, RUNTIME_CLASS(CNotAWindow), CSize(10, 10), nullptr));
  EXPECT_FALSE(s.CreateView(1, 0, RUNTIME_CLASS(CColourPane), CSize(10, 10), nullptr));

  // Hit tests: the bar, and the panes' area.
  EXPECT_EQ(s.HitTest(CPoint(205, 100)), CSplitterWnd::hSplitterBar1);
  EXPECT_EQ(s.HitTest(CPoint(100, 100)), CSplitterWnd::noHit);
  EXPECT_EQ(s.HitTest(CPoint(300, 100)), CSplitterWnd::noHit);

  // A column whose ideal size is below its minimum is not shown.
  s.SetColumnInfo(0, 20, 50);
  s.RecalcLayout();
  s.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 0);
  EXPECT_EQ(min, 50);
}

TEST_F(SplitterTest, AViewGetsOneInitialUpdate) {
  CCountingView::s_updates = 0;
  CSplitterWnd s;
  ASSERT_TRUE(s.CreateStatic(&parent_, 2, 1));
  ASSERT_TRUE(s.CreateView(0, 0, RUNTIME_CLASS(CCountingView), CSize(600, 150), nullptr));
  ASSERT_TRUE(s.CreateView(1, 0, RUNTIME_CLASS(CColourPane), CSize(600, 150), nullptr));
  s.RecalcLayout();
  EXPECT_EQ(CCountingView::s_updates, 1);
  EXPECT_EQ(PaneRect(s, 0, 0), CRect(2, 2, 598, 152));
  EXPECT_EQ(PaneRect(s, 1, 0), CRect(2, 159, 598, 398));
  EXPECT_EQ(s.HitTest(CPoint(300, 155)), CSplitterWnd::vSplitterBar1);
}

TEST_F(SplitterTest, DraggingTheBarMovesItWithinTheMinimumSizes) {
  CRecordingSplitter s;
  MakeTwoColumns(s, 150, 200);
  // 205 is the bar's middle; 60 pixels right give column 0 260 pixels.
  ASSERT_EQ(plat::ui::UserDragPath(&s, {{205, 100}, {235, 100}, {265, 100}}), "");
  testing_support::WaitFor([&] { return !s.IsTracking(); });
  int cur = 0, min = 0;
  s.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 260);
  EXPECT_EQ(PaneRect(s, 0, 1).left, 269);
  EXPECT_GE(s.inverts, 2);
  EXPECT_EQ(s.inverts % 2, 0);  // the tracker is gone again

  // Far left: column 0 keeps its minimum of 150. Far right: column 1 keeps 200.
  ASSERT_EQ(plat::ui::UserDragPath(&s, {{265, 100}, {20, 100}}), "");
  testing_support::WaitFor([&] { return !s.IsTracking(); });
  s.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, 150);
  ASSERT_EQ(plat::ui::UserDragPath(&s, {{155, 100}, {590, 100}}), "");
  testing_support::WaitFor([&] { return !s.IsTracking(); });
  s.GetColumnInfo(1, cur, min);
  EXPECT_EQ(cur, 200);

  // A press beside the bar drags nothing.
  s.GetColumnInfo(0, cur, min);
  const int before = cur;
  ASSERT_EQ(plat::ui::UserClick(&parent_, 100, 100), "");
  s.GetColumnInfo(0, cur, min);
  EXPECT_EQ(cur, before);
}

TEST_F(SplitterTest, DrawsBarsAndPaneBordersThroughOnDrawSplitter) {
  CRecordingSplitter s;
  MakeTwoColumns(s);
  const QImage img = plat::ui::RenderToImage(&parent_);
  const std::string path = testing_support::ArtefactPath("platform-ui", "splitter.png");
  if (!path.empty()) img.save(QString::fromStdString(path));
  bool bar = false;
  int borders = 0;
  for (const auto& [kind, rect] : s.drawn) {
    if (kind == CSplitterWnd::splitBar) {
      bar = true;
      EXPECT_EQ(rect, CRect(202, 0, 209, 400));
    }
    if (kind == CSplitterWnd::splitBorder) ++borders;
  }
  EXPECT_TRUE(bar);
  EXPECT_GE(borders, 2);
  EXPECT_EQ(img.pixel(205, 200) & 0xFFFFFF, 0xC81E1Eu);  // the bar
  EXPECT_EQ(img.pixel(100, 200) & 0xFFFFFF, 0x28A03Cu);  // pane 0
  EXPECT_EQ(img.pixel(400, 200) & 0xFFFFFF, 0x28A03Cu);  // pane 1
}

TEST_F(SplitterTest, TheActivePaneIsTheOneWithTheFocus) {
  CSplitterWnd s;
  MakeTwoColumns(s);
  s.SetActivePane(0, 1);
  testing_support::WaitFor([&] { return CWnd::GetFocus() == s.GetPane(0, 1); });
  int row = -1, col = -1;
  EXPECT_EQ(s.GetActivePane(&row, &col), s.GetPane(0, 1));
  EXPECT_EQ(row, 0);
  EXPECT_EQ(col, 1);
}

}  // namespace
