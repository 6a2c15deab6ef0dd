/*
 * Checks the colour scaling and the grey and dark icon makers on a tiny icon whose pixels cover a
 * chosen colour, black, transparency and white. The icon tests build a source, derive a new icon
 * from it and read single pixels back. The expected numbers pin truncation, not rounding. The
 * derived icon is a handle of its own, so both have to be destroyed.
 */
#include <gtest/gtest.h>

#include <QImage>

#include "client/chatui/controls/ButtonIcons.h"

namespace {

using chatcontrols::MakeDarkIcon;
using chatcontrols::MakeGreyIcon;
using chatcontrols::ScaleColor;

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// A 4x4 icon: (0,0) is `colour`, (1,0) black, (2,0) transparent, the rest white.
HICON TestIcon(COLORREF colour) {
  QImage image(4, 4, QImage::Format_ARGB32);
  image.fill(Qt::white);
  image.setPixelColor(0, 0, Q(colour));
  image.setPixelColor(1, 0, Qt::black);
  image.setPixelColor(2, 0, QColor(0, 0, 0, 0));
  return plat::ui::IconFromImage(image);
}

QRgb At(HICON icon, int x, int y) {
  // The conversion to ARGB32 gives plain, unpremultiplied values, so a result can be compared with
  // qRgb, whose alpha is 255.
  return plat::ui::QImageOf(icon).convertToFormat(QImage::Format_ARGB32).pixel(x, y);
}

TEST(ButtonIcons, ScaleColorTruncatesAndIgnoresFactorsOutsideTheRange) {
  struct Case {
    COLORREF in;
    double factor;
    COLORREF out;
  } cases[] = {
      {RGB(200, 100, 52), 0.25, RGB(150, 75, 39)},  // 52 - 13 = 39
      {RGB(3, 5, 7), 0.5, RGB(1, 2, 3)},             // 1.5, 2.5, 3.5 truncated
      {RGB(255, 255, 255), 1.0, RGB(0, 0, 0)},
      {RGB(10, 20, 30), 0.0, RGB(10, 20, 30)},
      {RGB(10, 20, 30), -0.5, RGB(10, 20, 30)},
      {RGB(10, 20, 30), 1.5, RGB(10, 20, 30)},
  };
  // The factor is the share taken away: 200 at 0.25 loses 50 and gives 150. 1.0 still counts and
  // gives black, while 1.5 and -0.5 leave the colour as it was.
  for (const Case& c : cases) EXPECT_EQ(ScaleColor(c.in, c.factor), c.out) << c.factor;
}

TEST(ButtonIcons, GreyIconTruncatesAndKeepsBlackAndTransparency) {
  HICON icon = TestIcon(RGB(200, 100, 50));
  HICON grey = MakeGreyIcon(icon);
  ASSERT_NE(grey, nullptr);
  EXPECT_EQ(qRgb(qRed(At(grey, 0, 0)), qGreen(At(grey, 0, 0)), qBlue(At(grey, 0, 0))), qRgb(124, 124, 124))
      << "59.8 + 58.7 + 5.7 = 124.2";
  // The whole value is compared here, so black must also stay fully opaque.
  EXPECT_EQ(At(grey, 1, 0), qRgb(0, 0, 0));
  EXPECT_EQ(qAlpha(At(grey, 2, 0)), 0);
  EXPECT_EQ(At(grey, 3, 3), qRgb(255, 255, 255)) << "0.299 + 0.587 + 0.114 of 255 is 255";
  EXPECT_EQ(At(icon, 0, 0), qRgb(200, 100, 50)) << "the source is left alone";
  DestroyIcon(grey);
  DestroyIcon(icon);
}

TEST(ButtonIcons, DarkIconIsAQuarterDarker) {
  HICON icon = TestIcon(RGB(200, 100, 52));
  HICON dark = MakeDarkIcon(icon);
  ASSERT_NE(dark, nullptr);
  EXPECT_EQ(At(dark, 0, 0), qRgb(150, 75, 39));
  EXPECT_EQ(At(dark, 1, 0), qRgb(0, 0, 0));
  EXPECT_EQ(At(dark, 3, 3), qRgb(191, 191, 191)) << "255 - 63.75 truncated";
  EXPECT_EQ(MakeDarkIcon(nullptr), nullptr);
  DestroyIcon(dark);
  DestroyIcon(icon);
}

}  // namespace
