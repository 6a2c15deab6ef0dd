// IMFTP: moves one file between two peers, stop and wait, one engine on each
// side. The sender sends the file information, then one data block at a time,
// each after the acknowledgement of the one before; the receiver creates (or
// reopens, to resume) the file, writes the blocks in order and acknowledges
// each one. Lost packets are made good by resending the last packet every
// 800 to 1200 ms; 15 s without a packet from the peer end the transfer.
//
// Threads: the engine thread (started by Start) does all file access and
// every change of the transfer's state, and calls the observer and the lower
// Receiver. Receive is called by the layer below on its own thread and only
// decodes and posts; OnTimer runs on the engine's GenTimer thread and only
// posts. Everything arrives at the engine thread as a thread message.
//
// Ownership: the engine is held through std::shared_ptr by whoever wires it.
// While its thread runs, the thread holds a reference of its own, so the
// engine lives until its work has ended, and longer while anyone still points
// to it; Receive on an ended engine does nothing. The lower Receiver and the
// observer are not owned: they must outlive the engine thread (Stop waits for
// it).
#pragma once

#include <atomic>
#include <memory>
#include <mutex>
#include <string>

#include "libs/udpchannel/GenTimer.h"
#include "libs/udpchannel/ITimerHandler.h"
#include "platform/sys/Thread.h"
#include "platform/wintypes.h"
#include "plugins/filetransfer/FTPObserver.h"
#include "plugins/filetransfer/FTPPacket.h"
#include "plugins/filetransfer/Receiver.h"

// Thread messages of the engine thread.
constexpr UINT WM_FTP_PACKET = 1225;   // lParam: a new FTPPacket*, which the thread deletes
constexpr UINT WM_FTP_RESEND = 1227;   // pass the last packet on again
constexpr UINT WM_FTP_TIMEOUT = 1228;  // wParam: the abort reason
constexpr UINT WM_FTP_STOP = 1229;     // end without telling the observer

class IMFTP : public Receiver, public ITimerHandler, public std::enable_shared_from_this<IMFTP> {
 public:
  static constexpr int ROLE_RECEIVER = 0;
  static constexpr int ROLE_SENDER = 1;

  static constexpr int STATE_CREATED = 0;
  static constexpr int STATE_RUNNING = 1;
  static constexpr int STATE_ENDED = 2;

  static constexpr UINT TIMER_RESEND = 1;
  static constexpr UINT TIMER_IDLE = 2;
  static constexpr DWORD RESEND_PERIOD = 800;  // ms
  static constexpr DWORD IDLE_PERIOD = 15000;  // ms
  static constexpr int TIMER_GRANULARITY = 400;  // ms
  // The engine thread waits this long before the sender's first step.
  static constexpr DWORD START_DELAY = 100;  // ms

  // Abort reasons of the engine's own.
  static constexpr WORD ABORT_TIMEOUT = 2;
  static constexpr WORD ABORT_FILE = 3;

  // `path` is the sender's file to read or the receiver's file to write, a
  // GBK path as the system writes them; `resumeOffset` the bytes a receiver
  // already holds. `granularity` is the timer thread's check period: tests
  // that step the test clock pass a finer one, so that a check does not cost
  // 400 ms of real time.
  IMFTP(const std::string& path, int role, FTPObserver* observer, DWORD resumeOffset,
        int granularity = TIMER_GRANULARITY);
  ~IMFTP() override;
  IMFTP(const IMFTP&) = delete;
  IMFTP& operator=(const IMFTP&) = delete;

  // Where outgoing packets go; set before Start.
  void SetLowerReceiver(Receiver* lower) { m_lower = lower; }

  // Starts the timer and the engine thread; the sender's first step (opening
  // the file, sending the file information) follows on that thread after
  // START_DELAY. Only once, and only on an engine held by a shared_ptr;
  // false otherwise or when no thread could be made (the engine has ended).
  bool Start();

  // Ends a running engine without telling the observer (WM_FTP_STOP), and
  // waits for its thread unless called on it. Nothing on an ended engine.
  void Stop();

  // A packet from the layer below, any thread: decoded and posted to the
  // engine thread while the engine runs; dropped otherwise.
  void Receive(const char* data, unsigned length) override;

  // On the timer thread: 1 asks for a resend while running, 2 for the end
  // by time-out.
  void OnTimer(UINT id) override;

  int GetState() const { return m_state.load(); }
  // The engine thread's id for WM_FTP_STOP; 0 before Start.
  DWORD ThreadId() const { return m_threadId.load(); }

 protected:
  // Reads up to `size` bytes of the sender's file at the current position:
  // the count (less than `size` only at the end of the file), or -1 when the
  // file cannot be read. Virtual so a test can make a read fail.
  virtual long ReadFileData(char* buffer, unsigned size);

  // For tests that step the test clock and need to know when a pass of the
  // timer has run.
  GenTimer& Timer() { return *m_timer; }

 private:
  friend struct IMFTPTestPeer;

  void Run();
  void Handle(const plat::ThreadMessage& msg);
  void SendFileInfo();
  void OnSenderPacket(const FTPPacket& packet);
  void SendNextBlock();
  void OnReceiverPacket(const FTPPacket& packet);
  bool OpenReceiverFile();
  void WriteBlock(const FTPPacket& packet);
  void Complete();
  void Abort(WORD reason);
  // Ends the transfer: file closed, timer stopped, state ended.
  void End();
  void SendLast();
  void ReportProgress();
  void CloseFile();

  const std::string m_path;
  const int m_role;
  FTPObserver* const m_observer;
  Receiver* m_lower = nullptr;
  int m_fd = -1;
  DWORD m_next = 0;
  std::unique_ptr<FTPPacket> m_last;
  bool m_lastBlock = false;
  DWORD m_bytesDone = 0;
  DWORD m_fileSize = 0;
  const DWORD m_resumeOffset;
  std::atomic<int> m_state{STATE_CREATED};
  std::atomic<DWORD> m_threadId{0};
  // Keeps posts of packets from racing the thread's last look at its queue.
  std::mutex m_postLock;
  bool m_closed = false;
  std::unique_ptr<GenTimer> m_timer;
  plat::Thread m_thread;
};
