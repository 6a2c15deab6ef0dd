// HostRoomLink: the room side of the test host. It opens room connections
// through ConnectionManager as the IM client's main window does, takes the
// connections' packets (message 2035) in a hidden window of its own, listens
// to their reports and turns them into room documents for the chat-room
// plug-in, written with the client's own document writers (RoomXml) and
// handed over through the same window message (1127); room audio and video go
// straight to the plug-in's media slots on the thread that receives them.
// Leaving a room (the host's ExitRoom or CloseRoom) destroys its connection.
//
// It keeps what the main window keeps for the reports it turns into documents:
// one record per entered room (type, connected flag, the room information)
// and the visitor, ten-person user and microphone wait caches.
//
// Lives on the UI thread. Reports that come on the connections' own threads
// (room messages, chat-text echoes, a log-on reply from another thread) are
// handed to the UI thread; the media slots touch only the plug-in pointer.
// Test equipment, not a feature of the suite.
#pragma once

#include <atomic>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "client/mainwnd/HostRoomMessage.h"
#include "client/mainwnd/RoomCaches.h"
#include "libs/chatroom/IChatConnectionListen.h"
#include "platform/ui/Wnd.h"

class HostAddin;
class RecordingHost;

class HostRoomLink : public CWnd, public IChatConnectionListen {
 public:
  // `print` takes one line per room document handed over ("roomxml " and
  // the document in UTF-8, see EscapeDocument) and per room event the plug-in
  // does not see ("room ...").
  HostRoomLink(RecordingHost& host, std::function<void(const std::string&)> print);
  ~HostRoomLink() override;
  HostRoomLink(const HostRoomLink&) = delete;
  HostRoomLink& operator=(const HostRoomLink&) = delete;

  // Opens the room's connection to server:port as the own user of the host
  // (number, password digest, nickname, face). False with a reason when the
  // type is not 1 or 2, the room is already entered or the connection cannot
  // be opened.
  bool Enter(DWORD roomId, WORD roomType, const std::string& server, unsigned port, std::string* error);
  // Forgets the room and destroys its connection (logging out when in the
  // room). Inside a packet's handling the destruction waits until the
  // handling has returned.
  void Leave(DWORD roomId);
  bool IsEntered(DWORD roomId) const { return m_rooms.count(roomId) != 0; }

  // A document's text on one line: '\\' as "\\\\", CR as "\\r", LF as "\\n"
  // (GBK converted to UTF-8 first).
  static std::string EscapeDocument(const std::string& gbkDocument);

  // ---- IChatConnectionListen ----
  void OnConnectionStatus(CHAT_CONN_STATUS status) override;
  void OnRoomMessage(DWORD roomId, UINT code, DWORD value1, DWORD value2, WORD value3) override;
  void OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) override;
  void OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) override;
  void OnRcvChatText(DWORD roomId, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic, DWORD time,
                     const char* message, DWORD srcRoom, const char* nick) override;
  void OnRcvGlobleMsg(DWORD roomId, DWORD userId, const char* nick, DWORD room, DWORD colour, BYTE actionType,
                      BYTE bold, BYTE italic, DWORD fontSize, const char* message) override;
  void OnRcvUserOffline(DWORD roomId, DWORD userId) override;
  void OnRcvRoomInfo(DWORD roomId, const ChatRoomInfo* room) override;
  void OnRcvLogonNotice(DWORD roomId, DWORD sender, DWORD time, const char* text) override;
  void OnRcvRoomVisitor(DWORD roomId, const MemberList& members) override;
  void OnRcvManagerList(DWORD roomId, ManagerList managers) override;
  void OnRcvRoomOpen(DWORD roomId, DWORD value) override;
  void OnRcvRoomClose(DWORD roomId, DWORD value) override;
  void OnRcvUserOnline(DWORD roomId, DWORD userId, DWORD status, const char* nick, WORD face, WORD rank,
                       BYTE memberKind, ULONGLONG money, BYTE level, ULONGLONG received, WORD customFace,
                       BYTE richerOrder) override;
  void OnRcvMultiOnline(DWORD roomId, const MultiPlaceList& places) override;
  void OnRcvConfKickOut(DWORD roomId, DWORD userId, DWORD operatorId) override;
  void OnRcvKickOut(DWORD roomId, DWORD targetId, DWORD operatorId, BYTE action, DWORD value1,
                    WORD value2) override;
  void OnRcvAddManager(DWORD roomId, DWORD userId) override;
  void OnRcvDelManager(DWORD roomId, DWORD userId) override;
  void OnRcvConfStatus(DWORD roomId, DWORD userId, BYTE status) override;
  void OnRcvConfLoseMic(DWORD roomId, DWORD userId) override;
  void OnRcvConfGetMic(DWORD roomId, DWORD userId) override;
  void OnRcvConfMicList(DWORD roomId, const UinList& mics) override;
  void OnRcvConfExit(DWORD roomId, DWORD userId, DWORD operatorId) override;
  // The server's answers to the own join and exit requests of a big room.
  void OnRcvConfJoinReply(DWORD roomId, WORD result) override;
  void OnRcvConfExitReply(DWORD roomId, WORD result) override;
  void OnRcvConfJoin(DWORD roomId, DWORD userId, BYTE micIndex, WORD maxMicTime, DWORD operatorId) override;
  void OnRcvConfInvite(DWORD roomId, DWORD userId, const char* text) override;
  void OnChangeMaxMember(DWORD roomId, WORD value1, WORD value2, WORD value3) override;
  void OnRcvPlayMusic(DWORD roomId, DWORD value, const MusicList& music) override;
  void OnRcvStopMusic(DWORD roomId, DWORD value) override;
  void OnRcvBlackList(DWORD roomId, const UinList& blackList) override;
  void OnRcvAddBlackList(DWORD roomId, DWORD userId) override;
  void OnRcvFreeBlackList(DWORD roomId, DWORD userId) override;
  void OnRcvCfWaitList(DWORD roomId, const UinList& waitList) override;
  void OnRcvAddCfWait(DWORD roomId, DWORD userId) override;
  void OnRcvRemoveCfWait(DWORD roomId, DWORD userId) override;
  void OnRcvSync(DWORD roomId, BYTE value) override;
  void OnRcvWBUrl(DWORD roomId, const char* url, DWORD value1, DWORD value2) override;
  void OnRcvWBDef(DWORD roomId, DWORD value) override;
  void OnRcvUseGift(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD gift, DWORD amount, ULONGLONG moneyLeft,
                    ULONGLONG receivedLeft) override;
  void OnRcvNtyMsg(DWORD roomId, const char* text) override;
  void OnRcvSysMsg(DWORD roomId, const char* text) override;
  void OnRcvLogonRoomReply(DWORD roomId, const ChatOwnUserInfo* self, const ChatRoomInfo* room) override;
  void OnRoomNotify(DWORD roomId, const char* text) override;
  void NotifyRoomList(DWORD roomId) override;
  void NotifyRoomVisitorList(DWORD roomId) override;
  void NotifyRoomInfo(DWORD roomId) override;
  void NotifyRoomBlackList(DWORD roomId) override;
  void NotifyBigRoomMic(DWORD roomId) override;
  void NotifyTenRoomManager(DWORD roomId) override;
  void NotifyAddTenRoomUser(DWORD roomId) override;
  void NotifyTenRoomMic(DWORD roomId) override;
  void NotifyLoginTenRoomSuccess(DWORD roomId) override;
  void NotifyUpdateTenRoomMedia(DWORD roomId) override;
  void NotifyTenRoomBlackList(DWORD roomId) override;
  void OnAVServerConnected(DWORD roomId, const char* address) override;
  void OnAutoMicStateChangeReply(DWORD roomId, WORD result) override;
  DWORD GetServerHost() override;
  void OnRcvPrize(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD prize, DWORD prizeCount) override;
  void OnRecvGreatGiftMsg(DWORD roomId, DWORD giftRoomId, const char* roomName, DWORD srcUser, const char* srcName,
                          DWORD dstUser, const char* dstName, DWORD gift, DWORD prize, DWORD amount) override;
  void OnRcvAutoMicStatusChange(DWORD roomId, bool automatic, DWORD userId) override;

 private:
  // What the host keeps of an entered room.
  struct Room {
    WORD type = 0;
    BYTE connected = 0;
    RoomXmlInfo info;
  };

  Room* FindRoom(DWORD roomId);
  HostAddin* ChatPlugin();
  void Send(HostRoomMessage doc);
  // From any thread: `task` runs on the UI thread (now when called there).
  // False when it was handed over.
  bool OnUi(std::function<void()> task);
  void DestroyConnection(DWORD roomId);
  void CompleteRoomLogon(DWORD roomId);

  RecordingHost& m_host;
  std::function<void(const std::string&)> m_print;
  std::map<DWORD, Room> m_rooms;
  RoomMemberCache m_visitors;  // users of big rooms
  RoomMemberCache m_tenUsers;  // users of ten-person rooms
  std::vector<DWORD> m_micWaitList;
  std::atomic<HostAddin*> m_chat{nullptr};
  int m_packetDepth = 0;                // > 0 while a packet is being handled
  std::vector<DWORD> m_destroyLater;    // rooms left meanwhile
  std::mutex m_tasksLock;
  std::deque<std::function<void()>> m_tasks;
};
