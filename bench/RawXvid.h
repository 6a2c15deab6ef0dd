// The video codec's work done by calling libxvidcore directly, with the
// settings the engine's compressor uses, BGR in and out (rows bottom-up): the
// yardstick the codec and pipeline benchmarks measure themselves against.
#pragma once

#include <xvid.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/media/Xvid.h"

namespace bench_support {

// The compressor's settings, straight through the library.
struct Raw {
  // The coded buffer is far larger than the raw picture, so that no frame outgrows it: 176 x 144
  // gives 152064 + 65536 = 217600 bytes.
  Raw(int w, int h)
      : width(w), height(h), coded(static_cast<size_t>(w) * h * 6 + 65536), out(static_cast<size_t>(w) * h * 3) {
    xvid_gbl_init_t init;
    std::memset(&init, 0, sizeof init);
    init.version = XVID_VERSION;
    // Sets up the library's global state and has to run before an encoder or decoder is created.
    xvid_global(nullptr, XVID_GBL_INIT, &init, nullptr);
    xvid_plugin_single_t rate;
    std::memset(&rate, 0, sizeof rate);
    rate.version = XVID_VERSION;
    rate.bitrate = plat::media::kXvidBitrate;
    // Xvid does its rate control in plugins; this single-pass one carries the bit rate.
    xvid_enc_plugin_t plugin{xvid_plugin_single, &rate};
    xvid_enc_create_t create;
    std::memset(&create, 0, sizeof create);
    create.version = XVID_VERSION;
    create.profile = XVID_PROFILE_S_L3;
    create.width = w;
    create.height = h;
    create.num_plugins = 1;
    create.plugins = &plugin;
    // The frame rate is fbase / fincr, so with 1 here it equals kXvidFpsBase.
    create.fincr = 1;
    create.fbase = plat::media::kXvidFpsBase;
    create.max_key_interval = plat::media::kXvidMaxKeyInterval;
    if (xvid_encore(nullptr, XVID_ENC_CREATE, &create, nullptr) < 0) std::abort();
    enc = create.handle;
    xvid_dec_create_t dc;
    // Width and height stay 0, which lets the decoder take the size from the stream.
    std::memset(&dc, 0, sizeof dc);
    dc.version = XVID_VERSION;
    if (xvid_decore(nullptr, XVID_DEC_CREATE, &dc, nullptr) < 0) std::abort();
    dec = dc.handle;
  }
  ~Raw() {
    xvid_encore(enc, XVID_ENC_DESTROY, nullptr, nullptr);
    xvid_decore(dec, XVID_DEC_DESTROY, nullptr, nullptr);
  }
  // Encodes one picture and decodes it at once into out. The encoder predicts from earlier frames,
  // so both handles have to see the same sequence.
  void Frame(const std::vector<uint8_t>& picture) {
    xvid_enc_frame_t f;
    // The zeros count as settings: frame type 0 lets the encoder choose between key and predicted
    // frames, and quantizer 0 leaves that choice to the rate control.
    std::memset(&f, 0, sizeof f);
    f.version = XVID_VERSION;
    f.vop_flags = XVID_VOP_HALFPEL | XVID_VOP_INTER4V;
    f.motion = XVID_ME_ADVANCEDDIAMOND16 | XVID_ME_HALFPELREFINE16 | XVID_ME_ADVANCEDDIAMOND8 | XVID_ME_HALFPELREFINE8;
    // The flip flag tells Xvid that the rows are stored bottom-up; the decoder's output uses it as
    // well, so out has the same layout as the input.
    f.input.csp = XVID_CSP_BGR | XVID_CSP_VFLIP;
    f.input.plane[0] = const_cast<uint8_t*>(picture.data());
    f.input.stride[0] = width * 3;
    f.bitstream = coded.data();
    f.length = static_cast<int>(coded.size());
    const int bytes = xvid_encore(enc, XVID_ENC_ENCODE, &f, nullptr);
    if (bytes <= 0) std::abort();
    uint8_t* at = coded.data();
    int left = bytes;
    // One decode call may consume only a header and give no picture, as at a key frame, where the
    // stream header comes first. The loop then goes on with the remaining bytes.
    while (left > 0) {
      xvid_dec_frame_t d;
      std::memset(&d, 0, sizeof d);
      d.version = XVID_VERSION;
      // Asks for the picture in the same call; otherwise the decoder may deliver it one frame
      // late.
      d.general = XVID_LOWDELAY;
      d.bitstream = at;
      d.length = left;
      d.output.csp = XVID_CSP_BGR | XVID_CSP_VFLIP;
      d.output.plane[0] = out.data();
      d.output.stride[0] = width * 3;
      xvid_dec_stats_t stats;
      std::memset(&stats, 0, sizeof stats);
      stats.version = XVID_VERSION;
      const int used = xvid_decore(dec, XVID_DEC_DECODE, &d, &stats);
      if (used <= 0) std::abort();
      // Positive types are decoded pictures; a stream header reports a negative type and 0 means
      // nothing was decoded.
      if (stats.type > 0) break;
      at += used;
      left -= used;
    }
  }
  const int width, height;
  void* enc = nullptr;
  void* dec = nullptr;
  std::vector<uint8_t> coded, out;
};

}  // namespace bench_support
