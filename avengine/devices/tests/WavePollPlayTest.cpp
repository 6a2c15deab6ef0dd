/*
 * Tests CWavePollPlay, its factory and the RIFF parser beneath it. Streams and looping sounds are
 * started per owner with a PlayStartRecord, and blocks posted through Play pass to the player,
 * which releases them after playing or dropping them. The wav backend writes what was played to
 * out-N.wav files, so the tests compare real output bytes, while TrackedBlock records which blocks
 * were released. Both the backend and the stream manager are shared between tests, so the fixture
 * stops its owners and drops the backend at the end.
 */
#include "avengine/devices/WavePollPlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "avengine/devices/CodecBase.h"
#include "avengine/session/CacheMem.h"
#include "platform/core/Tick.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

using sound_test::Le16;
using sound_test::Le32;
using sound_test::Tag;
using testing_support::WaitFor;

// 20 ms of 8 kHz mono 16-bit sound.
constexpr int kBlockBytes = 320;
// 12 bytes of RIFF header, 8 + 16 for the format chunk and 8 for the data chunk's header.
constexpr size_t kWavHeader = 44;

// A media block that says when it is released, and holds bytes unique to it.
class TrackedBlock : public CCacheMemBase {
 public:
  TrackedBlock(int id, std::mutex& lock, std::set<int>& released)
      : m_id(id), m_lock(lock), m_released(released), m_bytes(4 + kBlockBytes) {
    // Values wrap at 256: block 1 starts 7, 8, 9 and block 2 starts 14, 15, 16. Ids less than 256
    // apart always differ, which is enough for the blocks of one stream.
    for (int i = 0; i < kBlockBytes; ++i) m_bytes[4 + i] = static_cast<unsigned char>(id * 7 + i);
  }
  ~TrackedBlock() override {
    // The player may delete a block on its own thread, so the shared set is changed under the
    // lock.
    std::lock_guard<std::mutex> hold(m_lock);
    m_released.insert(m_id);
  }
  // Counts the sound bytes alone. The four header bytes in front of them, which stay zero, are not
  // included.
  int GetSize() override { return kBlockBytes; }
  int32_t* GetHeader() override { return reinterpret_cast<int32_t*>(m_bytes.data()); }
  unsigned char* GetData() override { return m_bytes.data() + 4; }
  // Repeats the constructor's formula, because the block itself is gone once it has been played.
  // The two must change together.
  static std::vector<BYTE> BytesOf(int id) {
    std::vector<BYTE> v(kBlockBytes);
    for (int i = 0; i < kBlockBytes; ++i) v[i] = static_cast<BYTE>(id * 7 + i);
    return v;
  }

 private:
  int m_id;
  std::mutex& m_lock;
  std::set<int>& m_released;
  std::vector<unsigned char> m_bytes;
};

// A 16-bit mono tone of `frames` frames at 8 kHz, as a RIFF image.
std::vector<BYTE> ToneData(int frames) {
  // Returns bare sample bytes, two per frame; the callers wrap them with WaveFile when they need
  // an image.
  std::vector<BYTE> data;
  // A square wave of 8 frames up and 8 down, with i % 5 added so that neighbouring periods differ:
  // frame 0 is 6000 and frame 9 is -5996. The pattern repeats after 80 frames, so small shifts in
  // playback are noticed.
  for (int i = 0; i < frames; ++i) Le16(data, static_cast<unsigned>(static_cast<int16_t>((i % 16 < 8 ? 6000 : -6000) + i % 5)));
  return data;
}

class WavePollPlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The backend must be chosen before a device is opened, since it decides where the sound goes.
    ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + dir_.path()));
    player_.Open(nullptr);
    format_ = CodecFormat{};
    format_.decode.channels = 1;
    format_.decode.samplesPerSec = 8000;
    format_.decode.bitsPerSample = 16;
  }
  void TearDown() override {
    // Streams are stopped here, while lock_ and released_ still exist; tracked blocks write to
    // both when they are deleted, and both are destroyed before player_. An owner that a test has
    // already stopped is stopped again without harm.
    for (int owner : started_) player_.Stop(owner);
    plat::media::ForgetSoundBackend();
  }

  // For kind 3 the record's data is a CodecFormat. For kind 1, in StartSound, it is a whole wave
  // image and size gives its length. Device -1 asks for the default device.
  void StartStream(int owner, int device = -1) {
    PlayStartRecord record;
    record.kind = 3;
    record.device = device;
    record.data = &format_;
    player_.Start(&record, owner);
    started_.push_back(owner);
  }
  void StartSound(int owner, const std::vector<BYTE>& image, int device = -1) {
    PlayStartRecord record;
    record.kind = 1;
    record.size = static_cast<int>(image.size());
    record.device = device;
    record.data = image.data();
    player_.Start(&record, owner);
    started_.push_back(owner);
  }
  // Ownership of the new block passes to the player; the test must not delete it or touch it
  // afterwards.
  void Post(int owner, int id) { player_.Play(new TrackedBlock(id, lock_, released_), kBlockBytes, owner); }
  size_t ReleasedCount() {
    std::lock_guard<std::mutex> hold(lock_);
    return released_.size();
  }
  bool Released(int id) {
    std::lock_guard<std::mutex> hold(lock_);
    return released_.count(id) != 0;
  }
  // The sound bytes the device wrote to out-N.wav so far.
  std::vector<BYTE> Played(int n) {
    // N follows the order in which devices are opened, not the owner's number. The file may still
    // be growing while it is read, and a file with no more than its header counts as nothing
    // played.
    std::vector<BYTE> all = sound_test::ReadAll(dir_ / ("out-" + std::to_string(n) + ".wav"));
    if (all.size() <= kWavHeader) return {};
    return std::vector<BYTE>(all.begin() + kWavHeader, all.end());
  }
  bool HasOutFiles() {
    for (const auto& e : std::filesystem::directory_iterator(dir_.path())) {
      // rfind with start position 0 can match only at the front, so this tests for a prefix. The
      // input files and other names are passed over.
      if (e.path().filename().string().rfind("out-", 0) == 0) return true;
    }
    return false;
  }

  sound_test::ScratchDir dir_;
  CWavePollPlay player_;
  CodecFormat format_;
  std::vector<int> started_;
  std::mutex lock_;
  std::set<int> released_;
};

TEST_F(WavePollPlayTest, FlowControlDropsPast66AndResumesAt19WithoutTouchingAnotherStream) {
  // With the clock standing still no block finishes, so the queue lengths below depend on the
  // posts alone.
  plat::ScopedTestClock clock(1000);
  StartStream(1);  // out-1.wav
  StartStream(2);  // out-2.wav
  // The second owner has more than 19 blocks waiting too.
  for (int id = 1001; id <= 1030; ++id) Post(2, id);
  // The first 68 blocks are kept and the other 100 - 68 = 32 are dropped.
  for (int id = 1; id <= 100; ++id) Post(1, id);
  // Blocks 69 to 100 come back unplayed; 1 to 68 stay queued while the clock stands.
  ASSERT_TRUE(WaitFor([&] { return ReleasedCount() == 32; }));
  for (int id = 69; id <= 100; ++id) EXPECT_TRUE(Released(id)) << id;
  // The first owner's dropping does not catch the second owner's blocks.
  for (int id = 1031; id <= 1040; ++id) Post(2, id);

  // Each 20 ms of the clock plays one block; after 49 of them 19 are queued.
  for (int i = 0; i < 49; ++i) plat::TestClock::Advance(20);
  CAudioPlay& first = CDSSoundManager::Instance()->FindStream(1)->Player();
  // 68 - 49 = 19 blocks are then unplayed. Without this wait, block 101 could be posted while more
  // than 19 are still queued and be dropped as well.
  ASSERT_TRUE(WaitFor([&] { return first.CountFlagged(WHDR_DONE) == 49; }));
  Post(1, 101);  // reclaims the 49, finds 19 queued: plays
  Post(1, 102);
  // The rest plays as the clock goes on (blocks that arrive late restart the device).
  ASSERT_TRUE(WaitFor([&] {
    plat::TestClock::Advance(20);
    // Stream 1 is due 68 + 2 = 70 blocks and stream 2 is due 40.
    return Played(1).size() >= 70u * kBlockBytes && Played(2).size() >= 40u * kBlockBytes;
  }));

  std::vector<BYTE> expected;
  for (int id = 1; id <= 68; ++id) {
    const auto b = TrackedBlock::BytesOf(id);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  for (int id : {101, 102}) {
    const auto b = TrackedBlock::BytesOf(id);
    expected.insert(expected.end(), b.begin(), b.end());
  }
  // Whole output is compared, so a dropped block that was played after all, or one out of order,
  // would fail here.
  EXPECT_EQ(Played(1), expected);
  std::vector<BYTE> second;
  for (int id = 1001; id <= 1040; ++id) {
    const auto b = TrackedBlock::BytesOf(id);
    second.insert(second.end(), b.begin(), b.end());
  }
  EXPECT_EQ(Played(2), second);  // every one of them played: none dropped
}

TEST_F(WavePollPlayTest, TwoOwnersPlayAtOnceAndStoppingOneLeavesTheOther) {
  const std::vector<BYTE> image = sound_test::WaveFile(1, 1, 8000, 16, ToneData(4000));
  StartSound(1, image);
  // A device index equal to the device count means the default device.
  StartSound(2, image, static_cast<int>(waveOutGetNumDevs()));
  // Both must be heard before the first is stopped; otherwise an unchanged size would prove
  // nothing.
  ASSERT_TRUE(WaitFor([&] { return !Played(1).empty() && !Played(2).empty(); }));

  player_.Stop(1);
  player_.Stop(424242);  // never started: nothing happens
  const size_t firstAtStop = Played(1).size();
  const size_t secondAtStop = Played(2).size();
  // 8000 more bytes are half a second of sound, one full pass of the image. That leaves a stream 1
  // still running ample time to show itself.
  ASSERT_TRUE(WaitFor([&] { return Played(2).size() >= secondAtStop + 8000; }));
  EXPECT_EQ(Played(1).size(), firstAtStop);
}

TEST_F(WavePollPlayTest, ASoundLoopsBackToBackWhileTheRefillThreadRuns) {
  const std::vector<BYTE> tone = ToneData(4000);  // 0.5 s
  // The image is a temporary that is gone when StartSound returns, while the sound goes on
  // looping. The player therefore cannot depend on the caller's bytes after Start.
  StartSound(1, sound_test::WaveFile(1, 1, 8000, 16, tone));
  ASSERT_TRUE(WaitFor([&] { return Played(1).size() >= 3 * tone.size(); }));
  const std::vector<BYTE> played = Played(1);
  for (size_t copy = 0; copy < 3; ++copy) {
    // Each copy has to begin exactly where the one before it ended; a gap or a lost piece at the
    // joint would shift all that follows.
    EXPECT_TRUE(std::equal(tone.begin(), tone.end(), played.begin() + static_cast<long>(copy * tone.size())))
        << "copy " << copy;
  }
}

TEST_F(WavePollPlayTest, AnImageWithoutDataOpensNothingAndPlaysNothing) {
  std::vector<BYTE> image;
  Tag(image, "RIFF");
  // 4 bytes for the WAVE tag and 8 + 16 for the format chunk, so the size is right and the image
  // merely lacks a data chunk.
  Le32(image, 4 + 24);
  Tag(image, "WAVE");
  Tag(image, "fmt ");
  Le32(image, 16);
  Le16(image, 1);
  Le16(image, 1);
  Le32(image, 8000);
  Le32(image, 16000);
  Le16(image, 2);
  Le16(image, 16);
  StartSound(1, image);
  CSoundPlayStream* stream = CDSSoundManager::Instance()->FindStream(1);
  // The owner gets a stream even though its image was refused, so what must be checked is that the
  // player inside it stayed empty.
  ASSERT_NE(stream, nullptr);
  EXPECT_FALSE(stream->Player().IsOpen());
  EXPECT_FALSE(stream->Player().HasSound());
  EXPECT_EQ(stream->Player().Format().nChannels, 0);
  Post(1, 5);
  // A block for a stream that cannot play is still the player's to release. The release may come
  // later from another thread, hence the wait.
  ASSERT_TRUE(WaitFor([&] { return Released(5); }));
  EXPECT_FALSE(HasOutFiles());
}

TEST_F(WavePollPlayTest, BlocksWithoutAStartedStreamAreReleased) {
  Post(77, 1);  // no stream for this owner
  // Checked without waiting: with no stream to take the block, it is released before Play returns.
  EXPECT_TRUE(Released(1));
}

TEST(WavePollPlayDevices, NullBackendListsOneDeviceInsideTheBlock) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CWavePollPlay player;
  AVDeviceListBlock* block = player.EnumDevices();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->count, 1);
  EXPECT_EQ(block->reserved, 0);
  WAVEOUTCAPS caps;
  ASSERT_EQ(waveOutGetDevCaps(0, &caps, sizeof caps), MMSYSERR_NOERROR);
  EXPECT_STREQ(block->names[0], caps.szPname);
  EXPECT_GT(std::strlen(block->names[0]), 0u);
  for (int slot = 1; slot < kDeviceListSlots; ++slot) EXPECT_EQ(block->names[slot][0], '\0') << slot;

  // The word after the count is the caller's.
  block->reserved = 3;
  // The second call hands back the word written above, so a refresh of the list must leave it
  // alone.
  EXPECT_EQ(player.EnumDevices()->reserved, 3);

  // More devices than slots: the count stays within the block.
  plat::SetSoundDeviceCounts(1, 15);
  EXPECT_EQ(player.EnumDevices()->count, kDeviceListSlots);
  // The second number is the count of output devices. With none, the answer is a null pointer and
  // not an empty block.
  plat::SetSoundDeviceCounts(1, 0);
  EXPECT_EQ(player.EnumDevices(), nullptr);
  // The counts and the backend outlive this test, and no fixture is here to reset them.
  plat::ClearSoundDeviceCounts();
  plat::media::ForgetSoundBackend();
}

TEST(WavePollPlayFactory, MakesTheDeviceAndDescribesItsRow) {
  CWavePollPlayFactory factory;
  EXPECT_STREQ(factory.GetName(), "CWavePollPlayFactory");
  AVIOModule module;
  EXPECT_EQ(factory.GetInfo(&module), 0);
  EXPECT_EQ(module.key[0], 2);
  EXPECT_EQ(module.key[1], 2);
  EXPECT_EQ(module.key[2], 3);
  EXPECT_EQ(module.revision, 2);
  EXPECT_EQ(module.factory, &factory);
  EXPECT_EQ(module.extra, nullptr);
  EXPECT_EQ(module.name, "Wave Poll Play");
  IAVPlayBase* device = factory.CreateInstance(0);
  ASSERT_NE(device, nullptr);
  EXPECT_STREQ(device->GetName(), "CWavePollPlay");
  device->SetTarget(42);
  EXPECT_EQ(device->GetTarget(), 42);
  // The caller owns what CreateInstance returns.
  delete device;
}

// ---- the RIFF walk, on images built field by field ----

struct Chunk {
  // The declared size and the real body length are kept apart so that a case can lie about a size
  // or cut a chunk short. The pad byte of an odd chunk has to be included in present: LIST
  // declares 3 and carries 4.
  const char* id;
  uint32_t declared;  // the size word
  uint32_t present;   // body bytes actually there
};

std::vector<BYTE> Image(uint32_t riffSize, const std::vector<Chunk>& chunks, bool riffAuto) {
  std::vector<BYTE> body;
  for (const Chunk& c : chunks) {
    Tag(body, c.id);
    Le32(body, c.declared);
    for (uint32_t i = 0; i < c.present; ++i) {
      // A format body: PCM, 2 channels, 11025 Hz, 16 bits, cbSize 0.
      static const BYTE kFmt[] = {1, 0, 2, 0, 0x11, 0x2B, 0, 0, 0x44, 0xAC, 0, 0, 4, 0, 16, 0, 0, 0};
      // Bytes past the 18 in the table, as in the 22-byte format chunk, are filler counting up
      // from 19. A parser that took them for a chunk header would lose its way.
      body.push_back(std::strcmp(c.id, "fmt ") == 0 && i < sizeof kFmt ? kFmt[i] : static_cast<BYTE>(i + 1));
    }
  }
  std::vector<BYTE> v;
  Tag(v, "RIFF");
  // The automatic size covers the WAVE tag and all chunks, but not the 8 bytes in front of it.
  Le32(v, riffAuto ? static_cast<uint32_t>(4 + body.size()) : riffSize);
  Tag(v, "WAVE");
  v.insert(v.end(), body.begin(), body.end());
  return v;
}

TEST(WaveImageWalk, FindsFormatAndDataWithinTheImage) {
  struct Case {
    const char* what;
    std::vector<Chunk> chunks;
    bool riffAuto;
    uint32_t riffSize;
    bool ok;
    uint32_t dataOffset;
    uint32_t dataSize;
  };
  // Data offsets add up from the chunks: 12 + 8 + 16 + 8 = 44 for the plain case, and 36 + 8 + 4 +
  // 8 = 56 with the padded LIST chunk. A declared data size of 100000 is cut to the 6 bytes
  // present. A RIFF size of 28 ends the walk at byte 28 + 8 = 36, just where the data chunk would
  // begin.
  const Case cases[] = {
      {"canonical", {{"fmt ", 16, 16}, {"data", 8, 8}}, true, 0, true, 44, 8},
      {"fmt with cbSize", {{"fmt ", 18, 18}, {"data", 4, 4}}, true, 0, true, 46, 4},
      {"longer fmt is skipped", {{"fmt ", 22, 22}, {"data", 4, 4}}, true, 0, true, 50, 4},
      {"odd chunk is padded", {{"fmt ", 16, 16}, {"LIST", 3, 4}, {"data", 2, 2}}, true, 0, true, 56, 2},
      {"data size lies", {{"fmt ", 16, 16}, {"data", 100000, 6}}, true, 0, true, 44, 6},
      {"riff size lies high", {{"fmt ", 16, 16}, {"data", 6, 6}}, false, 0xFFFFFFF0u, true, 44, 6},
      {"riff ends before data", {{"fmt ", 16, 16}, {"data", 6, 6}}, false, 4 + 24, false, 0, 0},
      {"no data", {{"fmt ", 16, 16}}, true, 0, false, 0, 0},
      {"no fmt", {{"data", 6, 6}}, true, 0, false, 0, 0},
      {"data before fmt", {{"data", 6, 6}, {"fmt ", 16, 16}}, true, 0, false, 0, 0},
      {"fmt too short", {{"fmt ", 14, 14}, {"data", 6, 6}}, true, 0, false, 0, 0},
      {"fmt cut by the end", {{"fmt ", 16, 10}}, true, 0, false, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<BYTE> image = Image(c.riffSize, c.chunks, c.riffAuto);
    WaveImageLayout layout;
    ASSERT_EQ(ParseWaveImage(image.data(), image.size(), layout), c.ok);
    // A refused image has no layout to compare, so the offsets in those cases are just zeros.
    if (!c.ok) continue;
    EXPECT_EQ(layout.dataOffset, c.dataOffset);
    EXPECT_EQ(layout.dataSize, c.dataSize);
    EXPECT_EQ(layout.format.wFormatTag, 1);
    EXPECT_EQ(layout.format.nChannels, 2);
    // 0x2B11 from the table in Image; it matches the 44100 bytes per second there, at 4 bytes per
    // frame.
    EXPECT_EQ(layout.format.nSamplesPerSec, 11025u);
    EXPECT_EQ(layout.format.nBlockAlign, 4);
    EXPECT_EQ(layout.format.wBitsPerSample, 16);
  }
  // Not a wave at all.
  const std::vector<BYTE> wrongForm = {'R', 'I', 'F', 'F', 4, 0, 0, 0, 'A', 'V', 'I', ' '};
  WaveImageLayout layout;
  EXPECT_FALSE(ParseWaveImage(wrongForm.data(), wrongForm.size(), layout));
  // Seven bytes end before the RIFF size is complete, so the length has to be checked before the
  // fields are read.
  EXPECT_FALSE(ParseWaveImage(wrongForm.data(), 7, layout));
  EXPECT_FALSE(ParseWaveImage(nullptr, 0, layout));
}

TEST(WaveImageWalk, ThePlayerOpensOneSoundAndOnlyOfKindOne) {
  const std::vector<BYTE> image = sound_test::WaveFile(1, 1, 8000, 16, ToneData(10));
  PlayStartRecord record;
  record.kind = 1;
  record.size = static_cast<int>(image.size());
  record.data = image.data();
  CAudioPlay player;
  EXPECT_FALSE(player.OpenWaveFile(nullptr));
  PlayStartRecord stream = record;
  stream.kind = 3;
  // Same image, but kind 3 is refused. The refusal leaves the player free, as the next call
  // succeeds.
  EXPECT_FALSE(player.OpenWaveFile(&stream));
  EXPECT_TRUE(player.OpenWaveFile(&record));
  EXPECT_EQ(player.Format().nSamplesPerSec, 8000u);
  // The sound opened before still occupies the player, so even the same valid record is turned
  // down.
  EXPECT_FALSE(player.OpenWaveFile(&record));  // one at a time
}

}  // namespace
}  // namespace mevo
