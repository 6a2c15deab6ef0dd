// The camera test: shows the camera in the test preview, outside the live
// video senders. It encodes nothing and sends nothing; its codec only fixes
// the picture size the camera is asked for.
//
// Process-wide state (registry, shared camera device, CVideoProcessThread,
// started index and format) is guarded by the camera test lock. The
// camera's thread posts a copy of each frame to the process thread, which
// hands it to the test preview callback (block, length, 3) under that lock.
// The camera and the thread are stopped with the lock released.
#pragma once

#include <cstdint>

#include "avengine/devices/CodecBase.h"
#include "avengine/devices/Thread.h"
#include "avengine/pipeline/CaptureEnc.h"

namespace mevo {

class IAVCaptureBase;

class CVideoProcessThread : public CThread {
 public:
  CVideoProcessThread() : CThread(kThreadPriorityNormal) {}

 protected:
  void Run() override;
};

class CVSourceEncode : public CCaptureEnc {
 public:
  explicit CVSourceEncode(const AVIOMediaDesc& request) : m_request(request) {}
  ~CVSourceEncode() override;

  uint8_t GetMediaKind() override { return 3; }
  // Counts the user, makes the process thread when there is none and starts
  // the camera on the index (null: the default). 0.
  int Start(const int* deviceIndex) override;
  // DecRef. 0.
  int Release() override;
  // Count - 1 (not below 0); at 0 the object leaves the registry and is
  // deleted. The new count.
  int DecRef() override;
  // The codec with its encoder (fixing the picture size), then the camera's
  // format and data callback. 0; 1 when the codec or the camera fails.
  int InitDevice(const AVIOMediaDesc* request, const uint8_t* deviceIndex) override;
  int Init(const AVIOMediaDesc*, const void*, CCaptureInitData*, int) override { return 1; }
  void ReservedA() override {}
  int ReservedB() override { return -1; }

  // The shared camera device; null when none was made.
  static IAVCaptureBase* Device();
  // Ends the camera and the process thread. -2.
  static int StopCapture();
  // 1 with the started index and format while the camera runs; else 0.
  static int GetStarted(int* index, int* format);
  static int Count();

  const AVIOMediaDesc& GetRequest() const { return m_request; }

 private:
  AVIOMediaDesc m_request;
  ICodecBase* m_codec = nullptr;
};

// The registered camera test object for the request, or a new one (count
// 0). The shared camera device is made with it, without a format: listing
// cameras opens none. Null when memory ran out.
CVSourceEncode* CreateVideoSourceEncode(const AVIOMediaDesc* request);
// The camera's data callback: posts a copy of the frame to the process
// thread. 0; 1 when it could not be posted.
int PostVideoTestFrame(const char* frame, int length, void* user, int kind, int reserved);

}  // namespace mevo
