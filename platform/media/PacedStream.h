// A stream without hardware behind it (the null and WAV test devices) that
// moves sound at the pace of the platform tick: `rate` frames per second of
// plat::TickCount(). Under the test clock nothing moves while the clock
// stands, and each 20 ms the test advances moves 20 ms of sound.
#pragma once

#include "platform/media/SoundBackend.h"

namespace plat::media {

class PacedStream : public SoundStream {
 public:
  explicit PacedStream(const PcmFormat& format) : m_format(format) {}

  long Transfer(BYTE* data, size_t bytes, DWORD waitMs) override;
  void Restart(DWORD tick) override;
  void Stop() override {}

 protected:
  // Produces (capture) or consumes (playback) `frames` whole frames at `data`.
  // False when the device failed.
  virtual bool Move(BYTE* data, size_t frames) = 0;
  const PcmFormat m_format;

 private:
  bool m_running = false;
  DWORD m_base = 0;           // tick the sound started at
  unsigned long long m_moved = 0;  // frames moved since then
};

}  // namespace plat::media
