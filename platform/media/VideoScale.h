// Scales and converts one picture into a frame of the system's format: 24-bit
// BGR, rows bottom-up, exactly width × height × 3 bytes. The picture passes
// through a scratch area of the scaler's own, so nothing is ever written to
// the frame outside those bytes, whatever the picture's size. Used by one
// thread at a time; the owner (a converter or a decoder) keeps it.
#pragma once

#include <cstdint>
#include <vector>

extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}

namespace plat::media {

class VideoScaler {
 public:
  VideoScaler() = default;
  ~VideoScaler();
  VideoScaler(const VideoScaler&) = delete;
  VideoScaler& operator=(const VideoScaler&) = delete;

  // `planes`/`strides` describe a `srcWidth` × `srcHeight` picture of format
  // `format`; `fullRange` marks YUV whose levels span 0 ... 255 (JPEG). False,
  // with `out` untouched, when the picture cannot be converted.
  bool ToBgrBottomUp(const uint8_t* const planes[4], const int strides[4], AVPixelFormat format,
                     int srcWidth, int srcHeight, bool fullRange, uint8_t* out, int outWidth,
                     int outHeight);

 private:
  SwsContext* m_ctx = nullptr;
  AVPixelFormat m_format = AV_PIX_FMT_NONE;
  int m_srcWidth = 0, m_srcHeight = 0, m_outWidth = 0, m_outHeight = 0;
  bool m_fullRange = false;
  std::vector<uint8_t> m_scratch;
};

// The filter every picture conversion of the video layer uses.
constexpr int kVideoScaleFlags = SWS_BILINEAR;

}  // namespace plat::media
