// The seam between the wave calls and the machine: a backend lists the devices
// of each direction and opens streams on them; a stream moves PCM frames. One
// backend is current at a time (SoundDevices.h chooses it); every open device
// keeps a reference to the backend it came from.
//
// A stream is used by one thread at a time: the open device's worker, after
// the opening thread handed it over. Every call waits only a bounded time.
#pragma once

#include <memory>
#include <string>

#include "platform/media/Wave.h"

namespace plat::media {

enum class Direction { kIn, kOut };

// The PCM format a device is opened with.
struct PcmFormat {
  WORD channels = 0;  // 1 or 2
  DWORD rate = 0;     // frames per second
  WORD bits = 0;      // 8 (unsigned) or 16 (signed, little-endian)
  WORD BlockAlign() const { return static_cast<WORD>(channels * (bits / 8)); }
  bool operator==(const PcmFormat&) const = default;
};

class SoundStream {
 public:
  virtual ~SoundStream() = default;
  // Capture: fills up to `bytes` (whole frames) at `data`; playback: takes up
  // to `bytes` from `data`. Waits at most about `waitMs` for the device.
  // Returns the bytes moved (0 when the device had nothing or no room), or -1
  // when the device failed for good.
  virtual long Transfer(BYTE* data, size_t bytes, DWORD waitMs) = 0;
  // Capture starts, or playback resumes after running dry, at tick `tick`.
  virtual void Restart(DWORD tick) = 0;
  // A reset: what the device holds is dropped.
  virtual void Stop() = 0;
};

class SoundBackend {
 public:
  virtual ~SoundBackend() = default;
  virtual UINT Count(Direction dir) = 0;
  // The device's name as the system shows it (GBK); false for a bad index.
  virtual bool Name(Direction dir, UINT index, std::string& name) = 0;
  // Opens device `index` (already checked against Count, or WAVE_MAPPER). With
  // `queryOnly` nothing is kept and `stream` stays empty.
  virtual MMRESULT Open(Direction dir, UINT index, const PcmFormat& format, bool queryOnly,
                        std::unique_ptr<SoundStream>& stream) = 0;
};

// The backend in force (chosen by TALVO_SOUND or SetSoundBackend); null when
// the text named none.
std::shared_ptr<SoundBackend> CurrentSoundBackend();

// Puts `backend` in force (tests that need a backend of their own).
void InstallSoundBackend(std::shared_ptr<SoundBackend> backend);

// Makes the next use read TALVO_SOUND again, as at start-up (tests of the
// selection itself).
void ForgetSoundBackend();

// Backend constructors, for the selection.
std::shared_ptr<SoundBackend> MakeNullBackend();
std::shared_ptr<SoundBackend> MakeWavBackend(const std::string& folder);
std::shared_ptr<SoundBackend> MakeAlsaBackend(const std::string& pcmName);

}  // namespace plat::media
