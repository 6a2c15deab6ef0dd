// The audio decode-play: datagrams in, decoded frames out at the play
// device (the WAV-file sound sink), levels to the display, test playback,
// and teardown while frames flow.
#include "avengine/pipeline/DecodePlay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avengine/devices/ChannelAVShow.h"
#include "avengine/pipeline/EncodeSender.h"
#include "avengine/pipeline/FactoryManager.h"
#include "platform/core/Tick.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

using testing_support::WaitFor;

const AVIOMediaDesc kIlbc{2, 1, 1, 0};
// Size of the plain WAV header in front of the samples; Played() cuts it off so that only sound is
// compared.
constexpr size_t kWavHeader = 44;
// One frame of sound: 240 samples of 16 bits, which is 30 ms at 8000 samples a second.
constexpr int kPcmBytes = 480;
// Bytes in front of the codec data in each datagram; a 50-byte frame therefore travels as 63
// bytes.
constexpr int kHeaderBytes = 13;

// Display that only records levels. Tests poll Count() while frames are still playing, so both it
// and ShowAudioLevel take the lock; code that reads levels directly must hold it too.
class CountingShow : public ChannelAVShowBase {
 public:
  void SetAudioMode(bool) override {}
  void ShowAudioLevel(uint16_t level) override {
    std::lock_guard<std::mutex> hold(lock);
    levels.push_back(level);
  }
  void ShowVideoFrame(const void*, int) override {}
  int SetVideoSize(int, int) override { return 0; }
  void AttachWindow(HWND, bool) override {}
  void DetachAllWindows() override {}
  bool IsIdle() override { return false; }
  void SetMicMuted(bool) override {}
  void PaintIdle() override {}
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return levels.size();
  }
  std::mutex lock;
  std::vector<uint16_t> levels;
};

// The WAV sink, with the output device indexes it was asked for.
class RecordingBackend : public plat::media::SoundBackend {
 public:
  explicit RecordingBackend(const std::string& folder) : m_inner(plat::media::MakeWavBackend(folder)) {}
  UINT Count(plat::media::Direction dir) override { return m_inner->Count(dir); }
  bool Name(plat::media::Direction dir, UINT index, std::string& name) override {
    return m_inner->Name(dir, index, name);
  }
  MMRESULT Open(plat::media::Direction dir, UINT index, const plat::media::PcmFormat& format, bool queryOnly,
                std::unique_ptr<plat::media::SoundStream>& stream) override {
    // Query-only opens merely ask whether a format would work, so they are not counted as a device
    // being opened. The index is noted before the inner call, so an open that fails is recorded as
    // well.
    if (dir == plat::media::Direction::kOut && !queryOnly) {
      std::lock_guard<std::mutex> hold(lock);
      opened.push_back(index);
    }
    return m_inner->Open(dir, index, format, queryOnly, stream);
  }
  std::mutex lock;
  std::vector<UINT> opened;

 private:
  std::shared_ptr<plat::media::SoundBackend> m_inner;
};

// The send callback is a plain function without a context argument, so the packets it collects
// have to live in globals.
std::mutex g_packetLock;
std::vector<std::vector<uint8_t>> g_packets;

void KeepPacket(int, int, const char* data, int length) {
  std::lock_guard<std::mutex> hold(g_packetLock);
  g_packets.emplace_back(data, data + length);
}

// `count` datagrams of a 1 kHz tone as a sender makes them: rising sequence
// numbers and timestamps, one 50-byte iLBC frame each.
std::vector<std::vector<uint8_t>> TonePackets(int count) {
  {
    std::lock_guard<std::mutex> hold(g_packetLock);
    g_packets.clear();
  }
  CEncodeSender::SetProcessSendCallback(&KeepPacket);
  {
    // The header carries the tick of each frame: 10 ms apart.
    plat::ScopedTestClock clock(1000);
    // Declared after the clock, so it is destroyed first, with test time still in force, and
    // before the callback is taken away below.
    CEncodeSender sender(&kIlbc);
    EXPECT_EQ(sender.Init(&kIlbc), 0);
    std::vector<int16_t> pcm(kPcmBytes / 2);
    for (int f = 0; f < count; ++f) {
      for (size_t i = 0; i < pcm.size(); ++i) {
        // Counting samples across frames keeps the tone's phase unbroken: frame 1 starts at
        // 240.25. At 8 samples a cycle the quarter-sample shift keeps samples off the exact zero
        // crossings, so the first one is about 1561 and not 0.
        const double t = static_cast<double>(f * pcm.size() + i) + 0.25;
        pcm[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 1000.0 * t / 8000.0)));
      }
      sender.Encode(pcm.data(), kPcmBytes, 50);
      plat::TestClock::Advance(10);
    }
  }
  CEncodeSender::SetProcessSendCallback(nullptr);
  std::lock_guard<std::mutex> hold(g_packetLock);
  return g_packets;
}

// The codec's own decoding of the frames, one block per frame.
std::vector<uint8_t> ReferenceDecode(const std::vector<std::vector<uint8_t>>& packets, size_t frames) {
  // One decoder takes all frames in order, as the player's does, because iLBC decoding carries
  // state from one frame to the next. The caller must pass at least as many packets as frames.
  ICodecBase* codec = CAVIOFactoryManager::Instance()->CreateCodec(1, 1);
  EXPECT_NE(codec, nullptr);
  EXPECT_EQ(codec->SelectFormat(0), 0);
  codec->InitDecoder();
  std::vector<uint8_t> out;
  for (size_t i = 0; i < frames; ++i) {
    const std::vector<uint8_t>& p = packets[i];
    uint8_t block[kDecodedBlockBytes];
    // Goes in as the room in block and comes back as the bytes decoded, so it is set afresh for
    // each frame.
    int length = kDecodedBlockBytes;
    codec->Decode(p.data() + kHeaderBytes, static_cast<int>(p.size()) - kHeaderBytes, block, &length);
    out.insert(out.end(), block, block + length);
  }
  codec->Release();
  return out;
}

// A kit window that keeps the level messages it gets.
class LevelWindow : public CWnd {
 public:
  LevelWindow() {
    // The handler captures this, so the window object has to stay where it was constructed.
    OnMessage(kPlayLevelMessage, [this](WPARAM w, LPARAM l) -> LRESULT {
      got.emplace_back(w, l);
      return 0;
    });
  }
  std::vector<std::pair<WPARAM, LPARAM>> got;
};

// Each test plays into WAV files in its own scratch folder through the recording backend. A test
// must release every play it creates, since TearDown expects the registry to be empty before it
// lets the backend go.
class DecodePlayTest : public ::testing::Test {
 protected:
  void SetUp() override {
    backend = std::make_shared<RecordingBackend>(dir.path() + "/");
    plat::media::InstallSoundBackend(backend);
  }
  void TearDown() override {
    EXPECT_EQ(AudioDecodePlayCount(), 0u);
    plat::media::ForgetSoundBackend();
  }

  static CADecodePlay* Make(ChannelAVShowBase* show, int device = -1) {
    CADecodePlay* play = CreateAudioDecodePlay(&kIlbc);
    EXPECT_EQ(play->Init(&kIlbc, show, nullptr), 0);
    EXPECT_EQ(play->Start(&device, nullptr, 0, 3), 0);
    return play;
  }

  // The sound bytes of every out-N.wav, by N.
  std::vector<std::vector<uint8_t>> Played() {
    std::vector<std::vector<uint8_t>> files;
    // Files are numbered from 1 without gaps, so the first missing one ends the search; out-1.wav
    // becomes element 0.
    for (int n = 1; n < 10; ++n) {
      const std::string path = dir / ("out-" + std::to_string(n) + ".wav");
      if (!std::filesystem::exists(path)) break;
      std::vector<BYTE> all = sound_test::ReadAll(path);
      // A file that does not yet reach past its header counts as no sound, rather than starting
      // beyond its end.
      files.emplace_back(all.size() > kWavHeader ? all.begin() + kWavHeader : all.end(), all.end());
    }
    return files;
  }
  size_t PlayedBytes(size_t n) {
    // Zero for a file that does not exist yet, so it can be polled from before the device opens.
    auto files = Played();
    return n < files.size() ? files[n].size() : 0;
  }

  static void Feed(CDecodePlay* play, const std::vector<uint8_t>& packet) {
    // OnReceivedData takes a writable buffer, and the same packet may be fed to two plays, so each
    // call gets its own copy.
    std::vector<uint8_t> copy = packet;
    play->OnReceivedData(copy.data(), static_cast<int>(copy.size()));
  }

  sound_test::ScratchDir dir;
  std::shared_ptr<RecordingBackend> backend;
};

TEST_F(DecodePlayTest, FramesPlayAsTheCodecDecodesThemAndEachShowsALevel) {
  constexpr int kFrames = 30;
  const auto packets = TonePackets(kFrames);
  ASSERT_EQ(packets.size(), static_cast<size_t>(kFrames));
  CountingShow show;
  CADecodePlay* play = Make(&show, -5);
  EXPECT_EQ(play->GetMediaKind(), 2);
  // As a live stream, never more frames at once than the buffer holds: each
  // one plays once three more stand behind it.
  size_t fed = 0;
  for (const auto& packet : packets) {
    Feed(play, packet);
    ++fed;
    // The first three frames pass at once, as 0 + 3 covers them; from the fourth on, each feed
    // waits until another level has been shown.
    ASSERT_TRUE(WaitFor([&] { return show.Count() + 3 >= fed; })) << fed;
  }
  // Three frames stay queued behind the one that plays.
  const size_t expected = (kFrames - 3) * kPcmBytes;
  // Of 30 frames 27 play, which makes 27 * 480 = 12960 bytes.
  EXPECT_TRUE(WaitFor([&] { return PlayedBytes(0) >= expected; }));
  // Time for anything surplus to come out, so that the exact comparisons below would catch a 28th
  // frame.
  testing_support::PumpFor(150);
  const auto files = Played();
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0], ReferenceDecode(packets, kFrames - 3));
  EXPECT_EQ(show.Count(), static_cast<size_t>(kFrames - 3));
  {
    std::lock_guard<std::mutex> hold(show.lock);
    for (uint16_t level : show.levels) EXPECT_LE(level, 100);
    // The tone peaks near 8000 of 32768, about 24 on a scale of 100, so the bound leaves room for
    // what the codec changes.
    EXPECT_GT(show.levels.back(), 10);
  }
  {
    // An index below -1 asks for the default device.
    std::lock_guard<std::mutex> hold(backend->lock);
    ASSERT_FALSE(backend->opened.empty());
    for (UINT index : backend->opened) EXPECT_EQ(index, WAVE_MAPPER);
  }
  EXPECT_EQ(ReleaseAudioDecodePlay(play), 0);
}

TEST_F(DecodePlayTest, ASilentPeerPlaysNothingAndShowsNoLevel) {
  CountingShow show;
  CADecodePlay* play = Make(&show);
  testing_support::PumpFor(200);
  EXPECT_EQ(PlayedBytes(0), 0u);
  EXPECT_EQ(show.Count(), 0u);
  EXPECT_EQ(ReleaseAudioDecodePlay(play), 0);
}

TEST_F(DecodePlayTest, ShortAndOddDatagramsAreDroppedSafely) {
  CountingShow show;
  CADecodePlay* play = Make(&show);
  // Nothing shorter than the header is rewritten or passed on.
  for (int length : {0, 1, 12}) {
    // One byte more than the length passed in, as a marker that shows a write past the end. The
    // longest case, 12, is one byte short of a header.
    std::vector<uint8_t> bytes(static_cast<size_t>(length) + 1, 0xAB);
    EXPECT_EQ(play->OnReceivedData(bytes.data(), length), 0);
    EXPECT_EQ(bytes[static_cast<size_t>(length)], 0xAB);
    if (length > 0) {
      EXPECT_EQ(bytes[0], 0xAB);
    }
  }
  EXPECT_EQ(play->OnReceivedData(nullptr, 40), 0);
  // Frames of any length decode without reading past them.
  for (int length : {0, 1, 49, 50, 51, 200}) {
    // These go in behind the header handling, straight to decoding. A real frame has 50 bytes, so
    // 49 and 51 lie on either side of it.
    std::vector<uint8_t> frame(static_cast<size_t>(length), 0x5A);
    EXPECT_EQ(play->OnPackedFrame(frame.data(), length), 0);
  }
  EXPECT_EQ(ReleaseAudioDecodePlay(play), 0);
}

TEST_F(DecodePlayTest, TestPlaybackPostsTheLevelToTheWindow) {
  LevelWindow window;
  ASSERT_TRUE(window.CreateEx(0, nullptr, "level", WS_POPUP, CRect(0, 0, 20, 20), nullptr, 0));
  std::vector<std::pair<WPARAM, LPARAM>>& got = window.got;
  CountingShow show;
  CADecodePlay* play = CreateAudioDecodePlay(&kIlbc);
  ASSERT_EQ(play->Init(&kIlbc, &show, window.GetSafeHwnd()), 0);
  std::vector<int16_t> pcm(961, 0);
  // 16384 * 100 / 32768 = 50. It is the only sample that is not zero, so the level has to come
  // from the peak and not from an average.
  pcm[3] = 16384;  // level 50
  EXPECT_EQ(play->PlayPcm(pcm.data(), 480), 0);
  EXPECT_TRUE(WaitFor([&] { return got.size() == 1; }));
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0].first, 1u);
  EXPECT_EQ(got[0].second, 50);
  // This length is answered with 1, yet its level is still expected at the window and at the
  // display, hence the counts of 2 below.
  EXPECT_EQ(play->PlayPcm(pcm.data(), 961), 1);
  EXPECT_TRUE(WaitFor([&] { return got.size() == 2; }));
  EXPECT_EQ(show.Count(), 2u);
  EXPECT_EQ(ReleaseAudioDecodePlay(play), 0);
}

TEST_F(DecodePlayTest, TwoPlaysWriteTwoStreamsAndDeletingOneWhileFramesFlowLeavesTheOther) {
  // Thirty go to both plays and the next ten to the first alone, which leaves up to ninety to keep
  // the second busy during the deletion.
  const auto packets = TonePackets(120);
  CountingShow showA;
  CountingShow showB;
  CADecodePlay* a = Make(&showA);
  CADecodePlay* b = Make(&showB);
  EXPECT_NE(a->Owner(), b->Owner());
  EXPECT_EQ(AudioDecodePlayCount(), 2u);
  size_t i = 0;
  // Fed as a live stream is, never faster than they play (each frame plays
  // once three more stand behind it).
  for (; i < 30; ++i) {
    Feed(a, packets[i]);
    Feed(b, packets[i]);
    ASSERT_TRUE(WaitFor([&] { return showA.Count() + 3 >= i + 1 && showB.Count() + 3 >= i + 1; })) << i;
  }
  ASSERT_TRUE(WaitFor([&] { return Played().size() == 2 && PlayedBytes(0) > 0 && PlayedBytes(1) > 0; }));
  // The channel deletes its object directly: the registry lets go too.
  std::atomic<bool> feeding{true};
  // A separate thread keeps the second play supplied while this one feeds and deletes the first.
  std::thread feeder([&] {
    for (size_t k = 30; k < packets.size() && feeding; ++k) {
      Feed(b, packets[k]);
      // Clearing the flag also ends this wait, so the join below need not sit out a timeout.
      WaitFor([&] { return !feeding || showB.Count() + 3 >= k + 1; });
    }
  });
  for (; i < 40; ++i) {
    Feed(a, packets[i]);
    // An ASSERT would return from the test with the feeder still joinable, and destroying such a
    // thread terminates the process; so the failure is only noted and the loop left.
    if (!WaitFor([&] { return showA.Count() + 3 >= i + 1; })) {
      ADD_FAILURE() << "frame " << i << " did not play";
      break;
    }
  }
  // Up to three frames are still queued at this point. The level count taken right after must not
  // move again, which shows that none of them plays once the destructor has returned.
  delete a;
  const size_t levelsA = showA.Count();
  EXPECT_EQ(AudioDecodePlayCount(), 1u);
  const size_t levelsB = showB.Count();
  // More than ten further levels mean that the second play carries on, and not merely that a frame
  // already under way was finished.
  EXPECT_TRUE(WaitFor([&] { return showB.Count() > levelsB + 10; }));
  feeding = false;
  feeder.join();
  // Nothing of the deleted one played on meanwhile.
  EXPECT_EQ(showA.Count(), levelsA);
  EXPECT_EQ(ReleaseAudioDecodePlay(b), 0);
}

TEST_F(DecodePlayTest, ReleaseOfAnObjectTheRegistryDoesNotHoldDeletesNothing) {
  // Built directly on the stack and not by CreateAudioDecodePlay, so the registry does not know
  // it; the count of 1 further down confirms that. Deleting it would be undefined behaviour, so
  // the release has to look it up first and answer 1.
  CADecodePlay stranger(kIlbc);
  EXPECT_EQ(ReleaseAudioDecodePlay(&stranger), 1);
  EXPECT_EQ(ReleaseAudioDecodePlay(nullptr), 1);
  CADecodePlay* play = CreateAudioDecodePlay(&kIlbc);
  EXPECT_EQ(AudioDecodePlayCount(), 1u);
  EXPECT_EQ(ReleaseAudioDecodePlay(play), 0);
  EXPECT_EQ(AudioDecodePlayCount(), 0u);
}

}  // namespace
}  // namespace mevo
