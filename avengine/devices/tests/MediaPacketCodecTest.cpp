// End to end through the real pieces: a tone encoded by the iLBC codec, cut
// by the audio pack buffer, its header written and read back as on the wire,
// and played out by a receiving pack buffer's notify thread.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "avengine/devices/CodecILBC.h"
#include "avengine/devices/ILBCBuffer.h"
#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "platform/core/Tick.h"
#include "platform/sys/Thread.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

using Bytes = std::vector<uint8_t>;

// The receiving side: every frame the notify thread hands out, the thread it
// came on, and the frame decoded there as a decode-play object would.
struct Receiver {
  CCodecILBC decoder;
  std::mutex mutex;
  std::vector<Bytes> frames;
  std::vector<double> levels;  // RMS of each decoded frame
  std::atomic<DWORD> thread{0};
  std::atomic<bool> destroyed{false};
  std::atomic<int> afterwards{0};

  static void On(const uint8_t* frame, int length, void* user) {
    auto* self = static_cast<Receiver*>(user);
    if (self->destroyed) ++self->afterwards;
    self->thread = plat::GetCurrentThreadId();
    uint8_t pcm[960];
    int pcmLength = 0;
    self->decoder.Decode(frame, length, pcm, &pcmLength);
    double sum = 0;
    for (int i = 0; i + 1 < pcmLength; i += 2) {
      const int16_t s = static_cast<int16_t>(pcm[i] | pcm[i + 1] << 8);
      sum += static_cast<double>(s) * s;
    }
    std::lock_guard<std::mutex> hold(self->mutex);
    self->frames.emplace_back(frame, frame + length);
    self->levels.push_back(pcmLength > 0 ? std::sqrt(sum / (pcmLength / 2)) : 0.0);
  }
  size_t Count() {
    std::lock_guard<std::mutex> hold(mutex);
    return frames.size();
  }
};

// What the sender's pack callback and the network do between two engines.
struct Wire {
  CRtpILBC sendRtp;
  CRtpILBC receiveRtp;
  IPackBufferBase* to = nullptr;

  static void OnPacket(uint8_t* packet, int length, void* user) {
    auto* self = static_cast<Wire*>(user);
    int n = 0;
    packet[0] = 2;  // the media kind, as the session writes it
    self->sendRtp.WriteHeader(packet, length, 0, &n);
    Bytes datagram(packet, packet + n);
    self->receiveRtp.ReadHeader(datagram.data(), n, 0, &n);
    self->to->Unpack(datagram.data(), n, 0, 0);
  }
};

TEST(MediaPacketCodec, ToneFramesArriveWholeAndInOrder) {
  CCodecILBC encoder;
  ASSERT_EQ(encoder.SelectFormat(0), 0);  // 30 ms frames
  ASSERT_EQ(encoder.InitEncoder(), 0);
  const int rawBytes = encoder.GetRawFrameSize();
  ASSERT_EQ(rawBytes, 480);

  Receiver receiver;
  ASSERT_EQ(receiver.decoder.SelectFormat(0), 0);
  ASSERT_EQ(receiver.decoder.InitDecoder(), 0);
  IPackBufferBase* receiving = CPackBufferILBCFactory::Instance().CreateInstance(0);
  ASSERT_NE(receiving, nullptr);
  receiving->SetFrameCallback(&Receiver::On, &receiver);
  const DWORD notifyThread = static_cast<CPackBufferILBC*>(receiving)->ReceiveBuffer()->NotifyThreadId();

  CPackBufferILBC sending;
  Wire wire;
  wire.to = receiving;
  sending.SetPackCallback(&Wire::OnPacket, &wire);

  // The sender stamps frames from the tick: on the test clock, at least 30 ms
  // apart as a live stream is (two frames of one millisecond would share a
  // timestamp, and the second would pass for more of the first), whatever the
  // machine's pace.
  plat::ScopedTestClock clock(100000);
  constexpr int kFrames = 100;
  std::vector<Bytes> encoded;
  int sample = 0;
  for (int f = 0; f < kFrames; ++f) {
    uint8_t pcm[480];
    for (int i = 0; i < 240; ++i, ++sample) {
      const auto s = static_cast<int16_t>(std::lround(8000.0 * std::sin(2 * M_PI * 1000.0 * sample / 8000.0)));
      pcm[2 * i] = static_cast<uint8_t>(s);
      pcm[2 * i + 1] = static_cast<uint8_t>(static_cast<uint16_t>(s) >> 8);
    }
    // The sender's buffer: 13 free bytes, then the codec's output.
    uint8_t buffer[13 + 512];
    int length = 0;
    int key = 0;
    ASSERT_EQ(encoder.Encode(pcm, rawBytes, buffer + 13, &length, &key), 0);
    ASSERT_EQ(length, 50);
    encoded.emplace_back(buffer + 13, buffer + 13 + length);
    const uint8_t keyFlag = 0;
    plat::TestClock::Advance(30);
    ASSERT_EQ(sending.Pack(buffer, length, 0, 0, &keyFlag), 0);
    // As a live stream, never more frames at once than the buffer holds:
    // each one plays once three more stand behind it, at a period of the
    // notify thread, which passes as the clock moves on.
    const auto played = [&] { return receiver.Count() >= static_cast<size_t>(std::max(0, f - 2)); };
    ASSERT_TRUE(testing_support::WaitFor([&] {
      if (!played()) plat::TestClock::Advance(1);
      return played();
    }));
  }

  // Three frames always stay queued behind the one that plays.
  ASSERT_TRUE(testing_support::WaitFor([&] { return receiver.Count() >= kFrames - 3; }));
  EXPECT_EQ(receiver.thread.load(), notifyThread);

  // Destroying it while the last frames are still queued plays none of them.
  receiving->Release();
  receiver.destroyed = true;
  testing_support::PumpFor(20);
  EXPECT_EQ(receiver.afterwards.load(), 0);

  std::lock_guard<std::mutex> hold(receiver.mutex);
  ASSERT_EQ(receiver.frames.size(), static_cast<size_t>(kFrames - 3));
  for (size_t i = 0; i < receiver.frames.size(); ++i) {
    EXPECT_EQ(receiver.frames[i], encoded[i]) << "frame " << i;
  }
  // And they decode to the tone again, once the decoder has settled in.
  for (size_t i = 10; i < receiver.levels.size(); ++i) {
    EXPECT_GT(receiver.levels[i], 2000.0) << "frame " << i;
  }
}

}  // namespace
}  // namespace mevo
