// The non-client band of self-framed windows: widths by style, the default
// WM_NCCALCSIZE and WM_NCHITTEST, and non-client messages to dead windows.
#include "platform/ui/NonClient.h"

#include <gtest/gtest.h>

#include "platform/ui/Wnd.h"

namespace {

using plat::ui::DefaultNcCalcSize;
using plat::ui::DefaultNcHitTest;
using plat::ui::NonClientBand;

// The band fields are thicknesses, not coordinates. One frame width applies to every side and the
// caption is added to the top alone. WS_CAPTION includes the border and dialog frame bits, yet the
// widths are not summed: the widest frame wins, so a caption gives 3 + 19 = 22 on top, and with
// WS_THICKFRAME 4 + 19 = 23.
TEST(NonClient, BandWidthsFollowTheStyle) {
  // Frames 4 (sizing), 3 (dialog), 1 (border); caption 19.
  struct Case {
    DWORD style;
    RECT band;
  } cases[] = {
      {WS_CHILD, {0, 0, 0, 0}},
      {WS_POPUP, {0, 0, 0, 0}},
      {WS_POPUP | WS_BORDER, {1, 1, 1, 1}},
      {WS_POPUP | WS_DLGFRAME, {3, 3, 3, 3}},
      {WS_POPUP | WS_CAPTION, {3, 22, 3, 3}},
      {WS_POPUP | WS_CAPTION | WS_THICKFRAME, {4, 23, 4, 4}},
      {WS_OVERLAPPEDWINDOW, {4, 23, 4, 4}},
      {WS_POPUP | WS_THICKFRAME, {4, 4, 4, 4}},
  };
  for (const Case& c : cases) {
    const RECT b = NonClientBand(c.style);
    EXPECT_EQ(b.left, c.band.left) << std::hex << c.style;
    EXPECT_EQ(b.top, c.band.top) << std::hex << c.style;
    EXPECT_EQ(b.right, c.band.right) << std::hex << c.style;
    EXPECT_EQ(b.bottom, c.band.bottom) << std::hex << c.style;
  }
}

TEST(NonClient, CalcSizeLeavesTheInsideAndNeverTurnsNegative) {
  RECT rc{100, 50, 400, 250};
  // The rectangle is changed in place from window to client: 100 + 4, 50 + 23, 400 - 4 and 250 -
  // 4.
  DefaultNcCalcSize(WS_POPUP | WS_CAPTION | WS_THICKFRAME, &rc);
  EXPECT_EQ(rc.left, 104);
  EXPECT_EQ(rc.top, 73);
  EXPECT_EQ(rc.right, 396);
  EXPECT_EQ(rc.bottom, 246);

  // The band needs 8 by 27 pixels but the window has 5 by 10, so plain subtraction would give -3
  // by -17. The size must stop at zero instead.
  RECT tiny{0, 0, 5, 10};
  DefaultNcCalcSize(WS_POPUP | WS_CAPTION | WS_THICKFRAME, &tiny);
  EXPECT_EQ(tiny.right - tiny.left, 0);
  EXPECT_EQ(tiny.bottom - tiny.top, 0);
  DefaultNcCalcSize(WS_POPUP, nullptr);  // no crash
}

TEST(NonClient, HitTestGivesTheCodeOfEachPart) {
  // A 300x200 window at (100, 50), screen coordinates.
  const RECT w{100, 50, 400, 250};
  // Right and bottom edges are exclusive, so x = 400 is outside and 399 is the last column. With
  // this style the client covers 104..395 by 73..245, and rows 54..72 are caption.
  const DWORD sizing = WS_POPUP | WS_CAPTION | WS_THICKFRAME;
  // The frame is 3 wide here: row 53 is already caption, and the client starts at row 72.
  const DWORD fixed = WS_POPUP | WS_CAPTION;
  struct Case {
    DWORD style;
    POINT pt;
    LRESULT hit;
  } cases[] = {
      {sizing, {99, 60}, HTNOWHERE},     {sizing, {400, 60}, HTNOWHERE},  {sizing, {200, 250}, HTNOWHERE},
      {sizing, {200, 150}, HTCLIENT},    {sizing, {104, 73}, HTCLIENT},   {sizing, {395, 245}, HTCLIENT},
      {sizing, {200, 54}, HTCAPTION},    {sizing, {200, 72}, HTCAPTION},  {sizing, {200, 53}, HTTOP},
      {sizing, {100, 150}, HTLEFT},      {sizing, {399, 150}, HTRIGHT},   {sizing, {200, 249}, HTBOTTOM},
      {sizing, {101, 51}, HTTOPLEFT},    {sizing, {398, 50}, HTTOPRIGHT}, {sizing, {100, 249}, HTBOTTOMLEFT},
      {sizing, {399, 246}, HTBOTTOMRIGHT},
      // Without a sizing frame the edges are plain border.
      {fixed, {100, 150}, HTBORDER},     {fixed, {200, 50}, HTBORDER},    {fixed, {200, 53}, HTCAPTION},
      {fixed, {200, 72}, HTCLIENT},      {WS_POPUP, {100, 50}, HTCLIENT},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(DefaultNcHitTest(c.style, w, c.pt), c.hit)
        << std::hex << c.style << std::dec << " at " << c.pt.x << "," << c.pt.y;
  }
}

TEST(NonClient, MessagesToADestroyedWindowFailWithoutCrash) {
  auto* w = new CWnd;
  ASSERT_TRUE(w->CreateEx(0, nullptr, "gone", WS_POPUP | WS_CAPTION, CRect(0, 0, 100, 80), nullptr, 0));
  // The handle is copied first, because the object that holds it is deleted before the messages go
  // out.
  const HWND h = w->m_hWnd;
  ASSERT_TRUE(w->DestroyWindow());
  delete w;
  NCCALCSIZE_PARAMS params{};
  const UINT messages[] = {WM_NCCALCSIZE, WM_NCPAINT,       WM_NCACTIVATE, WM_NCHITTEST,
                           WM_NCMOUSEMOVE, WM_NCLBUTTONDOWN, WM_NCLBUTTONUP, WM_SYSCOMMAND};
  for (UINT m : messages) {
    // WM_NCCALCSIZE carries a pointer in lParam, so it gets a real structure; a packed point would
    // be read as an address.
    const LPARAM l = m == WM_NCCALCSIZE ? reinterpret_cast<LPARAM>(&params) : MAKELPARAM(10, 10);
    EXPECT_EQ(::SendMessage(h, m, m == WM_SYSCOMMAND ? SC_MAXIMIZE : HTCAPTION, l), 0) << std::hex << m;
    EXPECT_FALSE(::PostMessage(h, m, HTCAPTION, l)) << std::hex << m;
  }
  EXPECT_FALSE(::IsWindow(h));
}

}  // namespace
