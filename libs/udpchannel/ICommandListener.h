// What a channel reports to its service endpoint. A channel calls only its own
// endpoint. Threads: the signalling reports (OnCall, OnCancelCall, OnRefuse,
// OnAccept, OnStatus, OnDisconnect for a received DISCONNECT, OnFatalStatus
// for FATALSTATUS) run on the thread that hands the message to the manager
// (the client's UI thread) with the manager lock held, OnAccept with the
// channel's lock held too; OnEstablished and OnReceiverData run on the
// channel's receive thread; the link time-out reports on its timer thread.
// Endpoints hand that work on to their own windows or threads.
#pragma once

class CMarkup;

class ICommandListener {
 public:
  virtual ~ICommandListener() = default;
  // A CALL arrived for an idle channel; `xml` is the received document.
  virtual void OnCall(unsigned int peerUin, CMarkup& xml) = 0;
  // CANCELCALL arrived while the channel was called.
  virtual void OnCancelCall(unsigned int peerUin) = 0;
  // REFUSE arrived while the channel was calling.
  virtual void OnRefuse(unsigned int peerUin) = 0;
  // ACCEPT arrived while the channel was calling.
  virtual void OnAccept(unsigned int peerUin, CMarkup& xml) = 0;
  // The data path is ready.
  virtual void OnEstablished(unsigned int peerUin) = 0;
  // One datagram's payload, the channel header removed.
  virtual void OnReceiverData(unsigned int peerUin, char* data, unsigned int len) = 0;
  // The connected channel ended.
  virtual void OnDisconnect(unsigned int peerUin) = 0;
  // STATUS arrived (in any state).
  virtual void OnStatus(unsigned int peerUin, CMarkup& xml) = 0;
  // FATALSTATUS arrived (its INFO text), or a progress text of the data path.
  virtual void OnFatalStatus(unsigned int peerUin, const char* info) = 0;
};
