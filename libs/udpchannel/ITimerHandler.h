// The receiver of a GenTimer's expiries: a UDP channel, a chat-room
// connection, a plug-in endpoint. OnTimer runs on the timer's own thread.
#pragma once

class ITimerHandler {
 public:
  virtual ~ITimerHandler() = default;
  virtual void OnTimer(unsigned int id) = 0;
};
