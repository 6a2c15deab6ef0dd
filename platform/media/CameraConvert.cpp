/*
 * Setup fixes the source layout and output size, and for MJPEG opens a decoder; Convert then takes
 * one of two paths that meet in the scaler. Raw buffers are checked for length and handed over in
 * place as a single plane. A JPEG is decoded first, and the picture's own size and pixel format go
 * to the scaler instead of those given to Setup. Convert relies on a Setup that returned true,
 * since the MJPEG path uses the codec objects without testing them.
 */
#include "platform/media/CameraConvert.h"

extern "C" {
#include <libavutil/frame.h>
}

#include <cstring>
#include <vector>

#include "platform/media/LazyAvcodec.h"
#include "platform/media/VideoLog.h"
#include "platform/media/VideoScale.h"

namespace plat::media {

struct CameraConverter::Impl {
  Source source = Source::kYuyv;
  int srcWidth = 0, srcHeight = 0, srcStride = 0;
  int outWidth = 0, outHeight = 0;
  VideoScaler scaler;
  AVCodecContext* jpeg = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* picture = nullptr;

  ~Impl() { CloseJpeg(); }

  // The free functions accept null and reset the pointers to null, so this may run repeatedly and
  // on a half-opened decoder.
  void CloseJpeg() {
    avc::avcodec_free_context(&jpeg);
    avc::av_packet_free(&packet);
    av_frame_free(&picture);
  }

  // On failure, whatever was already allocated stays in the members until the next CloseJpeg.
  bool OpenJpeg() {
    RouteAvLogToVideoLog();
    const AVCodec* codec = avc::avcodec_find_decoder(AV_CODEC_ID_MJPEG);
    if (codec == nullptr) return false;
    jpeg = avc::avcodec_alloc_context3(codec);
    packet = avc::av_packet_alloc();
    picture = av_frame_alloc();
    if (jpeg == nullptr || packet == nullptr || picture == nullptr) return false;
    // Frame threading would delay pictures; ConvertJpeg expects each packet's picture from the
    // very next receive.
    jpeg->thread_count = 1;
    return avc::avcodec_open2(jpeg, codec, nullptr) >= 0;
  }

  bool ConvertJpeg(const uint8_t* data, size_t length, uint8_t* out) {
    // The packet size is an int and the padding is added to it, so a length too near INT32_MAX
    // would overflow.
    if (length == 0 || length > INT32_MAX - AV_INPUT_BUFFER_PADDING_SIZE) return false;
    // The decoder reads a little past the data: it gets a padded copy.
    avc::av_packet_unref(packet);
    if (avc::av_new_packet(packet, static_cast<int>(length)) < 0) return false;
    std::memcpy(packet->data, data, length);
    bool ok = false;
    if (avc::avcodec_send_packet(jpeg, packet) >= 0) {
      av_frame_unref(picture);
      if (avc::avcodec_receive_frame(jpeg, picture) >= 0) {
        // A picture flagged as damaged is dropped before the scaler runs, which leaves `out` as it
        // was.
        ok = picture->decode_error_flags == 0 &&
             scaler.ToBgrBottomUp(picture->data, picture->linesize,
                                  static_cast<AVPixelFormat>(picture->format), picture->width,
                                  picture->height, picture->color_range == AVCOL_RANGE_JPEG, out,
                                  outWidth, outHeight);
      }
    }
    av_frame_unref(picture);
    return ok;
  }
};

CameraConverter::CameraConverter() : m(std::make_unique<Impl>()) {}
CameraConverter::~CameraConverter() = default;

bool CameraConverter::Setup(Source source, int srcWidth, int srcHeight, int srcStride,
                            int outWidth, int outHeight) {
  m->CloseJpeg();
  if (srcWidth <= 0 || srcHeight <= 0 || outWidth <= 0 || outHeight <= 0 || srcStride < 0) {
    return false;
  }
  // 640 pixels pack into 1280 bytes as YUYV and 1920 as RGB. For MJPEG the stride is stored but
  // not checked.
  const int packed = source == Source::kYuyv ? srcWidth * 2 : srcWidth * 3;
  if (srcStride == 0) srcStride = packed;
  if (source != Source::kMjpeg && srcStride < packed) return false;
  m->source = source;
  m->srcWidth = srcWidth;
  m->srcHeight = srcHeight;
  m->srcStride = srcStride;
  m->outWidth = outWidth;
  m->outHeight = outHeight;
  return source != Source::kMjpeg || m->OpenJpeg();
}

size_t CameraConverter::FrameBytes() const {
  return static_cast<size_t>(m->outWidth) * m->outHeight * 3;
}

bool CameraConverter::Convert(const uint8_t* data, size_t length, uint8_t* out) {
  if (data == nullptr || out == nullptr || m->outWidth == 0) return false;
  if (m->source == Source::kMjpeg) return m->ConvertJpeg(data, length, out);
  // A picture needs every line but the last in full, and the last one's pixels.
  const size_t bpp = m->source == Source::kYuyv ? 2 : 3;
  // For 640 × 480 YUYV with a stride of 1344 this is 1344 × 479 + 1280 = 645056 bytes, 64 less
  // than 480 full strides.
  const size_t needed = static_cast<size_t>(m->srcStride) * (m->srcHeight - 1) +
                        static_cast<size_t>(m->srcWidth) * bpp;
  if (length < needed) return false;
  AVPixelFormat format = AV_PIX_FMT_YUYV422;
  if (m->source == Source::kRgb24) format = AV_PIX_FMT_RGB24;
  if (m->source == Source::kBgr24) format = AV_PIX_FMT_BGR24;
  const uint8_t* planes[4] = {data, nullptr, nullptr, nullptr};
  const int strides[4] = {m->srcStride, 0, 0, 0};
  return m->scaler.ToBgrBottomUp(planes, strides, format, m->srcWidth, m->srcHeight, false, out,
                                 m->outWidth, m->outHeight);
}

}  // namespace plat::media
