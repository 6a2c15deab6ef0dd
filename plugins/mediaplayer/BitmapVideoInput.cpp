/*
 * Turns a list of bitmap files into timed video frames. The list comes from a folder scan or from
 * the caller; either way the index returns to the first picture and the frame timer starts. Each
 * tick of that timer takes the next path, loads the picture at the current frame size and passes
 * its bytes to InputVideoData. The calling thread and the timer thread share the list and index,
 * which is why both take m_listLock.
 */
#include "plugins/mediaplayer/BitmapVideoInput.h"

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/pictures/IMPictrue.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"

namespace Cinemon {

namespace {

bool EndsWithBmp(const std::string& name) {
  // A shorter name would make size() - 4 wrap round and substr throw.
  if (name.size() < 4) return false;
  std::string tail = name.substr(name.size() - 4);
  for (char& c : tail) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  return tail == ".bmp";
}

// Name order without letter case; names that differ only in case keep a
// fixed order as well.
bool NameBefore(const std::string& a, const std::string& b) {
  // Lower-cased characters decide first, then length, then the raw bytes. Digits are plain
  // characters here, so "10.bmp" comes before "2.bmp", and "A.bmp" before "a.bmp".
  const size_t n = std::min(a.size(), b.size());
  for (size_t i = 0; i < n; ++i) {
    const int x = std::tolower(static_cast<unsigned char>(a[i]));
    const int y = std::tolower(static_cast<unsigned char>(b[i]));
    if (x != y) return x < y;
  }
  if (a.size() != b.size()) return a.size() < b.size();
  return a < b;
}

}  // namespace

CBitmapVideoInput::CBitmapVideoInput(CAVIODevManager* manager, const char* path, int type, HWND window)
    : IAVIOVideoInputBase(manager, type, window),
      m_strFolder(path ? path : ""),
      m_pTimer(std::make_unique<GenTimer>(this, kTimerGranularity)),
      m_nTimerID(static_cast<unsigned>(GetVideoInputID()) + kTimerIdBase) {}

CBitmapVideoInput::~CBitmapVideoInput() {
  if (m_bRunning) m_pTimer->KillTimer(m_nTimerID);
  m_bRunning = false;
  m_pTimer->Stop();
  m_pTimer.reset();
}

std::vector<CString> CBitmapVideoInput::GetFileList() const {
  std::lock_guard<std::mutex> hold(m_listLock);
  return m_files;
}

int CBitmapVideoInput::InitVideoInput() {
  std::vector<std::string> names;
  std::string native;
  const std::string folder(static_cast<LPCTSTR>(m_strFolder));
  if (!folder.empty() && plat::NativePath(folder, native)) {
    std::error_code error;
    if (std::filesystem::is_directory(native, error)) {
      // A failure to step ends the scan with the names found so far; typeError is separate so that
      // one unreadable entry does not end it.
      for (std::filesystem::directory_iterator it(native, error), end; !error && it != end; it.increment(error)) {
        std::error_code typeError;
        if (it->is_directory(typeError)) continue;
        // The name as the system writes names (GBK); the file system gives UTF-8.
        std::string name;
        if (!plat::Utf8ToGbk(it->path().filename().string(), name)) continue;
        if (EndsWithBmp(name)) names.push_back(name);
      }
    }
  }
  // The file system gives no order: the show goes by name.
  std::sort(names.begin(), names.end(), NameBefore);
  {
    // The slow folder scan is over by now, so the lock is held just long enough to replace the
    // list.
    std::lock_guard<std::mutex> hold(m_listLock);
    m_files.clear();
    m_nNext = 0;
    for (const std::string& name : names) m_files.emplace_back((folder + "\\" + name).c_str());
    if (m_files.empty()) return 0;
  }
  StartShow();
  return 1;
}

bool CBitmapVideoInput::SetFileList(const std::vector<CString>& files) {
  {
    std::lock_guard<std::mutex> hold(m_listLock);
    m_files = files;
    m_nNext = 0;
    if (m_files.empty()) return false;
  }
  StartShow();
  return true;
}

void CBitmapVideoInput::StartShow() {
  m_pTimer->Start();
  m_bRunning = true;
  // m_nFps starts at 1, giving 1000 ms. An interval set through SetInterval is not stored there,
  // so it lasts until the next start or rate change.
  SetFrameTimer(static_cast<unsigned>(1000 / m_nFps));
}

void CBitmapVideoInput::SetFrameTimer(unsigned ms) {
  m_nInterval = ms;
  m_pTimer->SetTimer(m_nTimerID, ms);
}

int CBitmapVideoInput::DestroyVideoInput() {
  if (m_bRunning) m_pTimer->KillTimer(m_nTimerID);
  m_bRunning = false;
  return 1;
}

int CBitmapVideoInput::SetVideoInputFrame(int fps) {
  // A rate of none would divide by zero: the pictures go on as they were.
  if (fps <= 0) return 1;
  m_nFps = fps;
  // The manager tells every input of a new rate: a stopped show stays stopped.
  if (m_bRunning) SetFrameTimer(static_cast<unsigned>(1000 / fps));
  return 1;
}

bool CBitmapVideoInput::SetInterval(double seconds) {
  // Limits come before the conversion: 2.5 becomes 2500 ms, and 5000 is cut to 1000, or 1000000
  // ms. A stopped show does not keep the value.
  if (seconds <= 0.01) seconds = 0;
  if (seconds >= kMaxInterval) seconds = kMaxInterval;
  if (m_bRunning) SetFrameTimer(static_cast<unsigned>(seconds * 1000.0));
  return true;
}

void CBitmapVideoInput::OnTimer(unsigned int id) {
  if (id != m_nTimerID) return;
  CString path;
  {
    std::lock_guard<std::mutex> hold(m_listLock);
    if (m_files.empty()) return;
    // With three files the index runs 0, 1, 2; the 3 left behind wraps to 0 at the next tick.
    if (m_nNext >= m_files.size()) m_nNext = 0;
    // The path is copied so that loading and delivery run without the lock.
    path = m_files[m_nNext];
    ++m_nNext;
  }
  ShowPicture(path);
}

void CBitmapVideoInput::ShowPicture(const CString& path) {
  if (!m_pAVIODevManager) return;
  const BITMAPINFO* format = m_pAVIODevManager->GetBitampInfo();
  if (!format || format->bmiHeader.biSizeImage == 0) return;
  const int width = format->bmiHeader.biWidth, height = std::abs(format->bmiHeader.biHeight);
  // Read again at every showing: the folder's pictures may change meanwhile.
  CIMPictrue picture;
  picture.LoadPicture(path, width, height);
  const size_t frameBytes = format->bmiHeader.biSizeImage;
  // Delivery is told to read frameBytes bytes, so a missing or shorter buffer skips this picture
  // until its next turn.
  if (!picture.FrameBuffer() || picture.FrameSize() < frameBytes) return;
  DeliverFrame(reinterpret_cast<char*>(picture.FrameBuffer()), static_cast<int>(frameBytes));
}

void CBitmapVideoInput::DeliverFrame(char* frame, int length) { InputVideoData(frame, length); }

}  // namespace Cinemon
