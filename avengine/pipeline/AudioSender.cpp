/*
 * Takes captured audio from the device to the encoder by way of a thread that each sender owns.
 * PostAudioBlock copies a block into a pooled buffer and posts it to the holder, the thread of the
 * sender last initialised; that thread calls OnCapturedData, which measures the level, tells the
 * preview and encodes. Senders are kept in a registry, one for each descriptor, and delete
 * themselves when Release finds no reference left. Where locks nest, the send lock comes first,
 * then a sender's state lock, then the holder lock.
 */
#include "avengine/pipeline/AudioSender.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "avengine/session/MevoLog.h"
#include "platform/sys/Thread.h"

namespace mevo {
namespace {

// The process-wide pieces are never destroyed: senders and device threads
// may still use them while the library unloads.
CSectionLock& AudioSendLock() {
  static CSectionLock* lock = new CSectionLock;
  return *lock;
}

// Guards the holder: the capture thread that captured blocks go to.
CSectionLock& HolderLock() {
  static CSectionLock* lock = new CSectionLock;
  return *lock;
}
// Not owned here. The sender whose thread this is clears it before that thread is deleted.
CAudioCapThread* g_holder = nullptr;

// The pointer does not own or count a reference: a sender takes its entry out itself in its last
// Release.
struct RegistryEntry {
  AVIOMediaDesc desc;
  CAudioCaptureEncodeSender* sender;
};
std::vector<RegistryEntry>& Registry() {
  static auto* registry = new std::vector<RegistryEntry>;
  return *registry;
}

std::atomic<AudioPreviewCallback> g_preview{nullptr};
std::atomic<int> g_liveThreads{0};

}  // namespace

void SetAudioPreviewCallback(AudioPreviewCallback callback) { g_preview.store(callback); }

// The level is the highest sample as a whole percentage of 32767, rounded down: 16384 gives 50,
// 328 gives 1 and 327 gives 0. The search starts at 0, so the level is never negative, and null
// data gives 0. An odd last byte is ignored. The peak is written only for 16-bit sound.
int CalcAudioLevel(const short* data, unsigned length, unsigned bitsPerSample, int* peak) {
  if (bitsPerSample == 8) return 0;
  if (bitsPerSample != 16) return -1;
  int top = 0;
  if (data != nullptr) {
    const unsigned samples = length / 2;
    for (unsigned i = 0; i < samples; ++i) top = std::max(top, static_cast<int>(data[i]));
  }
  if (peak != nullptr) *peak = top;
  return top * 100 / 32767;
}

int CalcAudioLevel(const short* data, unsigned length, unsigned bitsPerSample) {
  return CalcAudioLevel(data, length, bitsPerSample, nullptr);
}

// ---- block store ----

CAudioBufQueue::CAudioBufQueue() : m_blocks(new CAudioBufMem[kBlocks]) {
  m_free.reserve(kBlocks);
  for (int i = 0; i < kBlocks; ++i) m_free.push_back(&m_blocks[i]);
}

// The first blocks are one array and the extra ones single objects, so they are freed differently.
// Blocks still in flight are freed as well, so nobody may be using one by now.
CAudioBufQueue::~CAudioBufQueue() {
  delete[] m_blocks;
  for (CAudioBufMem* block : m_extra) delete block;
}

CAudioBufMem* CAudioBufQueue::Take() {
  CSectionAutoLock hold(m_lock);
  if (!m_free.empty()) {
    CAudioBufMem* block = m_free.back();
    m_free.pop_back();
    return block;
  }
  // All ten are in flight: audio is not dropped for want of a block.
  auto* block = new (std::nothrow) CAudioBufMem;
  // Noted here only so that the destructor can free it. Once given back it joins the free list
  // like the others, so the store keeps the largest size it ever needed.
  if (block != nullptr) m_extra.push_back(block);
  return block;
}

// Each block must be given back once only: a second time would list it twice, and two captures
// would then write into the same buffer.
void CAudioBufQueue::Give(CAudioBufMem* block) {
  if (block == nullptr) return;
  CSectionAutoLock hold(m_lock);
  m_free.push_back(block);
}

size_t CAudioBufQueue::ExtraCount() {
  CSectionAutoLock hold(m_lock);
  return m_extra.size();
}

// ---- capture thread ----

CAudioCapThread::CAudioCapThread(CCaptureEnc* owner) : CThread(kThreadPriorityHighest), m_owner(owner) {
  ++g_liveThreads;
}

CAudioCapThread::~CAudioCapThread() { --g_liveThreads; }

int CAudioCapThread::LiveCount() { return g_liveThreads.load(); }

void CAudioCapThread::Run() {
  while (IsRunning()) {
    plat::ThreadMessage msg;
    const int got = plat::GetMessage(msg);
    if (got == plat::kGetMessageQuit) break;
    if (got != plat::kGetMessageOk || msg.message != kCapturedBlockMessage) continue;
    auto* block = reinterpret_cast<CAudioBufMem*>(msg.lParam);
    if (block == nullptr) continue;
    m_owner->OnCapturedData(block->payload, block->length, block->aux, block->kind, 0);
    // The buffer can be filled again from here on, so OnCapturedData must be done with the payload
    // when it returns. The block goes back whatever the result was, also when the sender has
    // already stopped.
    m_blocks.Give(block);
  }
}

// ---- the process-wide operations ----

CAudioCaptureEncodeSender* CreateAudioSender(const AVIOMediaDesc* desc) {
  if (desc == nullptr) return nullptr;
  CSectionAutoLock hold(AudioSendLock());
  for (const RegistryEntry& entry : Registry()) {
    // An equal request shares the existing sender. No reference is added here; Start does that.
    if (entry.desc == *desc) return entry.sender;
  }
  auto* sender = new (std::nothrow) CAudioCaptureEncodeSender(desc);
  if (sender != nullptr) Registry().push_back({*desc, sender});
  return sender;
}

size_t AudioSenderCount() {
  CSectionAutoLock hold(AudioSendLock());
  return Registry().size();
}

int PostAudioBlock(const void* data, int length, int aux, uint8_t kind, int) {
  if (kind != 2 || data == nullptr || length <= 0) return 0;
  // A block of exactly kPayloadBytes still fits. A longer one is dropped whole, not cut.
  if (length > CAudioBufMem::kPayloadBytes) {
    if (MevoLogOn()) MevoLog("PostAudioBlock: a block of %d bytes does not fit %d; dropped\n", length,
                             CAudioBufMem::kPayloadBytes);
    return 0;
  }
  // Held from reading the holder until the message is posted. Release clears the holder under this
  // lock before it deletes the thread, so the thread cannot go in between.
  CSectionAutoLock hold(HolderLock());
  CAudioCapThread* thread = g_holder;
  if (thread == nullptr) return 0;
  CAudioBufMem* block = thread->Blocks().Take();
  if (block == nullptr) return 0;
  std::memcpy(block->payload, data, static_cast<size_t>(length));
  block->length = length;
  block->kind = kind;
  block->aux = aux;
  // Once posted, the block belongs to the capture thread, which gives it back after use. If
  // posting fails nobody else will, so it is returned here.
  if (!plat::PostThreadMessage(thread->ThreadId(), kCapturedBlockMessage, static_cast<WPARAM>(length),
                               reinterpret_cast<LPARAM>(block))) {
    thread->Blocks().Give(block);
  }
  return 0;
}

// ---- the sender ----

CAudioCaptureEncodeSender::CAudioCaptureEncodeSender(const AVIOMediaDesc* desc)
    : m_descMedia(desc != nullptr ? desc->media : 13), m_desc(desc != nullptr ? *desc : AVIOMediaDesc{}) {}

CAudioCaptureEncodeSender::~CAudioCaptureEncodeSender() {
  delete m_processManager;
  delete m_encoder;
}

// Each piece is made only if it is missing, so a second Init on a shared sender keeps its encoder,
// thread and capture. A failure returns 1 and leaves what was already made for Release to free.
int CAudioCaptureEncodeSender::Init(const AVIOMediaDesc* desc, const void* format, CCaptureInitData* initData,
                                    int argument) {
  if (desc == nullptr) return 1;
  CSectionAutoLock hold(AudioSendLock());
  m_desc = *desc;
  if (m_encoder == nullptr) {
    m_encoder = new (std::nothrow) CEncodeSender(desc);
    if (m_encoder == nullptr) return 1;
  }
  if (m_encoder->Init(desc) != 0) return 1;
  m_mediaKind = m_encoder->GetCodecMediaKind();
  m_codecFormat = format != nullptr ? format : m_encoder->GetCodecFormat();
  if (m_encoder->GetFrameBytes(&m_frameBytes) != 0) return 1;

  // Each sender owns the thread it made; a second Init reuses it. Blocks go
  // to the newest sender's thread.
  if (m_thread == nullptr) {
    m_thread = new (std::nothrow) CAudioCapThread(this);
    if (m_thread == nullptr) return 1;
    if (!m_thread->StartAndWait()) {
      StopAndDelete(m_thread);
      return 1;
    }
  }
  {
    // Set only after StartAndWait succeeded, so blocks are posted only to a thread that has
    // started.
    CSectionAutoLock holder(HolderLock());
    g_holder = m_thread;
  }
  {
    CSectionAutoLock state(m_stateLock);
    m_stopped = false;
  }
  SetAudioBlockFunction(&PostAudioBlock);

  if (m_processManager == nullptr) {
    m_processManager = new (std::nothrow) CCaptureBufferProcessManager(1);
    if (m_processManager == nullptr) return 1;
  }
  if (m_encoder->GetCaptureFormat(&m_captureFormat) != 0) return 1;
  // Made last, because it needs the encoder's formats and frame size, and because its blocks need
  // a holder to go to.
  if (m_capture == nullptr) {
    m_capture = CCaptureManager::Instance()->GetUnion(&m_desc, m_codecFormat, initData, m_captureFormat,
                                                      &PostAudioBlock, this, m_frameBytes, argument);
    if (m_capture == nullptr) return 1;
  }
  return 0;
}

int CAudioCaptureEncodeSender::Start(const int* deviceIndex) {
  CSectionAutoLock hold(AudioSendLock());
  // Counted before the device is tried, so each Start needs its Release even if it returned an
  // error. AddRef takes the send lock again while it is held here, so that lock must be
  // re-entrant.
  AddRef();
  return m_capture != nullptr ? m_capture->StartAll(deviceIndex) : 1;
}

int CAudioCaptureEncodeSender::AddRef() {
  CSectionAutoLock hold(AudioSendLock());
  return ++m_refCount;
}

// Only lowers the count, stopping at 0. Unlike Release, it neither stops the capture nor deletes
// the sender.
int CAudioCaptureEncodeSender::DecRef() {
  CSectionAutoLock hold(AudioSendLock());
  if (m_refCount > 0) --m_refCount;
  return m_refCount;
}

// Drops one reference and stops the capture once. When none is left, the sender frees its parts,
// leaves the registry and deletes itself, so the caller must not touch it afterwards. A call with
// the count already at 0 takes the same path, which is how a sender that was never started is
// disposed of.
int CAudioCaptureEncodeSender::Release() {
  CAudioCapThread* thread = nullptr;
  {
    CSectionAutoLock send(AudioSendLock());
    // OnCapturedData holds this lock while it encodes, so the encoder cannot be deleted in the
    // middle of a block.
    CSectionAutoLock state(m_stateLock);
    if (m_refCount > 0) --m_refCount;
    if (m_refCount == 0) {
      delete m_processManager;
      m_processManager = nullptr;
      delete m_encoder;
      m_encoder = nullptr;
    }
    if (m_capture != nullptr) {
      m_capture->StopAll();
      if (m_capture->GetRefCount() == 0) {
        // Deleting the union stops its device: no block comes from it once
        // that returned.
        CCaptureManager::Instance()->RemoveUnion(m_capture);
        delete m_capture;
        m_capture = nullptr;
      }
    }
    if (m_refCount > 0) return 0;

    m_stopped = true;
    {
      // Taken only after the capture was stopped: a device thread inside PostAudioBlock needs this
      // lock to finish, and waiting for it with the lock held would hang.
      CSectionAutoLock holder(HolderLock());
      // A newer sender may be the holder by now, and its thread must keep getting blocks.
      if (g_holder == m_thread) g_holder = nullptr;
    }
    auto& registry = Registry();
    registry.erase(std::remove_if(registry.begin(), registry.end(),
                                  [this](const RegistryEntry& entry) { return entry.sender == this; }),
                   registry.end());
    thread = m_thread;
    m_thread = nullptr;
  }
  // The thread takes the state lock for every block: it is stopped with no
  // lock held. A thread that would not end still runs on this sender, which
  // is then kept rather than freed under it.
  if (!StopAndDelete(thread)) return 0;
  delete this;
  return 0;
}

int CAudioCaptureEncodeSender::OnCapturedData(const void* data, int length, int, uint8_t kind, int) {
  CSectionAutoLock hold(m_stateLock);
  // Blocks queued before the last Release can still arrive here; they are refused without touching
  // the deleted encoder.
  if (m_stopped || m_encoder == nullptr) return 1;
  int peak = 0;
  const int level =
      CalcAudioLevel(static_cast<const short*>(data), length > 0 ? static_cast<unsigned>(length) : 0, 16, &peak);
  const AudioPreviewCallback preview = g_preview.load();
  // The preview gets no samples: the data is null and the size argument carries the level. It runs
  // with the state lock held, so the callback must not wait for a thread that is releasing this
  // sender.
  if (preview != nullptr && kind == 2) preview(nullptr, level, 2);
  m_encoder->Encode(data, length > 0 ? static_cast<uint32_t>(length) : 0, level);
  return 0;
}

}  // namespace mevo
