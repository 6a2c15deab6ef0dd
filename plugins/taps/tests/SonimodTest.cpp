/*
 * Drives CSonimod directly, without a GStreamer pipeline: which wave formats it accepts, how it
 * scales samples, what it writes to the shared audio memory and how it fills output buffers.
 * AudioType builds the formats, and both streams of a tap must be given equal types before buffers
 * go through. The host tests play the reader's part as well: they create the named mapping, store
 * this process's id, push buffers with Play and empty the memory with Take. Registry values, the
 * mapping and the static buffer counter outlive a single tap, so the fixture resets them and holds
 * a file lock meanwhile.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "plugins/taps/Sonimod.h"
#include "plugins/taps/tests/TapTestUtil.h"

namespace {

using taps::CSonimod;
using taps::WaveFormatEx;
using taps::WaveFormatExtensible;
using taptest::MemBuffer;

// An audio type built by hand: a plain wave format, or the extensible one
// when `valid` is given.
DMO_MEDIA_TYPE AudioType(WORD channels, DWORD rate, WORD bits, WORD valid = 0, WORD tag = taps::kWaveFormatPcm,
                         GUID sub = taps::KSDATAFORMAT_SUBTYPE_PCM) {
  // Writes the wave format field by field at its byte offsets: 18 bytes for the plain form, 40 for
  // the extensible one. The outer subtype stays PCM even for float, so that a refusal has to come
  // from the format block. The caller owns the result and must free its block with
  // MoFreeMediaType.
  DMO_MEDIA_TYPE t;
  const bool ext = valid != 0;
  MoInitMediaType(&t, ext ? 40 : 18);
  t.majortype = taps::MEDIATYPE_Audio;
  t.subtype = taps::MEDIASUBTYPE_PCM;
  t.formattype = taps::FORMAT_WaveFormatEx;
  BYTE* f = t.pbFormat;
  auto put16 = [&](size_t at, WORD v) { std::memcpy(f + at, &v, 2); };
  auto put32 = [&](size_t at, DWORD v) { std::memcpy(f + at, &v, 4); };
  // Bits are rounded up to whole bytes: 12 bits take 2 bytes, and stereo at 24 bits makes a block
  // of 2 × 3 = 6.
  const WORD block = static_cast<WORD>(channels * ((bits + 7) / 8));
  put16(0, ext ? taps::kWaveFormatExtensible : tag);
  put16(2, channels);
  put32(4, rate);
  put32(8, rate * block);
  put16(12, block);
  put16(14, bits);
  // The size of the extension after the first 18 bytes: 40 - 18 = 22.
  put16(16, ext ? 22 : 0);
  if (ext) {
    put16(18, valid);
    put32(20, 0);
    std::memcpy(f + 24, &sub, 16);
  }
  return t;
}

// Takes over the format block of the type passed in and frees it at the end of the scope. The
// struct is copied with its pointer, so the caller must not free the original as well.
class TypeHolder {
 public:
  explicit TypeHolder(DMO_MEDIA_TYPE t) : t_(t) {}
  ~TypeHolder() { MoFreeMediaType(&t_); }
  DMO_MEDIA_TYPE* get() { return &t_; }

 private:
  DMO_MEDIA_TYPE t_;
};

// ---- Media types

TEST(SonimodTypeTest, CheckMediaTypeTable) {
  // A plain PCM tag passes with 8 or 16 bits; wider samples need the extensible form. There the
  // valid bits must fit the container, and not every count that fits is taken: 20 in 24 passes,
  // while 18 in 32 and 12 in 16 do not.
  struct Case {
    const char* what;
    DMO_MEDIA_TYPE type;
    bool accepted;
  } cases[] = {
      {"PCM 8", AudioType(1, 8000, 8), true},
      {"PCM 16 stereo", AudioType(2, 44100, 16), true},
      {"PCM tag with 24 bits", AudioType(2, 48000, 24), false},
      {"float", AudioType(2, 48000, 32, 0, taps::kWaveFormatFloat), false},
      {"extensible float", AudioType(2, 48000, 32, 32, 0, taps::KSDATAFORMAT_SUBTYPE_IEEE_FLOAT), false},
      {"12-bit", AudioType(1, 8000, 12), false},
      {"24 valid in 16", AudioType(2, 48000, 16, 24), false},
      {"12 valid in 16", AudioType(2, 48000, 16, 12), false},
      {"16 valid in 16", AudioType(2, 48000, 16, 16), true},
      {"24 valid in 24", AudioType(2, 48000, 24, 24), true},
      {"20 valid in 24", AudioType(2, 48000, 24, 20), true},
      {"24 valid in 32", AudioType(2, 48000, 32, 24), true},
      {"32 valid in 32", AudioType(2, 48000, 32, 32), true},
      {"18 valid in 32", AudioType(2, 48000, 32, 18), false},
      {"32 valid in 24", AudioType(2, 48000, 24, 32), false},
      {"no channels", AudioType(0, 8000, 16), false},
      {"no rate", AudioType(1, 0, 16), false},
  };
  // Taken by reference, so that the free acts on the table's own entry.
  for (auto& c : cases) {
    EXPECT_EQ(CSonimod::CheckMediaType(&c.type, nullptr) == S_OK, c.accepted) << c.what;
    MoFreeMediaType(&c.type);
  }
  // The next three types start from an accepted format and alter one field, which must then be the
  // cause of the refusal. The lengths 16 and 30 fall short of the 18 and 40 bytes that the two
  // forms need; the allocated blocks themselves keep their full size.
  TypeHolder video(AudioType(2, 44100, 16));
  video.get()->majortype = MEDIATYPE_Video;
  EXPECT_EQ(CSonimod::CheckMediaType(video.get(), nullptr), DMO_E_TYPE_NOT_ACCEPTED);
  TypeHolder shortBlock(AudioType(2, 44100, 16));
  shortBlock.get()->cbFormat = 16;
  EXPECT_EQ(CSonimod::CheckMediaType(shortBlock.get(), nullptr), DMO_E_TYPE_NOT_ACCEPTED);
  TypeHolder shortExt(AudioType(2, 48000, 32, 24));
  shortExt.get()->cbFormat = 30;
  EXPECT_EQ(CSonimod::CheckMediaType(shortExt.get(), nullptr), DMO_E_TYPE_NOT_ACCEPTED);
}

TEST(SonimodTypeTest, ATypeUnequalToTheOtherStreamsIsRefused) {
  taptest::RegistryFolder reg;
  CSonimod* tap = CSonimod::Create();
  TypeHolder in(AudioType(2, 44100, 16));
  ASSERT_EQ(tap->SetInputType(0, in.get(), 0), S_OK);
  TypeHolder rate(AudioType(2, 48000, 16));
  TypeHolder mono(AudioType(1, 44100, 16));
  EXPECT_EQ(tap->SetOutputType(0, rate.get(), 0), DMO_E_TYPE_NOT_ACCEPTED);
  // With the test-only flag a mismatch is answered with S_FALSE, not with the error code that a
  // real set returns.
  EXPECT_EQ(tap->SetOutputType(0, mono.get(), DMO_SET_TYPEF_TEST_ONLY), S_FALSE);
  EXPECT_EQ(tap->SetOutputType(0, in.get(), DMO_SET_TYPEF_TEST_ONLY), S_OK);
  DMO_MEDIA_TYPE cur;
  EXPECT_EQ(tap->GetOutputCurrentType(0, &cur), DMO_E_TYPE_NOT_SET);  // test-only stores nothing
  ASSERT_EQ(tap->SetOutputType(0, in.get(), 0), S_OK);
  // The other way round: a new input must equal the output.
  EXPECT_EQ(tap->SetInputType(0, rate.get(), 0), DMO_E_TYPE_NOT_ACCEPTED);
  DMO_MEDIA_TYPE offered;
  // The offered type carries its own format block, hence the free below; with the output set,
  // index 0 is the one entry on offer.
  ASSERT_EQ(tap->GetInputType(0, 0, &offered), S_OK);
  EXPECT_EQ(offered.cbFormat, 18u);
  MoFreeMediaType(&offered);
  EXPECT_EQ(tap->GetInputType(0, 1, &offered), DMO_E_NO_MORE_ITEMS);
  EXPECT_EQ(tap->GetInputType(1, 0, &offered), DMO_E_INVALIDSTREAMINDEX);
  // The look-ahead starts at 9, so the zero expected below has to be written by the call. The
  // alignment is one block: 2 channels × 2 bytes = 4.
  DWORD size = 0, look = 9, align = 0;
  ASSERT_EQ(tap->GetInputSizeInfo(0, &size, &look, &align), S_OK);
  EXPECT_EQ(look, 0u);
  EXPECT_EQ(align, 4u);
  EXPECT_EQ(tap->Lock(TRUE), S_OK);
  EXPECT_EQ(tap->GetInputMaxLatency(0, nullptr), E_NOTIMPL);
  tap->Release();
}

// ---- Scaling

struct ScaleCase {
  // Input and expected output are raw little-endian bytes: {0x00, 0xC0} is 0xC000, or -16384.
  const char* what;
  WORD bits, valid;
  double factor;
  std::vector<BYTE> in, out;
};

// Valid bits sit at the top of the container and the bits below them are cleared, even at a factor
// of 1.0. With 24 valid in 32, 0x800000AB loses its 0xAB and halves to 0xC0000000. 8-bit samples
// are unsigned around 128: 255 is +127, halved to 63.5, cut to 63 and stored as 191. Products are
// cut toward zero, so -3 × 0.5 = -1.5 gives -1.
TEST(SonimodScaleTest, SamplesScaledByTheirBits) {
  const ScaleCase cases[] = {
      {"16-bit -32768 x 0.5", 16, 16, 0.5, {0x00, 0x80}, {0x00, 0xC0}},
      {"16-bit 32767 x 1.0", 16, 16, 1.0, {0xFF, 0x7F}, {0xFF, 0x7F}},
      {"16-bit -3 x 0.5 truncates toward zero", 16, 16, 0.5, {0xFD, 0xFF}, {0xFF, 0xFF}},
      {"8-bit 0 x 0.5", 8, 8, 0.5, {0x00}, {64}},
      {"8-bit 255 x 0.5", 8, 8, 0.5, {0xFF}, {191}},
      {"8-bit 128 stays", 8, 8, 0.5, {0x80}, {0x80}},
      {"24 valid in 32: low byte zero", 32, 24, 1.0, {0xAB, 0x34, 0x12, 0x40}, {0x00, 0x34, 0x12, 0x40}},
      {"24 valid in 32 x 0.5", 32, 24, 0.5, {0xAB, 0x00, 0x00, 0x80}, {0x00, 0x00, 0x00, 0xC0}},
      {"20 valid in 24: low 4 bits zero", 24, 20, 1.0, {0xFF, 0xFF, 0x7F}, {0xF0, 0xFF, 0x7F}},
      {"24 valid in 24 x 0.5", 24, 24, 0.5, {0x02, 0x00, 0x01}, {0x01, 0x80, 0x00}},
      {"16 valid in 32", 32, 16, 1.0, {0x11, 0x22, 0x33, 0x44}, {0x00, 0x00, 0x33, 0x44}},
      {"32 valid in 32 x 0.5", 32, 32, 0.5, {0x00, 0x00, 0x00, 0x80}, {0x00, 0x00, 0x00, 0xC0}},
  };
  for (const ScaleCase& c : cases) {
    WaveFormatEx f{};
    f.nChannels = 1;
    f.wBitsPerSample = c.bits;
    f.nBlockAlign = static_cast<WORD>(c.bits / 8);
    // The filler 0xEE occurs in none of the expected outputs, so a byte left unwritten shows up.
    std::vector<BYTE> out(c.in.size(), 0xEE);
    DWORD written = 0;
    ASSERT_EQ(CSonimod::ScaleSamples(f, c.valid, c.factor, c.in.data(), out.data(),
                                     static_cast<DWORD>(c.in.size()), &written),
              S_OK)
        << c.what;
    EXPECT_EQ(written, c.in.size()) << c.what;
    EXPECT_EQ(out, c.out) << c.what;
  }
  WaveFormatEx twelve{};
  twelve.nChannels = 1;
  twelve.wBitsPerSample = 12;
  twelve.nBlockAlign = 1;
  BYTE b[2] = {};
  // Starts at 7 to show that a failed call sets the count to 0.
  DWORD written = 7;
  EXPECT_EQ(CSonimod::ScaleSamples(twelve, 12, 1.0, b, b, 2, &written), E_FAIL);
  EXPECT_EQ(written, 0u);
}

// ---- Tap objects inside the host, with the reader's side of the audio memory.

class SonimodHostTest : public ::testing::Test {
 protected:
  // The mapping's name is shared by every process of this user, so an exclusive lock makes test
  // processes wait for each other. A mapping left behind is removed before a new one is made. The
  // process id must be stored before a tap is created, because Tap expects HasOutput to be true.
  void SetUp() override {
    std::string path = "/tmp/talvo-taps-audio-" + std::to_string(::geteuid()) + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ >= 0) ::flock(fd_, LOCK_EX);
    plat::RemoveFileMapping(taps::kAudioMemName);
    reader_ = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, taps::kAudioMemBytes,
                                taps::kAudioMemName);
    ASSERT_NE(reader_, nullptr);
    view_ = static_cast<BYTE*>(MapViewOfFile(reader_, FILE_MAP_ALL_ACCESS, 0, 0, 0));
    ASSERT_NE(view_, nullptr);
    taptest::SetHostString(taps::kProcessIdValue, std::to_string(::getpid()));
    CSonimod::SetBufferCounterForTest(0);
  }
  // The lock goes last: closing the descriptor releases it, and by then the view and the name are
  // gone, so the next holder starts afresh.
  void TearDown() override {
    if (view_) UnmapViewOfFile(view_);
    if (reader_) plat::CloseFileMapping(reader_);
    plat::RemoveFileMapping(taps::kAudioMemName);
    if (fd_ >= 0) ::close(fd_);
  }
  // Offsets used here: 4 holds Count in bytes, 8 the chunk counter, and the samples begin at 16.
  uint32_t U32(size_t offset) const {
    uint32_t v;
    std::memcpy(&v, view_ + offset, 4);
    return v;
  }
  // The reader's tick: takes what waits, clears it and Count.
  std::vector<int16_t> Take() {
    // Audio arrives in whole chunks of 2560 bytes: 640 frames × 2 channels × 2 bytes, which is 40
    // ms at 16 kHz. Zero is valid and yields an empty vector.
    const uint32_t count = U32(4);
    EXPECT_EQ(count % 2560, 0u);
    std::vector<int16_t> s(count / 2);
    if (count == 0) return s;
    std::memcpy(s.data(), view_ + 16, count);
    std::memset(view_ + 16, 0, count);
    std::memset(view_ + 4, 0, 4);
    return s;
  }
  // Sets the same type on both streams, as the tap demands. The caller releases the tap.
  CSonimod* Tap(const DMO_MEDIA_TYPE* type) {
    CSonimod* tap = CSonimod::Create();
    EXPECT_TRUE(tap->HasOutput());
    EXPECT_EQ(tap->SetInputType(0, type, 0), S_OK);
    EXPECT_EQ(tap->SetOutputType(0, type, 0), S_OK);
    return tap;
  }
  // One player buffer through the tap; the output is the buffer itself.
  static void Play(CSonimod* tap, std::vector<BYTE>& bytes) {
    // The same buffer serves as input and output, so scaling happens in place; afterwards bytes
    // holds what the player would hear. Callers that need the original samples again must refill
    // it.
    MemBuffer* in = MemBuffer::Make(bytes);
    ASSERT_EQ(tap->ProcessInput(0, in, 0, 0, 0), S_OK);
    DMO_OUTPUT_DATA_BUFFER out{in, 0, 0, 0};
    DWORD status = 1;
    ASSERT_EQ(tap->ProcessOutput(0, 1, &out, &status), S_OK);
    bytes = in->Bytes();
    in->Release();
  }

  taptest::RegistryFolder reg_;
  int fd_ = -1;
  HANDLE reader_ = nullptr;
  BYTE* view_ = nullptr;
};

// With all samples equal, any change of level in the output comes from a gain and not from the
// signal.
std::vector<BYTE> Constant16(int16_t value, size_t frames, int channels) {
  std::vector<BYTE> b(frames * channels * 2);
  for (size_t i = 0; i < frames * channels; ++i) std::memcpy(b.data() + 2 * i, &value, 2);
  return b;
}

// At 16 kHz stereo, a buffer of 640 frames is exactly one chunk. Nothing is taken in between, so
// the chunks pile up to 5 × 2560 = 10240 bytes.
TEST_F(SonimodHostTest, FiveBuffersOfAChunkBeforeAReaderTick) {
  TypeHolder t(AudioType(2, 16000, 16));
  CSonimod* tap = Tap(t.get());
  // The chunk counter is the process's: whatever earlier tests left it at,
  // each buffer stores the next value.
  auto b = Constant16(1000, 640, 2);
  Play(tap, b);
  const uint32_t first = U32(8);
  for (int i = 1; i < 5; ++i) {
    b = Constant16(1000, 640, 2);
    Play(tap, b);
    // The counter wraps at 257: after a first value of 255 come 256, 0, 1 and 2.
    EXPECT_EQ(U32(8), (first + static_cast<uint32_t>(i)) % 257) << i;
  }
  EXPECT_EQ(U32(4), 10240u);
  tap->Release();
}

// The gain is 0.5 for the first 32 buffers, and Volume takes effect from the 33rd, which is index
// 32. Volume is a percentage: 25 turns 10000 into 2500. Out of range (150) or empty, it leaves the
// gain at 0.5.
TEST_F(SonimodHostTest, VolumeSetsTheGainOnThe33rdBuffer) {
  struct Case {
    const char* volume;
    double gain;
  } cases[] = {{"150", 0.5}, {"0", 0.0}, {"100", 1.0}, {"25", 0.25}, {"", 0.5}};
  TypeHolder t(AudioType(2, 16000, 16));
  for (const Case& c : cases) {
    taptest::SetHostString(taps::kVolumeValue, c.volume);
    // The counter is static and survives the tap, so without this reset the second case would not
    // start at buffer 1.
    CSonimod::SetBufferCounterForTest(0);
    CSonimod* tap = Tap(t.get());
    std::vector<int16_t> levels;
    for (int i = 0; i < 40; ++i) {
      auto b = Constant16(10000, 640, 2);
      Play(tap, b);
      auto s = Take();
      ASSERT_EQ(s.size(), 1280u) << c.volume << " buffer " << i;
      levels.push_back(s[1279]);
      // Equal first and last samples show that the gain holds for the whole chunk.
      EXPECT_EQ(s[0], s[1279]);
    }
    for (int i = 0; i < 32; ++i) EXPECT_EQ(levels[i], 5000) << c.volume << " buffer " << i + 1;
    for (int i = 32; i < 40; ++i)
      EXPECT_EQ(levels[i], static_cast<int16_t>(10000 * c.gain)) << c.volume << " buffer " << i + 1;
    if (c.gain == 0.0) {
      EXPECT_EQ(levels.back(), 0);
    }
    tap->Release();
  }
}

// Two separate factors act here: the scale factor on the player's bytes and the gain on the shared
// memory. Both are 0.5, but while the tap is disabled only the gain applies.
TEST_F(SonimodHostTest, DisabledTapLeavesThePlayersBytesButStillFeedsTheMemory) {
  TypeHolder t(AudioType(2, 16000, 16));
  CSonimod* tap = Tap(t.get());
  tap->SetScaleFactor(0.5);
  tap->SetEnable(FALSE);
  auto b = Constant16(-20000, 640, 2);
  const auto played = b;
  Play(tap, b);
  EXPECT_EQ(b, played);
  auto s = Take();
  ASSERT_EQ(s.size(), 1280u);
  EXPECT_EQ(s[10], -10000);  // the registry gain (0.5), not the scale factor
  tap->SetEnable(TRUE);
  // The disabled pass left b at -20000, so one pass through the enabled tap gives -10000.
  Play(tap, b);
  int16_t first;
  std::memcpy(&first, b.data(), 2);
  EXPECT_EQ(first, -10000);
  tap->Release();
}

TEST_F(SonimodHostTest, Mono8kHz8BitBecomes16kHzStereoChunks) {
  TypeHolder t(AudioType(1, 8000, 8));
  CSonimod* tap = Tap(t.get());
  std::vector<int16_t> all;
  for (int i = 0; i < 20; ++i) {  // 20 × 50 ms
    // 400 one-byte samples at 8 kHz last 50 ms. The sine's phase runs on through i * 400 + k, so
    // buffer edges add no jump of their own.
    std::vector<BYTE> b(400);
    for (size_t k = 0; k < b.size(); ++k)
      b[k] = static_cast<BYTE>(128 + std::lround(100 * std::sin(2 * M_PI * 500 * (i * 400 + k) / 8000.0)));
    Play(tap, b);
    auto s = Take();
    all.insert(all.end(), s.begin(), s.end());
  }
  // One second of 8 kHz gives about 16,000 stereo frames (less the filter's delay).
  EXPECT_GT(all.size() / 2, 14000u);
  // 20 × 400 = 8000 input samples double to 16,000 frames at most, which is 25 chunks of 640.
  EXPECT_LE(all.size() / 2, 16000u);
  for (size_t i = 0; i + 1 < all.size(); i += 2) ASSERT_EQ(all[i], all[i + 1]) << i;
  // Mono keeps its level on both sides: 100 << 8 at the gain of 0.5.
  int peak = 0;
  // Skips the first 2000 stereo frames (125 ms), where the resampler may still be settling.
  for (size_t i = 2 * 2000; i < all.size(); ++i) peak = std::max(peak, std::abs(static_cast<int>(all[i])));
  EXPECT_NEAR(peak, 12800, 12800 * 0.04);
  int crossings = 0;
  // Looks at the left channel alone, two values apart; a sine changes sign twice per cycle, hence
  // the division by 2 below.
  for (size_t i = 2 * 2000; i + 2 < all.size(); i += 2) crossings += (all[i] < 0) != (all[i + 2] < 0);
  const double seconds = (all.size() / 2 - 2000) / 16000.0;
  EXPECT_NEAR(crossings / seconds / 2, 500.0, 10.0);
  tap->Release();
}

// Each buffer is 441 frames, or 10 ms, and becomes about 160 frames at 16 kHz. That is a quarter
// of a chunk, so many calls to Take return nothing, and resampler state and partial chunks must
// carry over from one buffer to the next.
TEST_F(SonimodHostTest, NoClicksAcrossBufferBoundaries) {
  TypeHolder t(AudioType(2, 44100, 16));
  CSonimod* tap = Tap(t.get());
  const double amplitude = 20000;
  std::vector<int16_t> left;
  for (int i = 0; i < 150; ++i) {
    std::vector<BYTE> b(1764);
    for (size_t k = 0; k < 441; ++k) {
      const int16_t v = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * M_PI * 1000 * (i * 441 + k) / 44100.0)));
      std::memcpy(b.data() + 4 * k, &v, 2);
      std::memcpy(b.data() + 4 * k + 2, &v, 2);
    }
    Play(tap, b);
    auto s = Take();
    for (size_t k = 0; k < s.size(); k += 2) left.push_back(s[k]);
  }
  ASSERT_GT(left.size(), 20000u);
  // At the gain of 0.5 the sine's own largest step at 16 kHz.
  const double own = 0.5 * amplitude * 2 * std::sin(M_PI * 1000 / 16000.0);
  double largest = 0;
  size_t at = 0;
  for (size_t i = 1; i < left.size(); ++i) {
    const double step = std::fabs(static_cast<double>(left[i]) - left[i - 1]);
    if (step > largest) largest = step, at = i;
  }
  EXPECT_LE(largest, 1.1 * own) << "at sample " << at;
  tap->Release();
}

// ---- Output buffers and time stamps

TEST(SonimodOutputTest, SmallerOutputIsIncompleteAndTimeStampsRun) {
  taptest::RegistryFolder reg;
  CSonimod* tap = CSonimod::Create();
  TypeHolder t(AudioType(2, 44100, 16));  // 176,400 bytes a second
  ASSERT_EQ(tap->SetInputType(0, t.get(), 0), S_OK);
  ASSERT_EQ(tap->SetOutputType(0, t.get(), 0), S_OK);
  // 1000 bytes against outputs of 400 give pieces of 400, 400 and 200, the last without the
  // incomplete flag.
  std::vector<BYTE> bytes(1000);
  for (size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<BYTE>(i * 7);
  MemBuffer* in = MemBuffer::Make(bytes);
  ASSERT_EQ(tap->ProcessInput(0, in, DMO_INPUT_DATA_BUFFERF_TIME, 1000, 0), S_OK);
  DWORD accept = 1;
  tap->GetInputStatus(0, &accept);
  // No further input is accepted while one is still pending.
  EXPECT_EQ(accept, 0u);
  // Lengths are rounded to the nearest unit of 100 ns, and each stamp is the previous stamp plus
  // the previous rounded length: 1000 + 22676 + 22676 = 46352. Computing it from the byte total
  // would give 46351.
  struct Step {
    DWORD got;
    bool incomplete;
    REFERENCE_TIME stamp, length;
  } steps[] = {
      {400, true, 1000, 22676},          // 400e7 / 176400 = 22,675.74
      {400, true, 23676, 22676},
      {200, false, 46352, 11338},        // 200e7 / 176400 = 11,337.87
  };
  size_t offset = 0;
  for (const Step& s : steps) {
    MemBuffer* out = MemBuffer::Make(std::vector<BYTE>(400));
    DMO_OUTPUT_DATA_BUFFER ob{out, 0, 0, 0};
    ASSERT_EQ(tap->ProcessOutput(0, 1, &ob, nullptr), S_OK);
    BYTE* data;
    DWORD len;
    out->GetBufferAndLength(&data, &len);
    EXPECT_EQ(len, s.got);
    EXPECT_EQ((ob.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE) != 0, s.incomplete);
    EXPECT_TRUE(ob.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIME);
    EXPECT_EQ(ob.rtTimestamp, s.stamp);
    EXPECT_EQ(ob.rtTimelength, s.length);
    EXPECT_EQ(0, std::memcmp(data, bytes.data() + offset, s.got));  // factor 1.0: samples unchanged
    offset += s.got;
    out->Release();
  }
  MemBuffer* out = MemBuffer::Make(std::vector<BYTE>(400));
  DMO_OUTPUT_DATA_BUFFER ob{out, 0, 0, 0};
  // With no input left the call succeeds without data and clears the status flags.
  EXPECT_EQ(tap->ProcessOutput(0, 1, &ob, nullptr), S_FALSE);
  EXPECT_EQ(ob.dwStatus, 0u);
  // The one reference left is the test's own.
  EXPECT_EQ(in->Refs(), 1u);  // released once finished
  // Errors of the call itself.
  EXPECT_EQ(tap->ProcessOutput(0, 2, &ob, nullptr), E_INVALIDARG);
  EXPECT_EQ(tap->ProcessOutput(0, 1, nullptr, nullptr), E_POINTER);
  EXPECT_EQ(tap->ProcessInput(1, in, 0, 0, 0), DMO_E_INVALIDSTREAMINDEX);
  EXPECT_EQ(tap->ProcessInput(0, nullptr, 0, 0, 0), E_POINTER);
  // A second input replaces the first.
  MemBuffer* other = MemBuffer::Make(std::vector<BYTE>(8, 0x11));
  ASSERT_EQ(tap->ProcessInput(0, in, 0, 0, 0), S_OK);
  ASSERT_EQ(tap->ProcessInput(0, other, 0, 0, 0), S_OK);
  // The replaced input is let go at once, before any output is asked for.
  EXPECT_EQ(in->Refs(), 1u);
  ASSERT_EQ(tap->ProcessOutput(0, 1, &ob, nullptr), S_OK);
  BYTE* data;
  DWORD len;
  out->GetBufferAndLength(&data, &len);
  // The buffer used here still has room for 400 bytes; its length is set to what was written.
  EXPECT_EQ(len, 8u);
  EXPECT_EQ(data[0], 0x11);
  // This input came without the time flag, so the output carries no stamp either.
  EXPECT_FALSE(ob.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIME);
  out->Release();
  other->Release();
  in->Release();
  tap->Release();
}

// 4,000,000 × 10^7 is 4 × 10^13, and even the quotient by 8,000, 5 × 10^9, is more than 32 bits
// can hold.
TEST(SonimodOutputTest, LongStreamDurationDoesNotOverflow) {
  taptest::RegistryFolder reg;
  CSonimod* tap = CSonimod::Create();
  TypeHolder t(AudioType(1, 8000, 8));  // 8,000 bytes a second
  ASSERT_EQ(tap->SetInputType(0, t.get(), 0), S_OK);
  ASSERT_EQ(tap->SetOutputType(0, t.get(), 0), S_OK);
  // 4,000,000 bytes: 500 s, far beyond what 32-bit arithmetic of n × 10^7 holds.
  MemBuffer* in = MemBuffer::Make(std::vector<BYTE>(4000000, 128));
  ASSERT_EQ(tap->ProcessInput(0, in, DMO_INPUT_DATA_BUFFERF_TIME, 0, 0), S_OK);
  DMO_OUTPUT_DATA_BUFFER ob{in, 0, 0, 0};
  ASSERT_EQ(tap->ProcessOutput(0, 1, &ob, nullptr), S_OK);
  EXPECT_EQ(ob.rtTimelength, 5000000000LL);
  in->Release();
  tap->Release();
}

}  // namespace
