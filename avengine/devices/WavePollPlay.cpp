/*
 * Plays audio through streams found by owner id in one registry. Open creates the registry; Start,
 * Stop and Play only look it up. Start creates the stream, where the record's kind selects decoded
 * blocks or a looped sound, and then opens the device. A block passes from Play through the
 * registry to the stream, which posts it to its notify thread for the player; ownership moves
 * along with it. The registry holds its lock while it works on a registered stream, so that no
 * other call can delete the stream meanwhile.
 */
#include "avengine/devices/WavePollPlay.h"

#include <cstring>
#include <new>

#include "avengine/devices/CodecBase.h"
#include "platform/com/Com.h"
#include "avengine/session/CacheMem.h"
#include "platform/sys/Sync.h"

namespace mevo {
namespace {

CWavePollPlayFactory g_wavePollPlayFactory;

std::atomic<CDSSoundManager*> g_manager{nullptr};

// Blocks travel as bare pointers and are deleted as CCacheMemBase, so the pointer given to Play
// must be that of such an object, allocated with new.
void ReleaseBlock(LPARAM block) { delete reinterpret_cast<CCacheMemBase*>(block); }

}  // namespace

// ---- threads ----

void CSoundPlayStreamNotify::Run() {
  plat::ThreadMessage msg;
  for (;;) {
    const int got = plat::GetMessage(msg, INFINITE);
    if (got == plat::kGetMessageQuit) break;
    if (got == plat::kGetMessageOk && msg.message == kPlayBlockMessage) {
      m_stream.m_player.Play(reinterpret_cast<void*>(msg.lParam), static_cast<int>(msg.wParam));
    }
  }
  // Blocks still waiting are ours to release: nobody else will see them.
  while (plat::PeekMessage(msg, true)) {
    if (msg.message == kPlayBlockMessage) ReleaseBlock(msg.lParam);
  }
}

void CSndPlayThread::Run() {
  while (IsRunning()) {
    m_stream.Refill(this);
    // The 300 ms pause is slept in 30 steps of 10 ms, so that a stop request is noticed after
    // about one step and not after the whole pause.
    for (DWORD waited = 0; waited < kRefillPeriodMs && IsRunning(); waited += 10) plat::Sleep(10);
  }
}

// ---- stream ----

CSoundPlayStream::~CSoundPlayStream() {
  // Both threads use m_player, so they have to end before it is closed.
  StopAndDelete(m_refill);
  StopAndDelete(m_notify);
  m_player.Close();
}

int CSoundPlayStream::SetFormat(const PlayStartRecord* record) {
  if (!record) return 1;
  if (record->kind == 3) {
    WAVEFORMATEX format;
    format.wFormatTag = WAVE_FORMAT_PCM;
    if (record->data) {
      const CodecFormatSide& side = static_cast<const CodecFormat*>(record->data)->decode;
      format.nChannels = side.channels;
      format.nSamplesPerSec = side.samplesPerSec;
      format.wBitsPerSample = side.bitsPerSample;
      format.nBlockAlign = static_cast<WORD>(format.nChannels * format.wBitsPerSample / 8);
      format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
    }
    m_player.SetFormat(format);
    m_streamMode = true;
  } else if (record->kind == 1) {
    m_player.OpenWaveFile(record);
    m_streamMode = false;
  }
  m_player.Close();
  return 0;
}

int CSoundPlayStream::Start(const PlayStartRecord* record) {
  if (!m_notify) {
    m_notify = new (std::nothrow) CSoundPlayStreamNotify(*this);
    if (m_notify) m_notify->StartAndWait();
  }
  m_player.Close();
  int device = -1;
  // An index outside the present outputs is passed on as -1: with two devices, 1 stays 1 and 2
  // becomes -1.
  if (record && record->device >= 0 && static_cast<UINT>(record->device) < waveOutGetNumDevs()) {
    device = record->device;
  }
  if (!m_player.Open(device)) {
    m_player.Close();
    return 0;
  }
  // Only a looped sound needs this thread, and it starts after Open because its first pass begins
  // at once.
  if (!m_streamMode && !m_refill) {
    m_refill = new (std::nothrow) CSndPlayThread(*this);
    if (m_refill) m_refill->Start();
  }
  return 0;
}

int CSoundPlayStream::PostBuffer(void* block, int length) {
  // Without a notify thread the id is 0 and the block is released here. Once the post succeeds,
  // the block belongs to the notify thread and must not be touched.
  const DWORD thread = m_notify ? m_notify->ThreadId() : 0;
  if (thread == 0 || !plat::PostThreadMessage(thread, kPlayBlockMessage, static_cast<WPARAM>(length),
                                              reinterpret_cast<LPARAM>(block))) {
    ReleaseBlock(reinterpret_cast<LPARAM>(block));
  }
  return 0;
}

int CSoundPlayStream::StopRefill() {
  StopAndDelete(m_refill);
  return 0;
}

int CSoundPlayStream::Refill(const CThread* thread) { return m_player.PlayFile(thread); }

// ---- registry ----

CDSSoundManager* CDSSoundManager::Instance() {
  // The static's initialiser runs once even when threads race here, and it stores the pointer only
  // after the registry is built, so Existing gives null or a finished object.
  static CDSSoundManager* const manager = [] {
    auto* made = new CDSSoundManager;
    g_manager.store(made);
    return made;
  }();
  return manager;
}

CDSSoundManager* CDSSoundManager::Existing() { return g_manager.load(); }

int CDSSoundManager::CreateStream(const PlayStartRecord* record, CSoundPlayStream** stream, int owner) {
  auto* made = new (std::nothrow) CSoundPlayStream;
  if (!made) return E_OUTOFMEMORY;
  made->SetFormat(record);
  {
    std::lock_guard<std::recursive_mutex> hold(m_lock);
    m_entries.push_back({made, owner});
  }
  if (stream) *stream = made;
  return 0;
}

CSoundPlayStream* CDSSoundManager::FindLocked(int owner) {
  // The first match wins. CreateStream does not look for duplicates, so a second stream under the
  // same id would stay hidden behind the first until RemoveStream took that one away.
  for (const Entry& e : m_entries) {
    if (e.owner == owner) return e.stream;
  }
  return nullptr;
}

CSoundPlayStream* CDSSoundManager::FindStream(int owner) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  return FindLocked(owner);
}

int CDSSoundManager::StartStream(const PlayStartRecord* record, int owner) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CSoundPlayStream* stream = FindLocked(owner);
  return stream ? stream->Start(record) : 1;
}

int CDSSoundManager::PostBuffer(int owner, void* block, int length) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CSoundPlayStream* stream = FindLocked(owner);
  if (!stream) {
    // Nobody will play it; it is ours now.
    ReleaseBlock(reinterpret_cast<LPARAM>(block));
    return 1;
  }
  return stream->PostBuffer(block, length);
}

int CDSSoundManager::StopStream(int owner) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  CSoundPlayStream* stream = FindLocked(owner);
  return stream ? stream->StopRefill() : 1;
}

void CDSSoundManager::RemoveStream(int owner) {
  std::lock_guard<std::recursive_mutex> hold(m_lock);
  for (auto it = m_entries.begin(); it != m_entries.end(); ++it) {
    if (it->owner != owner) continue;
    // Copied out first, because erase invalidates the iterator. The delete ends the stream's
    // threads with the lock still held, so calls for other owners wait meanwhile.
    CSoundPlayStream* stream = it->stream;
    m_entries.erase(it);
    delete stream;
    return;
  }
}

// ---- front ----

int CWavePollPlay::Open(const void*) {
  CDSSoundManager::Instance();
  return 0;
}

int CWavePollPlay::Start(const PlayStartRecord* record, int owner) {
  CDSSoundManager* manager = CDSSoundManager::Existing();
  if (!manager) return 0;
  manager->CreateStream(record, nullptr, owner);
  manager->StartStream(record, owner);
  return 0;
}

int CWavePollPlay::Stop(int owner) {
  CDSSoundManager* manager = CDSSoundManager::Existing();
  if (!manager) return 0;
  manager->StopStream(owner);
  manager->RemoveStream(owner);
  return 0;
}

// Takes over the block on every path: it is queued, or released when there is no registry, stream
// or notify thread. The result is 1 in each case, so it does not tell whether the block was
// queued.
int CWavePollPlay::Play(void* data, int length, int owner) {
  CDSSoundManager* manager = CDSSoundManager::Existing();
  if (!manager) {
    ReleaseBlock(reinterpret_cast<LPARAM>(data));
    return 1;
  }
  manager->PostBuffer(owner, data, length);
  return 1;
}

AVDeviceListBlock* CWavePollPlay::EnumDevices() {
  static AVDeviceListBlock block;
  static std::mutex lock;
  // Guards the filling of the shared block. A later call rewrites it, so a caller that keeps the
  // names must copy them.
  std::lock_guard<std::mutex> hold(lock);
  const UINT count = waveOutGetNumDevs();
  if (count == 0) return nullptr;
  const UINT listed = count < static_cast<UINT>(kDeviceListSlots) ? count : static_cast<UINT>(kDeviceListSlots);
  std::memset(block.names, 0, sizeof block.names);
  for (UINT i = 0; i < listed; ++i) {
    WAVEOUTCAPS caps;
    if (waveOutGetDevCaps(i, &caps, sizeof caps) != MMSYSERR_NOERROR) continue;
    const size_t n = strnlen(caps.szPname, sizeof caps.szPname);
    // The copy stops one byte short of the slot size, so a zero from the memset ends even a cut
    // name.
    std::memcpy(block.names[i], caps.szPname, n < kDeviceNameSlotSize - 1 ? n : kDeviceNameSlotSize - 1);
  }
  // The count never promises more names than the block holds.
  block.count = static_cast<int32_t>(listed);
  return &block;
}

// ---- factory ----

IAVPlayBase* CWavePollPlayFactory::CreateInstance(int) { return new (std::nothrow) CWavePollPlay; }

int CWavePollPlayFactory::GetInfo(AVIOModule* module) {
  if (!module) return 1;
  module->key[0] = 2;
  module->key[1] = 2;
  module->key[2] = 3;
  module->revision = 2;
  module->factory = this;
  module->extra = nullptr;
  module->name = "Wave Poll Play";
  return 0;
}

int WavePollPlayModuleInit(AVIOModule* module) { return g_wavePollPlayFactory.GetInfo(module); }

}  // namespace mevo
