/*
 * Runs a camera preview test on one shared camera and one process thread, whatever the number of
 * test objects. CreateVideoSourceEncode finds or makes an object, InitDevice fixes the format and
 * callback, and Start counts a user and sets the camera going. Each frame is then copied by
 * PostVideoTestFrame, queued to the thread and shown by the preview callback. Releasing the last
 * user deletes only the object; the camera runs on until StopCapture.
 */
#include "avengine/pipeline/VSourceEncode.h"

#include <algorithm>
#include <cstring>
#include <new>
#include <vector>

#include "avengine/devices/AVCaptureBase.h"
#include "avengine/devices/SectionLock.h"
#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/AudioSender.h"
#include "avengine/pipeline/FactoryManager.h"

namespace mevo {
namespace {

// Never destroyed: the camera's thread may still post while the library
// unloads.
CSectionLock& CameraTestLock() {
  static CSectionLock* lock = new CSectionLock;
  return *lock;
}

struct CameraTestState {
  std::vector<CVSourceEncode*> registry;
  IAVCaptureBase* device = nullptr;
  CVideoProcessThread* thread = nullptr;
  // In both fields -2 means not set; a started index of -1 stands for the default camera.
  int startedIndex = -2;
  int startedFormat = -2;
};
CameraTestState& State() {
  static auto* state = new CameraTestState;
  return *state;
}

// The caller holds the camera test lock. While the device is null, each call tries again to make
// it.
void EnsureDevice() {
  CameraTestState& s = State();
  if (s.device == nullptr) s.device = CAVIOFactoryManager::Instance()->CreateCapture(3);
}

}  // namespace

void CVideoProcessThread::Run() {
  while (IsRunning()) {
    plat::ThreadMessage msg;
    const int got = plat::GetMessage(msg);
    if (got == plat::kGetMessageQuit) break;
    if (got != plat::kGetMessageOk || msg.message != kCapturedBlockMessage) continue;
    auto* block = reinterpret_cast<char*>(msg.lParam);
    if (block == nullptr) continue;
    {
      CSectionAutoLock hold(CameraTestLock());
      const AVIOPreviewCallback preview = AVIOTestPreviewCallback();
      // Checked again because a stop may have come while this thread waited for the lock.
      if (IsRunning() && preview != nullptr) {
        preview(reinterpret_cast<short*>(block), static_cast<int>(msg.wParam), 3);
      }
    }
    // A posted block belongs to this thread, which frees it whether or not it was shown.
    delete[] block;
  }
  // Frames still queued behind the quit are freed unshown.
  plat::ThreadMessage msg;
  while (plat::GetMessage(msg, 0) != plat::kGetMessageTimeout) {
    if (msg.message == kCapturedBlockMessage) delete[] reinterpret_cast<char*>(msg.lParam);
  }
}

CVSourceEncode::~CVSourceEncode() {
  if (m_codec != nullptr) m_codec->Release();
}

CVSourceEncode* CreateVideoSourceEncode(const AVIOMediaDesc* request) {
  if (request == nullptr) return nullptr;
  CSectionAutoLock hold(CameraTestLock());
  EnsureDevice();
  // Equal requests share one object and finding it adds no count: two Starts on it need two
  // Releases before it is deleted.
  for (CVSourceEncode* source : State().registry) {
    if (source->GetRequest() == *request) return source;
  }
  auto* source = new (std::nothrow) CVSourceEncode(*request);
  if (source != nullptr) State().registry.push_back(source);
  return source;
}

IAVCaptureBase* CVSourceEncode::Device() {
  CSectionAutoLock hold(CameraTestLock());
  return State().device;
}

int CVSourceEncode::InitDevice(const AVIOMediaDesc* request, const uint8_t* deviceIndex) {
  if (request == nullptr) return 1;
  CSectionAutoLock hold(CameraTestLock());
  CameraTestState& s = State();
  if (m_codec == nullptr) {
    m_codec = CAVIOFactoryManager::Instance()->CreateCodec(request->codec, request->source);
    if (m_codec == nullptr) return 1;
    if (m_codec->SelectFormat(request->flag) != 0) return 1;
    if (m_codec->InitEncoder() != 0) return 1;
  }
  // The first test object after the camera was (re)made names its format.
  if (s.startedFormat == -2) s.startedFormat = request->flag;
  EnsureDevice();
  if (s.device == nullptr) return 1;
  if (s.device->SetFormat(m_codec->GetCurrentFormat(), deviceIndex) != 0) return 1;
  // The callback ignores the user pointer and finds the thread through the shared state, so frames
  // do not depend on this object staying alive.
  s.device->SetDataCallback(&PostVideoTestFrame, this);
  return 0;
}

int CVSourceEncode::Start(const int* deviceIndex) {
  CSectionAutoLock hold(CameraTestLock());
  CameraTestState& s = State();
  AddRef();
  if (s.thread == nullptr) {
    s.thread = new (std::nothrow) CVideoProcessThread;
    if (s.thread != nullptr && !s.thread->StartAndWait()) StopAndDelete(s.thread);
  }
  // After StopCapture the device stays null until an object is created or InitDevice runs; a Start
  // before that still counts its user but records no index.
  if (s.device != nullptr) {
    s.device->Start(deviceIndex);
    s.startedIndex = deviceIndex != nullptr ? *deviceIndex : -1;
  }
  return 0;
}

int CVSourceEncode::Release() {
  DecRef();
  return 0;
}

int CVSourceEncode::DecRef() {
  CSectionAutoLock hold(CameraTestLock());
  // A count already at 0 stays there and still leads to deletion, so an object that was never
  // started goes on its first release.
  if (m_refCount > 0) --m_refCount;
  // Copied out because the member is gone after the delete; the lock is not part of the object, so
  // it can still be released.
  const int count = m_refCount;
  if (count == 0) {
    auto& registry = State().registry;
    registry.erase(std::remove(registry.begin(), registry.end(), this), registry.end());
    delete this;
  }
  return count;
}

int PostVideoTestFrame(const char* frame, int length, void*, int, int) {
  if (frame == nullptr || length <= 0) return 1;
  // Held through the post, so StopCapture cannot take the thread away between the lookup and the
  // message.
  CSectionAutoLock hold(CameraTestLock());
  CVideoProcessThread* thread = State().thread;
  if (thread == nullptr) return 0;
  auto* block = new (std::nothrow) char[static_cast<size_t>(length)];
  if (block == nullptr) return 1;
  std::memcpy(block, frame, static_cast<size_t>(length));
  if (!plat::PostThreadMessage(thread->ThreadId(), kCapturedBlockMessage, static_cast<WPARAM>(length),
                               reinterpret_cast<LPARAM>(block))) {
    // A failed post leaves the block with this function.
    delete[] block;
    return 1;
  }
  return 0;
}

int CVSourceEncode::StopCapture() {
  IAVCaptureBase* device = nullptr;
  CVideoProcessThread* thread = nullptr;
  {
    CSectionAutoLock hold(CameraTestLock());
    CameraTestState& s = State();
    device = s.device;
    thread = s.thread;
    // Cleared under the lock, so a frame arriving from now on finds no thread and is dropped.
    s.device = nullptr;
    s.thread = nullptr;
    s.startedIndex = -2;
    s.startedFormat = -2;
  }
  // The camera's thread posts under the lock: it is stopped with the lock
  // free, before the thread it posts to.
  if (device != nullptr) {
    device->Stop();
    device->Release();
  }
  StopAndDelete(thread);
  return -2;
}

int CVSourceEncode::GetStarted(int* index, int* format) {
  CSectionAutoLock hold(CameraTestLock());
  const CameraTestState& s = State();
  // A camera that was only made does not count as started. After InitDevice with flag 1 on a fresh
  // camera and Start(null), the answer is index -1 and format 1.
  if (s.device == nullptr || s.startedIndex == -2 || s.startedFormat == -2) return 0;
  if (index != nullptr) *index = s.startedIndex;
  if (format != nullptr) *format = s.startedFormat;
  return 1;
}

int CVSourceEncode::Count() {
  CSectionAutoLock hold(CameraTestLock());
  return static_cast<int>(State().registry.size());
}

}  // namespace mevo
