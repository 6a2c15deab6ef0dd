/*
 * Forwards the player's picture to the device library at a set rate. InitVideoInput starts the
 * timer and creates the reader; OnTimer then asks that reader for a frame and passes it to
 * InputVideoData. Both threads reach the reader and the last frame under m_readerLock, and a tick
 * that finds no reader does nothing.
 */
#include "plugins/mediaplayer/AVIOVideoInputFromPlayer.h"

#include <cstdlib>

#include "plugins/mediaplayer/InputVideoData.h"

namespace {
constexpr int kTimerGranularityMs = 40;
constexpr unsigned kTimerIdBase = 2000;
constexpr int kDefaultFps = 25;
}  // namespace

CAVIOVideoInputFromPlayer::CAVIOVideoInputFromPlayer(CAVIODevManager* manager, const char*, int type, HWND window)
    : IAVIOVideoInputBase(manager, type, window),
      m_pTimer(new GenTimer(this, kTimerGranularityMs)),
      m_nTimerId(static_cast<unsigned>(m_nID) + kTimerIdBase) {}

CAVIOVideoInputFromPlayer::~CAVIOVideoInputFromPlayer() {
  DestroyVideoInput();
  m_pTimer->Stop();
  delete m_pTimer;
}

int CAVIOVideoInputFromPlayer::InitVideoInput() {
  m_pTimer->Start();
  m_nIntervalMs = kTimerGranularityMs;
  m_pTimer->SetTimer(m_nTimerId, m_nIntervalMs);
  m_bRunning = true;
  {
    std::lock_guard<std::mutex> hold(m_readerLock);
    m_pReader = std::make_unique<CInputVideoData>();
    // Cleared together with the reader, so no tick can resend a frame obtained from the previous
    // one.
    m_pLastFrame = nullptr;
    m_nLastLength = 0;
  }
  SetVideoInputFrame(kDefaultFps);
  return 1;
}

int CAVIOVideoInputFromPlayer::DestroyVideoInput() {
  if (m_bRunning) m_pTimer->KillTimer(m_nTimerId);
  {
    std::lock_guard<std::mutex> hold(m_readerLock);
    m_pReader.reset();
    m_pLastFrame = nullptr;
    m_nLastLength = 0;
  }
  m_bRunning = false;
  return 1;
}

int CAVIOVideoInputFromPlayer::SetVideoInputFrame(int fps) {
  if (fps <= 0) return 1;
  // Whole milliseconds: 25 fps gives 40, 30 fps gives 33, and a rate above 1000 gives 0.
  m_nIntervalMs = static_cast<unsigned>(1000 / fps);
  m_pTimer->SetTimer(m_nTimerId, m_nIntervalMs);
  return 1;
}

void CAVIOVideoInputFromPlayer::OnTimer(unsigned int id) {
  if (id != m_nTimerId) return;
  // Held until the frame is delivered, so DestroyVideoInput cannot free the reader in the middle
  // of a tick.
  std::lock_guard<std::mutex> hold(m_readerLock);
  if (!m_pReader || !m_pBitmapInfo) return;
  const int width = static_cast<int>(m_pBitmapInfo->bmiHeader.biWidth);
  // A top-down bitmap has a negative biHeight; only its size matters here.
  const int height = std::abs(static_cast<int>(m_pBitmapInfo->bmiHeader.biHeight));
  m_pReader->SetFrameSize(width, height, 3);
  int w = 0, h = 0;
  switch (m_pReader->ReadFrame(&m_pLastFrame, &m_nLastLength, &w, &h)) {
    case CInputVideoData::kTaken:
      if (m_nLastLength > 0) InputVideoData(m_pLastFrame, m_nLastLength);
      break;
    // At 320 by 240 the kept frame must be 230400 bytes long.
    case CInputVideoData::kFormatChanged:
      // The last frame stands in until the tap sends the new size, but only
      // while it still has the size the device library takes.
      if (m_pLastFrame && m_nLastLength > 0 && m_nLastLength == width * height * 3)
        InputVideoData(m_pLastFrame, m_nLastLength);
      break;
    case CInputVideoData::kNothing:
      break;
  }
}
