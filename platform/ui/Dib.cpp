/*
 * Unpacks an uncompressed DIB pixel by pixel into a newly allocated QImage that does not refer to
 * the caller's buffer.
 */
#include "platform/ui/Dib.h"

#include <cstdlib>

namespace plat::ui {

QImage ImageFromDib(const BITMAPINFO* info, const void* bits) {
  if (!info || !bits) return QImage();
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const int bpp = h.biBitCount;
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biCompression != BI_RGB) return QImage();
  if (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32) return QImage();
  const int w = h.biWidth;
  const int rows = std::abs(h.biHeight);
  const bool bottomUp = h.biHeight > 0;
  // Row padding counts: 3 pixels at 24 bits are 9 bytes but take 12. The buffer must hold stride
  // times rows bytes.
  const size_t stride = DibStride(h.biWidth, h.biBitCount);
  QImage img(w, rows, QImage::Format_RGB32);
  if (img.isNull()) return QImage();
  // A count of 0 stands for the full 256 entries.
  const int colours = (bpp == 8) ? (h.biClrUsed == 0 || h.biClrUsed > 256 ? 256 : static_cast<int>(h.biClrUsed)) : 0;
  const auto* src = static_cast<const BYTE*>(bits);
  for (int y = 0; y < rows; ++y) {
    // With 3 bottom-up rows, y = 0 reads stored row 2.
    const BYTE* row = src + stride * static_cast<size_t>(bottomUp ? rows - 1 - y : y);
    auto* out = reinterpret_cast<QRgb*>(img.scanLine(y));
    for (int x = 0; x < w; ++x) {
      switch (bpp) {
        case 8: {
          const int i = row[x];
          // An index past the palette turns black, so the table is not overrun.
          if (i < colours) {
            const RGBQUAD* table = info->bmiColors;
            const RGBQUAD& q = table[i];
            out[x] = qRgb(q.rgbRed, q.rgbGreen, q.rgbBlue);
          } else {
            out[x] = qRgb(0, 0, 0);
          }
          break;
        }
        case 16: {
          const unsigned v = row[2 * x] | (row[2 * x + 1] << 8);
          const int r = (v >> 10) & 31, g = (v >> 5) & 31, b = v & 31;
          // Repeating the top bits below spans the full range: 31 gives 248 | 7 = 255.
          out[x] = qRgb((r << 3) | (r >> 2), (g << 3) | (g >> 2), (b << 3) | (b >> 2));
          break;
        }
        case 24:
          out[x] = qRgb(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
          break;
        default:
          // The fourth byte is ignored; qRgb makes the pixel opaque.
          out[x] = qRgb(row[4 * x + 2], row[4 * x + 1], row[4 * x]);
          break;
      }
    }
  }
  return img;
}

}  // namespace plat::ui
