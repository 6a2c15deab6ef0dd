#include "avengine/devices/ilbc/IlbcDecoder.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/channel_layout.h>
#include <libavutil/frame.h>
}

#include <dlfcn.h>

#include <algorithm>
#include <cstring>
#include <vector>

namespace mevo::ilbc {
namespace {

// libavcodec's own dependencies (the drawing libraries among them) lose
// what they set up at load time when they are unloaded, so once the engine
// has brought the decoder's library in, it stays for the rest of the
// process, whoever unloads the engine.
__attribute__((constructor)) void KeepDecoderLibraryLoaded() {
  Dl_info info{};
  if (dladdr(reinterpret_cast<void*>(&avcodec_version), &info) != 0 && info.dli_fname != nullptr)
    dlopen(info.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
}

}  // namespace

struct IlbcDecoder::Impl {
  AVCodecContext* ctx = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  int frameBytes = 0;
  int blockSamples = 0;
  // One frame plus the zeroed tail the library's bit reader may look into.
  std::vector<uint8_t> input;

  ~Impl() {
    avcodec_free_context(&ctx);
    av_packet_free(&packet);
    av_frame_free(&frame);
  }
};

IlbcDecoder::IlbcDecoder() = default;
IlbcDecoder::~IlbcDecoder() = default;

bool IlbcDecoder::IsOpen() const { return m != nullptr; }
int IlbcDecoder::BlockSamples() const { return m ? m->blockSamples : 0; }
int IlbcDecoder::FrameBytes() const { return m ? m->frameBytes : 0; }
void IlbcDecoder::Close() { m.reset(); }

bool IlbcDecoder::Open(int milliseconds) {
  Close();
  if (milliseconds != 20 && milliseconds != 30) return false;
  const AVCodec* codec = avcodec_find_decoder(AV_CODEC_ID_ILBC);
  if (!codec) return false;
  auto impl = std::make_unique<Impl>();
  impl->frameBytes = milliseconds == 30 ? 50 : 38;
  impl->blockSamples = milliseconds == 30 ? 240 : 160;
  impl->ctx = avcodec_alloc_context3(codec);
  impl->packet = av_packet_alloc();
  impl->frame = av_frame_alloc();
  if (!impl->ctx || !impl->packet || !impl->frame) return false;
  impl->ctx->block_align = impl->frameBytes;
  impl->ctx->sample_rate = 8000;
  av_channel_layout_default(&impl->ctx->ch_layout, 1);
  if (avcodec_open2(impl->ctx, codec, nullptr) < 0) return false;
  impl->input.assign(static_cast<size_t>(impl->frameBytes) + AV_INPUT_BUFFER_PADDING_SIZE, 0);
  m = std::move(impl);
  return true;
}

bool IlbcDecoder::Decode(const uint8_t* in, size_t length, float* out) {
  if (!m) return false;
  const size_t used = std::min(length, static_cast<size_t>(m->frameBytes));
  std::fill(m->input.begin(), m->input.end(), 0);
  if (used) std::memcpy(m->input.data(), in, used);
  m->packet->data = m->input.data();
  m->packet->size = m->frameBytes;
  const int sent = avcodec_send_packet(m->ctx, m->packet);
  m->packet->data = nullptr;
  m->packet->size = 0;
  if (sent < 0) return false;
  bool decoded = false;
  // One frame in gives one block out; drain whatever the library holds so
  // the next frame starts clean.
  while (avcodec_receive_frame(m->ctx, m->frame) == 0) {
    if (!decoded && m->frame->nb_samples == m->blockSamples && m->frame->format == AV_SAMPLE_FMT_S16) {
      const auto* samples = reinterpret_cast<const int16_t*>(m->frame->data[0]);
      for (int i = 0; i < m->blockSamples; ++i) out[i] = static_cast<float>(samples[i]);
      decoded = true;
    }
    av_frame_unref(m->frame);
  }
  return decoded;
}

}  // namespace mevo::ilbc
