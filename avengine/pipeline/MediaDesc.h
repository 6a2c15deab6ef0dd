// The four bytes that ask for a sender, a decode-play object or an encoder:
// media kind (2 audio, 3 video), codec selector (1 iLBC, 2 Xvid), source
// variant (1) and size flag (video: 1 = 320 x 240, 0 = 160 x 120; audio 0).
// Registries find existing objects by comparing all four bytes.
#pragma once

#include <cstdint>

namespace mevo {

struct AVIOMediaDesc {
  uint8_t media = 0;
  uint8_t codec = 0;
  uint8_t source = 0;
  uint8_t flag = 0;

  // The entry points take the four values as integers; each is cut to a byte.
  static AVIOMediaDesc From(int media, int codec, int source, int flag) {
    return AVIOMediaDesc{static_cast<uint8_t>(media), static_cast<uint8_t>(codec), static_cast<uint8_t>(source),
                         static_cast<uint8_t>(flag)};
  }

  friend bool operator==(const AVIOMediaDesc&, const AVIOMediaDesc&) = default;
};

static_assert(sizeof(AVIOMediaDesc) == 4, "the request is four bytes");

}  // namespace mevo
