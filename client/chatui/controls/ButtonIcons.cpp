/*
 * Recolours icons pixel by pixel: MapIcon walks a copy of the icon's image, and both public makers
 * hand it the colour rule to apply.
 */
#include "client/chatui/controls/ButtonIcons.h"

#include <QImage>

namespace chatcontrols {

COLORREF ScaleColor(COLORREF colour, double factor) {
  if (factor <= 0.0 || factor > 1.0) return colour;
  // The cast drops the fraction: c = 5 with factor 0.25 gives 3.75, stored as 3.
  auto scale = [factor](int c) { return static_cast<int>(c - factor * c); };
  return RGB(scale(GetRValue(colour)), scale(GetGValue(colour)), scale(GetBValue(colour)));
}

namespace {

template <class F>
HICON MapIcon(HICON icon, F map) {
  if (!icon) return nullptr;
  // ARGB32 keeps colours unmultiplied by alpha, so a pixel's colour can change while its alpha is
  // put back as read.
  QImage image = plat::ui::QImageOf(icon).convertToFormat(QImage::Format_ARGB32);
  if (image.isNull()) return nullptr;
  for (int y = 0; y < image.height(); ++y) {
    auto* line = reinterpret_cast<QRgb*>(image.scanLine(y));
    for (int x = 0; x < image.width(); ++x) {
      const QRgb p = line[x];
      const COLORREF c = RGB(qRed(p), qGreen(p), qBlue(p));
      if (c == 0) continue;  // black stays black
      const COLORREF m = map(c);
      line[x] = qRgba(GetRValue(m), GetGValue(m), GetBValue(m), qAlpha(p));
    }
  }
  return plat::ui::IconFromImage(image);
}

}  // namespace

HICON MakeGreyIcon(HICON icon) {
  return MapIcon(icon, [](COLORREF c) {
    const int g = static_cast<int>(0.299 * GetRValue(c) + 0.587 * GetGValue(c) + 0.114 * GetBValue(c));
    return RGB(g, g, g);
  });
}

HICON MakeDarkIcon(HICON icon) {
  return MapIcon(icon, [](COLORREF c) { return ScaleColor(c, 0.25); });
}

}  // namespace chatcontrols
