// The asynchronous TCP socket under the game framework's sockets: notices of
// connect, data, close and accept arrive on the thread that created the
// socket (the UI thread), through that thread's Qt event loop (socket
// notifiers on the descriptor). Nothing ever blocks.
//
// Received bytes are split into messages by the size field of their 4-byte
// header and each whole message is handed to the subclass, from a copy in
// aligned storage. A message is taken off the stream before it is handed on,
// so a nested event loop inside the handler may deliver the following
// messages: each comes once, in order, and the outer delivery hands out none
// of them again. The handler may close or delete the socket: nothing more
// comes from that read and the socket touches nothing of itself afterwards.
// A size field below 4 would put the stream out of step for good: the
// connection is closed and reported closed with WSAECONNABORTED.
//
// Bytes the kernel does not take at once are queued and sent in order when
// the socket is writable again. Sends never raise SIGPIPE: a send to a
// connection the peer has closed is an error, reported once as a close (from
// the event loop, not from inside the send), and the read side then reports
// nothing more.
//
// Created, used and deleted on one thread; the creator owns it.
#pragma once

#include <memory>
#include <string>

#include "include/tavolex/FrameSplitter.h"
#include "include/tavolex/GameMessage.h"
#include "platform/net/Net.h"
#include "platform/wintypes.h"

class QSocketNotifier;

namespace tavolex {

class StreamSocket {
 public:
  StreamSocket();
  virtual ~StreamSocket();
  StreamSocket(const StreamSocket&) = delete;
  StreamSocket& operator=(const StreamSocket&) = delete;

  // The socket's handle; INVALID_SOCKET while none is open.
  plat::net::SOCKET m_hSocket = plat::net::INVALID_SOCKET;

  bool IsConnected() const { return m_state == State::kConnected; }
  // Bytes waiting in the send queue (not yet taken by the kernel).
  size_t QueuedBytes() const { return m_out.size() - m_outPos; }
  // Bytes received that do not yet make up a whole message.
  size_t PendingBytes() const { return m_in.Pending(); }

 protected:
  enum class State { kNone, kCreated, kListening, kConnecting, kConnected, kClosing };

  // A stream socket bound to (address, port); address null or empty: any;
  // port 0: one the system picks. FALSE when one is open already or on failure.
  BOOL OpenSocket(UINT port, const char* address);
  BOOL ListenSocket(int backlog);
  // Starts connecting (opening a socket first when none is open). FALSE when
  // the host does not resolve or the attempt fails at once; otherwise the
  // outcome arrives through NoticeConnect.
  BOOL ConnectSocket(const char* host, UINT port);
  // Takes a waiting connection of this listener into `conn` (which must have
  // no socket open). FALSE when none waits.
  BOOL AcceptInto(StreamSocket& conn, sockaddr* addr, int* addrLen);
  // Closes the socket without any notice; the receive buffer is dropped.
  void CloseSocket();

  // Sends len bytes, or queues what the kernel does not take. FALSE when
  // there is no connection or the send failed (the close notice follows).
  BOOL SendBytes(const char* data, int len);
  // Appends bytes to the send queue without sending them.
  void HoldBytes(const char* data, int len);
  // Sends what the queue holds, as far as the kernel takes it.
  BOOL FlushQueue();
  // Forgets what the send queue holds.
  void DropQueue() {
    m_out.clear();
    m_outPos = 0;
  }

  State SocketState() const { return m_state; }
  // False once the object is destroyed: kept by a caller across a callback.
  std::shared_ptr<bool> AliveFlag() const { return m_alive; }
  // Changes with every socket opened or accepted, so a caller can tell that a
  // callback closed the connection and made a new one.
  unsigned ConnectionId() const { return m_connectionId; }

  // One whole message; returns true when the socket must not be touched any
  // more (the object was deleted).
  virtual bool NoticeMessage(msg_header* msg, int size) = 0;
  // The outcome of ConnectSocket: 0 or a WSA code.
  virtual void NoticeConnect(int error) = 0;
  // The peer closed the connection (0) or it failed (a WSA code).
  virtual void NoticeClose(int error) = 0;
  // A connection waits on a listener.
  virtual void NoticeAccept(int error);

 private:
  void MakeNotifiers();
  void OnReadable();
  void OnWritable();
  void ReadAndDeliver();
  // Splits and hands out the whole messages received; false when the object
  // is gone or closed.
  bool Deliver(const std::shared_ptr<bool>& alive);
  // A send met an error: the connection ends with one close notice.
  void FailSend(int error);
  void UpdateWriteNotifier();
  void ReleaseNotifier(QSocketNotifier*& n);

  State m_state = State::kNone;
  QSocketNotifier* m_readNotifier = nullptr;
  QSocketNotifier* m_writeNotifier = nullptr;
  int m_noticeDepth = 0;
  unsigned m_connectionId = 0;
  FrameSplitter m_in;
  std::string m_out;
  size_t m_outPos = 0;
  // Cleared by the destructor, so a notice can tell that its handler deleted us.
  std::shared_ptr<bool> m_alive = std::make_shared<bool>(true);
};

}  // namespace tavolex
