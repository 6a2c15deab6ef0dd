#include "plugins/taps/AudioOutput.h"

#include <cstring>

#include "platform/sys/FileMapping.h"
#include "plugins/taps/TapShared.h"

namespace taps {

namespace {
// Counts offered chunks for the whole process: 0, 1, ... 256, 0, ...
DWORD g_chunkCounter = 0;
}  // namespace

COutputData::COutputData() : m_lock(kAudioLockName) {}

COutputData::~COutputData() {
  if (m_view) UnmapViewOfFile(m_view);
  if (m_mapping) plat::CloseFileMapping(m_mapping);
}

bool COutputData::Open() {
  if (m_view) return true;
  m_mapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kAudioMemBytes, kAudioMemName);
  if (!m_mapping) return false;
  m_view = static_cast<BYTE*>(MapViewOfFile(m_mapping, FILE_MAP_ALL_ACCESS, 0, 0, kAudioMemBytes));
  if (!m_view) {
    plat::CloseFileMapping(m_mapping);
    m_mapping = nullptr;
  }
  return m_view != nullptr;
}

void COutputData::WriteChunk(const BYTE* bytes, DWORD length) {
  if (!m_view || !bytes) return;
  const DWORD got = m_lock.Lock(kLockWaitMs);
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) return;  // the reader holds it too long: dropped
  StoreU32(m_view, kAudioChunkCounterOffset, g_chunkCounter);
  g_chunkCounter = g_chunkCounter >= kVideoSequenceWrap ? 0 : g_chunkCounter + 1;
  const DWORD count = LoadU32(m_view, kAudioCountOffset);
  // The test on Count keeps the data inside the memory whatever a reader wrote there.
  if (m_view[kAudioBusyOffset] == 0 && count + static_cast<uint64_t>(length) < kAudioCountLimit &&
      kAudioDataOffset + count + static_cast<uint64_t>(length) <= kAudioMemBytes) {
    std::memcpy(m_view + kAudioDataOffset + count, bytes, length);
    StoreU32(m_view, kAudioCountOffset, count + length);
  }
  m_lock.Unlock();
}

}  // namespace taps
