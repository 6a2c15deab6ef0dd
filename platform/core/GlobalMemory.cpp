/*
 * Keeps each global block as a heap object whose address is the handle, and a set of the live ones
 * to check handles against. One mutex guards the set, the lock counts and the sizes, but not the
 * bytes themselves, which callers reach through the address GlobalLock gives out. Freeing takes a
 * block out of the set before deleting it.
 */
#include "platform/core/GlobalMemory.h"

#include <mutex>
#include <new>
#include <set>
#include <vector>

namespace {

struct Block {
  std::vector<char> bytes;
  int locks = 0;
};

std::mutex& Mu() {
  static std::mutex mu;
  return mu;
}

std::set<Block*>& Live() {
  static std::set<Block*> live;
  return live;
}

// The caller must hold Mu(). The handle is only compared as an address, never followed, until it
// is found in the set.
Block* Find(HGLOBAL h) {
  auto* b = static_cast<Block*>(h);
  return Live().count(b) ? b : nullptr;
}

}  // namespace

HGLOBAL GlobalAlloc(UINT, size_t dwBytes) {
  auto* b = new (std::nothrow) Block;
  if (!b) return nullptr;
  try {
    b->bytes.assign(dwBytes, 0);
  } catch (const std::bad_alloc&) {
    delete b;
    return nullptr;
  }
  std::lock_guard<std::mutex> lock(Mu());
  Live().insert(b);
  return b;
}

LPVOID GlobalLock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(Mu());
  Block* b = Find(hMem);
  if (!b) return nullptr;
  ++b->locks;
  // A zero-size block still has an address to hand out.
  static char empty = 0;
  return b->bytes.empty() ? &empty : b->bytes.data();
}

BOOL GlobalUnlock(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(Mu());
  Block* b = Find(hMem);
  if (!b || b->locks == 0) return FALSE;
  // After two locks the first unlock returns TRUE and the second FALSE. FALSE also answers an
  // unknown handle or an unlocked block, so it does not by itself mean failure.
  return --b->locks > 0 ? TRUE : FALSE;
}

size_t GlobalSize(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(Mu());
  Block* b = Find(hMem);
  return b ? b->bytes.size() : 0;
}

HGLOBAL GlobalReAlloc(HGLOBAL hMem, size_t dwBytes, UINT) {
  std::lock_guard<std::mutex> lock(Mu());
  Block* b = Find(hMem);
  // A locked block's address is in someone's hands; it must not move.
  if (!b || b->locks > 0) return nullptr;
  try {
    b->bytes.resize(dwBytes, 0);
  } catch (const std::bad_alloc&) {
    // A failed resize leaves the old bytes and size in place, and the handle stays valid.
    return nullptr;
  }
  return hMem;
}

HGLOBAL GlobalFree(HGLOBAL hMem) {
  std::lock_guard<std::mutex> lock(Mu());
  Block* b = Find(hMem);
  if (!b) return hMem;
  // Freeing does not look at the lock count: addresses from GlobalLock die here even if still
  // locked.
  Live().erase(b);
  delete b;
  return nullptr;
}
