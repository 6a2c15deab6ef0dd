// Colour checks on rendered windows.
#pragma once

#include <QImage>
#include <QRect>
#include <algorithm>
#include <cstdlib>

namespace testing_support {

// How many pixels of `rect` (clipped to the image) are within `tolerance` of
// `colour` in each of red, green and blue.
inline int PixelsNear(const QImage& image, const QRect& rect, QRgb colour, int tolerance) {
  int n = 0;
  const QRect area = rect.intersected(image.rect());
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x) {
      const QRgb p = image.pixel(x, y);
      if (std::abs(qRed(p) - qRed(colour)) <= tolerance && std::abs(qGreen(p) - qGreen(colour)) <= tolerance &&
          std::abs(qBlue(p) - qBlue(colour)) <= tolerance)
        ++n;
    }
  return n;
}

// Pixels of the middle half of a rendered picture button that stand out from
// the button's own face at the same height (its pictures are shaded from top
// to bottom): a glyph or a caption drawn on it.
inline int MarkPixels(const QImage& button) {
  int n = 0;
  const int w = button.width(), h = button.height();
  if (w < 8 || h < 8) return 0;
  for (int y = h / 4; y < h * 3 / 4; ++y) {
    const QRgb edge = button.pixel(3, y);
    for (int x = w / 4; x < w * 3 / 4; ++x) {
      const QRgb p = button.pixel(x, y);
      if (std::abs(qRed(p) - qRed(edge)) + std::abs(qGreen(p) - qGreen(edge)) + std::abs(qBlue(p) - qBlue(edge)) > 90)
        ++n;
    }
  }
  return n;
}

// Pixels in which the middle halves of two rendered buttons differ.
inline int MiddleDifferences(const QImage& a, const QImage& b) {
  int n = 0;
  const int w = std::min(a.width(), b.width()), h = std::min(a.height(), b.height());
  for (int y = h / 4; y < h * 3 / 4; ++y)
    for (int x = w / 4; x < w * 3 / 4; ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      if (std::abs(qRed(p) - qRed(q)) > 30 || std::abs(qGreen(p) - qGreen(q)) > 30 || std::abs(qBlue(p) - qBlue(q)) > 30)
        ++n;
    }
  return n;
}

}  // namespace testing_support
