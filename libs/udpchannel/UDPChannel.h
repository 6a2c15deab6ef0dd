// One channel between the own user and one peer for one service. Before any
// datagram flows the two channels (one in each client) agree through
// signalling documents carried as IM messages through the host: CALL, then
// ACCEPT (or REFUSE, or FATALSTATUS), then CONNECT; STATUS at any time;
// DISCONNECT ends a connected channel. Then the UDP path opens.
//
// Made by the manager (creatUDPChannel) and deleted by it (deleteUDPChannel,
// which the endpoint's destructor calls). Signalling operations run on the
// endpoint's thread; received documents arrive on the thread that calls the
// manager, with the manager lock held. The channel has a receive thread and a
// timer thread of its own; the lock guards state changes and each send, and is
// held while the endpoint's OnAccept runs. Reads of the state are not locked.
//
// An endpoint may let go of its channel from inside any report, on any of the
// channel's threads (a call ends on the link time-out, a transfer on a relay
// break). The channel then stops reporting at once, waits until reports under
// way on other threads have returned, and is deleted by the manager on a
// thread of its own once its receive and timer threads have finished and every
// pass of another thread through it (a received document or NAT notice still
// being handled after its report) has ended.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <list>
#include <mutex>
#include <string>
#include <vector>

#include "libs/udpchannel/ChannelDatagram.h"
#include "libs/udpchannel/ChannelSignalXml.h"
#include "libs/udpchannel/GenTimer.h"
#include "libs/udpchannel/ITimerHandler.h"
#include "platform/xml/Markup.h"
#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"

class CChannelCustom;
class CUDPChannelManager;
class IMUdpSocket;

class CUDPChannel : public ITimerHandler {
 public:
  // Channel states.
  static constexpr int STATE_IDLE = 0;
  static constexpr int STATE_CALLING = 1;
  static constexpr int STATE_CALLED = 2;
  static constexpr int STATE_ACCEPTED = 3;
  static constexpr int STATE_CONNECTED = 4;
  static constexpr int STATE_DISCONNECTING = 5;
  static constexpr int STATE_ENDED = 6;
  static constexpr int STATE_RELAY = 9;

  // Handshake phases of the direct path.
  static constexpr int PHASE_PROBING = 7;
  static constexpr int PHASE_CONFIRMING = 8;

  // Timers of the channel's GenTimer.
  static constexpr unsigned int TIMER_KEEPALIVE = 1;
  static constexpr unsigned int TIMER_LINKTIMEOUT = 2;
  static constexpr unsigned int TIMER_CALLGATE = NAT_CMD::CALL_GATE;
  static constexpr unsigned int TIMER_GATESTATUS = NAT_CMD::GATE_STATUS;
  static constexpr int TIMER_GRANULARITY = 333;
  static constexpr unsigned int KEEPALIVE_MS = 1000;
  static constexpr unsigned int LINK_TIMEOUT_MS = 10000;
  static constexpr unsigned int RESEND_MS = 3000;
  // A kept command goes out this many times in all.
  static constexpr int MAX_SENDS = 3;
  // Keep-alives sent in a row when punching toward an address.
  static constexpr int PUNCH_BURST = 5;

  // Largest datagram the channel sends or receives.
  static constexpr int MAX_DATAGRAM = 1400;
  // Largest payload of SendData on the direct path and through the relay.
  static constexpr unsigned int MAX_DIRECT_PAYLOAD = MAX_DATAGRAM - PackageHead::SIZE;
  static constexpr unsigned int MAX_RELAY_PAYLOAD = MAX_DATAGRAM - RelayHead::SIZE;

  // Ends the channel (Destroy), stops its timer thread, deletes its socket.
  // Never on the channel's own receive or timer thread: the manager defers a
  // deletion asked for there (OnOwnThread).
  ~CUDPChannel() override;
  CUDPChannel(const CUDPChannel&) = delete;
  CUDPChannel& operator=(const CUDPChannel&) = delete;

  // Signalling operations of the endpoint. Each sends one document and puts
  // the sequence number of the IM message that carries it into `seq`; an
  // operation the state does not allow sends nothing and leaves `seq` alone.
  // Call (idle): the service's `xml` with the channel's part, state calling.
  void Call(CMarkup& xml, unsigned long& seq);
  // Accept (called): the service's `xml` with the channel's part, state accepted.
  void Accept(CMarkup& xml, unsigned long& seq);
  // Status (any state): the service's `xml` with the channel's part.
  void Status(CMarkup& xml, unsigned long& seq);
  // FatalStatus (any state): FATALSTATUS with INFO = `info`.
  void FatalStatus(const char* info, unsigned long& seq);
  // CancelCall (calling): CANCELCALL, state ended, the channel ends.
  void CancelCall(unsigned long& seq);
  // Refuse (called): REFUSE, state ended, the channel ends.
  void Refuse(unsigned long& seq);
  // Disconnect (connected): "Disconnect", state disconnecting, the channel ends.
  void Disconnect(unsigned long& seq);

  // Starts the timer thread and the receive thread; 1 when the receive thread
  // was created.
  int Start();
  // Kills the keep-alive and time-out timers and closes the socket, which ends
  // the receive thread; waits for that thread unless called on it. The timer
  // thread runs on until the destructor. Safe to call more than once.
  void Destroy();

  // One received signalling document from `peerUin` (the manager's dispatch).
  // Only the channel's peer is heard.
  void HandleXMLMessage(unsigned int peerUin, CMarkup& xml);
  // One NAT notice of the IM server for this channel's session; only a
  // notice about the channel's peer is heard.
  void HandleNATMessage(unsigned long peerUin, unsigned char sessionId, unsigned long address,
                        unsigned short port, unsigned char code);
  // Starts the relay path toward the relay server at (address, port), both in
  // host byte order; nothing while the channel is relaying already.
  void ConnectRelayServer(unsigned long address, unsigned short port);
  void FixRelaySetting(unsigned long address, unsigned short port) { ConnectRelayServer(address, port); }

  // The service's send: one datagram of `len` payload bytes to the peer, only
  // while connected and only up to MAX_DIRECT_PAYLOAD (MAX_RELAY_PAYLOAD in
  // relay mode) bytes. No acknowledgement, no resend. Any thread.
  void SendData(char* data, unsigned int len);
  // Punches toward (address, port), address in host byte order: the handshake
  // starts over and the keep-alive goes there PUNCH_BURST times.
  void ConnectDirectly(unsigned long address, unsigned int port);
  // Replaces the NAT-help address (host name or dotted text, port in host order).
  void SetDst(const char* host, unsigned short port);

  // The channel lock: 1 when obtained within `ms`; Unlock 1 when released.
  int Lock(unsigned long ms);
  int Unlock(unsigned long);

  // The timer thread's expiries.
  void OnTimer(unsigned int id) override;

  // True when called on the channel's receive thread or its timer thread.
  bool OnOwnThread() const;
  // True when called from inside a report of this channel to its endpoint on
  // this thread (a signalling report runs on the thread that handed the
  // message over).
  bool ReportingHere() const;

  int getPort() const { return m_port; }
  // The endpoint it reports to; null once the endpoint has let go of it.
  CChannelCustom* getChannelCustom() const { return m_custom.load(); }
  const char* getServiceName() const { return m_service.c_str(); }
  unsigned int getDestUin() const { return m_destUin; }
  unsigned int getMyUin() const { return m_myUin; }
  unsigned char GetSessionID() const { return m_sessionId; }
  int GetState() const { return m_state.load(); }
  // What the peer announced: PORT, IP (host byte order, 0 until known), SESSION.
  int getPeerPort() const { return m_peerPort.load(); }
  uint32_t getPeerAddress() const { return m_peerAddress.load(); }
  unsigned char GetPeerSessionID() const { return m_peerSessionId.load(); }
  // 1 on the side that sent CALL.
  int IsCaller() const { return m_caller.load(); }

 private:
  friend class CUDPChannelManager;
  friend struct UDPChannelTestPeer;

  CUDPChannel(CUDPChannelManager* manager, const char* service, int port, IMUdpSocket* socket,
              CChannelCustom* custom, unsigned int peerUin, unsigned char sessionId,
              unsigned char msgType);

  void SetState(int state) { m_state.store(state); }
  // The manager's reset to idle on a new CALL of the peer. A channel that was
  // calling itself meets the peer's call on the way (both called at once):
  // it answers like any callee, and keeps in mind that its own call crossed.
  void ResetForCall();

  // The endpoint lets go of the channel from one of the channel's own threads
  // (the manager's deleteUDPChannel): no report starts from now on, and the
  // call returns once the reports under way on other threads have returned,
  // so the endpoint may be deleted right after.
  void DetachEndpoint();
  // Calls `report` with the endpoint unless it has let go; counted while it
  // runs, so DetachEndpoint can wait for it. Any thread.
  template <class Fn>
  void Tell(Fn&& report);

  // Held by a thread other than the channel's own for the whole of its pass
  // through the channel (a received document, a NAT notice, a relay setting):
  // the destructor waits until none is held, so code that goes on after a
  // report in which the endpoint let go still has its object.
  class Pass {
   public:
    explicit Pass(CUDPChannel* channel);
    ~Pass();
    Pass(const Pass&) = delete;
    Pass& operator=(const Pass&) = delete;

   private:
    CUDPChannel* m_channel;
  };

  // Ends a connected channel once: the test and the change of the state to
  // ended happen together under the channel lock, so of two threads that
  // notice the end at the same time (a DISCONNECT and the link time-out) only
  // one goes on to report it. True for that one.
  bool EndConnected();

  // Receivers of the peer's documents.
  void OnCall(CMarkup& xml);
  void OnCancelCall();
  void OnRefuse();
  void OnAccept(CMarkup& xml);
  void OnStatus(CMarkup& xml);
  void OnFatalStatus(const std::string& info);
  void OnDisconnect();

  // The data path: the receive loop and what it hands datagrams to, the
  // start of the direct path (ACCEPT on the caller, CONNECT on the callee),
  // the relay's destroy command, and the end of the handshake.
  void SocketReceiveEntry();
  void OnDatagram(char* data, int len);
  void ConnectToRemote();
  int SendRelayDestroyCmd();
  void OnPathEstablished();

  // Direct path.
  void OnKeepAlive(const PackageHead& head);
  void OnReceive(char* data, unsigned int len);
  int CallGate();
  int AcceptGate();
  int AcceptGateRet();
  int SendGateStat(int status);
  // A NAT command of `command` with `version` and `status` to the NAT-help address.
  int SendNatCommand(uint8_t command, uint8_t version, uint8_t status, bool keep);
  // One datagram to `to`; with `keep`, also held for resend under `key` with
  // the timer of that id set to RESEND_MS. 1 when sent.
  int SendCmd(const uint8_t* data, unsigned int len, const sockaddr_in& to, bool keep, uint32_t key);
  // Drops the held command of `key` and kills its timer.
  void DropPending(uint32_t key);
  void ResendPending(unsigned int key);
  void SendKeepAlive(const sockaddr_in& to);
  // The channel ends as if the peer had sent DISCONNECT (link time-out).
  void EndOnTimeout();

  // Relay path.
  void onRelayReceive(char* data, int len);
  bool FromRelay() const;
  // Writes the relay header with the next sequence number and `command`.
  void modifyRelayDataHead(uint8_t command, uint8_t* out);
  int SendRelayCreateCmd();
  int SendAck(uint16_t sequence);
  int OnRelayKeepAlive();
  int OnRelaySuccess(const char* data, int len);
  int OnRelayFailOrBreak();
  int OnRelayAck(const char* data, int len);
  // The key a relay command is held under: its sequence field as stored, read
  // little-endian.
  static uint32_t RelayKey(const uint8_t* sequenceField);

  sockaddr_in PeerDataAddr() const;
  void SetPeerDataAddr(const sockaddr_in& address);
  void Report(const char* text);

  void SetTimer(unsigned int id, unsigned int ms);
  void KillTimer(unsigned int id);

  ChannelSignalXml::Fields OwnFields(const char* type) const;
  // The address announced in IP: the mapped address when it has 8 characters
  // or more, else the internal address.
  std::string AnnouncedAddress() const;
  void SendSignal(const std::string& text, unsigned long& seq);

  CUDPChannelManager* m_manager;
  int m_port;
  IMUdpSocket* m_socket;
  std::atomic<CChannelCustom*> m_custom;
  unsigned int m_destUin;
  unsigned int m_myUin;
  std::string m_service;
  plat::Thread m_recvThread;
  sockaddr_in m_lastSource{};
  sockaddr_in m_directTarget{};
  sockaddr_in m_peerDataAddr{};
  std::atomic<int> m_state{STATE_IDLE};
  std::atomic<int> m_phase{PHASE_PROBING};
  plat::TimedMutex m_lock;
  std::atomic<int> m_peerPort{0};
  const unsigned char m_sessionId;
  std::atomic<unsigned char> m_peerSessionId{0};
  int m_acceptGateCount = 0;
  unsigned char m_msgType;
  std::atomic<int> m_caller{0};
  // The peer's CALL came while this channel was calling; under m_lock.
  bool m_crossed = false;
  GenTimer* m_timer;
  sockaddr_in m_natHelpAddr{};  // the IM server's UDP address for NAT commands
  std::atomic<int> m_relayMode{0};
  std::atomic<uint32_t> m_peerAddress{0};
  std::mutex m_destroyLock;  // one Destroy at a time waits for the receive thread

  // The channel whose report to its endpoint runs on this thread (the
  // innermost one), null outside reports.
  static const CUDPChannel*& ReportingThread();
  // Reports to the endpoint under way, on any thread; guarded by m_reportLock.
  std::mutex m_reportLock;
  std::condition_variable m_reportDone;
  int m_reporting = 0;
  int m_passes = 0;  // Pass objects alive, guarded by m_reportLock

  // Header templates of the direct path; the heard flag of the keep-alive
  // changes on the receive thread, so the templates are read under m_addrLock.
  PackageHead m_keepAliveHead;
  PackageHead m_dataHead;
  // The addresses the receive thread, the timer thread and the senders share.
  mutable std::mutex m_addrLock;

  struct PendingCommand {
    int sends = 1;
    uint32_t key = 0;
    std::vector<uint8_t> datagram;
    sockaddr_in to{};
  };
  std::mutex m_pendingLock;  // guards the list, also during the resend walk
  std::list<PendingCommand> m_pending;  // newest first

  // Relay fields: the header template and the sequence counter are shared by
  // every relay datagram, each built whole under m_relayLock.
  mutable std::mutex m_relayLock;
  RelayHead m_relayHead;
  uint8_t m_relayKeepAlive[RelayHead::SIZE] = {};
  sockaddr_in m_relayServer{};
  uint16_t m_relaySeq = 0;
  std::atomic<bool> m_relaySucceeded{false};
};

template <class Fn>
void CUDPChannel::Tell(Fn&& report) {
  CChannelCustom* endpoint;
  {
    std::lock_guard<std::mutex> g(m_reportLock);
    endpoint = m_custom.load();
    if (endpoint == nullptr) return;
    ++m_reporting;
  }
  // Counted down also when the report throws (the timer thread goes on after
  // a failing pass), so a later DetachEndpoint never waits for it.
  struct Done {
    CUDPChannel* channel;
    ~Done() {
      std::lock_guard<std::mutex> g(channel->m_reportLock);
      --channel->m_reporting;
      channel->m_reportDone.notify_all();
      ReportingThread() = previous;
    }
    const CUDPChannel* previous;
  } done{this, ReportingThread()};
  ReportingThread() = this;
  report(endpoint);
}
