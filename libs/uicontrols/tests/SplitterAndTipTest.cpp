// The splitter bar driven by mouse messages (bounds, the parent's notice,
// cancelling on focus loss, cursors) and the tip window sized to its text.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <vector>

#include "libs/uicontrols/ControlMessage.h"
#include "libs/uicontrols/IMImageLink.h"
#include "libs/uicontrols/NewMapEx.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Input.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"

namespace {

using L = CIMImageLink;

// The bar's parent: records every drag notice.
class Host : public CWnd {
 public:
  // Keeps both parameters as they arrive, so the tests can check the count, the bar's id and the
  // packed point separately.
  Host() {
    OnMessage(WM_SPLITBAR_MOVED, [this](WPARAM w, LPARAM l) {
      notices.push_back({w, l});
      return LRESULT(0);
    });
  }
  struct Notice {
    WPARAM id;
    LPARAM at;
  };
  std::vector<Notice> notices;
};

class SplitterTest : public ::testing::Test {
 protected:
  // The cursors are loaded first because the tests compare the current cursor with them. The
  // bounds 100 and 400 are in the parent's coordinates, the same as the points given to Mouse().
  void SetUp() override {
    L::InitCommResource(nullptr);  // the three split cursors
    ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 500), nullptr, 0));
    // A horizontal strip at y 200..206 that moves up and down.
    ASSERT_TRUE(bar.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(0, 200, 400, 206), &host, 77));
    bar.InitSplitBar(100, 400, true);
  }
  void TearDown() override { L::DestoryCommResource(); }
  // Mouse messages in the bar's client coordinates, from the parent's.
  void Mouse(UINT msg, int parentX, int parentY) {
    // Points above the bar become negative: parent y 75 is -125 for a bar at 200. The cast to WORD
    // keeps the low 16 bits, 65411, which read as a signed 16-bit value are -125 again.
    CPoint p(parentX, parentY);
    host.ClientToScreen(&p);
    bar.ScreenToClient(&p);
    // On release the left button is no longer down, so its flag is left out of wParam.
    ASSERT_TRUE(bar.PostMessage(msg, msg == WM_LBUTTONUP ? 0 : MK_LBUTTON,
                                MAKELPARAM(static_cast<WORD>(p.x), static_cast<WORD>(p.y))));
    QCoreApplication::processEvents();  // delivers what was posted
  }
  // The feedback window is a child of the host, found by its id; null means that no drag is being
  // shown.
  CWnd* Feedback() { return host.GetDlgItem(CAFCSplitWnd::kFeedbackId); }
  HCURSOR CursorNow() {
    // SetCursor returns the cursor it replaces, so clearing it reads the current one, and the next
    // call puts it back.
    HCURSOR c = ::SetCursor(nullptr);
    ::SetCursor(c);
    return c;
  }
  Host host;
  CControlMessage bar;
};

TEST_F(SplitterTest, DragSendsTheClampedDropPointOnce) {
  // A whole drag: the press creates the feedback window, the move carries it along, and the
  // release destroys it and sends one notice.
  Mouse(WM_LBUTTONDOWN, 50, 203);
  ASSERT_NE(Feedback(), nullptr);
  EXPECT_TRUE(Feedback()->IsWindowVisible());
  Mouse(WM_MOUSEMOVE, 60, 300);
  // The feedback window is centred on the point.
  CRect fr;
  Feedback()->GetWindowRect(&fr);
  host.ScreenToClient(&fr);
  EXPECT_EQ(fr.top + fr.Height() / 2, 300);
  // Grey.
  const QImage shot = plat::ui::RenderToImage(&host);
  EXPECT_EQ(shot.pixel(200, 300) & 0xFFFFFFu, 0x7D7D7Du);
  Mouse(WM_LBUTTONUP, 60, 300);
  EXPECT_EQ(Feedback(), nullptr);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(host.notices[0].id, 77u);
  // The drop point is packed with y in the high word and x in the low word, both in the parent's
  // coordinates.
  EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(host.notices[0].at)), 300);
  EXPECT_EQ(LOWORD(static_cast<DWORD_PTR>(host.notices[0].at)), 60);
}

TEST_F(SplitterTest, PressAndReleaseWithoutMoveSendsNothing) {
  // A release at the pressed point is a plain click, so the feedback window has to go without a
  // notice.
  Mouse(WM_LBUTTONDOWN, 50, 203);
  Mouse(WM_LBUTTONUP, 50, 203);
  EXPECT_TRUE(host.notices.empty());
  EXPECT_EQ(Feedback(), nullptr);
}

TEST_F(SplitterTest, PastTheBoundsTheValueIsClampedAndTheCursorSaysNo) {
  Mouse(WM_LBUTTONDOWN, 50, 203);
  // 450 is past the maximum of 400, so the third cursor shows. Back at 250 the vertical split
  // cursor has to return within the same drag.
  Mouse(WM_MOUSEMOVE, 50, 450);
  EXPECT_EQ(CursorNow(), L::m_SplitResource.m_hCursor[2]);
  Mouse(WM_MOUSEMOVE, 50, 250);
  EXPECT_EQ(CursorNow(), L::m_SplitResource.m_hCursor[1]);
  // Released at 480 after a last move to 250: the notice carries the clamped release point, 400,
  // not the last position inside the bounds.
  Mouse(WM_LBUTTONUP, 50, 480);
  ASSERT_EQ(host.notices.size(), 1u);
  EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(host.notices[0].at)), 400);
}

TEST_F(SplitterTest, TheMaximumWinsWhenTheBoundsConflict) {
  // The minimum of 100 lies above the maximum of 50. Raising to the minimum first and then cutting
  // to the maximum gives 50 for each start: 20 and 75 go to 100 and then to 50, and 300 goes
  // straight to 50.
  bar.InitSplitBar(100, 50, true);
  for (int y : {20, 75, 300}) {
    host.notices.clear();
    Mouse(WM_LBUTTONDOWN, 50, 203);
    Mouse(WM_MOUSEMOVE, 50, y);
    Mouse(WM_LBUTTONUP, 50, y);
    ASSERT_EQ(host.notices.size(), 1u) << y;
    EXPECT_EQ(HIWORD(static_cast<DWORD_PTR>(host.notices[0].at)), 50) << y;
  }
}

TEST_F(SplitterTest, FocusLostMidDragCancelsIt) {
  Mouse(WM_LBUTTONDOWN, 50, 203);
  Mouse(WM_MOUSEMOVE, 50, 300);
  ASSERT_NE(Feedback(), nullptr);
  // Sent, not posted, so the drag has ended by the time the call returns. The later release then
  // finds no drag and must not send a notice, and the bar no longer holds the mouse capture.
  bar.SendMessage(WM_KILLFOCUS, 0, 0);
  EXPECT_EQ(Feedback(), nullptr);
  EXPECT_FALSE(bar.Dragging());
  Mouse(WM_LBUTTONUP, 50, 300);
  EXPECT_TRUE(host.notices.empty());
  EXPECT_NE(CWnd::GetCapture(), &bar);
}

TEST_F(SplitterTest, CursorsByDirectionAndState) {
  bar.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(bar.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(CursorNow(), L::m_SplitResource.m_hCursor[1]);
  // False turns the bar to sideways movement, which selects cursor 0 instead of 1. Disabling it
  // takes precedence over the direction and gives cursor 2.
  bar.InitSplitBar(0, 400, false);
  bar.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(bar.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(CursorNow(), L::m_SplitResource.m_hCursor[0]);
  bar.EnableWindow(FALSE);
  bar.SendMessage(WM_SETCURSOR, reinterpret_cast<WPARAM>(bar.m_hWnd), MAKELPARAM(HTCLIENT, WM_MOUSEMOVE));
  EXPECT_EQ(CursorNow(), L::m_SplitResource.m_hCursor[2]);
}

TEST(NewMapEx, SizeFollowsTheTextAndEmptyHides) {
  CWnd host;
  ASSERT_TRUE(host.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 100), nullptr, 0));
  CNewMapEx tip;
  ASSERT_TRUE(tip.CreateTipWnd(&host, 55));
  EXPECT_EQ(tip.GetDlgCtrlID(), 55);
  // Starts with no size at (20, 30): SetTipText has to supply the size and leave the position
  // alone.
  tip.MoveWindow(20, 30, 0, 0);
  const CSize size = tip.SetTipText("a tip of some length", TRUE);
  CDC mem;
  mem.CreateCompatibleDC(nullptr);
  // Measured with the shared font if it has been created and with the DC's own font otherwise. The
  // expected size is this extent plus 6 each way.
  CFont* old = L::m_HFont.GetSafeHandle() ? mem.SelectObject(&L::m_HFont) : nullptr;
  const CSize extent = mem.GetTextExtent("a tip of some length");
  if (old) mem.SelectObject(old);
  EXPECT_EQ(size, CSize(extent.cx + 6, extent.cy + 6));
  CSize fixed;
  tip.GetFixSize(fixed);
  EXPECT_EQ(fixed, size);
  CRect r;
  tip.GetWindowRect(&r);
  host.ScreenToClient(&r);
  EXPECT_EQ(r, CRect(20, 30, 20 + size.cx, 30 + size.cy));
  EXPECT_TRUE(tip.IsWindowVisible());

  const QImage shot = plat::ui::RenderToImage(&tip);
  plat::ui::RenderToPng(&tip, testing_support::ArtefactPath("widgetry", "tip.png").c_str());
  // Black at two opposite corners is the border, and (2, 2) is already the pale yellow ground
  // inside it.
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFFu, 0x000000u);
  EXPECT_EQ(shot.pixel(2, 2) & 0xFFFFFFu, 0xFFFFE1u);
  EXPECT_EQ(shot.pixel(size.cx - 1, size.cy - 1) & 0xFFFFFFu, 0x000000u);

  // An empty text gives a zero size, without the 6 pixels of margin, and hides the window.
  EXPECT_EQ(tip.SetTipText("", TRUE), CSize(0, 0));
  EXPECT_FALSE(tip.IsWindowVisible());
}

}  // namespace
