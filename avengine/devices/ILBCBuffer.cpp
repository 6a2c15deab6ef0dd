/*
 * Collects received iLBC packets into frames and plays them in sequence order. Post copies a
 * packet into a pool block and posts it to the notify thread, which files it with AddPacket. On
 * its ticks the same thread runs OnTick, which takes at most one frame from GetFrame and delivers
 * it to the owner. Slots hold frames from their first fragment until they are played or dropped.
 */
#include "avengine/devices/ILBCBuffer.h"

#include <algorithm>
#include <cstring>

#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/PackHeader.h"
#include "avengine/devices/TimedMessageLoop.h"
#include "platform/core/Tick.h"
#include "platform/sys/Thread.h"

namespace mevo {

void CILBCBufferNotify::Run() {
  // A packet is only filed until the next tick looks at the slots: it need
  // not wake the thread before then.
  plat::UseTimerWakes();
  RunTimedMessageLoop(
      *this, kPeriodMs,
      [this](const plat::ThreadMessage& msg) {
        if (msg.message != kMsgReceivedPacket) return;
        auto* block = reinterpret_cast<uint8_t*>(msg.lParam);
        m_buffer->AddPacket(block, static_cast<int>(msg.wParam));
        // AddPacket has copied the payload into a slot by now, so the block can be used again.
        m_buffer->ReturnBlock(block);
      },
      [this] { m_buffer->OnTick(); }, [this] { return m_buffer->TickHasWork(); });
}

void CILBCBuffer::Slot::Clear() {
  number = 0;
  timestamp = 0;
  bytes = 0;
  key = 0;
  // All bits set means every fragment is awaited; the real count is known only when the last one
  // arrives.
  missing = 0xFFFFFFFFu;
  std::memset(buffer, 0, sizeof buffer);
}

// Starts no thread, so the caller has to drive AddPacket and OnTick itself.
CILBCBuffer::CILBCBuffer(CPackBufferILBC* owner, NoNotifyThread) : m_owner(owner) {}

CILBCBuffer::CILBCBuffer(CPackBufferILBC* owner) : m_owner(owner) {
  m_notify = new CILBCBufferNotify(this);
  m_notify->StartAndWait();
}

CILBCBuffer::~CILBCBuffer() {
  // Raised first so that Post, AddPacket and OnTick turn back at once; the slots are reset only
  // after the thread that uses them was told to stop.
  m_closing = true;
  StopAndDelete(m_notify, kThreadStopTimeoutMs);
  m_slots.Reset();
}

int CILBCBuffer::Post(const uint8_t* packet, int length) {
  if (m_closing || !packet || length < kPackHeaderSize) return 0;
  const int payload = length - kPackHeaderSize;
  // Checked before a block is taken, so a payload that would run past a frame costs no pool block.
  if (LoadHost16(packet + kPackFieldOffset) + payload > kFrameBytes) return 0;

  uint8_t* block = m_pool.Take();
  std::memcpy(block, packet, static_cast<size_t>(length));
  const DWORD thread = m_notify ? m_notify->ThreadId() : 0;
  if (!plat::PostThreadMessageWithin(thread, kMsgReceivedPacket, static_cast<WPARAM>(length),
                                     reinterpret_cast<LPARAM>(block), CILBCBufferNotify::kPeriodMs)) {
    // A block that was not posted goes back here; a posted one is given back by Run.
    m_pool.Give(block);
  }
  return 0;
}

void CILBCBuffer::AddPacket(const uint8_t* packet, int length) {
  if (m_closing || !packet || length < kPackHeaderSize) return;
  const uint8_t index = packet[kPackIndexOffset];
  const uint8_t count = packet[kPackCountOffset];
  const uint16_t offset = LoadHost16(packet + kPackFieldOffset);
  const uint8_t key = packet[kPackKeyOffset];
  const uint32_t timestamp = LoadHost32(packet + kPackTimestampOffset);
  const int payload = length - kPackHeaderSize;
  if (offset + payload > kFrameBytes) return;
  // The missing-fragment map has 32 bits; a frame is one fragment in practice.
  if (index >= 32) return;

  const uint32_t number = m_extender.Extend(LoadHost16(packet + kPackSequenceOffset), timestamp);
  // A repeat of the frame just played still passes; GetFrame releases it as older than expected.
  if (number < m_lastPlayed) return;  // late

  int slotIndex;
  const auto pending = m_slots.Pending().find(number);
  if (pending != m_slots.Pending().end()) {
    slotIndex = pending->second;
  } else {
    slotIndex = m_slots.SlotForNewFrame(number, kSlotCount);
    // No slot could be had for this frame, so the packet is dropped.
    if (slotIndex < 0) return;
  }

  Slot& slot = m_slots[slotIndex];
  slot.timestamp = timestamp;
  slot.number = number;
  slot.key = key;
  const uint32_t bit = 1u << index;
  // A fragment that arrives again is copied again but counted once, and the
  // count never passes the slot: it is what play copies out.
  if (slot.missing & bit) slot.bytes = static_cast<uint16_t>(std::min(slot.bytes + payload, kFrameBytes));
  slot.missing &= ~bit;
  std::memcpy(slot.buffer + offset, packet + kPackHeaderSize, static_cast<size_t>(payload));
  // With index 2 of 3, `bit` is 4 and the mask 3, leaving only fragments 0 and 1 awaited. A
  // single-fragment frame gets mask 0 and is complete at once.
  if (index == count - 1) slot.missing &= bit - 1;  // no fragments after the last
  if (slot.missing == 0) m_slots.MarkComplete(number);
}

const uint8_t* CILBCBuffer::GetFrame(int* length) {
  auto& complete = m_slots.Complete();
  // Holding back until enough frames are complete gives late packets time to take their place in
  // the order.
  if (complete.size() < kPlayDepth) return nullptr;
  const auto oldest = complete.begin();
  const uint32_t number = oldest->first;
  Slot& slot = m_slots[oldest->second];

  // Zero means nothing has been played, so the first frame sets the numbering.
  if (m_lastPlayed != 0) {
    const uint32_t expected = m_lastPlayed + 1;
    if (number < expected) {
      m_slots.ReleaseComplete(oldest);
      return nullptr;
    }
    // After frame 10, a waiting 12 is held back for 11, but a waiting 13 is played at once and 11
    // and 12 are skipped.
    if (number == expected + 1) {
      // One frame missing: give it until 30 ms after the last frame, then
      // play silence of the waiting frame's length in its place.
      const DWORD now = GetTickCount();
      if (plat::TickElapsed(m_lastHandedOut, now) < kMissingWaitMs) return nullptr;
      // Counting the silence as the missing frame makes the waiting one, still in its slot, the
      // next expected.
      m_lastPlayed = expected;
      std::memset(m_output, 0, slot.bytes);
      m_lastHandedOut = now;
      if (length) *length = slot.bytes;
      return m_output;
    }
  }

  m_lastPlayed = number;
  m_lastHandedOut = GetTickCount();
  const int bytes = slot.bytes;
  // Copied out because the slot is released next; the result holds until the following GetFrame
  // overwrites it.
  std::memcpy(m_output, slot.buffer, static_cast<size_t>(bytes));
  m_slots.ReleaseComplete(oldest);
  if (length) *length = bytes;
  return m_output;
}

int CILBCBuffer::OnTick() {
  if (m_closing) return 1;
  int length = 0;
  const uint8_t* frame = GetFrame(&length);
  if (frame && m_owner) m_owner->DeliverFrame(frame, length);
  return 0;
}

}  // namespace mevo
