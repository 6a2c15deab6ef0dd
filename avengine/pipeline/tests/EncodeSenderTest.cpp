// The encode sender: the silence gate on the test clock, packets as they go
// to the send callback, and frames the codec failed on.
#include "avengine/pipeline/EncodeSender.h"

#include <gtest/gtest.h>

#include <cstring>
#include <mutex>
#include <vector>

#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "avengine/pipeline/AudioSender.h"
#include "avengine/pipeline/FactoryManager.h"
#include "platform/core/Tick.h"
#include "platform/media/CameraPattern.h"

namespace mevo {
namespace {

// The first number is the media kind the sender reports back, 2 for audio and 3 for video. The
// second and third pick the codec and its variant, and the last picks the format:
// MissingPiecesFailInit changes only that one to 7 and Init fails.
const AVIOMediaDesc kIlbc{2, 1, 1, 0};
const AVIOMediaDesc kXvid{3, 2, 1, 1};

// One call of the send callback, with its own copy of the packet bytes.
struct Sent {
  int kind;
  int value;
  std::vector<uint8_t> bytes;
};
// The callback is a plain function pointer without a context argument, so its records have to go
// to globals. Both functions that touch g_sent take this lock.
std::mutex g_sentLock;
std::vector<Sent> g_sent;

// Copies the bytes during the call, so a record stays valid whatever happens to the buffer behind
// data afterwards.
void Record(int kind, int value, const char* data, int length) {
  std::lock_guard<std::mutex> hold(g_sentLock);
  g_sent.push_back({kind, value, std::vector<uint8_t>(data, data + length)});
}

// Empties the store as it reads it: each call returns just the packets since the call before.
// Tests use this to tie packets to the Encode call they follow.
std::vector<Sent> TakeSent() {
  std::lock_guard<std::mutex> hold(g_sentLock);
  std::vector<Sent> out;
  out.swap(g_sent);
  return out;
}

// The sequence number stands in bytes 3 and 4, high byte first: 0x01 and 0x02 give 258. The packet
// must hold at least five bytes.
uint16_t WireSequence(const Sent& p) { return static_cast<uint16_t>(p.bytes[3] << 8 | p.bytes[4]); }

class EncodeSenderTest : public ::testing::Test {
 protected:
  // Drops leftovers of an earlier test first, so that a test counts its own packets only.
  void SetUp() override {
    TakeSent();
    CEncodeSender::SetProcessSendCallback(&Record);
  }
  // The callback is set on the class, not on a sender, so it would stay in force for later tests
  // if it were not cleared.
  void TearDown() override { CEncodeSender::SetProcessSendCallback(nullptr); }
};

// The expected levels fit the largest signed sample times 100 over 32767, truncated: 327 gives
// 0.998 and so 0, 328 gives 1.001 and so 1, 8000 gives 24.4 and so 24. Negative samples do not
// count by magnitude, which is why a frame of -20000 has level 0.
TEST(CalcAudioLevelTest, PeakOfTheLargestSample) {
  struct Case {
    const char* what;
    std::vector<short> samples;
    unsigned bits;
    int level;
    int peak;
  };
  const Case cases[] = {
      {"zeros", std::vector<short>(240, 0), 16, 0, 0},
      {"one full sample", {0, 100, 32767, -5}, 16, 100, 32767},
      {"all negative", std::vector<short>(240, -20000), 16, 0, 0},
      {"327", {327, -32768}, 16, 0, 327},
      {"328", {328, 12}, 16, 1, 328},
      {"8000", {8000, -8000}, 16, 24, 8000},
      {"8 bits", {32767}, 8, 0, -7},
      {"24 bits", {32767}, 24, -1, -7},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // A peak is never negative for 16-bit input, so a -7 still there after the call shows that the
    // peak was not written. The 8-bit and 24-bit cases expect that.
    int peak = -7;
    EXPECT_EQ(CalcAudioLevel(c.samples.data(), static_cast<unsigned>(c.samples.size() * 2), c.bits, &peak), c.level);
    EXPECT_EQ(peak, c.peak);
    // The peak pointer may be left out; the level must be the same.
    EXPECT_EQ(CalcAudioLevel(c.samples.data(), static_cast<unsigned>(c.samples.size() * 2), c.bits), c.level);
  }
  // The length counts bytes: an odd last byte is no sample.
  const short tail[2] = {0, 32767};
  // Three bytes hold the sample 0 and half of 32767. Counting the half sample as a whole one would
  // give 100.
  EXPECT_EQ(CalcAudioLevel(tail, 3, 16), 0);
}

TEST_F(EncodeSenderTest, QuietAudioStopsQuarterOfASecondAfterTheLastLoudFrame) {
  // The test moves time itself, so the 250 ms limit can be checked to the step without waiting.
  plat::ScopedTestClock clock(50000);
  CEncodeSender sender(&kIlbc);
  ASSERT_EQ(sender.Init(&kIlbc), 0);
  EXPECT_EQ(sender.GetMediaKind(), 2);
  EXPECT_EQ(sender.GetCodecMediaKind(), 2);
  const std::vector<uint8_t> frame(480, 0);

  // Nothing loud yet: quiet audio is not sent.
  EXPECT_EQ(sender.Encode(frame.data(), 480, 0), 0);
  EXPECT_TRUE(TakeSent().empty());

  struct Step {
    uint32_t at;  // ms after the first loud frame
    int level;
    bool sent;
  };
  // The gate closes 250 ms after the last frame that kept it open: 240 is sent, 250 is not. Level
  // 1 at 420 opens it again. Level -1 at 500 extends the open time, since 740 is 320 ms after 420
  // but only 240 after 500. At 750 the gate is closed, and -1 at 760 does not open it.
  const Step steps[] = {
      {0, 40, true},    {30, 0, true},    {60, 0, true},    {90, 0, true},   {120, 0, true},
      {150, 0, true},   {180, 0, true},   {210, 0, true},   {240, 0, true},  {250, 0, false},
      {400, 0, false},  {420, 1, true},   {500, -1, true},  {740, 0, true},  {750, 0, false},
      {760, -1, false},
  };
  uint32_t now = 0;
  std::vector<uint16_t> sequences;
  for (const Step& s : steps) {
    SCOPED_TRACE(s.at);
    // Advance takes a difference, while the table holds times since the first loud frame. The
    // times must not decrease, as the subtraction is unsigned.
    plat::TestClock::Advance(s.at - now);
    now = s.at;
    EXPECT_EQ(sender.Encode(frame.data(), 480, s.level), 0);
    const std::vector<Sent> sent = TakeSent();
    // Encode returns 0 for a dropped frame as well, so only the packet count tells whether the
    // gate was open.
    ASSERT_EQ(sent.size(), s.sent ? 1u : 0u);
    if (!s.sent) continue;
    EXPECT_EQ(sent[0].kind, 2);
    EXPECT_EQ(sent[0].value, 1);
    // 63 bytes fit a 13-byte header, the size the last test counts, and the 50 bytes iLBC makes of
    // 240 samples.
    ASSERT_EQ(sent[0].bytes.size(), 63u);
    EXPECT_EQ(sent[0].bytes[1], 0x02);
    EXPECT_EQ(sent[0].bytes[2], 0xC4);
    sequences.push_back(WireSequence(sent[0]));
  }
  // The dropped frames take no sequence number.
  for (size_t i = 1; i < sequences.size(); ++i) EXPECT_EQ(sequences[i], static_cast<uint16_t>(sequences[i - 1] + 1));
}

TEST_F(EncodeSenderTest, WholeFramesOnlyAndNothingWithoutTheCallback) {
  CEncodeSender sender(&kIlbc);
  // Room for two frames of 480 bytes.
  const std::vector<uint8_t> block(960, 0);
  EXPECT_EQ(sender.Encode(block.data(), 960, 50), 1);  // not set up
  ASSERT_EQ(sender.Init(&kIlbc), 0);
  ASSERT_EQ(sender.Init(&kIlbc), 0);  // nothing missing: nothing made again

  EXPECT_EQ(sender.Encode(block.data(), 960, 50), 0);
  std::vector<Sent> sent = TakeSent();
  ASSERT_EQ(sent.size(), 2u);
  for (const Sent& p : sent) {
    EXPECT_EQ(p.bytes.size(), 63u);
    EXPECT_EQ(p.bytes[1], 0x02);
    EXPECT_EQ(p.bytes[2], 0xC4);
    EXPECT_EQ(p.kind, 2);
    EXPECT_EQ(p.value, 1);
  }
  // The sum is an int, so it is cut back to 16 bits: after 65535 the next number is 0, not 65536.
  EXPECT_EQ(WireSequence(sent[1]), static_cast<uint16_t>(WireSequence(sent[0]) + 1));

  // A trailing part shorter than a frame is not encoded.
  EXPECT_EQ(sender.Encode(block.data(), 700, 50), 0);
  // 700 bytes are one frame of 480 and 220 left over, so one packet goes out and the call still
  // succeeds. With 479 bytes there is no whole frame at all, and that is an error.
  EXPECT_EQ(TakeSent().size(), 1u);
  EXPECT_EQ(sender.Encode(block.data(), 479, 50), 1);
  EXPECT_EQ(sender.Encode(nullptr, 480, 50), 1);
  EXPECT_EQ(sender.Encode(block.data(), 0, 50), 1);
  EXPECT_TRUE(TakeSent().empty());

  CEncodeSender::SetProcessSendCallback(nullptr);
  // A missing callback is no error to Encode: the result is 0 although nothing was delivered.
  EXPECT_EQ(sender.Encode(block.data(), 480, 50), 0);
  EXPECT_TRUE(TakeSent().empty());

  int bytes = 0;
  EXPECT_EQ(sender.GetFrameBytes(&bytes), 0);
  EXPECT_EQ(bytes, 480);
  CodecMediaType* type = nullptr;
  EXPECT_EQ(sender.GetCaptureFormat(&type), 0);
  ASSERT_NE(type, nullptr);
  EXPECT_EQ(type->majorKind, 2);
  EXPECT_NE(sender.GetCodecFormat(), nullptr);
}

TEST_F(EncodeSenderTest, MissingPiecesFailInit) {
  const AVIOMediaDesc noCodec{2, 9, 1, 0};
  CEncodeSender sender(&noCodec);
  EXPECT_EQ(sender.Init(&noCodec), 1);
  // Without a codec the sender has no kind to pass on and answers 13, not the 2 of the request.
  EXPECT_EQ(sender.GetCodecMediaKind(), 13);
  int bytes = 0;
  EXPECT_EQ(sender.GetFrameBytes(&bytes), 1);
  EXPECT_EQ(sender.GetCodecFormat(), nullptr);
  EXPECT_EQ(sender.CompareFormat(nullptr), 1);
  // The codec is the one of kIlbc, which exists; the format number alone makes Init fail, and
  // Encode then refuses as it does before any Init.
  const AVIOMediaDesc badFormat{2, 1, 1, 7};
  CEncodeSender other(&badFormat);
  EXPECT_EQ(other.Init(&badFormat), 1);
  const std::vector<uint8_t> frame(480, 0);
  EXPECT_EQ(other.Encode(frame.data(), 480, 50), 1);
}

// Level 0 and no loud frame before it would keep audio from being sent; every picture here must
// still produce packets.
TEST_F(EncodeSenderTest, VideoIsNeverGated) {
  CEncodeSender sender(&kXvid);
  ASSERT_EQ(sender.Init(&kXvid), 0);
  EXPECT_EQ(sender.GetCodecMediaKind(), 3);
  std::vector<uint8_t> picture(320 * 240 * 3);
  for (unsigned n = 0; n < 4; ++n) {
    plat::media::DrawTestPattern(picture.data(), 320, 240, n);
    EXPECT_EQ(sender.Encode(picture.data(), static_cast<uint32_t>(picture.size()), 0), 0);
    const std::vector<Sent> sent = TakeSent();
    // The number of packets per picture is left open, because it depends on the encoded size.
    ASSERT_FALSE(sent.empty()) << n;
    for (const Sent& p : sent) EXPECT_EQ(p.kind, 3);
  }
}

// A video codec that fails or overreaches on demand.
enum class Misbehave { kNone, kFail, kEmpty, kTooLong };
// The sender gets its codec through the factory, so the test steers the codec by this global
// instead of through a pointer to it.
Misbehave g_misbehave = Misbehave::kNone;
constexpr int kTestSelector = 9;

class TestCodec : public ICodecBase {
 public:
  // One 16 x 16 picture at 24 bits is 16 x 16 x 3 = 768 bytes. The sizes here must agree with
  // GetRawFrameSize and GetEncodedFrameSize below.
  TestCodec() {
    m_format.encode.width = 16;
    m_format.encode.height = 16;
    m_format.encode.bitsPerSample = 24;
    m_format.encode.inBytes = 768;
    m_format.encode.outBytes = 100;
  }
  const char* GetName() override { return "TestCodec"; }
  const char* GetTag() override { return "TEST"; }
  uint8_t GetMediaKind() override { return 3; }
  int InitEncoder() override { return 0; }
  int InitDecoder() override { return 0; }
  uint8_t GetCodecId() override { return kTestSelector; }
  uint8_t GetCodecVariant() override { return 1; }
  CodecFormat* GetCurrentFormat() override { return &m_format; }
  int SelectFormat(uint32_t) override { return 0; }
  int GetFormatCount() override { return 1; }
  CodecFormat* GetFormatAt(uint32_t) override { return &m_format; }
  int GetEncodedFrameSize() override { return 100; }
  int GetRawFrameSize() override { return 768; }
  int GetMediaType(CodecMediaType**) override { return 1; }
  int CompareMediaType(const CodecMediaType*) override { return 1; }
  // A codec returns 1 for success and 0 for failure, the reverse of the sender's own results.
  int Encode(const uint8_t*, int, uint8_t* out, int* outLength, int* keyFrame) override {
    // Writes no more than it promised, whatever length it reports.
    std::memset(out, 0x5A, 100);
    *keyFrame = 1;
    // Each mode breaks one thing only. kFail still reports a usable 40 bytes, so the return value
    // alone must stop the frame; kEmpty and kTooLong report success, so the length must. 101 is
    // one more than the promised 100.
    switch (g_misbehave) {
      case Misbehave::kFail: *outLength = 40; return 0;
      case Misbehave::kEmpty: *outLength = 0; return 1;
      case Misbehave::kTooLong: *outLength = 101; return 1;
      case Misbehave::kNone: break;
    }
    *outLength = 40;
    return 1;
  }
  int Decode(const uint8_t*, int, uint8_t*, int*) override { return 0; }

 private:
  CodecFormat m_format{};
};

class TestCodecFactory : public ICodecFactoryBase {
 public:
  const char* GetName() override { return "TestCodecFactory"; }
  ICodecBase* CreateInstance(int) override { return new TestCodec; }
  const char* GetTag() override { return "TEST"; }
  int GetCodecId() override { return kTestSelector; }
};
// Packing and headers are not under test, so this factory and the next hand out the Xvid ones
// under the test selector.
class TestPackFactory : public IPackBufferFactoryBase {
 public:
  const char* GetName() override { return "TestPackFactory"; }
  IPackBufferBase* CreateInstance(int arg) override { return CPackBufferXvidFactory::Instance().CreateInstance(arg); }
  int GetCodecId() override { return kTestSelector; }
};
class TestRtpFactory : public IRtpFactoryBase {
 public:
  const char* GetName() override { return "TestRtpFactory"; }
  IRtpBase* CreateInstance(int arg) override { return CRtpXvidFactory::Instance().CreateInstance(arg); }
  int GetCodecId() override { return kTestSelector; }
};
// The module records keep pointers to these factories, so they have to outlive the test that
// registers them.
TestCodecFactory g_codecFactory;
TestPackFactory g_packFactory;
TestRtpFactory g_rtpFactory;

// The third key byte is the variant, 1 as in the request below. Returning 0 tells the registration
// to keep the record.
int Fill(AVIOModule* m, uint8_t a, uint8_t b, IFactoryBase* factory, const char* name) {
  m->key[0] = a;
  m->key[1] = b;
  m->key[2] = 1;
  m->revision = 1;
  m->factory = factory;
  m->name = name;
  return 0;
}
int TestCodecInit(AVIOModule* m) { return Fill(m, 12, 3, &g_codecFactory, "Test codec"); }
int TestPackInit(AVIOModule* m) { return Fill(m, 6, 5, &g_packFactory, "Test Packbuffer"); }
int TestRtpInit(AVIOModule* m) { return Fill(m, 5, 4, &g_rtpFactory, "Test Rtp"); }

TEST_F(EncodeSenderTest, FramesTheCodecFailedOnAreNotPacked) {
  CAVIOFactoryManager* manager = CAVIOFactoryManager::Instance();
  // All three must be registered before Init, which needs a codec, a pack buffer and a header
  // factory for selector 9.
  ASSERT_EQ(manager->RegisterModule(&TestCodecInit), 1);
  ASSERT_EQ(manager->RegisterModule(&TestPackInit), 1);
  ASSERT_EQ(manager->RegisterModule(&TestRtpInit), 1);
  const AVIOMediaDesc request{3, kTestSelector, 1, 0};
  CEncodeSender sender(&request);
  ASSERT_EQ(sender.Init(&request), 0);
  const std::vector<uint8_t> picture(768, 1);

  struct Case {
    const char* what;
    Misbehave mode;
    size_t packets;
  };
  // The last case repeats the first to show that failed frames leave the sender usable.
  const Case cases[] = {
      {"works", Misbehave::kNone, 1},
      {"compression failed", Misbehave::kFail, 0},
      {"nothing encoded", Misbehave::kEmpty, 0},
      {"beyond its bound", Misbehave::kTooLong, 0},
      {"works again", Misbehave::kNone, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_misbehave = c.mode;
    // Failed frames do not make Encode fail, so the cases differ in packet count only.
    EXPECT_EQ(sender.Encode(picture.data(), 768, 0), 0);
    const std::vector<Sent> sent = TakeSent();
    ASSERT_EQ(sent.size(), c.packets);
    if (c.packets == 0) continue;
    // 13 header bytes and the 40 the codec reported; the byte at index 13 is then the first one
    // the codec wrote.
    EXPECT_EQ(sent[0].bytes.size(), 13u + 40u);
    EXPECT_EQ(sent[0].bytes[13], 0x5A);
  }
  g_misbehave = Misbehave::kNone;
}

}  // namespace
}  // namespace mevo
