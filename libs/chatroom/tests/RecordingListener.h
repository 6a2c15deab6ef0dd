// A listener for tests: every call it receives becomes one line of text, the
// slot's name followed by its arguments (texts as they are, lists as their
// size, records as their name), kept in order under a lock so that calls from
// the receive, timer and UI threads can be read from the test thread.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "libs/chatroom/IChatConnectionListen.h"

namespace roomtest {

// Each slot builds its line from its arguments alone and passes it to Record, so no pointer or
// list reference is kept once the call returns. A derived class that overrides a slot without
// calling the version here leaves no line for it; MediaListener does so for audio, video and the
// media server address, which therefore do not show up in its Calls().
class RecordingListener : public IChatConnectionListen {
 public:
  // Returns a copy made under the lock, so the caller can go through it while other threads go on
  // recording. It is a snapshot: a test waiting for a call from another thread must ask again.
  std::vector<std::string> Calls() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_calls;
  }
  // Calls whose line starts with `prefix`.
  std::vector<std::string> CallsStartingWith(const std::string& prefix) const {
    // Takes no lock itself, because Calls() does and std::mutex cannot be locked twice by one
    // thread. A prefix without a closing space also matches longer slot names: "OnRcvConfExit"
    // finds "OnRcvConfExitReply" too, "OnRcvConfExit " does not. An empty prefix matches every
    // line.
    std::vector<std::string> out;
    for (const std::string& c : Calls())
      if (c.compare(0, prefix.size(), prefix) == 0) out.push_back(c);
    return out;
  }
  // Separates the steps of one test. A call still on its way on another thread is recorded after
  // the clear and so counts for the next step. serverHost is left as it is.
  void Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.clear();
  }

  // Read without the lock, so set it before another thread can ask for it.
  DWORD serverHost = 0;  // what GetServerHost answers

  // The status is written as its number; NoticeTest expects "OnConnectionStatus 2" when a log-on
  // succeeds. The line has no room id, so with several connections it does not tell which one
  // changed.
  void OnConnectionStatus(CHAT_CONN_STATUS status) override {
    Record(std::string("OnConnectionStatus ") + std::to_string(static_cast<unsigned long long>(status)));
  }
  // For a reply with result 7 the line is "OnRoomMessage 500 7 0 0 0": room, code and three
  // values. It stands ahead of the line of the reply itself, so tests that compare whole vectors
  // must expect both.
  void OnRoomMessage(DWORD roomId, UINT code, DWORD value1, DWORD value2, WORD value3) override {
    Record(std::string("OnRoomMessage ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(code)) + " " + std::to_string(static_cast<unsigned long long>(value1)) + " " + std::to_string(static_cast<unsigned long long>(value2)) + " " + std::to_string(static_cast<unsigned long long>(value3)));
  }
  // The data is taken by length and needs no closing NUL; zero bytes inside it are kept. For null
  // data the text part is empty but the length is still written as given, so null with length 5
  // ends in two spaces and 5.
  void OnRcvChatVideo(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    Record(std::string("OnRcvChatVideo ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + std::string(data ? data : "", data ? length : 0) + " " + std::to_string(static_cast<unsigned long long>(length)));
  }
  // Same layout as the video line, for example "OnRcvChatAudio 500 42 abc 3", so only the slot
  // name tells the two apart.
  void OnRcvChatAudio(DWORD roomId, DWORD userId, const char* data, UINT length) override {
    Record(std::string("OnRcvChatAudio ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + std::string(data ? data : "", data ? length : 0) + " " + std::to_string(static_cast<unsigned long long>(length)));
  }
  // The media kind comes before the room id here, so the first number of this line is not the
  // room, unlike in the audio and video lines.
  void OnRcvMediaData(BYTE mediaKind, DWORD roomId, DWORD userId, const char* data, UINT length) override {
    Record(std::string("OnRcvMediaData ") + std::to_string(static_cast<unsigned long long>(mediaKind)) + " " + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + std::string(data ? data : "", data ? length : 0) + " " + std::to_string(static_cast<unsigned long long>(length)));
  }
  // In "OnRcvChatText 500 1 7 0 1 99 hi 501 ann" the type is 1, the sender 7, the receiver 0, the
  // public flag 1 and the time 99; the source room and nickname follow the message. Texts are not
  // quoted, so an empty nickname leaves a trailing space that an expected line must contain.
  void OnRcvChatText(DWORD roomId, BYTE type, DWORD srcUser, DWORD dstUser, BYTE isPublic, DWORD time, const char* message, DWORD srcRoom, const char* nick) override {
    Record(std::string("OnRcvChatText ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(type)) + " " + std::to_string(static_cast<unsigned long long>(srcUser)) + " " + std::to_string(static_cast<unsigned long long>(dstUser)) + " " + std::to_string(static_cast<unsigned long long>(isPublic)) + " " + std::to_string(static_cast<unsigned long long>(time)) + " " + Text(message) + " " + std::to_string(static_cast<unsigned long long>(srcRoom)) + " " + Text(nick));
  }
  // Holds two room numbers: the room that received the notice comes first, and the one carried by
  // the message follows the nickname. In "500 7 ann 3 255 1 1 0 12 all" the latter is 3, the
  // colour 0xFF is written as decimal 255, then come action 1, bold 1, italic 0 and font size 12.
  void OnRcvGlobleMsg(DWORD roomId, DWORD userId, const char* nick, DWORD room, DWORD colour, BYTE actionType, BYTE bold, BYTE italic, DWORD fontSize, const char* message) override {
    Record(std::string("OnRcvGlobleMsg ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + Text(nick) + " " + std::to_string(static_cast<unsigned long long>(room)) + " " + std::to_string(static_cast<unsigned long long>(colour)) + " " + std::to_string(static_cast<unsigned long long>(actionType)) + " " + std::to_string(static_cast<unsigned long long>(bold)) + " " + std::to_string(static_cast<unsigned long long>(italic)) + " " + std::to_string(static_cast<unsigned long long>(fontSize)) + " " + Text(message));
  }
  // A notice whose user id was cut short shows up here as user 0, not as an absent line.
  void OnRcvUserOffline(DWORD roomId, DWORD userId) override {
    Record(std::string("OnRcvUserOffline ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }
  // Writes only the name, so a test of other fields must read the connection's own record. A null
  // record gives the word null, which a room of that name would give as well.
  void OnRcvRoomInfo(DWORD roomId, const ChatRoomInfo* room) override {
    Record(std::string("OnRcvRoomInfo ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + (room ? room->name : std::string("null")));
  }
  // NoticeTest sees "OnRcvLogonNotice 500 1001 0 welcome", with the sender and the time between
  // the room and the text.
  void OnRcvLogonNotice(DWORD roomId, DWORD sender, DWORD time, const char* text) override {
    Record(std::string("OnRcvLogonNotice ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(sender)) + " " + std::to_string(static_cast<unsigned long long>(time)) + " " + Text(text));
  }
  // Only the size is written: a list sent in parts of 2, 1 and 2 members gives one line ending in
  // 5. Who the members are has to be checked on the connection.
  void OnRcvRoomVisitor(DWORD roomId, const MemberList& members) override {
    Record(std::string("OnRcvRoomVisitor ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(members.size()));
  }
  // The list arrives by value here, unlike the other lists. The signature must match the
  // interface, or override stops the build.
  void OnRcvManagerList(DWORD roomId, ManagerList managers) override {
    Record(std::string("OnRcvManagerList ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(managers.size()));
  }
  // The name is also the beginning of "OnRcvRoomOpenReply", so a search by prefix needs the space
  // after it to find this notice alone.
  void OnRcvRoomOpen(DWORD roomId, DWORD value) override {
    Record(std::string("OnRcvRoomOpen ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(value)));
  }
  // Shares its beginning with the close reply in the same way.
  void OnRcvRoomClose(DWORD roomId, DWORD value) override {
    Record(std::string("OnRcvRoomClose ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(value)));
  }
  // The arguments do not come in the order of the member record on the wire. For "500 7 0 ann 7 4
  // 3 100 9 200 3 1" they are status 0, nickname, face 7, rank 4, member kind 3, money 100, level
  // 9, received 200, custom face 3 and richer order 1. The two 3s are different fields, so take
  // care when changing the test values.
  void OnRcvUserOnline(DWORD roomId, DWORD userId, DWORD status, const char* nick, WORD face, WORD rank, BYTE memberKind, ULONGLONG money, BYTE level, ULONGLONG received, WORD customFace, BYTE richerOrder) override {
    Record(std::string("OnRcvUserOnline ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + std::to_string(static_cast<unsigned long long>(status)) + " " + Text(nick) + " " + std::to_string(static_cast<unsigned long long>(face)) + " " + std::to_string(static_cast<unsigned long long>(rank)) + " " + std::to_string(static_cast<unsigned long long>(memberKind)) + " " + std::to_string(static_cast<unsigned long long>(money)) + " " + std::to_string(static_cast<unsigned long long>(level)) + " " + std::to_string(static_cast<unsigned long long>(received)) + " " + std::to_string(static_cast<unsigned long long>(customFace)) + " " + std::to_string(static_cast<unsigned long long>(richerOrder)));
  }
  // One entry gives "OnRcvMultiOnline 500 1"; the user and places inside the entry are not visible
  // in the line.
  void OnRcvMultiOnline(DWORD roomId, const MultiPlaceList& places) override {
    Record(std::string("OnRcvMultiOnline ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(places.size()));
  }
  // The removed user comes before the operator, so "500 7 8" says that 8 removed 7.
  void OnRcvConfKickOut(DWORD roomId, DWORD userId, DWORD operatorId) override {
    Record(std::string("OnRcvConfKickOut ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + std::to_string(static_cast<unsigned long long>(operatorId)));
  }
  // Target, operator, action and two values: "500 7 8 3 9 10". When the notice was held back
  // during log-on, NoticeTest expects the last two as 0.
  void OnRcvKickOut(DWORD roomId, DWORD targetId, DWORD operatorId, BYTE action, DWORD value1, WORD value2) override {
    Record(std::string("OnRcvKickOut ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(targetId)) + " " + std::to_string(static_cast<unsigned long long>(operatorId)) + " " + std::to_string(static_cast<unsigned long long>(action)) + " " + std::to_string(static_cast<unsigned long long>(value1)) + " " + std::to_string(static_cast<unsigned long long>(value2)));
  }
  // Also the beginning of the name of the matching reply, whose second number is a result and not
  // a user.
  void OnRcvAddManager(DWORD roomId, DWORD userId) override {
    Record(std::string("OnRcvAddManager ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }
  void OnRcvDelManager(DWORD roomId, DWORD userId) override {
    Record(std::string("OnRcvDelManager ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }
  // Widening to unsigned long long writes BYTE, WORD, DWORD and enum arguments alike as plain
  // decimal numbers, so the byte here appears as digits and not as a character.
  void OnRcvConfStatus(DWORD roomId, DWORD userId, BYTE status) override {
    Record(std::string("OnRcvConfStatus ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + std::to_string(static_cast<unsigned long long>(status)));
  }
  // Losing and getting the microphone have the same layout, so a test of a handover has to compare
  // the slot names and their order.
  void OnRcvConfLoseMic(DWORD roomId, DWORD userId) override {
    Record(std::string("OnRcvConfLoseMic ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }
  void OnRcvConfGetMic(DWORD roomId, DWORD userId) override {
    Record(std::string("OnRcvConfGetMic ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }
  // An empty list is still a call and gives a line ending in 0, which differs from no line at all.
  void OnRcvConfMicList(DWORD roomId, const UinList& mics) override {
    Record(std::string("OnRcvConfMicList ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(mics.size()));
  }
  // A user who leaves alone and one who is taken off share this slot; the operator id at the end
  // is the only number that can tell them apart.
  void OnRcvConfExit(DWORD roomId, DWORD userId, DWORD operatorId) override {
    Record(std::string("OnRcvConfExit ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + std::to_string(static_cast<unsigned long long>(operatorId)));
  }
  // In "500 7 2 60 8" user 7 takes microphone index 2 with a maximum time of 60, and 8 is the
  // operator.
  void OnRcvConfJoin(DWORD roomId, DWORD userId, BYTE micIndex, WORD maxMicTime, DWORD operatorId) override {
    Record(std::string("OnRcvConfJoin ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + std::to_string(static_cast<unsigned long long>(micIndex)) + " " + std::to_string(static_cast<unsigned long long>(maxMicTime)) + " " + std::to_string(static_cast<unsigned long long>(operatorId)));
  }
  // The text comes last, so spaces inside it cannot be taken for further arguments.
  void OnRcvConfInvite(DWORD roomId, DWORD userId, const char* text) override {
    Record(std::string("OnRcvConfInvite ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)) + " " + Text(text));
  }
  // Three bare numbers follow the room, in the order the interface passes them.
  void OnChangeMaxMember(DWORD roomId, WORD value1, WORD value2, WORD value3) override {
    Record(std::string("OnChangeMaxMember ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(value1)) + " " + std::to_string(static_cast<unsigned long long>(value2)) + " " + std::to_string(static_cast<unsigned long long>(value3)));
  }
  // The value comes before the list size: "OnRcvPlayMusic 500 4 1" is value 4 with one entry, not
  // four entries.
  void OnRcvPlayMusic(DWORD roomId, DWORD value, const MusicList& music) override {
    Record(std::string("OnRcvPlayMusic ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(value)) + " " + std::to_string(music.size()));
  }
  // The line of the stop reply begins with the same name.
  void OnRcvStopMusic(DWORD roomId, DWORD value) override {
    Record(std::string("OnRcvStopMusic ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(value)));
  }
  // Gives the size alone; the lines for adding and freeing below do name the user.
  void OnRcvBlackList(DWORD roomId, const UinList& blackList) override {
    Record(std::string("OnRcvBlackList ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(blackList.size()));
  }
  void OnRcvAddBlackList(DWORD roomId, DWORD userId) override {
    Record(std::string("OnRcvAddBlackList ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }
  void OnRcvFreeBlackList(DWORD roomId, DWORD userId) override {
    Record(std::string("OnRcvFreeBlackList ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }
  // The size counts the ids ahead of the first zero in the notice, so 5, 6, 0, 9 is recorded as
  // "500 2".
  void OnRcvCfWaitList(DWORD roomId, const UinList& waitList) override {
    Record(std::string("OnRcvCfWaitList ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(waitList.size()));
  }
  // During log-on this call is held back and appears only after the line of the log-on reply.
  void OnRcvAddCfWait(DWORD roomId, DWORD userId) override {
    Record(std::string("OnRcvAddCfWait ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }
  void OnRcvRemoveCfWait(DWORD roomId, DWORD userId) override {
    Record(std::string("OnRcvRemoveCfWait ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }
  // The byte is written as a number after the room.
  void OnRcvSync(DWORD roomId, BYTE value) override {
    Record(std::string("OnRcvSync ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(value)));
  }
  // The address stands between the room and the two numbers, and a null address is written as
  // (null).
  void OnRcvWBUrl(DWORD roomId, const char* url, DWORD value1, DWORD value2) override {
    Record(std::string("OnRcvWBUrl ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + Text(url) + " " + std::to_string(static_cast<unsigned long long>(value1)) + " " + std::to_string(static_cast<unsigned long long>(value2)));
  }
  void OnRcvWBDef(DWORD roomId, DWORD value) override {
    Record(std::string("OnRcvWBDef ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(value)));
  }
  // Giver, receiver, gift and amount are followed by the money left and the received left, both
  // written at their full 64 bits. A gift from user 42 gives "500 42 8 3 2 55 66"; for a gift
  // between two others the last two are 0 whatever the notice carried.
  void OnRcvUseGift(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD gift, DWORD amount, ULONGLONG moneyLeft, ULONGLONG receivedLeft) override {
    Record(std::string("OnRcvUseGift ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(srcUser)) + " " + std::to_string(static_cast<unsigned long long>(dstUser)) + " " + std::to_string(static_cast<unsigned long long>(gift)) + " " + std::to_string(static_cast<unsigned long long>(amount)) + " " + std::to_string(static_cast<unsigned long long>(moneyLeft)) + " " + std::to_string(static_cast<unsigned long long>(receivedLeft)));
  }
  // Only the text is passed on, so a test cannot see here what else the notice contained.
  void OnRcvNtyMsg(DWORD roomId, const char* text) override {
    Record(std::string("OnRcvNtyMsg ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + Text(text));
  }
  // Same layout as the line above it; the name alone separates system messages from notices.
  void OnRcvSysMsg(DWORD roomId, const char* text) override {
    Record(std::string("OnRcvSysMsg ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + Text(text));
  }
  // Either record may be null and is then written as null, without the parentheses used for null
  // texts. NoticeTest rewrites this line before comparing, since it depends on both names.
  void OnRcvLogonRoomReply(DWORD roomId, const ChatOwnUserInfo* self, const ChatRoomInfo* room) override {
    Record(std::string("OnRcvLogonRoomReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + (self ? self->name : std::string("null")) + " " + (room ? room->name : std::string("null")));
  }
  // Like the other replies below, this records the result whether it means success or failure; 1
  // is the value that NoticeTest expects without a room message in front of it.
  void OnRcvConfKickOutReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfKickOutReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  // Has no Rcv in its name, so a search for lines starting with "OnRcv" passes over it.
  void OnRoomNotify(DWORD roomId, const char* text) override {
    Record(std::string("OnRoomNotify ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + Text(text));
  }
  // The second number is a result code, while in the notice of almost the same name it is a user
  // id.
  void OnRcvAddManagerReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvAddManagerReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvDelManagerReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvDelManagerReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  // The replies carry no user id, so two equal requests give equal lines and only their count and
  // order can be checked.
  void OnRcvConfOpenReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfOpenReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfCloseReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfCloseReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfFrozenReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfFrozenReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfUnFrozenReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfUnFrozenReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  // Same layout as the replies around it: the room, then the result.
  void OnRcvModifyMsgSetupReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvModifyMsgSetupReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvUpdateRoomInfoReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvUpdateRoomInfoReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvStopMusicReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvStopMusicReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvModifyAdvReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvModifyAdvReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvAddBlackListReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvAddBlackListReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvFreeBlackListReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvFreeBlackListReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvModifyInfoReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvModifyInfoReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfModifyPassReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfModifyPassReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvModifyPassReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvModifyPassReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  // "OnRcvRoomOpenReply 500 1" stands alone, while a result of 7 has a room message in front of
  // it. Outside the room the reply is not delivered and leaves no line.
  void OnRcvRoomOpenReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvRoomOpenReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvRoomCloseReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvRoomCloseReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfTakeBackMicReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfTakeBackMicReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfSendMicReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfSendMicReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfGiveUpMicReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfGiveUpMicReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfReqMicReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfReqMicReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfInviteReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfInviteReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfResInviteReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfResInviteReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  void OnRcvConfExitReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfExitReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  // A result field cut to one byte arrives as 0 and gives "OnRcvConfJoinReply 500 0" behind its
  // room message.
  void OnRcvConfJoinReply(DWORD roomId, WORD result) override {
    Record(std::string("OnRcvConfJoinReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  // This and the other Notify slots carry only the room id, so a line proves that the signal came
  // but not what changed. Their lines begin with Notify and not with On, which matters to searches
  // by prefix.
  void NotifyRoomList(DWORD roomId) override {
    Record(std::string("NotifyRoomList ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  // Its beginning differs from "NotifyRoomList" already after Room, so neither prefix finds the
  // other.
  void NotifyRoomVisitorList(DWORD roomId) override {
    Record(std::string("NotifyRoomVisitorList ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  void NotifyRoomInfo(DWORD roomId) override {
    Record(std::string("NotifyRoomInfo ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  void NotifyRoomBlackList(DWORD roomId) override {
    Record(std::string("NotifyRoomBlackList ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  void NotifyBigRoomMic(DWORD roomId) override {
    Record(std::string("NotifyBigRoomMic ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  void NotifyTenRoomManager(DWORD roomId) override {
    Record(std::string("NotifyTenRoomManager ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  void NotifyAddTenRoomUser(DWORD roomId) override {
    Record(std::string("NotifyAddTenRoomUser ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  void NotifyTenRoomMic(DWORD roomId) override {
    Record(std::string("NotifyTenRoomMic ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  void NotifyLoginTenRoomSuccess(DWORD roomId) override {
    Record(std::string("NotifyLoginTenRoomSuccess ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  void NotifyUpdateTenRoomMedia(DWORD roomId) override {
    Record(std::string("NotifyUpdateTenRoomMedia ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  void NotifyTenRoomBlackList(DWORD roomId) override {
    Record(std::string("NotifyTenRoomBlackList ") + std::to_string(static_cast<unsigned long long>(roomId)));
  }
  // Records the address as text. MediaListener replaces this slot and keeps the same pair in its
  // own list.
  void OnAVServerConnected(DWORD roomId, const char* address) override {
    Record(std::string("OnAVServerConnected ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + Text(address));
  }
  // NoticeTest feeds result 3 and expects this line alone, without the room message that precedes
  // a failed join reply.
  void OnAutoMicStateChangeReply(DWORD roomId, WORD result) override {
    Record(std::string("OnAutoMicStateChangeReply ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(result)));
  }
  // A question rather than a notice, yet it is recorded too, so a test that compares all lines
  // must count on it. Until a test sets serverHost the answer is 0.
  DWORD GetServerHost() override {
    Record("GetServerHost");
    return serverHost;
  }
  // Giver, receiver, prize and prize count, as in "500 7 8 9 10".
  void OnRcvPrize(DWORD roomId, DWORD srcUser, DWORD dstUser, DWORD prize, DWORD prizeCount) override {
    Record(std::string("OnRcvPrize ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(srcUser)) + " " + std::to_string(static_cast<unsigned long long>(dstUser)) + " " + std::to_string(static_cast<unsigned long long>(prize)) + " " + std::to_string(static_cast<unsigned long long>(prizeCount)));
  }
  // The first number is the room that heard the message and the second the room of the gift,
  // followed by its name: "500 3 hall 7 ann 8 bob 1 2 3". Each id stands ahead of its name, though
  // the notice sends the name first. Empty names leave double spaces.
  void OnRecvGreatGiftMsg(DWORD roomId, DWORD giftRoomId, const char* roomName, DWORD srcUser, const char* srcName, DWORD dstUser, const char* dstName, DWORD gift, DWORD prize, DWORD amount) override {
    Record(std::string("OnRecvGreatGiftMsg ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::to_string(static_cast<unsigned long long>(giftRoomId)) + " " + Text(roomName) + " " + std::to_string(static_cast<unsigned long long>(srcUser)) + " " + Text(srcName) + " " + std::to_string(static_cast<unsigned long long>(dstUser)) + " " + Text(dstName) + " " + std::to_string(static_cast<unsigned long long>(gift)) + " " + std::to_string(static_cast<unsigned long long>(prize)) + " " + std::to_string(static_cast<unsigned long long>(amount)));
  }
  // The flag is written as 1 or 0, so the byte 5 of a notice ends up as 1. It comes before the
  // user id.
  void OnRcvAutoMicStatusChange(DWORD roomId, bool automatic, DWORD userId) override {
    Record(std::string("OnRcvAutoMicStatusChange ") + std::to_string(static_cast<unsigned long long>(roomId)) + " " + std::string(automatic ? "1" : "0") + " " + std::to_string(static_cast<unsigned long long>(userId)));
  }

 private:
  // A null pointer becomes (null), which keeps it apart from an empty text; building a std::string
  // from null would be undefined behaviour.
  static std::string Text(const char* t) { return t ? std::string(t) : std::string("(null)"); }
  // The caller has finished the line before the lock is taken, so the lock covers only the append,
  // and lines from several threads are stored whole, in the order in which they got the lock.
  void Record(const std::string& line) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_calls.push_back(line);
  }

  // Mutable so that the const Calls() can lock it. It guards m_calls and nothing else.
  mutable std::mutex m_mutex;
  std::vector<std::string> m_calls;
};

// Implements only what must be implemented, and records nothing: the optional
// slots keep the library's empty bodies.
class PureOnlyListener : public IChatConnectionListen {
 public:
  // The bodies are empty and the parameters unnamed, since nothing reads them. Override ties each
  // one to the interface, so a changed signature fails to compile instead of silently adding a new
  // function.
  void OnConnectionStatus(CHAT_CONN_STATUS) override { }
  void OnRoomMessage(DWORD, UINT, DWORD, DWORD, WORD) override { }
  void OnRcvChatText(DWORD, BYTE, DWORD, DWORD, BYTE, DWORD, const char*, DWORD, const char*) override { }
  void OnRcvGlobleMsg(DWORD, DWORD, const char*, DWORD, DWORD, BYTE, BYTE, BYTE, DWORD, const char*) override { }
  // The audio, video and media data slots of RecordingListener have no counterpart in this class,
  // so such calls end in the interface's own bodies.
  void OnRcvUserOffline(DWORD, DWORD) override { }
  void OnRcvRoomInfo(DWORD, const ChatRoomInfo*) override { }
  void OnRcvLogonNotice(DWORD, DWORD, DWORD, const char*) override { }
  void OnRcvRoomVisitor(DWORD, const MemberList&) override { }
  void OnRcvManagerList(DWORD, ManagerList) override { }
  void OnRcvRoomOpen(DWORD, DWORD) override { }
  void OnRcvRoomClose(DWORD, DWORD) override { }
  void OnRcvUserOnline(DWORD, DWORD, DWORD, const char*, WORD, WORD, BYTE, ULONGLONG, BYTE, ULONGLONG, WORD, BYTE) override { }
  void OnRcvMultiOnline(DWORD, const MultiPlaceList&) override { }
  void OnRcvConfKickOut(DWORD, DWORD, DWORD) override { }
  void OnRcvKickOut(DWORD, DWORD, DWORD, BYTE, DWORD, WORD) override { }
  void OnRcvAddManager(DWORD, DWORD) override { }
  void OnRcvDelManager(DWORD, DWORD) override { }
  void OnRcvConfStatus(DWORD, DWORD, BYTE) override { }
  void OnRcvConfLoseMic(DWORD, DWORD) override { }
  void OnRcvConfGetMic(DWORD, DWORD) override { }
  void OnRcvConfMicList(DWORD, const UinList&) override { }
  void OnRcvConfExit(DWORD, DWORD, DWORD) override { }
  void OnRcvConfJoin(DWORD, DWORD, BYTE, WORD, DWORD) override { }
  void OnRcvConfInvite(DWORD, DWORD, const char*) override { }
  void OnChangeMaxMember(DWORD, WORD, WORD, WORD) override { }
  void OnRcvPlayMusic(DWORD, DWORD, const MusicList&) override { }
  void OnRcvStopMusic(DWORD, DWORD) override { }
  void OnRcvBlackList(DWORD, const UinList&) override { }
  void OnRcvAddBlackList(DWORD, DWORD) override { }
  void OnRcvFreeBlackList(DWORD, DWORD) override { }
  void OnRcvCfWaitList(DWORD, const UinList&) override { }
  void OnRcvAddCfWait(DWORD, DWORD) override { }
  void OnRcvRemoveCfWait(DWORD, DWORD) override { }
  void OnRcvSync(DWORD, BYTE) override { }
  void OnRcvWBUrl(DWORD, const char*, DWORD, DWORD) override { }
  void OnRcvWBDef(DWORD, DWORD) override { }
  void OnRcvUseGift(DWORD, DWORD, DWORD, DWORD, DWORD, ULONGLONG, ULONGLONG) override { }
  void OnRcvNtyMsg(DWORD, const char*) override { }
  void OnRcvSysMsg(DWORD, const char*) override { }
  // The log-on reply has to be implemented, unlike most replies that carry only a result, which
  // this class leaves out.
  void OnRcvLogonRoomReply(DWORD, const ChatOwnUserInfo*, const ChatRoomInfo*) override { }
  void OnRoomNotify(DWORD, const char*) override { }
  void NotifyRoomList(DWORD) override { }
  void NotifyRoomVisitorList(DWORD) override { }
  void NotifyRoomInfo(DWORD) override { }
  void NotifyRoomBlackList(DWORD) override { }
  void NotifyBigRoomMic(DWORD) override { }
  void NotifyTenRoomManager(DWORD) override { }
  void NotifyAddTenRoomUser(DWORD) override { }
  void NotifyTenRoomMic(DWORD) override { }
  void NotifyLoginTenRoomSuccess(DWORD) override { }
  void NotifyUpdateTenRoomMedia(DWORD) override { }
  void NotifyTenRoomBlackList(DWORD) override { }
  void OnAVServerConnected(DWORD, const char*) override { }
  // The one slot here with just a room and a result. Adding the other replies would defeat the
  // class, as calls to them would no longer reach the interface's defaults.
  void OnAutoMicStateChangeReply(DWORD, WORD) override { }
  // Has to return something; 0 is also what RecordingListener answers until told otherwise.
  DWORD GetServerHost() override { return 0; }
  void OnRcvPrize(DWORD, DWORD, DWORD, DWORD, DWORD) override { }
  void OnRecvGreatGiftMsg(DWORD, DWORD, const char*, DWORD, const char*, DWORD, const char*, DWORD, DWORD, DWORD) override { }
  // If the interface gains another pure slot, this class becomes abstract and creating one no
  // longer compiles until the slot is added here.
  void OnRcvAutoMicStatusChange(DWORD, bool, DWORD) override { }
};

}  // namespace roomtest
