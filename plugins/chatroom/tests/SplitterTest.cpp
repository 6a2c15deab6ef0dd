// The pane splitter: its first layout from the profile, dragging the bar
// within its limits, Escape during a drag, growing and the stored height.
#include "plugins/chatroom/SSplitter.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QImage>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "platform/registry/WinReg.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT IDD_SPLIT_HOST = 9861;
constexpr int IDC_LOG = 301;
constexpr int IDC_INPUT = 302;

class ProfileApp : public CWinApp {};

class SplitterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    plat::SetRegistryRoot(dir_.path().toStdString());
    app_.m_pszAppName = "Sallivo";
    app_.SetRegistryKey("SplitterTest");
    DlgTemplate t;
    t.id = IDD_SPLIT_HOST;
    t.caption = "chat";
    t.cx = 300;
    t.cy = 300;
    t.style = WS_POPUP | WS_VISIBLE;
    t.items = {{IDC_LOG, "Edit", "log", 0, 0, 50, 20, ES_MULTILINE, 0},
               {IDC_INPUT, "Edit", "input", 0, 30, 50, 20, ES_MULTILINE, 0}};
    plat::ui::RegisterDialogTemplate(nullptr, t);
    ASSERT_TRUE(host_.Create(IDD_SPLIT_HOST));
    host_.MoveWindow(0, 0, 300, 300);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(host_.GetWidget()));
  }
  void TearDown() override {
    host_.DestroyWindow();
    plat::SetRegistryRoot("");
  }
  // A splitter over the whole 300 x 300 dialog with its two edits as panes.
  void Make(CSSplitter& s) {
    ASSERT_TRUE(s.CreateSplitter(CRect(0, 0, 300, 300), &host_, host_.GetDlgItem(IDC_LOG), host_.GetDlgItem(IDC_INPUT)));
  }
  CRect PaneRect(int id) const {
    CWnd* pane = host_.GetDlgItem(id);
    if (!pane) pane = FindPane(id);
    // In the host's client coordinates, where the splitter sits at (0, 0).
    CRect r;
    pane->GetWindowRect(&r);
    host_.ScreenToClient(&r);
    return r;
  }
  CWnd* FindPane(int id) const {
    for (CWnd* c : host_.GetChildren()) {
      if (CWnd* p = c->GetDlgItem(id)) return p;
    }
    return nullptr;
  }
  int PaneHeight(int id) const { return PaneRect(id).Height(); }
  // A person's drag down the middle of the splitter from `from` to `to`;
  // `held` looks at it before the button comes up.
  static void Drag(CSSplitter& s, int from, int to, const std::function<void()>& held = [] {}) {
    sallivo_test::BeforeEvent watch(QEvent::MouseButtonRelease, held);
    ASSERT_EQ("", plat::ui::UserDragPath(&s, {{150, from}, {150, to}}));
    EXPECT_TRUE(watch.Seen());
  }

  QTemporaryDir dir_;
  ProfileApp app_;
  CDialog host_{IDD_SPLIT_HOST};
};

TEST_F(SplitterTest, WithoutAProfileEntryTheBottomPaneIs80High) {
  CSSplitter s;
  Make(s);
  EXPECT_EQ(IDC_INPUT, FindPane(IDC_INPUT)->GetDlgCtrlID());
  EXPECT_EQ(&s, FindPane(IDC_INPUT)->GetParent());
  EXPECT_EQ(static_cast<int>(CSSplitter::kControlId), s.GetDlgCtrlID());
  EXPECT_EQ(80, s.GetBottomPaneRect().Height());
  EXPECT_EQ(CRect(0, 220, 300, 300), s.GetBottomPaneRect());
  EXPECT_EQ(CRect(0, 0, 300, 217), s.GetTopPaneRect());
  EXPECT_EQ(80, PaneHeight(IDC_INPUT));
  EXPECT_EQ(217, PaneHeight(IDC_LOG));
  EXPECT_TRUE(s.GetStyle() & SS_NOTIFY);

  // The bar between the panes shows the splitter's own colour.
  const QImage shot = sallivo_test::RenderKept(&host_, "splitter");
  ASSERT_FALSE(shot.isNull());
  EXPECT_EQ(QColor(0x2E, 0x87, 0xEE).rgb(), shot.pixel(150, 218) | 0xFF000000u);
}

TEST_F(SplitterTest, DraggingStopsAtTheLimits) {
  struct Case {
    int to;
    int bottomHeight;  // of the bottom pane after the release
  } cases[] = {
      {150, 299 - 150},
      {20, 299 - 80},   // not above 80 from the top
      {290, 299 - 260}, // not below 40 from the bottom
      {80, 299 - 80},
  };
  CSSplitter s;
  Make(s);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.to);
    const int bar = s.GetHorzBarRect().CenterPoint().y;
    CRect tracker;
    Drag(s, bar, c.to, [&] {
      ASSERT_TRUE(s.IsDragging());
      // The tracker follows the mouse, within the limits, over the parent.
      tracker = s.GetTrackerRect();
      EXPECT_EQ(CSSplitter::kBarWidth, tracker.Height());
      EXPECT_EQ(bar, PaneRect(IDC_INPUT).top - 1) << "panes move only on release";
    });
    EXPECT_FALSE(s.IsDragging());
    EXPECT_TRUE(s.GetTrackerRect().IsRectEmpty());
    EXPECT_EQ(c.bottomHeight, s.GetBottomHeight());
    EXPECT_EQ(c.bottomHeight, PaneHeight(IDC_INPUT));
    EXPECT_EQ(tracker.top + 1, s.GetBottomPaneRect().top - 1);
  }
  EXPECT_EQ(nullptr, ::GetCapture());
}

TEST_F(SplitterTest, EscapeDuringADragLeavesThePanes) {
  CSSplitter s;
  Make(s);
  CWnd* log = FindPane(IDC_LOG);
  log->SetFocus();
  ASSERT_TRUE(testing_support::WaitFor([&] { return CWnd::GetFocus() == log; }, 2000));
  const CRect top = PaneRect(IDC_LOG), bottom = PaneRect(IDC_INPUT);
  Drag(s, 219, 120, [&] {
    ASSERT_TRUE(s.IsDragging());
    EXPECT_EQ(s.GetSafeHwnd(), ::GetCapture());
    EXPECT_EQ(CRect(0, 119, 300, 122), s.GetTrackerRect());
    const QImage shot = sallivo_test::RenderKept(&host_, "splitter-dragging");
    ASSERT_FALSE(shot.isNull());
    EXPECT_EQ(QColor(0x2E, 0x87, 0xEE).rgb(), shot.pixel(150, 120) | 0xFF000000u);
    // The splitter took the keyboard for the drag: Escape, pressed with the
    // button still held, reaches it there.
    ASSERT_TRUE(testing_support::WaitFor([&] { return CWnd::GetFocus() == &s; }, 2000));
    ASSERT_EQ("", plat::ui::UserKey(&s, "{Escape}"));
    EXPECT_FALSE(s.IsDragging());
    EXPECT_TRUE(s.GetTrackerRect().IsRectEmpty());
    EXPECT_EQ(nullptr, ::GetCapture());
    EXPECT_TRUE(testing_support::WaitFor([&] { return CWnd::GetFocus() == log; }, 2000));
  });
  EXPECT_EQ(top, PaneRect(IDC_LOG));
  EXPECT_EQ(bottom, PaneRect(IDC_INPUT));
  EXPECT_EQ(80, s.GetBottomHeight());
}

TEST_F(SplitterTest, GrowingKeepsTheBottomHeight) {
  CSSplitter s;
  Make(s);
  host_.MoveWindow(0, 0, 300, 500);
  s.MoveWindow(0, 0, 300, 500);
  EXPECT_EQ(80, PaneHeight(IDC_INPUT));
  EXPECT_EQ(417, PaneHeight(IDC_LOG));
  EXPECT_EQ(300, PaneRect(IDC_LOG).Width());
  // Shrunk below the two minimums, the bar stays 40 from the bottom.
  s.MoveWindow(0, 0, 300, 100);
  EXPECT_EQ(39, PaneHeight(IDC_INPUT));
}

TEST_F(SplitterTest, TheHeightIsStoredAndReadBack) {
  {
    CSSplitter s;
    Make(s);
    Drag(s, 219, 150);
    ASSERT_EQ(149, s.GetBottomHeight());
    s.DestroyWindow();
  }
  EXPECT_EQ(149u, app_.GetProfileInt("splt\\init_h12345", "HorizSplitPos", 0));
  host_.DestroyWindow();
  ASSERT_TRUE(host_.Create(IDD_SPLIT_HOST));
  host_.MoveWindow(0, 0, 300, 300);
  CSSplitter again;
  Make(again);
  EXPECT_EQ(149, again.GetBottomHeight());
  EXPECT_EQ(149, PaneHeight(IDC_INPUT));
}

}  // namespace
