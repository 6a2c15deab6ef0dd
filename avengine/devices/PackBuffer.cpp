#include "avengine/devices/PackBuffer.h"

#include <algorithm>
#include <atomic>
#include <cstdio>

#include "avengine/devices/ILBCBuffer.h"
#include "avengine/devices/PackHeader.h"
#include "avengine/devices/XVIDBuffer.h"
#include "platform/core/Tick.h"
#include "platform/sys/Sync.h"

namespace mevo {
namespace {

std::atomic<int> g_videoPacketSize{CPackBufferXvid::kDefaultPacketSize};

}  // namespace

int CPackBufferCommon::Pack(uint8_t* frame, int length, int, int, const uint8_t* keyFlag) {
  const int maxPayload = GetMaxPayloadSize();
  if (length < 0 || maxPayload <= 0) return 1;
  const int fragments = length / maxPayload + (length % maxPayload != 0 ? 1 : 0);
  if (fragments > kMaxFragments || length > kMaxFrameLength) {
    // A receiver keeps track of 56 fragments and reads the frame length from
    // a 16-bit field: it would fill in the rest of such a frame with zeros
    // and hand the decoder garbage. Better not sent at all.
    if (!m_reportedUnsendable) {
      m_reportedUnsendable = true;
      std::fprintf(stderr, "%s: a frame of %d bytes needs %d packets, more than a receiver puts together; not sent\n",
                   GetName(), length, fragments);
    }
    return 1;
  }
  const bool video = IsVideo();
  DWORD now = GetTickCount();
  // A receiver tells video frames apart by their timestamps: a frame packed
  // in the same millisecond as the last one would pass for more of it. Such a
  // frame waits for the tick to move on.
  if (video && length > 0 && frame && m_sentFrame && now == m_lastFrameTimestamp) {
    Sleep(1);
    now = GetTickCount();
  }
  m_timestamp = now;
  m_fragmentCount = fragments;
  ++m_frameCounter;
  if (length == 0 || !frame) return 0;
  m_sentFrame = true;
  m_lastFrameTimestamp = m_timestamp;

  const uint16_t sequence = static_cast<uint16_t>(m_frameCounter);
  int done = 0;
  for (int index = 0; index < fragments; ++index) {
    const int chunk = std::min(length - done, maxPayload);
    // The header goes just in front of the chunk: into the reserved bytes
    // for the first, over the tail of the chunk already sent for the others.
    uint8_t* packet = frame + done;
    packet[kPackKindOffset] = 0;
    StoreHost32(packet + kPackTimestampOffset, m_timestamp);
    StoreHost16(packet + kPackSequenceOffset, sequence);
    packet[kPackIndexOffset] = static_cast<uint8_t>(index);
    packet[kPackCountOffset] = static_cast<uint8_t>(fragments);
    StoreHost16(packet + kPackFieldOffset, static_cast<uint16_t>(video ? length : done));
    packet[kPackKeyOffset] = keyFlag ? *keyFlag : 0;
    packet[kPackExtraOffset] = 0;
    if (m_packCallback) m_packCallback(packet, chunk + kPackHeaderSize, m_packUser);
    // Spreads the packets of a large video frame instead of bursting them.
    // After the last one there is nothing left to spread: a pause there would
    // hold up the capture thread and cost it a wake every frame.
    if (video && index + 1 < fragments) Sleep(1);
    done += chunk;
  }
  return 0;
}

int CPackBufferCommon::DeliverFrame(const uint8_t* frame, int length) {
  if (!m_frameCallback) return 1;
  m_frameCallback(frame, length, m_frameUser);
  return 0;
}

void CPackBufferCommon::SetPackCallback(PackCallback callback, void* user) {
  m_packCallback = callback;
  m_packUser = user;
}

void CPackBufferCommon::SetFrameCallback(FrameCallback callback, void* user) {
  m_frameCallback = callback;
  m_frameUser = user;
}

int CPackBufferCommon::Reset() {
  m_frameCounter = 0;
  m_fragmentCount = 0;
  return 0;
}

CPackBufferILBC::CPackBufferILBC() : m_receive(new CILBCBuffer(this)) {}

CPackBufferILBC::CPackBufferILBC(NoNotifyThread seam) : m_receive(new CILBCBuffer(this, seam)) {}

CPackBufferILBC::~CPackBufferILBC() { delete m_receive; }

int CPackBufferILBC::Unpack(const uint8_t* packet, int length, int, int) {
  if (m_receive) m_receive->Post(packet, length);
  return 0;
}

CPackBufferXvid::CPackBufferXvid() : m_receive(new CXVIDBuffer(this)) {}

CPackBufferXvid::CPackBufferXvid(NoNotifyThread seam) : m_receive(new CXVIDBuffer(this, seam)) {}

CPackBufferXvid::~CPackBufferXvid() { delete m_receive; }

int CPackBufferXvid::Unpack(const uint8_t* packet, int length, int, int) {
  if (m_receive) m_receive->Post(packet, length);
  return 0;
}

int CPackBufferXvid::GetMaxPacketSize() { return g_videoPacketSize.load(std::memory_order_relaxed); }

void CPackBufferXvid::SetMaxPacketSize(int size) {
  if (size <= kPackHeaderSize) return;
  g_videoPacketSize.store(size, std::memory_order_relaxed);
}

int CPackBufferXvid::SkipMode(int* out, int value) {
  if (!m_receive) return 1;
  if (value != -1) m_receive->SetSkipMode(value);
  if (out) *out = m_receive->GetSkipMode();
  return 0;
}

IPackBufferBase* CPackBufferILBCFactory::CreateInstance(int) { return new CPackBufferILBC; }

int CPackBufferILBCFactory::GetInfo(AVIOModule* module) {
  module->key[0] = 6;
  module->key[1] = 5;
  module->key[2] = 1;
  module->revision = 1;
  module->factory = this;
  module->extra = nullptr;
  module->name = "ILBC Packbuffer";
  return 0;
}

CPackBufferILBCFactory& CPackBufferILBCFactory::Instance() {
  static CPackBufferILBCFactory factory;
  return factory;
}

IPackBufferBase* CPackBufferXvidFactory::CreateInstance(int) { return new CPackBufferXvid; }

int CPackBufferXvidFactory::GetInfo(AVIOModule* module) {
  module->key[0] = 6;
  module->key[1] = 5;
  module->key[2] = 1;
  module->revision = 1;
  module->factory = this;
  module->extra = nullptr;
  module->name = "Xvid Packbuffer";
  return 0;
}

CPackBufferXvidFactory& CPackBufferXvidFactory::Instance() {
  static CPackBufferXvidFactory factory;
  return factory;
}

int PackBufferILBCModuleInit(AVIOModule* module) {
  return module ? CPackBufferILBCFactory::Instance().GetInfo(module) : 1;
}

int PackBufferXvidModuleInit(AVIOModule* module) {
  return module ? CPackBufferXvidFactory::Instance().GetInfo(module) : 1;
}

}  // namespace mevo
