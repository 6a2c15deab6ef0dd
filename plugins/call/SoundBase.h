// What the ring-tone pipe's file reader and sound output share: a PCM format
// record with the buffer length in sample frames (CSoundBase), a block of
// sample bytes (CBuffer), and the warning boxes of the sound classes.
//
// Threads: a CSoundBase belongs to its derived object's users (see
// SoundOut.h and SoundFile.h); a CBuffer to the one thread that made it.
#pragma once

#include "platform/media/Wave.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

// The format defaults: PCM, one channel, 22,050 frames per second, 16 bits;
// one device buffer holds this many sample frames, whatever the format.
constexpr int kSoundBufferFrames = 1000;

class CSoundBase {
 public:
  CSoundBase();
  virtual ~CSoundBase() = default;

  WAVEFORMATEX* GetFormat() { return &m_Format; }
  const WAVEFORMATEX* GetFormat() const { return &m_Format; }
  void SetFormat(const WAVEFORMATEX& format) { m_Format = format; }
  int GetBufferSize() const { return m_BufferSize; }
  void SetBufferSize(int frames) { m_BufferSize = frames; }

  void SetBitsPerSample16();
  void SetSamplesPerSecond22050();
  void SetNumberOfChannels1();
  // Block alignment (channels × bits / 8) and average bytes per second from
  // the other fields.
  void Update();

 protected:
  WAVEFORMATEX m_Format;
  int m_BufferSize = kSoundBufferFrames;
};

// A block of sample bytes. Made with a length it allocates that many bytes
// (an allocation that fails shows "Out of memory!" and leaves no data) and
// owns them; made around bytes of someone else it does not. The owner flag
// may be cleared to hand the bytes on.
class CBuffer {
 public:
  explicit CBuffer(int length);
  CBuffer(void* data, int length);
  ~CBuffer();
  CBuffer(const CBuffer&) = delete;
  CBuffer& operator=(const CBuffer&) = delete;

  BYTE* ptr = nullptr;
  int ByteLen = 0;
  bool m_bOwns = false;
};

// Shows a warning box of the sound classes without waiting for it: on the UI
// thread the box is queued behind what runs now, from any other thread it is
// posted there. `type` is MB_OK with an icon or none.
void PostSoundBox(const char* text, UINT type);

// Shows the box at once when called on the UI thread (it waits for the
// answer there), else posts it as PostSoundBox does.
void ShowSoundBox(const char* text, UINT type);
