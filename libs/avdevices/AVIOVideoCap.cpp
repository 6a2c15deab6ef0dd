/*
 * Opens a camera through the platform's media layer and feeds its samples into the video input
 * base at a limited pace. Two variants differ in how they choose the device: one takes the first
 * entry of a driver list, the other counts named cameras up to a configured index. In both, a
 * stream callback lets a sample through only while the class-wide flag s_bPace is 1 and sets it to
 * 0 in doing so, so the flag must be raised again before the next frame passes. Stopping clears
 * the flag and closes the stream.
 */
#include "libs/avdevices/AVIOVideoCap.h"

#include <cstring>
#include <new>
#include <vector>

#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "libs/avdevices/AVIOInterface.h"
#include "platform/ui/Wnd.h"

namespace {

// The device the Dx camera never opens: the search ends there with failure.
constexpr const char kRefusedCamera[] = "Pellam Capture";

plat::media::CameraRequest RequestFor(const BITMAPINFO* format, LONGLONG frameTime) {
  plat::media::CameraRequest request;
  if (format) {
    request.width = format->bmiHeader.biWidth;
    request.height = format->bmiHeader.biHeight;
  }
  request.frameTime = frameTime;
  return request;
}

// Without quality mode the configured rate is ignored and the fallback applies. Otherwise 15
// frames per second give 66 ms, and a rate of zero or less counts as 1, giving 1000 ms.
unsigned PeriodMs(int qualityMode, int frameRate, unsigned fallback) {
  if (!qualityMode) return fallback;
  return static_cast<unsigned>(1000 / (frameRate > 0 ? frameRate : 1));
}

void PostCameraError(HWND window, const void* camera) {
  if (window) ::PostMessage(window, WM_AVIO_ERROR, AVIO_ERROR_CAMERA, reinterpret_cast<LPARAM>(camera));
}

// The Dx cameras' sample copy, grown to the largest sample seen.
std::mutex g_copyLock;
// One copy serves every Dx camera; g_copyLock guards both the pointer and the contents.
std::vector<char>* g_copy = nullptr;

}  // namespace

// ---- The driver list ----

void CVideoCapture::ClearDrivers() {
  for (short& d : m_drivers) d = -1;
}

int CVideoCapture::ListDrivers() {
  ClearDrivers();
  int n = 0;
  for (const plat::media::CameraInfo& camera : plat::media::ListCameras()) {
    // Indexes outside the table's range are skipped without leaving a gap, so the accepted cameras
    // fill the list from entry 0 and the rest stay -1.
    if (camera.index < 0 || camera.index >= kDrivers || n >= kDrivers) continue;
    m_drivers[n++] = static_cast<short>(camera.index);
  }
  return n;
}

void CVideoCapture::Close() {
  if (m_stream) m_stream->Close();
  m_stream.reset();
  m_nConnected = -1;
}

// ---- The first camera of the driver list ----

std::atomic<int> CAVIOVideoCap::s_bPace{0};

CAVIOVideoCap::CAVIOVideoCap(CAVIODevManager* manager, int type, HWND window)
    : IAVIOVideoInputBase(manager, type, window), m_timer([] { CapRateCounter(); }) {
  m_nTimerId = static_cast<UINT>(m_nID + 2000);
  ReadParam();
}

CAVIOVideoCap::~CAVIOVideoCap() {
  // The stream has this object as its callback context, so it is closed here, before the base
  // destructor unregisters the input and frees its frame.
  StopCapture();
  m_capture.Close();
}

int CAVIOVideoCap::ReadParam() {
  if (IAVIOHost* host = GetAVIOHost()) {
    // An unknown key leaves the member's default in place. InitVideoInput does not read the
    // settings again.
    host->GetConfigInt("VIDEOQUALITYMODE", &m_nQualityMode);
    host->GetConfigInt("VIDEOFRAMERATE", &m_nFrameRate);
  }
  return 1;
}

int CAVIOVideoCap::InitVideoInput() {
  // Raised beforehand so that the first sample passes without waiting for the timer.
  s_bPace = 1;
  m_timer.Start(PeriodMs(m_nQualityMode, m_nFrameRate, 200));
  m_capture.Close();
  bool ok = m_capture.ListDrivers() > 0;
  if (ok) {
    const int driver = m_capture.Driver(0);
    ok = plat::media::OpenCamera(driver, RequestFor(m_pBitmapInfo, 0), &VideoStreamCallbackProc, this,
                                 m_capture.m_stream) == plat::media::CameraResult::kOk;
    if (ok) m_capture.m_nConnected = driver;
  }
  if (ok) {
    m_bRunning = 1;
    return 1;
  }
  PostCameraError(m_hWnd, this);
  m_capture.Close();
  return 0;
}

void CAVIOVideoCap::StopCapture() {
  // This test lets DestroyVideoInput and the destructor both call here; the second call does
  // nothing.
  if (!m_bRunning) return;
  m_timer.Stop();
  s_bPace = 0;
  m_capture.Close();
  m_bRunning = 0;
}

int CAVIOVideoCap::DestroyVideoInput() {
  StopCapture();
  return 1;
}

int CAVIOVideoCap::SetVideoInputFrame(int fps) {
  if (fps <= 0) return 1;
  m_timer.Stop();
  m_timer.Start(static_cast<unsigned>(1000 / fps));
  return 1;
}

void CAVIOVideoCap::VideoStreamCallbackProc(void* context, const BYTE* data, DWORD length) {
  auto* camera = static_cast<CAVIOVideoCap*>(context);
  if (!camera || !data) return;
  // Test and clear are one atomic step, so two samples arriving together cannot both use the same
  // turn.
  if (s_bPace.exchange(0) != 1) return;
  camera->InputVideoData(reinterpret_cast<char*>(const_cast<BYTE*>(data)), static_cast<int>(length));
}

// ---- The camera by its place among the named ones ----

std::atomic<int> CAVIOVideoCapDx::s_bPace{0};
CAVIOVideoCapDx* CAVIOVideoCapDx::pCapDx = nullptr;

CAVIOVideoCapDx::CAVIOVideoCapDx(CAVIODevManager* manager, int type, HWND window)
    : IAVIOVideoInputBase(manager, type, window), m_timer([] { CapRateCounter(); }) {
  m_nTimerId = static_cast<UINT>(m_nID + 2000);
  ReadParam();
  pCapDx = this;
}

CAVIOVideoCapDx::~CAVIOVideoCapDx() {
  StopCapture();
  ClearGraphs();
  {
    // Another Dx camera may still be running; the lock waits for its callback to finish, and
    // BufferCB makes a new copy when it finds none.
    std::lock_guard<std::mutex> hold(g_copyLock);
    delete g_copy;
    g_copy = nullptr;
  }
  // A camera created later may have taken over the pointer, which then must stay.
  if (pCapDx == this) pCapDx = nullptr;
}

size_t CAVIOVideoCapDx::CopyBufferSize() {
  std::lock_guard<std::mutex> hold(g_copyLock);
  return g_copy ? g_copy->size() : 0;
}

int CAVIOVideoCapDx::ReadParam() {
  if (IAVIOHost* host = GetAVIOHost()) {
    host->GetConfigInt("VIDEOQUALITYMODE", &m_nQualityMode);
    host->GetConfigInt("VIDEOFRAMERATE", &m_nFrameRate);
    host->GetConfigInt("VIDEOINDEX", &m_nDeviceIndex);
  }
  return 1;
}

int CAVIOVideoCapDx::InitVideoInput() {
  s_bPace = 1;
  m_timer.Start(PeriodMs(m_nQualityMode, m_nFrameRate, 200));
  if (InitStillGraph() < 0) {
    PostCameraError(m_hWnd, this);
    ClearGraphs();
    return 0;
  }
  m_bRunning = 1;
  return 1;
}

void CAVIOVideoCapDx::StopCapture() {
  if (!m_bRunning) return;
  m_timer.Stop();
  s_bPace = 0;
  ClearGraphs();
  m_bRunning = 0;
}

int CAVIOVideoCapDx::DestroyVideoInput() {
  StopCapture();
  return 1;
}

int CAVIOVideoCapDx::SetVideoInputFrame(int fps) {
  if (fps <= 0) return 1;
  // Only the pace changes; the open stream keeps the frame time it was requested with.
  m_timer.Stop();
  m_timer.Start(static_cast<unsigned>(1000 / fps));
  return 1;
}

// False means the camera at that place is refused. True with -1 in `device` means there are too
// few named cameras. Nameless ones do not count: with "A", "" and "B", index 1 finds "B".
bool CAVIOVideoCapDx::GetCapDevice(unsigned int index, int* device) {
  if (!device) return false;
  *device = -1;
  unsigned int named = 0;
  for (const plat::media::CameraInfo& camera : plat::media::ListCameras()) {
    if (camera.name.empty()) continue;
    if (named++ < index) continue;
    if (camera.name == kRefusedCamera) return false;
    *device = camera.index;
    return true;
  }
  return true;
}

int CAVIOVideoCapDx::InitStillGraph() {
  if (m_stream) return -1;
  int device = -1;
  if (!GetCapDevice(static_cast<unsigned>(m_nDeviceIndex < 0 ? 0 : m_nDeviceIndex), &device)) return -1;
  if (device < 0) {
    // A configured index past the end falls back to the first named camera. For index 0 that
    // search has just failed, so it is not repeated.
    if (m_nDeviceIndex == 0) return -1;
    if (!GetCapDevice(0, &device) || device < 0) return -1;
  }
  // Counted in ten-millionths of a second: 25 frames per second give 400000. Without quality mode
  // it is 0.
  m_nFrameTime = m_nQualityMode ? 10000000LL / (m_nFrameRate > 0 ? m_nFrameRate : 1) : 0;
  if (plat::media::OpenCamera(device, RequestFor(m_pBitmapInfo, m_nFrameTime), &BufferCB, this, m_stream) !=
      plat::media::CameraResult::kOk) {
    // A stream object left here would make the next attempt fail at the test for an open stream.
    m_stream.reset();
    return -1;
  }
  m_nOpened = device;
  return 0;
}

void CAVIOVideoCapDx::ClearGraphs() {
  if (!m_stream) return;
  m_stream->Close();
  m_stream.reset();
  m_nOpened = -1;
}

void CAVIOVideoCapDx::BufferCB(void* context, const BYTE* data, DWORD length) {
  auto* camera = static_cast<CAVIOVideoCapDx*>(context);
  // Only a look at the flag, which spares the copy when no frame is due; the turn is taken after
  // copying.
  if (!camera || s_bPace != 1) return;
  if (!data) return;
  std::lock_guard<std::mutex> hold(g_copyLock);
  if (!g_copy) g_copy = new (std::nothrow) std::vector<char>();
  if (!g_copy) return;
  if (g_copy->size() < length) {
    try {
      g_copy->assign(length, 0);
    } catch (const std::bad_alloc&) {
      // The sample is dropped and the memory given back. The flag is still 1, so the next sample
      // may try again.
      g_copy->clear();
      g_copy->shrink_to_fit();
      return;
    }
  }
  std::memcpy(g_copy->data(), data, length);
  // The flag may have been cleared during the copy, by a stop or another Dx camera, so it decides
  // again here. The lock stays held until OnSample returns, which keeps other cameras from
  // overwriting the copy. The sample's own length is passed because the buffer may be larger.
  if (s_bPace.exchange(0) == 1) camera->OnSample(g_copy->data(), static_cast<int>(length));
}
