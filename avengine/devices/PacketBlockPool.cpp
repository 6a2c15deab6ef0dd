/*
 * Hands out fixed-size packet blocks from a locked free list that grows on demand. Ownership stays
 * with m_initial and m_extra, while m_free only borrows their pointers.
 */
#include "avengine/devices/PacketBlockPool.h"

namespace mevo {

PacketBlockPool::PacketBlockPool() {
  m_initial.reserve(kInitialBlocks);
  m_free.reserve(kInitialBlocks);
  for (size_t i = 0; i < kInitialBlocks; ++i) {
    m_initial.push_back(new uint8_t[kBlockSize]);
    m_free.push_back(m_initial.back());
  }
}

PacketBlockPool::~PacketBlockPool() {
  // Walking the two owning lists frees each block once, even one never given back.
  for (uint8_t* block : m_initial) delete[] block;
  for (uint8_t* block : m_extra) delete[] block;
}

uint8_t* PacketBlockPool::Take() {
  CSectionAutoLock hold(m_lock);
  if (!m_free.empty()) {
    uint8_t* block = m_free.back();
    m_free.pop_back();
    return block;
  }
  // Recorded only as extra; it reaches m_free through Give.
  m_extra.push_back(new uint8_t[kBlockSize]);
  return m_extra.back();
}

void PacketBlockPool::Give(uint8_t* block) {
  if (!block) return;
  CSectionAutoLock hold(m_lock);
  m_free.push_back(block);
}

size_t PacketBlockPool::FreeCount() {
  CSectionAutoLock hold(m_lock);
  return m_free.size();
}

size_t PacketBlockPool::ExtraCount() {
  CSectionAutoLock hold(m_lock);
  return m_extra.size();
}

}  // namespace mevo
