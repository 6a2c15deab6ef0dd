// The two pool lists of the capture framework. A capture source's buffer
// manager holds the pools its device feeds (one per sender that set the
// source up) and deletes them with the source. A sender's process manager
// lists the pools that sender reads, keyed by data node; it never owns the
// pools of a source (the sender's manager is detached).
#pragma once

#include <cstdint>
#include <vector>

#include "avengine/devices/CodecBase.h"
#include "avengine/devices/SectionLock.h"
#include "avengine/pipeline/BufferPool.h"
#include "avengine/pipeline/MediaDesc.h"

namespace mevo {

class CCaptureDataNode;
class CCaptureEnc;
class ICapture;

class CCaptureBufferManager {
 public:
  explicit CCaptureBufferManager(int detached = 0) : m_detached(detached) {}
  CCaptureBufferManager(const CCaptureBufferManager&) = delete;
  CCaptureBufferManager& operator=(const CCaptureBufferManager&) = delete;
  // Deletes the pools, or only forgets them when detached.
  virtual ~CCaptureBufferManager();

  // A video pool with the source's sample size as capacity and `owner` as
  // its consumer, set up with (request, node, media type, capture format):
  // kept and returned; null when the source has no sample size, the media
  // kind has no pools or the pool's set-up fails.
  IBufferPool* CreatePool(const AVIOMediaDesc* request, const void* format, CCaptureDataNode* node, ICapture* source,
                          const CodecMediaType* mediaType, const CodecMediaType* captureFormat, int frameBytes,
                          CCaptureEnc* owner);
  // Write on every pool that `source` feeds; 0. On the device's thread.
  int Dispatch(ICapture* source, const void* data, int length);

  size_t PoolCount();

 private:
  int m_detached;
  CSectionLock m_lock;
  std::vector<IBufferPool*> m_pools;
};

class CBufferPoolProcess {
 public:
  CBufferPoolProcess(IBufferPool* pool, CCaptureDataNode* node) : pool(pool), node(node) {}
  virtual ~CBufferPoolProcess() = default;

  IBufferPool* pool;
  CCaptureDataNode* node;  // not owned
};

class CCaptureBufferProcessManager {
 public:
  explicit CCaptureBufferProcessManager(int detached = 0) : m_detached(detached) {}
  CCaptureBufferProcessManager(const CCaptureBufferProcessManager&) = delete;
  CCaptureBufferProcessManager& operator=(const CCaptureBufferProcessManager&) = delete;
  // Deletes the entries; their pools too unless detached.
  virtual ~CCaptureBufferProcessManager();

  // Adds an entry unless one with the same pool and node exists: 0; 1 for a
  // null pool.
  int Register(IBufferPool* pool, CCaptureDataNode* node);
  // The pool whose entry has a node with `nodeId` and whose media kind is
  // `mediaKind`: stores the node and returns the pool's Read result; 1 when
  // none matches. On the consumer's reading thread.
  int Read(uint8_t mediaKind, uint8_t nodeId, const uint8_t** data, unsigned* length, const CodecMediaType** format,
           CCaptureDataNode** node);

  // Forgets every entry whose pool reads `source` (the pools themselves stay
  // with the source); after it returns no Read reaches those pools. The
  // number of entries forgotten.
  size_t Unregister(const ICapture* source);

  size_t EntryCount();

 private:
  int m_detached;
  CSectionLock m_lock;
  std::vector<CBufferPoolProcess*> m_entries;
};

}  // namespace mevo
