/*
 * Wraps a non-blocking UDP socket and turns readiness of its descriptor into virtual calls. Each
 * notice switches the notifier off before OnReceive runs, and ReceiveFrom switches it on again.
 * Closing or deleting the object from inside the handler is covered by two flags, one that delays
 * deletion of the notifier and one, shared, that outlives the object.
 */
#include "client/core/AsyncSocket.h"

#include <QMetaObject>
#include <QSocketNotifier>
#include <QThread>

namespace net = plat::net;

CAsyncSocket::CAsyncSocket() = default;

CAsyncSocket::~CAsyncSocket() {
  *m_alive = false;
  // Runs while m_inNotice can still be read, so a deletion from inside OnReceive leaves the
  // notifier to deleteLater.
  Close();
}

BOOL CAsyncSocket::Create(UINT port, int type, long events, LPCTSTR address) {
  if (m_hSocket != net::INVALID_SOCKET || type != SOCK_DGRAM) return FALSE;
  uint32_t ip = htonl(INADDR_ANY);
  if (address && *address) {
    unsigned long a = net::ResolveHost(address);
    if (a == INADDR_NONE) return FALSE;
    ip = static_cast<uint32_t>(a);
  }
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == net::INVALID_SOCKET) return FALSE;
  sockaddr_in local = net::MakeAddr(ip, static_cast<uint16_t>(port));
  if (net::bind(s, reinterpret_cast<const sockaddr*>(&local), sizeof local) != 0) {
    // Closing the socket may change the last error, so the bind error is saved and put back for
    // GetLastError.
    int err = net::WSAGetLastError();
    net::closesocket(s);
    net::WSASetLastError(err);
    return FALSE;
  }
  // Asynchronous: no call ever blocks the thread that owns the socket.
  u_long nb = 1;
  net::ioctlsocket(s, FIONBIO, &nb);
  m_hSocket = s;
  // Without FD_READ no notifier exists, and OnReceive is never called.
  if (events & FD_READ) {
    m_readNotifier = new QSocketNotifier(net::NativeDescriptor(s), QSocketNotifier::Read);
    QObject::connect(m_readNotifier, &QSocketNotifier::activated, m_readNotifier, [this] { OnReadable(); });
  }
  return TRUE;
}

void CAsyncSocket::Close() {
  if (m_readNotifier) {
    // The notifier must let go of the descriptor before the socket closes it.
    m_readNotifier->setEnabled(false);
    if (m_inNotice)
      m_readNotifier->deleteLater();  // we are inside its own signal
    else
      delete m_readNotifier;
    m_readNotifier = nullptr;
  }
  if (m_hSocket != net::INVALID_SOCKET) {
    net::closesocket(m_hSocket);
    m_hSocket = net::INVALID_SOCKET;
  }
}

void CAsyncSocket::OnReadable() {
  if (!m_readNotifier) return;
  // The notifier would fire again for as long as unread data waits, so it stays off until a read.
  m_readNotifier->setEnabled(false);
  // This copy keeps the flag alive if OnReceive deletes the object; after that no member may be
  // touched.
  std::shared_ptr<bool> alive = m_alive;
  m_inNotice = true;
  OnReceive(0);
  if (*alive) m_inNotice = false;
}

void CAsyncSocket::ArmRead() {
  QSocketNotifier* n = m_readNotifier;
  if (!n || n->isEnabled()) return;
  // Qt allows a notifier to be switched only on its own thread, so a read from another thread
  // queues the call there.
  if (QThread::currentThread() == n->thread())
    n->setEnabled(true);
  else
    QMetaObject::invokeMethod(n, [n] { n->setEnabled(true); }, Qt::QueuedConnection);
}

int CAsyncSocket::SendTo(const void* data, int len, UINT port, LPCTSTR host, int flags) {
  unsigned long a = net::ResolveHost(host);
  if (a == INADDR_NONE) {
    net::WSASetLastError(net::WSAHOST_NOT_FOUND);
    return net::SOCKET_ERROR;
  }
  sockaddr_in to = net::MakeAddr(static_cast<uint32_t>(a), static_cast<uint16_t>(port));
  return SendTo(data, len, reinterpret_cast<const sockaddr*>(&to), sizeof to, flags);
}

int CAsyncSocket::SendTo(const void* data, int len, const sockaddr* to, int toLen, int flags) {
  return net::sendto(m_hSocket, static_cast<const char*>(data), len, flags, to, toLen);
}

int CAsyncSocket::ReceiveFrom(void* buffer, int len, sockaddr* from, int* fromLen, int flags) {
  int n = net::recvfrom(m_hSocket, static_cast<char*>(buffer), len, flags, from, fromLen);
  // Done even when the read failed; otherwise one failed read would end the notices.
  ArmRead();
  return n;
}

BOOL CAsyncSocket::GetSockName(sockaddr* addr, int* addrLen) {
  return net::getsockname(m_hSocket, addr, addrLen) == 0 ? TRUE : FALSE;
}

// The default handler reads nothing, so after its first notice the notifier stays off until
// someone calls ReceiveFrom.
void CAsyncSocket::OnReceive(int) {}
void CAsyncSocket::OnSend(int) {}
void CAsyncSocket::OnConnect(int) {}
void CAsyncSocket::OnClose(int) {}
