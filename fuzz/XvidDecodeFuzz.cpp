// Frames from peers into the video codec's decoder: the input as a frame of
// its own, and real frames of the test pattern (at the decoder's size and at
// another) changed, cut or followed by the input. Every call must fail
// cleanly or give a whole picture, and nothing may be written outside the
// caller's frame whatever picture size the stream announces.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "avengine/devices/CodecXvid.h"
#include "platform/media/CameraPattern.h"

namespace {

using mevo::CCodecXvid;
using mevo::CVfwCodec;

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;

// Coded pattern frames: key frame, then predicted ones.
std::vector<std::vector<uint8_t>> Encode(int width, int height, unsigned count) {
  CVfwCodec enc;
  if (enc.InitEncoder(width, height, 24) != 0) std::abort();
  std::vector<uint8_t> picture(static_cast<size_t>(width) * height * 3);
  std::vector<std::vector<uint8_t>> out;
  for (unsigned n = 0; n < count; ++n) {
    plat::media::DrawTestPattern(picture.data(), width, height, n);
    std::vector<uint8_t> coded(picture.size());
    int length = 0, key = 0;
    if (enc.Encode(picture.data(), coded.data(), &length, &key) != 1) std::abort();
    coded.resize(static_cast<size_t>(length));
    out.push_back(std::move(coded));
  }
  return out;
}

const std::vector<std::vector<uint8_t>>& RealFrames() {
  static const std::vector<std::vector<uint8_t>> frames = [] {
    auto own = Encode(160, 120, 4);
    for (auto& f : Encode(176, 144, 2)) own.push_back(std::move(f));
    for (auto& f : Encode(320, 240, 2)) own.push_back(std::move(f));
    return own;
  }();
  return frames;
}

// One receiver at 160 × 120, kept from input to input like a receiver keeps
// its decoder from frame to frame.
struct Receiver {
  Receiver() : frame(160 * 120 * 3 + kGuard) {
    if (codec.SelectFormat(0) != 0 || codec.InitDecoder() != 0) std::abort();
  }
  CCodecXvid codec;
  std::vector<uint8_t> frame;
};

void DecodeChecked(Receiver& r, const std::vector<uint8_t>& data) {
  const size_t bytes = r.frame.size() - kGuard;
  std::memset(r.frame.data() + bytes, kGuardByte, kGuard);
  int length = 0;
  r.codec.Decode(data.data(), static_cast<int>(data.size()), r.frame.data(), &length);
  if (length != static_cast<int>(bytes)) std::abort();
  for (size_t i = bytes; i < r.frame.size(); ++i) {
    if (r.frame[i] != kGuardByte) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto& real = RealFrames();
  static Receiver receiver;
  const uint8_t* rest = data + 2;
  const size_t restSize = size - 2;
  const std::vector<uint8_t>& pick = real[data[1] % real.size()];
  switch (data[0] % 4) {
    case 0:  // the input alone
      DecodeChecked(receiver, std::vector<uint8_t>(rest, rest + restSize));
      break;
    case 1: {  // a real frame with bytes changed: pairs of (position, value)
      DecodeChecked(receiver, real[0]);
      std::vector<uint8_t> frame = pick;
      for (size_t i = 0; i + 1 < restSize; i += 2) {
        frame[(rest[i] * 7u + i * 31u) % frame.size()] = rest[i + 1];
      }
      DecodeChecked(receiver, frame);
      break;
    }
    case 2: {  // a real frame cut short, the input after it
      const size_t cut = restSize > 0 ? (rest[0] * 256u + (restSize > 1 ? rest[1] : 0)) % (pick.size() + 1) : 0;
      std::vector<uint8_t> frame(pick.begin(), pick.begin() + static_cast<long>(cut));
      if (restSize > 2) frame.insert(frame.end(), rest + 2, rest + restSize);
      DecodeChecked(receiver, frame);
      break;
    }
    default:  // a good start, then the input as the next frame
      DecodeChecked(receiver, real[0]);
      DecodeChecked(receiver, real[1]);
      DecodeChecked(receiver, std::vector<uint8_t>(rest, rest + restSize));
      DecodeChecked(receiver, real[2]);
      break;
  }
  return 0;
}
