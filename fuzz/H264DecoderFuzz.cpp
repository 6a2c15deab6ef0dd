// Packets from peers into the H.264 decoder: the input as a packet of its
// own, and real frames of the test pattern cut, changed or followed by the
// input. Every call must fail cleanly or give a whole frame, and nothing may
// be written outside the caller's frame whatever size the stream declares.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/media/CameraPattern.h"
#include "platform/media/H264.h"

namespace {

using plat::media::H264Decoder;
using plat::media::H264Encoder;

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;
const int kSizes[][2] = {{160, 120}, {176, 144}, {320, 240}, {352, 288}, {640, 480}};

// Nine frames at 176 × 144: key frames at 0 and 8.
const std::vector<std::vector<uint8_t>>& RealFrames() {
  static const std::vector<std::vector<uint8_t>> frames = [] {
    std::vector<std::vector<uint8_t>> out;
    H264Encoder enc;
    if (!enc.Open(176, 144, 8, 8, 5, 2000)) std::abort();
    std::vector<uint8_t> picture(176 * 144 * 3);
    for (unsigned n = 0; n < 9; ++n) {
      plat::media::DrawTestPattern(picture.data(), 176, 144, n);
      std::vector<uint8_t> coded;
      bool key = false;
      if (!enc.Encode(picture.data(), picture.size(), coded, key)) std::abort();
      out.push_back(std::move(coded));
    }
    return out;
  }();
  return frames;
}

// One receiver: a decoder and its frame buffer, exactly a frame and a guard
// long, kept from input to input as a receiver keeps them from packet to
// packet (sanitizers also make fresh large blocks slow).
struct Receiver {
  H264Decoder dec;
  std::vector<uint8_t> frame;
};

void DecodeChecked(Receiver& r, const std::vector<uint8_t>& packet) {
  const size_t bytes = r.dec.FrameBytes();
  std::memset(r.frame.data() + bytes, kGuardByte, kGuard);
  r.dec.Decode(packet.data(), packet.size(), r.frame.data(), bytes);
  for (size_t i = bytes; i < r.frame.size(); ++i) {
    if (r.frame[i] != kGuardByte) std::abort();
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const auto& real = RealFrames();
  static Receiver receivers[5];
  const int which = data[0] / 4 % 5;
  Receiver& dec = receivers[which];
  if (!dec.dec.IsOpen()) {
    if (!dec.dec.Open(kSizes[which][0], kSizes[which][1])) std::abort();
    dec.frame.resize(dec.dec.FrameBytes() + kGuard);
  }
  const uint8_t* rest = data + 2;
  const size_t restSize = size - 2;
  const std::vector<uint8_t>& pick = real[data[1] % real.size()];
  switch (data[0] % 4) {
    case 0:  // the input alone
      DecodeChecked(dec, std::vector<uint8_t>(rest, rest + restSize));
      break;
    case 1: {  // a real frame with bytes changed: pairs of (position, value)
      DecodeChecked(dec, real[0]);
      std::vector<uint8_t> packet = pick;
      for (size_t i = 0; i + 1 < restSize; i += 2) {
        packet[(rest[i] * 7u + i * 31u) % packet.size()] = rest[i + 1];
      }
      DecodeChecked(dec, packet);
      break;
    }
    case 2: {  // a real frame cut short, the input after it
      const size_t cut = restSize > 0 ? (rest[0] * 256u + (restSize > 1 ? rest[1] : 0)) % (pick.size() + 1) : 0;
      std::vector<uint8_t> packet(pick.begin(), pick.begin() + static_cast<long>(cut));
      if (restSize > 2) packet.insert(packet.end(), rest + 2, rest + restSize);
      DecodeChecked(dec, packet);
      break;
    }
    default:  // a good start, then the input as the next packet
      DecodeChecked(dec, real[0]);
      DecodeChecked(dec, real[1]);
      DecodeChecked(dec, std::vector<uint8_t>(rest, rest + restSize));
      DecodeChecked(dec, real[2]);
      break;
  }
  return 0;
}
