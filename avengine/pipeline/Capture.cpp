/*
 * Runs the capture devices in three layers: a manager holds one union per media kind, a union
 * holds one source per init node, and a source drives one device. Data enters on the device's
 * thread through DeviceData and OnData, which passes audio to one process-wide function and
 * everything else to the source's buffer pools. Starts and stops are counted in the union and
 * again in each source, and a device is stopped when its source's count is back at 0. The
 * manager's lock is taken before a union's; OnData takes neither.
 */
#include "avengine/pipeline/Capture.h"

#include <algorithm>
#include <cstring>
#include <mutex>
#include <new>

#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/FactoryManager.h"

namespace mevo {
namespace {

// Stored default device kinds.
constexpr uint8_t kDefaultCamera = 1;
constexpr uint8_t kDefaultMicrophone = 3;

// Atomic because it may be set on one thread while device threads read it in OnData.
std::atomic<AudioBlockFunction> g_audioBlock{nullptr};

std::mutex g_managerMutex;
CCaptureManager* g_manager = nullptr;

}  // namespace

void SetAudioBlockFunction(AudioBlockFunction function) { g_audioBlock.store(function); }

AudioBlockFunction GetAudioBlockFunction() { return g_audioBlock.load(); }

// ---- capture source ----

CCapture::CCapture(CCapture2* owningUnion) : m_union(owningUnion), m_buffers(new CCaptureBufferManager(0)) {}

// The buffer manager goes before the node because the pools it owns keep a plain pointer to that
// node.
CCapture::~CCapture() {
  if (m_device != nullptr) {
    // Once Stop returned the device calls back no more: only then may the
    // pools and the node that OnData reaches go.
    m_stopped = 1;
    m_device->Stop();
    m_device->Release();
    m_device = nullptr;
  }
  delete m_buffers;
  delete m_node;
}

// The device knows only a plain function and a user pointer; the pointer is the source that Init
// passed to SetDataCallback.
int CCapture::DeviceData(const char* data, int length, void* user, int kind, int) {
  return static_cast<CCapture*>(user)->OnData(data, length, kind);
}

int CCapture::OnData(const char* data, int size, int kind) {
  if (m_paused != 0 || m_stopped != 0) return 1;
  if (kind == kMediaAudio) {
    // Loaded once into a local, so the null test and the call see the same function even if it is
    // replaced in between. Without a function the block is dropped but still counted as delivered.
    const AudioBlockFunction function = g_audioBlock.load();
    if (function != nullptr) function(data, size, 0, kMediaAudio, 0);
    m_delivered.fetch_add(1, std::memory_order_acq_rel);
    return 0;
  }
  m_buffers->Dispatch(this, data, size);
  m_delivered.fetch_add(1, std::memory_order_acq_rel);
  return 0;
}

// Sets up the node copy, the device and, for anything but audio, a pool for the owner. The device
// is made only on the first call; a further call on the same source just replaces the node and
// adds a pool. After a failure the source may be half set up, so MakeSources unregisters and
// deletes it.
int CCapture::Init(const AVIOMediaDesc* request, const void* format, const CodecMediaType* captureFormat,
                   CCaptureEnc* owner, int frameBytes, const CCaptureDataNode* node) {
  if (node == nullptr || request == nullptr) return 1;
  m_mediaKind = request->media;
  // Copied before the old node is deleted, so a failed copy leaves the source with the node it
  // had.
  CCaptureDataNode* copy = CopyDataNode(node, m_mediaKind);
  if (copy == nullptr) return 1;
  delete m_node;
  m_node = copy;

  if (m_device == nullptr) {
    m_device = CAVIOFactoryManager::Instance()->CreateCapture(m_mediaKind);
    if (m_device == nullptr) return 1;
    m_device->SetDataCallback(&CCapture::DeviceData, this);
    // The stored choice is read at every open, so a device chosen after
    // start-up is used at the next capture start.
    int stored = -1;
    CConfig::Instance()->GetDefaultDevice(m_mediaKind == kMediaAudio ? kDefaultMicrophone : kDefaultCamera, &stored);
    // A stored value of -1 becomes 255 in this cast.
    m_node->deviceIndex = static_cast<uint8_t>(stored);
    if (m_device->SetFormat(format, &m_node->deviceIndex) != 0) return 1;
  }

  // Audio needs no pool: OnData gives its blocks straight to the audio block function.
  if (m_mediaKind == kMediaAudio) return 0;

  CodecMediaType* mediaType = nullptr;
  const int typeResult = m_device->GetMediaType(m_mediaKind, &mediaType);
  IBufferPool* pool = m_buffers->CreatePool(request, format, m_node, this, typeResult == 0 ? mediaType : nullptr,
                                            captureFormat, frameBytes, owner);
  // A missing pool does not fail Init. The source is kept and can start, but this owner gets no
  // pool to read from.
  if (pool != nullptr) {
    CCaptureBufferProcessManager* readers = owner != nullptr ? owner->GetProcessManager() : nullptr;
    if (readers != nullptr) readers->Register(pool, m_node);
    if (typeResult == 0) m_keptPool = pool;
  }
  return 0;
}

// Every successful call adds one to the count that Stop takes down. One failed device start sets
// m_deviceFailed, and from then on each Start of this source returns 1 without trying the device.
int CCapture::Start(const int* deviceIndex) {
  if (m_device == nullptr || m_deviceFailed) return 1;
  // Cleared before the device starts, since its thread may deliver at once and OnData refuses data
  // while this is set.
  m_stopped = 0;
  if (m_device->Start(deviceIndex) != 0) {
    m_stopped = 1;
    m_deviceFailed = true;
    return 1;
  }
  ++m_refCount;
  return 0;
}

// Only the stop that brings the count to 0 reaches the device. After two starts, the first Stop
// leaves 1 and returns 0 with the device still running; the second stops it and returns the
// device's result.
int CCapture::Stop() {
  if (m_device == nullptr) return 1;
  if (m_refCount > 0) --m_refCount;
  if (m_refCount > 0) return 0;
  const int result = m_device->Stop();
  if (result == 0) m_stopped = 1;
  return result;
}

int CCapture::AddRef() { return ++m_refCount; }

// Changes the count only: reaching 0 here neither stops the device nor deletes the source.
int CCapture::Release() {
  if (m_refCount > 0) --m_refCount;
  return m_refCount;
}

int CCapture::GetMediaType(int kind, CodecMediaType** out) {
  return m_device != nullptr ? m_device->GetMediaType(kind, out) : 1;
}

int CCapture::GetSampleSize(int kind, uint32_t* out) {
  return m_device != nullptr ? m_device->GetSampleSize(kind, out) : 1;
}

int CCapture::DeviceReserved1() { return m_device != nullptr ? m_device->Reserved1() : 0; }
int CCapture::DeviceReserved2(int32_t a, int32_t b, int32_t c, int32_t d) {
  return m_device != nullptr ? m_device->Reserved2(a, b, c, d) : 1;
}
int CCapture::DeviceReserved3() {
  if (m_device == nullptr) return -1;
  // The result is kept before Reserved5 runs, so the caller never learns how that second call
  // ended.
  const int result = m_device->Reserved3();
  m_device->Reserved5(0, 0, 0, 0);
  return result;
}
int CCapture::DeviceReserved4(int32_t a) { return m_device != nullptr ? m_device->Reserved4(a) : 1; }
int CCapture::DeviceReserved6(int32_t a, int32_t b, int32_t c, int32_t d) {
  return m_device != nullptr ? m_device->Reserved6(a, b, c, d) : 1;
}
int CCapture::DeviceReserved8(int32_t a) { return m_device != nullptr ? m_device->Reserved8(a) : 1; }
int CCapture::DeviceReserved9(int32_t a) { return m_device != nullptr ? m_device->Reserved9(a) : 1; }
int CCapture::DeviceReserved10(int32_t a) { return m_device != nullptr ? m_device->Reserved10(a) : 1; }

// ---- capture union ----

CCapture2::~CCapture2() {
  CSectionAutoLock hold(m_lock);
  for (CCapture* source : m_sources) delete source;
  m_sources.clear();
}

// Makes one source for each node and leaves out those that fail, so the list may be shorter than
// the node count, or empty. The caller owns the returned sources. Rewind lets the same init data
// be used again for a later rebuild.
std::vector<CCapture*> CCapture2::MakeSources(const AVIOMediaDesc* request, const void* format,
                                             CCaptureInitData* initData, const CodecMediaType* captureFormat,
                                             CCaptureEnc* owner, int frameBytes) {
  std::vector<CCapture*> made;
  if (initData == nullptr) return made;
  initData->Rewind();
  const int count = initData->Count();
  for (int i = 0; i < count; ++i) {
    const CCaptureDataNode* node = initData->Next();
    auto* source = new (std::nothrow) CCapture(this);
    if (source == nullptr) continue;
    if (source->Init(request, format, captureFormat, owner, frameBytes, node) != 0) {
      // A pool it made may already be registered with the readers.
      CCaptureBufferProcessManager* readers = owner != nullptr ? owner->GetProcessManager() : nullptr;
      if (readers != nullptr) readers->Unregister(source);
      delete source;
      continue;
    }
    made.push_back(source);
  }
  return made;
}

// Remembers the whole request first, so that the shorter Rebuild calls can repeat it with new
// nodes. Nodes that fail are tolerated: with three nodes and one failure the union gets two
// sources and the result is 0.
int CCapture2::AddSources(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                          const CodecMediaType* captureFormat, CCaptureEnc* owner, int frameBytes, int) {
  CSectionAutoLock hold(m_lock);
  if (request == nullptr) return 1;
  m_mediaKind = request->media;
  m_request = *request;
  m_setUp = true;
  m_hasFormat = format != nullptr;
  // Reads sizeof m_format bytes, so a non-null format must point to at least that many.
  if (m_hasFormat) std::memcpy(&m_format, format, sizeof m_format);
  m_hasCaptureFormat = captureFormat != nullptr;
  if (m_hasCaptureFormat) {
    m_captureFormat = *captureFormat;
    if (captureFormat->format != nullptr) {
      // The struct copy still points at the caller's format bytes. They are copied and the pointer
      // is turned to the copy, so a later Rebuild does not depend on the caller's memory.
      m_captureFormatBytes.assign(captureFormat->format, captureFormat->format + captureFormat->formatSize);
      m_captureFormat.format = m_captureFormatBytes.data();
    }
  }
  m_frameBytes = frameBytes;
  for (CCapture* source : MakeSources(request, format, initData, captureFormat, owner, frameBytes)) {
    m_sources.push_back(source);
  }
  return m_sources.empty() ? 1 : 0;
}

// Replaces all sources; the caller must hold m_lock. The new ones are made and started before the
// old ones are touched, so when none can be made the union goes on with its old sources. A failed
// start of a new source does not undo the swap.
int CCapture2::RebuildLocked(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                             const CodecMediaType* captureFormat, CCaptureEnc* owner, int frameBytes,
                             const int* deviceIndex) {
  if (request == nullptr || initData == nullptr) return 1;
  std::vector<CCapture*> made = MakeSources(request, format, initData, captureFormat, owner, frameBytes);
  if (made.empty()) return 1;
  // A running union keeps running: each new source counts every start the
  // union has, as if it had been there from the first StartAll.
  for (CCapture* source : made) {
    // With a union count of 2 each new source is started twice, so it takes two StopAll calls to
    // stop its device, as with the sources it replaces.
    for (int i = 0; i < m_refCount; ++i) source->Start(deviceIndex);
  }
  std::vector<CCapture*> old;
  old.swap(m_sources);
  m_sources = std::move(made);
  m_mediaKind = request->media;
  // The old pools leave every reader before their sources go, so no Read
  // reaches them any more.
  CCaptureBufferProcessManager* readers = owner != nullptr ? owner->GetProcessManager() : nullptr;
  for (CCapture* source : old) {
    if (readers != nullptr) readers->Unregister(source);
    delete source;
  }
  return 0;
}

// Uses the arguments given here without storing them; the shorter forms go on using what
// AddSources stored. The device index is the one from the last StartAll, or null if that had none.
int CCapture2::Rebuild(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                       const CodecMediaType* captureFormat, CCaptureEnc* owner, int frameBytes, int) {
  CSectionAutoLock hold(m_lock);
  return RebuildLocked(request, format, initData, captureFormat, owner, frameBytes,
                       m_hasDeviceIndex ? &m_deviceIndex : nullptr);
}

int CCapture2::Rebuild(CCaptureInitData* initData, CCaptureEnc* owner) {
  CSectionAutoLock hold(m_lock);
  if (!m_setUp) return 1;
  return RebuildLocked(&m_request, m_hasFormat ? &m_format : nullptr, initData,
                       m_hasCaptureFormat ? &m_captureFormat : nullptr, owner, m_frameBytes,
                       m_hasDeviceIndex ? &m_deviceIndex : nullptr);
}

// Like the form above, but starts the new sources on the given device and leaves the index
// remembered by StartAll as it is.
int CCapture2::Rebuild(CCaptureInitData* initData, CCaptureEnc* owner, const int* deviceIndex) {
  CSectionAutoLock hold(m_lock);
  if (!m_setUp) return 1;
  return RebuildLocked(&m_request, m_hasFormat ? &m_format : nullptr, initData,
                       m_hasCaptureFormat ? &m_captureFormat : nullptr, owner, m_frameBytes, deviceIndex);
}

// Succeeds when at least one source started. The union's count goes up even when none did, so each
// call has to be paired with a StopAll whatever it returned.
int CCapture2::StartAll(const int* deviceIndex) {
  CSectionAutoLock hold(m_lock);
  m_hasDeviceIndex = deviceIndex != nullptr;
  if (deviceIndex != nullptr) m_deviceIndex = *deviceIndex;
  bool started = false;
  for (CCapture* source : m_sources) {
    if (source->Start(deviceIndex) == 0) started = true;
  }
  // Takes m_lock a second time on this thread, so the lock has to be re-entrant.
  AddRef();
  return started ? 0 : 1;
}

int CCapture2::StopAll() {
  CSectionAutoLock hold(m_lock);
  bool stopped = false;
  for (CCapture* source : m_sources) {
    if (source->Stop() == 0) stopped = true;
  }
  Release();
  return stopped ? 0 : 1;
}

// Counts starts, not owners: Release at 0 stays at 0 and does not delete the union.
int CCapture2::AddRef() {
  CSectionAutoLock hold(m_lock);
  return ++m_refCount;
}

int CCapture2::Release() {
  CSectionAutoLock hold(m_lock);
  if (m_refCount > 0) --m_refCount;
  return m_refCount;
}

int CCapture2::GetRefCount() {
  CSectionAutoLock hold(m_lock);
  return m_refCount;
}

int CCapture2::GetSourceCount() {
  CSectionAutoLock hold(m_lock);
  return static_cast<int>(m_sources.size());
}

// An index of -1 asks for the first source whose node has the main flag; any other value is
// matched against the node ids, not the position in the list. The returned source stays owned by
// the union and is deleted by the next successful rebuild.
CCapture* CCapture2::FindSource(int index) {
  CSectionAutoLock hold(m_lock);
  if (index == -1) {
    for (CCapture* source : m_sources) {
      if (source->GetNode() != nullptr && source->GetNode()->mainFlag != 0) return source;
    }
    return nullptr;
  }
  if (index < 0 || static_cast<size_t>(index) >= m_sources.size()) return nullptr;
  for (CCapture* source : m_sources) {
    if (source->GetNode() != nullptr && source->GetNode()->nodeId == index) return source;
  }
  return nullptr;
}

// ---- capture manager ----

CCaptureManager* CCaptureManager::Instance() {
  std::lock_guard<std::mutex> hold(g_managerMutex);
  if (g_manager == nullptr) g_manager = new CCaptureManager;
  return g_manager;
}

// Deletes the manager with every union still listed, which stops their devices. A later Instance
// call makes a new, empty manager.
void CCaptureManager::Release() {
  std::lock_guard<std::mutex> hold(g_managerMutex);
  delete g_manager;
  g_manager = nullptr;
}

CCaptureManager::~CCaptureManager() {
  CSectionAutoLock hold(m_lock);
  for (CCapture2* captureUnion : m_unions) delete captureUnion;
  m_unions.clear();
}

// A union that already exists for the media kind is returned as it is, and the formats, nodes and
// owner passed in are ignored. Otherwise a new one is made, and it is listed only once it has at
// least one source. No count is taken for the caller.
CCapture2* CCaptureManager::GetUnion(const AVIOMediaDesc* request, const void* format, CCaptureInitData* initData,
                                     const CodecMediaType* captureFormat, AudioBlockFunction, CCaptureEnc* owner,
                                     int frameBytes, int) {
  if (request == nullptr) return nullptr;
  CSectionAutoLock hold(m_lock);
  for (CCapture2* captureUnion : m_unions) {
    if (captureUnion->GetMediaKind() == request->media) return captureUnion;
  }
  auto* captureUnion = new (std::nothrow) CCapture2(owner);
  if (captureUnion == nullptr) return nullptr;
  if (captureUnion->AddSources(request, format, initData, captureFormat, owner, frameBytes, 0) != 0) {
    delete captureUnion;
    return nullptr;
  }
  m_unions.push_back(captureUnion);
  return captureUnion;
}

// Only takes the union off the list. The manager's destructor will then no longer delete it, so
// that falls to the caller.
void CCaptureManager::RemoveUnion(CCapture2* captureUnion) {
  CSectionAutoLock hold(m_lock);
  m_unions.erase(std::remove(m_unions.begin(), m_unions.end(), captureUnion), m_unions.end());
}

size_t CCaptureManager::UnionCount() {
  CSectionAutoLock hold(m_lock);
  return m_unions.size();
}

}  // namespace mevo
