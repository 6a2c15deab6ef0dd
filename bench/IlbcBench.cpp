// Our iLBC encoder on 30 ms frames of a synthetic voice, and libavcodec's
// decoder on the same frames, in one run. Reports frames per second and the
// multiple of real time of each, and the encoder's time per frame over the
// decoder's ("ratio"). The encoder must stay above 50 times real time on one
// core.
#include <benchmark/benchmark.h>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "avengine/devices/ilbc/IlbcEncoder.h"

namespace {

constexpr int kRate = 8000;
// 30 ms at 8000 samples per second: 8000 * 0.030 = 240.
constexpr int kBlock = 240;
// Coded size of one 30 ms iLBC frame, about 13.3 kbit/s.
constexpr int kBytes = 50;
constexpr int kFrames = 100;  // 3 s

// A 120 Hz pulse train through resonators at 700, 1200 and 2600 Hz.
std::vector<float> Voice() {
  // Builds the signal in place: first the pulses, then one filter pass over the whole buffer for
  // each resonator.
  std::vector<double> x(kFrames * kBlock, 0.0);
  for (int k = 0;; ++k) {
    // The period is 66.67 samples. Rounding from k each time gives 0, 67, 133, 200 and keeps the
    // error from adding up.
    const auto n = static_cast<size_t>(std::lround(k * kRate / 120.0));
    if (n >= x.size()) break;
    x[n] = 1.0;
  }
  const double formants[3][2] = {{700, 80}, {1200, 100}, {2600, 150}};
  for (const auto& f : formants) {
    // The pole radius follows from the bandwidth: 80 Hz gives exp(-pi * 80 / 8000), about 0.969.
    // Below 1, the filter stays stable.
    const double r = std::exp(-M_PI * f[1] / kRate);
    const double c1 = 2 * r * std::cos(2 * M_PI * f[0] / kRate), c2 = -r * r;
    double y1 = 0, y2 = 0;
    for (double& v : x) {
      // The factor 1 - c1 - c2 sets the gain at 0 Hz to 1. As v is overwritten with y, each
      // resonator filters the output of the one before.
      const double y = (1 - c1 - c2) * v + c1 * y1 + c2 * y2;
      y2 = y1;
      y1 = y;
      v = y;
    }
  }
  double peak = 0;
  for (const double v : x) peak = std::max(peak, std::fabs(v));
  std::vector<float> out(x.size());
  // Scales the loudest sample to 16384, half of the 16-bit range, and rounds to whole sample
  // values although the type is float.
  for (size_t i = 0; i < x.size(); ++i) out[i] = static_cast<float>(std::lround(x[i] / peak * 16384.0));
  return out;
}

struct Decoder {
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = av_packet_alloc();
  AVFrame* frame = av_frame_alloc();
  // libavcodec may read past the end of a packet, so the frame is followed by zeroed padding.
  std::vector<uint8_t> padded = std::vector<uint8_t>(kBytes + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  Decoder() {
    const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ILBC);
    if (!codec) std::abort();
    ctx = avcodec_alloc_context3(codec);
    // Must be set before the codec is opened: the decoder takes its frame mode from the block
    // size, 50 bytes meaning 30 ms.
    ctx->block_align = kBytes;
    ctx->sample_rate = kRate;
    av_channel_layout_default(&ctx->ch_layout, 1);
    if (avcodec_open2(ctx, codec, nullptr) < 0) std::abort();
  }
  ~Decoder() {
    avcodec_free_context(&ctx);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
  // The packet only points at padded, which this struct owns. Receiving until no frame is left
  // empties the decoder, so that it accepts the next packet.
  void Frame(const uint8_t* bytes) {
    std::copy(bytes, bytes + kBytes, padded.begin());
    packet->data = padded.data();
    packet->size = kBytes;
    if (avcodec_send_packet(ctx, packet) < 0) std::abort();
    while (avcodec_receive_frame(ctx, frame) == 0) {
      benchmark::DoNotOptimize(frame->data[0]);
      av_frame_unref(frame);
    }
  }
};

// One iteration encodes all 3 s and then decodes them, so each clock reading spans 100 frames.
// Encoder and decoder state carries over from one iteration to the next.
void BM_EncodeAndDecode30(benchmark::State& state) {
  using Clock = std::chrono::steady_clock;
  const std::vector<float> voice = Voice();
  std::vector<uint8_t> coded(kFrames * kBytes);
  mevo::ilbc::EncoderState encoder{};
  mevo::ilbc::EncoderInit(&encoder, 30);
  Decoder decoder;
  Clock::duration encodeTime{}, decodeTime{};
  size_t frames = 0;
  for (auto _ : state) {
    const Clock::time_point t0 = Clock::now();
    for (int f = 0; f < kFrames; ++f) {
      mevo::ilbc::EncodeFrame(&encoder, voice.data() + f * kBlock, coded.data() + f * kBytes);
    }
    const Clock::time_point t1 = Clock::now();
    for (int f = 0; f < kFrames; ++f) decoder.Frame(coded.data() + f * kBytes);
    const Clock::time_point t2 = Clock::now();
    encodeTime += t1 - t0;
    decodeTime += t2 - t1;
    frames += kFrames;
  }
  const double enc = std::chrono::duration<double>(encodeTime).count();
  const double dec = std::chrono::duration<double>(decodeTime).count();
  const double n = static_cast<double>(frames);
  state.counters["enc_frames/s"] = n / enc;
  // Seconds of sound per second of work: 100 frames coded in 0.02 s are 3 / 0.02 = 150 times real
  // time.
  state.counters["enc_x_realtime"] = n * 0.030 / enc;
  state.counters["dec_frames/s"] = n / dec;
  state.counters["dec_x_realtime"] = n * 0.030 / dec;
  state.counters["ratio"] = enc / dec;
}
BENCHMARK(BM_EncodeAndDecode30)->Unit(benchmark::kMillisecond)->MinTime(2.0);

}  // namespace
