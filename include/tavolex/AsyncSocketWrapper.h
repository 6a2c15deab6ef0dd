// The game framework's message socket: the base of the lobby's main-server
// and room connections. One TCP connection on the UI thread (see
// StreamSocket for the notices, the framing and what a handler may do);
// every whole received message goes to OnMessage.
//
// A connection attempt ends in OnConnect(0) followed by one OnOkToSend(), or
// in OnConnect(error) alone. A close by the peer (or a failed connection)
// comes as one OnClose(error); never after the object's own Close. Overrides
// call the base first.
//
// Only direct connections exist (proxy type 0); with any other proxy type
// Connect fails and OnProxyFailed follows from the event loop.
//
// Created, used and deleted on the UI thread; its owner deletes it, also from
// inside its own callbacks.
#pragma once

#include <string>

#include "include/tavolex/StreamSocket.h"

class CAsyncSocketWrapper : public tavolex::StreamSocket {
 public:
  // The error Connect reports to OnProxyFailed for a proxy type it cannot use.
  static constexpr int kProxyUnsupported = plat::net::WSAEOPNOTSUPP;

  CAsyncSocketWrapper();
  ~CAsyncSocketWrapper() override;

  // Proxy settings for the next Connect. Type 0 is a direct connection.
  void SetProxy(int type, const char* host, UINT port, const char* user, const char* password);
  // Starts connecting; FALSE when the attempt could not start (host does not
  // resolve, a socket is open already, or the proxy type is not usable).
  BOOL Connect(const char* host, UINT port);
  // Closes the connection; no notice follows.
  void Close();

  // Writes {size, id} into the first 4 bytes of `buffer` and sends `size`
  // bytes (queued as far as the kernel does not take them). FALSE, nothing
  // sent, when size is below 4 or above 65,535, or there is no connection.
  BOOL SendMessageA(msg_header* buffer, WORD id, int size);

 protected:
  virtual void OnMessage(msg_header* msg, int size);
  virtual void OnConnect(int error);
  virtual void OnClose(int error);
  virtual void OnOkToSend();
  // The proxy could not be used; the attempt has ended.
  virtual void OnProxyFailed(int error);

 private:
  bool NoticeMessage(msg_header* msg, int size) override;
  void NoticeConnect(int error) override;
  void NoticeClose(int error) override;

  int m_proxyType = 0;
  std::string m_proxyHost;
  UINT m_proxyPort = 0;
  std::string m_proxyUser;
  std::string m_proxyPassword;
};
