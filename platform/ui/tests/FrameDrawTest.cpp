// Raised and sunken edges, scroll-arrow buttons and check boxes, checked pixel by pixel
// against the system colours.
#include "platform/ui/FrameDraw.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QPainter>
#include <map>
#include <string>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// A ground that the drawing is not expected to use, so a pixel still in this colour was left
// alone.
constexpr COLORREF kGround = RGB(255, 0, 255);

struct Canvas {
  Canvas(int w, int h) : w(w), h(h) {
    dc.CreateCompatibleDC(nullptr);
    bitmap.CreateBitmap(w, h, 1, 32, nullptr);
    old = dc.SelectObject(&bitmap);
    dc.FillSolidRect(0, 0, w, h, kGround);
  }
  // Members are destroyed in reverse order, the bitmap before the context, so the bitmap is taken
  // out of the context here while both still exist.
  ~Canvas() { dc.SelectObject(old); }
  // Copies the surface through GetPixel, swapping the order of the colour bytes: a COLORREF holds
  // red lowest, a QRgb holds blue lowest.
  QImage Image() {
    QImage image(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const COLORREF c = dc.GetPixel(x, y);
        image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
      }
    return image;
  }
  int w, h;
  CDC dc;
  CBitmap bitmap;
  CBitmap* old = nullptr;
};

void Keep(const QImage& image, const char* name) {
  QDir().mkpath(QString::fromUtf8(KIT_ARTEFACTS) + QStringLiteral("/kit"));
  // Eight times the size, with Qt's default fast scaling, so single pixels stay sharp blocks in
  // the kept picture.
  image.scaled(image.size() * 8).save(QString::fromUtf8(KIT_ARTEFACTS) + QStringLiteral("/kit/") + QString::fromLatin1(name));
}

TEST(DrawEdge, RaisedAndSunkenRings) {
  // The four colours are system colour indexes for the two one-pixel rings: top and left, then
  // bottom and right, first of the outer ring and then of the inner one.
  struct Case {
    UINT edge;
    int outerTL, outerBR, innerTL, innerBR;
  } cases[] = {
      {EDGE_RAISED, COLOR_3DLIGHT, COLOR_3DDKSHADOW, COLOR_3DHILIGHT, COLOR_3DSHADOW},
      {EDGE_SUNKEN, COLOR_3DSHADOW, COLOR_3DHILIGHT, COLOR_3DDKSHADOW, COLOR_3DLIGHT},
      {EDGE_ETCHED, COLOR_3DSHADOW, COLOR_3DHILIGHT, COLOR_3DHILIGHT, COLOR_3DSHADOW},
  };
  for (const Case& c : cases) {
    Canvas canvas(12, 10);
    // One pixel of ground stays free around the rectangle. Right and bottom are exclusive, so the
    // outer ring runs from (1, 1) to (10, 8) and the inner one from (2, 2) to (9, 7).
    CRect r(1, 1, 11, 9);
    ASSERT_TRUE(DrawEdge(canvas.dc.GetSafeHdc(), &r, c.edge, BF_RECT | BF_ADJUST));
    EXPECT_EQ(r, CRect(3, 3, 9, 7)) << "adjusted inside both rings";
    CDC& dc = canvas.dc;
    EXPECT_EQ(dc.GetPixel(0, 0), kGround);
    EXPECT_EQ(dc.GetPixel(1, 1), GetSysColor(c.outerTL)) << c.edge;
    // The last pixel of the left side: the row below, (1, 8), already belongs to the bottom side.
    EXPECT_EQ(dc.GetPixel(1, 7), GetSysColor(c.outerTL)) << c.edge;
    EXPECT_EQ(dc.GetPixel(10, 1), GetSysColor(c.outerBR)) << "the far corners belong to bottom and right";
    EXPECT_EQ(dc.GetPixel(1, 8), GetSysColor(c.outerBR)) << c.edge;
    EXPECT_EQ(dc.GetPixel(10, 8), GetSysColor(c.outerBR)) << c.edge;
    EXPECT_EQ(dc.GetPixel(2, 2), GetSysColor(c.innerTL)) << c.edge;
    EXPECT_EQ(dc.GetPixel(9, 7), GetSysColor(c.innerBR)) << c.edge;
    EXPECT_EQ(dc.GetPixel(5, 5), kGround) << "no middle unless asked";
    if (c.edge == EDGE_RAISED) Keep(canvas.Image(), "edge-raised.png");
    if (c.edge == EDGE_SUNKEN) Keep(canvas.Image(), "edge-sunken.png");
  }
}

TEST(DrawEdge, SidesMiddleAndFlat) {
  Canvas canvas(10, 10);
  CRect r(0, 0, 10, 10);
  // One ring, on two sides only, with the middle filled.
  ASSERT_TRUE(DrawEdge(canvas.dc.GetSafeHdc(), &r, BDR_RAISEDINNER, BF_TOPLEFT | BF_MIDDLE));
  EXPECT_EQ(r, CRect(0, 0, 10, 10)) << "unchanged without BF_ADJUST";
  EXPECT_EQ(canvas.dc.GetPixel(0, 5), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(canvas.dc.GetPixel(9, 5), GetSysColor(COLOR_BTNFACE)) << "no right side: the face reaches the edge";
  EXPECT_EQ(canvas.dc.GetPixel(5, 9), GetSysColor(COLOR_BTNFACE));

  Canvas flat(6, 6);
  CRect f(0, 0, 6, 6);
  // EDGE_SUNKEN has two rings, but BF_FLAT replaces them with a single line, so BF_ADJUST moves
  // each side in by 1 and not by 2.
  ASSERT_TRUE(DrawEdge(flat.dc.GetSafeHdc(), &f, EDGE_SUNKEN, BF_RECT | BF_FLAT | BF_ADJUST));
  EXPECT_EQ(f, CRect(1, 1, 5, 5)) << "a flat edge is one line";
  EXPECT_EQ(flat.dc.GetPixel(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(flat.dc.GetPixel(5, 5), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_FALSE(DrawEdge(nullptr, &f, EDGE_RAISED, BF_RECT));
}

// The bounding box of the arrow's pixels (the text colour) and their count.
struct Glyph {
  QRect box;
  int pixels = 0;
  int widthOfTopRow = 0, widthOfBottomRow = 0;
};
// Finds the arrow by colour alone, so it holds only where nothing else in the picture has the same
// colour. The widths of the first and last rows tell which way the arrow points: the tip is the
// row one pixel wide.
Glyph ArrowOf(const QImage& image, COLORREF colour) {
  Glyph g;
  const QRgb c = qRgb(GetRValue(colour), GetGValue(colour), GetBValue(colour));
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if (image.pixel(x, y) == c) {
        // Uniting with the empty box of the start gives the pixel's own square, so the first hit
        // needs no special case.
        g.box = g.box.united(QRect(x, y, 1, 1));
        ++g.pixels;
      }
  // Without a hit the box has no rows to measure; the count stays 0, which the inactive arrow's
  // check relies on.
  if (g.box.isEmpty()) return g;
  for (int x = 0; x < image.width(); ++x) {
    // The comparison counts as 0 or 1, so the sum is the number of arrow pixels in the row.
    // QRect's bottom() is the last row inside the box, not the one after it.
    g.widthOfTopRow += image.pixel(x, g.box.top()) == c;
    g.widthOfBottomRow += image.pixel(x, g.box.bottom()) == c;
  }
  return g;
}

TEST(DrawFrameControl, ScrollArrowsPlainAndPushed) {
  const int side = 16;
  Canvas up(side, side), down(side, side), pushed(side, side), inactive(side, side);
  CRect r(0, 0, side, side);
  ASSERT_TRUE(DrawFrameControl(up.dc.GetSafeHdc(), &r, DFC_SCROLL, DFCS_SCROLLUP));
  ASSERT_TRUE(DrawFrameControl(down.dc.GetSafeHdc(), &r, DFC_SCROLL, DFCS_SCROLLDOWN));
  ASSERT_TRUE(DrawFrameControl(pushed.dc.GetSafeHdc(), &r, DFC_SCROLL, DFCS_SCROLLUP | DFCS_PUSHED));
  ASSERT_TRUE(DrawFrameControl(inactive.dc.GetSafeHdc(), &r, DFC_SCROLL, DFCS_SCROLLDOWN | DFCS_INACTIVE));
  // Drawing a control leaves the caller's rectangle as it was, so the four calls could share one.
  EXPECT_EQ(r, CRect(0, 0, side, side));
  const QImage u = up.Image(), d = down.Image(), p = pushed.Image(), n = inactive.Image();
  Keep(u, "scroll-up.png");
  Keep(d, "scroll-down.png");
  Keep(p, "scroll-up-pushed.png");
  Keep(n, "scroll-down-inactive.png");

  // Plain: a raised button face.
  EXPECT_EQ(up.dc.GetPixel(0, 0), GetSysColor(COLOR_3DLIGHT));
  EXPECT_EQ(up.dc.GetPixel(1, 1), GetSysColor(COLOR_3DHILIGHT));
  EXPECT_EQ(up.dc.GetPixel(side - 1, side - 1), GetSysColor(COLOR_3DDKSHADOW));
  EXPECT_EQ(up.dc.GetPixel(side - 2, side - 2), GetSysColor(COLOR_3DSHADOW));
  EXPECT_EQ(up.dc.GetPixel(3, 3), GetSysColor(COLOR_BTNFACE));

  const Glyph gu = ArrowOf(u, GetSysColor(COLOR_BTNTEXT));
  const Glyph gd = ArrowOf(d, GetSysColor(COLOR_BTNTEXT));
  ASSERT_GT(gu.pixels, 3);
  EXPECT_EQ(gu.pixels, gd.pixels);
  EXPECT_EQ(gu.widthOfTopRow, 1) << "up points up";
  EXPECT_GT(gu.widthOfBottomRow, 1);
  EXPECT_EQ(gd.widthOfBottomRow, 1) << "down points down";
  // An arrow cannot always sit exactly on the middle of an even side; for 16 pixels a centre from
  // 7 to 9 passes.
  EXPECT_LE(std::abs(gu.box.center().x() - side / 2), 1) << "centred";
  EXPECT_LE(std::abs(gu.box.center().y() - side / 2), 1);

  // Pushed: a flat shadow frame and the arrow one pixel down and right.
  EXPECT_EQ(pushed.dc.GetPixel(0, 0), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(pushed.dc.GetPixel(side - 1, side - 1), GetSysColor(COLOR_BTNSHADOW));
  EXPECT_EQ(pushed.dc.GetPixel(1, 1), GetSysColor(COLOR_BTNFACE));
  const Glyph gp = ArrowOf(p, GetSysColor(COLOR_BTNTEXT));
  // Comparing whole boxes checks the shift and also that the arrow kept its size.
  EXPECT_EQ(gp.box, gu.box.translated(1, 1));

  // Inactive: no arrow in the text colour, an etched grey one instead.
  EXPECT_EQ(ArrowOf(n, GetSysColor(COLOR_BTNTEXT)).pixels, 0);
  // Counts shadow pixels only inside the box of the active down arrow, which leaves the shadow
  // lines of the button's edge out.
  int grey = 0;
  const COLORREF shadow = GetSysColor(COLOR_3DSHADOW);
  for (int y = gd.box.top(); y <= gd.box.bottom(); ++y)
    for (int x = gd.box.left(); x <= gd.box.right(); ++x) grey += inactive.dc.GetPixel(x, y) == shadow;
  EXPECT_EQ(grey, gd.pixels) << "the grey arrow is whole, where the black one would be";

  EXPECT_FALSE(DrawFrameControl(up.dc.GetSafeHdc(), &r, DFC_CAPTION, 0)) << "captions are not drawn here";
  EXPECT_FALSE(DrawFrameControl(up.dc.GetSafeHdc(), &r, DFC_BUTTON, 0x0004))
      << "of the buttons only check boxes are drawn here";
}

// Check boxes: a sunken square on the window colour, ticked in the text
// colour when checked, ticked grey on the face colour in the third state.
TEST(DrawFrameControl, CheckBoxesPlainTickedAndThirdState) {
  // Draws a box over a full 16 x 16 bitmap and returns how many pixels have each colour, so the
  // checks need not know the exact shape of the tick.
  auto boxOf = [](UINT state) {
    CDC dc;
    EXPECT_TRUE(dc.CreateCompatibleDC(nullptr));
    CBitmap bmp;
    EXPECT_TRUE(bmp.CreateBitmap(16, 16, 1, 32, nullptr));
    dc.SelectObject(&bmp);
    dc.FillSolidRect(0, 0, 16, 16, RGB(255, 0, 255));
    RECT r{0, 0, 16, 16};
    EXPECT_TRUE(DrawFrameControl(dc.GetSafeHdc(), &r, DFC_BUTTON, state));
    std::map<COLORREF, int> counts;
    for (int y = 0; y < 16; ++y)
      for (int x = 0; x < 16; ++x) ++counts[dc.GetPixel(x, y)];
    return counts;
  };
  const COLORREF window = GetSysColor(COLOR_WINDOW), text = GetSysColor(COLOR_WINDOWTEXT);
  // These maps are not const because operator[] adds a missing colour with the count 0, which is
  // the answer the checks want for a colour that was not drawn.
  auto plain = boxOf(DFCS_BUTTONCHECK);
  auto ticked = boxOf(DFCS_BUTTONCHECK | DFCS_CHECKED);
  auto third = boxOf(DFCS_BUTTON3STATE | DFCS_CHECKED);
  EXPECT_EQ(plain[RGB(255, 0, 255)], 0) << "the whole square is drawn";
  EXPECT_EQ(ticked[RGB(255, 0, 255)], 0);
  // The bound leaves room for the edge: two rings around 16 x 16 would leave 12 * 12 = 144 pixels.
  EXPECT_GE(plain[window], 100) << "an empty box inside the edge";
  EXPECT_EQ(plain[text], 0);
  EXPECT_GT(ticked[text], 10) << "the tick";
  // The tick lies on the window colour, so it must take pixels away from it.
  EXPECT_LT(ticked[window], plain[window]);
  EXPECT_GT(third[GetSysColor(COLOR_3DFACE)], 50) << "the third state's face";
  // The third state is ticked too, but in grey, so no pixel may have the text colour.
  EXPECT_EQ(third[text], 0);
}

}  // namespace
