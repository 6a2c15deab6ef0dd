// Arbitrary bytes as what a peer sends a decode-play, audio or video:
// datagrams through OnReceivedData (header read in place, then the receive
// buffer's thread), and frames straight into the pack buffer's frame path,
// which decodes them and hands them to the player: audio frames of 0-200
// bytes, video frames of up to 81,920 bytes.
//
// Input: repeated records of a control byte (bit 0 frame rather than
// datagram, bit 1 video rather than audio), a length (one byte; three bytes
// for a video frame) and that many bytes (cut short at the end of the
// input).
#include <cstddef>
#include <cstdint>
#include <algorithm>
#include <cstdlib>
#include <vector>

#include "avengine/pipeline/DecodePlay.h"
#include "avengine/pipeline/VDecodePlay.h"

namespace {

mevo::CADecodePlay* g_audio = nullptr;
mevo::CVDecodePlay* g_video = nullptr;

// The decode-plays' threads (receive buffers, sound stream, device) end
// before the program's exit takes its static objects down: a thread still
// running then works on freed memory (heap corruption in the plain build, a
// hang under the sanitizer).
void ReleasePlays() {
  if (g_video) mevo::ReleaseVideoDecodePlay(g_video);
  if (g_audio) mevo::ReleaseAudioDecodePlay(g_audio);
  g_video = nullptr;
  g_audio = nullptr;
  // A release hands the object to the stopper thread; this stops and deletes
  // them here and ends that thread too.
  mevo::CStopDecPlayThread::Shutdown();
}

mevo::CADecodePlay* Play() {
  static mevo::CADecodePlay* play = [] {
    setenv("TALVO_SOUND", "null", 0);
    const mevo::AVIOMediaDesc desc{2, 1, 1, 0};
    mevo::CADecodePlay* made = mevo::CreateAudioDecodePlay(&desc);
    if (made->Init(&desc, nullptr, nullptr) != 0) std::abort();
    const int device = -1;
    made->Start(&device, nullptr, 0, 3);
    g_audio = made;
    // Registered after the engine's statics were made, so it runs before
    // they go (once more for the video side's, made later).
    std::atexit(ReleasePlays);
    return made;
  }();
  return play;
}

mevo::CVDecodePlay* VideoPlay() {
  static mevo::CVDecodePlay* play = [] {
    const mevo::AVIOMediaDesc desc{3, 2, 1, 1};
    mevo::CVDecodePlay* made = mevo::CreateVideoDecodePlay(&desc);
    if (made->Init(&desc, nullptr) != 0) std::abort();
    made->Start(nullptr);
    g_video = made;
    std::atexit(ReleasePlays);
    return made;
  }();
  return play;
}

constexpr size_t kLargestVideoFrame = 81920;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  mevo::CADecodePlay* play = Play();
  mevo::CVDecodePlay* video = VideoPlay();
  size_t at = 0;
  while (at + 2 <= size) {
    const uint8_t control = data[at];
    const bool frame = (control & 1) != 0;
    const bool isVideo = (control & 2) != 0;
    size_t length = data[at + 1];
    at += 2;
    if (frame && isVideo) {
      // Two more length bytes: frames of any size up to the largest.
      if (at + 2 > size) break;
      length = (length << 16 | static_cast<size_t>(data[at]) << 8 | data[at + 1]) % (kLargestVideoFrame + 1);
      at += 2;
    }
    if (length > size - at) length = size - at;
    std::vector<uint8_t> bytes(data + at, data + at + length);
    at += length;
    if (frame) {
      if (isVideo) {
        // Exactly as long as the frame: the decoder must not read past it.
        video->PackBuffer()->DeliverFrame(bytes.data(), static_cast<int>(bytes.size()));
      } else {
        if (bytes.size() > 200) bytes.resize(200);
        play->PackBuffer()->DeliverFrame(bytes.data(), static_cast<int>(bytes.size()));
      }
    } else if (isVideo) {
      video->OnReceivedData(bytes.data(), static_cast<int>(bytes.size()));
    } else {
      play->OnReceivedData(bytes.data(), static_cast<int>(bytes.size()));
    }
  }
  return 0;
}
