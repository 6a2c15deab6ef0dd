#include "avengine/pipeline/VideoSender.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <new>
#include <vector>

#include "avengine/pipeline/FactoryManager.h"
#include "avengine/session/MevoLog.h"
#include "platform/bitmapinfo.h"
#include "platform/core/Tick.h"
#include "platform/sys/Thread.h"

namespace mevo {
namespace {

// Pictures a second the compositor sends.
constexpr int kPushRate = 5;
// The video effect the compositor runs: media 3, effect id 3.
constexpr int kVideoEffectId = 3;
// The camera's node in the engine's video set-up.
constexpr uint8_t kCameraNode = 0;

// Never destroyed: senders and the push thread may still take it while the
// library unloads.
CSectionLock& VideoSendLock() {
  static CSectionLock* lock = new CSectionLock;
  return *lock;
}

struct RegistryEntry {
  AVIOMediaDesc desc;
  CVideoCaptureEncodeSender* sender;
};
// Guarded by the video send lock.
std::vector<RegistryEntry>& Registry() {
  static auto* registry = new std::vector<RegistryEntry>;
  return *registry;
}

// The process-wide compositor; guarded by the video send lock.
CVideoCombinPush* g_compositor = nullptr;

std::atomic<VideoPreviewCallback> g_preview{nullptr};
std::atomic<int> g_livePushThreads{0};

}  // namespace

void SetVideoPreviewCallback(VideoPreviewCallback callback) { g_preview.store(callback); }

// ---- rate control ----

CRateControlThread::CRateControlThread(int periodMs)
    : CThread(kThreadPriorityNormal), m_periodMs(periodMs), m_createdAt(plat::TickCount()) {}

namespace {

// Wakes a thread waiting for its next period when a test moves the clock:
// periods are counted on the tick, so they end when the test says so.
class ClockWaker : public plat::TickWatcher {
 public:
  explicit ClockWaker(DWORD threadId) : m_threadId(threadId) { plat::WatchTestClock(this); }
  ~ClockWaker() { plat::UnwatchTestClock(this); }
  ClockWaker(const ClockWaker&) = delete;
  ClockWaker& operator=(const ClockWaker&) = delete;
  void OnTestClockMoved() override { plat::PostThreadMessage(m_threadId, kClockMoved); }

  static constexpr UINT kClockMoved = 0;  // WM_NULL: no work, only a look at the clock

 private:
  const DWORD m_threadId;
};

}  // namespace

void CRateControlThread::Run() {
  const DWORD period = static_cast<DWORD>(m_periodMs > 0 ? m_periodMs : 1);
  ClockWaker waker(plat::GetCurrentThreadId());
  // Each period counts from the end of the one before, as seen by this
  // thread: tokens never come closer than one period, and a long stall gives
  // one token, not a burst.
  DWORD start = m_createdAt;
  while (IsRunning()) {
    const DWORD elapsed = plat::TickElapsed(start, plat::TickCount());
    if (elapsed >= period) {
      start = plat::TickCount();
      m_ready.store(1, std::memory_order_release);
      continue;
    }
    plat::ThreadMessage msg;
    const int got = plat::GetMessage(msg, period - elapsed);
    if (got == plat::kGetMessageTimeout) continue;
    if (got == plat::kGetMessageQuit) {
      m_ready.store(0, std::memory_order_release);
      SetRunning(false);
      break;
    }
    // Anything else is drained and not used.
    while (plat::PeekMessage(msg)) {
      if (msg.message == WM_QUIT) {
        m_ready.store(0, std::memory_order_release);
        SetRunning(false);
        return;
      }
    }
  }
}

CVSourcePushThread::CVSourcePushThread(CCaptureEnc* owner, int rate, int pollMs)
    : ISourcePushThread(kThreadPriorityNormal),
      m_pollMs(pollMs > 0 ? pollMs : 1),
      m_owner(owner),
      m_rate(new (std::nothrow) CRateControlThread(1000 / (rate > 0 ? rate : 1))) {
  ++g_livePushThreads;
}

CVSourcePushThread::~CVSourcePushThread() {
  StopAndDelete(m_rate);
  --g_livePushThreads;
}

int CVSourcePushThread::LiveCount() { return g_livePushThreads.load(); }

bool CVSourcePushThread::Begin() {
  if (m_rate == nullptr || !m_rate->StartAndWait()) return false;
  return StartAndWait();
}

void CVSourcePushThread::Run() {
  while (IsRunning()) {
    plat::ThreadMessage msg;
    const int got = plat::GetMessage(msg, static_cast<DWORD>(m_pollMs));
    if (got == plat::kGetMessageQuit) {
      SetRunning(false);
      break;
    }
    if (got == plat::kGetMessageOk) {
      bool quit = false;
      while (plat::PeekMessage(msg)) quit = quit || msg.message == WM_QUIT;
      if (quit) {
        SetRunning(false);
        break;
      }
      continue;
    }
    m_inPush.store(true, std::memory_order_release);
    if (m_rate->IsReady()) {
      // The token is taken before the push: one that comes while a slow
      // push runs is kept for the next pass, not wiped with this one.
      m_rate->ClearReady();
      m_owner->Push();
    }
    m_inPush.store(false, std::memory_order_release);
  }
}

// ---- combiner ----

int CVMediaCombin::Setup(const AVIOMediaDesc* desc, const void*, const CodecMediaType* captureFormat, int,
                         MediaCombinCallback callback, CCaptureEnc* owner) {
  m_callback = callback;
  m_owner = owner;
  m_mediaKind = desc != nullptr ? desc->media : 13;
  m_pictureFormat = captureFormat;
  return 0;
}

int CVMediaCombin::Mix(int, int) {
  if (m_callback == nullptr || m_owner == nullptr) return 1;
  CCaptureBufferProcessManager* pools = m_owner->GetProcessManager();
  if (pools == nullptr) return 1;
  const uint8_t* picture = nullptr;
  unsigned length = 0;
  const CodecMediaType* format = nullptr;
  CCaptureDataNode* node = nullptr;
  if (pools->Read(kMediaVideo, kCameraNode, &picture, &length, &format, &node) != 0 || picture == nullptr ||
      length == 0) {
    // No camera picture yet: the peers get black ones at the same pace.
    BITMAPINFOHEADER header{};
    if (!ReadBitmapFormat(m_pictureFormat, &header)) return 1;
    const long long bytes = static_cast<long long>(std::abs(header.biWidth)) * std::abs(header.biHeight) * 3;
    if (bytes <= 0 || bytes > 0x7fffffff) return 1;
    if (!m_black || m_blackSize != static_cast<int>(bytes)) {
      m_black.reset(new (std::nothrow) uint8_t[static_cast<size_t>(bytes)]);
      m_blackSize = m_black ? static_cast<int>(bytes) : 0;
      if (!m_black) return 1;
    }
    // Cleared before each use: the effect may have drawn into it.
    std::memset(m_black.get(), 0, static_cast<size_t>(m_blackSize));
    picture = m_black.get();
    length = static_cast<unsigned>(m_blackSize);
  }
  return m_callback(picture, static_cast<int>(length), m_owner, m_mediaKind, 0);
}

// ---- compositor ----

CVideoCombinPush* CVideoCombinPush::Acquire() {
  if (g_compositor == nullptr) g_compositor = new (std::nothrow) CVideoCombinPush;
  return g_compositor;
}

CVideoCombinPush* CVideoCombinPush::Current() {
  CSectionAutoLock hold(VideoSendLock());
  return g_compositor;
}

CVideoCombinPush::~CVideoCombinPush() = default;

int CVideoCombinPush::Start(const int*) {
  CSectionAutoLock hold(m_stateLock);
  ++m_refCount;
  return 0;
}

int CVideoCombinPush::Release() {
  bool destroy = false;
  {
    CSectionAutoLock send(VideoSendLock());
    destroy = DropLocked();
  }
  if (destroy) Destroy();
  return 0;
}

namespace {

// The compositor leaves the holder and no sender keeps a pointer to it.
void ForgetCompositorLocked(CVideoCombinPush* compositor);

}  // namespace

bool CVideoCombinPush::DropLocked() {
  {
    CSectionAutoLock hold(m_stateLock);
    if (m_refCount > 0) --m_refCount;
    if (m_refCount > 0) return false;
  }
  ForgetCompositorLocked(this);
  return true;
}

bool CVideoCombinPush::DropUnusedLocked() {
  {
    CSectionAutoLock hold(m_stateLock);
    if (m_refCount > 0) return false;
  }
  ForgetCompositorLocked(this);
  return true;
}

void CVideoCombinPush::Destroy() {
  // The push thread may be waiting for the send lock in OnMixedVideo; the
  // caller holds no lock, so it finishes that picture and sees the stop.
  StopAndDelete(m_pushThread);
  delete m_processManager;
  m_processManager = nullptr;
  delete m_combiner;
  m_combiner = nullptr;
  if (m_effect != nullptr) m_effect->Release();
  m_effect = nullptr;
  delete this;
}

int CVideoCombinPush::Push() {
  if (m_combiner == nullptr || m_processManager == nullptr) return 1;
  return m_combiner->Mix(static_cast<int>(m_processManager->EntryCount()), 1);
}

int CVideoCombinPush::Init(const AVIOMediaDesc* desc, const void* format, CCaptureInitData*, int,
                           const CodecMediaType* captureFormat) {
  if (m_mediaKind == kMediaVideo && m_combiner != nullptr && m_pushThread != nullptr) return 0;
  if (desc == nullptr || captureFormat == nullptr || captureFormat->format == nullptr) return 1;
  m_mediaKind = kMediaVideo;
  m_desc = *desc;
  // The record belongs to the first sender's codec, which may go before the
  // compositor does: the compositor keeps a copy of its own.
  m_formatBytes.assign(captureFormat->format, captureFormat->format + captureFormat->formatSize);
  m_ownFormat = *captureFormat;
  m_ownFormat.format = m_formatBytes.data();
  m_captureFormat = &m_ownFormat;
  if (m_processManager == nullptr) {
    m_processManager = new (std::nothrow) CCaptureBufferProcessManager(1);
    if (m_processManager == nullptr) return 1;
  }
  if (m_combiner == nullptr) {
    m_combiner = new (std::nothrow) CVMediaCombin;
    if (m_combiner == nullptr) return 1;
    if (m_combiner->Setup(desc, format, m_captureFormat, 0, &OnMixedVideo, this) != 0) {
      delete m_combiner;
      m_combiner = nullptr;
      return 1;
    }
  }
  if (m_effect == nullptr) {
    m_effect = CAVIOFactoryManager::Instance()->CreateEffect(kMediaVideo, kVideoEffectId);
    if (m_effect != nullptr) m_effect->SetFormats(m_captureFormat, m_captureFormat, -1);
  }
  // Started last: everything the thread reaches exists before it runs.
  if (m_pushThread == nullptr) {
    m_pushThread = new (std::nothrow) CVSourcePushThread(this, kPushRate);
    if (m_pushThread == nullptr) return 1;
    if (!m_pushThread->Begin()) {
      StopAndDelete(m_pushThread);
      return 1;
    }
  }
  return 0;
}

namespace {

void ForgetCompositorLocked(CVideoCombinPush* compositor) {
  if (g_compositor == compositor) g_compositor = nullptr;
  for (RegistryEntry& entry : Registry()) entry.sender->ForgetCompositor(compositor);
}

}  // namespace

// ---- the compositor's output ----

int OnMixedVideo(const void* picture, int length, CCaptureEnc* owner, uint8_t kind, int) {
  auto* compositor = static_cast<CVideoCombinPush*>(owner);
  if (compositor == nullptr || picture == nullptr || length <= 0) return 1;
  IMediaEffectBase* effect = compositor->Effect();
  const uint8_t* processed = nullptr;
  unsigned processedBytes = static_cast<unsigned>(length);
  if (effect == nullptr ||
      effect->Process(static_cast<const uint8_t*>(picture), length, &processed, &processedBytes, 0) != 0) {
    processed = nullptr;
  }
  // Without a picture there is nothing to show or send.
  if (processed == nullptr || processedBytes == 0 || processedBytes > 0x7fffffffu) return 1;
  const VideoPreviewCallback preview = g_preview.load();
  if (preview != nullptr) {
    preview(reinterpret_cast<short*>(const_cast<uint8_t*>(processed)), static_cast<int>(processedBytes), kind);
  }
  CSectionAutoLock hold(VideoSendLock());
  for (const RegistryEntry& entry : Registry()) {
    if (entry.sender->GetMediaKind() == kMediaVideo) entry.sender->EncodePicture(processed, static_cast<int>(processedBytes));
  }
  return 0;
}

// ---- the sender ----

CVideoCaptureEncodeSender* CreateVideoSender(const AVIOMediaDesc* desc) {
  if (desc == nullptr) return nullptr;
  CSectionAutoLock hold(VideoSendLock());
  for (const RegistryEntry& entry : Registry()) {
    if (entry.desc == *desc) return entry.sender;
  }
  auto* sender = new (std::nothrow) CVideoCaptureEncodeSender(desc);
  if (sender != nullptr) Registry().push_back({*desc, sender});
  return sender;
}

size_t VideoSenderCount() {
  CSectionAutoLock hold(VideoSendLock());
  return Registry().size();
}

CVideoCaptureEncodeSender::CVideoCaptureEncodeSender(const AVIOMediaDesc* desc)
    : m_descMedia(desc != nullptr ? desc->media : 13), m_desc(desc != nullptr ? *desc : AVIOMediaDesc{}) {}

CVideoCaptureEncodeSender::~CVideoCaptureEncodeSender() { delete m_encoder; }

CCaptureBufferProcessManager* CVideoCaptureEncodeSender::GetProcessManager() {
  return m_compositor != nullptr ? m_compositor->GetProcessManager() : nullptr;
}

void CVideoCaptureEncodeSender::ForgetCompositor(const CVideoCombinPush* compositor) {
  if (m_compositor == compositor) {
    m_compositor = nullptr;
    m_compositorStarts = 0;
  }
}

int CVideoCaptureEncodeSender::Init(const AVIOMediaDesc* desc, const void* format, CCaptureInitData* initData,
                                    int argument) {
  if (desc == nullptr) return 1;
  CVideoCombinPush* unused = nullptr;
  int result = 0;
  {
    CSectionAutoLock hold(VideoSendLock());
    result = InitLocked(desc, format, initData, argument, &unused);
  }
  // A compositor that no sender started goes with its push thread, which
  // takes the send lock: stopped after it was left.
  if (unused != nullptr) unused->Destroy();
  return result;
}

int CVideoCaptureEncodeSender::InitLocked(const AVIOMediaDesc* desc, const void* format, CCaptureInitData* initData,
                                          int argument, CVideoCombinPush** unused) {
  m_desc = *desc;
  if (m_encoder == nullptr) {
    m_encoder = new (std::nothrow) CEncodeSender(desc);
    if (m_encoder == nullptr) return 1;
  }
  if (m_encoder->Init(desc) != 0) return 1;
  m_mediaKind = m_encoder->GetCodecMediaKind();
  m_codecFormat = format != nullptr ? format : m_encoder->GetCodecFormat();
  if (m_encoder->GetFrameBytes(&m_frameBytes) != 0) return 1;
  if (m_encoder->GetCaptureFormat(&m_captureFormat) != 0 || m_captureFormat == nullptr) return 1;

  if (m_compositor == nullptr) {
    CVideoCombinPush* compositor = CVideoCombinPush::Acquire();
    if (compositor == nullptr) return 1;
    m_compositor = compositor;
    if (compositor->Init(&m_desc, m_codecFormat, initData, argument, m_captureFormat) != 0) {
      DropCompositorLocked(unused);
      return 1;
    }
  }
  if (m_capture == nullptr) {
    m_capture = CCaptureManager::Instance()->GetUnion(&m_desc, m_codecFormat, initData, m_captureFormat, nullptr,
                                                      this, m_frameBytes, argument);
    if (m_capture == nullptr) {
      DropCompositorLocked(unused);
      return 1;
    }
  }
  return 0;
}

void CVideoCaptureEncodeSender::DropCompositorLocked(CVideoCombinPush** unused) {
  // Only a compositor nobody started goes; one that runs for another sender
  // stays with it. Either way this sender lets go of it, so a later Release
  // cannot drop it a second time.
  CVideoCombinPush* compositor = m_compositor;
  m_compositor = nullptr;
  if (m_compositorStarts == 0 && compositor != nullptr && compositor->DropUnusedLocked()) *unused = compositor;
}

int CVideoCaptureEncodeSender::Start(const int* deviceIndex) {
  CSectionAutoLock hold(VideoSendLock());
  AddRef();
  int result = 1;
  if (m_capture != nullptr) {
    result = m_capture->StartAll(deviceIndex);
    ++m_captureStarts;
  }
  if (m_compositor != nullptr) {
    m_compositor->Start(nullptr);
    ++m_compositorStarts;
  }
  return result;
}

int CVideoCaptureEncodeSender::AddRef() {
  CSectionAutoLock hold(VideoSendLock());
  return ++m_refCount;
}

int CVideoCaptureEncodeSender::DecRef() {
  CSectionAutoLock hold(VideoSendLock());
  if (m_refCount > 0) --m_refCount;
  return m_refCount;
}

int CVideoCaptureEncodeSender::Release() {
  CVideoCombinPush* compositor = nullptr;
  CCapture2* captureUnion = nullptr;
  bool last = false;
  {
    CSectionAutoLock send(VideoSendLock());
    CSectionAutoLock state(m_stateLock);
    if (m_compositor != nullptr && m_compositorStarts > 0) {
      --m_compositorStarts;
      CVideoCombinPush* current = m_compositor;
      // At 0 every sender forgets it, this one included.
      if (current->DropLocked()) compositor = current;
    }
    if (m_refCount > 0) --m_refCount;
    if (m_refCount == 0) {
      delete m_encoder;
      m_encoder = nullptr;
    }
    if (m_capture != nullptr && m_captureStarts > 0) {
      --m_captureStarts;
      m_capture->StopAll();
      if (m_capture->GetRefCount() == 0) {
        CCaptureManager::Instance()->RemoveUnion(m_capture);
        captureUnion = m_capture;
        for (RegistryEntry& entry : Registry()) entry.sender->ForgetCapture(captureUnion);
      }
    }
    if (m_refCount == 0) {
      // A sender that was set up but never started leaves nothing running
      // behind: a compositor or union that nobody started goes with it.
      // (Dropping either makes every sender forget it, this one too.)
      CVideoCombinPush* unused = m_compositor;
      if (unused != nullptr && m_compositorStarts == 0 && compositor == nullptr && unused->DropUnusedLocked()) {
        compositor = unused;
      }
      m_compositor = nullptr;
      CCapture2* idle = m_capture;
      if (idle != nullptr && m_captureStarts == 0 && captureUnion == nullptr && idle->GetRefCount() == 0) {
        CCaptureManager::Instance()->RemoveUnion(idle);
        captureUnion = idle;
        for (RegistryEntry& entry : Registry()) entry.sender->ForgetCapture(captureUnion);
      }
      m_capture = nullptr;
      auto& registry = Registry();
      registry.erase(std::remove_if(registry.begin(), registry.end(),
                                    [this](const RegistryEntry& entry) { return entry.sender == this; }),
                     registry.end());
      last = true;
    }
  }
  // The push thread reads the union's pools: it ends before they go.
  if (compositor != nullptr) compositor->Destroy();
  delete captureUnion;
  if (last) delete this;
  return 0;
}

void CVideoCaptureEncodeSender::ForgetCapture(const CCapture2* captureUnion) {
  if (m_capture == captureUnion) {
    m_capture = nullptr;
    m_captureStarts = 0;
  }
}

namespace {

// The source that answers for the sender's capture: the camera's.
CCapture* CameraSource(CCapture2* captureUnion) {
  if (captureUnion == nullptr) return nullptr;
  CCapture* source = captureUnion->FindSource(kCameraNode);
  return source != nullptr ? source : captureUnion->FindSource(-1);
}

}  // namespace

int CVideoCaptureEncodeSender::ReservedB() {
  int first = 0, second = 0, third = 0;
  return QueryDevice(&first, &second, &third);
}

int CVideoCaptureEncodeSender::ReservedC(int value) {
  CSectionAutoLock hold(VideoSendLock());
  if (m_capture == nullptr) return 1;
  CCapture* source = CameraSource(m_capture);
  return source != nullptr ? source->DeviceReserved4(value) : 1;
}

int CVideoCaptureEncodeSender::QueryDevice(int*, int*, int*) {
  CSectionAutoLock hold(VideoSendLock());
  if (m_capture == nullptr) return -1;
  // The device fills nothing in: its answer is the fixed one of its kind.
  CCapture* source = CameraSource(m_capture);
  return source != nullptr ? source->DeviceReserved3() : -1;
}

void CVideoCaptureEncodeSender::EncodePicture(const void* picture, int length) {
  // A picture of another size is not this sender's: cut into its frames it
  // would go out as several bogus small pictures.
  if (m_encoder == nullptr || picture == nullptr || length != m_frameBytes) return;
  // A sender still being set up, or one whose set-up failed and that is
  // about to go, shares the compositor's pictures but sends none: its
  // caller has not got it, or has been told there is none.
  if (m_captureStarts == 0) return;
  m_encoder->Encode(picture, static_cast<uint32_t>(length), 0);
}

}  // namespace mevo
