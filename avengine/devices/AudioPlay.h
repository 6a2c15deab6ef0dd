// The polled waveOut player behind the audio play device. It keeps its own
// queue of the headers it handed to the device and looks at their done flag
// instead of being called back, so one thread at a time drives it: the
// stream's notify thread for decoded blocks, its refill thread for a looped
// sound, and the owner's Stop once both have ended.
//
// Blocks handed to Play are media blocks (CCacheMemBase*); the player owns
// each from then on and deletes it once the device is done with it, or at once
// when it cannot be played.
#pragma once

#include <cstdint>
#include <deque>
#include <vector>

#include "avengine/devices/AVPlayBase.h"
#include "platform/media/Wave.h"

namespace mevo {

class CThread;

// Queue depths of the flow control: past kDropAbove queued headers new blocks
// are dropped until the device is down to kResumeAt.
constexpr size_t kDropAbove = 66;
constexpr size_t kResumeAt = 19;

class CWaveOut {
 public:
  CWaveOut() = default;
  virtual ~CWaveOut() = default;
  CWaveOut(const CWaveOut&) = delete;
  CWaveOut& operator=(const CWaveOut&) = delete;

  // Opens output `device` (-1: the system's default) for `format`, or for
  // 8 kHz mono 16-bit PCM when it is null, after asking whether the device
  // takes the format. Polled: no callback. False with the result code kept.
  bool Open(const WAVEFORMATEX* format, int device);
  MMRESULT LastResult() const { return m_result; }
  bool IsOpen() const { return m_device != nullptr; }

 protected:
  MMRESULT m_result = MMSYSERR_NOERROR;
  HWAVEOUT m_device = nullptr;
};

// Where the "fmt " and "data" chunks of a RIFF WAVE image are. The format
// holds the chunk's first bytes, at most 18; the data is cut to the bytes the
// image has.
struct WaveImageLayout {
  WAVEFORMATEX format;
  uint32_t dataOffset = 0;
  uint32_t dataSize = 0;
};

// Walks a RIFF "WAVE" image: "fmt " (at least its 16 PCM bytes must be
// there), then a "data" chunk after it. Nothing outside [image, image+size)
// is read. False when the image is not such a sound.
bool ParseWaveImage(const uint8_t* image, size_t size, WaveImageLayout& layout);

class CAudioPlay : public CWaveOut {
 public:
  CAudioPlay();
  ~CAudioPlay() override;

  // True at once when a device is open; otherwise opens `device` with the
  // stored format.
  bool Open(int device);
  // Resets and closes the device, releasing every queued block, and closes
  // the sound. False when no device was open or the device failed.
  bool Close();
  // Queues `length` bytes of the media block `block` (owned from here on):
  // 1 when it went to the device, 0 when it was released unplayed.
  int Play(void* block, int length);
  // Plays the open sound once through, after what was queued has played;
  // 0 without a sound. `thread`, when given, ends the waits once it is told
  // to stop.
  int PlayFile(const CThread* thread = nullptr);
  // Opens the sound of a kind 1 record (a WAV image, copied) and takes its
  // format. True without opening anything when a device is already open;
  // false when a sound is open, the record is null or not kind 1, or the
  // image is no readable sound.
  bool OpenWaveFile(const PlayStartRecord* record);
  void SetFormat(const WAVEFORMATEX& format) { m_format = format; }
  const WAVEFORMATEX& Format() const { return m_format; }
  bool HasSound() const { return m_soundOpen; }
  size_t QueuedHeaders() const { return m_headers.size(); }
  // Queued headers carrying `flag` (WHDR_DONE: finished, not yet reclaimed).
  size_t CountFlagged(DWORD flag) const;

 private:
  void Reclaim(DWORD flag);

  std::deque<WAVEHDR*> m_headers;
  WAVEFORMATEX m_format;
  // The open sound: a copy of the image, with its data's size and offset.
  bool m_soundOpen = false;
  std::vector<uint8_t> m_sound;
  uint32_t m_dataSize = 0;
  uint32_t m_dataOffset = 0;
  // Set while blocks are being dropped; each player keeps its own, so one
  // stalled stream never costs another stream its blocks.
  bool m_dropping = false;
};

}  // namespace mevo
