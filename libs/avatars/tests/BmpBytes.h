// Test helpers: Windows bitmap files built and read field by field from the
// file layout, independently of the library's own writer.
#pragma once

#include <cstdint>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

namespace bmptest {

using Bytes = std::vector<unsigned char>;

// Low byte first, as bitmap files store their numbers: 0x0102 becomes 02 01.
inline void U16(Bytes& b, unsigned v) {
  b.push_back(v & 0xFF);
  b.push_back((v >> 8) & 0xFF);
}
inline void U32(Bytes& b, uint32_t v) {
  U16(b, v & 0xFFFF);
  U16(b, v >> 16);
}
// No bounds check: the caller makes sure that at + 3 lies within the data. The top byte is widened
// to unsigned before its shift, since 0x80 or more shifted by 24 would not fit a signed int.
inline uint32_t Get32(const Bytes& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}
inline unsigned Get16(const Bytes& b, size_t at) { return b[at] | (b[at + 1] << 8); }

// 0x00RRGGBB per pixel, (x, y) with y from the top.
using PixelFn = std::function<uint32_t(int x, int y)>;

// Writes the 14-byte file header and the 40-byte info header, 54 bytes together, with the palette
// and then the pixels to follow. A 32 x 32 picture at 24 bits has 96 * 32 = 3072 pixel bytes and a
// file size of 3126.
inline void Headers(Bytes& b, int w, int h, unsigned bpp, uint32_t paletteBytes, uint32_t pixelBytes) {
  b.push_back('B');
  b.push_back('M');
  U32(b, 54 + paletteBytes + pixelBytes);
  U32(b, 0);
  U32(b, 54 + paletteBytes);
  U32(b, 40);
  U32(b, w);
  U32(b, h);
  U16(b, 1);
  U16(b, bpp);
  U32(b, 0);
  U32(b, pixelBytes);
  U32(b, 2835);
  U32(b, 2835);
  U32(b, bpp == 8 ? 256 : 0);
  U32(b, 0);
}

inline Bytes Bmp24(int w, int h, const PixelFn& pixel) {
  // Rows are padded to a multiple of four bytes: a width of 3 needs 9 bytes and takes 12.
  const uint32_t stride = (w * 3 + 3) & ~3;
  Bytes b;
  Headers(b, w, h, 24, 0, stride * h);
  // A positive height means the bottom row is stored first, so y runs downwards while `pixel`
  // still counts from the top.
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) {
      const uint32_t p = pixel(x, y);
      b.push_back(p & 0xFF);
      b.push_back((p >> 8) & 0xFF);
      b.push_back((p >> 16) & 0xFF);
    }
    for (uint32_t pad = w * 3; pad < stride; ++pad) b.push_back(0);
  }
  return b;
}

// An 8-bit palette picture: palette entry i is grey level i, pixel index from `index`.
inline Bytes Bmp8(int w, int h, const std::function<unsigned char(int, int)>& index) {
  const uint32_t stride = (w + 3) & ~3;
  Bytes b;
  // The palette takes 256 entries of 4 bytes, 1024 in all.
  Headers(b, w, h, 8, 1024, stride * h);
  for (int i = 0; i < 256; ++i) {
    b.push_back(i);
    b.push_back(i);
    b.push_back(i);
    b.push_back(0);
  }
  for (int y = h - 1; y >= 0; --y) {
    for (int x = 0; x < w; ++x) b.push_back(index(x, y));
    for (uint32_t pad = w; pad < stride; ++pad) b.push_back(0);
  }
  return b;
}

// `ok` is set last, after all checks have passed and the pixels are filled. After a refusal
// `pixels` is empty and At must not be called, though header fields read before the refusal keep
// their values.
struct Parsed {
  bool ok = false;
  int width = 0;
  int height = 0;  // as stored: positive means bottom-up
  unsigned bpp = 0;
  uint32_t compression = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB, top row first (24-bit files only)
  uint32_t At(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
};

inline Parsed Parse(const Bytes& b) {
  Parsed p;
  // The length check comes first because the reads below use fixed offsets within the 54 header
  // bytes.
  if (b.size() < 54 || b[0] != 'B' || b[1] != 'M' || Get32(b, 14) != 40) return p;
  p.width = static_cast<int32_t>(Get32(b, 18));
  p.height = static_cast<int32_t>(Get32(b, 22));
  p.bpp = Get16(b, 28);
  p.compression = Get32(b, 30);
  if (p.bpp != 24 || p.height <= 0 || p.width <= 0) return p;
  const uint32_t offset = Get32(b, 10);
  const uint32_t stride = (p.width * 3 + 3) & ~3;
  // The size in the header must match the data exactly, and all rows must fit behind the pixel
  // offset, so the loop below stays within the data.
  if (Get32(b, 2) != b.size() || b.size() < offset + stride * p.height) return p;
  p.pixels.resize(static_cast<size_t>(p.width) * p.height);
  for (int row = 0; row < p.height; ++row) {
    // Turns the stored order round: with 120 rows, stored row 0 becomes y = 119.
    const int y = p.height - 1 - row;
    for (int x = 0; x < p.width; ++x) {
      const size_t at = offset + row * stride + x * 3;
      p.pixels[static_cast<size_t>(y) * p.width + x] = b[at] | (b[at + 1] << 8) | (b[at + 2] << 16);
    }
  }
  p.ok = true;
  return p;
}

// A file that cannot be opened gives no bytes, which Parse then refuses.
inline Bytes ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

inline void WriteFile(const std::string& path, const Bytes& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

inline void WriteFile(const std::string& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

}  // namespace bmptest
