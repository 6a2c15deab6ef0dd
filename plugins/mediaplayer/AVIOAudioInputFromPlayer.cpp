/*
 * Turns the bytes gathered by the shared CAVInputFromPlayer into audio frames of one fixed size.
 * InitAudioInput takes a counted reference on that reader and starts the timer; each tick then
 * polls the tap, reads one frame and passes it on. DestroyAudioInput ends the ticks before it
 * gives the reference back, and restarting and destruction both go through it.
 */
#include "plugins/mediaplayer/AVIOAudioInputFromPlayer.h"

#include <atomic>
#include <cstring>

#include "libs/avdevices/AVIODevManager.h"
#include "platform/ui/MessageBox.h"
#include "plugins/mediaplayer/AVInputFromPlayer.h"

namespace {
using TimerMode = CAVIOAudioInputFromPlayer::TimerForTest;
std::atomic<TimerMode> g_timerMode{TimerMode::kReal};
}  // namespace

void CAVIOAudioInputFromPlayer::SetTimerForTest(TimerForTest mode) { g_timerMode = mode; }

CAVIOAudioInputFromPlayer::CAVIOAudioInputFromPlayer(CAVIODevManager* manager, HWND window)
    : IAVIOAudioInputBase(manager, window) {}

CAVIOAudioInputFromPlayer::~CAVIOAudioInputFromPlayer() { DestroyAudioInput(); }

int CAVIOAudioInputFromPlayer::InitAudioInput() {
  DestroyAudioInput();
  if (m_pAVIODevManager) m_nFrameSize = m_pAVIODevManager->GetAudioFrameSize();
  m_frame.assign(static_cast<size_t>(m_nFrameSize > 0 ? m_nFrameSize : 0), 0);
  m_pReader = CAVInputFromPlayer::GetInstance();
  // 640 bytes give 640 * 8000 / 512000 = 10 ms; fractions are dropped, so a frame under 64 bytes
  // gives 0.
  const unsigned period = PeriodMs(m_nFrameSize > 0 ? m_nFrameSize : 0);
  const TimerMode mode = g_timerMode;
  const bool started = mode == TimerMode::kManual ||
                       (mode == TimerMode::kReal && m_timer.Start(period, [this] { OnTick(); }));
  if (!started) {
    AfxMessageBox("初始化音频媒体输入失败", MB_OK);
    // m_bRunning is still 0 here, so DestroyAudioInput would return early; the reference has to be
    // given back now.
    CAVInputFromPlayer::ReleaseInstance();
    m_pReader = nullptr;
    return 0;
  }
  m_bRunning = 1;
  return 1;
}

int CAVIOAudioInputFromPlayer::DestroyAudioInput() {
  if (!m_bRunning) return 0;
  m_bRunning = 0;
  // Joins the tick thread: no tick touches the reader after this.
  m_timer.Kill();
  CAVInputFromPlayer::ReleaseInstance();
  m_pReader = nullptr;
  return 1;
}

void CAVIOAudioInputFromPlayer::OnTick() {
  if (!m_pReader || m_frame.empty()) return;
  const int length = static_cast<int>(m_frame.size());
  m_pReader->Poll();
  int got = 0;
  m_pReader->Read(m_frame.data(), length, &got);
  // A short read goes out at full length: with 640-byte frames and 200 bytes buffered, the last
  // 440 are zeros from Read.
  if (got > 0) DeliverFrame(m_frame.data(), length);
}

void CAVIOAudioInputFromPlayer::DeliverFrame(char* frame, int length) {
  if (m_pAVIODevManager) m_pAVIODevManager->InputAudioData(m_nID, frame, length);
}
