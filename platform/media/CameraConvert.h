// Turns the raw buffers of a V4L2 camera into frames of the format asked for
// (24-bit BGR, rows bottom-up, width × height × 3 bytes), scaling on the way:
// YUYV, MJPEG (decoded with libavcodec), RGB24 and BGR24. Used by one capture
// thread; the stream that owns the device owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace plat::media {

class CameraConverter {
 public:
  enum class Source { kYuyv, kMjpeg, kRgb24, kBgr24 };

  CameraConverter();
  ~CameraConverter();
  CameraConverter(const CameraConverter&) = delete;
  CameraConverter& operator=(const CameraConverter&) = delete;

  // The device's buffers: format, size and bytes per line (0: rows packed);
  // the frame wanted: `outWidth` × `outHeight`. False when it cannot be done.
  bool Setup(Source source, int srcWidth, int srcHeight, int srcStride, int outWidth,
             int outHeight);

  // Bytes of one frame out: outWidth × outHeight × 3.
  size_t FrameBytes() const;

  // Converts one buffer of `length` bytes into `out` (FrameBytes() bytes).
  // False, with `out` untouched, for a raw buffer shorter than one picture or
  // an MJPEG buffer that does not decode.
  bool Convert(const uint8_t* data, size_t length, uint8_t* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace plat::media
