/*
 * Builds a complete 24-bit bitmap file in memory, then stores it on disk in one write. A null
 * image encodes to an empty vector, and the writer stops on that before it opens the path.
 */
#include "libs/avatars/BmpWriter.h"

#include <cstdio>

namespace visagio {

namespace {

void Put16(std::vector<unsigned char>& out, unsigned v) {
  out.push_back(static_cast<unsigned char>(v & 0xFF));
  out.push_back(static_cast<unsigned char>((v >> 8) & 0xFF));
}

// Low half first, so the bytes are little-endian: 54 (0x36) goes out as 36 00 00 00.
void Put32(std::vector<unsigned char>& out, unsigned long v) {
  Put16(out, static_cast<unsigned>(v & 0xFFFF));
  Put16(out, static_cast<unsigned>((v >> 16) & 0xFFFF));
}

constexpr unsigned kHeaderBytes = 14 + 40;

}  // namespace

std::vector<unsigned char> EncodeBmp24(const QImage& image) {
  std::vector<unsigned char> out;
  if (image.isNull()) return out;
  // Gives one 32-bit QRgb per pixel, which the row cast below relies on.
  const QImage rgb = image.convertToFormat(QImage::Format_RGB32);
  const unsigned width = static_cast<unsigned>(rgb.width());
  const unsigned height = static_cast<unsigned>(rgb.height());
  // Rounds a row up to a multiple of 4: width 5 needs 15 bytes, (15 + 3) & ~3 gives 16, so one
  // zero byte ends each row.
  const unsigned stride = (width * 3 + 3) & ~3u;
  const unsigned long pixelBytes = static_cast<unsigned long>(stride) * height;
  out.reserve(kHeaderBytes + pixelBytes);
  // BITMAPFILEHEADER
  out.push_back('B');
  out.push_back('M');
  Put32(out, kHeaderBytes + pixelBytes);
  Put16(out, 0);
  Put16(out, 0);
  Put32(out, kHeaderBytes);
  // BITMAPINFOHEADER: positive height, so the rows run bottom-up.
  Put32(out, 40);
  Put32(out, width);
  Put32(out, height);
  Put16(out, 1);
  Put16(out, 24);
  Put32(out, 0);  // BI_RGB
  Put32(out, pixelBytes);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  Put32(out, 0);
  // The test comes before the decrement, so y runs from height - 1 down to 0 without the unsigned
  // counter wrapping inside the loop.
  for (unsigned y = height; y-- > 0;) {
    const QRgb* row = reinterpret_cast<const QRgb*>(rgb.constScanLine(static_cast<int>(y)));
    for (unsigned x = 0; x < width; ++x) {
      out.push_back(static_cast<unsigned char>(qBlue(row[x])));
      out.push_back(static_cast<unsigned char>(qGreen(row[x])));
      out.push_back(static_cast<unsigned char>(qRed(row[x])));
    }
    for (unsigned pad = width * 3; pad < stride; ++pad) out.push_back(0);
  }
  return out;
}

bool WriteBmp24(const QImage& image, const std::string& nativePath) {
  const std::vector<unsigned char> bytes = EncodeBmp24(image);
  if (bytes.empty()) return false;
  std::FILE* f = std::fopen(nativePath.c_str(), "wb");
  if (!f) return false;
  const bool written = std::fwrite(bytes.data(), 1, bytes.size(), f) == bytes.size();
  // Closing flushes buffered bytes, so a failure here also means an incomplete file, which is
  // removed.
  const bool closed = std::fclose(f) == 0;
  if (!(written && closed)) std::remove(nativePath.c_str());
  return written && closed;
}

}  // namespace visagio
