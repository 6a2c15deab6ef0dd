/*
 * Offers the classic socket calls on top of a queueing stream socket and passes its notices on to
 * handlers that subclasses override. Data sent before the connection is up is held instead of
 * refused, so callers need not wait for OnConnect. The default handlers do nothing.
 */
#include "include/tavolex/BufferSocket.h"

namespace net = plat::net;

CBufferSocket::CBufferSocket() = default;
CBufferSocket::~CBufferSocket() = default;

BOOL CBufferSocket::Create(UINT port, int type, long, const char* address) {
  // Only stream sockets are supported; a datagram request fails here before any socket is opened.
  if (type != SOCK_STREAM) return FALSE;
  return OpenSocket(port, address);
}

BOOL CBufferSocket::Listen(int backlog) { return ListenSocket(backlog); }

BOOL CBufferSocket::Accept(CBufferSocket& conn, sockaddr* addr, int* addrLen) {
  return AcceptInto(conn, addr, addrLen);
}

BOOL CBufferSocket::Connect(const char* host, UINT port) { return ConnectSocket(host, port); }

BOOL CBufferSocket::GetSockName(sockaddr* addr, int* addrLen) {
  return net::getsockname(m_hSocket, addr, addrLen) == 0 ? TRUE : FALSE;
}

BOOL CBufferSocket::GetSockName(std::string& address, UINT& port) {
  sockaddr_in a{};
  int len = sizeof a;
  if (!GetSockName(reinterpret_cast<sockaddr*>(&a), &len)) return FALSE;
  address = net::inet_ntoa(a.sin_addr);
  port = ntohs(a.sin_port);
  return TRUE;
}

void CBufferSocket::Close() { CloseSocket(); }

// Returns len for held bytes too, so success does not mean they have left. A null pointer is
// accepted only with a length of 0.
int CBufferSocket::Send(const void* data, int len, int) {
  if (len < 0 || (!data && len > 0)) {
    net::WSASetLastError(net::WSAEFAULT);
    return net::SOCKET_ERROR;
  }
  if (!IsConnected()) {
    HoldBytes(static_cast<const char*>(data), len);
    return len;
  }
  return SendBytes(static_cast<const char*>(data), len) ? len : net::SOCKET_ERROR;
}

// The length comes from the message's own header, which must therefore be filled in beforehand.
// Null adds nothing and only flushes; without a connection the result is TRUE and the message
// stays held.
BOOL CBufferSocket::SendBufferedMessage(msg_header* msg) {
  if (msg) {
    const int size = tavolex::MsgReader(msg, tavolex::kMsgHeaderSize).Size();
    HoldBytes(reinterpret_cast<const char*>(msg), size);
  }
  if (!IsConnected()) return TRUE;
  return FlushQueue();
}

bool CBufferSocket::NoticeMessage(msg_header* msg, int) { return ProcessSingleMessage(msg) != 0; }
void CBufferSocket::NoticeConnect(int error) { OnConnect(error); }
void CBufferSocket::NoticeClose(int error) { OnClose(error); }
void CBufferSocket::NoticeAccept(int error) { OnAccept(error); }

int CBufferSocket::ProcessSingleMessage(msg_header*) { return 0; }
void CBufferSocket::OnAccept(int) {}
void CBufferSocket::OnConnect(int) {}
void CBufferSocket::OnClose(int) {}
