/*
 * Checks dragging, resizing, hit testing and drawing of a selection rectangle. Track and
 * TrackRubberBand run their own loop until a release or a cancel, so each test queues the mouse
 * and key input first and only then starts the drag. Input comes in two forms, Qt events posted to
 * the widget and window messages posted to the window. A drag that changes something returns TRUE
 * and leaves the result in m_rect, while a cancelled one returns FALSE and puts the old rectangle
 * back.
 */
#include "platform/ui/RectTracker.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QKeyEvent>
#include <QMouseEvent>

#include "platform/ui/Snapshot.h"

namespace {

class CountingTracker : public CRectTracker {
 public:
  // Counts the tracker's reports of a changed rectangle during a drag.
  int changes = 0;
  void OnChangedRect(const CRect&) override { ++changes; }
};

class TrackWnd : public CWnd {
 public:
  TrackWnd() { OnMessage(WM_LBUTTONDBLCLK, &TrackWnd::OnDoubleClick); }
  CountingTracker tracker;
  int doubleClicks = 0;
  LRESULT OnDoubleClick(WPARAM, LPARAM) {
    ++doubleClicks;
    return 0;
  }

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(230, 230, 230));
    tracker.Draw(&dc);
  }
};

struct TrackerTest : ::testing::Test {
  TrackWnd w;
  void SetUp() override {
    ASSERT_TRUE(w.CreateEx(0, nullptr, "t", WS_OVERLAPPED, CRect(0, 0, 160, 120), nullptr, 0));
    w.ShowWindow(SW_SHOW);
    w.tracker.m_nStyle = CRectTracker::solidLine | CRectTracker::resizeOutside;  // 17
  }
  void TearDown() override { w.DestroyWindow(); }
  // Queues what the user's mouse does next; the tracking loop takes it.
  void Mouse(QEvent::Type type, int x, int y, Qt::MouseButton button = Qt::NoButton) {
    QWidget* qw = w.GetWidget();
    const QPointF local(x, y);
    // postEvent takes ownership of the heap-allocated event. The held buttons are none for a
    // release and the left one otherwise, because a move during a drag has to look like one with
    // the button down.
    QCoreApplication::postEvent(qw, new QMouseEvent(type, local, QPointF(qw->mapToGlobal(local.toPoint())), button,
                                                    type == QEvent::MouseButtonRelease ? Qt::NoButton : Qt::LeftButton,
                                                    Qt::NoModifier));
  }
  void Move(int x, int y) { Mouse(QEvent::MouseMove, x, y); }
  void Release(int x, int y) { Mouse(QEvent::MouseButtonRelease, x, y, Qt::LeftButton); }
};

TEST_F(TrackerTest, RubberBandMoveAndResizeFollowTheMouse) {
  // The move and the release have to be in the queue before tracking starts, because the call
  // below does not return until the drag is over.
  Move(50, 40);
  Release(60, 50);
  EXPECT_TRUE(w.tracker.TrackRubberBand(&w, CPoint(10, 10)));
  EXPECT_EQ(CRect(10, 10, 60, 50), w.tracker.m_rect);
  EXPECT_EQ(2, w.tracker.changes) << "the move and the release";

  // Dragging the inside moves the whole rectangle.
  Move(35, 32);
  Release(40, 35);
  EXPECT_TRUE(w.tracker.Track(&w, CPoint(30, 30)));
  // The drag ran from (30, 30) to (40, 35), so the rectangle moved by (10, 5): (10, 10, 60, 50)
  // became (20, 15, 70, 55).
  EXPECT_EQ(CRect(20, 15, 70, 55), w.tracker.m_rect);

  // The bottom-right handle dragged past the top-left corner flips the
  // rectangle when inverting is allowed: it is kept as dragged.
  CRect h;
  // The true rectangle includes the handles, which lie outside m_rect in this style. With handles
  // of 4 pixels its corner is (74, 59), so the point 2 pixels inside, (72, 57), falls in the
  // bottom-right handle.
  w.tracker.GetTrueRect(&h);
  const CPoint corner(h.right - 2, h.bottom - 2);
  ASSERT_EQ(CRectTracker::hitBottomRight, w.tracker.HitTest(corner));
  Move(5, 6);
  Release(5, 6);
  EXPECT_TRUE(w.tracker.Track(&w, corner, TRUE));
  EXPECT_LT(w.tracker.m_rect.right, w.tracker.m_rect.left);
  EXPECT_LT(w.tracker.m_rect.bottom, w.tracker.m_rect.top);
  // The corner opposite the dragged handle stays where it was, so left and top now hold the larger
  // values.
  EXPECT_EQ(20, w.tracker.m_rect.left);
  EXPECT_EQ(15, w.tracker.m_rect.top);
}

TEST_F(TrackerTest, EscapeAndRightPressPutTheRectangleBack) {
  w.tracker.m_rect = CRect(20, 20, 80, 70);
  // The move changes the rectangle first, so the Escape behind it has something to undo.
  Move(60, 60);
  QCoreApplication::postEvent(w.GetWidget(), new QKeyEvent(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier));
  EXPECT_FALSE(w.tracker.Track(&w, CPoint(40, 40)));
  EXPECT_EQ(CRect(20, 20, 80, 70), w.tracker.m_rect);

  Move(60, 60);
  Mouse(QEvent::MouseButtonPress, 60, 60, Qt::RightButton);
  EXPECT_FALSE(w.tracker.Track(&w, CPoint(40, 40)));
  EXPECT_EQ(CRect(20, 20, 80, 70), w.tracker.m_rect);

  // No input is queued here: a point off the tracker has to return at once instead of waiting for
  // a mouse.
  EXPECT_FALSE(w.tracker.Track(&w, CPoint(150, 110))) << "not on the tracker: nothing tracked";
}

TEST_F(TrackerTest, MouseMessagesPostedToTheWindowDriveTheDrag) {
  // A drag driven by another program: moves and the release arrive as
  // posted messages, in the window's client coordinates.
  ASSERT_TRUE(w.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 40)));
  ASSERT_TRUE(w.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(70, 50)));
  EXPECT_TRUE(w.tracker.TrackRubberBand(&w, CPoint(10, 10)));
  EXPECT_EQ(CRect(10, 10, 70, 50), w.tracker.m_rect);

  // A posted right press cancels, as the user's does.
  ASSERT_TRUE(w.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(90, 90)));
  ASSERT_TRUE(w.PostMessage(WM_RBUTTONDOWN, MK_RBUTTON, MAKELPARAM(90, 90)));
  // The earlier result (10, 10, 70, 50) contains (30, 30), so this drag does start, and the right
  // press then puts that rectangle back.
  EXPECT_FALSE(w.tracker.Track(&w, CPoint(30, 30)));
  EXPECT_EQ(CRect(10, 10, 70, 50), w.tracker.m_rect);
}

TEST_F(TrackerTest, InputQueuedBehindTheReleaseReachesTheWindow) {
  // The double-click that confirms a selection comes right behind the
  // release that ends the drag: the window gets it.
  ASSERT_TRUE(w.PostMessage(WM_MOUSEMOVE, MK_LBUTTON, MAKELPARAM(50, 40)));
  ASSERT_TRUE(w.PostMessage(WM_LBUTTONUP, 0, MAKELPARAM(60, 50)));
  ASSERT_TRUE(w.PostMessage(WM_LBUTTONDBLCLK, MK_LBUTTON, MAKELPARAM(30, 30)));
  EXPECT_TRUE(w.tracker.TrackRubberBand(&w, CPoint(10, 10)));
  // Tracking ended at the release and left the double-click in the queue; delivering the queue
  // hands it to the window's handler.
  QCoreApplication::sendPostedEvents();
  EXPECT_EQ(CRect(10, 10, 60, 50), w.tracker.m_rect);
  EXPECT_EQ(1, w.doubleClicks);
}

TEST_F(TrackerTest, AClickWithoutDragLeavesAnEmptyRectangleAtThePoint) {
  Release(30, 40);
  EXPECT_FALSE(w.tracker.TrackRubberBand(&w, CPoint(30, 40)));
  // The rubber band has already put its starting point into m_rect, so a click without a drag
  // leaves a rectangle of zero width and height there.
  EXPECT_EQ(CRect(30, 40, 30, 40), w.tracker.m_rect);
  // A release only, without any move in between, changes nothing either.
  w.tracker.m_rect = CRect(1, 2, 3, 4);
  Release(50, 60);
  EXPECT_FALSE(w.tracker.Track(&w, CPoint(2, 3)));
  EXPECT_EQ(CRect(1, 2, 3, 4), w.tracker.m_rect);
}

TEST_F(TrackerTest, ResizingWithoutInvertKeepsTheMinimumSize) {
  w.tracker.m_rect = CRect(20, 20, 80, 70);
  CRect h;
  w.tracker.GetTrueRect(&h);
  Move(25, 90);
  Release(25, 90);
  // The grab at (82, 72) is 2 pixels beyond the edges at 80 and 70. Released at (25, 90), the
  // right edge would come to 23, a width of 3, so it is held at 20 + 8 = 28. The bottom edge
  // follows freely to 88.
  EXPECT_TRUE(w.tracker.Track(&w, CPoint(h.right - 2, h.bottom - 2), FALSE));
  // Grabbed 2 pixels inside the handle's corner: the edge follows at that offset.
  EXPECT_EQ(CRect(20, 20, 28, 88), w.tracker.m_rect) << "width held at the minimum of 8";
}

TEST_F(TrackerTest, HandlesHitTestsAndDrawing) {
  w.tracker.m_rect = CRect(40, 30, 120, 90);
  EXPECT_EQ(0xFFu, w.tracker.GetHandleMask());
  CRect h;
  // Handles are 4 pixels square and lie outside the rectangle. Those in the middle of an edge are
  // centred on it: the top one spans 78 to 82 around (40 + 120) / 2 = 80.
  struct Case {
    int handle;
    CRect want;
  } cases[] = {
      {CRectTracker::hitTopLeft, CRect(36, 26, 40, 30)},
      {CRectTracker::hitBottomRight, CRect(120, 90, 124, 94)},
      {CRectTracker::hitTop, CRect(78, 26, 82, 30)},
      {CRectTracker::hitLeft, CRect(36, 58, 40, 62)},
  };
  for (const Case& c : cases) {
    w.tracker.GetTrueRect(&h);
    CRect got;
    struct Peek : CRectTracker {
      using CRectTracker::GetHandleRect;
    };
    static_cast<Peek&>(static_cast<CRectTracker&>(w.tracker)).GetHandleRect(c.handle, &got);
    EXPECT_EQ(c.want, got) << c.handle;
    EXPECT_EQ(c.handle, w.tracker.HitTest(got.CenterPoint())) << c.handle;
  }
  EXPECT_EQ(CRectTracker::hitMiddle, w.tracker.HitTest(CPoint(60, 60)));
  EXPECT_EQ(CRectTracker::hitNothing, w.tracker.HitTest(CPoint(10, 10)));
  EXPECT_EQ(CRectTracker::hitNothing, w.tracker.HitTest(CPoint(60, 27))) << "between outside handles";
  // A flipped rectangle answers with the handle where it is seen.
  w.tracker.m_rect = CRect(120, 90, 40, 30);
  // Both axes are inverted here, so the handle stored as bottom-right is the one seen at the top
  // left.
  EXPECT_EQ(CRectTracker::hitTopLeft, w.tracker.NormalizeHit(CRectTracker::hitBottomRight));
  // A narrow rectangle has only its corners.
  w.tracker.m_rect = CRect(10, 10, 20, 60);
  // 0xAF is 0xFF without bits 4 and 6, the middle handles of the top and bottom edges. Those go
  // because the width is only 10; the middle handles of the left and right edges stay, as the
  // height is 50.
  EXPECT_EQ(0xAFu, w.tracker.GetHandleMask());

  w.tracker.m_rect = CRect(40, 30, 120, 90);
  const QImage img = plat::ui::RenderToImage(&w);
  img.save(QStringLiteral("kitrest-tracker.png"));
  EXPECT_EQ(QColor(0, 0, 0), img.pixelColor(39, 60)) << "the line, one pixel outside";
  // The bottom-right handle covers x 120 to 123 and y 90 to 93, which includes this point.
  EXPECT_EQ(QColor(0, 0, 0), img.pixelColor(122, 92)) << "a handle";
  EXPECT_EQ(QColor(230, 230, 230), img.pixelColor(60, 60));
}

}  // namespace
