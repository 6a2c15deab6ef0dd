// The microphone: an audio input over the wave-in device. Its capture thread
// gets the device's full buffers and hands each one to the manager
// (InputAudioData), then queues it again. Owned by the device manager, which
// makes it when a session with capture starts and deletes it at the end;
// InitAudioInput and DestroyAudioInput run on the UI thread.
#pragma once

#include <atomic>

#include "libs/avdevices/AVIOInputBases.h"
#include "libs/avdevices/waverec/AudioRec.h"
#include "platform/media/Wave.h"
#include "platform/sys/Thread.h"

// Thread message that tells the capture thread to stop delivering.
constexpr UINT WM_AVIO_STOPREC = 1357;

class CAVIOAudioRec : public IAVIOAudioInputBase {
 public:
  CAVIOAudioRec(CAVIODevManager* manager, HWND window, WAVEFORMATEX* format);
  ~CAVIOAudioRec() override;

  // 1 when capture runs; 0 after posting 1074 (0x20005) to the window.
  int InitAudioInput() override;
  // 0 when it was not running, else 1 once everything is stopped.
  int DestroyAudioInput() override;
  // Reads "WAVEDEVIN" from the host again; 1.
  int ReadParam();

  bool IsRunning() const { return m_bRunning != 0; }
  DWORD CaptureThreadId() const { return m_thread.Id(); }

 private:
  void CaptureLoop();
  // Stops whatever runs, also when the running flag was never set.
  void StopAll();

  std::atomic<int> m_bRunning{0};
  WAVEFORMATEX* m_pFormat;
  plat::Thread m_thread;
  CAudioRec m_rec;
  int m_nDevice = -1;
  std::atomic<bool> m_bDelivering{false};
  std::atomic<bool> m_bStopSeen{false};
};
