// Packets from peers into the codec manager's two decoders: the input as an
// audio or video packet of its own, and real packets changed or cut. Every
// call must fail cleanly or give a whole frame, and nothing may be written
// outside the caller's frame. The same bytes then reach a session endpoint's
// receive slots (audio, video, room packet, command) as a peer would send
// them.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "libs/avdevices/AVIOCustomBase.h"
#include "libs/avdevices/CodecMgr.h"
#include "platform/media/CameraPattern.h"
#include "platform/registry/WinReg.h"

namespace {

constexpr size_t kGuard = 32;
constexpr uint8_t kGuardByte = 0xA5;
constexpr int kSizeIndexes = 5;

// The codec writes its settings to the registry store: keep them out of the
// user's own.
void UseScratchRegistry() {
  static const bool done = [] {
    std::string pattern = (std::filesystem::temp_directory_path() / "camvox-fuzz-XXXXXX").string();
    if (::mkdtemp(pattern.data()) == nullptr) std::abort();
    static const std::string dir = pattern;
    plat::SetRegistryRoot(dir + "/reg");
    std::atexit([] {
      std::error_code ec;
      std::filesystem::remove_all(dir, ec);
    });
    return true;
  }();
  (void)done;
}

struct Receiver {
  CCodecMgr mgr;
  std::vector<char> frame;  // exactly a frame, then the guard

  explicit Receiver(int sizeIndex) {
    mgr.SetVideoSize(sizeIndex);
    mgr.SetAudioCodec("SPEEXSTEREO", nullptr);
    if (mgr.InitCodecA(0) != 1 || mgr.InitCodecV() != 1) std::abort();
    frame.resize(static_cast<size_t>(mgr.GetImageBytes()) + kGuard);
  }

  void Check(size_t bytes) const {
    for (size_t i = bytes; i < bytes + kGuard; ++i) {
      if (static_cast<uint8_t>(frame[i]) != kGuardByte) std::abort();
    }
  }

  void Audio(std::vector<char> packet) {
    const size_t bytes = static_cast<size_t>(mgr.GetAudioFrameBytes());
    std::memset(frame.data() + bytes, kGuardByte, kGuard);
    const int len = static_cast<int>(packet.size());
    packet.push_back(0);  // a valid address for an empty packet
    int outLen = -1;
    if (mgr.DecodeAudioData(packet.data(), len, frame.data(), &outLen) == 1 && outLen != static_cast<int>(bytes)) {
      std::abort();
    }
    Check(bytes);
  }

  void Video(std::vector<char> packet) {
    const size_t bytes = static_cast<size_t>(mgr.GetImageBytes());
    std::memset(frame.data() + bytes, kGuardByte, kGuard);
    const int len = static_cast<int>(packet.size());
    packet.push_back(0);
    int size = -1;
    if (mgr.DecodeVideoData(packet.data(), len, frame.data(), &size, 0) == 1 && size != static_cast<int>(bytes)) {
      std::abort();
    }
    Check(bytes);
  }
};

// An endpoint on its own, with no manager and no windows: only its decoding
// and its bookkeeping run.
class FuzzEndpoint : public IAVIOCustomBase {
 public:
  explicit FuzzEndpoint(int sizeIndex) : IAVIOCustomBase(7) {
    m_CodecMgr.SetVideoSize(sizeIndex);
    SetAudioCodec("SPEEXSTEREO", nullptr);
    InitCodec(9);
    if (GetStatus() != 1) std::abort();
  }
  int SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  void SetReceivedFrameNo(unsigned n) { m_nRcvFrameNo = n; }
};

void FeedEndpoint(FuzzEndpoint& e, uint8_t how, std::vector<char> input) {
  const unsigned len = static_cast<unsigned>(input.size());
  input.push_back(0);  // a valid address for an empty input
  char* data = input.data();
  switch (how % 4) {
    case 0:
      e.OnReceiverAudioData(how, len, how, data, len, how & 4);
      break;
    case 1:
      e.OnReceiverVideoData(how, len, how, data, len);
      break;
    case 2: {
      MediaPacket* packet = new MediaPacket(1, how, static_cast<BYTE>(how / 4 % 4), data, len);
      e.OnReceiveMediaData(packet);
      delete packet;
      break;
    }
    default:
      e.OnReceiverCommandData(how, data, len);
      break;
  }
  e.SetReceivedFrameNo(how);
  e.DropRateCounter();
  if (e.GetLossRate() < 0 || e.GetLossRate() > 100) std::abort();
}

struct RealPackets {
  std::vector<std::vector<char>> audio;  // tone frames
  std::vector<std::vector<char>> video;  // 176 × 144 pattern frames, key frames at 0 and 8
};

const RealPackets& Real() {
  static const RealPackets real = [] {
    RealPackets r;
    CCodecMgr sender;
    sender.SetVideoSize(1);
    sender.SetAudioCodec("SPEEXSTEREO", nullptr);
    if (sender.InitCodecA(0) != 1 || sender.InitCodecV() != 1) std::abort();
    std::vector<char> pcm(static_cast<size_t>(sender.GetAudioFrameBytes()));
    for (int f = 0; f < 4; ++f) {
      for (size_t i = 0; i + 1 < pcm.size(); i += 2) {
        const int16_t s = static_cast<int16_t>(((static_cast<int>(i) / 4 + f * 320) % 16 < 8) ? 9000 : -9000);
        std::memcpy(&pcm[i], &s, 2);
      }
      std::vector<char> out(640);
      int len = 0;
      if (sender.EncodeAudioData(pcm.data(), static_cast<int>(pcm.size()), out.data(), &len) != 1) std::abort();
      out.resize(static_cast<size_t>(len));
      r.audio.push_back(std::move(out));
    }
    std::vector<uint8_t> picture(static_cast<size_t>(sender.GetImageBytes()));
    for (unsigned n = 0; n < 9; ++n) {
      plat::media::DrawTestPattern(picture.data(), 176, 144, n);
      std::vector<char> out(picture.size());
      int size = 0, key = 0;
      if (sender.EncodeVideoData(reinterpret_cast<char*>(picture.data()), static_cast<int>(picture.size()),
                                 out.data(), &size, &key) != 1) {
        std::abort();
      }
      out.resize(static_cast<size_t>(size));
      r.video.push_back(std::move(out));
    }
    return r;
  }();
  return real;
}

std::vector<char> Changed(const std::vector<char>& packet, const uint8_t* rest, size_t restSize) {
  std::vector<char> out = packet;
  for (size_t i = 0; i + 1 < restSize && !out.empty(); i += 2) {
    out[(rest[i] * 7u + i * 31u) % out.size()] = static_cast<char>(rest[i + 1]);
  }
  return out;
}

std::vector<char> CutThenInput(const std::vector<char>& packet, const uint8_t* rest, size_t restSize) {
  const size_t cut = restSize > 0 ? (rest[0] * 256u + (restSize > 1 ? rest[1] : 0)) % (packet.size() + 1) : 0;
  std::vector<char> out(packet.begin(), packet.begin() + static_cast<long>(cut));
  if (restSize > 2) out.insert(out.end(), rest + 2, rest + restSize);
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  UseScratchRegistry();
  const RealPackets& real = Real();
  static Receiver* receivers[kSizeIndexes] = {};
  const int which = data[0] / 8 % kSizeIndexes;
  if (receivers[which] == nullptr) receivers[which] = new Receiver(which);
  Receiver& r = *receivers[which];
  const uint8_t* rest = data + 2;
  const size_t restSize = size - 2;
  const std::vector<char> input(rest, rest + restSize);
  const bool video = data[0] % 2 == 1;
  const auto& packets = video ? real.video : real.audio;
  const std::vector<char>& pick = packets[data[1] % packets.size()];
  auto feed = [&](const std::vector<char>& p) { video ? r.Video(p) : r.Audio(p); };
  switch (data[0] / 2 % 4) {
    case 0:  // the input alone
      feed(input);
      break;
    case 1:  // a real packet with bytes changed: pairs of (position, value)
      feed(packets[0]);
      feed(Changed(pick, rest, restSize));
      break;
    case 2:  // a real packet cut short, the input after it
      feed(CutThenInput(pick, rest, restSize));
      break;
    default:  // a good start, then the input as the next packet
      feed(packets[0]);
      feed(packets[1]);
      feed(input);
      feed(packets[2]);
      break;
  }
  static FuzzEndpoint* endpoints[kSizeIndexes] = {};
  if (endpoints[which] == nullptr) endpoints[which] = new FuzzEndpoint(which);
  FeedEndpoint(*endpoints[which], data[1], input);
  return 0;
}
