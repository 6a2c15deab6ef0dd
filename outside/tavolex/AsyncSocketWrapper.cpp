#include "include/tavolex/AsyncSocketWrapper.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <memory>

CAsyncSocketWrapper::CAsyncSocketWrapper() = default;
CAsyncSocketWrapper::~CAsyncSocketWrapper() = default;

void CAsyncSocketWrapper::SetProxy(int type, const char* host, UINT port, const char* user, const char* password) {
  m_proxyType = type;
  m_proxyHost = host ? host : "";
  m_proxyPort = port;
  m_proxyUser = user ? user : "";
  m_proxyPassword = password ? password : "";
}

BOOL CAsyncSocketWrapper::Connect(const char* host, UINT port) {
  if (m_proxyType != 0) {
    // Reported from the event loop, as any outcome of a connection attempt:
    // the caller may be setting itself up still.
    std::shared_ptr<bool> alive = AliveFlag();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [this, alive] {
          if (*alive) OnProxyFailed(kProxyUnsupported);
        },
        Qt::QueuedConnection);
    return FALSE;
  }
  // A new connection starts with an empty queue.
  if (SocketState() == State::kNone) DropQueue();
  return ConnectSocket(host, port);
}

void CAsyncSocketWrapper::Close() { CloseSocket(); }

BOOL CAsyncSocketWrapper::SendMessageA(msg_header* buffer, WORD id, int size) {
  if (!buffer || size < tavolex::kMsgHeaderSize || size > tavolex::kMsgMaxSize) return FALSE;
  if (!IsConnected()) return FALSE;
  tavolex::MsgWriter(buffer, size).Header(static_cast<uint16_t>(size), id);
  return SendBytes(reinterpret_cast<const char*>(buffer), size);
}

bool CAsyncSocketWrapper::NoticeMessage(msg_header* msg, int size) {
  OnMessage(msg, size);
  return false;
}

void CAsyncSocketWrapper::NoticeConnect(int error) {
  if (error != 0) {
    OnConnect(error);
    return;
  }
  // The connect handler may delete or close us: ready-to-send only goes to
  // the connection just made, while it is still open.
  std::shared_ptr<bool> alive = AliveFlag();
  const unsigned id = ConnectionId();
  OnConnect(0);
  if (*alive && ConnectionId() == id && IsConnected()) OnOkToSend();
}

void CAsyncSocketWrapper::NoticeClose(int error) { OnClose(error); }

void CAsyncSocketWrapper::OnMessage(msg_header*, int) {}
void CAsyncSocketWrapper::OnConnect(int) {}
void CAsyncSocketWrapper::OnClose(int) {}
void CAsyncSocketWrapper::OnOkToSend() {}
void CAsyncSocketWrapper::OnProxyFailed(int) {}
