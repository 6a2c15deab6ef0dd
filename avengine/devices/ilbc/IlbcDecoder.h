// The iLBC decoder: libavcodec's "ilbc" decoder, one context per object, fed
// one whole frame at a time. Used by one thread at a time; the owner deletes it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

namespace mevo::ilbc {

class IlbcDecoder {
 public:
  IlbcDecoder();
  ~IlbcDecoder();
  IlbcDecoder(const IlbcDecoder&) = delete;
  IlbcDecoder& operator=(const IlbcDecoder&) = delete;

  // Opens a fresh decoder for 20 or 30 ms frames; false when libavcodec has
  // no iLBC decoder or refuses to open it.
  bool Open(int milliseconds);
  void Close();
  bool IsOpen() const;
  // 160 or 240; 0 when closed.
  int BlockSamples() const;
  // 38 or 50; 0 when closed.
  int FrameBytes() const;

  // Decodes one frame from `in`. Only `length` bytes are read; a shorter
  // input is completed with zero bytes. Writes BlockSamples() samples to
  // `out`; false (and `out` untouched) when the decoder refused the frame.
  bool Decode(const uint8_t* in, size_t length, float* out);

 private:
  struct Impl;
  std::unique_ptr<Impl> m;
};

}  // namespace mevo::ilbc
