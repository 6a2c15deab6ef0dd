// Inside the camera layer: the kinds of camera behind OpenCamera and the
// capture thread they share.
#pragma once

#include <atomic>
#include <memory>
#include <thread>
#include <vector>

#include "platform/media/Camera.h"

namespace plat::media {

// What a capture thread works on. The thread holds it as long as it runs, so
// a stream stopped from its own procedure can go away before the thread ends.
class CaptureCore {
 public:
  CaptureCore(CameraFrameProc proc, void* context) : m_proc(proc), m_context(context) {}
  virtual ~CaptureCore() = default;
  CaptureCore(const CaptureCore&) = delete;
  CaptureCore& operator=(const CaptureCore&) = delete;

  // The capture thread's work; returns once Stopping() holds or the device ended.
  virtual void Run() = 0;
  // Makes Run notice the stop soon (it may be waiting for a frame).
  virtual void Wake() = 0;

  void Stop() {
    m_stop.store(true, std::memory_order_release);
    Wake();
  }
  bool Stopping() const { return m_stop.load(std::memory_order_acquire); }

 protected:
  void Deliver(const BYTE* data, DWORD length) {
    if (!Stopping()) m_proc(m_context, data, length);
  }

 private:
  const CameraFrameProc m_proc;
  void* const m_context;
  std::atomic<bool> m_stop{false};
};

// Runs `core` on a new capture thread.
std::unique_ptr<CameraStream> StartCapture(std::shared_ptr<CaptureCore> core);

CameraResult OpenPatternCamera(const CameraRequest& request, CameraFrameProc proc, void* context,
                               std::unique_ptr<CameraStream>& stream);

// The V4L2 capture devices among /dev/video0 ... /dev/video9.
std::vector<CameraInfo> ListV4l2Cameras();
CameraResult OpenV4l2Camera(int index, const CameraRequest& request, CameraFrameProc proc,
                            void* context, std::unique_ptr<CameraStream>& stream);

}  // namespace plat::media
