/*
 * Ties each pooled media type to its own pool and builds the heap buffer for sound of any length.
 * The new and delete of a pooled object find the pool through its tag at compile time, so a block
 * goes back where it came from. CDynamnicMem uses no pool for its data.
 */
#include "avengine/session/CacheMem.h"

#include <cstring>
#include <new>

#include "avengine/session/MemPool.h"

namespace mevo {
namespace {

// Constructed at load, destroyed at unload, newest first on the registry.
CMemPool g_largeVideo(sizeof(CVideoPlayMem320), kMediaBlocksPerChunk);
CMemPool g_smallVideo(sizeof(CVideoPlayMem160), kMediaBlocksPerChunk);
CMemPool g_audio(sizeof(CAudioPlayMemILBC), kMediaBlocksPerChunk);
CMemPool g_p2pPackets(kP2PPacketBlockBytes, kP2PPacketBlocksPerChunk);

template <class Tag>
CMemPool& PoolOf();
template <>
CMemPool& PoolOf<Video320Tag>() { return g_largeVideo; }
template <>
CMemPool& PoolOf<Video160Tag>() { return g_smallVideo; }
template <>
CMemPool& PoolOf<AudioILBCTag>() { return g_audio; }

}  // namespace

CMemPool& LargeVideoPool() { return g_largeVideo; }
CMemPool& SmallVideoPool() { return g_smallVideo; }
CMemPool& AudioPool() { return g_audio; }
CMemPool& P2PPacketPool() { return g_p2pPackets; }

template <int Bytes, class Tag>
void* CPooledMem<Bytes, Tag>::operator new(size_t size) noexcept {
  CMemPool& pool = PoolOf<Tag>();
  // A derived type larger than the block gets null; as this operator is noexcept, the new
  // expression then gives null without running the constructor.
  return size <= pool.BlockSize() ? pool.Alloc() : nullptr;
}

template <int Bytes, class Tag>
void CPooledMem<Bytes, Tag>::FreeBlock(void* block) {
  PoolOf<Tag>().Free(block);
}

// The member bodies are visible only here, so other files link against these instantiations; a
// further tag needs one too, and a PoolOf specialization.
template class CPooledMem<kVideo320Bytes, Video320Tag>;
template class CPooledMem<kVideo160Bytes, Video160Tag>;
template class CPooledMem<kAudioILBCBytes, AudioILBCTag>;

CDynamnicMem::CDynamnicMem(int size) : m_size(size > 0 ? size : 0) {
  if (m_size == 0) return;
  m_buffer = new (std::nothrow) unsigned char[static_cast<size_t>(m_size) + sizeof(int32_t)];
  if (!m_buffer) {
    // A failed allocation ends in the same state as a size of 0, so a null GetData() covers both.
    m_size = 0;
    return;
  }
  std::memset(m_buffer, 0, static_cast<size_t>(m_size) + sizeof(int32_t));
  // The distance from the object to its header word, cut to 32 bits.
  const int32_t distance = static_cast<int32_t>(reinterpret_cast<intptr_t>(m_buffer) - reinterpret_cast<intptr_t>(this));
  std::memcpy(m_buffer, &distance, sizeof distance);
}

CDynamnicMem::~CDynamnicMem() { delete[] m_buffer; }

}  // namespace mevo
