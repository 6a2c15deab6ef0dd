#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <initializer_list>
#include <thread>
#include <vector>

#include "avengine/devices/ILBCBuffer.h"
#include "avengine/devices/tests/MediaPacketTestUtil.h"
#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

using testutil::Bytes;
using testutil::FrameBytes;
using testutil::Fragment;
using testutil::Frames;
using testutil::PackPacket;

// An audio receive buffer driven by the test in its notify thread's place,
// on the test clock.
class ILBCBufferTest : public ::testing::Test {
 protected:
  ILBCBufferTest() : clock(100000), pack(NoNotifyThread{}) {
    pack.SetFrameCallback(&Frames::On, &played);
  }

  CILBCBuffer& buffer() { return *pack.ReceiveBuffer(); }

  // One whole frame of `length` bytes; later frames get later timestamps.
  void File(uint16_t sequence, size_t length = 50) {
    Fragment f;
    f.sequence = sequence;
    f.timestamp = 5000 + sequence * 30u;
    const Bytes packet = PackPacket(f, FrameBytes(sequence, length));
    buffer().AddPacket(packet.data(), static_cast<int>(packet.size()));
  }
  void File(std::initializer_list<uint16_t> sequences) {
    for (uint16_t s : sequences) File(s);
  }

  // One idle period of the notify thread; the frame it played, if any.
  std::vector<Bytes> Tick(DWORD advanceMs = 5) {
    plat::TestClock::Advance(advanceMs);
    buffer().OnTick();
    return played.Take();
  }

  plat::ScopedTestClock clock;
  Frames played;
  CPackBufferILBC pack;
};

TEST_F(ILBCBufferTest, OneMissingFrameBecomesAZeroFrameAfter30Ms) {
  File({1, 2, 3});
  File(5, 38);  // its length is what the zero frame gets
  File({6, 7, 8});

  for (uint16_t s : {1, 2, 3}) {
    const auto got = Tick();
    ASSERT_EQ(got.size(), 1u) << "frame " << s;
    EXPECT_EQ(got[0], FrameBytes(s, 50));
  }
  // 5 waits for 4 until 30 ms have passed since 3 played.
  EXPECT_TRUE(Tick(5).empty());
  EXPECT_TRUE(Tick(24).empty());  // 29 ms
  auto got = Tick(1);             // 30 ms
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Bytes(38, 0)) << "a zero frame of 5's length";
  EXPECT_EQ(buffer().LastPlayed(), 4u);
  got = Tick();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], FrameBytes(5, 38));
  // 6, 7 and 8 stay queued.
  EXPECT_TRUE(Tick(100).empty());
}

TEST_F(ILBCBufferTest, TwoOrMoreMissingFramesAreSkipped) {
  File({1, 2, 5, 6, 7, 8});
  std::vector<Bytes> out;
  for (int i = 0; i < 3; ++i) {
    for (auto& f : Tick()) out.push_back(f);
  }
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], FrameBytes(1, 50));
  EXPECT_EQ(out[1], FrameBytes(2, 50));
  EXPECT_EQ(out[2], FrameBytes(5, 50)) << "no zero frame between 2 and 5";
}

TEST_F(ILBCBufferTest, ThreeFramesAloneNeverPlay) {
  File({1, 2, 3});
  for (int i = 0; i < 20; ++i) EXPECT_TRUE(Tick(30).empty());
  EXPECT_EQ(buffer().CompleteCount(), 3u);
  File(4);
  EXPECT_EQ(Tick().size(), 1u);
}

TEST_F(ILBCBufferTest, LateFramesAreDroppedOrDiscarded) {
  File({1, 2, 3, 4, 5, 6});
  ASSERT_EQ(Tick().size(), 1u);
  ASSERT_EQ(Tick().size(), 1u);
  ASSERT_EQ(buffer().LastPlayed(), 2u);
  ASSERT_EQ(buffer().CompleteCount(), 4u);

  File(1);  // below the last played: dropped
  EXPECT_EQ(buffer().CompleteCount(), 4u);
  File(2);  // equal to it: filed ...
  EXPECT_EQ(buffer().CompleteCount(), 5u);
  EXPECT_TRUE(Tick().empty()) << "... and discarded when it comes up";
  EXPECT_EQ(buffer().CompleteCount(), 4u);
  const auto got = Tick();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], FrameBytes(3, 50));
}

TEST_F(ILBCBufferTest, ThePlayOutGoesOnAcrossTheSequenceWrap) {
  // 65533 ... 65535, 0 ... 4: at the first wrap the number jumps (played at
  // once) and then leaves one out (a zero frame).
  const uint16_t sequence[] = {65533, 65534, 65535, 0, 1, 2, 3, 4};
  uint32_t timestamp = 7000;
  for (uint16_t s : sequence) {
    Fragment f;
    f.sequence = s;
    f.timestamp = timestamp += 30;
    const Bytes packet = PackPacket(f, FrameBytes(s, 50));
    buffer().AddPacket(packet.data(), static_cast<int>(packet.size()));
  }
  std::vector<Bytes> out;
  for (int i = 0; i < 4; ++i) {
    for (auto& f : Tick()) out.push_back(f);
  }
  ASSERT_EQ(out.size(), 4u);
  EXPECT_EQ(out[3], FrameBytes(0, 50));
  EXPECT_EQ(buffer().LastPlayed(), 131070u);
  auto got = Tick(30);
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], Bytes(50, 0));
  got = Tick();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], FrameBytes(1, 50));
}

TEST_F(ILBCBufferTest, TheOldestIncompleteFrameMakesRoom) {
  // 29 frames of two fragments, each missing its second.
  for (uint16_t s = 1; s <= 29; ++s) {
    Fragment f;
    f.sequence = s;
    f.timestamp = 9000 + s * 30u;
    f.count = 2;
    const Bytes packet = PackPacket(f, FrameBytes(s, 20));
    buffer().AddPacket(packet.data(), static_cast<int>(packet.size()));
  }
  EXPECT_EQ(buffer().PendingCount(), 28u) << "frame 1 gave its slot to frame 29";

  // Frame 29's second fragment still finds it.
  Fragment f;
  f.sequence = 29;
  f.timestamp = 9000 + 29 * 30u;
  f.index = 1;
  f.count = 2;
  f.field = 20;
  const Bytes last = PackPacket(f, FrameBytes(129, 20));
  buffer().AddPacket(last.data(), static_cast<int>(last.size()));
  EXPECT_EQ(buffer().PendingCount(), 27u);
  EXPECT_EQ(buffer().CompleteCount(), 1u);
}

// Fragment 0 of a two-fragment frame three times, then fragment 1 at an
// offset that overlaps it: the frame counts each fragment once and never
// more than its 100 bytes.
TEST_F(ILBCBufferTest, RepeatedFragmentsCountOnce) {
  Fragment f;
  f.sequence = 1;
  f.timestamp = 5030;
  f.count = 2;
  const Bytes first = PackPacket(f, Bytes(90, 0x11));
  for (int i = 0; i < 3; ++i) buffer().AddPacket(first.data(), static_cast<int>(first.size()));
  f.index = 1;
  f.field = 10;
  const Bytes second = PackPacket(f, Bytes(90, 0x22));
  buffer().AddPacket(second.data(), static_cast<int>(second.size()));
  File({2, 3, 4});

  const auto got = Tick();
  ASSERT_EQ(got.size(), 1u);
  ASSERT_EQ(got[0].size(), 100u);
  EXPECT_EQ(Bytes(got[0].begin(), got[0].begin() + 10), Bytes(10, 0x11));
  EXPECT_EQ(Bytes(got[0].begin() + 10, got[0].end()), Bytes(90, 0x22));
}

TEST_F(ILBCBufferTest, PacketsThatFitNoFrameAreDropped) {
  struct Case {
    const char* what;
    Fragment f;
    size_t payload;
  } const cases[] = {
      {"ends past 100 bytes", {1, 5030, 0, 1, 60, 0}, 41},
      {"fragment index 32", {2, 5060, 32, 33, 0, 0}, 10},
      {"fragment index 255", {3, 5090, 255, 0, 0, 0}, 10},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const Bytes packet = PackPacket(c.f, Bytes(c.payload, 1));
    buffer().AddPacket(packet.data(), static_cast<int>(packet.size()));
    EXPECT_EQ(buffer().PendingCount() + buffer().CompleteCount(), 0u);
  }
  const Bytes shortPacket(12, 0);
  buffer().AddPacket(shortPacket.data(), 12);
  buffer().AddPacket(shortPacket.data(), -3);
  EXPECT_EQ(buffer().PendingCount() + buffer().CompleteCount(), 0u);
  // The largest that fits: offset 60 and 40 bytes.
  const Bytes fits = PackPacket({4, 5120, 1, 2, 60, 0}, Bytes(40, 1));
  buffer().AddPacket(fits.data(), static_cast<int>(fits.size()));
  EXPECT_EQ(buffer().PendingCount(), 1u);
}

// Without a notify thread nothing can take the packet: its block goes back.
TEST_F(ILBCBufferTest, PostWithoutAThreadReturnsTheBlock) {
  Fragment f;
  f.sequence = 1;
  f.timestamp = 1;
  const Bytes packet = PackPacket(f, Bytes(50, 3));
  EXPECT_EQ(buffer().Post(packet.data(), static_cast<int>(packet.size())), 0);
  EXPECT_EQ(buffer().Pool().FreeCount(), 10u);
  EXPECT_EQ(buffer().Pool().ExtraCount(), 0u);
}

// The real notify thread, on the real clock: packets handed to Unpack come
// back as frames, in order, on the notify thread.
TEST(ILBCBufferThread, PostedFramesPlayInOrderOnTheNotifyThread) {
  struct Receiver {
    Frames frames;
    std::atomic<DWORD> thread{0};
    static void On(const uint8_t* frame, int length, void* user) {
      auto* self = static_cast<Receiver*>(user);
      self->thread = plat::GetCurrentThreadId();
      Frames::On(frame, length, &self->frames);
    }
  } receiver;
  CPackBufferILBC sender(NoNotifyThread{});
  auto* receiving = new CPackBufferILBC;
  receiving->SetFrameCallback(&Receiver::On, &receiver);
  CRtpILBC rtp;

  struct Link {
    CRtpILBC* rtp;
    CPackBufferILBC* to;
    static void On(uint8_t* packet, int length, void* user) {
      auto* self = static_cast<Link*>(user);
      int n = 0;
      packet[0] = 2;
      self->rtp->WriteHeader(packet, length, 0, &n);
      Bytes datagram(packet, packet + length);
      self->rtp->ReadHeader(datagram.data(), length, 0, &n);
      self->to->Unpack(datagram.data(), n, 0, 0);
    }
  } link{&rtp, receiving};
  sender.SetPackCallback(&Link::On, &link);

  // The sender stamps frames from the tick: on the test clock, at least 10 ms
  // apart as a live stream is (two frames of one millisecond would share a
  // timestamp, and the second would pass for more of the first), whatever the
  // machine's pace.
  plat::ScopedTestClock clock(100000);
  constexpr int kFrames = 40;
  for (int i = 1; i <= kFrames; ++i) {
    plat::TestClock::Advance(10);
    Bytes buffer(13);
    const Bytes frame = FrameBytes(static_cast<uint32_t>(i), 50);
    buffer.insert(buffer.end(), frame.begin(), frame.end());
    const uint8_t key = 0;
    ASSERT_EQ(sender.Pack(buffer.data(), 50, 0, 0, &key), 0);
    // As a live stream, never more frames at once than the buffer holds:
    // each one plays once three more stand behind it, at a period of the
    // notify thread, which passes as the clock moves on.
    const auto played = [&] { return receiver.frames.Count() >= static_cast<size_t>(std::max(0, i - 3)); };
    ASSERT_TRUE(testing_support::WaitFor([&] {
      if (!played()) plat::TestClock::Advance(1);
      return played();
    }));
  }
  // Three frames stay queued behind the last one played.
  ASSERT_TRUE(testing_support::WaitFor([&] { return receiver.frames.Count() >= kFrames - 3; }));
  EXPECT_EQ(receiver.thread.load(), receiving->ReceiveBuffer()->NotifyThreadId());
  const auto got = receiver.frames.Take();
  ASSERT_EQ(got.size(), static_cast<size_t>(kFrames - 3));
  for (size_t i = 0; i < got.size(); ++i) EXPECT_EQ(got[i], FrameBytes(static_cast<uint32_t>(i + 1), 50));
  receiving->Release();
}

// Destroying the buffer while its notify thread still holds frames it cannot
// play yet (one is missing, and on the stopped test clock its wait never ends)
// stops the thread without playing them; the frame callback is never called
// afterwards, not even once the missing frame's wait would be over.
TEST(ILBCBufferThread, DestroyingWhilePacketsAreQueuedEndsAtOnce) {
  struct Receiver {
    std::atomic<bool> destroyed{false};
    std::atomic<int> afterwards{0};
    std::atomic<int> frames{0};
    static void On(const uint8_t*, int, void* user) {
      auto* self = static_cast<Receiver*>(user);
      if (self->destroyed) ++self->afterwards;
      ++self->frames;
    }
  } receiver;
  plat::ScopedTestClock clock(100000);
  auto* receiving = new CPackBufferILBC;
  receiving->SetFrameCallback(&Receiver::On, &receiver);

  // Frame 2 never comes; a burst of later ones stays queued behind it, more
  // than the pool's ten blocks and fewer than the slots (so none is pushed out
  // and the gap stays).
  uint32_t timestamp = 1;
  for (uint16_t s = 1; s <= 24; ++s) {
    timestamp += 30;
    if (s == 2) continue;
    Fragment f;
    f.sequence = s;
    f.timestamp = timestamp;
    const Bytes packet = PackPacket(f, FrameBytes(s, 50));
    receiving->Unpack(packet.data(), static_cast<int>(packet.size()), 0, 0);
  }
  // The notify thread's periods pass as the test clock moves: a few periods,
  // until the first frame has played (far less than the 30 ms the gap would
  // be given).
  ASSERT_TRUE(testing_support::WaitFor([&] {
    if (receiver.frames.load() == 0) plat::TestClock::Advance(1);
    return receiver.frames.load() == 1;
  }));
  std::atomic<bool> released{false};
  std::thread releaser([&] {
    receiving->Release();
    receiver.destroyed = true;
    released = true;
  });
  const bool ended = testing_support::WaitFor([&] { return released.load(); });
  releaser.join();
  ASSERT_TRUE(ended);
  EXPECT_EQ(receiver.frames.load(), 1);
  // A thread left running would now play the frames behind the gap.
  plat::TestClock::Advance(1000);
  testing_support::PumpFor(30);
  EXPECT_EQ(receiver.afterwards.load(), 0);
}

}  // namespace
}  // namespace mevo
