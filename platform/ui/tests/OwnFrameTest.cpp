// Windows that draw their own frame: the client area sits inside the band,
// the kit sends the non-client messages, and drawing done on the window
// outside its paint stays until the window is invalidated.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <QWidget>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/NonClient.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Wnd.h"

namespace {

struct Seen {
  UINT msg;
  WPARAM wParam;
  // Screen coordinates, as unpacked from lParam.
  CPoint pt;
};

// Frame red on the whole window, client blue; every non-client message kept.
class FramedWnd : public CWnd {
 public:
  // The handlers are registered in the constructor, so they are in place for the messages that
  // CreateEx sends.
  FramedWnd() {
    for (UINT m : {static_cast<UINT>(WM_NCMOUSEMOVE), static_cast<UINT>(WM_NCLBUTTONDOWN),
                   static_cast<UINT>(WM_NCLBUTTONUP)}) {
      OnMessage(m, [this, m](WPARAM w, LPARAM l) {
        // The int16_t casts keep the sign of each half: a screen x of -5 travels as 0xFFFB and
        // would otherwise read as 65531.
        seen.push_back({m, w, CPoint(static_cast<int16_t>(LOWORD(l)), static_cast<int16_t>(HIWORD(l)))});
        // Answering 0 ends the message here, so a press on the frame is only recorded. Default()
        // lets it go on to start sizing or moving.
        return passOn ? Default() : LRESULT(0);
      });
    }
    OnMessage(WM_NCPAINT, [this](WPARAM, LPARAM) {
      ++ncPaints;
      CWindowDC dc(this);
      CRect r;
      GetWindowRect(&r);
      // GetWindowRect gives screen coordinates while a window DC starts at the window's own
      // corner, so only the width and height are used.
      dc.FillSolidRect(0, 0, r.Width(), r.Height(), RGB(255, 0, 0));
      return LRESULT(0);
    });
    OnMessage(WM_NCCALCSIZE, [this](WPARAM w, LPARAM) {
      // With a non-zero wParam the first rectangle in lParam comes in as the proposed window and
      // goes out as the client. Leaving it untouched and returning 0 therefore removes the band.
      if (noBand && w) return LRESULT(0);  // the whole window is client
      return Default();
    });
    OnMessage(WM_SIZING, [this](WPARAM w, LPARAM) {
      sizingEdges.push_back(static_cast<UINT>(w));
      return Default();
    });
    OnMessage(WM_GETMINMAXINFO, [this](WPARAM, LPARAM l) {
      auto* mmi = reinterpret_cast<MINMAXINFO*>(l);
      // The smallest size that dragging a border may reach; BorderPressSizesWithinTheWindowsLimits
      // relies on these numbers.
      mmi->ptMinTrackSize = CPoint(150, 90);
      ++minMaxAsks;
      return LRESULT(0);
    });
    OnMessage(WM_NCACTIVATE, [this](WPARAM, LPARAM) {
      ++ncActivates;
      return LRESULT(TRUE);
    });
  }
  std::vector<Seen> seen;
  int ncPaints = 0;
  int ncActivates = 0;
  bool noBand = false;
  bool passOn = false;  // the mouse's non-client messages reach the default handling
  std::vector<UINT> sizingEdges;
  int minMaxAsks = 0;
  CSize lastSize;
  // Matches none of the SIZE_ kinds, so it can't be mistaken for a size message that arrived.
  UINT lastSizeKind = ~0u;

 protected:
  QWidget* CreateWidget(QWidget* parent) override {
    QWidget* w = CWnd::CreateWidget(parent);
    // The widget joins the own-frame handling as soon as it exists, with the style that sets its
    // band. Without this call the whole widget is client, as
    // PlainWindowsKeepTheirWholeWidgetAsClient shows.
    plat::ui::UseOwnFrame(w, m_dwStyle);
    return w;
  }
  void OnPaint() override {
    CPaintDC dc(this);
    CRect c;
    GetClientRect(&c);
    // Wider than the client: the frame must stay untouched.
    dc.FillSolidRect(-50, -50, c.Width() + 100, c.Height() + 100, RGB(0, 0, 255));
  }
  void OnSize(UINT nType, int cx, int cy) override {
    lastSizeKind = nType;
    lastSize = CSize(cx, cy);
  }
};

constexpr DWORD kStyle = WS_POPUP | WS_CAPTION | WS_THICKFRAME;  // band 4, 23, 4, 4

// Drops the alpha byte, so pixels compare as 0xRRGGBB. RGB() packs the other way round, with red
// in the low byte, so its values can't be used as expected pixels.
QRgb At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

TEST(OwnFrame, ClientAreaSitsInsideTheBand) {
  FramedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(100, 100, 400, 300), nullptr, 0));
  EXPECT_TRUE(w.GetWidget()->windowFlags() & Qt::FramelessWindowHint);
  CRect wr, cr;
  w.GetWindowRect(&wr);
  w.GetClientRect(&cr);
  EXPECT_EQ(wr, CRect(100, 100, 400, 300));
  // The window is 300 by 200: 300 - 4 - 4 = 292 and 200 - 23 - 4 = 173.
  EXPECT_EQ(cr, CRect(0, 0, 292, 173));
  EXPECT_EQ(w.lastSize, CSize(292, 173));

  CPoint p(0, 0);
  w.ClientToScreen(&p);
  // The client origin is the window's corner plus the left and top band: 100 + 4 and 100 + 23.
  EXPECT_EQ(p, CPoint(104, 123));
  w.ScreenToClient(&p);
  EXPECT_EQ(p, CPoint(0, 0));

  // A child's place is in client coordinates, both ways.
  CWnd child;
  ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(10, 20, 60, 40), &w, 5));
  CRect chr;
  child.GetWindowRect(&chr);
  // The client origin (104, 123) plus the child's place: 10 and 20 give 114 and 143, 60 and 40
  // give 164 and 163.
  EXPECT_EQ(chr, CRect(114, 143, 164, 163));
  w.ScreenToClient(&chr);
  EXPECT_EQ(chr, CRect(10, 20, 60, 40));
  // Moving must add the same band offset as creation does, so client (0, 0) lands on (104, 123)
  // again.
  child.MoveWindow(0, 0, 5, 5);
  child.GetWindowRect(&chr);
  EXPECT_EQ(chr.TopLeft(), CPoint(104, 123));
}

TEST(OwnFrame, TheWindowsAnswerToCalcSizeSetsTheBand) {
  FramedWnd w;
  // Set before CreateEx, so that a WM_NCCALCSIZE sent during creation already finds it.
  w.noBand = true;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
  // The new size has to be worked out through the handler too. With the default band the client
  // would be 212 by 93.
  w.MoveWindow(0, 0, 220, 120);
  CRect cr;
  w.GetClientRect(&cr);
  EXPECT_EQ(cr, CRect(0, 0, 220, 120));
  EXPECT_EQ(w.lastSize, CSize(220, 120));
}

TEST(OwnFrame, FrameAndClientPaintOnTheirOwnParts) {
  FramedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(0, 0, 120, 80), nullptr, 0));
  // The client covers 4..115 by 23..75 of this 120 by 80 window. The cases probe both sides of its
  // corners: (3, 22) is still frame and (4, 23) client, (115, 75) is client and (116, 76) frame
  // again.
  const QImage img = plat::ui::RenderToImage(&w);
  ASSERT_EQ(img.size(), QSize(120, 80));
  EXPECT_GT(w.ncPaints, 0);
  struct Case {
    int x, y;
    QRgb rgb;
  } cases[] = {
      {0, 0, 0xFF0000},   {60, 10, 0xFF0000}, {2, 40, 0xFF0000},   {117, 40, 0xFF0000}, {60, 78, 0xFF0000},
      {3, 22, 0xFF0000},  {4, 23, 0x0000FF},  {60, 40, 0x0000FF},  {115, 75, 0x0000FF}, {116, 76, 0xFF0000},
  };
  for (const Case& c : cases) EXPECT_EQ(At(img, c.x, c.y), c.rgb) << c.x << "," << c.y;
}

TEST(OwnFrame, DrawingOutsideThePaintStaysUntilInvalidated) {
  FramedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(0, 0, 120, 80), nullptr, 0));
  {
    // The inner scopes end each DC before the window is rendered, so its drawing is complete and
    // released.
    CWindowDC dc(&w);
    dc.FillSolidRect(0, 0, 10, 10, RGB(0, 255, 0));
  }
  {
    CClientDC dc(&w);
    // The rectangle runs from -4 to 2 on both axes, so clipping leaves client pixels 0 and 1. In
    // the window these are x 4..5 and y 23..24: (5, 24) turns yellow while (3, 24) stays frame
    // red.
    dc.FillSolidRect(-4, -4, 6, 6, RGB(255, 255, 0));  // clipped to the client area
  }
  QImage img = plat::ui::RenderToImage(&w);
  EXPECT_EQ(At(img, 5, 5), 0x00FF00u);
  EXPECT_EQ(At(img, 5, 24), 0xFFFF00u);
  EXPECT_EQ(At(img, 3, 24), 0xFF0000u);
  EXPECT_EQ(At(img, 30, 30), 0x0000FFu);
  // Invalidating discards what was drawn from outside. The next rendering runs the paint handlers
  // again and both patches give way to red and blue.
  w.Invalidate(FALSE);
  img = plat::ui::RenderToImage(&w);
  EXPECT_EQ(At(img, 5, 5), 0xFF0000u);
  EXPECT_EQ(At(img, 5, 24), 0x0000FFu);
}

// A child that hides uncovers its parent's own painting, also after the
// parent was drawn on outside its paint while the child showed.
TEST(OwnFrame, AHiddenChildLeavesNoPixelsInWhatWasDrawnOutsideThePaint) {
  FramedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(0, 0, 120, 80), nullptr, 0));
  class GreenChild : public CWnd {
   protected:
    void OnPaint() override {
      CPaintDC dc(this);
      // Far larger than the 20 by 20 child, so the fill relies on clipping to the child's own
      // area.
      dc.FillSolidRect(0, 0, 200, 200, RGB(0, 255, 0));
    }
  } child;
  ASSERT_TRUE(child.CreateEx(0, nullptr, "child", WS_CHILD | WS_VISIBLE, CRect(40, 20, 60, 40), &w, 7));
  // The child covers client 40..59 by 20..39, so client (50, 30) lies inside it. The added 4 and
  // 23 turn that into window pixels.
  EXPECT_EQ(At(plat::ui::RenderToImage(&w), 4 + 50, 23 + 30), 0x00FF00u);
  {
    CWindowDC dc(&w);
    dc.FillSolidRect(0, 0, 10, 10, RGB(255, 255, 0));
  }
  // Rendering here, with the child still visible, sets up the risky case: the window now keeps
  // outside drawing while the child's green is on show.
  EXPECT_EQ(At(plat::ui::RenderToImage(&w), 5, 5), 0xFFFF00u);
  child.ShowWindow(SW_HIDE);
  const QImage img = plat::ui::RenderToImage(&w);
  // The parent's blue must come back where the child was. The yellow square goes as well, since
  // the window is painted afresh.
  EXPECT_EQ(At(img, 4 + 50, 23 + 30), 0x0000FFu);
  EXPECT_EQ(At(img, 5, 5), 0xFF0000u);
}

TEST(OwnFrame, HitTestByBandAndMouseBecomesNonClientMessages) {
  FramedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetWidget()));
  // The place is read back because the window system may put the window elsewhere than asked.
  // WM_NCHITTEST takes screen coordinates, so the cases are offset by it.
  CRect wr;
  w.GetWindowRect(&wr);
  struct Case {
    int x, y;
    LRESULT hit;
  } cases[] = {{50, 10, HTCAPTION}, {1, 50, HTLEFT},        {198, 50, HTRIGHT},       {50, 98, HTBOTTOM},
               {1, 1, HTTOPLEFT},   {199, 99, HTBOTTOMRIGHT}, {50, 50, HTCLIENT},       {250, 50, HTNOWHERE}};
  for (const Case& c : cases) {
    EXPECT_EQ(w.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(wr.left + c.x, wr.top + c.y)), c.hit) << c.x << "," << c.y;
  }
  // From the client area, where the pointer may not be yet: a move to where
  // it already is would be no move.
  QTest::mouseMove(w.GetWidget(), QPoint(60, 50));
  // Forgets whatever creation and the first move produced, so the loop below sees just the
  // messages of this click.
  w.seen.clear();
  QTest::mouseMove(w.GetWidget(), QPoint(50, 10));
  QTest::mousePress(w.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
  QTest::mouseRelease(w.GetWidget(), Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
  // The loop would pass on an empty list, so these flags make sure that move, press and release
  // each arrived.
  bool move = false, down = false, up = false;
  for (const Seen& s : w.seen) {
    EXPECT_EQ(s.wParam, static_cast<WPARAM>(HTCAPTION));
    EXPECT_EQ(s.pt, CPoint(wr.left + 50, wr.top + 10));
    move |= s.msg == WM_NCMOUSEMOVE;
    down |= s.msg == WM_NCLBUTTONDOWN;
    up |= s.msg == WM_NCLBUTTONUP;
  }
  EXPECT_TRUE(move && down && up);
}

TEST(OwnFrame, WindowDcDrawsOnTheFrame) {
  FramedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(0, 0, 120, 80), nullptr, 0));
  HDC hdc = ::GetWindowDC(w.m_hWnd);
  ASSERT_NE(hdc, nullptr);
  // Covers rows 0 to 2 only: row 1 turns green while row 10 keeps the frame's red.
  CDC::FromHandle(hdc)->FillSolidRect(0, 0, 120, 3, RGB(0, 128, 0));
  EXPECT_EQ(::ReleaseDC(w.m_hWnd, hdc), 1);
  const QImage img = plat::ui::RenderToImage(&w);
  EXPECT_EQ(At(img, 60, 1), 0x008000u);
  EXPECT_EQ(At(img, 60, 10), 0xFF0000u);
}

TEST(OwnFrame, BorderPressSizesWithinTheWindowsLimits) {
  FramedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
  ASSERT_TRUE(QTest::qWaitForWindowExposed(w.GetWidget()));
  // Sizing and moving are done by the default handling, which the handlers cut off unless this is
  // set.
  w.passOn = true;
  QWidget* wid = w.GetWidget();
  const QPoint start = wid->pos();
  // The bottom-right corner of the sizing frame, dragged inwards past the minimum.
  QTest::mousePress(wid, Qt::LeftButton, Qt::NoModifier, QPoint(198, 98));
  // The pointer moves by (-98, -58), which would leave 102 by 42. The limits from WM_GETMINMAXINFO
  // hold the window at 150 by 90, and the top left corner must not move.
  QTest::mouseMove(wid, QPoint(100, 40));
  QTest::mouseRelease(wid, Qt::LeftButton, Qt::NoModifier, QPoint(100, 40));
  EXPECT_EQ(wid->pos(), start);
  EXPECT_EQ(wid->size(), QSize(150, 90));
  ASSERT_FALSE(w.sizingEdges.empty());
  EXPECT_EQ(w.sizingEdges[0], static_cast<UINT>(WMSZ_BOTTOMRIGHT));
  EXPECT_GT(w.minMaxAsks, 0);
  CRect cr;
  w.GetClientRect(&cr);
  // 150 - 8 = 142 and 90 - 27 = 63.
  EXPECT_EQ(cr, CRect(0, 0, 142, 63));
  EXPECT_EQ(w.lastSize, CSize(142, 63));
  // The caption moves it.
  QTest::mousePress(wid, Qt::LeftButton, Qt::NoModifier, QPoint(50, 10));
  QTest::mouseMove(wid, QPoint(70, 25));
  QTest::mouseRelease(wid, Qt::LeftButton, Qt::NoModifier, QPoint(70, 25));
  // The window follows the pointer from (50, 10) to (70, 25), a shift of (20, 15).
  EXPECT_EQ(wid->pos(), start + QPoint(20, 15));
}

TEST(OwnFrame, SystemCommandsMinimiseMaximiseAndRestore) {
  FramedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
  // SendMessage returns after the command is handled, so the state can be checked at once.
  w.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(w.GetWidget()->isMaximized());
  w.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(w.GetWidget()->isMaximized());
  w.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  EXPECT_TRUE(w.IsIconic());
  EXPECT_EQ(static_cast<UINT>(SIZE_MINIMIZED), w.lastSizeKind);
  EXPECT_EQ(CSize(0, 0), w.lastSize);
  // Minimised it shows only on the task bar: nothing of it to click.
  EXPECT_EQ("hidden", plat::ui::UserClick(&w, 10, 10));
  EXPECT_EQ("hidden", plat::ui::UserClickFrame(&w, 10, 10));
  w.SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(w.IsIconic());
  // Restored at the size it had: the window hears that size again.
  CRect client;
  w.GetClientRect(&client);
  EXPECT_EQ(static_cast<UINT>(SIZE_RESTORED), w.lastSizeKind);
  // 200 - 8 = 192 and 100 - 27 = 73, the client size from before it was minimised.
  EXPECT_EQ(CSize(192, 73), w.lastSize);
  EXPECT_EQ(client.Size(), w.lastSize);
  EXPECT_EQ("", plat::ui::UserClick(&w, 10, 10));
}

TEST(OwnFrame, ActivationSendsNcActivate) {
  FramedWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "framed", kStyle | WS_VISIBLE, CRect(0, 0, 200, 100), nullptr, 0));
  w.SetForegroundWindow();
  // Activation comes from the window system later, so the test has to run events until it arrives
  // before it counts messages.
  EXPECT_TRUE(QTest::qWaitForWindowActive(w.GetWidget()));
  EXPECT_GT(w.ncActivates, 0);
}

TEST(OwnFrame, PlainWindowsKeepTheirWholeWidgetAsClient) {
  // The style asks for a band, but a plain CWnd does not call UseOwnFrame. Its client stays 200 by
  // 100, and a point at y = 5 is client where a framed window would answer caption.
  CWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "plain", kStyle, CRect(0, 0, 200, 100), nullptr, 0));
  CRect cr;
  w.GetClientRect(&cr);
  EXPECT_EQ(cr, CRect(0, 0, 200, 100));
  EXPECT_EQ(w.SendMessage(WM_NCHITTEST, 0, MAKELPARAM(50, 5)), HTCLIENT);
}

}  // namespace
