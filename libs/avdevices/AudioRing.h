// Received or input PCM waiting for a mixer: one ring per registered endpoint
// (for the session mixer) and one per registered audio input (for the input
// mixer), owned by the device manager. Every ring of the process takes the one
// shared lock "token" for its reads and writes, always inside the manager's
// "SoundInToken" or "SoundOutToken" where those are held. Any thread.
//
// Positions: the read position is -1 while the ring is empty, the write
// position -1 while it is full. The frame counter counts writes minus reads,
// also writes that were cut short.
#pragma once

#include "libs/avdevices/AVIOLocks.h"

class AudioRing {
 public:
  static constexpr int kBytes = 19200;  // 15 frames of 1,280 bytes

  AudioRing();
  AudioRing(const AudioRing&) = delete;
  AudioRing& operator=(const AudioRing&) = delete;

  // Writes what fits of `n` bytes; a full ring takes nothing. Returns the
  // frame counter.
  int Write(const char* data, int n);
  // Reads exactly `n` bytes into `out` (cleared first) or nothing; returns
  // the bytes read.
  int Read(char* out, int n);

  int Frames() const;
  int ReadPos() const;
  int WritePos() const;

 private:
  avio::NamedMutex* m_token;
  int m_nFrames = 0;
  int m_nRead = -1;
  int m_nWrite = 0;
  char m_data[kBytes] = {};
};
