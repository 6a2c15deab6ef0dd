// FTPReceiver: the windowed layer between a transfer engine (IMFTP) and the
// channel endpoint, on both sides of a transfer. The engine is stop and wait;
// this layer makes the exchange windowed without changing the packets.
//
// Sending side: every data block from the engine is kept until the peer
// acknowledges it and is acknowledged to the engine at once while fewer than
// WINDOW blocks are outstanding; a block that fills the window gets its
// acknowledgement as soon as the peer's acknowledgements make room again.
// Every outstanding block goes again every RESEND_PERIOD (timer 1).
// Receiving side: every data block is acknowledged to the peer at once; blocks
// are put in order and handed to the engine one by one. The engine's own
// acknowledgements never reach the peer, but they tell the layer how far the
// engine has written: no more than ENGINE_BACKLOG blocks are handed to it
// ahead of that, so its thread queue never fills and refuses one, and a block
// that would make the layer hold more than HOLD_LIMIT is neither kept nor
// acknowledged (the sender sends it again), so a receiver whose disk falls
// behind slows the sender instead of losing blocks.
//
// The layer measures the transfer for the user: progress comes from it, and
// so does completion: on the sending side once the peer holds every block,
// the file's last (short) one included; on the receiving side once the engine
// has written the last block and closed the file.
//
// Threads: Receive on the engine thread (and once on the endpoint's for the
// first file information); OnPeerData on the channel's receive thread;
// OnTimer on the layer's own timer thread; Stop on the endpoint's or the
// window's thread; OnAbort and OnComplete on the engine thread. The tables and
// counts are kept under one lock; packets are passed on while it is held
// (the engine only posts, the endpoint only sends a datagram), observer calls
// are made after it is released.
//
// Ownership: the endpoint owns the layer and deletes it after the engine has
// stopped and the channel no longer reports. The lower and upper Receivers
// and the observer are not owned.
#pragma once

#include <map>
#include <memory>
#include <mutex>

#include "libs/udpchannel/GenTimer.h"
#include "libs/udpchannel/ITimerHandler.h"
#include "platform/wintypes.h"
#include "plugins/filetransfer/FTPObserver.h"
#include "plugins/filetransfer/FTPPacket.h"
#include "plugins/filetransfer/Receiver.h"

class FTPReceiver : public Receiver, public FTPObserver, public ITimerHandler {
 public:
  static constexpr int ROLE_RECEIVER = 0;
  static constexpr int ROLE_SENDER = 1;

  // Data blocks that may be outstanding before the engine waits.
  static constexpr DWORD WINDOW = 128;
  // Receiving side: blocks handed to the engine and not yet written, and
  // blocks kept here, at most. Together they stay far below the 10000
  // messages a thread's queue takes before it refuses a post, so no block
  // handed to the engine is refused, even when a stop hands over every kept
  // one at once.
  static constexpr DWORD ENGINE_BACKLOG = 256;
  static constexpr size_t HOLD_LIMIT = 1024;
  static constexpr UINT TIMER_RESEND = 1;
  static constexpr DWORD RESEND_PERIOD = 800;     // ms
  static constexpr int TIMER_GRANULARITY = 400;  // ms

  // `granularity` is the timer thread's check period: tests that step the
  // test clock pass a finer one.
  FTPReceiver(int role, FTPObserver* observer, DWORD resumeOffset, int granularity = TIMER_GRANULARITY);
  ~FTPReceiver() override;
  FTPReceiver(const FTPReceiver&) = delete;
  FTPReceiver& operator=(const FTPReceiver&) = delete;

  // Toward the peer (the endpoint) and toward the engine; set before the
  // engine starts.
  void SetLowerReceiver(Receiver* lower) { m_lower = lower; }
  void SetUpperReceiver(Receiver* upper) { m_upper = upper; }

  // A packet from the engine, going out.
  void Receive(const char* data, unsigned length) override;
  // A datagram from the peer, coming in.
  virtual void OnPeerData(const char* data, unsigned length);

  // Timer 1: every outstanding block goes again, in ascending order.
  void OnTimer(UINT id) override;

  // The engine's reports: an abort stops the layer and is passed on; the
  // receiving engine's completion (its file written and closed) completes
  // the transfer; its progress is not the user's.
  void OnProgress(unsigned bytesDone, unsigned percent) override;
  void OnAbort(WORD reason) override;
  void OnComplete() override;

  // Stops the timer and forgets every kept block; the counts stay. On the
  // receiving side the blocks kept in order go to the engine first, and
  // from now on no block is taken or acknowledged.
  void Stop();

  // Receiving side: the file's last block has come, and every block before
  // it is with the engine or kept here, so the engine can finish the file
  // without the peer.
  bool HoldsWholeFile();

  // What the layer has measured, for the window and for tests.
  DWORD ByteCount();
  DWORD FileSize();
  DWORD Outstanding();

 protected:
  // For tests that step the test clock and need to know when a pass of the
  // timer has run.
  GenTimer& Timer() { return m_timer; }
  // Whether the timer thread runs (started, not yet stopped).
  bool TimerRunning();

 private:
  void ForwardSenderPacket(const FTPPacket& packet, const char* data, unsigned length);
  void OnSenderAck(const FTPPacket& packet, const char* data, unsigned length);
  void AcceptDataPacket(const FTPPacket& packet, const char* data, unsigned length);
  // Hands the blocks that follow on to the engine; under the lock.
  void DeliverInOrder();
  void Finish();
  void StopTimer();
  // The observer's progress report of the byte count (taken under the lock).
  void ReportProgress(DWORD bytes, DWORD size);
  static void Pass(Receiver* to, const char* data, unsigned length);

  const int m_role;
  FTPObserver* const m_observer;
  const DWORD m_resumeOffset;
  Receiver* m_lower = nullptr;
  Receiver* m_upper = nullptr;

  std::mutex m_lock;
  std::map<DWORD, std::unique_ptr<FTPPacket>> m_sent;
  std::map<DWORD, std::unique_ptr<FTPPacket>> m_received;
  DWORD m_byteCount = 0;
  DWORD m_fileSize = 0;
  DWORD m_outstanding = 0;
  DWORD m_nextExpected = 1;
  // Sending side: the highest block ever kept (a block at or below it is a
  // repeat from the engine, kept already or acknowledged); whether the
  // peer's acknowledgement 0 has been counted; the block whose engine
  // acknowledgement waits for room in the window (0: none).
  DWORD m_highestKept = 0;
  bool m_ack0Counted = false;
  DWORD m_withheld = 0;
  // Sending side: the file's last block (a short one) has come from the
  // engine.
  bool m_lastKept = false;
  // Receiving side: whether the engine has had the file information, and a
  // block after it (a late copy of the file information would then make it
  // start the file over); whether the engine's acknowledgement 0 has been
  // counted.
  bool m_fileInfoPassed = false;
  bool m_blockDelivered = false;
  bool m_offsetCounted = false;
  // Receiving side: the highest block the engine has acknowledged (written),
  // and the file's last (short) block once it has come (0: not yet).
  DWORD m_engineWritten = 0;
  DWORD m_lastSequence = 0;
  // Set by Stop: nothing more goes to the engine or is taken from the peer.
  bool m_stopped = false;

  // Start and Stop of the timer thread, apart from the table lock: OnTimer
  // takes that lock, and stopping waits for OnTimer.
  std::mutex m_timerLock;
  bool m_timerStarted = false;
  bool m_timerStopped = false;
  GenTimer m_timer;
};
