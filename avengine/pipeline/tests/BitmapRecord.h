// A video media-type record with a bitmap header block written byte by byte
// in the little-endian BITMAPINFOHEADER layout (and the four zero bytes after
// it), for the effect and media process tests.
#pragma once

#include <cstdint>
#include <vector>

#include "avengine/devices/CodecBase.h"

namespace mevo::bitmaptest {

class BitmapRecord {
 public:
  BitmapRecord(int32_t width, int32_t height, uint32_t imageBytes) {
    Put32(0, 40);
    Put32(4, static_cast<uint32_t>(width));
    Put32(8, static_cast<uint32_t>(height));
    block_[12] = 1;   // planes
    block_[14] = 24;  // bits per pixel
    Put32(20, imageBytes);
    record_.majorKind = 3;
    record_.formatKind = kFormatKindBitmap;
    record_.formatSize = sizeof block_;
    record_.format = block_;
  }
  BitmapRecord(const BitmapRecord&) = delete;
  BitmapRecord& operator=(const BitmapRecord&) = delete;

  const CodecMediaType* get() const { return &record_; }
  CodecMediaType* get() { return &record_; }

 private:
  void Put32(int at, uint32_t v) {
    for (int i = 0; i < 4; ++i) block_[at + i] = static_cast<uint8_t>(v >> (8 * i));
  }

  uint8_t block_[44] = {};
  CodecMediaType record_;
};

// A frame whose every byte differs from its neighbours, so a shifted or
// partial copy shows.
inline std::vector<uint8_t> PatternFrame(size_t bytes, uint8_t seed) {
  std::vector<uint8_t> frame(bytes);
  for (size_t i = 0; i < bytes; ++i) frame[i] = static_cast<uint8_t>(i * 7 + seed + (i >> 8));
  return frame;
}

}  // namespace mevo::bitmaptest
