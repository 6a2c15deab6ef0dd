/*
 * Gives its users in this process one common, counted reader of the audio tap's shared memory.
 * Poll appends new bytes from that memory to m_buffer and Read takes them from the front, so each
 * byte is handed out once, in order. Poll takes m_lock before m_bufferLock and Read takes only the
 * second, so the two cannot deadlock.
 */
#include "plugins/mediaplayer/AVInputFromPlayer.h"

#include <algorithm>
#include <cstring>

#include "platform/sys/FileMapping.h"
#include "plugins/taps/TapShared.h"

using namespace taps;

namespace {

std::mutex g_instanceLock;
CAVInputFromPlayer* g_instance = nullptr;
int g_users = 0;

// The data bytes the memory can hold behind its header: a count above this
// was not written by a tap keeping to the memory.
constexpr DWORD kAudioDataBytes = kAudioMemBytes - kAudioDataOffset;

}  // namespace

CAVInputFromPlayer* CAVInputFromPlayer::GetInstance() {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  if (!g_instance) g_instance = new CAVInputFromPlayer();
  ++g_users;
  return g_instance;
}

void CAVInputFromPlayer::ReleaseInstance() {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  if (g_users > 0) --g_users;
  // With two users the first release leaves 1 and the reader stays; the second deletes it with any
  // unread bytes.
  if (g_users == 0) {
    delete g_instance;
    g_instance = nullptr;
  }
}

int CAVInputFromPlayer::Users() {
  std::lock_guard<std::mutex> hold(g_instanceLock);
  return g_users;
}

CAVInputFromPlayer::CAVInputFromPlayer() : m_lock(kAudioLockName) {
  m_hMapping = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, kAudioMemBytes, kAudioMemName);
  if (!m_hMapping) return;
  m_pView = static_cast<BYTE*>(MapViewOfFile(m_hMapping, FILE_MAP_ALL_ACCESS, 0, 0, kAudioMemBytes));
}

CAVInputFromPlayer::~CAVInputFromPlayer() {
  if (m_pView) UnmapViewOfFile(m_pView);
  if (m_hMapping) plat::CloseFileMapping(m_hMapping);
}

void CAVInputFromPlayer::Poll() {
  if (!m_pView) return;
  const DWORD got = m_lock.Lock(kLockWaitMs);
  // An abandoned lock now belongs to this caller, so it goes on and unlocks later; after a timeout
  // there is nothing to unlock.
  if (got != WAIT_OBJECT_0 && got != WAIT_ABANDONED) return;
  if (m_pView[kAudioBusyOffset] == 0) {
    const DWORD count = LoadU32(m_pView, kAudioCountOffset);
    if (count <= kAudioDataBytes) {
      std::lock_guard<std::mutex> hold(m_bufferLock);
      // A block that would fill the buffer is dropped whole, yet its count is still reset below.
      if (m_nFill + static_cast<int>(count) < kBufferBytes) {
        std::memcpy(m_buffer + m_nFill, m_pView + kAudioDataOffset, count);
        m_nFill += static_cast<int>(count);
      }
      std::memset(m_pView + kAudioDataOffset, 0, count);
    }
    // A count beyond the memory is not believed: nothing is taken, and the
    // tap is told the memory is free again.
    StoreU32(m_pView, kAudioCountOffset, 0);
  }
  m_lock.Unlock();
}

void CAVInputFromPlayer::Read(char* destination, int length, int* got) {
  if (got) *got = 0;
  if (!destination || length <= 0) return;
  std::memset(destination, 0, static_cast<size_t>(length));
  std::lock_guard<std::mutex> hold(m_bufferLock);
  const int n = std::min(m_nFill, length);
  std::memcpy(destination, m_buffer, static_cast<size_t>(n));
  // The ranges can overlap, hence memmove: with 1000 bytes held and 640 read, 360 move to the
  // front.
  std::memmove(m_buffer, m_buffer + n, static_cast<size_t>(m_nFill - n));
  m_nFill -= n;
  if (got) *got = n;
}
