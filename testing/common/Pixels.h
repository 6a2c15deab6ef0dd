// Colour checks on rendered windows.
#pragma once

#include <QImage>
#include <QRect>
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

}  // namespace testing_support
