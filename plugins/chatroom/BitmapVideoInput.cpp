/*
 * Feeds one still picture to the device manager as a stream of video frames. InitVideoInput fits
 * the picture to the manager's format once; after that each timer tick hands over the same buffer.
 * Starting, changing the rate and setting the interval all go through SetFrameTimer, which sets
 * the one timer again under the same id. The timer thread and the starting thread share m_Picture,
 * guarded by m_frameLock.
 */
#include "plugins/chatroom/BitmapVideoInput.h"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "libs/avdevices/AVIODevManager.h"
#include "platform/sys/Path.h"

namespace {

bool FileExists(const char* path) {
  std::string native;
  if (!path || !plat::NativePath(path, native)) return false;
  std::error_code error;
  return std::filesystem::is_regular_file(native, error);
}

}  // namespace

CBitmapVideoInput::CBitmapVideoInput(CAVIODevManager* manager, const char* path, HWND window)
    : IAVIOVideoInputBase(manager, 0, window),
      m_strPath(path ? path : ""),
      m_pTimer(std::make_unique<GenTimer>(this, kTimerGranularity)),
      m_nTimerID(static_cast<unsigned>(GetVideoInputID()) + kTimerIdBase) {
  // White shows around a picture with transparent parts.
  m_Picture.SetBackgroundColor(0xFFFFFF);
}

// The timer goes before the members do, since OnTimer uses the picture and the lock.
CBitmapVideoInput::~CBitmapVideoInput() {
  if (m_bRunning) m_pTimer->KillTimer(m_nTimerID);
  m_bRunning = false;
  m_pTimer->Stop();
  m_pTimer.reset();
}

int CBitmapVideoInput::InitVideoInput() {
  m_files.clear();
  if (!FileExists(m_strPath) || !m_pAVIODevManager) return FALSE;
  const BITMAPINFO* format = m_pAVIODevManager->GetBitampInfo();
  if (!format) return FALSE;
  {
    std::lock_guard<std::mutex> hold(m_frameLock);
    // The result is not looked at here: without a frame buffer the timer still runs and OnTimer
    // sends nothing.
    m_Picture.LoadPicture(m_strPath, format->bmiHeader.biWidth, std::abs(format->bmiHeader.biHeight));
  }
  StartFrames();
  return TRUE;
}

// An empty list also replaces the stored one, but leaves a running timer as it was.
bool CBitmapVideoInput::StartWithFileList(const std::vector<CString>& files) {
  m_files = files;
  if (m_files.empty()) return false;
  StartFrames();
  return true;
}

void CBitmapVideoInput::StartFrames() {
  m_pTimer->Start();
  m_bRunning = true;
  // Whole-number division: 15 frames a second gives 66 ms.
  SetFrameTimer(static_cast<unsigned>(1000 / m_nFps));
}

void CBitmapVideoInput::SetFrameTimer(unsigned ms) {
  m_nInterval = ms;
  m_pTimer->SetTimer(m_nTimerID, ms);
}

int CBitmapVideoInput::DestroyVideoInput() {
  if (m_bRunning) m_pTimer->KillTimer(m_nTimerID);
  m_bRunning = false;
  return TRUE;
}

int CBitmapVideoInput::SetVideoInputFrame(int fps) {
  // A rate of none would divide by zero; the frames go on as they were.
  if (fps <= 0) return FALSE;
  // Kept even while stopped, so the next StartFrames uses the new rate.
  m_nFps = fps;
  // The manager tells every input of a new rate: a stopped input stays stopped.
  if (m_bRunning) SetFrameTimer(static_cast<unsigned>(1000 / fps));
  return TRUE;
}

// Overrides the frame rate's interval until the next start or rate change: 5 gives 5000 ms. While
// stopped, nothing is stored.
bool CBitmapVideoInput::SetPictureInterval(int seconds) {
  if (seconds < 0) seconds = 0;
  if (seconds > kMaxPictureInterval) seconds = kMaxPictureInterval;
  if (m_bRunning) SetFrameTimer(static_cast<unsigned>(seconds) * 1000u);
  return true;
}

void CBitmapVideoInput::OnTimer(unsigned int id) {
  if (id != m_nTimerID || !m_pAVIODevManager) return;
  const BITMAPINFO* format = m_pAVIODevManager->GetBitampInfo();
  if (!format || format->bmiHeader.biSizeImage == 0) return;
  // The manager's format decides how many bytes go out, even if the picture's buffer is larger.
  const size_t frameBytes = format->bmiHeader.biSizeImage;
  std::lock_guard<std::mutex> hold(m_frameLock);
  // A frame made for another video size is not this format's frame.
  if (!m_Picture.FrameBuffer() || m_Picture.FrameSize() < frameBytes) return;
  InputVideoData(reinterpret_cast<char*>(m_Picture.FrameBuffer()), static_cast<int>(frameBytes));
}
