// The call endpoint's media: its datagrams against bytes built by hand, the
// acknowledged mode's resends on the test clock, reassembly in both modes,
// the audio cache, the peer's version and the peer's commands, and the
// malformed datagrams a peer may send.
#include "plugins/call/AVIOCustom.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <numbers>
#include <ostream>
#include <memory>
#include <mutex>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/CodecMgr.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "platform/core/Tick.h"
#include "platform/xml/Markup.h"
#include "testing/common/ToneMeasure.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::PumpFor;
using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

constexpr unsigned int kPeer = 4711;

// An endpoint whose datagrams, device switches and decoder input the test
// keeps instead of sending, switching and decoding.
class Probe : public CAVIOCustom {
 public:
  Probe() : CAVIOCustom(kPeer) {
    SetSleepHook([this](DWORD ms) {
      std::lock_guard<std::mutex> hold(lock);
      pauses.push_back(ms);
    });
  }
  ~Probe() override { EndCall(); }

  int OnReceiverVideoData(unsigned long, unsigned int bytes, unsigned char, char* data,
                          unsigned int len) override {
    std::lock_guard<std::mutex> hold(lock);
    frames.emplace_back(data, data + len);
    frameLengths.push_back(bytes);
    return 1;
  }
  int OnReceiverAudioData(unsigned long, unsigned int, unsigned char seq, char*, unsigned int, int) override {
    std::lock_guard<std::mutex> hold(lock);
    heard.push_back(seq);
    order.push_back(seq);
    return 1;
  }
  // The first payload byte (the sequence, as Audio() fills it).
  void OnUnheardAudio(char* data, unsigned int len) override {
    std::lock_guard<std::mutex> hold(lock);
    unheard.push_back(len > 0 ? static_cast<uint8_t>(data[0]) : -1);
    order.push_back(len > 0 ? static_cast<uint8_t>(data[0]) : -1);
  }

  std::vector<Bytes> Sent() {
    std::lock_guard<std::mutex> hold(lock);
    return sent;
  }
  size_t SentCount() { return Sent().size(); }
  std::vector<int> Enables() {
    std::lock_guard<std::mutex> hold(lock);
    return enables;
  }
  std::vector<Bytes> Frames() {
    std::lock_guard<std::mutex> hold(lock);
    return frames;
  }
  std::vector<int> Heard() {
    std::lock_guard<std::mutex> hold(lock);
    return heard;
  }
  std::vector<int> Unheard() {
    std::lock_guard<std::mutex> hold(lock);
    return unheard;
  }
  // Heard and unheard, as the decoder took them.
  std::vector<int> Decoded() {
    std::lock_guard<std::mutex> hold(lock);
    return order;
  }
  void ClearSent() {
    std::lock_guard<std::mutex> hold(lock);
    sent.clear();
  }
  using CAVIOCustom::StopAudioCacheTimer;

  std::mutex lock;
  std::vector<Bytes> sent;
  std::vector<int> enables;
  std::vector<DWORD> pauses;
  std::vector<Bytes> frames;
  std::vector<unsigned> frameLengths;
  std::vector<int> heard;
  std::vector<int> unheard;
  std::vector<int> order;

 protected:
  void Transmit(char* data, unsigned int len) override {
    std::lock_guard<std::mutex> hold(lock);
    sent.emplace_back(data, data + len);
  }
  void EnableDevices(int on) override {
    std::lock_guard<std::mutex> hold(lock);
    enables.push_back(on);
  }
};

Bytes Frame(size_t n, uint8_t salt = 0) {
  Bytes f(n);
  for (size_t i = 0; i < n; ++i) f[i] = static_cast<uint8_t>(i * 7 + salt);
  return f;
}

// A video chunk: "21", 0, frame sequence, index, key flag, offset (u16),
// frame length (u32), chunk length (u16), then `carry` bytes of the frame
// from the offset (the chunk length unless given).
Bytes Chunk(uint8_t seq, uint8_t index, uint16_t offset, uint32_t frameLength, uint16_t chunkLength,
            const Bytes& frame, int carry = -1) {
  Bytes b = {0x32, 0x31, 0, seq, index, 1, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
             static_cast<uint8_t>(frameLength), static_cast<uint8_t>(frameLength >> 8),
             static_cast<uint8_t>(frameLength >> 16), static_cast<uint8_t>(frameLength >> 24),
             static_cast<uint8_t>(chunkLength), static_cast<uint8_t>(chunkLength >> 8)};
  const size_t n = carry < 0 ? chunkLength : static_cast<size_t>(carry);
  for (size_t i = 0; i < n; ++i) b.push_back(offset + i < frame.size() ? frame[offset + i] : 0xEE);
  return b;
}

// The chunks of a whole frame as a sender cuts it.
std::vector<Bytes> Chunks(uint8_t seq, const Bytes& frame) {
  std::vector<Bytes> out;
  uint8_t index = 0;
  for (size_t at = 0; at < frame.size(); at += 800, ++index) {
    const auto n = static_cast<uint16_t>(std::min<size_t>(800, frame.size() - at));
    out.push_back(Chunk(seq, index, static_cast<uint16_t>(at), static_cast<uint32_t>(frame.size()), n, frame));
  }
  return out;
}

// An audio datagram: "11", 0, sequence, payload length, payload.
Bytes Audio(uint8_t seq, uint16_t payload = 20) {
  Bytes b = {0x31, 0x31, 0, seq, static_cast<uint8_t>(payload), static_cast<uint8_t>(payload >> 8)};
  b.insert(b.end(), payload, seq);
  return b;
}

// Delivers one datagram from an exact-size heap copy, so that a read past its
// end is caught by the sanitizer.
void Receive(CAVIOCustom& e, const Bytes& datagram) {
  std::unique_ptr<char[]> copy(new char[datagram.size()]);
  std::memcpy(copy.get(), datagram.data(), datagram.size());
  e.OnReceiverData(kPeer, copy.get(), static_cast<unsigned>(datagram.size()));
}

void PeerVersion(CAVIOCustom& e, int version) {
  CMarkup xml(("<CMDID><VERSION>" + std::to_string(version) + "</VERSION></CMDID>").c_str());
  e.OnAccept(kPeer, xml);
}

class CallMedia : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::TestClock::Install(100000);
    probe = std::make_unique<Probe>();
  }
  void TearDown() override {
    probe.reset();
    plat::TestClock::Uninstall();
  }
  // Established with a peer of `version`, in quality mode `mode`; the audio
  // cache ticks only when the test says.
  void Start(int mode, int version = 3) {
    probe->SetQualityMode(mode);
    PeerVersion(*probe, version);
    probe->OnEstablished(kPeer);
    ASSERT_TRUE(probe->IsSetupComplete());
    probe->StopAudioCacheTimer();
  }
  unsigned Send(const Bytes& frame, uint8_t seq = 1, unsigned int sentInit = 0) {
    unsigned int sent = sentInit;
    Bytes copy = frame;
    probe->SendVideoData(sent, seq, 1, reinterpret_cast<char*>(copy.data()), static_cast<unsigned>(copy.size()));
    return sent;
  }
  // Moves the test clock past the next resend period and waits for what
  // the timer thread does then.
  bool Tick(const std::function<bool()>& then) {
    plat::TestClock::Advance(CAVIOCustom::kResendPeriodMs + 1);
    return WaitFor(then, 5000);
  }
  std::unique_ptr<Probe> probe;
};

// ---- Framing -----------------------------------------------------------------------

struct FramingCase {
  size_t frameLength;
  int mode;
  std::vector<size_t> sizes;
  std::vector<uint16_t> offsets;
  std::vector<uint8_t> indices;
};

void PrintTo(const FramingCase& c, std::ostream* os) { *os << c.frameLength << " bytes, mode " << c.mode; }

class CallFraming : public CallMedia, public ::testing::WithParamInterface<FramingCase> {};

TEST_P(CallFraming, AFrameIsCutAt800ByteBoundaries) {
  const FramingCase& c = GetParam();
  Start(c.mode);
  const Bytes frame = Frame(c.frameLength, 3);
  EXPECT_EQ(Send(frame, 9), c.frameLength);
  const std::vector<Bytes> sent = probe->Sent();
  ASSERT_EQ(sent.size(), c.sizes.size());
  for (size_t i = 0; i < sent.size(); ++i) {
    SCOPED_TRACE(i);
    const Bytes& d = sent[i];
    ASSERT_EQ(d.size(), c.sizes[i]);
    const size_t chunk = d.size() - 14;
    const Bytes head = {0x32, 0x31, 0, 9, c.indices[i], 1,
                        static_cast<uint8_t>(c.offsets[i]), static_cast<uint8_t>(c.offsets[i] >> 8),
                        static_cast<uint8_t>(c.frameLength), static_cast<uint8_t>(c.frameLength >> 8), 0, 0,
                        static_cast<uint8_t>(chunk), static_cast<uint8_t>(chunk >> 8)};
    EXPECT_EQ(Bytes(d.begin(), d.begin() + 14), head);
    EXPECT_EQ(Bytes(d.begin() + 14, d.end()),
              Bytes(frame.begin() + c.offsets[i], frame.begin() + c.offsets[i] + chunk));
  }
  // A pause after every full chunk only.
  std::lock_guard<std::mutex> hold(probe->lock);
  EXPECT_EQ(probe->pauses, std::vector<DWORD>(2, 3));
}

INSTANTIATE_TEST_SUITE_P(
    Frames, CallFraming,
    ::testing::Values(FramingCase{1600, 0, {814, 814}, {0, 800}, {0, 1}},
                      FramingCase{1601, 0, {814, 814, 15}, {0, 800, 1600}, {0, 1, 2}},
                      FramingCase{1601, 1, {814, 814, 15}, {0, 800, 1600}, {0, 0, 0}}),
    [](const ::testing::TestParamInfo<FramingCase>& info) {
      return std::to_string(info.param.frameLength) + "BytesMode" + std::to_string(info.param.mode);
    });

TEST_F(CallMedia, ChunksAreAcknowledgedWithTheirIndex) {
  Start(0);
  const Bytes frame = Frame(1601);
  Receive(*probe, Chunks(4, frame)[2]);
  ASSERT_TRUE(WaitFor([&] { return probe->SentCount() == 1; }));
  EXPECT_EQ(probe->Sent()[0], (Bytes{0x35, 0x31, 0x00, 0x02}));
}

TEST_F(CallMedia, CommandsGoOutUnchanged) {
  Start(0);
  char report[27] = {0x33, 0x31, 0, 0, 21, 0, 40};
  EXPECT_EQ(probe->SendCommandData(report, sizeof report), 1);
  ASSERT_EQ(probe->SentCount(), 1u);
  EXPECT_EQ(probe->Sent()[0], Bytes(report, report + sizeof report));
}

// ---- Acknowledged mode ---------------------------------------------------------

TEST_F(CallMedia, WithoutAcknowledgementAFrameIsResentThreeTimesThenDropped) {
  Start(0);
  const Bytes frame = Frame(1601);
  EXPECT_EQ(Send(frame), 1601u);
  EXPECT_EQ(probe->SentCount(), 3u);
  EXPECT_EQ(probe->Enables(), std::vector<int>({0}));
  EXPECT_FALSE(probe->IsVideoReady());

  // A second frame while the first is in flight: nothing goes, but it counts
  // as sent.
  EXPECT_EQ(Send(Frame(500), 2), 500u);
  EXPECT_EQ(probe->SentCount(), 3u);

  const std::vector<Bytes> first = probe->Sent();
  for (size_t pass = 1; pass <= 3; ++pass) {
    SCOPED_TRACE(pass);
    ASSERT_TRUE(Tick([&] { return probe->SentCount() == 3 * (pass + 1); }));
    const std::vector<Bytes> sent = probe->Sent();
    EXPECT_EQ(std::vector<Bytes>(sent.end() - 3, sent.end()), first);
  }
  // The fourth tick gives the frame up and lets the devices encode again.
  ASSERT_TRUE(Tick([&] { return probe->Enables().size() == 2; }));
  EXPECT_EQ(probe->Enables(), std::vector<int>({0, 1}));
  EXPECT_TRUE(probe->IsVideoReady());
  EXPECT_EQ(probe->GetChunksInFlight(), 0u);
  EXPECT_EQ(probe->SentCount(), 12u);
  // Later ticks find nothing to send.
  plat::TestClock::Advance(CAVIOCustom::kResendPeriodMs + 1);
  PumpFor(100);
  EXPECT_EQ(probe->SentCount(), 12u);
}

TEST_F(CallMedia, AnAcknowledgementReleasesTheFrameAndTheNextOneGoes) {
  Start(0);
  Send(Frame(1601));
  ASSERT_EQ(probe->SentCount(), 3u);
  // Any chunk's acknowledgement releases the whole frame.
  Receive(*probe, Bytes{0x35, 0x31, 0x00, 0x01});
  EXPECT_TRUE(probe->IsVideoReady());
  EXPECT_EQ(probe->GetChunksInFlight(), 0u);
  EXPECT_EQ(probe->Enables(), std::vector<int>({0, 1}));
  // A second acknowledgement of the same frame finds nothing in flight.
  Receive(*probe, Bytes{0x35, 0x31, 0x00, 0x02});
  EXPECT_EQ(probe->Enables(), std::vector<int>({0, 1, 1}));

  EXPECT_EQ(Send(Frame(700), 2), 700u);
  ASSERT_EQ(probe->SentCount(), 4u);
  EXPECT_EQ(probe->Sent()[3][3], 2);
  // The released frame is never resent.
  ASSERT_TRUE(Tick([&] { return probe->SentCount() == 5; }));
  EXPECT_EQ(probe->Sent()[4], probe->Sent()[3]);
}

// ---- Reassembly ------------------------------------------------------------------

TEST_F(CallMedia, ADuplicateChunkIsAcknowledgedTwiceAndCountedOnce) {
  Start(0);
  const Bytes frame = Frame(1601, 5);
  const std::vector<Bytes> c = Chunks(1, frame);
  for (const Bytes& d : {c[0], c[1], c[1], c[2]}) Receive(*probe, d);
  ASSERT_TRUE(WaitFor([&] { return probe->SentCount() == 4; }));
  const std::vector<Bytes> acks = probe->Sent();
  EXPECT_EQ(acks[1], (Bytes{0x35, 0x31, 0, 1}));
  EXPECT_EQ(acks[2], (Bytes{0x35, 0x31, 0, 1}));
  // The frame waits for the next one's first chunk.
  PumpFor(50);
  EXPECT_TRUE(probe->Frames().empty());
  Receive(*probe, Chunks(2, Frame(900))[0]);
  ASSERT_TRUE(WaitFor([&] { return probe->Frames().size() == 1; }));
  EXPECT_EQ(probe->Frames()[0], frame);
  EXPECT_EQ(probe->frameLengths[0], 1601u);
}

TEST_F(CallMedia, SendOnceModeNeverCountsARepeatedChunk) {
  Start(1);
  const Bytes frame = Frame(1601, 9);
  const std::vector<Bytes> c = Chunks(1, frame);
  // Chunk 1 lost, chunk 0 twice: the byte count would match, the frame
  // would be corrupt.
  for (const Bytes& d : {c[0], c[0], c[2]}) Receive(*probe, d);
  Receive(*probe, Chunks(2, Frame(100))[0]);
  // The same frame again, chunk 0 twice before chunks 1 and 2.
  const Bytes again = Frame(1601, 11);
  const std::vector<Bytes> a = Chunks(3, again);
  for (const Bytes& d : {a[0], a[0], a[1], a[2]}) Receive(*probe, d);
  Receive(*probe, Chunks(4, Frame(100))[0]);
  ASSERT_TRUE(WaitFor([&] { return !probe->Frames().empty(); }));
  PumpFor(50);
  // Frame 2 (100 bytes, complete) comes out too; frame 1 never does.
  const std::vector<Bytes> frames = probe->Frames();
  ASSERT_EQ(frames.size(), 2u);
  EXPECT_EQ(frames[0], Frame(100));
  EXPECT_EQ(frames[1], again);
  // Nothing is acknowledged outside mode 0.
  EXPECT_EQ(probe->SentCount(), 0u);
}

// Each malformed datagram claims frame 1; it must neither be written nor
// counted, so frame 1 still comes out whole, once.
TEST_F(CallMedia, MalformedDatagramsDeliverNothing) {
  const Bytes frame = Frame(1601, 13);
  const Bytes junk = Frame(900, 77);
  const Bytes second = Chunks(1, frame)[1];
  const std::vector<Bytes> malformed = {
      Bytes(second.begin(), second.begin() + 13),                            // shorter than a head
      Chunk(1, 1, 800, 1601, 0, junk, 10),                                   // length 0
      Chunk(1, 1, 800, 1601, 801, junk),                                     // above 800
      Chunk(1, 1, 800, 1601, 800, junk, 100),                                // past the datagram
      Chunk(1, 1, 1000, 1601, 800, junk),                                    // past the frame's end
      Chunk(1, 1, 0, 400000, 800, junk),                                     // frame above the limit
      Chunk(1, 1, 800, 1700, 800, junk),                                     // another frame length
      Bytes{0x31, 0x31, 0, 1, 5},                                            // audio under 6 bytes
      Bytes{0x31, 0x31, 0, 1, 50, 0, 1, 2, 3},                               // audio payload past its end
  };
  for (int mode : {0, 1}) {
    for (size_t i = 0; i < malformed.size(); ++i) {
      SCOPED_TRACE(::testing::Message() << "mode " << mode << " datagram " << i);
      probe = std::make_unique<Probe>();
      Start(mode);
      const std::vector<Bytes> c = Chunks(1, frame);
      Receive(*probe, c[0]);
      Receive(*probe, malformed[i]);
      Receive(*probe, c[1]);
      Receive(*probe, c[2]);
      Receive(*probe, Chunks(2, Frame(50))[0]);
      ASSERT_TRUE(WaitFor([&] { return probe->Frames().size() == 1; }));
      EXPECT_EQ(probe->Frames()[0], frame);
      // Alone, with chunk 1 lost, it completes nothing.
      probe = std::make_unique<Probe>();
      Start(mode);
      Receive(*probe, c[0]);
      Receive(*probe, malformed[i]);
      Receive(*probe, c[2]);
      Receive(*probe, Chunks(2, Frame(50))[0]);
      Receive(*probe, Chunks(3, Frame(50))[0]);
      ASSERT_TRUE(WaitFor([&] { return probe->Frames().size() == 1; }));
      EXPECT_EQ(probe->Frames()[0], Frame(50));
      EXPECT_TRUE(probe->Heard().empty());
    }
  }
}

TEST_F(CallMedia, AFrameOf64KiBOrMoreGoesOutAndIsCountedLost) {
  Start(1);
  const Bytes big = Frame(66000, 1);
  Send(big, 7);
  const std::vector<Bytes> sent = probe->Sent();
  ASSERT_EQ(sent.size(), 83u);
  // The last chunk's offset (65,600) wraps to 16 bits.
  EXPECT_EQ(sent[82][6] | sent[82][7] << 8, 64);
  EXPECT_EQ(sent[82].size(), 14u + 400u);
  for (const Bytes& d : sent) Receive(*probe, d);
  Receive(*probe, Chunks(8, Frame(10))[0]);
  Receive(*probe, Chunks(9, Frame(10))[0]);
  ASSERT_TRUE(WaitFor([&] { return probe->Frames().size() == 1; }));
  EXPECT_EQ(probe->Frames()[0], Frame(10));
}

// ---- Audio -----------------------------------------------------------------------

TEST_F(CallMedia, TheAudioCacheStartsLateHoldsEightBackAndKeepsFifty) {
  Start(0);
  for (int i = 0; i < 100; ++i) Receive(*probe, Audio(static_cast<uint8_t>(i)));
  EXPECT_EQ(probe->GetCachedAudioCount(), 0u);
  Receive(*probe, Audio(100));
  EXPECT_EQ(probe->GetCachedAudioCount(), 1u);  // the 101st is the first cached
  for (uint8_t s = 101; s < 108; ++s) Receive(*probe, Audio(s));
  ASSERT_EQ(probe->GetCachedAudioCount(), 8u);
  probe->UpdateTimer();
  PumpFor(30);
  EXPECT_TRUE(probe->Heard().empty());
  Receive(*probe, Audio(108));
  probe->UpdateTimer();  // finds 9
  ASSERT_TRUE(WaitFor([&] { return probe->Heard().size() == 1; }));
  EXPECT_EQ(probe->Heard()[0], 100);
  EXPECT_EQ(probe->GetCachedAudioCount(), 8u);
  // Sixty more, none played: the oldest go beyond fifty.
  for (int i = 0; i < 60; ++i) Receive(*probe, Audio(static_cast<uint8_t>(200 + i % 50)));
  EXPECT_EQ(probe->GetCachedAudioCount(), 50u);
  probe->UpdateTimer();
  ASSERT_TRUE(WaitFor([&] { return probe->Heard().size() == 2; }));
  // 8 + 60 = 68 held; the first 18 went: the oldest left is the tenth of the
  // sixty.
  EXPECT_EQ(probe->Heard()[1], 200 + 10);
}

TEST_F(CallMedia, AudioDatagramsAboveTheCacheSizeAreDropped) {
  Start(0);
  for (int i = 0; i < 100; ++i) Receive(*probe, Audio(1));
  Receive(*probe, Audio(2, 111));  // 117 bytes
  EXPECT_EQ(probe->GetCachedAudioCount(), 0u);
  Receive(*probe, Audio(3, 110));  // 116 bytes
  EXPECT_EQ(probe->GetCachedAudioCount(), 1u);
}

TEST_F(CallMedia, TheCacheTickPlaysOnItsOwn) {
  probe->SetQualityMode(0);
  PeerVersion(*probe, 3);
  probe->OnEstablished(kPeer);
  for (int i = 0; i < 100; ++i) Receive(*probe, Audio(0));
  for (uint8_t s = 1; s <= 12; ++s) Receive(*probe, Audio(s));
  ASSERT_TRUE(WaitFor([&] { return probe->Heard().size() == 4; }));
  EXPECT_EQ(probe->Heard(), std::vector<int>({1, 2, 3, 4}));
  PumpFor(100);
  EXPECT_EQ(probe->GetCachedAudioCount(), 8u);
}

TEST_F(CallMedia, TheFirstHundredAreDecodedUnheardBeforeAnyIsPlayed) {
  Start(0);
  for (int i = 0; i < 100; ++i) Receive(*probe, Audio(static_cast<uint8_t>(i)));
  ASSERT_TRUE(WaitFor([&] { return probe->Unheard().size() == 100; }));
  std::vector<int> first(100);
  for (int i = 0; i < 100; ++i) first[static_cast<size_t>(i)] = i;
  EXPECT_EQ(probe->Unheard(), first);
  EXPECT_TRUE(probe->Heard().empty());
  EXPECT_EQ(probe->GetCachedAudioCount(), 0u);
  // Then the cache plays the rest, after them.
  for (uint8_t s = 100; s < 112; ++s) Receive(*probe, Audio(s));
  for (int i = 0; i < 3; ++i) probe->UpdateTimer();
  ASSERT_TRUE(WaitFor([&] { return probe->Heard().size() == 3; }));
  std::vector<int> all = first;
  all.insert(all.end(), {100, 101, 102});
  EXPECT_EQ(probe->Decoded(), all);
  EXPECT_EQ(probe->Unheard().size(), 100u);
}

// ---- Audio through the real decoder ------------------------------------------------

// An endpoint that decodes for real and keeps what it would play, as mono
// samples (the channels' mean).
class Listener : public CAVIOCustom {
 public:
  Listener() : CAVIOCustom(kPeer) {}
  ~Listener() override { EndCall(); }
  int OnReceiverAudioData(unsigned long from, unsigned int bytes, unsigned char seq, char* data, unsigned int len,
                          int play) override {
    const int decoded = IAVIOCustomBase::OnReceiverAudioData(from, bytes, seq, data, len, play);
    if (decoded != 1 || !play) return decoded;
    unsigned int n = 0;
    const char* pcm = GetRemoteAudio(n);
    std::lock_guard<std::mutex> hold(lock);
    for (unsigned int i = 0; i + 3 < n; i += 4) {
      int16_t l, r;
      std::memcpy(&l, pcm + i, 2);
      std::memcpy(&r, pcm + i + 2, 2);
      played.push_back((l + r) / 2.0);
    }
    ++frames;
    return decoded;
  }
  size_t Frames() {
    std::lock_guard<std::mutex> hold(lock);
    return frames;
  }
  using CAVIOCustom::StopAudioCacheTimer;
  std::mutex lock;
  std::vector<double> played;
  size_t frames = 0;

 protected:
  void Transmit(char*, unsigned int) override {}
  void EnableDevices(int) override {}
};

// One 20 ms frame (320 stereo samples at 16 kHz) of a steady tone, both
// channels alike, as the microphone gives it.
std::vector<char> ToneFrame(int index, double hertz) {
  std::vector<char> pcm(1280);
  for (int i = 0; i < 320; ++i) {
    const auto v = static_cast<int16_t>(std::lround(8000 * std::sin(2 * std::numbers::pi * hertz * (index * 320 + i) / 16000)));
    for (int c = 0; c < 2; ++c) std::memcpy(&pcm[static_cast<size_t>((2 * i + c) * 2)], &v, 2);
  }
  return pcm;
}

class CallHearing : public ::testing::TestWithParam<double> {};

// A call's peer codes a steady tone from the call's first frame on; this side
// lets the first two seconds go and plays the rest. What it plays has the
// tone's frequency and the level a round trip through the coder alone gives,
// from the first frame played to the last.
TEST_P(CallHearing, TheToneIsPlayedAsSentAfterTheFirstTwoSeconds) {
  const double hertz = GetParam();
  constexpr int kPlayed = 200;
  constexpr int kFrames = 100 + kPlayed;
  CCodecMgr sender;
  sender.SetAudioCodec("SPEEXSTEREO", nullptr);
  ASSERT_EQ(sender.InitCodecA(0), 1);
  std::vector<Bytes> datagrams;
  for (int f = 0; f < kFrames; ++f) {
    std::vector<char> pcm = ToneFrame(f, hertz);
    std::vector<char> coded(640);
    int len = 0;
    ASSERT_EQ(sender.EncodeAudioData(pcm.data(), static_cast<int>(pcm.size()), coded.data(), &len), 1);
    Bytes d = {0x31, 0x31, 0, static_cast<uint8_t>(f), static_cast<uint8_t>(len), static_cast<uint8_t>(len >> 8)};
    d.insert(d.end(), coded.begin(), coded.begin() + len);
    datagrams.push_back(std::move(d));
  }
  // The level of the same packets decoded by the coder alone, once settled.
  CCodecMgr alone;
  alone.SetAudioCodec("SPEEXSTEREO", nullptr);
  ASSERT_EQ(alone.InitCodecA(0), 1);
  std::vector<double> reference;
  for (const Bytes& d : datagrams) {
    std::vector<char> pcm(1280);
    int len = 0;
    ASSERT_EQ(alone.DecodeAudioData(reinterpret_cast<char*>(const_cast<uint8_t*>(d.data())) + 6,
                                    static_cast<int>(d.size()) - 6, pcm.data(), &len),
              1);
    for (int i = 0; i + 3 < len; i += 4) {
      int16_t l, r;
      std::memcpy(&l, &pcm[static_cast<size_t>(i)], 2);
      std::memcpy(&r, &pcm[static_cast<size_t>(i) + 2], 2);
      reference.push_back((l + r) / 2.0);
    }
  }
  const double referenceRms = testing_support::Rms(reference, 16000, reference.size() - 16000);

  Listener listener;
  PeerVersion(listener, 3);
  listener.OnEstablished(kPeer);
  ASSERT_TRUE(listener.IsSetupComplete());
  listener.StopAudioCacheTimer();
  for (const Bytes& d : datagrams) {
    Receive(listener, d);
    listener.UpdateTimer();
  }
  // All but the eight held back are played.
  ASSERT_TRUE(WaitFor([&] { return listener.Frames() == kPlayed - CAVIOCustom::kCacheDepth; }, 10000))
      << listener.Frames();
  std::lock_guard<std::mutex> hold(listener.lock);
  EXPECT_EQ(testing_support::ToneMismatch(listener.played, 16000, hertz, referenceRms, 2.5, 0.0), "");
}

// Tones on which a decoder that starts late drifts away from the coder until
// the sound clips, and tones on which it does not.
INSTANTIATE_TEST_SUITE_P(Tones, CallHearing, ::testing::Values(440.0, 500.0, 800.0, 1000.0, 3000.0),
                         [](const ::testing::TestParamInfo<double>& info) {
                           return std::to_string(static_cast<int>(info.param)) + "Hz";
                         });

// ---- Peer version and commands --------------------------------------------------

TEST_F(CallMedia, AnOlderPeerGetsAudioOnly) {
  Start(0, 2);
  EXPECT_EQ(probe->GetDstVersion(), 2);
  EXPECT_EQ(Send(Frame(1000), 1, 12345), 12345u);  // not written
  EXPECT_EQ(probe->SentCount(), 0u);
  EXPECT_TRUE(probe->Enables().empty());
  for (const Bytes& d : Chunks(1, Frame(900))) Receive(*probe, d);
  Receive(*probe, Chunks(2, Frame(900))[0]);
  for (int i = 0; i < 109; ++i) Receive(*probe, Audio(static_cast<uint8_t>(i)));
  probe->UpdateTimer();
  ASSERT_TRUE(WaitFor([&] { return probe->Heard().size() == 1; }));
  PumpFor(50);
  EXPECT_TRUE(probe->Frames().empty());
  EXPECT_EQ(probe->SentCount(), 0u);  // no acknowledgements either
  unsigned int sent = 0;
  char audio[10] = {};
  probe->SendAudioData(sent, 4, audio, sizeof audio);
  EXPECT_EQ(sent, 16u);
  ASSERT_EQ(probe->SentCount(), 1u);
  const Bytes out = probe->Sent()[0];
  EXPECT_EQ(Bytes(out.begin(), out.begin() + 6), (Bytes{0x31, 0x31, 0, 4, 10, 0}));
}

TEST_F(CallMedia, APeersDropReportSetsTheVideoQuality) {
  Start(0);
  CAVIODevManager& manager = CAVIODevManager::getInstance();
  probe->SetAVIODevManager(&manager);
  CAVIODevManagerProbe devices(manager);
  Bytes report(27, 0);
  report[0] = 0x33;
  report[1] = 0x31;
  report[4] = 21;
  report[6] = 0;
  Receive(*probe, report);
  EXPECT_EQ(devices.SecondQuality(), 10000);
  report[6] = 30;
  Receive(*probe, report);
  EXPECT_EQ(devices.SecondQuality(), 7000);

  Bytes other = report;
  other[6] = 50;
  other[5] = 1;
  Receive(*probe, other);
  other[5] = 0;
  other[0] = 0x34;  // the unused type
  Receive(*probe, other);
  other[0] = 0x39;
  Receive(*probe, other);
  EXPECT_EQ(devices.SecondQuality(), 7000);
  EXPECT_EQ(probe->SentCount(), 0u);
  probe->SetAVIODevManager(nullptr);
}

}  // namespace
