// The client's UDP session with the IM server: the socket, the session id and
// the sequence counter of one log-in, the header of every request, reliable
// sending (resend until acknowledged, give up after five resends),
// acknowledgement of the server's packets, the duplicate filter, keep-alives,
// the accept rules for server datagrams, and the dispatcher that routes a
// queued server packet to its parser.
//
// Owned by the link (NuqLink), which creates it with itself and deletes it
// with itself. No lock: every operation runs on the UI thread, where the
// socket's read notices arrive and the main window's timers tick. Accepted
// packets cross to the link's locked queue.
#pragma once

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "client/core/Packet.h"
#include "client/core/SocketListener.h"
#include "platform/net/Net.h"
#include "platform/wintypes.h"

class CMySocket;
class NuqLink;

// Timers of the main window that drive the session.
constexpr UINT TIMER_RESEND = 1001;     // every RESEND_INTERVAL_MS: checkSendQueue
constexpr UINT TIMER_KEEPALIVE = 1002;  // every KEEPALIVE_INTERVAL_MS: sendKeepAlive
constexpr UINT RESEND_INTERVAL_MS = 3000;
constexpr UINT KEEPALIVE_INTERVAL_MS = 18000;

// The IM server's UDP port.
constexpr WORD UDP_SERVER_PORT = 8000;

// Commands the session itself sends or reads.
constexpr WORD UDP_ACK = 0x0001;  // also the connect probe, with seq 0
constexpr WORD UDP_NEW_USER = 0x0002;
constexpr WORD UDP_LOGIN = 0x0004;
constexpr WORD UDP_LOGOUT = 0x0005;
constexpr WORD UDP_KEEPALIVE = 0x0006;
constexpr WORD UDP_SRV_KEEPALIVE_REPLY = 0x0006;

// A request is sent once and resent this many times before it is given up.
constexpr DWORD SEND_MAX_RESENDS = 5;
// Seconds between a send and its resend.
constexpr DWORD SEND_EXPIRY_SECONDS = 3;
// Keep-alives given up in a row before the session counts as lost.
constexpr DWORD KEEPALIVE_MAX_FAILURES = 2;
// How far behind the newest server seq a number is forgotten by the filter.
constexpr WORD SEEN_WINDOW = 64;
// Receive buffer of one datagram; what the packet keeps is cut to its capacity.
constexpr int UDP_RECEIVE_BUFFER = 4096;

// The fields of the last log-in reply, kept by the session and handed to
// NuqLink::onLoginReply by reference.
struct LoginReplyInfo {
  WORD result = 0;          // 0 logged in
  DWORD publicAddress = 0;  // host order
  BYTE memberLevel = 0;
  WORD faceValue = 0;
  std::string sessionKey;
};

class UdpSession : public SocketListener {
 public:
  // Finds the best IM server (network order) below the program folder, or 0.
  // The session asks it on the second and fourth resend of a keep-alive; the
  // default (DetectBestServer) blocks for the probe's whole window.
  using ServerProbe = std::function<DWORD(const std::string& programDir)>;

  UdpSession(NuqLink* link, const std::string& programDir);
  UdpSession(const UdpSession&) = delete;
  UdpSession& operator=(const UdpSession&) = delete;

  // Socket notices: a datagram waits (read here); the others mean nothing
  // to a datagram socket.
  bool onReceive() override;
  void onConnect(bool succeeded) override;
  void onSend() override;
  void onClose() override;
  // Sends the log-out, empties the queue, unregisters and deletes the socket.
  ~UdpSession() override;
  // Header checks, acknowledgements, duplicate filter and hand-over to the
  // link; true when the link took the packet.
  virtual bool onPacketReceived(UdpInPacket* packet);
  // One datagram to the server; the result is not looked at (a lost send is
  // resent by the queue).
  virtual void sendDirect(UdpOutPacket* packet);
  // A queued packet was sent six times without an acknowledgement.
  virtual void onSendError(UdpOutPacket* packet);

  // Opens a fresh socket and a fresh log-in towards a dotted IPv4 address,
  // sends the connect probe and reports NuqLink::onConnect(true). Stops
  // silently when no socket can be made.
  void connect(const char* serverAddress);
  // New session id, sequence counter back to 1, filters and queue cleared.
  void resetSession();

  void writeHeader(UdpOutPacket& packet, WORD command, WORD seq);
  // Next seq, header written; the caller appends the body and hands it to
  // sendPacket.
  UdpOutPacket* createPacket(WORD command);
  // Enciphers (except sign-up and log-in), sends and queues; returns the
  // packet's seq. Takes the packet.
  WORD sendPacket(UdpOutPacket* packet);
  void sendAck(WORD seq);
  bool ackPacket(WORD seq);
  bool isNewSeq(WORD seq);
  // The resend pass, run by TIMER_RESEND.
  void checkSendQueue();
  // Run by TIMER_KEEPALIVE.
  WORD sendKeepAlive();
  void clearSendQueue();
  // Sends the log-out once; nothing still queued is ever resent.
  void logout();
  // Routes a packet taken from the link's queue to its parser; true for
  // every command, known or not. The caller deletes the packet.
  bool dispatchPacket(UdpInPacket& packet);
  int notifyServerAddress(BYTE flag);

  WORD getLastAckSeq() const { return m_lastAckSeq; }
  DWORD getLocalIp() const { return m_localIp; }
  DWORD getOnlineCount() const { return m_onlineCount; }
  DWORD getServerIp() const { return m_serverIp; }  // network order
  // The dotted text of the server in use; empty before the first connect.
  std::string getServerAddress() const;
  DWORD getSessionId() const { return m_sessionId; }
  WORD getNextSeq() const { return m_nextSeq; }
  DWORD getKeepAliveFailures() const { return m_keepAliveFailures; }
  LoginReplyInfo& getLoginReply() { return m_loginReply; }
  const std::deque<UdpOutPacket*>& getSendQueue() const { return m_sendQueue; }
  // The local UDP port of the current socket (host order), 0 without one.
  WORD getLocalPort() const;
  bool hasSocket() const;

  // The server's UDP port; UDP_SERVER_PORT unless a test double listens on
  // another one. Takes effect at the next connect.
  void setServerPort(WORD port) { m_serverPort = port; }
  WORD getServerPort() const { return m_serverPort; }
  // Replaces the server probe (tests give one that does not block).
  void setServerProbe(ServerProbe probe) { m_serverProbe = std::move(probe); }

 protected:
  // Server command parsers. Each reads from the packet's read position.
  using PacketParser = void (UdpSession::*)(UdpInPacket&);
  struct ParserEntry {
    WORD command;
    PacketParser parser;
  };
  // The dispatch table, in UdpSessionDispatch.cpp: one entry per server
  // command the client understands. Commands not listed are ignored.
  static const ParserEntry kParsers[];
  static const size_t kParserCount;

  // Keep-alive reply: online count, failures reset, server list reported.
  void parseKeepAliveReply(UdpInPacket& packet);

 private:
  void closeSocket();
  // The current socket, looked up in the registry each time, so a socket
  // deleted behind the session's back is never touched.
  CMySocket* socket() const;
  void findLocalIp();

  std::string m_programDir;
  NuqLink* m_link;
  plat::net::SOCKET m_socketHandle = plat::net::INVALID_SOCKET;  // of the registered socket
  WORD m_lastAckSeq = 0;
  DWORD m_localIp = 0;      // host order
  DWORD m_onlineCount = 0;
  DWORD m_serverIp = 0;     // network order
  WORD m_serverPort = UDP_SERVER_PORT;
  DWORD m_sessionId = 0;
  WORD m_nextSeq = 0;
  BYTE m_seen[65536];
  std::deque<UdpOutPacket*> m_sendQueue;  // in expiry order: each send appends
  DWORD m_keepAliveFailures = 0;
  LoginReplyInfo m_loginReply;
  ServerProbe m_serverProbe;
};
