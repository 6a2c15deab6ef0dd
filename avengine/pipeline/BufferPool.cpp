/*
 * Keeps the latest picture of one source and hands it, converted, to a reader on another thread.
 * Write copies into the pending buffer under the lock; Read copies pending to output under the
 * same lock, then converts from output with the lock released. Init must have made the conversion
 * before Read can succeed, while Write works without it.
 */
#include "avengine/pipeline/BufferPool.h"

#include <cstring>
#include <new>

#include "avengine/pipeline/CaptureData.h"
#include "avengine/pipeline/MediaProcess.h"

namespace mevo {
namespace {

// The effect that fits a picture of one format into another.
constexpr uint8_t kConvertEffect = 2;

}  // namespace

CVideoBufferPool::CVideoBufferPool(int capacity, ICapture* source, CCaptureEnc* consumer)
    : m_capacity(capacity > 0 ? capacity : 0), m_source(source), m_consumer(consumer) {
  // The extra byte keeps the request above zero bytes when the capacity is 0.
  m_pending.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_capacity) + 1]);
  m_output.reset(new (std::nothrow) uint8_t[static_cast<size_t>(m_capacity) + 1]);
  if (!m_pending || !m_output) {
    // Without both buffers nothing can be stored: every write is refused.
    m_pending.reset();
    m_output.reset();
  }
}

CVideoBufferPool::~CVideoBufferPool() {
  if (m_process != nullptr) {
    RemoveMediaProcess(m_process);
    delete m_process;
  }
}

int CVideoBufferPool::Write(const void* data, int length) {
  if (data == nullptr) return 1;
  CSectionAutoLock hold(m_lock);
  // With a capacity of 57600, a picture of 57599 bytes is refused and one of 60000 is stored as
  // its first 57600. The capacity is never negative, so a negative length is refused too.
  if (!m_pending || length < m_capacity) return 1;
  std::memcpy(m_pending.get(), data, static_cast<size_t>(m_capacity));
  m_pendingLength = m_capacity;
  return 0;
}

int CVideoBufferPool::Read(const uint8_t** data, unsigned* length, const CodecMediaType** format,
                           CCaptureDataNode* node) {
  if (node == nullptr) return 1;
  {
    CSectionAutoLock hold(m_lock);
    if (m_pendingLength == 0) return 1;
    std::memcpy(m_output.get(), m_pending.get(), static_cast<size_t>(m_pendingLength));
  }
  // The conversion runs outside the lock: the device thread may store the
  // next picture meanwhile.
  if (m_process == nullptr) return 1;
  const int result = m_process->Transform(m_output.get(), m_capacity, data, length, 0);
  // Set even when Transform failed, so the caller has to go by the result.
  if (format != nullptr) *format = m_targetFormat;
  return result == 0 ? 0 : 1;
}

int CVideoBufferPool::Init(const AVIOMediaDesc* desc, int, CCaptureDataNode* node, const CodecMediaType* sourceFormat,
                           const CodecMediaType* targetFormat) {
  if (node == nullptr || desc == nullptr) return 1;
  m_mediaKind = desc->media;
  m_node = node;
  m_sourceFormat = sourceFormat;
  m_targetFormat = targetFormat;
  m_desc = std::make_unique<AVIOMediaDesc>(*desc);
  if (m_process == nullptr) {
    const auto* video = dynamic_cast<const CCaptureVideoDataNode*>(node);
    const AVIOMediaDesc effect{kConvertEffect, 0, 0, 0};
    // A node that is not a video node has no key colour, and -1 is passed instead.
    m_process = CreateMediaProcess(m_sourceFormat, m_targetFormat, m_desc.get(), &effect, nullptr, this,
                                   video != nullptr ? video->keyColour : -1);
    if (m_process == nullptr) return 1;
  }
  return 0;
}

bool CVideoBufferPool::IsSourceNode(uint8_t id) { return m_node != nullptr && m_node->nodeId == id; }

}  // namespace mevo
