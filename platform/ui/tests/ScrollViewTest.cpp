/*
 * Checks a scrolling view over content larger than its window. The board view paints a grid of
 * differently coloured cells, so the colour of one pixel tells which part of the content lies
 * under it. The tests move the position by direct calls, scroll messages and the wheel, then
 * compare it with limits worked out from the client size. That size is read from the view and not
 * assumed, because the scroll bars take some of the window.
 */
#include "platform/ui/ScrollView.h"

#include <gtest/gtest.h>

#include "platform/ui/tests/DrawTestUtil.h"

namespace {

// Content of 400 x 300 in cells of 100 x 100, each its own colour.
QColor CellColour(int cx, int cy) { return QColor(40 + 50 * cx, 40 + 60 * cy, 120); }

class CBoardView : public CScrollView {
 public:
  CRect lastLogicalClient;
  CBoardView() {
    // The sizes are set while the window is being created, so the bars already take their space
    // when CreateEx returns and the tests read the client area. A line is 10 units each way; the
    // page is left at its default.
    OnMessage(WM_CREATE, [this](WPARAM, LPARAM) -> LRESULT {
      SetScrollSizes(MM_TEXT, CSize(400, 300), sizeDefault, CSize(10, 10));
      return 0;
    });
  }

 protected:
  void OnDraw(CDC* pDC) override {
    for (int cy = 0; cy < 3; ++cy) {
      for (int cx = 0; cx < 4; ++cx) {
        const QColor c = CellColour(cx, cy);
        pDC->FillSolidRect(cx * 100, cy * 100, 100, 100, RGB(c.red(), c.green(), c.blue()));
      }
    }
    CRect r;
    GetClientRect(&r);
    // Turns the client rectangle into content coordinates, so it starts at the scroll position.
    // The test compares it with (150,120) after scrolling there.
    pDC->DPtoLP(&r);
    lastLogicalClient = r;
  }
};

QColor At(const QImage& img, int x, int y) { return img.pixelColor(x, y); }

TEST(ScrollViewTest, DrawsContentAtTheScrollPosition) {
  CBoardView view;
  ASSERT_TRUE(view.CreateEx(0, nullptr, "v", WS_OVERLAPPED, CRect(0, 0, 200, 150), nullptr, 0));
  EXPECT_EQ(CSize(400, 300), view.GetTotalSize());
  CRect client;
  view.GetClientRect(&client);
  EXPECT_LT(client.Width(), 200);  // both bars shown
  EXPECT_LT(client.Height(), 150);

  QImage img = drawtest::RenderKept(&view, "scrollview-top");
  EXPECT_EQ(CellColour(0, 0), At(img, 10, 10));
  EXPECT_EQ(CellColour(1, 0), At(img, 110, 10));
  EXPECT_EQ(CellColour(0, 1), At(img, 10, 110));
  EXPECT_EQ(CPoint(0, 0), view.GetScrollPosition());

  view.ScrollToPosition(CPoint(150, 120));
  EXPECT_EQ(CPoint(150, 120), view.GetScrollPosition());
  img = drawtest::RenderKept(&view, "scrollview-moved");
  EXPECT_EQ(CellColour(1, 1), At(img, 10, 10));    // content (160, 130)
  EXPECT_EQ(CellColour(2, 1), At(img, 60, 10));    // content (210, 130)
  EXPECT_EQ(CellColour(2, 2), At(img, 60, 90));    // content (210, 210)
  EXPECT_EQ(CRect(150, 120, 150 + client.Width(), 120 + client.Height()), view.lastLogicalClient);

  // As far as the content goes, no further.
  view.ScrollToPosition(CPoint(1000, 1000));
  // The furthest position is the content size less the client size, which puts the last cell in
  // the bottom right corner.
  EXPECT_EQ(CPoint(400 - client.Width(), 300 - client.Height()), view.GetScrollPosition());
  img = plat::ui::RenderToImage(&view);
  EXPECT_EQ(CellColour(3, 2), At(img, client.right - 2, client.bottom - 2));
  view.ScrollToPosition(CPoint(-5, -5));
  EXPECT_EQ(CPoint(0, 0), view.GetScrollPosition());
}

TEST(ScrollViewTest, ScrollCodesAndWheelMoveByLinesAndPages) {
  CBoardView view;
  ASSERT_TRUE(view.CreateEx(0, nullptr, "v", WS_OVERLAPPED, CRect(0, 0, 200, 150), nullptr, 0));
  CRect client;
  view.GetClientRect(&client);
  // The cases run in order on one view, each starting where the one before it stopped. Two lines
  // down and one up give y = 10, for instance, and the page right keeps that 10.
  struct Case {
    UINT msg;
    WORD code;
    WORD pos;
    CPoint expect;
  } cases[] = {
      {WM_VSCROLL, SB_LINEDOWN, 0, CPoint(0, 10)},
      {WM_VSCROLL, SB_LINEDOWN, 0, CPoint(0, 20)},
      {WM_VSCROLL, SB_LINEUP, 0, CPoint(0, 10)},
      {WM_HSCROLL, SB_PAGERIGHT, 0, CPoint(client.Width(), 10)},
      {WM_HSCROLL, SB_THUMBPOSITION, 33, CPoint(33, 10)},
      {WM_VSCROLL, SB_BOTTOM, 0, CPoint(33, 300 - client.Height())},
      {WM_VSCROLL, SB_TOP, 0, CPoint(33, 0)},
      {WM_HSCROLL, SB_LINELEFT, 0, CPoint(23, 0)},
  };
  for (const auto& c : cases) {
    // The code goes in the low word and the thumb position in the high word; the position counts
    // for SB_THUMBPOSITION, where 33 becomes the new x.
    view.SendMessage(c.msg, MAKEWPARAM(c.code, c.pos), 0);
    EXPECT_EQ(c.expect, view.GetScrollPosition()) << c.msg << " " << c.code;
  }
  // One notch down is three lines; many notches stop at a page.
  EXPECT_TRUE(view.DoMouseWheel(0, -120, CPoint(5, 5)));
  // Three lines of 10 units take y from 0 to 30, while x keeps the 23 left by the last case.
  EXPECT_EQ(CPoint(23, 30), view.GetScrollPosition());
  view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
  EXPECT_TRUE(view.DoMouseWheel(0, -1200, CPoint(5, 5)));
  // Ten notches would be 300 units, but the move is held to one page, the client height. One notch
  // back then takes 30 off.
  EXPECT_EQ(CPoint(23, client.Height()), view.GetScrollPosition());
  EXPECT_TRUE(view.DoMouseWheel(0, 120, CPoint(5, 5)));
  EXPECT_EQ(CPoint(23, client.Height() - 30), view.GetScrollPosition());
  view.SendMessage(WM_VSCROLL, MAKEWPARAM(SB_TOP, 0), 0);
  // False means that nothing moved.
  EXPECT_FALSE(view.DoMouseWheel(0, 120, CPoint(5, 5)));  // already at the top
}

TEST(ScrollViewTest, ContentThatFitsShowsNoBars) {
  CBoardView view;
  ASSERT_TRUE(view.CreateEx(0, nullptr, "v", WS_OVERLAPPED, CRect(0, 0, 500, 400), nullptr, 0));
  CRect client;
  view.GetClientRect(&client);
  EXPECT_EQ(CRect(0, 0, 500, 400), client);
  // With the whole content in view there is nowhere to scroll, so the position stays at the origin
  // and the wheel below reports false.
  view.ScrollToPosition(CPoint(50, 50));
  EXPECT_EQ(CPoint(0, 0), view.GetScrollPosition());
  EXPECT_FALSE(view.DoMouseWheel(0, -120, CPoint(5, 5)));
  // Narrower than the content: the horizontal bar comes back, and only it.
  view.MoveWindow(0, 0, 300, 400);
  view.GetClientRect(&client);
  EXPECT_LT(client.Height(), 400);
  EXPECT_EQ(300, client.Width());
  view.ScrollToPosition(CPoint(50, 50));
  // The content is 100 wider than the client, so x = 50 is accepted. Its height still fits beside
  // the new bar, so y stays 0.
  EXPECT_EQ(CPoint(50, 0), view.GetScrollPosition());
}

}  // namespace
