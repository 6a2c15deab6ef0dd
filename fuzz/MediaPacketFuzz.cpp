// Arbitrary bytes as a run of media datagrams for one audio and one video
// receive frame buffer: each datagram goes through the wire header reader
// (or, raw, straight in as a pack header), into Post and AddPacket, and the
// play-out runs between datagrams on the test clock.
//
// Input: repeated records of a control byte, a length byte pair and that many
// bytes (cut short at the end of the input).
#include <cstddef>
#include <cstdint>
#include <vector>

#include "avengine/devices/ILBCBuffer.h"
#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "avengine/devices/XVIDBuffer.h"
#include "platform/core/Tick.h"

namespace {

void Sink(const uint8_t* frame, int length, void*) {
  volatile uint8_t x = 0;
  for (int i = 0; i < length; ++i) x = x ^ frame[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  plat::ScopedTestClock clock(1000);
  mevo::CPackBufferILBC audio{mevo::NoNotifyThread{}};
  mevo::CPackBufferXvid video{mevo::NoNotifyThread{}};
  audio.SetFrameCallback(&Sink, nullptr);
  video.SetFrameCallback(&Sink, nullptr);
  mevo::CRtpILBC audioRtp;
  mevo::CRtpXvid videoRtp;

  size_t at = 0;
  while (at + 3 <= size) {
    const uint8_t control = data[at];
    size_t length = static_cast<size_t>(data[at + 1] | data[at + 2] << 8) % 1100;
    at += 3;
    if (length > size - at) length = size - at;
    std::vector<uint8_t> packet(data + at, data + at + length);
    at += length;

    const bool isVideo = control & 1;
    const int n = static_cast<int>(packet.size());
    int outLength = 0;
    if (!(control & 2)) {
      if (isVideo) {
        videoRtp.ReadHeader(packet.data(), n, 0, &outLength);
      } else {
        audioRtp.ReadHeader(packet.data(), n, 0, &outLength);
      }
    }
    if (isVideo) {
      video.Unpack(packet.data(), n, 0, 0);
      video.ReceiveBuffer()->AddPacket(packet.data(), n);
    } else {
      audio.Unpack(packet.data(), n, 0, 0);
      audio.ReceiveBuffer()->AddPacket(packet.data(), n);
    }
    plat::TestClock::Advance(control >> 2);
    audio.ReceiveBuffer()->OnTick();
    video.ReceiveBuffer()->OnTick();
    int frameLength = 0;
    audio.ReceiveBuffer()->GetFrame(&frameLength);
    video.ReceiveBuffer()->GetFrame(&frameLength);
  }
  return 0;
}
