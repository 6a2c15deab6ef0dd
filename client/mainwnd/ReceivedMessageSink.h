// What an open one-to-one message window offers the main window for a
// message received while it is open. The message window (CSendMsgDlg)
// implements it beside its NuqWindow registration (type 0, the peer's
// number); the main window frees the message after the call, so the window
// copies what it keeps. UI thread.
#pragma once

class NuqMsg;

class IReceivedMessageSink {
 public:
  virtual ~IReceivedMessageSink() = default;
  virtual void OnRecvMessage(NuqMsg* msg) = 0;
};
