#include <cstdint>
#include <atomic>
#include <cstring>

extern "C" {
#include <x264.h>
}

#include "platform/media/H264.h"
#include "platform/media/VideoLog.h"
#include "platform/media/VideoScale.h"

namespace plat::media {
namespace {

std::atomic<bool> g_available{true};

}  // namespace

void SetH264Available(bool available) { g_available.store(available); }
bool H264Available() { return g_available.load(); }

struct H264Encoder::Impl {
  x264_t* encoder = nullptr;
  x264_picture_t picture;
  bool pictureAllocated = false;
  SwsContext* toYuv = nullptr;
  int width = 0;
  int height = 0;
  int64_t pts = 0;

  ~Impl() {
    if (encoder != nullptr) x264_encoder_close(encoder);
    if (pictureAllocated) x264_picture_clean(&picture);
    sws_freeContext(toYuv);
  }
};

H264Encoder::H264Encoder() = default;
H264Encoder::~H264Encoder() = default;

bool H264Encoder::IsOpen() const { return m != nullptr; }

void H264Encoder::Close() { m.reset(); }

bool H264Encoder::Open(int width, int height, int keyintMax, int keyintMin, int fps,
                       int targetBytes) {
  Close();
  if (!H264Available()) return false;
  // 4:2:0 pictures have even sizes; refused here, as libx264 would only
  // refuse them after taking memory it never gives back.
  if (width <= 0 || height <= 0 || width % 2 != 0 || height % 2 != 0 || keyintMax <= 0 ||
      keyintMin <= 0 || fps <= 0 || targetBytes <= 0) {
    return false;
  }
  x264_param_t p;
  if (x264_param_default_preset(&p, "veryfast", "zerolatency") < 0) return false;
  p.i_log_level = X264_LOG_NONE;
  p.i_threads = 1;
  p.i_lookahead_threads = 1;
  p.b_sliced_threads = 0;
  p.i_width = width;
  p.i_height = height;
  p.i_csp = X264_CSP_I420;
  p.i_fps_num = static_cast<uint32_t>(fps);
  p.i_fps_den = 1;
  p.i_timebase_num = 1;
  p.i_timebase_den = static_cast<uint32_t>(fps);
  p.b_vfr_input = 0;
  p.i_keyint_max = keyintMax;
  p.i_keyint_min = keyintMin;
  p.i_bframe = 0;
  p.b_repeat_headers = 1;
  p.b_annexb = 1;
  // Average bit rate with a VBV cap: frames stay near the target, and a key
  // frame borrows from at most a fraction of a second around it.
  const int64_t kbits = static_cast<int64_t>(targetBytes) * 8 * fps / 1000;
  const int rate = static_cast<int>(kbits < 1 ? 1 : kbits > 100000 ? 100000 : kbits);
  p.rc.i_rc_method = X264_RC_ABR;
  p.rc.i_bitrate = rate;
  p.rc.i_vbv_max_bitrate = rate;
  p.rc.i_vbv_buffer_size = rate;
  auto impl = std::make_unique<Impl>();
  if (x264_picture_alloc(&impl->picture, X264_CSP_I420, width, height) < 0) return false;
  impl->pictureAllocated = true;
  impl->encoder = x264_encoder_open(&p);
  if (impl->encoder == nullptr) {
    VideoLog("H.264 encoder refuses " + std::to_string(width) + " x " + std::to_string(height));
    return false;
  }
  RouteAvLogToVideoLog();
  impl->toYuv = sws_getContext(width, height, AV_PIX_FMT_BGR24, width, height, AV_PIX_FMT_YUV420P,
                               kVideoScaleFlags, nullptr, nullptr, nullptr);
  if (impl->toYuv == nullptr) return false;
  impl->width = width;
  impl->height = height;
  m = std::move(impl);
  return true;
}

bool H264Encoder::Encode(const uint8_t* frame, size_t length, std::vector<uint8_t>& out,
                         bool& keyFrame) {
  out.clear();
  keyFrame = false;
  if (!m || frame == nullptr) return false;
  const size_t row = static_cast<size_t>(m->width) * 3;
  if (length != row * m->height) return false;
  // Bottom-up rows: start at the last row in memory and step backwards.
  const uint8_t* src[4] = {frame + row * (m->height - 1), nullptr, nullptr, nullptr};
  const int srcStride[4] = {-static_cast<int>(row), 0, 0, 0};
  if (sws_scale(m->toYuv, src, srcStride, 0, m->height, m->picture.img.plane,
                m->picture.img.i_stride) != m->height) {
    return false;
  }
  m->picture.i_pts = m->pts++;
  m->picture.i_type = X264_TYPE_AUTO;
  x264_nal_t* nals = nullptr;
  int count = 0;
  x264_picture_t coded;
  const int bytes = x264_encoder_encode(m->encoder, &nals, &count, &m->picture, &coded);
  if (bytes <= 0 || count <= 0) return false;
  // The NAL units of one frame lie one after the other in the encoder's buffer.
  out.assign(nals[0].p_payload, nals[0].p_payload + bytes);
  keyFrame = coded.b_keyframe != 0;
  return true;
}

}  // namespace plat::media
