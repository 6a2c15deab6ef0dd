/*
 * Runs frames through one effect object or hands them on untouched, and lists the live processes.
 * CreateMediaProcess builds a process, lets Setup fetch and configure the effect, and lists the
 * process only when that worked. Transform then decides by the effect id whether to give back the
 * caller's own pointer or to call the effect. The list and its lock are shared process-wide, while
 * the members of a process are used without a lock of their own.
 */
#include "avengine/pipeline/MediaProcess.h"

#include <algorithm>
#include <new>
#include <vector>

#include "avengine/devices/SectionLock.h"
#include "avengine/pipeline/FactoryManager.h"

namespace mevo {
namespace {

// The registry and its lock, made on first use. The lock covers creation,
// registration and removal only. Never destroyed: owners that go while the
// library unloads still take their processes off.
CSectionLock& RegistryLock() {
  static CSectionLock* const lock = new CSectionLock;
  return *lock;
}

// The reference is to be used only while RegistryLock is held, since the vector does no locking
// itself.
std::vector<CMediaProcess*>& Registry() {
  static std::vector<CMediaProcess*>* const processes = new std::vector<CMediaProcess*>;
  return *processes;
}

}  // namespace

CMediaProcess::CMediaProcess(MediaProcessOutput output, void* userData) : m_output(output), m_userData(userData) {}

CMediaProcess::~CMediaProcess() {
  if (m_effect) m_effect->Release();
}

int CMediaProcess::Setup(const AVIOMediaDesc* media, const AVIOMediaDesc* effect, const CodecMediaType* in,
                         const CodecMediaType* out, int option) {
  if (!media || !effect) return 1;
  m_mediaKind = media->media;
  m_effectId = effect->media;
  if (m_effectId == kPassThrough || m_effect) return 0;
  IMediaEffectBase* made = CAVIOFactoryManager::Instance()->CreateEffect(m_mediaKind, m_effectId);
  if (!made) return 1;
  if (made->SetFormats(in, out, option) != 0) {
    // m_effect is set only once the formats are accepted, so a refused effect is released here and
    // the destructor finds nothing to release.
    made->Release();
    return 1;
  }
  m_effect = made;
  return 0;
}

int CMediaProcess::Transform(const uint8_t* data, int length, const uint8_t** out, unsigned* outLength,
                             int reserved) {
  // Nothing is copied: the result is the caller's own pointer and lasts only as long as data does.
  // out is required here, outLength may be null.
  if (m_effectId == kPassThrough) {
    if (!out) return 1;
    *out = data;
    if (outLength) *outLength = static_cast<unsigned>(length);
    return 0;
  }
  return m_effect ? m_effect->Process(data, length, out, outLength, reserved) : 1;
}

// Has no pass-through branch: a process that was only ever set up as pass-through has no effect
// object and gets 1 here, where Transform would return the frame.
int CMediaProcess::Process(const uint8_t* data, int length, const uint8_t** out, unsigned* outLength,
                           int reserved) {
  return m_effect ? m_effect->Process(data, length, out, outLength, reserved) : 1;
}

int CMediaProcess::ReleaseOutput(uint32_t value) { return m_effect ? m_effect->Reserved(value) : 1; }

int CMediaProcess::Overlay(uint8_t* picture, const uint8_t* overlay) {
  return m_effect ? m_effect->Overlay(picture, overlay) : 1;
}

int CMediaProcess::SetOverlay(int a, int b, int c, int d, int e, int f, int g) {
  return m_effect ? m_effect->SetOverlay(a, b, c, d, e, f, g) : 1;
}

int CMediaProcess::SetFormats(const CodecMediaType* in, const CodecMediaType* out, int option) {
  return m_effect ? m_effect->SetFormats(in, out, option) : 1;
}

CMediaProcess* CreateMediaProcess(const CodecMediaType* in, const CodecMediaType* out, const AVIOMediaDesc* media,
                                  const AVIOMediaDesc* effect, MediaProcessOutput output, void* userData,
                                  int option) {
  // Held across Setup as well, so the factory call and the effect's SetFormats run under the
  // registry lock.
  CSectionAutoLock hold(RegistryLock());
  auto* process = new (std::nothrow) CMediaProcess(output, userData);
  if (!process) return nullptr;
  if (process->Setup(media, effect, in, out, option) != 0) {
    delete process;
    return nullptr;
  }
  try {
    Registry().push_back(process);
  } catch (const std::bad_alloc&) {
    // A push_back that throws leaves the list as it was, so deleting the process, which also
    // releases its effect, undoes everything.
    delete process;
    return nullptr;
  }
  return process;
}

int RemoveMediaProcess(CMediaProcess* process) {
  CSectionAutoLock hold(RegistryLock());
  std::vector<CMediaProcess*>& processes = Registry();
  const auto it = std::find(processes.begin(), processes.end(), process);
  if (!process || it == processes.end()) return 1;
  processes.erase(it);
  return 0;
}

size_t MediaProcessCount() {
  CSectionAutoLock hold(RegistryLock());
  return Registry().size();
}

}  // namespace mevo
