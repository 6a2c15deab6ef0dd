// The ring tones' sound output: a thread with its own message loop that keeps
// three buffers queued on the wave-out device and refills each one the device
// hands back (MM_WOM_DONE, a message to this thread) through a data callback,
// until the callback has nothing more; then the output stops and, once the
// last buffer is back, closes the device.
//
// Threads: Start, Stop and the queries come from the UI thread; the device's
// returns, the refills and the closing run on the output thread. The lock
// guards the device, the playing flag and the count of queued buffers; the
// data callback runs under it (so the callback's own lock always comes
// second). Boxes raised here are posted to the UI thread, never waited for.
//
// Ownership: the ring-tone pipe owns it; the destructor stops the output and
// joins the thread.
#pragma once

#include <condition_variable>
#include <mutex>

#include "platform/sys/Thread.h"
#include "plugins/call/SoundBase.h"

class CSoundOut : public CSoundBase {
 public:
  // Fills `buffer` (up to its ByteLen) and sets ByteLen to what it put there.
  using DataCallback = void (*)(CBuffer* buffer, void* owner);

  // Starts the output thread.
  CSoundOut();
  ~CSoundOut() override;
  CSoundOut(const CSoundOut&) = delete;
  CSoundOut& operator=(const CSoundOut&) = delete;

  void SetData(DataCallback callback, void* owner);

  // Opens `device` (WAVE_MAPPER for the system's choice) with `format` (null:
  // the one kept) and queues the first three buffers. False when already
  // playing, without a callback or owner, or when the device does not open
  // ("WAVEOUT:%x:%s %s ... in start()"). A device still closing from the last
  // tone is waited for first.
  bool Start(const WAVEFORMATEX* format, UINT device);
  // Ends the playing: the device hands back every queued buffer at once and is
  // closed when the last one is back. Nothing when not playing.
  void Stop();

  bool IsPlaying();
  bool IsOpen();
  int QueuedBuffers();
  // Waits up to `ms` for the device to be closed; true when it is.
  bool WaitClosed(DWORD ms);
  // The output thread's id (0 until it has started).
  DWORD GetThreadId();

 private:
  void Run();
  void OnWOM_DONE(WAVEHDR* header);
  // Lock held.
  void StopLocked();
  void CloseLocked();
  // False (the buffer not counted, its bytes still the caller's) when the
  // device refused it.
  bool AddOutputBufferToQueue(CBuffer* buffer);
  void Error(MMRESULT result, const char* where);
  bool WaitThreadId();

  std::mutex m_lock;
  std::condition_variable m_changed;
  DWORD m_threadId = 0;
  HWAVEOUT m_hWaveOut = nullptr;
  bool m_bPlaying = false;
  int m_nQueued = 0;
  int m_bufferBytes = 0;  // of each buffer on the open device
  DataCallback m_callback = nullptr;
  void* m_owner = nullptr;
  plat::Thread m_thread;  // last: it ends before the rest goes
};
