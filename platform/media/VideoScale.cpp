#include "platform/media/VideoScale.h"

#include <cstring>

#include "platform/media/VideoLog.h"

namespace plat::media {
namespace {

// The JPEG variants of the planar formats are the same layouts at full range;
// libswscale wants the plain format and the range said separately.
AVPixelFormat PlainFormat(AVPixelFormat f, bool& fullRange) {
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: fullRange = true; return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: fullRange = true; return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: fullRange = true; return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: fullRange = true; return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: fullRange = true; return AV_PIX_FMT_YUV411P;
    default: return f;
  }
}

}  // namespace

VideoScaler::~VideoScaler() { sws_freeContext(m_ctx); }

bool VideoScaler::ToBgrBottomUp(const uint8_t* const planes[4], const int strides[4],
                                AVPixelFormat format, int srcWidth, int srcHeight, bool fullRange,
                                uint8_t* out, int outWidth, int outHeight) {
  if (srcWidth <= 0 || srcHeight <= 0 || outWidth <= 0 || outHeight <= 0) return false;
  format = PlainFormat(format, fullRange);
  if (m_ctx == nullptr || format != m_format || srcWidth != m_srcWidth ||
      srcHeight != m_srcHeight || outWidth != m_outWidth || outHeight != m_outHeight ||
      fullRange != m_fullRange) {
    sws_freeContext(m_ctx);
    RouteAvLogToVideoLog();
    m_ctx = sws_getContext(srcWidth, srcHeight, format, outWidth, outHeight, AV_PIX_FMT_BGR24,
                           kVideoScaleFlags, nullptr, nullptr, nullptr);
    m_format = AV_PIX_FMT_NONE;
    if (m_ctx == nullptr) {
      VideoLog("no conversion from the picture format " + std::to_string(format));
      return false;
    }
    if (fullRange) {
      int* inv = nullptr;
      int* table = nullptr;
      int srcRange = 0, dstRange = 0, brightness = 0, contrast = 0, saturation = 0;
      if (sws_getColorspaceDetails(m_ctx, &inv, &srcRange, &table, &dstRange, &brightness,
                                   &contrast, &saturation) >= 0) {
        sws_setColorspaceDetails(m_ctx, inv, 1, table, dstRange, brightness, contrast, saturation);
      }
    }
    m_format = format;
    m_srcWidth = srcWidth;
    m_srcHeight = srcHeight;
    m_outWidth = outWidth;
    m_outHeight = outHeight;
    m_fullRange = fullRange;
  }
  // The scaler writes bottom-up rows into the scratch area, which has room
  // to spare on both sides for wide stores; the frame gets exactly its bytes
  // in one copy.
  constexpr size_t kSpare = 64;
  const size_t row = static_cast<size_t>(outWidth) * 3;
  const size_t bytes = row * static_cast<size_t>(outHeight);
  m_scratch.resize(bytes + 2 * kSpare);
  uint8_t* frame = m_scratch.data() + kSpare;
  uint8_t* dst[4] = {frame + row * (outHeight - 1), nullptr, nullptr, nullptr};
  const int dstStride[4] = {-static_cast<int>(row), 0, 0, 0};
  if (sws_scale(m_ctx, planes, strides, 0, srcHeight, dst, dstStride) != outHeight) return false;
  std::memcpy(out, frame, bytes);
  return true;
}

}  // namespace plat::media
