// The blocks a receive frame buffer copies each received packet into before
// handing it to its notify thread. Ten blocks are made up front; when more
// packets wait than that, extra blocks are made and kept until the pool goes.
//
// Take runs on the receiving thread, Give on either thread: both hold the
// pool's lock. The receive frame buffer owns the pool and deletes it after
// its notify thread has ended; blocks still travelling in a thread's queue
// then are freed with the pool.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "avengine/devices/SectionLock.h"

namespace mevo {

class PacketBlockPool {
 public:
  static constexpr size_t kBlockSize = 81920;
  static constexpr size_t kInitialBlocks = 10;

  PacketBlockPool();
  ~PacketBlockPool();
  PacketBlockPool(const PacketBlockPool&) = delete;
  PacketBlockPool& operator=(const PacketBlockPool&) = delete;

  // The block returned last (the warmest in the cache); a new one, kept as
  // extra, when none is free.
  uint8_t* Take();
  void Give(uint8_t* block);

  // Tests: how many blocks are free, how many were made beyond the first ten.
  size_t FreeCount();
  size_t ExtraCount();

 private:
  std::vector<uint8_t*> m_free;       // last in, first out
  std::vector<uint8_t*> m_initial;    // the ten made up front
  std::vector<uint8_t*> m_extra;      // made when the free list was empty
  CSectionLock m_lock;
};

}  // namespace mevo
