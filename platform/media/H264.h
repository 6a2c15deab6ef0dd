// H.264 video: an encoder on libx264 and a decoder on libavcodec, both
// working on frames of the system's format (24-bit BGR, rows bottom-up,
// width × height × 3 bytes). Each object is used by one thread at a time; its
// creator owns it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

namespace plat::media {

// Whether H.264 can be opened. Tests turn it off to see callers run without a
// codec: while off, every Open fails. Any thread.
void SetH264Available(bool available);
bool H264Available();

// The largest picture a decoder accepts from a stream; a stream declaring a
// larger one is refused before anything is allocated for it.
inline constexpr int kH264MaxWidth = 1280;
inline constexpr int kH264MaxHeight = 960;

// Frames in, one coded frame out for each, at once (no frame is held back):
// Annex-B bytes with the stream headers before every key frame, so that a key
// frame decodes alone.
class H264Encoder {
 public:
  H264Encoder();
  ~H264Encoder();
  H264Encoder(const H264Encoder&) = delete;
  H264Encoder& operator=(const H264Encoder&) = delete;

  // `keyintMax`/`keyintMin`: frames between key frames at most and at least;
  // `targetBytes`: the size frames are kept near at `fps` frames per second.
  // Width and height must be even. Reopens an open encoder. False when the
  // codec refuses the settings.
  bool Open(int width, int height, int keyintMax, int keyintMin, int fps, int targetBytes);
  void Close();
  bool IsOpen() const;

  // Codes one frame of exactly width × height × 3 bytes into `out`; false for
  // any other length or when closed.
  bool Encode(const uint8_t* frame, size_t length, std::vector<uint8_t>& out, bool& keyFrame);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

// Packets in, one picture out for each, at once, scaled to the frame size
// given at Open whatever size the stream declares.
class H264Decoder {
 public:
  H264Decoder();
  ~H264Decoder();
  H264Decoder(const H264Decoder&) = delete;
  H264Decoder& operator=(const H264Decoder&) = delete;

  // Frames out will be `width` × `height` (at most kH264MaxWidth ×
  // kH264MaxHeight). Reopens an open decoder.
  bool Open(int width, int height);
  void Close();
  bool IsOpen() const;

  // width × height × 3 of the Open.
  size_t FrameBytes() const;

  // Decodes one packet into `out`, writing exactly FrameBytes() bytes. False,
  // with nothing written, when `capacity` is smaller than that, the packet is
  // corrupt or yields no picture, or the stream declares a picture larger
  // than kH264MaxWidth × kH264MaxHeight.
  bool Decode(const uint8_t* packet, size_t length, uint8_t* out, size_t capacity);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace plat::media
