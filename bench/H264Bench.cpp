// A video frame's trip through the codec: encode and decode with the
// conversions from and to the system's frame format (24-bit BGR, bottom-up),
// ours (H264Encoder, H264Decoder) next to the same work done by calling
// libx264, libavcodec and libswscale directly, on the same test-pattern frames.
// The combined runs report frames per second of both and raw / ours time as
// "ratio" (1 = as fast as the direct calls).
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
#include <x264.h>
}

#include <chrono>
#include <cstdlib>
#include <vector>

#include "platform/media/CameraPattern.h"
#include "platform/media/H264.h"
#include "platform/media/VideoScale.h"

namespace {

// Callers pick a picture with n++ % kFrames, so every 16 frames the pattern starts over.
constexpr int kFrames = 16;
constexpr int kFps = 5;
// Coded bytes aimed at for each frame; Raw turns this into a bit rate.
constexpr int kTarget = 2000;

// Draws the pictures ahead of the timed loops, so drawing costs nothing there. Rows are packed at
// w * 3 bytes: a 176 x 144 picture takes 76032.
std::vector<std::vector<uint8_t>> PatternFrames(int w, int h) {
  std::vector<std::vector<uint8_t>> frames(kFrames, std::vector<uint8_t>(static_cast<size_t>(w) * h * 3));
  for (int n = 0; n < kFrames; ++n) plat::media::DrawTestPattern(frames[n].data(), w, h, static_cast<unsigned>(n));
  return frames;
}

struct Ours {
  // The decoded picture has the input's size and layout. A codec that fails to open aborts the
  // run, since timings without it would mean nothing.
  Ours(int w, int h) : out(static_cast<size_t>(w) * h * 3) {
    if (!enc.Open(w, h, 8, 1, kFps, kTarget) || !dec.Open(w, h)) std::abort();
  }
  // One round trip: the bytes left in coded by the encoder go straight to the decoder. Both keep
  // state between calls, so pictures must pass through one Ours in sequence. The vectors are
  // members so that their storage can be reused from frame to frame.
  void Frame(const std::vector<uint8_t>& picture) {
    bool key = false;
    if (!enc.Encode(picture.data(), picture.size(), coded, key)) std::abort();
    if (!dec.Decode(coded.data(), coded.size(), out.data(), out.size())) std::abort();
    benchmark::DoNotOptimize(out.data());
  }
  plat::media::H264Encoder enc;
  plat::media::H264Decoder dec;
  std::vector<uint8_t> coded;
  std::vector<uint8_t> out;
};

// The same settings and conversions, straight through the libraries.
struct Raw {
  Raw(int w, int h) : width(w), height(h), out(static_cast<size_t>(w) * h * 3) {
    x264_param_t p;
    // Fills the whole parameter struct, so the overrides below have to come after it. The
    // zerolatency tune makes the encoder return each frame at once, which Frame relies on.
    x264_param_default_preset(&p, "veryfast", "zerolatency");
    p.i_log_level = X264_LOG_NONE;
    p.i_threads = 1;
    p.i_lookahead_threads = 1;
    // The zerolatency tune turns sliced threads on; with one thread they are switched off again.
    p.b_sliced_threads = 0;
    p.i_width = w;
    p.i_height = h;
    p.i_csp = X264_CSP_I420;
    p.i_fps_num = kFps;
    p.i_fps_den = 1;
    // One tick of the time base is one frame, so pts simply counts up by 1. With b_vfr_input at 0,
    // rate control goes by the frame rate and not by the timestamps.
    p.i_timebase_num = 1;
    p.i_timebase_den = kFps;
    p.b_vfr_input = 0;
    p.i_keyint_max = 8;
    p.i_keyint_min = 1;
    p.i_bframe = 0;
    // The decoder is opened without extradata, so the parameter sets have to come in the stream,
    // repeated at key frames, with Annex B start codes between the units.
    p.b_repeat_headers = 1;
    p.b_annexb = 1;
    // Bytes per frame to kilobits per second: 2000 * 8 * 5 / 1000 = 80.
    const int rate = kTarget * 8 * kFps / 1000;
    p.rc.i_rc_method = X264_RC_ABR;
    p.rc.i_bitrate = rate;
    // Peak rate equals average rate and the buffer holds one second, here 80 kbit or 10000 bytes,
    // which is five frames of the target size.
    p.rc.i_vbv_max_bitrate = rate;
    p.rc.i_vbv_buffer_size = rate;
    // The planes allocated here are refilled for each frame and freed by x264_picture_clean in the
    // destructor.
    x264_picture_alloc(&pic, X264_CSP_I420, w, h);
    enc = x264_encoder_open(&p);
    // Source and target sizes are equal, so this only converts the colour format. The way back,
    // toBgr, is set up in Frame, where the decoded format is known.
    toYuv = sws_getContext(w, h, AV_PIX_FMT_BGR24, w, h, AV_PIX_FMT_YUV420P,
                           plat::media::kVideoScaleFlags, nullptr, nullptr, nullptr);
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_H264);
    ctx = avcodec_alloc_context3(codec);
    // Frame threading would hold pictures back; one thread and low delay let each packet give its
    // picture immediately.
    ctx->thread_count = 1;
    ctx->flags |= AV_CODEC_FLAG_LOW_DELAY;
    packet = av_packet_alloc();
    frame = av_frame_alloc();
    if (enc == nullptr || toYuv == nullptr || avcodec_open2(ctx, codec, nullptr) < 0) std::abort();
  }
  // toBgr is still null if no frame was run, which sws_freeContext accepts.
  ~Raw() {
    x264_encoder_close(enc);
    x264_picture_clean(&pic);
    sws_freeContext(toYuv);
    sws_freeContext(toBgr);
    avcodec_free_context(&ctx);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
  void Frame(const std::vector<uint8_t>& picture) {
    const int row = width * 3;
    // The picture is stored bottom-up, so reading starts at the last row and steps backwards. At
    // 176 x 144 a row is 528 bytes and the start offset 528 * 143 = 75504.
    const uint8_t* src[4] = {picture.data() + static_cast<size_t>(row) * (height - 1)};
    const int srcStride[4] = {-row};
    sws_scale(toYuv, src, srcStride, 0, height, pic.img.plane, pic.img.i_stride);
    // x264 needs timestamps that rise from frame to frame, also when the pictures themselves
    // repeat.
    pic.i_pts = pts++;
    x264_nal_t* nals;
    int count;
    x264_picture_t coded;
    const int bytes = x264_encoder_encode(enc, &nals, &count, &pic, &coded);
    // Zero would mean that the encoder kept the frame back; the decoder then has nothing to work
    // on, so it counts as a failure too.
    if (bytes <= 0) std::abort();
    av_new_packet(packet, bytes);
    // x264 lays the payloads of all units of a frame end to end, so one copy from the first covers
    // all of them. av_new_packet has already added the padding the decoder needs.
    std::copy_n(nals[0].p_payload, bytes, packet->data);
    // The picture must come out right after its packet; a decoder asking for more input also ends
    // the run here.
    if (avcodec_send_packet(ctx, packet) < 0 || avcodec_receive_frame(ctx, frame) < 0) std::abort();
    av_packet_unref(packet);
    // Builds the context on the first frame and returns the same one as long as sizes and formats
    // stay unchanged, so later frames don't pay for the setup.
    toBgr = sws_getCachedContext(toBgr, frame->width, frame->height,
                                 static_cast<AVPixelFormat>(frame->format), width, height,
                                 AV_PIX_FMT_BGR24, plat::media::kVideoScaleFlags, nullptr, nullptr,
                                 nullptr);
    // Writes from the last row upwards, which restores the bottom-up order of the input.
    uint8_t* dst[4] = {out.data() + static_cast<size_t>(row) * (height - 1)};
    const int dstStride[4] = {-row};
    sws_scale(toBgr, frame->data, frame->linesize, 0, frame->height, dst, dstStride);
    av_frame_unref(frame);
    benchmark::DoNotOptimize(out.data());
  }
  const int width, height;
  std::vector<uint8_t> out;
  x264_t* enc = nullptr;
  x264_picture_t pic;
  int64_t pts = 0;
  SwsContext* toYuv = nullptr;
  SwsContext* toBgr = nullptr;
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
};

// The codec and pictures are set up before the loop, so only the round trips are timed.
void BM_OursEncodeDecode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto frames = PatternFrames(w, h);
  Ours ours(w, h);
  size_t n = 0;
  for (auto _ : state) ours.Frame(frames[n++ % kFrames]);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_OursEncodeDecode)->Args({176, 144})->Args({320, 240})->Unit(benchmark::kMicrosecond);

void BM_RawEncodeDecode(benchmark::State& state) {
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto frames = PatternFrames(w, h);
  Raw raw(w, h);
  size_t n = 0;
  for (auto _ : state) raw.Frame(frames[n++ % kFrames]);
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_RawEncodeDecode)->Args({176, 144})->Args({320, 240})->Unit(benchmark::kMicrosecond);

// Both on the same frames in alternation, so machine noise hits both alike.
void BM_EncodeDecodeRatio(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const int w = static_cast<int>(state.range(0)), h = static_cast<int>(state.range(1));
  const auto frames = PatternFrames(w, h);
  Ours ours(w, h);
  Raw raw(w, h);
  Clock::duration oursTime{}, rawTime{};
  size_t n = 0;
  for (auto _ : state) {
    // Each goes first every other frame, so neither gains from the other's
    // warm caches.
    const auto& picture = frames[n % kFrames];
    // The picture was chosen with the old n, so the increment must stay below that line. Frame 0
    // runs ours first, frame 1 raw first, and so on.
    const bool oursFirst = n++ % 2 == 0;
    const auto t0 = Clock::now();
    oursFirst ? ours.Frame(picture) : raw.Frame(picture);
    const auto t1 = Clock::now();
    oursFirst ? raw.Frame(picture) : ours.Frame(picture);
    const auto t2 = Clock::now();
    // The first interval belongs to whichever ran first: on frame 1 that is raw, so ours gets t2 -
    // t1.
    oursTime += oursFirst ? t1 - t0 : t2 - t1;
    rawTime += oursFirst ? t2 - t1 : t1 - t0;
  }
  const double oursS = std::chrono::duration<double>(oursTime).count();
  const double rawS = std::chrono::duration<double>(rawTime).count();
  const double count = static_cast<double>(state.iterations());
  state.counters["ours_fps"] = count / oursS;
  state.counters["raw_fps"] = count / rawS;
  // Both coded the same number of frames, so total times are enough: 1.5 s raw against 2 s ours
  // gives 0.75.
  state.counters["ratio"] = rawS / oursS;
}
BENCHMARK(BM_EncodeDecodeRatio)->Args({176, 144})->Args({320, 240})->Unit(benchmark::kMicrosecond)->MinTime(2.0);

}  // namespace
