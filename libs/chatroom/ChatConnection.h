// ChatConnection: Roomlink's connection to one chat room. It owns the command
// channel (and, in rooms with media, the media channel), logs on and off, runs
// the log-on time-out, keeps the room's records and lists filled by the
// notices, queues the command packets its channel accepts for the client's UI
// thread (one window message 2035 per packet) and reports to the registered
// listeners.
//
// Made by ConnectionManager::CreateNewConnection (the room type picks the
// subclass) and deleted by ConnectionManager on the client's UI thread.
// Threads that enter it: the UI thread (Open, Close, ProcessPacket and the
// parsers), plug-in threads (the requests), the command channel's receive
// thread (Push_RecvPacket, OnRoomMessage, OnFailComm) and the connection's
// timer thread (OnTimer).
//
// Guards: the status is atomic and every transition that depends on the
// previous status (log-on, log-on reply, time-out, channel failure) is one
// compare-and-swap, so the timer, receive and UI threads cannot both win it.
// The queue lock guards the received-packet queue; the channel lock guards the
// channel pointers against being replaced while a request sends through them.
// Neither is held while a listener is called. Records and lists are written
// only by the parsers on the UI thread.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "client/core/Packet.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/RoomRecords.h"
#include "libs/chatroom/WaitCmd.h"
#include "libs/udpchannel/ITimerHandler.h"
#include "platform/sys/Sync.h"
#include "platform/wintypes.h"

class ChatChannel;
class ChatCmdChannel;
class GenTimer;
class IChatConnectionListen;
class WaitCmd;

class ChatConnection : public ITimerHandler {
 public:
  static constexpr int TIMER_GRANULARITY = 30;     // ms
  static constexpr unsigned LOGON_TIMEOUT = 100000;  // ms
  static constexpr int HOST_SIZE = 20;

  // Status 0, flevel 1, no channels, no main window; starts the timer thread.
  explicit ChatConnection(DWORD roomId);
  // Sends the logout while a command channel is there, frees the queued
  // packets, stops the timer and the channels.
  ~ChatConnection() override;

  ChatConnection(const ChatConnection&) = delete;
  ChatConnection& operator=(const ChatConnection&) = delete;

  // ---- Virtual operations (the room types replace some of them) ----
  // The log-on time-out, on the timer thread.
  void OnTimer(unsigned int id) override;
  // A chat text: echoed to the listeners first when `echo` is non-zero, then
  // sent. 1282, 1543 outside the room, 1550 without a command channel.
  virtual int SendChatText(int echo, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic, const char* message,
                           DWORD srcRoom);
  // Moves the command channel to the server the first listener names.
  virtual void Reconnect();
  virtual void OnRcvChatText(UdpInPacket& packet);
  virtual void OnRcvGlobleMsg(UdpInPacket& packet);
  virtual void OnAutoMicStateChangeReplye(UdpInPacket& packet);
  // Each room type reads its own reply layout. The base body reads only the
  // result and completes the log-on with empty records; the room types use
  // BeginLogonReply and CompleteLogon around their own fields.
  virtual void OnRcvLogonRoomReply(UdpInPacket& packet) = 0;
  virtual void OnRcvUserOnline(UdpInPacket& packet);
  virtual void OnRcvAutoMicStatusChange(UdpInPacket& packet);
  virtual void OnRcvRoomBroadCast(UdpInPacket& packet);
  virtual void OnRcvRoomInfo(UdpInPacket& packet);
  virtual void OnRcvRoomVisitor(UdpInPacket& packet);
  virtual void OnRcvKickOutReply(UdpInPacket& packet);
  virtual void OnRcvKickOut(UdpInPacket& packet);
  // A channel towards the first of `servers`; the base makes none.
  virtual ChatChannel* CreateChannel(int kind, const char* name, const std::vector<MediaServerItem>& servers);
  // Reads one member from the packet and appends it; false (nothing appended)
  // when the packet does not hold a whole member.
  virtual bool AppendUserMember(UdpInPacket& packet, MemberList& members);
  virtual void ChangeServer(const char* address, WORD port);
  virtual std::string GetCurAVSer();
  virtual void AVServerConnected(const char* address);
  virtual void OnRecvGreatGiftMsg(UdpInPacket& packet);

  // ---- Requests (each checks the status and the channel first) ----
  // Results: the packet's sequence, 1543 outside the room, -1 (or 0 where
  // said) without a command channel or when the send failed.
  int SendKickOutRoom(DWORD userId, BYTE action);
  int RequestRoomVisitor(DWORD unused = 0);  // any status; 0 without a channel
  int SendForbidChat(DWORD userId);
  int SendModifyInfo(const char* text1, const char* text2, const char* text3, BYTE a, BYTE b);
  int SendModifyPass(const char* text1, const char* text2);
  int SendRoomOpen();
  int SendRoomClose();
  int SendJoinConf(const char* unused, BYTE value);
  int SendExitConf();
  int SendKickOutConf(DWORD userId);
  int SendConfDragIn(DWORD userId);
  int SendCancelCfWait(DWORD userId);
  int RequestRoomCFwaitList(DWORD unused = 0);  // any status; 0 without a channel
  int SendChangeAutoMicStatus(bool on);
  int SendAdjustCfWait(DWORD userId);
  int SendUseGift(DWORD a, DWORD b, DWORD c);
  // Any status; 1282, or 1550 without a command channel.
  int SendGlobleMsg(int unused, DWORD userId, const char* nick, DWORD room, DWORD colour, BYTE actionType,
                    BYTE bold, BYTE italic, DWORD fontSize, const char* message);

  // ---- Notice and reply parsers (UI thread, inside ProcessPacket) ----
  // The packet's cursor stands on the first body byte. A notice whose body
  // does not hold what its counts and lengths promise is dropped whole.
  void OnRcvUserOffline(UdpInPacket& packet);
  void OnRcvConfJoin(UdpInPacket& packet);
  void OnRcvConfExit(UdpInPacket& packet);
  void OnRcvConfKickOut(UdpInPacket& packet);
  void OnRcvAddCfWait(UdpInPacket& packet);
  void OnRcvRemoveCfWait(UdpInPacket& packet);
  void OnRcvCfWaitList(UdpInPacket& packet);
  void OnRcvRoomOpen(UdpInPacket& packet);
  void OnRcvRoomClose(UdpInPacket& packet);
  void OnRcvUseGift(UdpInPacket& packet);
  void onRcvNtyMsg(UdpInPacket& packet);
  void OnRcvPrize(UdpInPacket& packet);
  // Exported parsers that no command code reaches.
  void OnRcvManagerList(UdpInPacket& packet);
  void OnRcvMultiOnline(UdpInPacket& packet);
  void OnRcvConfMicList(UdpInPacket& packet);
  void OnRcvBlackList(UdpInPacket& packet);
  void OnRcvConfLoseMic(UdpInPacket& packet);
  void OnRcvConfGetMic(UdpInPacket& packet);
  void OnRcvConfInvite(UdpInPacket& packet);
  void OnRcvAddManager(UdpInPacket& packet);
  void OnRcvDelManager(UdpInPacket& packet);
  void OnRcvConfStatus(UdpInPacket& packet);
  void OnChangeMaxMember(UdpInPacket& packet);
  void OnRcvAddBlackList(UdpInPacket& packet);
  void OnRcvFreeBlackList(UdpInPacket& packet);
  void OnRcvSync(UdpInPacket& packet);
  void OnRcvWBUrl(UdpInPacket& packet);
  void OnRcvWBDef(UdpInPacket& packet);
  void OnRcvPlayMusic(UdpInPacket& packet);
  void onRcvSysMsg(UdpInPacket& packet);
  // Replies with a 16-bit result: a result other than 1 is also a room
  // message.
  void OnRcvConfKickOutReply(UdpInPacket& packet);
  void OnRcvAddManagerReply(UdpInPacket& packet);
  void OnRcvDelManagerReply(UdpInPacket& packet);
  void OnRcvConfOpenReply(UdpInPacket& packet);
  void OnRcvConfCloseReply(UdpInPacket& packet);
  void OnRcvConfFrozenReply(UdpInPacket& packet);
  void OnRcvConfUnFrozenReply(UdpInPacket& packet);
  void OnRcvModifyMsgSetupReply(UdpInPacket& packet);
  void OnRcvUpdateRoomInfoReply(UdpInPacket& packet);
  void OnRcvStopMusicReply(UdpInPacket& packet);
  void OnRcvModifyAdvReply(UdpInPacket& packet);
  void OnRcvAddBlackListReply(UdpInPacket& packet);
  void OnRcvFreeBlackListReply(UdpInPacket& packet);
  void OnRcvModifyInfoReply(UdpInPacket& packet);
  void OnRcvConfModifyPassReply(UdpInPacket& packet);
  void OnRcvModifyPassReply(UdpInPacket& packet);
  void OnRcvRoomOpenReply(UdpInPacket& packet);
  void OnRcvRoomCloseReply(UdpInPacket& packet);
  void OnRcvConfTakeBackMicReply(UdpInPacket& packet);
  void OnRcvConfSendMicReply(UdpInPacket& packet);
  void OnRcvConfGiveUpMicReply(UdpInPacket& packet);
  void OnRcvConfReqMicReply(UdpInPacket& packet);
  void OnRcvConfInviteReply(UdpInPacket& packet);
  void OnRcvConfResInviteReply(UdpInPacket& packet);
  void OnRcvConfExitReply(UdpInPacket& packet);
  void OnRcvConfJoinReply(UdpInPacket& packet);

  // ---- Lifecycle ----
  // Opens the command channel and sends the log-on. -1 when the channel
  // cannot be opened, otherwise the result of SendLogonRoom. The last two
  // arguments are not used.
  int Open(WORD flevel, unsigned port, const char* host, DWORD userId, const char* text1, const char* text2,
           const char* text3, WORD value1, DWORD value2, DWORD userFlag, ULONGLONG value3, ULONGLONG value4,
           BYTE logonByte, ULONGLONG logonValue, BYTE value5, DWORD unused1 = 0, WORD unused2 = 0);
  // 1282 sent; 1284 / 1544 / 1538 when not offline; 1280 when not built.
  int SendLogonRoom(DWORD userId, const char* text1, const char* text2, const char* text3, WORD value1,
                    DWORD value2, DWORD value3, ULONGLONG value4, ULONGLONG value5, BYTE logonByte,
                    ULONGLONG logonValue, BYTE value6);
  // Sent exactly once (never resent); 1282, or -1 without a command channel.
  int SendLogoutRoom();
  // Logs out when in the room, then stops and deletes the channels. 1.
  int Close();

  // ---- Packet hand-over ----
  // From the command channel's receive thread: queues the packet (taking it)
  // and posts 2035 to the main window. False, and the packet stays the
  // caller's, while the connection is being released.
  bool Push_RecvPacket(int kind, UdpInPacket* packet);
  // On the UI thread: one queued command packet (kind 1) to its parser, then
  // deleted. Other kinds do nothing.
  void ProcessPacket(int kind);
  size_t GetRecvQueueSize();

  // ---- Media sending (plug-in threads; rooms of type 2 have the channel) ----
  // Audio: with flevel 1 the media index is 0, otherwise an index above 1 is
  // refused with 1551 (before the echo). The echo goes to the listeners when
  // `echo` is non-zero; then 1543 outside the room, 1551 without a media
  // channel, else the media channel's SendMedia result (index + 1 on the wire).
  int SendChatAudio(int echo, DWORD userId, const char* data, unsigned length, unsigned mediaIndex);
  // Video: 0 while being released; echo; 1543, 1552 without a media channel,
  // else SendMedia with the index's low byte.
  int SendChatVideo(int echo, DWORD userId, const char* data, unsigned length, unsigned mediaIndex);
  // Any kind with the index byte as given; no echo. 1543, 1551, or SendMedia.
  int SendMediaData(int unused1, BYTE kind, unsigned unused2, const char* data, unsigned length, unsigned index);

  // ---- Media delivery (from the media channel's receive thread) ----
  // Every listener gets the frame, unless the connection is being released.
  void OnRcvChatAudio(DWORD sender, const char* data, int length);
  void OnRcvChatVideo(DWORD sender, const char* data, int length);
  void OnRecvMediaData(BYTE kind, DWORD userId, const char* data, int length);
  // The same from a whole packet: the sender, then the frame; only in the
  // room. Nothing routes media to these.
  void OnRcvChatAudio(UdpInPacket& packet);
  void OnRcvChatVideo(UdpInPacket& packet);

  // ---- Status and reports ----
  // Stores the status and tells every listener.
  void SetConnectionStatus(CHAT_CONN_STATUS status);
  CHAT_CONN_STATUS GetConnectionStatus() const { return m_status.load(); }
  // A room message to every listener, unless the connection is being released.
  void OnRoomMessage(UINT code, DWORD value1, DWORD value2, WORD value3);
  // The command channel failed or went silent: status 0, timer killed, and
  // room message 1541 when it happened while logging in, else 1542.
  void OnFailComm();
  // Status 0 with room message 1542 unless already offline. 1.
  int OnOffLine();

  // ---- Settings and queries ----
  void SetMainHwnd(HWND hwnd) { m_mainWnd.store(hwnd); }
  HWND GetMainHwnd() const { return m_mainWnd.load(); }
  // Refuses further packets and room messages; status changes still go out.
  void Realse();
  bool IsReleasing() const { return m_releasing.load(); }
  // The first listener's server address (IPv4, network order), 0 without one.
  DWORD GetServerHost();
  // Stops the given channel without deleting it. 1.
  int DestoryChannel(ChatChannel* channel);

  DWORD GetRoomId() const { return m_roomId; }
  // The own user number written into every header; 0 before the first log-on.
  DWORD GetUserId() const { return m_userId.load(); }
  WORD GetFlevel() const { return m_flevel; }
  DWORD GetUserFlag() const { return m_userFlag; }
  unsigned GetErrorCode() const { return m_errorCode; }
  BYTE GetLogonByte() const { return m_logonByte; }
  WORD GetFlags() const { return m_flags.load(); }
  DWORD GetConnectCount() const { return m_connectCount.load(); }
  // The id of the log-on timer of the current connect count.
  unsigned GetLogonTimerId() const { return m_connectCount.load() * 100 + 5; }
  std::string GetHost() const;
  sockaddr_in GetServerAddress() const;
  bool HasCmdChannel();

  // The records the log-on reply and the notices fill.
  const ChatOwnUserInfo& GetOwnUser() const { return m_ownUser; }
  const ChatRoomInfo& GetRoomInfo() const { return m_roomInfo; }
  const MemberList& GetMembers() const { return m_members; }

 protected:
  // Makes and opens a channel towards host:port: kind 1 a command channel.
  // Null for another kind or when it cannot be opened.
  ChatChannel* CreateChannel(int kind, const char* name, unsigned port, const char* host);
  // Calls the parser of the packet's command; commands without one are
  // ignored.
  void DispatchPacket(UdpInPacket& packet);

  // Log-on reply helpers for the room types: BeginLogonReply reads the result;
  // it is false when the reply is to be ignored (not logging in) or failed
  // (status 0, timer killed, room message with the result). After reading
  // their fields the room types call CompleteLogon: status 2 and
  // OnRcvLogonRoomReply to every listener, then the notices deferred while
  // logging in.
  bool BeginLogonReply(UdpInPacket& packet);
  void CompleteLogon();

  // Replays the notices deferred while logging in to every listener, in
  // registration order, each in arrival order, then forgets them.
  void ExeWaitCmd();
  // Defers a notice that came while logging in; the status rule of the
  // deferred notices: offline ignores, logging in defers, in the room reports.
  // True when the notice is to be reported now.
  bool DeferOrReport(std::unique_ptr<WaitCmd> command);
  // The requests' common checks: 1543 outside the room, otherwise 0.
  int CheckInRoom() const;
  // Sends a command with a body made by `body`: its sequence, or `noChannel`.
  template <class F>
  int SendRequest(WORD command, int noChannel, F body);
  // The reply family: result, room message when not 1, then the slot.
  void OnResultReply(UdpInPacket& packet, void (IChatConnectionListen::*slot)(DWORD, WORD));

  void KillLogonTimer();
  // Stops and deletes both channels.
  void DestroyChannels();
  // Forgets the room records, the lists and the deferred commands.
  void ClearRoomState();

  // Sends a reliable command packet through the command channel under the
  // channel lock: its sequence, -1 without a channel or when not sent.
  int SendCommand(UdpOutPacket* packet);
  // A new command packet, or null without a command channel.
  UdpOutPacket* NewCommand(WORD command);

  std::atomic<CHAT_CONN_STATUS> m_status{CHAT_CONN_OFFLINE};
  BYTE m_logonByte = 0;
  const DWORD m_roomId;
  std::atomic<DWORD> m_userId{0};
  std::unique_ptr<GenTimer> m_timer;
  std::atomic<DWORD> m_connectCount{0};
  WORD m_port = 0;
  char m_host[HOST_SIZE] = {};
  sockaddr_in m_serverAddr{};
  DWORD m_userFlag = 0;
  DWORD m_ownUserId = 0;
  WORD m_flevel = 1;
  std::atomic<bool> m_releasing{false};
  unsigned m_errorCode = 0;
  plat::CriticalSection m_lock;  // the received-packet queue
  std::deque<UdpInPacket*> m_recvQueue;
  std::atomic<HWND> m_mainWnd{nullptr};
  // The channel pointers; held while sending through them and while they are
  // replaced, never while a listener is called.
  mutable plat::CriticalSection m_channelLock;
  ChatCmdChannel* m_cmdChannel = nullptr;
  ChatChannel* m_mediaChannel = nullptr;

  ChatOwnUserInfo m_ownUser;
  ChatRoomInfo m_roomInfo;
  MemberList m_members;
  WORD m_visitorPartsExpected = 0;
  WORD m_visitorPartsReceived = 0;
  MultiPlaceList m_multiPlaces;
  UinList m_micList;
  UinList m_blackList;
  UinList m_waitList;
  ManagerList m_managers;
  std::vector<std::unique_ptr<WaitCmd>> m_waitCmds;
  std::atomic<WORD> m_flags{0};
  char m_hostCopies[3][HOST_SIZE] = {};
};
