#include "game/tablebase/BitmapRegion.h"

#include <QImage>
#include <QRect>
#include <QRegion>
#include <algorithm>
#include <vector>

namespace tablekit {

namespace {

// How far a colour value may lie from the key's and still count as the key.
constexpr int kKeyBand = 0x30;
// Runs are joined to the result in batches of this many rectangles, so
// that a busy picture never needs one huge list.
constexpr size_t kBatch = 2000;

struct Band {
  int low, high;
  bool Holds(int v) const { return v >= low && v <= high; }
};

Band BandAround(int key) { return Band{std::max(0, key - kKeyBand), std::min(255, key + kKeyBand)}; }

}  // namespace

HRGN BitmapToRegion(HBITMAP bitmap) {
  if (!bitmap || bitmap->image.isNull()) return nullptr;
  // A 32-bit copy to read the pixels from.
  const QImage pixels = bitmap->image.convertToFormat(QImage::Format_RGB32);
  const int w = pixels.width(), h = pixels.height();
  if (w <= 0 || h <= 0) return nullptr;

  const QRgb key = pixels.pixel(0, 0);
  const Band red = BandAround(qRed(key)), green = BandAround(qGreen(key)), blue = BandAround(qBlue(key));
  auto transparent = [&](QRgb p) { return red.Holds(qRed(p)) && green.Holds(qGreen(p)) && blue.Holds(qBlue(p)); };

  QRegion result;
  std::vector<QRect> batch;
  batch.reserve(kBatch);
  // The rows' runs come sorted by row, then by column, never touching: the
  // order a region's rectangle list keeps.
  auto flush = [&] {
    if (batch.empty()) return;
    QRegion part;
    part.setRects(batch.data(), static_cast<int>(batch.size()));
    result = result.united(part);
    batch.clear();
  };
  for (int y = 0; y < h; ++y) {
    const auto* row = reinterpret_cast<const QRgb*>(pixels.constScanLine(y));
    int x = 0;
    while (x < w) {
      if (transparent(row[x])) {
        ++x;
        continue;
      }
      const int start = x;
      while (x < w && !transparent(row[x])) ++x;
      batch.emplace_back(start, y, x - start, 1);
      if (batch.size() == kBatch) flush();
    }
  }
  flush();

  HRGN region = ::CreateRectRgn(0, 0, 0, 0);
  if (region) plat::ui::SetRegion(region, result);
  return region;
}

}  // namespace tablekit
