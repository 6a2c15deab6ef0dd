// The receive frame buffer of one peer's video stream. The receiving thread
// copies each packet (pack-header form) into a pooled block and posts it to
// the buffer's notify thread; that thread reassembles frames of up to 56
// fragments in ten slots and, every 20 ms without a message, hands the
// oldest complete frame to the owning pack buffer's DeliverFrame. Play
// starts at the first key frame and goes on over gaps. With no complete
// frame the thread sleeps until the next packet.
//
// Owned and deleted by its CPackBufferXvid; the destructor stops the notify
// thread before anything else goes. Post runs on the receiving thread;
// everything else on the notify thread (or, built with NoNotifyThread, on the
// test's thread).
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

#include "avengine/devices/PacketBlockPool.h"
#include "avengine/devices/ReceiveBuffer.h"
#include "avengine/devices/SequenceExtender.h"
#include "avengine/devices/Thread.h"

namespace mevo {

class CPackBufferXvid;
class CXVIDBuffer;

class CXVIDBufferNotify : public CThread {
 public:
  static constexpr int kPeriodMs = 20;

  explicit CXVIDBufferNotify(CXVIDBuffer* buffer) : CThread(kThreadPriorityNormal), m_buffer(buffer) {}
  DWORD PeriodMs() const { return static_cast<DWORD>(m_waitMs); }

 protected:
  void Run() override;

 private:
  CXVIDBuffer* const m_buffer;
  int m_waitMs = kPeriodMs;
};

class CXVIDBuffer {
 public:
  static constexpr int kSlotCount = 10;
  static constexpr int kFrameBytes = 81920;
  // Fragments a slot's missing map can follow.
  static constexpr int kMaxFragments = 56;
  static constexpr int kMapBytes = kMaxFragments / 8;
  // The largest datagram a video stream carries.
  static constexpr int kMaxPacketBytes = 1024;

  explicit CXVIDBuffer(CPackBufferXvid* owner);
  CXVIDBuffer(CPackBufferXvid* owner, NoNotifyThread);
  ~CXVIDBuffer();
  CXVIDBuffer(const CXVIDBuffer&) = delete;
  CXVIDBuffer& operator=(const CXVIDBuffer&) = delete;

  // Receiving thread: hands one packet to the notify thread. Packets that
  // cannot belong to a frame are dropped. Always 0.
  int Post(const uint8_t* packet, int length);
  // Notify thread: files one packet into its frame's slot.
  void AddPacket(const uint8_t* packet, int length);
  // Notify thread: the frame to play now (in the output buffer, valid until
  // the next call) and its length; null when none plays.
  const uint8_t* GetFrame(int* length);
  // Notify thread, once per idle period: plays the next frame, if any,
  // through the owner. 1 once closing, 2 when no frame played, else 0.
  int OnTick();
  // Notify thread: false while a tick could hand out nothing (no complete frame:
  // GetFrame answers null and changes nothing); only a packet changes that.
  bool TickHasWork() { return !m_closing && !m_slots.Complete().empty(); }
  void ReturnBlock(uint8_t* block) { m_pool.Give(block); }

  // How play treats gaps; the engine only ever uses 1 (play over them).
  int GetSkipMode() const { return m_skipMode; }
  void SetSkipMode(int mode) { m_skipMode = mode; }

  // For tests.
  uint32_t LastPlayed() const { return m_lastPlayed; }
  uint32_t LastKeyFrame() const { return m_lastKeyFrame; }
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
    uint8_t missing[kMapBytes] = {0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
    std::unique_ptr<uint8_t[]> buffer{new uint8_t[kFrameBytes]()};
    // The buffer is zero from here on: clearing it zeroes only what lies before.
    size_t written = 0;
    void Clear();
  };

  CFrameSlotSet<Slot, kSlotCount> m_slots;
  uint32_t m_lastKeyFrame = 0xFFFFFFFFu;
  uint32_t m_lastPlayed = 0;
  uint32_t m_lastPlayedTimestamp = 0;
  bool m_waitForKeyFrame = true;
  std::atomic<bool> m_closing{false};
  CSequenceExtender m_extender;
  CPackBufferXvid* const m_owner;
  CXVIDBufferNotify* m_notify = nullptr;
  std::unique_ptr<uint8_t[]> m_output{new uint8_t[kFrameBytes]()};
  int m_skipMode = 1;
  PacketBlockPool m_pool;
};

}  // namespace mevo
