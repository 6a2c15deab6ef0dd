// Arbitrary bytes as what a peer sends an audio decode-play: datagrams
// through OnReceivedData (header read in place, then the receive buffer's
// thread), and frames of 0-200 bytes straight into the pack buffer's frame
// path, which decodes them and hands them to the player.
//
// Input: repeated records of a control byte, a length byte and that many
// bytes (cut short at the end of the input).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <vector>

#include "avengine/pipeline/DecodePlay.h"

namespace {

mevo::CADecodePlay* Play() {
  static mevo::CADecodePlay* play = [] {
    setenv("TALVO_SOUND", "null", 0);
    const mevo::AVIOMediaDesc desc{2, 1, 1, 0};
    mevo::CADecodePlay* made = mevo::CreateAudioDecodePlay(&desc);
    if (made->Init(&desc, nullptr, nullptr) != 0) std::abort();
    const int device = -1;
    made->Start(&device, nullptr, 0, 3);
    return made;
  }();
  return play;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mevo::CADecodePlay* play = Play();
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t control = data[at];
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> bytes(data + at, data + at + length);
    at += length;
    if (control & 1) {
      if (bytes.size() > 200) bytes.resize(200);
      play->PackBuffer()->DeliverFrame(bytes.data(), static_cast<int>(bytes.size()));
    } else {
      play->OnReceivedData(bytes.data(), static_cast<int>(bytes.size()));
    }
  }
  return 0;
}
