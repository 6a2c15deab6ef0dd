/*
 * Runs microphone capture on a thread of its own. The wave-in device posts each filled buffer to
 * that thread as a message; the loop passes the samples to the manager and queues the buffer
 * again. Starting needs the thread before the device, and stopping silences the thread before the
 * buffers are freed.
 */
#include "libs/avdevices/AVIOAudioRec.h"

#include <chrono>
#include <thread>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "platform/ui/Wnd.h"

CAVIOAudioRec::CAVIOAudioRec(CAVIODevManager* manager, HWND window, WAVEFORMATEX* format)
    : IAVIOAudioInputBase(manager, window), m_pFormat(format) {
  ReadParam();
}

CAVIOAudioRec::~CAVIOAudioRec() { StopAll(); }

int CAVIOAudioRec::ReadParam() {
  // Without a host the device number keeps its value, at first -1.
  if (IAVIOHost* host = GetAVIOHost()) host->GetConfigInt("WAVEDEVIN", &m_nDevice);
  return 1;
}

int CAVIOAudioRec::InitAudioInput() {
  DestroyAudioInput();
  const int frame = m_pAVIODevManager ? m_pAVIODevManager->GetAudioFrameSize() : m_nFrameSize;
  m_nFrameSize = frame;
  // Set before the thread starts, because the loop drops buffers while this is false.
  m_bDelivering = true;
  bool ok = frame > 0 && m_thread.Start([this] { CaptureLoop(); });
  if (ok) {
    // A negative number lets the system choose the device; 0 is the first real one.
    const UINT device = m_nDevice < 0 ? WAVE_MAPPER : static_cast<UINT>(m_nDevice);
    ok = m_rec.Open(m_pFormat, m_thread.Id(), 0, CALLBACK_THREAD, static_cast<DWORD>(frame), device) == 1 &&
         m_rec.Start() == 1;
  }
  if (ok) {
    m_bRunning = 1;
    return 1;
  }
  if (m_hWnd) ::PostMessage(m_hWnd, WM_AVIO_ERROR, AVIO_ERROR_MICROPHONE, reinterpret_cast<LPARAM>(this));
  // DestroyAudioInput would return at once here, as the running flag is not set yet.
  StopAll();
  return 0;
}

int CAVIOAudioRec::DestroyAudioInput() {
  if (!m_bRunning) return 0;
  StopAll();
  return 1;
}

void CAVIOAudioRec::StopAll() {
  m_bRunning = 0;
  // The capture thread leaves its buffers alone before they are taken back
  // and freed: it confirms the stop message first. It never waits for this
  // thread (its owner stops it outside the manager's locks).
  m_bStopSeen = false;
  // The flag is cleared before posting, so an earlier stop cannot end this wait. Checking
  // Running() ends it if the thread exits without confirming.
  if (m_thread.PostMessage(WM_AVIO_STOPREC)) {
    while (!m_bStopSeen && m_thread.Running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  m_rec.Reset();
  m_rec.ReleaseBuffers();
  m_rec.Close();
  m_thread.PostQuit();
  m_thread.Join();
}

void CAVIOAudioRec::CaptureLoop() {
  avio::SetThreadPriority(avio::ThreadPriority::kHighest);
  plat::ThreadMessage msg;
  for (;;) {
    const int got = plat::GetMessage(msg, INFINITE);
    if (got == plat::kGetMessageQuit) break;
    if (got != plat::kGetMessageOk) continue;
    if (msg.message == WM_AVIO_STOPREC) {
      m_bDelivering = false;
      // Set after delivery is off; buffer messages still in the queue are then ignored.
      m_bStopSeen = true;
    } else if (msg.message == MM_WIM_DATA && m_bDelivering) {
      auto* hdr = reinterpret_cast<WAVEHDR*>(msg.lParam);
      HWAVEIN in = m_rec.Handle();
      if (!hdr || !in) continue;
      waveInUnprepareHeader(in, hdr, sizeof(WAVEHDR));
      // Only whole frames go on; a short buffer (a reset) is not queued again.
      if (hdr->dwBytesRecorded == static_cast<DWORD>(m_nFrameSize)) {
        if (m_pAVIODevManager) m_pAVIODevManager->InputAudioData(m_nID, hdr->lpData, m_nFrameSize);
        if (m_bDelivering) {
          hdr->dwBytesRecorded = 0;
          hdr->dwFlags = 0;
          // The header was unprepared above and must be prepared again before the device accepts
          // it.
          waveInPrepareHeader(in, hdr, sizeof(WAVEHDR));
          waveInAddBuffer(in, hdr, sizeof(WAVEHDR));
        }
      }
    }
  }
}
