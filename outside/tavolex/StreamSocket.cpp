#include "include/tavolex/StreamSocket.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QSocketNotifier>

#include <cstring>
#include <vector>

namespace net = plat::net;

namespace tavolex {
namespace {

// Bytes read per notice at most, so one busy peer cannot hold the thread.
constexpr size_t kReadPerNotice = 1 << 20;
constexpr int kReadChunk = 64 * 1024;

}  // namespace

StreamSocket::StreamSocket() = default;

StreamSocket::~StreamSocket() {
  *m_alive = false;
  CloseSocket();
}

void StreamSocket::MakeNotifiers() {
  const int fd = net::NativeDescriptor(m_hSocket);
  m_readNotifier = new QSocketNotifier(fd, QSocketNotifier::Read);
  m_readNotifier->setEnabled(false);
  QObject::connect(m_readNotifier, &QSocketNotifier::activated, m_readNotifier, [this] { OnReadable(); });
  m_writeNotifier = new QSocketNotifier(fd, QSocketNotifier::Write);
  m_writeNotifier->setEnabled(false);
  QObject::connect(m_writeNotifier, &QSocketNotifier::activated, m_writeNotifier, [this] { OnWritable(); });
}

void StreamSocket::ReleaseNotifier(QSocketNotifier*& n) {
  if (!n) return;
  // The notifier must let go of the descriptor before the socket closes it;
  // inside one of our notices it may be the sender of the running signal.
  n->setEnabled(false);
  if (m_noticeDepth > 0)
    n->deleteLater();
  else
    delete n;
  n = nullptr;
}

BOOL StreamSocket::OpenSocket(UINT port, const char* address) {
  if (m_hSocket != net::INVALID_SOCKET) return FALSE;
  uint32_t ip = htonl(INADDR_ANY);
  if (address && *address) {
    unsigned long a = net::ResolveHost(address);
    if (a == INADDR_NONE) {
      net::WSASetLastError(net::WSAHOST_NOT_FOUND);
      return FALSE;
    }
    ip = static_cast<uint32_t>(a);
  }
  net::SOCKET s = net::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == net::INVALID_SOCKET) return FALSE;
  if (port != 0 || ip != htonl(INADDR_ANY)) {
    int one = 1;
    net::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&one), sizeof one);
    sockaddr_in local = net::MakeAddr(ip, static_cast<uint16_t>(port));
    if (net::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
      const int err = net::WSAGetLastError();
      net::closesocket(s);
      net::WSASetLastError(err);
      return FALSE;
    }
  }
  u_long nb = 1;
  net::ioctlsocket(s, FIONBIO, &nb);
  m_hSocket = s;
  ++m_connectionId;
  m_state = State::kCreated;
  m_in.Clear();
  MakeNotifiers();
  return TRUE;
}

BOOL StreamSocket::ListenSocket(int backlog) {
  if (m_state != State::kCreated) return FALSE;
  if (net::listen(m_hSocket, backlog) != 0) return FALSE;
  m_state = State::kListening;
  m_readNotifier->setEnabled(true);
  return TRUE;
}

BOOL StreamSocket::ConnectSocket(const char* host, UINT port) {
  if (m_hSocket == net::INVALID_SOCKET && !OpenSocket(0, nullptr)) return FALSE;
  if (m_state != State::kCreated) {
    net::WSASetLastError(net::WSAEISCONN);
    return FALSE;
  }
  unsigned long a = host && *host ? net::ResolveHost(host) : INADDR_NONE;
  if (a == INADDR_NONE) {
    net::WSASetLastError(net::WSAHOST_NOT_FOUND);
    return FALSE;
  }
  sockaddr_in to = net::MakeAddr(static_cast<uint32_t>(a), static_cast<uint16_t>(port));
  const int r = net::connect(m_hSocket, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  if (r != 0 && net::WSAGetLastError() != net::WSAEWOULDBLOCK) return FALSE;
  // Even a connection made at once is reported from the event loop, as the
  // caller expects the outcome after Connect has returned.
  m_state = State::kConnecting;
  m_writeNotifier->setEnabled(true);
  net::WSASetLastError(net::WSAEWOULDBLOCK);
  return TRUE;
}

BOOL StreamSocket::AcceptInto(StreamSocket& conn, sockaddr* addr, int* addrLen) {
  if (m_state != State::kListening || conn.m_hSocket != net::INVALID_SOCKET) return FALSE;
  net::SOCKET s = net::accept(m_hSocket, addr, addrLen);
  // The next connection is announced again once this one was taken.
  if (m_readNotifier) m_readNotifier->setEnabled(true);
  if (s == net::INVALID_SOCKET) return FALSE;
  u_long nb = 1;
  net::ioctlsocket(s, FIONBIO, &nb);
  conn.m_hSocket = s;
  ++conn.m_connectionId;
  conn.m_state = State::kConnected;
  conn.m_in.Clear();
  conn.MakeNotifiers();
  conn.m_readNotifier->setEnabled(true);
  // Bytes held while there was no connection wait for an explicit flush.
  return TRUE;
}

void StreamSocket::CloseSocket() {
  ReleaseNotifier(m_readNotifier);
  ReleaseNotifier(m_writeNotifier);
  if (m_hSocket != net::INVALID_SOCKET) {
    net::closesocket(m_hSocket);
    m_hSocket = net::INVALID_SOCKET;
  }
  m_state = State::kNone;
  m_in.Clear();
  // Bytes held for a connection that never came stay held (a buffered
  // socket keeps them for the next one); a connection's queue ends with it.
}

void StreamSocket::HoldBytes(const char* data, int len) {
  if (len > 0) m_out.append(data, static_cast<size_t>(len));
}

BOOL StreamSocket::SendBytes(const char* data, int len) {
  if (m_state != State::kConnected) {
    net::WSASetLastError(net::WSAENOTCONN);
    return FALSE;
  }
  if (len <= 0) return TRUE;
  if (QueuedBytes() > 0) {
    // Behind what waits already, to keep the order.
    HoldBytes(data, len);
    UpdateWriteNotifier();
    return TRUE;
  }
  const int n = net::send(m_hSocket, data, len, 0);
  if (n == net::SOCKET_ERROR) {
    const int err = net::WSAGetLastError();
    if (err != net::WSAEWOULDBLOCK) {
      FailSend(err);
      net::WSASetLastError(err);
      return FALSE;
    }
    HoldBytes(data, len);
  } else if (n < len) {
    HoldBytes(data + n, len - n);
  }
  UpdateWriteNotifier();
  return TRUE;
}

BOOL StreamSocket::FlushQueue() {
  if (m_state != State::kConnected) return FALSE;
  while (QueuedBytes() > 0) {
    const int want = static_cast<int>(std::min<size_t>(QueuedBytes(), 1 << 20));
    const int n = net::send(m_hSocket, m_out.data() + m_outPos, want, 0);
    if (n == net::SOCKET_ERROR) {
      const int err = net::WSAGetLastError();
      if (err == net::WSAEWOULDBLOCK) break;
      FailSend(err);
      return FALSE;
    }
    m_outPos += static_cast<size_t>(n);
    if (n < want) break;
  }
  if (m_outPos == m_out.size()) {
    m_out.clear();
    m_outPos = 0;
  } else if (m_outPos > (1u << 20)) {
    m_out.erase(0, m_outPos);
    m_outPos = 0;
  }
  UpdateWriteNotifier();
  return TRUE;
}

void StreamSocket::UpdateWriteNotifier() {
  if (!m_writeNotifier) return;
  const bool want = m_state == State::kConnecting || (m_state == State::kConnected && QueuedBytes() > 0);
  if (m_writeNotifier->isEnabled() != want) m_writeNotifier->setEnabled(want);
}

void StreamSocket::FailSend(int error) {
  if (m_state != State::kConnected) return;
  m_state = State::kClosing;
  if (m_readNotifier) m_readNotifier->setEnabled(false);
  if (m_writeNotifier) m_writeNotifier->setEnabled(false);
  m_out.clear();
  m_outPos = 0;
  // The close is reported from the event loop: the sender may be in the
  // middle of its own work and must not find itself deleted on return.
  std::shared_ptr<bool> alive = m_alive;
  QObject* context = m_readNotifier ? static_cast<QObject*>(m_readNotifier) : QCoreApplication::instance();
  QMetaObject::invokeMethod(
      context,
      [this, alive, error] {
        if (!*alive || m_state != State::kClosing) return;
        CloseSocket();
        NoticeClose(error);
      },
      Qt::QueuedConnection);
}

void StreamSocket::OnWritable() {
  std::shared_ptr<bool> alive = m_alive;
  ++m_noticeDepth;
  if (m_state == State::kConnecting) {
    int err = 0;
    int len = sizeof err;
    net::getsockopt(m_hSocket, SOL_SOCKET, SO_ERROR, reinterpret_cast<char*>(&err), &len);
    if (err != 0) {
      CloseSocket();
      NoticeConnect(net::WSAErrorFromErrno(err));
    } else {
      m_state = State::kConnected;
      if (m_readNotifier) m_readNotifier->setEnabled(true);
      UpdateWriteNotifier();
      NoticeConnect(0);
    }
  } else if (m_state == State::kConnected) {
    FlushQueue();
  } else if (m_writeNotifier) {
    m_writeNotifier->setEnabled(false);
  }
  if (*alive) --m_noticeDepth;
}

void StreamSocket::OnReadable() {
  std::shared_ptr<bool> alive = m_alive;
  ++m_noticeDepth;
  if (m_state == State::kListening) {
    // Announced once until the connection is taken (AcceptInto re-arms).
    m_readNotifier->setEnabled(false);
    NoticeAccept(0);
  } else if (m_state == State::kConnected) {
    ReadAndDeliver();
  } else if (m_readNotifier) {
    m_readNotifier->setEnabled(false);
  }
  if (*alive) --m_noticeDepth;
}

void StreamSocket::ReadAndDeliver() {
  std::shared_ptr<bool> alive = m_alive;
  bool ended = false;
  int endError = 0;
  size_t total = 0;
  std::vector<char> chunk(kReadChunk);
  while (total < kReadPerNotice) {
    const int n = net::recv(m_hSocket, chunk.data(), kReadChunk, 0);
    if (n > 0) {
      m_in.Append(chunk.data(), static_cast<size_t>(n));
      total += static_cast<size_t>(n);
      continue;
    }
    if (n == 0) {
      ended = true;
    } else {
      const int err = net::WSAGetLastError();
      if (err != net::WSAEWOULDBLOCK) {
        ended = true;
        endError = err;
      }
    }
    break;
  }
  // What arrived before the end is still handed out.
  if (!Deliver(alive)) return;
  if (ended && m_state == State::kConnected) {
    CloseSocket();
    NoticeClose(endError);
  }
}

bool StreamSocket::Deliver(const std::shared_ptr<bool>& alive) {
  std::vector<uint32_t> frame;
  int size = 0;
  while (m_state == State::kConnected) {
    const FrameSplitter::Next next = m_in.Take(frame, &size);
    if (next == FrameSplitter::Next::kNeedMore) return true;
    if (next == FrameSplitter::Next::kBroken) {
      CloseSocket();
      NoticeClose(net::WSAECONNABORTED);
      return false;
    }
    // The message is off the stream already and in storage of its own, so a
    // nested loop in the handler may go on reading.
    if (NoticeMessage(reinterpret_cast<msg_header*>(frame.data()), size)) return false;
    if (!*alive) return false;
  }
  return false;
}

void StreamSocket::NoticeAccept(int) {}

}  // namespace tavolex
