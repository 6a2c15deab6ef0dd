// Fixed-size block pools: blocks are carved from chunks of a fixed number of
// slots, so steady-state users of one block size never touch the general heap.
// A chunk is one heap allocation: a chunk header (list link, used count,
// first free slot) and then the slots, each a slot header (next free slot,
// owning chunk) followed by the block callers see. Empty chunks collect at
// the list's tail and full ones before the current chunk; chunks are given
// back only by Trim, which runs when a new chunk cannot be allocated.
//
// Each pool has its own lock, so any thread may take and return blocks. All
// pools of the process are on one registry, so that an allocation that runs
// out of memory can have every pool give back its empty chunks first.
#pragma once

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "avengine/session/ListNode.h"

namespace mevo {

class CMemPool {
 public:
  CMemPool(size_t blockSize, uint32_t blocksPerChunk);
  // Frees every chunk, whether or not blocks are still handed out.
  ~CMemPool();
  CMemPool(const CMemPool&) = delete;
  CMemPool& operator=(const CMemPool&) = delete;

  // A block of at least blockSize bytes (sizes are rounded up so every block
  // is aligned for any object); null when memory is exhausted.
  void* Alloc();
  // Returns a block of this pool; null is ignored.
  void Free(void* block);
  // Frees the empty chunks at the tail; returns how many.
  int32_t Trim();

  size_t BlockSize() const { return m_stride - kSlotHeader; }
  size_t ChunkSize() const { return m_chunkSize; }

  struct Chunk;
  struct Slot;
  static const size_t kSlotHeader;
  static const size_t kChunkHeader;

 private:
  bool NewChunkLocked();
  int32_t TrimLocked();
  // Has every other pool of the registry give back its empty chunks; pools
  // busy in another thread are skipped rather than waited for.
  static int32_t TrimOthers(CMemPool* self);

  CMemPool* m_registryNext = nullptr;  // the pool constructed before this one
  ListNode m_chunks;
  ListNode* m_current;
  const size_t m_stride;
  const uint32_t m_blocksPerChunk;
  const size_t m_chunkSize;
  std::mutex m_mutex;
};

// The engine's four pools, for its media buffer blocks and its P2P packets.
CMemPool& LargeVideoPool();
CMemPool& SmallVideoPool();
CMemPool& AudioPool();
CMemPool& P2PPacketPool();

// Block size and chunk length of the P2P packet pool.
constexpr size_t kP2PPacketBlockBytes = 1560;
constexpr uint32_t kP2PPacketBlocksPerChunk = 128;
constexpr uint32_t kMediaBlocksPerChunk = 8;

}  // namespace mevo
