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
class NuqContact;
class NuqLink;
class NuqUser;
struct ContactInfo;

// Timers of the main window that drive the session.
constexpr UINT TIMER_RESEND = 1001;     // every RESEND_INTERVAL_MS: checkSendQueue
constexpr UINT TIMER_KEEPALIVE = 1002;  // every KEEPALIVE_INTERVAL_MS: sendKeepAlive
constexpr UINT RESEND_INTERVAL_MS = 3000;
constexpr UINT KEEPALIVE_INTERVAL_MS = 18000;

// The IM server's UDP port.
constexpr WORD UDP_SERVER_PORT = 8000;

// Commands the client sends.
constexpr WORD UDP_ACK = 0x0001;  // also the connect probe, with seq 0
constexpr WORD UDP_NEW_USER = 0x0002;
constexpr WORD UDP_GET_CONTACTLIST = 0x0003;
constexpr WORD UDP_LOGIN = 0x0004;
constexpr WORD UDP_LOGOUT = 0x0005;
constexpr WORD UDP_KEEPALIVE = 0x0006;
constexpr WORD UDP_CHANGE_STATUS = 0x0007;
constexpr WORD UDP_GET_USER_INFO = 0x0008;
constexpr WORD UDP_UPDATE_MY_INFO = 0x0009;
constexpr WORD UDP_GET_MY_INFO = 0x000A;
constexpr WORD UDP_SEND_MSG = 0x000B;
constexpr WORD UDP_SEARCH_RANDOM = 0x000C;
constexpr WORD UDP_SEARCH_USER = 0x000D;
constexpr WORD UDP_ADD_FRIEND = 0x000E;
constexpr WORD UDP_DEL_FRIEND = 0x000F;
constexpr WORD UDP_SEARCH_CUSTOM = 0x0010;
constexpr WORD UDP_SEARCH_TEXT = 0x0011;
constexpr WORD UDP_SEND_MONEY = 0x0014;
constexpr WORD UDP_ENTER_ROOM = 0x0015;
constexpr WORD UDP_ADD_FAVORITE_ROOM = 0x0016;
constexpr WORD UDP_DEL_FAVORITE_ROOM = 0x0017;
constexpr WORD UDP_GET_WEBKEY = 0x0600;
constexpr WORD UDP_WEB_QUERY = 0x0601;

// Commands the server sends.
constexpr WORD UDP_SRV_NEW_USER_REPLY = 0x0002;
constexpr WORD UDP_SRV_CONTACT_LIST = 0x0003;
constexpr WORD UDP_SRV_LOGIN_REPLY = 0x0004;
constexpr WORD UDP_SRV_KEEPALIVE_REPLY = 0x0006;
constexpr WORD UDP_SRV_USER_INFO = 0x0008;
constexpr WORD UDP_SRV_MY_INFO = 0x000A;
constexpr WORD UDP_SRV_ADD_FRIEND_REPLY = 0x000E;
constexpr WORD UDP_SRV_SEND_MONEY_REPLY = 0x0014;
constexpr WORD UDP_SRV_ENTER_ROOM_REPLY = 0x0015;
constexpr WORD UDP_SRV_USER_ONLINE = 0x0100;
constexpr WORD UDP_SRV_USER_OFFLINE = 0x0101;
constexpr WORD UDP_SRV_ONLINE_LIST = 0x0102;
constexpr WORD UDP_SRV_STATUS_CHANGED = 0x0103;
constexpr WORD UDP_SRV_RECV_MSG = 0x0104;
constexpr WORD UDP_SRV_SEARCH_RESULT = 0x0105;
constexpr WORD UDP_SRV_PEER_ADDRESS = 0x0106;
constexpr WORD UDP_SRV_MONEY_UPDATE = 0x0108;
constexpr WORD UDP_SRV_FORCE_LOGOUT = 0x010A;
constexpr WORD UDP_SRV_RECV_MONEY = 0x010B;
constexpr WORD UDP_SRV_TIP_NOTICE = 0x010F;
constexpr WORD UDP_SRV_ROOM_LIST = 0x0110;
constexpr WORD UDP_SRV_SYS_MSG = 0x0112;
constexpr WORD UDP_SRV_WEBKEY_REPLY = 0x0600;
constexpr WORD UDP_SRV_WEB_QUERY_REPLY = 0x0601;

// Presence values of UDP_CHANGE_STATUS and of the log-in.
constexpr DWORD STATUS_ONLINE = 0;
constexpr DWORD STATUS_AWAY = 2;
constexpr DWORD STATUS_INVISIBLE = 3;

// The version number of a version text that cannot be read.
constexpr DWORD VERSION_NUMBER_DEFAULT = 100000;
// The kind of web key the client asks for.
constexpr BYTE WEBKEY_KIND_UPLOAD = 2;
// The longest body that still fits the buffer once padded for the cipher.
constexpr UINT MESSAGE_BODY_LIMIT = (PACKET_CAPACITY - UDP_HEADER_SIZE) / 8 * 8;
// Each member level allows this many more contacts; level 0 counts as 3.
constexpr DWORD CONTACTS_PER_LEVEL = 128;
constexpr DWORD CONTACT_LEVEL_BASE = 3;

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
  DWORD onlineSeconds = 0;  // the user's own total online time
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

  // --- Requests. Each returns the seq of the packet it sent. ---
  // The six digits of "d.dd.ddd" as one number; VERSION_NUMBER_DEFAULT when
  // the text is shorter or any of those places is not a digit.
  static DWORD versionNumber(const char* version);
  // Both start a new log-in (new session id, counters, queue). Sent in clear.
  WORD registerUser(const char* passwordDigest, DWORD recommender, const char* version, ULONGLONG machineId,
                    DWORD partnerId);
  WORD login(const char* passwordDigest, DWORD status, BYTE video, BYTE audio, const char* version,
             ULONGLONG machineId, const char* extra);
  WORD getContactList();
  WORD changeStatus(DWORD status);
  WORD getUserInfo(DWORD uin);
  WORD updateMyInfo(const NuqUser& user, bool sendPassword);
  WORD getMyInfo();
  // Receivers that no longer fit the packet are left out.
  WORD sendMessage(BYTE type, const char* text, const std::vector<DWORD>& receivers);
  WORD searchRandom();
  WORD searchUser(DWORD number, const char* nickname, const char* email, DWORD pagingKey);
  WORD searchCustom(const char* province, const char* city, BYTE gender, BYTE ageLow, BYTE ageHigh, BYTE camera,
                    BYTE wealth, DWORD pagingKey);
  WORD searchByText(const char* text, DWORD pagingKey);
  // 0, nothing sent, when the contact list is full for the own member level.
  WORD addFriend(DWORD uin, std::string text);
  WORD deleteFriend(DWORD uin);
  WORD sendMoney(DWORD receiver, DWORD amount, std::string text);
  WORD enterRoom(DWORD roomId, BYTE roomKind);
  WORD addFavoriteRoom(DWORD roomId);
  WORD removeFavoriteRoom(DWORD roomId);
  WORD requestWebKey();
  WORD sendWebQuery(BYTE kind);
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
  void parseNewUserReply(UdpInPacket& packet);
  void parseContactList(UdpInPacket& packet);
  void parseLoginReply(UdpInPacket& packet);
  void parseUserInfo(UdpInPacket& packet);
  void parseMyInfo(UdpInPacket& packet);
  void parseAddFriendReply(UdpInPacket& packet);
  void parseSendMoneyReply(UdpInPacket& packet);
  void parseEnterRoomReply(UdpInPacket& packet);
  void parseUserOnline(UdpInPacket& packet);
  void parseUserOffline(UdpInPacket& packet);
  void parseOnlineList(UdpInPacket& packet);
  void parseStatusChanged(UdpInPacket& packet);
  void parseRecvMessage(UdpInPacket& packet);
  void parseSearchResult(UdpInPacket& packet);
  void parsePeerAddress(UdpInPacket& packet);
  void parseMoneyUpdate(UdpInPacket& packet);
  void parseForceLogout(UdpInPacket& packet);
  void parseRecvMoney(UdpInPacket& packet);
  void parseTipNotice(UdpInPacket& packet);
  void parseRoomList(UdpInPacket& packet);
  void parseSystemMessage(UdpInPacket& packet);
  void parseWebKeyReply(UdpInPacket& packet);
  void parseWebQueryReply(UdpInPacket& packet);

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
