/*
 * Copies pixels between a bitmap's QImage and flat bottom-up 32-bit buffers, and blends a small
 * overlay into such a buffer. Reading clears the top byte, blending compares and writes values in
 * that form, and writing back sets the byte to 0xFF. No state is kept between calls.
 */
#include "avengine/devices/BitmapPixels.h"

#include <algorithm>
#include <new>

namespace mevo {

std::unique_ptr<uint32_t[]> ReadBitmapPixels(HDC, HBITMAP bitmap, int width, int height, int* linesRead) {
  if (linesRead) *linesRead = 0;
  if (!bitmap || width <= 0 || height <= 0) return nullptr;
  const size_t count = static_cast<size_t>(width) * static_cast<size_t>(height);
  // The trailing () zeroes the buffer, since the loops below fill only its overlap with the
  // bitmap.
  std::unique_ptr<uint32_t[]> pixels(new (std::nothrow) uint32_t[count]());
  if (!pixels) return nullptr;
  const QImage& image = bitmap->image;
  const int lines = std::min(height, image.height());
  const int columns = std::min(width, image.width());
  // Bottom-up: line 0 of the buffer is the bitmap's last row.
  for (int line = 0; line < lines; ++line) {
    const auto* src = reinterpret_cast<const QRgb*>(image.constScanLine(image.height() - 1 - line));
    uint32_t* dst = pixels.get() + static_cast<size_t>(line) * width;
    // With the top byte left in, BlendOverlay's whole-value comparisons with olive and teal would
    // never match.
    for (int x = 0; x < columns; ++x) dst[x] = src[x] & 0x00FFFFFFu;
  }
  if (linesRead) *linesRead = lines;
  return pixels;
}

int WriteBitmapPixels(HDC, HBITMAP bitmap, int width, int height, const void* pixels, int lines) {
  if (!bitmap || !pixels || width <= 0 || height <= 0 || lines <= 0) return 0;
  QImage& image = bitmap->image;
  lines = std::min({lines, height, image.height()});
  const int columns = std::min(width, image.width());
  const auto* src = static_cast<const uint32_t*>(pixels);
  for (int line = 0; line < lines; ++line) {
    auto* dst = reinterpret_cast<QRgb*>(image.scanLine(image.height() - 1 - line));
    // Source rows lie `width` pixels apart even when the bitmap is narrower and fewer columns are
    // copied.
    const uint32_t* row = src + static_cast<size_t>(line) * width;
    for (int x = 0; x < columns; ++x) dst[x] = row[x] | 0xFF000000u;
  }
  return lines;
}

void BlendOverlay(uint32_t* pixels, int width, int height, const uint32_t* overlay, int overlayWidth,
                  int overlayHeight, int x, int y, int weight) {
  if (!pixels || !overlay || width <= 0 || height <= 0 || overlayWidth <= 0 || overlayHeight <= 0) return;
  // The overlay's top-left pixel is its last row's first.
  const uint32_t key = overlay[static_cast<size_t>(overlayHeight - 1) * overlayWidth];
  // Clamping keeps 255 - weight from wrapping when it becomes unsigned.
  weight = std::clamp(weight, 0, 255);
  const uint32_t keep = static_cast<uint32_t>(255 - weight);
  for (int j = 0; j < overlayHeight; ++j) {
    const int ty = y + j;
    // Rows outside the picture are skipped one by one, so `y` may be negative.
    if (ty < 0 || ty >= height) continue;
    const uint32_t* src = overlay + static_cast<size_t>(overlayHeight - 1 - j) * overlayWidth;
    uint32_t* dst = pixels + static_cast<size_t>(height - 1 - ty) * width;
    for (int i = 0; i < overlayWidth; ++i) {
      const int tx = x + i;
      const uint32_t o = src[i];
      if (tx < 0 || tx >= width || o == key || o == kOverlayOlive || o == kOverlayTeal) continue;
      const uint32_t d = dst[tx];
      uint32_t out = 0;
      for (int shift = 0; shift <= 16; shift += 8) {
        const uint32_t ob = (o >> shift) & 0xFFu;
        const uint32_t db = (d >> shift) & 0xFFu;
        // The two weights sum to 255, so a byte cannot spill into its neighbour: overlay 200 over
        // 50 at weight 100 gives 27750 / 255 = 108.
        out |= ((ob * static_cast<uint32_t>(weight) + db * keep) / 255u) << shift;
      }
      dst[tx] = out;
    }
  }
}

}  // namespace mevo
