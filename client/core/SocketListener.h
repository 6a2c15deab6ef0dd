// The events of an asynchronous socket, as its owner (the IM session)
// receives them. Called on the thread that created the socket.
#pragma once

class SocketListener {
 public:
  virtual ~SocketListener() = default;
  // A datagram waits; the listener reads it. The result is the listener's own.
  virtual bool onReceive() = 0;
  virtual void onConnect(bool succeeded) = 0;
  virtual void onSend() = 0;
  virtual void onClose() = 0;
};
