#include "avengine/pipeline/VDecodePlay.h"

#include <algorithm>
#include <atomic>
#include <mutex>
#include <new>
#include <vector>

#include "avengine/devices/ChannelAVShow.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/session/CacheMem.h"
#include "avengine/session/MevoLog.h"
#include "platform/core/Tick.h"
#include "platform/sys/Thread.h"

namespace mevo {
namespace {

struct Entry {
  AVIOMediaDesc desc;
  CVDecodePlay* play;
};

// Never destroyed: objects torn down while the library unloads may still
// take the lock.
CSectionLock& VideoDecodePlayLock() {
  static CSectionLock* lock = new CSectionLock;
  return *lock;
}

std::vector<Entry>& Registry() {
  static std::vector<Entry>* registry = new std::vector<Entry>;
  return *registry;
}

bool Unregister(const CDecodePlay* play) {
  std::vector<Entry>& registry = Registry();
  for (auto it = registry.begin(); it != registry.end(); ++it) {
    if (it->play == play) {
      registry.erase(it);
      return true;
    }
  }
  return false;
}

// The player tells streams apart by an int; a pointer does not fit one.
int NextOwner() {
  static std::atomic<int> next{1};
  return next.fetch_add(1, std::memory_order_relaxed);
}

constexpr int kHeaderBytes = 13;
// The receive buffer plays every complete frame in number order.
constexpr int kPlayEveryFrame = 1;

// The process-wide stopper.
std::mutex g_stopperMutex;
CStopDecPlayThread* g_stopper = nullptr;

}  // namespace

CVDecodePlay::CVDecodePlay(const AVIOMediaDesc& desc) : m_desc(desc), m_owner(NextOwner()) {}

CVDecodePlay::~CVDecodePlay() {
  IPackBufferBase* pack = nullptr;
  {
    CSectionAutoLock hold(VideoDecodePlayLock());
    Unregister(this);
    // From here on a frame the notify thread still hands over is dropped.
    m_closing = true;
    if (m_player != nullptr) m_player->Stop(m_owner);
    pack = m_pack;
    m_pack = nullptr;
  }
  // The pack buffer's notify thread may be waiting for the lock in
  // OnPackedFrame: it is stopped without the lock held.
  if (pack != nullptr) pack->Release();
  CSectionAutoLock hold(VideoDecodePlayLock());
  if (m_player != nullptr) m_player->Release();
  if (m_codec != nullptr) m_codec->Release();
  if (m_header != nullptr) m_header->Release();
  m_player = nullptr;
  m_codec = nullptr;
  m_header = nullptr;
}

int CVDecodePlay::OnReceivedData(uint8_t* packet, int length) {
  // The header is rewritten in place: nothing shorter than it is touched.
  if (packet == nullptr || length < kHeaderBytes) return 0;
  CSectionAutoLock hold(VideoDecodePlayLock());
  if (m_closing || m_header == nullptr || m_pack == nullptr) return 0;
  int outLength = length;
  if (m_header->ReadHeader(packet, length, 0, &outLength) != 0) return 0;
  m_pack->Unpack(packet, length, 0, 0);
  return 0;
}

int CVDecodePlay::Init(const AVIOMediaDesc* desc, ChannelAVShowBase* show) {
  if (desc == nullptr) return 1;
  CSectionAutoLock hold(VideoDecodePlayLock());
  CAVIOFactoryManager* factories = CAVIOFactoryManager::Instance();
  if (m_codec == nullptr) {
    m_codec = factories->CreateCodec(desc->codec, desc->source);
    if (m_codec == nullptr) return 1;
    if (m_codec->SelectFormat(desc->flag) != 0) return 1;
    if (m_codec->InitDecoder() != 0) return 1;
  }
  if (m_pack == nullptr) {
    m_pack = factories->CreatePackBuffer(desc->codec, desc->source);
    if (m_pack == nullptr) return 1;
    m_pack->SetFrameCallback(&CVDecodePlay::FrameReady, this);
    int previous = 0;
    m_pack->SkipMode(&previous, kPlayEveryFrame);
  }
  if (m_header == nullptr) {
    m_header = factories->CreateRtp(desc->codec, desc->source);
    if (m_header == nullptr) return 1;
  }
  return Open(show);
}

int CVDecodePlay::Open(ChannelAVShowBase* show) {
  CSectionAutoLock hold(VideoDecodePlayLock());
  if (m_player == nullptr) {
    m_player = CAVIOFactoryManager::Instance()->CreatePlayer(kMediaVideo);
    if (m_player == nullptr) return 1;
  }
  m_player->SetTarget(reinterpret_cast<intptr_t>(show));
  m_player->Open(m_codec != nullptr ? m_codec->GetCurrentFormat() : nullptr);
  return 0;
}

int CVDecodePlay::Start(const int* deviceIndex) {
  CSectionAutoLock hold(VideoDecodePlayLock());
  if (m_player == nullptr) return 0;
  PlayStartRecord record;
  record.kind = 3;
  record.device = deviceIndex != nullptr ? *deviceIndex : -1;
  record.data = m_codec != nullptr ? m_codec->GetCurrentFormat() : nullptr;
  m_player->Start(&record, m_owner);
  return 0;
}

int CVDecodePlay::Stop() {
  CSectionAutoLock hold(VideoDecodePlayLock());
  if (m_player != nullptr) m_player->Stop(m_owner);
  return 0;
}

void CVDecodePlay::FrameReady(const uint8_t* frame, int length, void* user) {
  static_cast<CVDecodePlay*>(user)->OnPackedFrame(frame, length);
}

int CVDecodePlay::OnPackedFrame(const uint8_t* frame, int length) {
  CSectionAutoLock hold(VideoDecodePlayLock());
  if (m_closing || m_codec == nullptr) return 0;
  const int raw = m_codec->GetRawFrameSize();
  if (raw <= 0) return 1;
  CCacheMemBase* block = nullptr;
  if (raw <= kSmallPictureBytes) {
    block = new CVideoPlayMem160;
  } else if (raw <= kLargePictureBytes) {
    block = new CVideoPlayMem320;
  } else {
    return 1;
  }
  if (block == nullptr) {
    if (MevoLogOn()) MevoLog("pCacheMem == NULL, %s   %d datalen = %d\n", ".\\VDecodePlay", 0, length);
    return 1;
  }
  int pictureLength = raw;
  const int decoded = m_codec->Decode(frame, length < 0 ? 0 : length, block->GetData(), &pictureLength);
  // Only a whole picture of the codec's size is painted.
  if (decoded != 1 || pictureLength != raw) {
    delete block;
    return 0;
  }
  if (m_player != nullptr) m_player->Play(block->GetData(), pictureLength, m_owner);
  delete block;
  return 0;
}

// ---- registry ----

CVDecodePlay* CreateVideoDecodePlay(const AVIOMediaDesc* desc) {
  if (desc == nullptr) return nullptr;
  CSectionAutoLock hold(VideoDecodePlayLock());
  CVDecodePlay* play = new (std::nothrow) CVDecodePlay(*desc);
  if (play == nullptr) return nullptr;
  Registry().push_back({*desc, play});
  return play;
}

int ReleaseVideoDecodePlay(CDecodePlay* play) {
  if (play == nullptr) return 1;
  {
    CSectionAutoLock hold(VideoDecodePlayLock());
    // Only pointers the registry holds are looked at.
    bool found = false;
    for (const Entry& entry : Registry()) found = found || entry.play == play;
    if (!found || play->GetMediaKind() != kMediaVideo) return 1;
    Unregister(play);
    // Nothing is painted once the release returned, so the caller may let
    // its painter go while the object waits for the stopper.
    static_cast<CVDecodePlay*>(play)->m_closing = true;
  }
  CStopDecPlayThread* stopper = CStopDecPlayThread::Instance();
  if (stopper != nullptr) {
    stopper->Add(play);
  } else {
    // No stopper can be had: the object is stopped and deleted here.
    StopAndDeleteDecodePlay(play);
  }
  return 0;
}

size_t VideoDecodePlayCount() {
  CSectionAutoLock hold(VideoDecodePlayLock());
  return Registry().size();
}

// ---- stopper ----

void StopAndDeleteDecodePlay(CDecodePlay* play) {
  if (play == nullptr) return;
  const uint8_t kind = play->GetMediaKind();
  if (kind == kMediaVideo || kind == kMediaAudio) play->Stop();
  delete play;
}

CStopDecPlayThread::CStopDecPlayThread() : CThread(kThreadPriorityNormal) {}

CStopDecPlayThread::~CStopDecPlayThread() { StopQueued(); }

void CStopDecPlayThread::Add(CDecodePlay* play) {
  if (play == nullptr) return;
  CSectionAutoLock hold(m_queueLock);
  m_queue.push_back(play);
}

size_t CStopDecPlayThread::Queued() {
  CSectionAutoLock hold(m_queueLock);
  return m_queue.size();
}

CDecodePlay* CStopDecPlayThread::TakeFirst() {
  CSectionAutoLock hold(m_queueLock);
  if (m_queue.empty()) return nullptr;
  CDecodePlay* play = m_queue.front();
  m_queue.pop_front();
  return play;
}

void CStopDecPlayThread::StopQueued() {
  while (CDecodePlay* play = TakeFirst()) StopAndDeleteDecodePlay(play);
}

void CStopDecPlayThread::Run() {
  // The pause between two objects runs on the engine's tick, so a test on
  // the test clock decides when it has passed.
  constexpr DWORD kPeriod = static_cast<DWORD>(kPeriodMs);
  DWORD last = plat::TickCount();
  while (IsRunning()) {
    const DWORD elapsed = plat::TickElapsed(last, plat::TickCount());
    DWORD wait = elapsed >= kPeriod ? 0 : kPeriod - elapsed;
    // The test clock does not move while this thread sleeps: look again soon.
    if (plat::TestClock::Installed()) wait = std::min<DWORD>(wait, 1);
    plat::ThreadMessage msg;
    const int got = plat::GetMessage(msg, wait);
    if (got == plat::kGetMessageQuit) break;
    if (got != plat::kGetMessageTimeout) continue;
    if (plat::TickElapsed(last, plat::TickCount()) < kPeriod) continue;
    last = plat::TickCount();
    // Stopped and deleted outside the queue's lock: a release never waits
    // for a stop.
    StopAndDeleteDecodePlay(TakeFirst());
  }
}

CStopDecPlayThread* CStopDecPlayThread::Instance() {
  std::lock_guard<std::mutex> hold(g_stopperMutex);
  if (g_stopper == nullptr) {
    auto* stopper = new (std::nothrow) CStopDecPlayThread;
    if (stopper == nullptr) return nullptr;
    if (!stopper->StartAndWait()) {
      delete stopper;
      return nullptr;
    }
    g_stopper = stopper;
  }
  return g_stopper;
}

void CStopDecPlayThread::Shutdown() {
  CStopDecPlayThread* stopper = nullptr;
  {
    std::lock_guard<std::mutex> hold(g_stopperMutex);
    stopper = g_stopper;
    g_stopper = nullptr;
  }
  if (stopper == nullptr) return;
  // What is still queued is stopped and deleted rather than left behind.
  stopper->StopQueued();
  StopAndDelete(stopper);
}

bool CStopDecPlayThread::Exists() {
  std::lock_guard<std::mutex> hold(g_stopperMutex);
  return g_stopper != nullptr;
}

}  // namespace mevo
