extern "C" {
#include <libavutil/frame.h>
}

#include <climits>
#include <cstring>

#include "platform/media/H264.h"
#include "platform/media/H264Sps.h"
#include "platform/media/LazyAvcodec.h"
#include "platform/media/VideoLog.h"
#include "platform/media/VideoScale.h"

namespace plat::media {
namespace {

bool TooLarge(int width, int height) { return width > kH264MaxWidth || height > kH264MaxHeight; }

// The last line of defence: no picture buffer for a size above the limit,
// whatever path the size took into the decoder.
int GetBuffer(AVCodecContext* ctx, AVFrame* frame, int flags) {
  // Checks the codec context as well as the frame, because the two can carry different sizes.
  if (TooLarge(ctx->width, ctx->height) || TooLarge(frame->width, frame->height)) {
    VideoLog("H.264 picture refused: " + std::to_string(frame->width) + " x " +
             std::to_string(frame->height));
    return AVERROR_INVALIDDATA;
  }
  return avc::avcodec_default_get_buffer2(ctx, frame, flags);
}

}  // namespace

// Exists only while the decoder is open, so a null `m` means closed.
struct H264Decoder::Impl {
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* picture = nullptr;
  VideoScaler scaler;
  int width = 0;
  int height = 0;

  // The free functions accept null, so this also cleans up an Impl that Open abandoned halfway.
  ~Impl() {
    avc::avcodec_free_context(&ctx);
    avc::av_packet_free(&packet);
    av_frame_free(&picture);
  }
};

// Defined here, where Impl is a complete type, as unique_ptr needs for deleting it.
H264Decoder::H264Decoder() = default;
H264Decoder::~H264Decoder() = default;

bool H264Decoder::IsOpen() const { return m != nullptr; }

void H264Decoder::Close() { m.reset(); }

size_t H264Decoder::FrameBytes() const {
  return m ? static_cast<size_t>(m->width) * m->height * 3 : 0;
}

bool H264Decoder::Open(int width, int height) {
  // Closes first, so a failed Open leaves the decoder closed rather than with its old settings.
  Close();
  if (!H264Available()) return false;
  if (width <= 0 || height <= 0 || TooLarge(width, height)) return false;
  RouteAvLogToVideoLog();
  const AVCodec* codec = avc::avcodec_find_decoder(AV_CODEC_ID_H264);
  if (codec == nullptr) {
    VideoLog("libavcodec has no H.264 decoder");
    return false;
  }
  // Built in a local and moved to `m` only when complete; each early return frees it.
  auto impl = std::make_unique<Impl>();
  impl->ctx = avc::avcodec_alloc_context3(codec);
  impl->packet = avc::av_packet_alloc();
  impl->picture = av_frame_alloc();
  if (impl->ctx == nullptr || impl->packet == nullptr || impl->picture == nullptr) return false;
  // One thread and low delay: each packet gives its picture back at once.
  impl->ctx->thread_count = 1;
  impl->ctx->thread_type = 0;
  impl->ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
  // Makes the decoder report errors it detects instead of carrying on with a damaged picture.
  impl->ctx->err_recognition |= AV_EF_EXPLODE;
  // Limits the area only: 2560 x 480 has the same 1,228,800 pixels as 1280 x 960 and would pass,
  // so GetBuffer checks each side too.
  impl->ctx->max_pixels = static_cast<int64_t>(kH264MaxWidth) * kH264MaxHeight;
  impl->ctx->get_buffer2 = GetBuffer;
  if (avc::avcodec_open2(impl->ctx, codec, nullptr) < 0) return false;
  impl->width = width;
  impl->height = height;
  m = std::move(impl);
  return true;
}

bool H264Decoder::Decode(const uint8_t* packet, size_t length, uint8_t* out, size_t capacity) {
  if (!m || packet == nullptr || out == nullptr || length == 0 || capacity < FrameBytes()) {
    return false;
  }
  // The packet size is an int and the padding is added to it, so the sum must not overflow.
  if (length > static_cast<size_t>(INT_MAX - AV_INPUT_BUFFER_PADDING_SIZE)) return false;
  // Looks at the declared sizes before the decoder sees the packet, so a refused stream does not
  // change the decoder's state.
  if (!SpsSizesFit(packet, length, kH264MaxWidth, kH264MaxHeight)) {
    VideoLog("H.264 stream declares a picture above " + std::to_string(kH264MaxWidth) + " x " +
             std::to_string(kH264MaxHeight) + ", or an unreadable one: packet refused");
    return false;
  }
  // The decoder reads a little past the data: it gets a padded copy.
  avc::av_packet_unref(m->packet);
  if (avc::av_new_packet(m->packet, static_cast<int>(length)) < 0) return false;
  std::memcpy(m->packet->data, packet, length);
  // The result is kept rather than returned on, because pictures may still have to be drained
  // below.
  const int sent = avc::avcodec_send_packet(m->ctx, m->packet);
  avc::av_packet_unref(m->packet);
  bool got = false;
  bool ok = false;
  // Every picture the packet gave is taken, so the next packet starts clean;
  // the first one is the answer.
  while (avc::avcodec_receive_frame(m->ctx, m->picture) >= 0) {
    // If sending failed, pictures that still come out are dropped and the answer stays false.
    if (!got && sent >= 0) {
      got = true;
      AVFrame* f = m->picture;
      // The checks run left to right, so the scaler writes to `out` only for an undamaged picture
      // within the limits. It scales from the picture's own size to the one given at Open.
      ok = f->decode_error_flags == 0 && !(f->flags & AV_FRAME_FLAG_CORRUPT) &&
           !TooLarge(f->width, f->height) &&
           m->scaler.ToBgrBottomUp(f->data, f->linesize, static_cast<AVPixelFormat>(f->format),
                                   f->width, f->height, f->color_range == AVCOL_RANGE_JPEG, out,
                                   m->width, m->height);
    }
    av_frame_unref(m->picture);
  }
  return ok;
}

}  // namespace plat::media
