// PrintingListener: a room listener that writes every call it receives as one
// line: the slot's name, then its arguments as name=value (numbers in
// decimal, texts in UTF-8 with newlines written as \n, audio and video data as
// their length, lists as their entries). Lines are written whole under a
// lock, because calls come from the receive, timer and UI threads, and
// flushed at once.
#pragma once

#include <cstdio>
#include <functional>
#include <mutex>
#include <string>

#include "libs/chatroom/IChatConnectionListen.h"

namespace roomclient {

// Every slot is marked `override`, so a signature that no longer matches IChatConnectionListen is
// a compile error and not a call that quietly stops being printed. Apart from OnConnectionStatus
// and GetServerHost the slots take a roomId, which tells the lines of several rooms apart.
// RoomClient holds the object as a member, registers its address with ConnectionManager in Start
// and takes it out again in its destructor; other code that registers one must likewise unregister
// it before it is destroyed.
class PrintingListener : public IChatConnectionListen {
 public:
  // Each finished line goes to `sink` (without the newline).
  explicit PrintingListener(std::function<void(const std::string&)> sink);

  // Set it through RoomClient::Listener() before Start registers the listener: it is a plain
  // DWORD, and after that slots may be called from other threads.
  DWORD serverHost = 0;  // what GetServerHost answers

  // Takes no roomId, so with several connections registered the line does not tell whose status
  // changed.
  void OnConnectionStatus(CHAT_CONN_STATUS status) override;
  void OnRoomMessage(DWORD roomId, UINT code, DWORD value1, DWORD value2, WORD value3) override;
  // The chunk also goes to mediaTap, with video true. When decoding is on, userId picks the member
  // whose frame assembler takes the bytes, so chunks of different senders are not mixed. The data
  // is binary: use `length`, never a terminating zero.
  void OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) override;
  // `length` counts the whole packet, head included. RoomDecoder reads a 6-byte head before the
  // payload, so a packet with 40 payload bytes is printed with length 46.
  void OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) override;
  void OnRcvMediaData(BYTE mediaKind, DWORD roomId, DWORD userId, const char* data, UINT length) override;
  // A text may hold newlines; they are written as \n so that one call stays one line, and a reader
  // of the output can split it at line ends.
  void OnRcvChatText(DWORD roomId, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic, DWORD time,
                     const char* message, DWORD srcRoom, const char* nick) override;
  void OnRcvGlobleMsg(DWORD roomId, DWORD userId, const char* nick, DWORD room, DWORD colour, BYTE actionType,
                      BYTE bold, BYTE italic, DWORD fontSize, const char* message) override;
  void OnRcvUserOffline(DWORD roomId, DWORD userId) override;
  void OnRcvRoomInfo(DWORD roomId, const ChatRoomInfo* room) override;
  void OnRcvLogonNotice(DWORD roomId, DWORD sender, DWORD time, const char* text) override;
  void OnRcvRoomVisitor(DWORD roomId, const MemberList& members) override;
  // The list comes by value here, while the other list slots take a const reference. An override
  // has to repeat the parameter types of the base, so this cannot be changed here alone.
  void OnRcvManagerList(DWORD roomId, ManagerList managers) override;
  void OnRcvRoomOpen(DWORD roomId, DWORD value) override;
  void OnRcvRoomClose(DWORD roomId, DWORD value) override;
  // `money` and `received` are 64-bit, so their decimal text can pass 4294967295. A program that
  // reads these lines must not parse them into 32 bits.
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
  // The entries share one line however many there are, so its length grows with the list and a
  // reader must not assume a fixed number of fields.
  void OnRcvConfMicList(DWORD roomId, const UinList& mics) override;
  void OnRcvConfExit(DWORD roomId, DWORD userId, DWORD operatorId) override;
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
  // The two amounts left are 64-bit like those of OnRcvUserOnline, while `gift` and `amount` are
  // 32-bit, as are the three numbers that the sendusegift command passes on.
  void OnRcvUseGift(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD gift, DWORD amount, ULONGLONG moneyLeft,
                    ULONGLONG receivedLeft) override;
  void OnRcvNtyMsg(DWORD roomId, const char* text) override;
  void OnRcvSysMsg(DWORD roomId, const char* text) override;
  void OnRcvLogonRoomReply(DWORD roomId, const ChatOwnUserInfo* self, const ChatRoomInfo* room) override;
  // `result` is not the number that RoomClient::Answer prints. That one is what the ChatConnection
  // call returned at once; this one comes through the listener, in a line of its own, so a test
  // has to look at both.
  void OnRcvConfKickOutReply(DWORD roomId, WORD result) override;
  void OnRoomNotify(DWORD roomId, const char* text) override;
  void OnRcvAddManagerReply(DWORD roomId, WORD result) override;
  void OnRcvDelManagerReply(DWORD roomId, WORD result) override;
  void OnRcvConfOpenReply(DWORD roomId, WORD result) override;
  void OnRcvConfCloseReply(DWORD roomId, WORD result) override;
  void OnRcvConfFrozenReply(DWORD roomId, WORD result) override;
  void OnRcvConfUnFrozenReply(DWORD roomId, WORD result) override;
  void OnRcvModifyMsgSetupReply(DWORD roomId, WORD result) override;
  void OnRcvUpdateRoomInfoReply(DWORD roomId, WORD result) override;
  void OnRcvStopMusicReply(DWORD roomId, WORD result) override;
  void OnRcvModifyAdvReply(DWORD roomId, WORD result) override;
  void OnRcvAddBlackListReply(DWORD roomId, WORD result) override;
  void OnRcvFreeBlackListReply(DWORD roomId, WORD result) override;
  void OnRcvModifyInfoReply(DWORD roomId, WORD result) override;
  void OnRcvConfModifyPassReply(DWORD roomId, WORD result) override;
  void OnRcvModifyPassReply(DWORD roomId, WORD result) override;
  void OnRcvRoomOpenReply(DWORD roomId, WORD result) override;
  void OnRcvRoomCloseReply(DWORD roomId, WORD result) override;
  void OnRcvConfTakeBackMicReply(DWORD roomId, WORD result) override;
  void OnRcvConfSendMicReply(DWORD roomId, WORD result) override;
  void OnRcvConfGiveUpMicReply(DWORD roomId, WORD result) override;
  void OnRcvConfReqMicReply(DWORD roomId, WORD result) override;
  void OnRcvConfInviteReply(DWORD roomId, WORD result) override;
  void OnRcvConfResInviteReply(DWORD roomId, WORD result) override;
  void OnRcvConfExitReply(DWORD roomId, WORD result) override;
  void OnRcvConfJoinReply(DWORD roomId, WORD result) override;
  // The Notify slots carry the room number and nothing else, so their lines tell that a notice
  // came but not what changed.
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
  // The one slot that returns a value: its caller uses the answer, where the others only report. A
  // new value belongs in serverHost, not in this method.
  DWORD GetServerHost() override;
  void OnRcvPrize(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD prize, DWORD prizeCount) override;
  void OnRecvGreatGiftMsg(DWORD roomId, DWORD giftRoomId, const char* roomName, DWORD srcUser, const char* srcName,
                          DWORD dstUser, const char* dstName, DWORD gift, DWORD prize, DWORD amount) override;
  void OnRcvAutoMicStatusChange(DWORD roomId, bool automatic, DWORD userId) override;

  // When set: every relayed video chunk (video true) and audio packet, after
  // its line.
  std::function<void(DWORD userId, const char* data, UINT length, bool video)> mediaTap;

 private:
  // RoomClient gives the same function to RoomDecoder, which calls its own copy without passing
  // through this class. A lock that keeps lines whole therefore has to sit inside the function,
  // where it covers both callers.
  std::function<void(const std::string&)> m_sink;
};

// GBK text as UTF-8 with newlines written as \n.
std::string Printable(const char* gbk);

}  // namespace roomclient
