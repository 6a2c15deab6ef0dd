#include "avengine/devices/XVIDBuffer.h"

#include <algorithm>
#include <cstring>

#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/PackHeader.h"
#include "avengine/devices/TimedMessageLoop.h"
#include "platform/sys/DebugOutput.h"
#include "platform/sys/Thread.h"

namespace mevo {

void CXVIDBufferNotify::Run() {
  // A packet is only filed until the next tick looks at the slots: it need
  // not wake the thread before then.
  plat::UseTimerWakes();
  RunTimedMessageLoop(
      *this, static_cast<DWORD>(m_waitMs),
      [this](const plat::ThreadMessage& msg) {
        if (msg.message != kMsgReceivedPacket) return;
        auto* block = reinterpret_cast<uint8_t*>(msg.lParam);
        m_buffer->AddPacket(block, static_cast<int>(msg.wParam));
        m_buffer->ReturnBlock(block);
      },
      [this] { m_buffer->OnTick(); }, [this] { return m_buffer->TickHasWork(); });
}

void CXVIDBuffer::Slot::Clear() {
  number = 0;
  timestamp = 0;
  bytes = 0;
  key = 0;
  std::memset(missing, 0xFF, sizeof missing);
  // Every byte is zero again, as before the first fragment; a frame of a few
  // kilobytes does not pay for the whole 80 KB buffer.
  std::memset(buffer.get(), 0, written);
  written = 0;
}

CXVIDBuffer::CXVIDBuffer(CPackBufferXvid* owner, NoNotifyThread) : m_owner(owner) {}

CXVIDBuffer::CXVIDBuffer(CPackBufferXvid* owner) : m_owner(owner) {
  m_notify = new CXVIDBufferNotify(this);
  m_notify->StartAndWait();
}

CXVIDBuffer::~CXVIDBuffer() {
  m_closing = true;
  StopAndDelete(m_notify, kThreadStopTimeoutMs);
  m_slots.Reset();
}

int CXVIDBuffer::Post(const uint8_t* packet, int length) {
  if (m_closing || !packet || length < kPackHeaderSize || length > kMaxPacketBytes) return 0;
  const int payload = length - kPackHeaderSize;
  if (LoadHost16(packet + kPackFieldOffset) + payload > kFrameBytes) return 0;

  uint8_t* block = m_pool.Take();
  std::memcpy(block, packet, static_cast<size_t>(length));
  const DWORD thread = m_notify ? m_notify->ThreadId() : 0;
  if (!plat::PostThreadMessageWithin(thread, kMsgReceivedPacket, static_cast<WPARAM>(length),
                                     reinterpret_cast<LPARAM>(block), m_notify != nullptr ? m_notify->PeriodMs() : 0)) {
    m_pool.Give(block);
    OutputDebugString("PostThreadMessage: Error\n");
  }
  return 0;
}

void CXVIDBuffer::AddPacket(const uint8_t* packet, int length) {
  if (m_closing || !packet || length < kPackHeaderSize) return;
  const uint8_t index = packet[kPackIndexOffset];
  const uint8_t count = packet[kPackCountOffset];
  const uint16_t frameLength = LoadHost16(packet + kPackFieldOffset);
  const uint8_t key = packet[kPackKeyOffset];
  const uint32_t timestamp = LoadHost32(packet + kPackTimestampOffset);
  const int payload = length - kPackHeaderSize;
  if (frameLength > kFrameBytes || index >= kMaxFragments) return;

  const uint32_t number = m_extender.Extend(LoadHost16(packet + kPackSequenceOffset), timestamp);
  // Key-frame packets are always filed: a key frame may restart the stream.
  if (key == 0 && number <= m_lastPlayed) return;

  // Both ends cut frames by the same packet size, so the index gives the
  // place of the fragment.
  const int64_t chunk = m_owner ? m_owner->GetMaxPacketSize() - kPackHeaderSize : 0;
  const int64_t offset = static_cast<int64_t>(index) * chunk;
  if (chunk <= 0 || offset + payload > kFrameBytes) return;

  int slotIndex;
  const auto pending = m_slots.Pending().find(number);
  if (pending != m_slots.Pending().end()) {
    slotIndex = pending->second;
  } else {
    slotIndex = m_slots.SlotForNewFrame(number, kSlotCount);
    if (slotIndex < 0) return;
  }

  Slot& slot = m_slots[slotIndex];
  slot.timestamp = timestamp;
  slot.number = number;
  slot.key = key;
  slot.bytes = frameLength;
  const int byte = index / 8;
  const uint8_t bit = static_cast<uint8_t>(1u << (index % 8));
  slot.missing[byte] &= static_cast<uint8_t>(~bit);
  std::memcpy(slot.buffer.get() + offset, packet + kPackHeaderSize, static_cast<size_t>(payload));
  slot.written = std::max(slot.written, static_cast<size_t>(offset + payload));
  if (index == count - 1) {
    // No fragments after the last: the bits above it in its byte, and every
    // later byte.
    slot.missing[byte] &= static_cast<uint8_t>(bit - 1);
    for (int i = byte + 1; i < kMapBytes; ++i) slot.missing[i] = 0;
  }
  for (int i = 0; i < kMapBytes; ++i) {
    if (slot.missing[i] != 0) return;
  }
  m_slots.MarkComplete(number);
}

const uint8_t* CXVIDBuffer::GetFrame(int* length) {
  auto& complete = m_slots.Complete();
  if (complete.empty()) return nullptr;
  const auto oldest = complete.begin();
  const uint32_t number = oldest->first;
  Slot& slot = m_slots[oldest->second];

  // Nothing decodes before a key frame.
  if (m_waitForKeyFrame) {
    if (!slot.key) return nullptr;
    m_waitForKeyFrame = false;
  }
  const uint32_t expected = m_lastPlayed + 1;
  if (number < expected) {
    m_slots.ReleaseComplete(oldest);
    return nullptr;
  }
  if (slot.key) m_lastKeyFrame = number;

  const int bytes = slot.bytes;
  m_lastPlayed = number;
  m_lastPlayedTimestamp = slot.timestamp;
  std::memcpy(m_output.get(), slot.buffer.get(), static_cast<size_t>(bytes));
  m_slots.ReleaseComplete(oldest);
  if (length) *length = bytes;
  return m_output.get();
}

int CXVIDBuffer::OnTick() {
  if (m_closing) return 1;
  int length = 0;
  const uint8_t* frame = GetFrame(&length);
  if (!frame) return 2;
  if (m_owner) m_owner->DeliverFrame(frame, length);
  return 0;
}

}  // namespace mevo
