#include "avengine/session/MemPool.h"

#include <cstddef>
#include <cstdlib>
#include <new>

namespace mevo {

struct CMemPool::Slot {
  Slot* next;    // next free slot of the chunk; null for the last
  Chunk* chunk;  // the chunk the slot belongs to
};

struct CMemPool::Chunk {
  ListNode link;  // first, so a chunk and its link share an address
  uint32_t used;
  Slot* firstFree;
};

const size_t CMemPool::kSlotHeader = sizeof(CMemPool::Slot);
const size_t CMemPool::kChunkHeader = sizeof(CMemPool::Chunk);

namespace {

std::mutex g_registryMutex;
CMemPool* g_registry = nullptr;  // newest first

CMemPool::Chunk* ChunkOf(ListNode* node) { return reinterpret_cast<CMemPool::Chunk*>(node); }

// Blocks hold objects: every block starts on the alignment malloc gives.
constexpr size_t kAlign = alignof(std::max_align_t);
size_t Aligned(size_t n) { return (n + kAlign - 1) / kAlign * kAlign; }
static_assert(sizeof(CMemPool::Slot) % kAlign == 0 && sizeof(CMemPool::Chunk) % kAlign == 0,
              "headers keep blocks aligned");

}  // namespace

CMemPool::CMemPool(size_t blockSize, uint32_t blocksPerChunk)
    : m_current(&m_chunks),
      m_stride(Aligned(blockSize) + kSlotHeader),
      m_blocksPerChunk(blocksPerChunk ? blocksPerChunk : 1),
      m_chunkSize(m_stride * m_blocksPerChunk + kChunkHeader) {
  std::lock_guard<std::mutex> lock(g_registryMutex);
  m_registryNext = g_registry;
  g_registry = this;
}

CMemPool::~CMemPool() {
  {
    // Off the registry first, so a running allocation elsewhere never asks a
    // pool that is going away to trim.
    std::lock_guard<std::mutex> lock(g_registryMutex);
    for (CMemPool** p = &g_registry; *p; p = &(*p)->m_registryNext) {
      if (*p == this) {
        *p = m_registryNext;
        break;
      }
    }
  }
  std::lock_guard<std::mutex> lock(m_mutex);
  while (!m_chunks.Empty()) std::free(ChunkOf(ListNode::TakeFirst(&m_chunks)));
}

void* CMemPool::Alloc() {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (m_current == &m_chunks && !NewChunkLocked()) return nullptr;
  Chunk* chunk = ChunkOf(m_current);
  Slot* slot = chunk->firstFree;
  chunk->firstFree = slot->next;
  ++chunk->used;
  if (!chunk->firstFree) m_current = chunk->link.next;
  return reinterpret_cast<char*>(slot) + kSlotHeader;
}

bool CMemPool::NewChunkLocked() {
  void* memory = std::malloc(m_chunkSize);
  if (!memory) {
    if (TrimLocked() + TrimOthers(this) == 0) return false;
    memory = std::malloc(m_chunkSize);
    if (!memory) return false;
  }
  Chunk* chunk = new (memory) Chunk{};
  chunk->used = 0;
  char* first = static_cast<char*>(memory) + kChunkHeader;
  Slot* previous = nullptr;
  for (uint32_t i = 0; i < m_blocksPerChunk; ++i) {
    Slot* slot = reinterpret_cast<Slot*>(first + i * m_stride);
    slot->next = nullptr;
    slot->chunk = chunk;
    if (previous) previous->next = slot;
    else chunk->firstFree = slot;
    previous = slot;
  }
  chunk->link.InsertBefore(&m_chunks);
  m_current = &chunk->link;
  return true;
}

void CMemPool::Free(void* block) {
  if (!block) return;
  std::lock_guard<std::mutex> lock(m_mutex);
  Slot* slot = reinterpret_cast<Slot*>(static_cast<char*>(block) - kSlotHeader);
  Chunk* chunk = slot->chunk;
  const bool wasFull = chunk->firstFree == nullptr;
  slot->next = chunk->firstFree;
  chunk->firstFree = slot;
  --chunk->used;
  if (wasFull) {
    // A chunk with room again becomes current, just before the chunk that
    // was current, so full chunks stay in front of it.
    ListNode* previousCurrent = m_current;
    m_current = &chunk->link;
    if (chunk->link.next != previousCurrent) {
      chunk->link.Unlink();
      chunk->link.InsertBefore(previousCurrent);
    }
  } else if (chunk->used == 0) {
    // An empty chunk goes to the tail, where Trim finds it.
    ListNode* beforeCurrent = m_current->prev;
    const bool wasCurrent = m_current == &chunk->link;
    chunk->link.Unlink();
    chunk->link.InsertBefore(&m_chunks);
    if (wasCurrent) m_current = beforeCurrent->next;
  }
}

int32_t CMemPool::Trim() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return TrimLocked();
}

int32_t CMemPool::TrimLocked() {
  int32_t freed = 0;
  ListNode* const oldCurrent = m_current;
  while (m_chunks.prev != &m_chunks) {
    Chunk* tail = ChunkOf(m_chunks.prev);
    if (tail->used != 0) break;
    if (m_current == &tail->link) m_current = tail->link.prev;
    tail->link.Unlink();
    std::free(tail);
    ++freed;
  }
  if (m_current != oldCurrent && m_current != &m_chunks && !ChunkOf(m_current)->firstFree) m_current = &m_chunks;
  return freed;
}

int32_t CMemPool::TrimOthers(CMemPool* self) {
  int32_t freed = 0;
  std::lock_guard<std::mutex> lock(g_registryMutex);
  for (CMemPool* pool = g_registry; pool; pool = pool->m_registryNext) {
    if (pool == self) continue;
    std::unique_lock<std::mutex> other(pool->m_mutex, std::try_to_lock);
    if (other.owns_lock()) freed += pool->TrimLocked();
  }
  return freed;
}

}  // namespace mevo
