#include <gtest/gtest.h>

#include <sys/resource.h>

#include <cstdint>
#include <thread>
#include <vector>

#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/PackHeader.h"
#include "avengine/devices/Rtp.h"
#include "avengine/pipeline/FactoryManager.h"
#include "platform/core/Tick.h"

namespace mevo {
namespace {

using Bytes = std::vector<uint8_t>;

// What a sender's pack callback does: media kind into byte 0, the wire
// header in place, then the datagram goes out (here: copied).
struct Sent {
  IRtpBase* rtp = nullptr;
  uint8_t kind = 0;
  std::vector<Bytes> packets;

  static void OnPacket(uint8_t* packet, int length, void* user) {
    auto* self = static_cast<Sent*>(user);
    packet[0] = self->kind;
    int outLength = 0;
    if (self->rtp) self->rtp->WriteHeader(packet, length, 0, &outLength);
    self->packets.emplace_back(packet, packet + length);
  }
};

// An encode buffer: 13 free bytes, then `length` bytes of frame data.
Bytes EncodeBuffer(int length) {
  Bytes b(13 + static_cast<size_t>(length), 0xEE);
  for (int i = 0; i < length; ++i) b[13 + static_cast<size_t>(i)] = static_cast<uint8_t>(i * 7 + 3);
  return b;
}

uint16_t Big16(const Bytes& b, size_t at) { return static_cast<uint16_t>(b[at] << 8 | b[at + 1]); }

TEST(PackBuffer, OneILBCFrameIsOneDatagram) {
  plat::ScopedTestClock clock(0x11223344);
  CPackBufferILBC pack(NoNotifyThread{});
  CRtpILBC rtp;
  Sent sent{&rtp, 2, {}};
  pack.SetPackCallback(&Sent::OnPacket, &sent);

  Bytes buffer = EncodeBuffer(50);
  const Bytes frame(buffer.begin() + 13, buffer.end());
  const uint8_t key = 0;
  EXPECT_EQ(pack.Pack(buffer.data(), 50, 0, 0, &key), 0);

  ASSERT_EQ(sent.packets.size(), 1u);
  const Bytes& p = sent.packets[0];
  ASSERT_EQ(p.size(), 63u);
  const Bytes header(p.begin(), p.begin() + 13);
  // kind, version, type 98, sequence 1, timestamp, offset 0, index 0 key 0, count 1
  EXPECT_EQ(header, (Bytes{2, 0x02, 0xC4, 0x00, 0x01, 0x11, 0x22, 0x33, 0x44, 0x00, 0x00, 0x00, 0x01}));
  EXPECT_EQ(Bytes(p.begin() + 13, p.end()), frame);
}

TEST(PackBuffer, VideoFrameIsCutIntoPacketsOfTheSharedSize) {
  plat::ScopedTestClock clock(500);
  CPackBufferXvid pack(NoNotifyThread{});
  CRtpXvid rtp;
  Sent sent{&rtp, 3, {}};
  pack.SetPackCallback(&Sent::OnPacket, &sent);

  Bytes buffer = EncodeBuffer(2500);
  const Bytes frame(buffer.begin() + 13, buffer.end());
  const uint8_t key = 1;
  EXPECT_EQ(pack.Pack(buffer.data(), 2500, 0, 0, &key), 0);

  ASSERT_EQ(sent.packets.size(), 3u);
  const size_t payloads[] = {1011, 1011, 478};
  size_t at = 0;
  for (size_t i = 0; i < 3; ++i) {
    SCOPED_TRACE(i);
    const Bytes& p = sent.packets[i];
    ASSERT_EQ(p.size(), 13 + payloads[i]);
    EXPECT_EQ(p[0], 3);
    EXPECT_EQ(p[1], 0x02);
    EXPECT_EQ(p[2], 0xC6);
    EXPECT_EQ(Big16(p, 3), 1);
    EXPECT_EQ(Bytes(p.begin() + 5, p.begin() + 9), (Bytes{0x00, 0x00, 0x01, 0xF4}));
    EXPECT_EQ(p[9], 0x09);
    EXPECT_EQ(p[10], 0xC4);
    EXPECT_EQ(p[11], static_cast<uint8_t>(i << 1 | 1)) << "index and key bit";
    EXPECT_EQ(p[12], 3);
    // Each packet was whole when the callback had it, although the next
    // header has since been written over its tail.
    EXPECT_EQ(Bytes(p.begin() + 13, p.end()), Bytes(frame.begin() + static_cast<long>(at),
                                                    frame.begin() + static_cast<long>(at + payloads[i])));
    at += payloads[i];
  }
}

// Voluntary context switches of the calling thread so far: each pause of the
// sender is one.
long ThreadSleeps() {
  rusage usage{};
  getrusage(RUSAGE_THREAD, &usage);
  return usage.ru_nvcsw;
}

// For each video packet: the sender's pauses so far, and the timestamp it
// carried.
struct Timed {
  std::vector<long> sleeps;
  std::vector<uint32_t> timestamps;
  static void OnPacket(uint8_t* packet, int, void* user) {
    auto* self = static_cast<Timed*>(user);
    self->sleeps.push_back(ThreadSleeps());
    self->timestamps.push_back(LoadHost32(packet + kPackTimestampOffset));
  }
};

TEST(PackBuffer, VideoPacketsArePacedWithoutAPauseAfterTheLast) {
  CPackBufferXvid pack(NoNotifyThread{});
  Timed sent;
  pack.SetPackCallback(&Timed::OnPacket, &sent);
  const uint8_t key = 0;

  // Three packets: the sender pauses between each two (a pause is a
  // voluntary switch of its thread, however long the machine makes it).
  Bytes large = EncodeBuffer(2500);
  long before = ThreadSleeps();
  ASSERT_EQ(pack.Pack(large.data(), 2500, 0, 0, &key), 0);
  EXPECT_GE(ThreadSleeps() - before, 2);
  ASSERT_EQ(sent.sleeps.size(), 3u);
  EXPECT_GE(sent.sleeps[1] - sent.sleeps[0], 1);
  EXPECT_GE(sent.sleeps[2] - sent.sleeps[1], 1);

  // Frames of one packet, a few milliseconds apart as a camera sends them
  // (on the test clock): nothing to spread and the tick has moved on, so the
  // sender never pauses (a pause after each packet would make 20 here).
  plat::ScopedTestClock clock(10000);
  Bytes small = EncodeBuffer(600);
  long paused = 0;
  for (int i = 0; i < 20; ++i) {
    plat::TestClock::Advance(2);
    before = ThreadSleeps();
    ASSERT_EQ(pack.Pack(small.data(), 600, 0, 0, &key), 0);
    paused += ThreadSleeps() - before;
  }
  EXPECT_LT(paused, 5);
  EXPECT_EQ(sent.sleeps.size(), 23u);
}

TEST(PackBuffer, VideoFramesPackedBackToBackCarryDistinctTimestamps) {
  CPackBufferXvid pack(NoNotifyThread{});
  Timed sent;
  pack.SetPackCallback(&Timed::OnPacket, &sent);
  const uint8_t key = 0;
  Bytes small = EncodeBuffer(600);
  for (int i = 0; i < 5; ++i) ASSERT_EQ(pack.Pack(small.data(), 600, 0, 0, &key), 0);
  ASSERT_EQ(sent.timestamps.size(), 5u);
  for (size_t i = 1; i < 5; ++i) EXPECT_GT(sent.timestamps[i], sent.timestamps[i - 1]) << i;
}

TEST(PackBuffer, AudioFragmentsCarryTheirOffsets) {
  CPackBufferILBC pack(NoNotifyThread{});
  Sent sent;
  pack.SetPackCallback(&Sent::OnPacket, &sent);
  Bytes buffer = EncodeBuffer(600);
  const uint8_t key = 0;
  ASSERT_EQ(pack.Pack(buffer.data(), 600, 0, 0, &key), 0);
  ASSERT_EQ(sent.packets.size(), 2u);
  // Pack header, host order: index 7, count 8, offset 9-10.
  EXPECT_EQ(sent.packets[0].size(), 512u);
  EXPECT_EQ(sent.packets[1].size(), 13u + 101u);
  EXPECT_EQ(sent.packets[0][7], 0);
  EXPECT_EQ(sent.packets[1][7], 1);
  EXPECT_EQ(sent.packets[1][8], 2);
  EXPECT_EQ(sent.packets[0][9] | sent.packets[0][10] << 8, 0);
  EXPECT_EQ(sent.packets[1][9] | sent.packets[1][10] << 8, 499);
}

TEST(PackBuffer, SequenceIsTheFrameCounterLowBits) {
  CPackBufferILBC pack(NoNotifyThread{});
  CRtpILBC rtp;
  Sent sent{&rtp, 2, {}};
  pack.SetPackCallback(&Sent::OnPacket, &sent);
  const uint8_t key = 0;
  // Empty frames send nothing but still count.
  for (int i = 0; i < 65535; ++i) ASSERT_EQ(pack.Pack(nullptr, 0, 0, 0, &key), 0);
  EXPECT_TRUE(sent.packets.empty());

  Bytes buffer = EncodeBuffer(38);
  ASSERT_EQ(pack.Pack(buffer.data(), 38, 0, 0, &key), 0);  // frame 65536
  buffer = EncodeBuffer(38);
  ASSERT_EQ(pack.Pack(buffer.data(), 38, 0, 0, &key), 0);  // frame 65537
  ASSERT_EQ(sent.packets.size(), 2u);
  EXPECT_EQ(Big16(sent.packets[0], 3), 0);
  EXPECT_EQ(Big16(sent.packets[1], 3), 1);

  // Reset starts counting again.
  EXPECT_EQ(pack.Reset(), 0);
  buffer = EncodeBuffer(38);
  ASSERT_EQ(pack.Pack(buffer.data(), 38, 0, 0, &key), 0);
  EXPECT_EQ(Big16(sent.packets[2], 3), 1);
}

// A receiver follows 56 fragments and reads the frame length from 16 bits;
// a frame beyond either is not sent at all (and does not count).
TEST(PackBuffer, FramesNoReceiverCanReassembleAreNotSent) {
  CPackBufferXvid pack(NoNotifyThread{});
  Sent sent;
  pack.SetPackCallback(&Sent::OnPacket, &sent);
  const uint8_t key = 1;

  Bytes big = EncodeBuffer(56 * 1011 + 1);  // 57 fragments
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pack.Pack(big.data(), 56 * 1011 + 1, 0, 0, &key), 1);
  EXPECT_EQ(pack.Pack(big.data(), 56 * 1011 + 1, 0, 0, &key), 1);
  const std::string err = ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sent.packets.empty());
  EXPECT_NE(err.find("not sent"), std::string::npos);
  EXPECT_EQ(err.find("not sent"), err.rfind("not sent")) << "reported once";

  Bytes most = EncodeBuffer(56 * 1011);  // exactly 56 fragments
  EXPECT_EQ(pack.Pack(most.data(), 56 * 1011, 0, 0, &key), 0);
  ASSERT_EQ(sent.packets.size(), 56u);
  EXPECT_EQ(sent.packets.back()[7], 55);
  EXPECT_EQ(sent.packets.back()[8], 56);
  EXPECT_EQ(sent.packets.back()[5], 1) << "the refused frames were not counted";

  // Longer than the 16-bit length field, in few enough packets.
  pack.SetMaxPacketSize(4000);
  sent.packets.clear();
  Bytes huge = EncodeBuffer(65536);
  ::testing::internal::CaptureStderr();
  EXPECT_EQ(pack.Pack(huge.data(), 65536, 0, 0, &key), 1);
  ::testing::internal::GetCapturedStderr();
  EXPECT_TRUE(sent.packets.empty());
  pack.SetMaxPacketSize(CPackBufferXvid::kDefaultPacketSize);
}

TEST(PackBuffer, SizesAndTheSharedVideoPacketSize) {
  CPackBufferILBC audio(NoNotifyThread{});
  CPackBufferXvid video1(NoNotifyThread{});
  CPackBufferXvid video2(NoNotifyThread{});
  EXPECT_EQ(audio.GetHeaderSize(), 13);
  EXPECT_EQ(audio.GetMaxPacketSize(), 512);
  EXPECT_EQ(audio.GetMaxPayloadSize(), 499);
  EXPECT_EQ(video1.GetMaxPacketSize(), 1024);
  EXPECT_EQ(video1.GetMaxPayloadSize(), 1011);

  audio.SetMaxPacketSize(100);
  EXPECT_EQ(audio.GetMaxPacketSize(), 512);
  video1.SetMaxPacketSize(1400);
  EXPECT_EQ(video2.GetMaxPacketSize(), 1400) << "one size for every video pack buffer";
  // No room for a payload: ignored (it would divide by zero when packing).
  video1.SetMaxPacketSize(13);
  video1.SetMaxPacketSize(-5);
  EXPECT_EQ(video2.GetMaxPacketSize(), 1400);
  video1.SetMaxPacketSize(CPackBufferXvid::kDefaultPacketSize);
  EXPECT_EQ(video2.GetMaxPacketSize(), 1024);
}

TEST(PackBuffer, DeliverFrameAndSkipMode) {
  CPackBufferILBC audio(NoNotifyThread{});
  CPackBufferXvid video(NoNotifyThread{});
  const uint8_t frame[3] = {1, 2, 3};
  EXPECT_EQ(audio.DeliverFrame(frame, 3), 1) << "no callback";

  struct Got {
    Bytes frame;
    static void On(const uint8_t* f, int n, void* user) { static_cast<Got*>(user)->frame.assign(f, f + n); }
  } got;
  audio.SetFrameCallback(&Got::On, &got);
  EXPECT_EQ(audio.DeliverFrame(frame, 3), 0);
  EXPECT_EQ(got.frame, (Bytes{1, 2, 3}));

  int mode = -7;
  EXPECT_EQ(audio.SkipMode(&mode, 2), 1);
  EXPECT_EQ(mode, -7);
  EXPECT_EQ(video.SkipMode(&mode, -1), 0);
  EXPECT_EQ(mode, 1);
  EXPECT_EQ(video.SkipMode(&mode, 0), 0);
  EXPECT_EQ(mode, 0);
  EXPECT_EQ(video.SkipMode(&mode, -1), 0);
  EXPECT_EQ(mode, 0);

  EXPECT_EQ(audio.Prepare(nullptr), 0);
  EXPECT_EQ(audio.GetCodecId(), 1);
  EXPECT_EQ(video.GetCodecId(), 2);
  EXPECT_STREQ(audio.GetName(), "CPackBufferILBC");
  EXPECT_STREQ(video.GetName(), "CPackBufferXvid");
}

// The pipeline finds the four by key and codec selector.
TEST(PackBuffer, FactoriesMakeTheObjectsByCodec) {
  CAVIOFactoryManager::RestoreLoadStateForTest();
  CAVIOFactoryManager* manager = CAVIOFactoryManager::Instance();
  struct {
    int codec;
    const char* pack;
    const char* rtp;
  } const rows[] = {{1, "CPackBufferILBC", "CRtpILBC"}, {2, "CPackBufferXvid", "CRtpXvid"}};
  for (const auto& row : rows) {
    IPackBufferBase* pack = manager->CreatePackBuffer(row.codec, 1);
    ASSERT_NE(pack, nullptr);
    EXPECT_STREQ(pack->GetName(), row.pack);
    pack->Release();
    IRtpBase* rtp = manager->CreateRtp(row.codec, 1);
    ASSERT_NE(rtp, nullptr);
    EXPECT_STREQ(rtp->GetName(), row.rtp);
    rtp->Release();
  }
  EXPECT_EQ(manager->CreatePackBuffer(3, 1), nullptr);
  EXPECT_EQ(manager->CreateRtp(1, 2), nullptr);
  CAVIOFactoryManager::RestoreLoadStateForTest();
}

}  // namespace
}  // namespace mevo
