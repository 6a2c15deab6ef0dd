// The lobby's splitter as the main window uses it: short drags of the bar
// reported to the parent, the collapse button, the hall and room layouts,
// what it passes on to the parent, and its colours.
#include "game/skinui/SplitterWndEx.h"

#include <gtest/gtest.h>

#include <QTest>
#include <vector>

#include "game/skinui/tests/SkinTestUtil.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

using skintest::Rgb;

namespace {

class CPlainPane : public CWnd, public CObject {
  DECLARE_DYNCREATE(CPlainPane)

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(255, 255, 255));
  }
};
IMPLEMENT_DYNCREATE(CPlainPane, CObject)

struct Heard {
  UINT msg;
  WPARAM wParam;
  LPARAM lParam;
};

// The main window's part: it records what the splitter tells it.
class CRecordingParent : public CWnd {
 public:
  std::vector<Heard> heard;
  CRecordingParent() {
    for (UINT m : {WM_SPLITTER_COLLAPSE, WM_SPLITTER_EXPAND, WM_SPLITTER_SMALLMOVE, static_cast<UINT>(WM_COMMAND)}) {
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        heard.push_back({m, w, l});
        return 0;
      });
    }
    OnMessage(WM_NOTIFY, [this](WPARAM w, LPARAM l) -> LRESULT {
      heard.push_back({WM_NOTIFY, w, l});
      return 77;
    });
  }
  std::vector<Heard> Of(UINT msg) const {
    std::vector<Heard> out;
    for (const Heard& h : heard)
      if (h.msg == msg) out.push_back(h);
    return out;
  }
  bool HeardSplitterMessage() const {
    return !Of(WM_SPLITTER_COLLAPSE).empty() || !Of(WM_SPLITTER_EXPAND).empty() || !Of(WM_SPLITTER_SMALLMOVE).empty();
  }
};

class SplitterWndExTest : public ::testing::Test {
 protected:
  // A fresh splitter of 1000 x 600, column 0 at 250.
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "lobby", WS_POPUP, CRect(0, 0, 1000, 600), nullptr, 0));
    ASSERT_TRUE(split_.CreateStatic(&parent_, 1, 2));
    ASSERT_TRUE(split_.CreateView(0, 0, RUNTIME_CLASS(CPlainPane), CSize(250, 600), nullptr));
    ASSERT_TRUE(split_.CreateView(0, 1, RUNTIME_CLASS(CPlainPane), CSize(750, 600), nullptr));
    split_.RecalcLayout();
    parent_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent_.GetWidget()));
  }
  void TearDown() override {
    split_.DestroyWindow();
    parent_.DestroyWindow();
  }
  int Column(int col) {
    int cur = 0, min = 0;
    split_.GetColumnInfo(col, cur, min);
    return cur;
  }
  // A drag that starts on the bar's middle and goes through the offsets.
  void DragBar(const std::vector<int>& offsets) {
    const int x = 2 + Column(0) + 5;
    std::vector<POINT> path{{x, 50}};
    for (int dx : offsets) path.push_back({x + dx, 50});
    ASSERT_EQ(plat::ui::UserDragPath(&split_, path), "");
    testing_support::PumpFor(30);
  }
  void ClickButton() { ASSERT_EQ(plat::ui::UserClickItem(&split_, IDC_SPLITTER_BUTTON), ""); }
  LRESULT Send(UINT msg, BYTE kind) { return split_.SendMessage(msg, 0, reinterpret_cast<LPARAM>(&kind)); }

  CRecordingParent parent_;
  CSplitterWndEx split_;
};

TEST_F(SplitterWndExTest, AShortDragIsReportedWithItsLastAcceptedDistance) {
  DragBar({10, 20, 30, 40, 50, 60});
  const auto moves = parent_.Of(WM_SPLITTER_SMALLMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].lParam, 50);
  EXPECT_EQ(moves[0].wParam, reinterpret_cast<WPARAM>(split_.m_hWnd));
  EXPECT_EQ(split_.GetSplitterMoveX(), 50);
  EXPECT_EQ(Column(0), 300);  // the bar went no further than 50
}

TEST_F(SplitterWndExTest, AMoveBeyondTheLeftLimitIsIgnored) {
  DragBar({-30});
  EXPECT_TRUE(parent_.Of(WM_SPLITTER_SMALLMOVE).empty());
  EXPECT_EQ(Column(0), 250);
}

TEST_F(SplitterWndExTest, AShortMoveLeftIsReported) {
  DragBar({-15});
  const auto moves = parent_.Of(WM_SPLITTER_SMALLMOVE);
  ASSERT_EQ(moves.size(), 1u);
  EXPECT_EQ(moves[0].lParam, -15);
  EXPECT_EQ(Column(0), 235);
}

TEST_F(SplitterWndExTest, TheCollapseButtonAsksToCollapseThenToExpand) {
  ClickButton();
  ClickButton();
  std::vector<UINT> order;
  for (const Heard& h : parent_.heard) order.push_back(h.msg);
  EXPECT_EQ(order, (std::vector<UINT>{WM_SPLITTER_COLLAPSE, WM_SPLITTER_EXPAND}));
  EXPECT_EQ(split_.GetSplitterRightViewMoveX(), 250);
  EXPECT_EQ(split_.GetThisWndState(), CSplitterWndEx::kLeftShown);
}

TEST_F(SplitterWndExTest, ACollapsedSplitterTakesNoDrag) {
  ClickButton();
  EXPECT_EQ(split_.GetThisWndState(), CSplitterWndEx::kCollapsed);
  DragBar({20});
  EXPECT_TRUE(parent_.Of(WM_SPLITTER_SMALLMOVE).empty());
  EXPECT_EQ(Column(0), 250);
}

TEST_F(SplitterWndExTest, AFullWidthRoomHidesTheLeftPaneAndTheButtonUntilTheHall) {
  EXPECT_EQ(Send(WM_SPLITTER_JOINROOMOK, 4), 0);
  EXPECT_EQ(Column(0), 0);
  ClickButton();
  EXPECT_FALSE(parent_.HeardSplitterMessage());
  DragBar({20});
  EXPECT_FALSE(parent_.HeardSplitterMessage());

  EXPECT_EQ(Send(WM_SPLITTER_ROOMTOHALL, 4), 0);
  EXPECT_EQ(Column(0), 250);
  ClickButton();
  EXPECT_EQ(parent_.Of(WM_SPLITTER_COLLAPSE).size(), 1u);
}

TEST_F(SplitterWndExTest, AnOrdinaryRoomSetsTheLeftPaneAndLeavingKeepsIt) {
  split_.SetColumnInfo(0, 320, 0);
  split_.RecalcLayout();
  ASSERT_EQ(Column(0), 320);
  Send(WM_SPLITTER_HALLTOROOM, 1);
  EXPECT_EQ(Column(0), 250);
  const int right = Column(1);
  // In the room the bar does not move.
  DragBar({20});
  EXPECT_EQ(Column(0), 250);
  Send(WM_SPLITTER_ROOMTOHALL, 1);
  EXPECT_EQ(Column(0), 250);
  EXPECT_EQ(Column(1), right);
  // Back in the hall it does again.
  DragBar({20});
  EXPECT_EQ(Column(0), 270);
}

TEST_F(SplitterWndExTest, WhatItDoesNotHandleGoesToTheParentUnchanged) {
  // Messages no control of the splitter sends, handed on as they came: the
  // routing itself is under test, not a person's click.
  const WPARAM w = MAKEWPARAM(4321, 3);
  split_.SendMessage(WM_COMMAND, w, 0x1234);
  const auto commands = parent_.Of(WM_COMMAND);
  ASSERT_EQ(commands.size(), 1u);
  EXPECT_EQ(commands[0].wParam, w);
  EXPECT_EQ(commands[0].lParam, 0x1234);

  NMHDR hdr;
  hdr.hwndFrom = split_.m_hWnd;
  hdr.idFrom = 77;
  hdr.code = 0xFFF0;
  EXPECT_EQ(split_.SendMessage(WM_NOTIFY, 77, reinterpret_cast<LPARAM>(&hdr)), 77);
  const auto notes = parent_.Of(WM_NOTIFY);
  ASSERT_EQ(notes.size(), 1u);
  EXPECT_EQ(notes[0].lParam, reinterpret_cast<LPARAM>(&hdr));

  // The panes are found by column.
  EXPECT_EQ(split_.GetSplitterWndInfo(0), split_.GetPane(0, 0));
  EXPECT_EQ(split_.GetSplitterWndInfo(1), split_.GetPane(0, 1));
  EXPECT_EQ(split_.GetSplitterWndInfo(2), nullptr);
}

TEST_F(SplitterWndExTest, TheBarIsLightBlue) {
  const QImage img = skintest::RenderAndKeep(&parent_, "splitter_1000x600.png");
  // The bar runs from 252 to 262; the button covers its middle 200 pixels.
  EXPECT_EQ(Rgb(img.pixel(257, 50)), 0xBEEAFEu);
  EXPECT_EQ(Rgb(img.pixel(257, 550)), 0xBEEAFEu);
  EXPECT_EQ(Rgb(img.pixel(100, 300)), 0xFFFFFFu);  // the panes
  EXPECT_EQ(Rgb(img.pixel(700, 300)), 0xFFFFFFu);
  // The button's picture shows on the bar's middle (not the bar colour).
  EXPECT_NE(Rgb(img.pixel(255, 300)), 0xBEEAFEu);
}

}  // namespace
