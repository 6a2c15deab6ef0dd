// The receive frame buffer of one peer's audio stream. The receiving thread
// copies each packet (pack-header form) into a pooled block and posts it to
// the buffer's notify thread; that thread files packets into frame slots,
// and every 5 ms without a message hands the next frame to the owning pack
// buffer's DeliverFrame. Play-out keeps three complete frames queued behind
// the one it plays, fills one missing frame with a zero frame after 30 ms
// and skips runs of two or more. While fewer than four frames are complete
// the thread sleeps until the next packet.
//
// Owned and deleted by its CPackBufferILBC; the destructor stops the notify
// thread before anything else goes. Post runs on the receiving thread;
// everything else on the notify thread (or, built with NoNotifyThread, on the
// test's thread).
#pragma once

#include <atomic>
#include <cstdint>

#include "avengine/devices/PacketBlockPool.h"
#include "avengine/devices/ReceiveBuffer.h"
#include "avengine/devices/SequenceExtender.h"
#include "avengine/devices/Thread.h"

namespace mevo {

class CPackBufferILBC;
class CILBCBuffer;

class CILBCBufferNotify : public CThread {
 public:
  static constexpr DWORD kPeriodMs = 5;

  explicit CILBCBufferNotify(CILBCBuffer* buffer) : CThread(kThreadPriorityHighest), m_buffer(buffer) {}

 protected:
  void Run() override;

 private:
  CILBCBuffer* const m_buffer;
};

class CILBCBuffer {
 public:
  static constexpr int kSlotCount = 28;
  static constexpr int kFrameBytes = 100;
  // Complete frames needed before one plays: three stay queued behind it.
  static constexpr size_t kPlayDepth = 4;
  // How long a frame that follows a single missing one waits for it.
  static constexpr DWORD kMissingWaitMs = 30;

  explicit CILBCBuffer(CPackBufferILBC* owner);
  CILBCBuffer(CPackBufferILBC* owner, NoNotifyThread);
  ~CILBCBuffer();
  CILBCBuffer(const CILBCBuffer&) = delete;
  CILBCBuffer& operator=(const CILBCBuffer&) = delete;

  // Receiving thread: hands one packet to the notify thread. Packets that
  // cannot belong to a frame are dropped. Always 0.
  int Post(const uint8_t* packet, int length);
  // Notify thread: files one packet into its frame's slot.
  void AddPacket(const uint8_t* packet, int length);
  // Notify thread: the frame to play now (in the output buffer, valid until
  // the next call) and its length; null when none plays yet.
  const uint8_t* GetFrame(int* length);
  // Notify thread, once per idle period: plays the next frame, if any, through
  // the owner. 1 once closing, else 0.
  int OnTick();
  // Notify thread: false while a tick could hand out nothing (fewer than the play depth of complete frames:
  // GetFrame answers null and changes nothing); only a packet changes that.
  bool TickHasWork() { return !m_closing && m_slots.Complete().size() >= kPlayDepth; }
  void ReturnBlock(uint8_t* block) { m_pool.Give(block); }

  // For tests.
  uint32_t LastPlayed() const { return m_lastPlayed; }
  size_t PendingCount() { return m_slots.Pending().size(); }
  size_t CompleteCount() { return m_slots.Complete().size(); }
  PacketBlockPool& Pool() { return m_pool; }
  DWORD NotifyThreadId() const { return m_notify ? m_notify->ThreadId() : 0; }

 private:
  struct Slot {
    uint32_t number = 0;
    uint32_t timestamp = 0;
    uint16_t bytes = 0;
    uint8_t key = 0;
    uint32_t missing = 0xFFFFFFFFu;
    uint8_t buffer[kFrameBytes] = {};
    void Clear();
  };

  CFrameSlotSet<Slot, kSlotCount> m_slots;
  uint32_t m_lastPlayed = 0;
  DWORD m_lastHandedOut = 0;
  CSequenceExtender m_extender;
  std::atomic<bool> m_closing{false};
  CPackBufferILBC* const m_owner;
  CILBCBufferNotify* m_notify = nullptr;
  uint8_t m_output[kFrameBytes] = {};
  PacketBlockPool m_pool;
};

}  // namespace mevo
