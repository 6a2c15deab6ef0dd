/*
 * Feeds converted audio to a reader through named shared memory. Write puts bytes into a private
 * ring, takes whole chunks out, scales them in place and passes each to WriteChunk, which appends
 * it under the named mutex. Open has to succeed first, or chunks are dropped silently. The ring
 * has a lock of its own but m_taken has none, so Write expects one caller at a time.
 */
#include "plugins/taps/AudioOutput.h"

#include <cmath>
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
  // The counter moves on even when the chunk then finds no room, but not when the lock was never
  // obtained.
  StoreU32(m_view, kAudioChunkCounterOffset, g_chunkCounter);
  g_chunkCounter = g_chunkCounter >= kVideoSequenceWrap ? 0 : g_chunkCounter + 1;
  // The sums below are made in 64 bits: a count of 0xFFFFFFFF plus 2560 would wrap to 2559 in 32
  // bits and pass the test.
  const DWORD count = LoadU32(m_view, kAudioCountOffset);
  // The test on Count keeps the data inside the memory whatever a reader wrote there.
  if (m_view[kAudioBusyOffset] == 0 && count + static_cast<uint64_t>(length) < kAudioCountLimit &&
      kAudioDataOffset + count + static_cast<uint64_t>(length) <= kAudioMemBytes) {
    std::memcpy(m_view + kAudioDataOffset + count, bytes, length);
    StoreU32(m_view, kAudioCountOffset, count + length);
  }
  m_lock.Unlock();
}

void COutputData::Write(const BYTE* bytes, DWORD length) {
  if (bytes && length) m_ring.Put(bytes, length);
  const DWORD taken = m_ring.Get(m_taken);
  for (DWORD i = 0; i + 1 < taken; i += 2) {
    int16_t s;
    std::memcpy(&s, m_taken + i, 2);
    // Truncation is toward zero, so -3 at gain 0.5 gives -1. Clamping comes before the cast, which
    // could not hold a larger value.
    double v = std::trunc(m_gain * s);
    v = v < -32768.0 ? -32768.0 : (v > 32767.0 ? 32767.0 : v);
    const int16_t o = static_cast<int16_t>(v);
    std::memcpy(m_taken + i, &o, 2);
  }
  for (DWORD at = 0; at + CSoundBuf::kChunk <= taken; at += CSoundBuf::kChunk) WriteChunk(m_taken + at, CSoundBuf::kChunk);
}

void CSoundBuf::ResetIfDamaged() {
  // Below -1 is damage; so is an index past the ring, which would be written
  // or read outside it.
  if (m_read < -1 || m_write < -1 || m_read >= kSize || m_write >= kSize) {
    m_read = -1;
    m_write = 0;
  }
}

void CSoundBuf::Put(const BYTE* bytes, DWORD length) {
  std::lock_guard<std::mutex> lock(m_lock);
  ResetIfDamaged();
  if (m_write == -1 || !bytes) return;
  const DWORD free = m_read == -1 ? kSize : static_cast<DWORD>((m_read - m_write + kSize) % kSize);
  const DWORD n = length < free ? length : free;
  if (n == 0) return;
  // The copy splits at the ring's end. With read 2560 and write 10240, 5120 bytes are free: 2560
  // go to the end and 2560 to the start. The write index then meets the read index and becomes -1,
  // meaning full.
  const DWORD first = n < static_cast<DWORD>(kSize - m_write) ? n : static_cast<DWORD>(kSize - m_write);
  std::memcpy(m_ring + m_write, bytes, first);
  std::memcpy(m_ring, bytes + first, n - first);
  const int oldWrite = m_write;
  m_write = static_cast<int>((m_write + n) % kSize);
  if (m_read == -1) m_read = oldWrite;
  if (m_write == m_read) m_write = -1;
}

DWORD CSoundBuf::Get(BYTE* buffer) {
  std::lock_guard<std::mutex> lock(m_lock);
  ResetIfDamaged();
  if (m_read == -1 || !buffer) return 0;
  // One byte less than full makes the division give four chunks, not five; the remaining 2560
  // bytes wait for the next call.
  const DWORD held = m_write == -1 ? kSize - 1 : static_cast<DWORD>((m_write - m_read + kSize) % kSize);
  const DWORD n = held / kChunk * kChunk;
  if (n == 0) return 0;
  const DWORD first = n < static_cast<DWORD>(kSize - m_read) ? n : static_cast<DWORD>(kSize - m_read);
  std::memcpy(buffer, m_ring + m_read, first);
  std::memcpy(buffer + first, m_ring, n - first);
  const int oldRead = m_read;
  m_read = static_cast<int>((m_read + n) % kSize);
  if (m_write == -1) m_write = oldRead;
  if (m_read == m_write) m_read = -1;
  return n;
}

}  // namespace taps
