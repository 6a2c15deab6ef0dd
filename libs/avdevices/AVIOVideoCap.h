// The two cameras of the device library, both primary video inputs over the
// platform's camera streams. `CAVIOVideoCap` opens the first camera of its
// driver list; `CAVIOVideoCapDx` looks a camera up by its place among the
// named ones ("VIDEOINDEX") and falls back to the first. Each paces itself
// with a timer of its own on the UI thread and hands at most one frame per
// tick to the manager, on the stream's capture thread. Construction,
// InitVideoInput, DestroyVideoInput and destruction belong to the UI thread.
#pragma once

#include <atomic>
#include <memory>
#include <mutex>

#include "libs/avdevices/AVIOInputBases.h"
#include "platform/media/Camera.h"
#include "platform/ui/WindowlessTimer.h"

// One camera stream and the list of driver indexes it may open (ascending,
// -1 for an unused entry).
class CVideoCapture {
 public:
  static constexpr int kDrivers = 10;
  CVideoCapture() { ClearDrivers(); }
  ~CVideoCapture() { Close(); }
  CVideoCapture(const CVideoCapture&) = delete;
  CVideoCapture& operator=(const CVideoCapture&) = delete;

  void ClearDrivers();
  // Fills the list from the cameras present; the number listed.
  int ListDrivers();
  // Stops the stream; no frame arrives once it returns.
  void Close();
  bool IsOpen() const { return m_stream != nullptr; }
  short Driver(int i) const { return m_drivers[i]; }

  std::unique_ptr<plat::media::CameraStream> m_stream;
  short m_drivers[kDrivers];
  int m_nConnected = -1;
};

class CAVIOVideoCap : public IAVIOVideoInputBase {
 public:
  CAVIOVideoCap(CAVIODevManager* manager, int type, HWND window);
  ~CAVIOVideoCap() override;

  // 1 when the camera streams; 0 after posting 1074 (0x40005) to the window.
  int InitVideoInput() override;
  int DestroyVideoInput() override;
  // Restarts the pace timer with 1000 / fps ms, running or not; 1.
  int SetVideoInputFrame(int fps) override;
  // Reads "VIDEOQUALITYMODE" and "VIDEOFRAMERATE" from the host; 1.
  int ReadParam();

  // The pace timer's procedure: lets the next frame through.
  static void CapRateCounter() { s_bPace = 1; }
  // The stream's frame procedure; `context` is the camera that opened it.
  static void VideoStreamCallbackProc(void* context, const BYTE* data, DWORD length);

  bool IsRunning() const { return m_bRunning != 0; }
  const CVideoCapture& Capture() const { return m_capture; }
  unsigned TimerMs() const { return m_timer.IsActive() ? m_timer.Interval() : 0; }
  UINT TimerId() const { return m_nTimerId; }

  // One pace flag for every camera of this kind.
  static std::atomic<int> s_bPace;

 protected:
  void StopCapture();

  int m_nQualityMode = 0;
  int m_nFrameRate = 0;
  UINT m_nTimerId = 2000;
  std::atomic<int> m_bRunning{0};
  CVideoCapture m_capture;
  plat::ui::CWindowlessTimer m_timer;
};

class CAVIOVideoCapDx : public IAVIOVideoInputBase {
 public:
  CAVIOVideoCapDx(CAVIODevManager* manager, int type, HWND window);
  ~CAVIOVideoCapDx() override;

  int InitVideoInput() override;
  int DestroyVideoInput() override;
  int SetVideoInputFrame(int fps) override;
  // Reads "VIDEOQUALITYMODE", "VIDEOFRAMERATE" and "VIDEOINDEX"; 1.
  int ReadParam();

  static void CapRateCounter() { s_bPace = 1; }
  // The stream's frame procedure: copies the sample and, while the pace lets
  // it, hands the copy on with the sample's own length. `context` is the
  // camera that opened the stream.
  static void BufferCB(void* context, const BYTE* data, DWORD length);

  bool IsRunning() const { return m_bRunning != 0; }
  unsigned TimerMs() const { return m_timer.IsActive() ? m_timer.Interval() : 0; }
  UINT TimerId() const { return m_nTimerId; }
  // The camera index the stream was opened on, -1 when none.
  int OpenedDevice() const { return m_nOpened; }
  // The frame time asked of the device, in 100-ns units (0: its own pace).
  LONGLONG FrameTime() const { return m_nFrameTime; }
  static size_t CopyBufferSize();

  // The camera constructed last.
  static CAVIOVideoCapDx* pCapDx;
  static std::atomic<int> s_bPace;

 protected:
  // Hands one paced sample to the manager.
  virtual void OnSample(char* data, int len) { InputVideoData(data, len); }
  // Opens the stream; negative on failure.
  int InitStillGraph();
  void ClearGraphs();
  // The camera `index` places among the named ones: true with its index in
  // `device` (-1 when the list ran out first); false when the search reached
  // a camera that is never used or nothing could be asked.
  bool GetCapDevice(unsigned int index, int* device);
  void StopCapture();

  int m_nQualityMode = 0;
  int m_nFrameRate = 0;
  int m_nDeviceIndex = 0;
  UINT m_nTimerId = 2000;
  std::atomic<int> m_bRunning{0};
  int m_nOpened = -1;
  LONGLONG m_nFrameTime = 0;
  std::unique_ptr<plat::media::CameraStream> m_stream;
  plat::ui::CWindowlessTimer m_timer;
};
