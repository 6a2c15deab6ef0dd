// The callback interface through which Roomlink reports what happens in its
// rooms. The client's main window implements it and registers with
// ConnectionManager::RegistListen; every report goes to every registered
// listener in registration order, except GetServerHost, which only the first
// listener is asked.
//
// Threads: OnConnectionStatus and OnRoomMessage come on a command channel's
// receive thread, a connection's timer thread or the thread that called into
// the connection; OnRcvChatVideo and OnRcvChatAudio on a media receive thread
// (or the sending thread for echoes); OnAVServerConnected on a media probe
// thread; OnRcvChatText also on the sending thread for echoes; everything else
// on the client's UI thread inside ChatConnection::ProcessPacket. An
// implementation must accept all of these and must not register or remove
// listeners from inside a call.
//
// Pointer and list arguments point into the reporting connection's own records
// or to temporary texts and are valid only during the call. Texts are
// NUL-terminated GBK bytes. The room id comes first in nearly every slot.
//
// Operations with a body here are optional; the rest must be implemented.
// Several slots are never called by the library (the client calls some of
// them on itself) or are reached by no command; they are kept so the interface
// stays whole.
#pragma once

#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/RoomRecords.h"
#include "platform/wintypes.h"

class IChatConnectionListen {
 public:
  IChatConnectionListen();
  virtual ~IChatConnectionListen();

  // Connection status changed (no room id).
  virtual void OnConnectionStatus(CHAT_CONN_STATUS status) = 0;
  // A room message (ChatRoomCodes.h) or a server result other than 1.
  virtual void OnRoomMessage(DWORD roomId, UINT code, DWORD value1, DWORD value2, WORD value3) = 0;
  virtual void OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length);
  virtual void OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length);
  virtual void OnRcvMediaData(BYTE mediaKind, DWORD roomId, DWORD userId, const char* data, UINT length);
  virtual void OnRcvChatText(DWORD roomId, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic,
                             DWORD time, const char* message, DWORD srcRoom, const char* nick) = 0;
  virtual void OnRcvGlobleMsg(DWORD roomId, DWORD userId, const char* nick, DWORD room, DWORD colour,
                              BYTE actionType, BYTE bold, BYTE italic, DWORD fontSize,
                              const char* message) = 0;
  virtual void OnRcvUserOffline(DWORD roomId, DWORD userId) = 0;
  virtual void OnRcvRoomInfo(DWORD roomId, const ChatRoomInfo* room) = 0;
  virtual void OnRcvLogonNotice(DWORD roomId, DWORD sender, DWORD time, const char* text) = 0;
  virtual void OnRcvRoomVisitor(DWORD roomId, const MemberList& members) = 0;
  virtual void OnRcvManagerList(DWORD roomId, ManagerList managers) = 0;
  virtual void OnRcvRoomOpen(DWORD roomId, DWORD value) = 0;
  virtual void OnRcvRoomClose(DWORD roomId, DWORD value) = 0;
  virtual void OnRcvUserOnline(DWORD roomId, DWORD userId, DWORD status, const char* nick, WORD face,
                               WORD rank, BYTE memberKind, ULONGLONG money, BYTE level,
                               ULONGLONG received, WORD customFace, BYTE richerOrder) = 0;
  virtual void OnRcvMultiOnline(DWORD roomId, const MultiPlaceList& places) = 0;
  virtual void OnRcvConfKickOut(DWORD roomId, DWORD userId, DWORD operatorId) = 0;
  virtual void OnRcvKickOut(DWORD roomId, DWORD targetId, DWORD operatorId, BYTE action, DWORD value1,
                            WORD value2) = 0;
  virtual void OnRcvAddManager(DWORD roomId, DWORD userId) = 0;
  virtual void OnRcvDelManager(DWORD roomId, DWORD userId) = 0;
  virtual void OnRcvConfStatus(DWORD roomId, DWORD userId, BYTE status) = 0;
  virtual void OnRcvConfLoseMic(DWORD roomId, DWORD userId) = 0;
  virtual void OnRcvConfGetMic(DWORD roomId, DWORD userId) = 0;
  virtual void OnRcvConfMicList(DWORD roomId, const UinList& mics) = 0;
  virtual void OnRcvConfExit(DWORD roomId, DWORD userId, DWORD operatorId) = 0;
  virtual void OnRcvConfJoin(DWORD roomId, DWORD userId, BYTE micIndex, WORD maxMicTime,
                             DWORD operatorId) = 0;
  virtual void OnRcvConfInvite(DWORD roomId, DWORD userId, const char* text) = 0;
  virtual void OnChangeMaxMember(DWORD roomId, WORD value1, WORD value2, WORD value3) = 0;
  virtual void OnRcvPlayMusic(DWORD roomId, DWORD value, const MusicList& music) = 0;
  virtual void OnRcvStopMusic(DWORD roomId, DWORD value) = 0;
  virtual void OnRcvBlackList(DWORD roomId, const UinList& blackList) = 0;
  virtual void OnRcvAddBlackList(DWORD roomId, DWORD userId) = 0;
  virtual void OnRcvFreeBlackList(DWORD roomId, DWORD userId) = 0;
  virtual void OnRcvCfWaitList(DWORD roomId, const UinList& waitList) = 0;
  virtual void OnRcvAddCfWait(DWORD roomId, DWORD userId) = 0;
  virtual void OnRcvRemoveCfWait(DWORD roomId, DWORD userId) = 0;
  virtual void OnRcvSync(DWORD roomId, BYTE value) = 0;
  virtual void OnRcvWBUrl(DWORD roomId, const char* url, DWORD value1, DWORD value2) = 0;
  virtual void OnRcvWBDef(DWORD roomId, DWORD value) = 0;
  virtual void OnRcvUseGift(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD gift, DWORD amount,
                            ULONGLONG moneyLeft, ULONGLONG receivedLeft) = 0;
  virtual void OnRcvNtyMsg(DWORD roomId, const char* text) = 0;
  virtual void OnRcvSysMsg(DWORD roomId, const char* text) = 0;
  virtual void OnRcvLogonRoomReply(DWORD roomId, const ChatOwnUserInfo* self, const ChatRoomInfo* room) = 0;
  virtual void OnRcvConfKickOutReply(DWORD roomId, WORD result);
  virtual void OnRoomNotify(DWORD roomId, const char* text) = 0;
  // Replies with a 16-bit result.
  virtual void OnRcvAddManagerReply(DWORD roomId, WORD result);
  virtual void OnRcvDelManagerReply(DWORD roomId, WORD result);
  virtual void OnRcvConfOpenReply(DWORD roomId, WORD result);
  virtual void OnRcvConfCloseReply(DWORD roomId, WORD result);
  virtual void OnRcvConfFrozenReply(DWORD roomId, WORD result);
  virtual void OnRcvConfUnFrozenReply(DWORD roomId, WORD result);
  virtual void OnRcvModifyMsgSetupReply(DWORD roomId, WORD result);
  virtual void OnRcvUpdateRoomInfoReply(DWORD roomId, WORD result);
  virtual void OnRcvStopMusicReply(DWORD roomId, WORD result);
  virtual void OnRcvModifyAdvReply(DWORD roomId, WORD result);
  virtual void OnRcvAddBlackListReply(DWORD roomId, WORD result);
  virtual void OnRcvFreeBlackListReply(DWORD roomId, WORD result);
  virtual void OnRcvModifyInfoReply(DWORD roomId, WORD result);
  virtual void OnRcvConfModifyPassReply(DWORD roomId, WORD result);
  virtual void OnRcvModifyPassReply(DWORD roomId, WORD result);
  virtual void OnRcvRoomOpenReply(DWORD roomId, WORD result);
  virtual void OnRcvRoomCloseReply(DWORD roomId, WORD result);
  virtual void OnRcvConfTakeBackMicReply(DWORD roomId, WORD result);
  virtual void OnRcvConfSendMicReply(DWORD roomId, WORD result);
  virtual void OnRcvConfGiveUpMicReply(DWORD roomId, WORD result);
  virtual void OnRcvConfReqMicReply(DWORD roomId, WORD result);
  virtual void OnRcvConfInviteReply(DWORD roomId, WORD result);
  virtual void OnRcvConfResInviteReply(DWORD roomId, WORD result);
  virtual void OnRcvConfExitReply(DWORD roomId, WORD result);
  virtual void OnRcvConfJoinReply(DWORD roomId, WORD result);
  // Never called by the library.
  virtual void NotifyRoomList(DWORD roomId) = 0;
  virtual void NotifyRoomVisitorList(DWORD roomId) = 0;
  virtual void NotifyRoomInfo(DWORD roomId) = 0;
  virtual void NotifyRoomBlackList(DWORD roomId) = 0;
  virtual void NotifyBigRoomMic(DWORD roomId) = 0;
  virtual void NotifyTenRoomManager(DWORD roomId) = 0;
  virtual void NotifyAddTenRoomUser(DWORD roomId) = 0;
  virtual void NotifyTenRoomMic(DWORD roomId) = 0;
  virtual void NotifyLoginTenRoomSuccess(DWORD roomId) = 0;
  virtual void NotifyUpdateTenRoomMedia(DWORD roomId) = 0;
  virtual void NotifyTenRoomBlackList(DWORD roomId) = 0;
  // A media server was chosen and connected (dotted IPv4 text).
  virtual void OnAVServerConnected(DWORD roomId, const char* address) = 0;
  virtual void OnAutoMicStateChangeReply(DWORD roomId, WORD result) = 0;
  // A chat-room server address to move to (IPv4, network order), or 0.
  virtual DWORD GetServerHost() = 0;
  virtual void OnRcvPrize(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD prize, DWORD prizeCount) = 0;
  virtual void OnRecvGreatGiftMsg(DWORD roomId, DWORD giftRoomId, const char* roomName, DWORD srcUser,
                                  const char* srcName, DWORD dstUser, const char* dstName, DWORD gift,
                                  DWORD prize, DWORD amount) = 0;
  virtual void OnRcvAutoMicStatusChange(DWORD roomId, bool automatic, DWORD userId) = 0;
};
