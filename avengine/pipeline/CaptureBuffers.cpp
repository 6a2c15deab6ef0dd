/*
 * Carries captured video from the device's thread to the thread on which a sender reads.
 * CreatePool lists a pool for the source that feeds it, Dispatch writes each delivery into that
 * source's pools, and Read serves a sender that registered the same pool under a data node. Each
 * list has its own lock, held across the pool's Write or Read, so a change to the list waits for
 * the transfer in progress.
 */
#include "avengine/pipeline/CaptureBuffers.h"

#include <new>

#include "avengine/pipeline/Capture.h"
#include "avengine/pipeline/CaptureData.h"

namespace mevo {

CCaptureBufferManager::~CCaptureBufferManager() {
  if (!m_detached) {
    for (IBufferPool* pool : m_pools) delete pool;
  }
  m_pools.clear();
}

IBufferPool* CCaptureBufferManager::CreatePool(const AVIOMediaDesc* request, const void*, CCaptureDataNode* node,
                                               ICapture* source, const CodecMediaType* mediaType,
                                               const CodecMediaType* captureFormat, int, CCaptureEnc* owner) {
  if (request == nullptr || source == nullptr) return nullptr;
  uint32_t sampleSize = 0;
  if (source->GetSampleSize(request->media, &sampleSize) != 0) return nullptr;
  // The pool takes its capacity as an int: 2147483647 still fits, while 2147483648 would turn
  // negative in the cast below and is refused.
  if (request->media != kMediaVideo || sampleSize > 0x7fffffffu) return nullptr;
  auto* pool = new (std::nothrow) CVideoBufferPool(static_cast<int>(sampleSize), source, owner);
  if (pool == nullptr) return nullptr;
  if (pool->Init(request, 0, node, mediaType, captureFormat) != 0) {
    delete pool;
    return nullptr;
  }
  // The pool joins the list only after its Init succeeded, so Dispatch cannot write into one that
  // is half set up.
  CSectionAutoLock hold(m_lock);
  m_pools.push_back(pool);
  return pool;
}

int CCaptureBufferManager::Dispatch(ICapture* source, const void* data, int length) {
  CSectionAutoLock hold(m_lock);
  for (IBufferPool* pool : m_pools) {
    if (pool->GetSource() == source) pool->Write(data, length);
  }
  return 0;
}

size_t CCaptureBufferManager::PoolCount() {
  CSectionAutoLock hold(m_lock);
  return m_pools.size();
}

CCaptureBufferProcessManager::~CCaptureBufferProcessManager() {
  for (CBufferPoolProcess* entry : m_entries) {
    if (!m_detached) delete entry->pool;
    delete entry;
  }
  m_entries.clear();
}

int CCaptureBufferProcessManager::Register(IBufferPool* pool, CCaptureDataNode* node) {
  if (pool == nullptr) return 1;
  CSectionAutoLock hold(m_lock);
  for (CBufferPoolProcess* entry : m_entries) {
    // Pool and node together make the key, so one pool may be listed under several nodes.
    if (entry->pool == pool && entry->node == node) return 0;
  }
  auto* entry = new (std::nothrow) CBufferPoolProcess(pool, node);
  if (entry == nullptr) return 1;
  m_entries.push_back(entry);
  return 0;
}

int CCaptureBufferProcessManager::Read(uint8_t mediaKind, uint8_t nodeId, const uint8_t** data, unsigned* length,
                                       const CodecMediaType** format, CCaptureDataNode** node) {
  CSectionAutoLock hold(m_lock);
  for (CBufferPoolProcess* entry : m_entries) {
    if (entry->node == nullptr || entry->node->nodeId != nodeId) continue;
    if (entry->pool->GetMediaKind() != mediaKind) continue;
    if (node != nullptr) *node = entry->node;
    // The first matching entry decides the result, even when its pool's Read fails. The lock is
    // still held here, which makes Unregister wait for this read.
    return entry->pool->Read(data, length, format, entry->node);
  }
  return 1;
}

size_t CCaptureBufferProcessManager::Unregister(const ICapture* source) {
  CSectionAutoLock hold(m_lock);
  size_t gone = 0;
  for (auto it = m_entries.begin(); it != m_entries.end();) {
    // The pool itself is asked for its source, so this has to run while the source's pools still
    // exist, before the source is deleted.
    if ((*it)->pool != nullptr && (*it)->pool->GetSource() == source) {
      delete *it;
      it = m_entries.erase(it);
      ++gone;
    } else {
      ++it;
    }
  }
  return gone;
}

size_t CCaptureBufferProcessManager::EntryCount() {
  CSectionAutoLock hold(m_lock);
  return m_entries.size();
}

}  // namespace mevo
