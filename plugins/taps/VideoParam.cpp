/*
 * Keeps the one set of frame sizes and pixel buffers that the video tap's parts share. The first
 * Instance call makes it, and Release deletes it when the user count is at zero, so a pointer from
 * Instance must not be kept beyond that.
 */
#include <cstring>
#include <new>

#include "plugins/taps/VideoTap.h"

namespace taps {

namespace {

constexpr size_t kInitialCapacity = 2400000;

std::mutex& InstanceLock() {
  // Never deleted, so the lock still works while static objects are being destroyed.
  static auto* lock = new std::mutex;
  return *lock;
}
CVideoParam* g_instance = nullptr;
unsigned g_users = 0;

}  // namespace

CVideoParam::CVideoParam() { Reserve(kInitialCapacity); }

CVideoParam* CVideoParam::Instance() {
  std::lock_guard<std::mutex> lock(InstanceLock());
  if (!g_instance) g_instance = new CVideoParam;
  return g_instance;
}

void CVideoParam::AddUser() {
  std::lock_guard<std::mutex> lock(InstanceLock());
  ++g_users;
}

void CVideoParam::Release() {
  // TapLock comes before InstanceLock; code that takes both in the other order could deadlock.
  std::lock_guard<std::mutex> tap(TapLock());
  std::lock_guard<std::mutex> lock(InstanceLock());
  if (g_users > 0) --g_users;
  if (g_users == 0) {
    delete g_instance;
    g_instance = nullptr;
  }
}

std::mutex& CVideoParam::TapLock() {
  static auto* lock = new std::mutex;
  return *lock;
}

bool CVideoParam::Reserve(size_t bytes) {
  if (bytes <= capacity) return true;
  try {
    bufferA.resize(bytes);
    bufferB.resize(bytes);
  } catch (const std::bad_alloc&) {
    return false;
  }
  // Raised only after both buffers have grown, so capacity is never more than either one holds.
  capacity = bytes;
  return true;
}

void CVideoParam::ClearSource() {
  sourceWidth = sourceHeight = sourceBytes = 0;
  std::memset(bufferA.data(), 0, capacity);
  std::memset(bufferB.data(), 0, capacity);
}

}  // namespace taps
