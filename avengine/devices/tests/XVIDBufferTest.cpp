#include <gtest/gtest.h>

#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/XVIDBuffer.h"
#include "avengine/devices/tests/MediaPacketTestUtil.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

using testutil::Bytes;
using testutil::FrameBytes;
using testutil::Fragment;
using testutil::Frames;
using testutil::PackPacket;

constexpr size_t kChunk = 1011;  // payload of the default 1024-byte packet

// A video receive buffer driven by the test in its notify thread's place.
class XVIDBufferTest : public ::testing::Test {
 protected:
  XVIDBufferTest() : pack(NoNotifyThread{}) { pack.SetFrameCallback(&Frames::On, &played); }

  CXVIDBuffer& buffer() { return *pack.ReceiveBuffer(); }

  // The packets of one frame, cut as the sender cuts it.
  std::vector<Bytes> Packets(uint16_t sequence, const Bytes& frame, bool key) {
    const size_t count = (frame.size() + kChunk - 1) / kChunk;
    std::vector<Bytes> out;
    for (size_t i = 0; i < count; ++i) {
      Fragment f;
      f.sequence = sequence;
      f.timestamp = 1000 + sequence * 200u;
      f.index = static_cast<uint8_t>(i);
      f.count = static_cast<uint8_t>(count);
      f.field = static_cast<uint16_t>(frame.size());
      f.key = key ? 1 : 0;
      const size_t end = std::min(frame.size(), (i + 1) * kChunk);
      out.push_back(PackPacket(f, Bytes(frame.begin() + static_cast<long>(i * kChunk),
                                        frame.begin() + static_cast<long>(end))));
    }
    return out;
  }

  void Add(const Bytes& packet) { buffer().AddPacket(packet.data(), static_cast<int>(packet.size())); }

  void File(uint16_t sequence, bool key, size_t length = 300) {
    for (const Bytes& p : Packets(sequence, FrameBytes(sequence, length), key)) Add(p);
  }

  // Ticks until nothing more plays; the frames' tags, in order.
  std::vector<uint16_t> PlayAll(std::initializer_list<uint16_t> candidates) {
    std::vector<uint16_t> order;
    for (int i = 0; i < 40; ++i) buffer().OnTick();
    for (const Bytes& frame : played.Take()) {
      uint16_t tag = 0xFFFF;
      for (uint16_t c : candidates) {
        if (frame == FrameBytes(c, frame.size())) tag = c;
      }
      order.push_back(tag);
    }
    return order;
  }

  Frames played;
  CPackBufferXvid pack;
};

TEST_F(XVIDBufferTest, FragmentsInAnyOrderCompleteOnTheLast) {
  const Bytes frame = FrameBytes(1, 2500);
  const auto packets = Packets(1, frame, true);
  ASSERT_EQ(packets.size(), 3u);
  Add(packets[2]);
  Add(packets[0]);
  EXPECT_EQ(buffer().CompleteCount(), 0u);
  EXPECT_EQ(buffer().PendingCount(), 1u);
  Add(packets[1]);
  EXPECT_EQ(buffer().CompleteCount(), 1u);
  EXPECT_EQ(buffer().PendingCount(), 0u);

  EXPECT_EQ(buffer().OnTick(), 0);
  const auto got = played.Take();
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(got[0], frame);
  EXPECT_EQ(buffer().OnTick(), 2) << "nothing left";
  EXPECT_EQ(buffer().LastKeyFrame(), buffer().LastPlayed());
}

TEST_F(XVIDBufferTest, NothingPlaysBeforeTheFirstKeyFrame) {
  for (uint16_t s = 1; s <= 10; ++s) File(s, false);
  EXPECT_EQ(buffer().OnTick(), 2);
  File(11, true);  // the complete map is full: 1 goes
  EXPECT_EQ(buffer().CompleteCount(), 10u);
  EXPECT_EQ(buffer().OnTick(), 2) << "2 is the oldest and no key frame";
  // Newer frames push 2 ... 10 out; then the key frame leads.
  for (uint16_t s = 12; s <= 20; ++s) File(s, false);
  EXPECT_EQ(PlayAll({11, 12, 13, 14, 15, 16, 17, 18, 19, 20}),
            (std::vector<uint16_t>{11, 12, 13, 14, 15, 16, 17, 18, 19, 20}));
}

TEST_F(XVIDBufferTest, GapsArePlayedOver) {
  File(1, true);
  File(2, false);
  File(4, false);
  File(7, false);
  EXPECT_EQ(PlayAll({1, 2, 4, 7}), (std::vector<uint16_t>{1, 2, 4, 7}));
}

TEST_F(XVIDBufferTest, LateFramesAreDroppedUnlessKey) {
  File(1, true);
  File(2, false);
  File(3, false);
  ASSERT_EQ(PlayAll({1, 2, 3}).size(), 3u);
  File(2, false);  // not above the last played: dropped
  EXPECT_EQ(buffer().CompleteCount(), 0u);
  File(2, true);  // a key frame is filed, then discarded as late
  EXPECT_EQ(buffer().CompleteCount(), 1u);
  EXPECT_EQ(buffer().OnTick(), 2);
  EXPECT_EQ(buffer().CompleteCount(), 0u);
  File(4, true);
  EXPECT_EQ(PlayAll({4}), std::vector<uint16_t>{4});
}

// A frame missing a fragment stays pending until it is the oldest pending
// frame and a new frame needs a slot.
TEST_F(XVIDBufferTest, AnIncompleteFrameWaitsUntilItsSlotIsNeeded) {
  const auto first = Packets(1, FrameBytes(1, 2000), true);
  Add(first[0]);
  for (uint16_t s = 2; s <= 10; ++s) File(s, false);
  EXPECT_EQ(buffer().PendingCount(), 1u);
  EXPECT_EQ(buffer().CompleteCount(), 9u);
  const auto eleventh = Packets(11, FrameBytes(11, 2000), false);
  Add(eleventh[0]);
  EXPECT_EQ(buffer().PendingCount(), 1u) << "frame 1 gave its slot to 11";
  Add(eleventh[1]);
  EXPECT_EQ(buffer().PendingCount(), 0u);
  EXPECT_EQ(buffer().CompleteCount(), 10u);
}

TEST_F(XVIDBufferTest, FragmentsBeyondTheFrameAreDropped) {
  // Index 56 is beyond the 56-fragment map.
  Fragment f;
  f.sequence = 1;
  f.timestamp = 1200;
  f.index = 56;
  f.count = 57;
  f.field = 60000;
  f.key = 1;
  Add(PackPacket(f, Bytes(100, 1)));
  EXPECT_EQ(buffer().PendingCount(), 0u);
  // Index 55 is the last it follows.
  f.index = 55;
  Add(PackPacket(f, Bytes(100, 1)));
  EXPECT_EQ(buffer().PendingCount(), 1u);

  // With a larger packet size a fragment can end beyond the 81,920-byte slot.
  pack.SetMaxPacketSize(2000);  // 1987 bytes a fragment
  f.sequence = 2;
  f.timestamp = 1400;
  f.index = 41;  // 41 * 1987 = 81467
  Add(PackPacket(f, Bytes(454, 1)));
  EXPECT_EQ(buffer().PendingCount(), 1u);
  Add(PackPacket(f, Bytes(453, 1)));  // ends exactly at 81,920
  EXPECT_EQ(buffer().PendingCount(), 2u);
  pack.SetMaxPacketSize(CPackBufferXvid::kDefaultPacketSize);

  const Bytes shortPacket(12, 0);
  buffer().AddPacket(shortPacket.data(), 12);
  EXPECT_EQ(buffer().PendingCount(), 2u);
}

// Post refuses what cannot be a video packet, and reports a packet it
// cannot hand to the notify thread (none here) on the debug channel.
TEST_F(XVIDBufferTest, PostDropsOversizeAndReportsAFailedHandOver) {
  Fragment f;
  f.sequence = 1;
  f.timestamp = 1;
  f.field = 2000;
  const Bytes tooLong = PackPacket(f, Bytes(1012, 0));  // 1025 bytes
  const Bytes tooShort(12, 0);
  const Bytes fine = PackPacket(f, Bytes(1011, 0));  // 1024 bytes

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(buffer().Post(tooLong.data(), static_cast<int>(tooLong.size())), 0);
  EXPECT_EQ(buffer().Post(tooShort.data(), static_cast<int>(tooShort.size())), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "") << "dropped before any hand-over";

  ::testing::internal::CaptureStderr();
  EXPECT_EQ(buffer().Post(fine.data(), static_cast<int>(fine.size())), 0);
  EXPECT_EQ(::testing::internal::GetCapturedStderr(), "PostThreadMessage: Error\n");
  EXPECT_EQ(buffer().Pool().FreeCount(), 10u);
}

// The real notify thread: frames of several packets posted through Unpack
// come back whole and in order.
TEST(XVIDBufferThread, PostedFramesComeBackWhole) {
  Frames played;
  auto* receiving = new CPackBufferXvid;
  receiving->SetFrameCallback(&Frames::On, &played);
  std::vector<Bytes> sent;
  for (uint16_t s = 1; s <= 8; ++s) {
    sent.push_back(FrameBytes(s, 700u * s));
    const size_t count = (sent.back().size() + kChunk - 1) / kChunk;
    for (size_t i = 0; i < count; ++i) {
      Fragment f;
      f.sequence = s;
      f.timestamp = 1000 + s * 200u;
      f.index = static_cast<uint8_t>(i);
      f.count = static_cast<uint8_t>(count);
      f.field = static_cast<uint16_t>(sent.back().size());
      f.key = s == 1 ? 1 : 0;
      const size_t end = std::min(sent.back().size(), (i + 1) * kChunk);
      const Bytes packet = PackPacket(f, Bytes(sent.back().begin() + static_cast<long>(i * kChunk),
                                               sent.back().begin() + static_cast<long>(end)));
      receiving->Unpack(packet.data(), static_cast<int>(packet.size()), 0, 0);
    }
  }
  EXPECT_TRUE(testing_support::WaitFor([&] { return played.Count() >= sent.size(); }, 5000));
  receiving->Release();
  EXPECT_EQ(played.Take(), sent);
}

TEST_F(XVIDBufferTest, AReusedSlotHoldsNothingOfItsLastFrame) {
  // A long frame fills the first slot with 0xAA; nine more cycle the others.
  for (const Bytes& p : Packets(1, Bytes(2500, 0xAA), true)) Add(p);
  for (uint16_t n = 2; n <= 10; ++n) File(n, false);
  for (int i = 0; i < 20; ++i) buffer().OnTick();
  ASSERT_EQ(played.Take().size(), 10u);

  // The next frame takes that slot again and, though complete, writes only
  // the first 100 bytes of each of its three fragments.
  for (uint8_t index = 0; index < 3; ++index) {
    Fragment f;
    f.sequence = 11;
    f.timestamp = 1000 + 11 * 200u;
    f.index = index;
    f.count = 3;
    f.field = 2500;
    Add(PackPacket(f, Bytes(100, 0xBB)));
  }
  buffer().OnTick();
  const std::vector<Bytes> frames = played.Take();
  ASSERT_EQ(frames.size(), 1u);
  ASSERT_EQ(frames[0].size(), 2500u);
  // What it did not write reads as zero, not as the earlier frame's bytes.
  for (size_t i = 0; i < frames[0].size(); ++i) {
    const bool written = i % kChunk < 100;
    ASSERT_EQ(frames[0][i], written ? 0xBB : 0x00) << "byte " << i;
  }
}

}  // namespace
}  // namespace mevo
