// Source buffer pools: the hand-over between one capture source, whose device
// thread writes every picture it delivers, and one consumer (a video sender's
// compositor), whose thread reads the latest picture converted to its own
// capture format. The pool keeps only the latest picture; pictures written
// between two reads are overwritten. The capture source's buffer manager owns
// and deletes the pool (after the source's device has stopped, so no write is
// under way); the consumer only reads it.
#pragma once

#include <cstdint>
#include <memory>

#include "avengine/devices/CodecBase.h"
#include "avengine/devices/SectionLock.h"
#include "avengine/pipeline/MediaDesc.h"

namespace mevo {

class CCaptureDataNode;
class CCaptureEnc;
class CMediaProcess;
class ICapture;

class IBufferPool {
 public:
  virtual ~IBufferPool() = default;
  // Stores what the source delivered: 0, or 1 when refused.
  virtual int Write(const void* data, int length) = 0;
  // The current content converted to the consumer's format: 0, or 1 when
  // there is none or the conversion failed.
  virtual int Read(const uint8_t** data, unsigned* length, const CodecMediaType** format, CCaptureDataNode* node) = 0;
  virtual int Push() = 0;
  virtual int Init(const AVIOMediaDesc* desc, int reserved, CCaptureDataNode* node, const CodecMediaType* sourceFormat,
                   const CodecMediaType* targetFormat) = 0;
  virtual int Reserved() { return 0; }
  virtual ICapture* GetSource() = 0;
  virtual bool IsSourceNode(uint8_t id) = 0;
  virtual bool IsOwnedBy(const CCaptureEnc* consumer) = 0;
  virtual CCaptureDataNode* GetNode() = 0;
  virtual uint8_t GetMediaKind() = 0;
};

class CVideoBufferPool : public IBufferPool {
 public:
  // Both picture buffers get `capacity` bytes: the source's picture size.
  CVideoBufferPool(int capacity, ICapture* source, CCaptureEnc* consumer);
  ~CVideoBufferPool() override;
  CVideoBufferPool(const CVideoBufferPool&) = delete;
  CVideoBufferPool& operator=(const CVideoBufferPool&) = delete;

  // On the device's thread. A null picture or one shorter than the capacity
  // is refused (1) and the previous picture stays; a longer one is cut to the
  // capacity.
  int Write(const void* data, int length) override;
  // On the consumer's one reading thread. The pending picture stays pending,
  // so a source that stops delivering is read again with its last picture.
  // The picture handed out belongs to the conversion and stays valid until
  // the next Read of this pool.
  int Read(const uint8_t** data, unsigned* length, const CodecMediaType** format, CCaptureDataNode* node) override;
  // The engine's pools have no push callback.
  int Push() override { return 1; }
  // Keeps the node, the formats (not owned) and a copy of the descriptor and
  // makes the conversion that fits the source's pictures into the target
  // format, borders in the node's key colour: 0; 1 without a node or when the
  // conversion cannot be made.
  int Init(const AVIOMediaDesc* desc, int reserved, CCaptureDataNode* node, const CodecMediaType* sourceFormat,
           const CodecMediaType* targetFormat) override;
  ICapture* GetSource() override { return m_source; }
  bool IsSourceNode(uint8_t id) override;
  bool IsOwnedBy(const CCaptureEnc* consumer) override { return m_consumer == consumer; }
  CCaptureDataNode* GetNode() override { return m_node; }
  uint8_t GetMediaKind() override { return m_mediaKind; }

  int Capacity() const { return m_capacity; }

 private:
  uint8_t m_mediaKind = 13;
  std::unique_ptr<uint8_t[]> m_pending;
  int m_pendingLength = 0;
  std::unique_ptr<uint8_t[]> m_output;
  int m_capacity;
  // Covers the two picture buffers and the pending length only.
  CSectionLock m_lock;
  ICapture* m_source;
  CCaptureEnc* m_consumer;
  CCaptureDataNode* m_node = nullptr;
  CMediaProcess* m_process = nullptr;
  const CodecMediaType* m_sourceFormat = nullptr;
  const CodecMediaType* m_targetFormat = nullptr;
  std::unique_ptr<AVIOMediaDesc> m_desc;
};

}  // namespace mevo
