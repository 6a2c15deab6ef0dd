// The link: the one protocol-facing object of the client. It owns the IM
// session and the in-memory model of the logged-in account (own user,
// options, profile, partner settings, contacts, unread messages, rooms), takes
// the packets the session accepts, queues them for the UI thread, routes
// incoming instant messages by type, and reports every protocol event through
// its callback operations, which the main window implements by deriving it.
// It also keeps the registry of windows waiting for replies (NuqWindow).
//
// One per process, reached through theLink. Everything runs on the UI thread
// except queuePacket, which may be called from any thread: the received
// queue is the one piece of state guarded by a lock.
#pragma once

#include <list>
#include <string>
#include <vector>

#include "client/core/Cipher.h"
#include "client/core/NuqContact.h"
#include "client/core/NuqMsg.h"
#include "client/core/NuqOption.h"
#include "client/core/NuqProfile.h"
#include "client/core/NuqUser.h"
#include "client/core/NuqWindow.h"
#include "client/core/ParterInfo.h"
#include "client/core/Records.h"
#include "client/core/RoomRecord.h"
#include "client/core/UdpSession.h"
#include "platform/sys/Sync.h"
#include "platform/wintypes.h"

// Posted (no parameters) to the main window once per packet queued.
constexpr UINT WM_IM_PACKETQUEUED = 2034;

// Message types the link routes specially.
constexpr BYTE MSG_TYPE_TEXT = 0;
constexpr BYTE MSG_TYPE_IGNORED_FROM_CONTACT = 7;
constexpr BYTE MSG_TYPE_CHANNEL_CALL = 9;
constexpr BYTE MSG_TYPE_CHANNEL = 13;
constexpr BYTE MSG_TYPE_CALL_REFUSED = 14;
constexpr BYTE MSG_TYPE_INVITATION = 15;
constexpr BYTE MSG_TYPE_INVITATION2 = 17;

// Longest message text the type-0 decoder looks at.
constexpr size_t MSG_TEXT_LIMIT = 1023;

// One user of a search result.
struct SearchResultRecord {
  DWORD uin = 0;
  BYTE online = 0;
  BYTE face = 0;
  std::string nickname;
  BYTE gender = 0;
  BYTE age = 0;
  std::string province;
  std::string city;
  BYTE video = 0;
  BYTE audio = 0;
  ULONGLONG wealth = 0;
};

// One room of the room list.
struct RoomListEntry {
  DWORD roomId = 0;
  WORD roomType = 0;
  std::string name;
};

class NuqLinkBase {};

class NuqLink : public NuqLinkBase {
 public:
  // How a queued packet is announced to a window handle. The window kit's
  // PostMessage is the one the application uses; a window handle given
  // while no poster is installed is not reachable and the post fails.
  using WindowPoster = BOOL (*)(HWND, UINT, WPARAM, LPARAM);
  static void SetWindowPoster(WindowPoster poster);

  explicit NuqLink(const std::string& programDir);
  NuqLink(const NuqLink&) = delete;
  NuqLink& operator=(const NuqLink&) = delete;

  // --- Callback operations, in slot order. ---
  virtual ContactInfo* getContactInfo(DWORD uin);
  virtual HICON getFaceIcon(int faceIndex, int statusRow) = 0;
  virtual HWND showNotifyWindow(DWORD value, const std::string& text, DWORD value2) = 0;
  virtual ~NuqLink();
  virtual void onRecvMessage(NuqMsg* msg) = 0;  // takes msg
  virtual void onNewUserReply(DWORD uin, WORD result, const std::string& text1, const std::string& text2) = 0;
  virtual void onContactList(const std::vector<DWORD>& uins) = 0;
  virtual void onLoginReply(LoginReplyInfo& reply) = 0;
  virtual void onUserInfo(NuqContact* info);
  virtual void onMyInfo() = 0;
  virtual void onUserOnline(DWORD uin, DWORD status, DWORD ip, WORD port, DWORD contactValue, BYTE flag1,
                            BYTE flag2, BYTE flag3, DWORD contactNumber, DWORD amount, int amountHigh,
                            int fromList, WORD faceValue) = 0;
  virtual void onUserOffline(DWORD uin);
  virtual void onStatusChanged(DWORD uin, DWORD status) = 0;
  virtual void onSearchResult(const std::vector<SearchResultRecord>& results) = 0;
  virtual void onForceLogout(const std::string& text) = 0;
  virtual void onAddFriendReply(DWORD uin, BYTE result) = 0;
  virtual void onSendMoneyReply(WORD result, const std::string& unit, DWORD receiver, DWORD amount, DWORD fee,
                                ULONGLONG balance) = 0;
  virtual void onEnterRoomReply(DWORD roomId, DWORD serverIp, WORD port, WORD result) = 0;
  virtual void onRecvMoney(DWORD sender, DWORD amount, DWORD value) = 0;
  virtual void onRoomList(const std::vector<RoomListEntry>& rooms) = 0;
  virtual void onSystemMessage(BYTE kind, const std::string& text1, const std::string& text2,
                               const std::string& text3, DWORD time) = 0;
  virtual void onTipNotice(WORD value1, DWORD value2, DWORD value3, const std::string& title,
                           const std::string& text) = 0;
  // Sets *handled when it keeps msg; otherwise the link deletes it.
  virtual void onRecvChannelCall(NuqMsg* msg, bool* handled) = 0;
  virtual void onRecvChannelMessage(NuqMsg* msg) = 0;  // takes msg
  virtual void onRecvCallRefused(NuqMsg* msg) = 0;     // takes msg
  virtual void onRecvInvitation(NuqMsg* msg) = 0;      // takes msg
  virtual void onServerAddress(std::string address, BYTE flag) = 0;
  virtual void onWebKey(const std::string& key, WORD seq) = 0;
  virtual void onConnect(bool up) = 0;
  virtual void onPeerAddress(DWORD uin, DWORD ip, WORD port, BYTE value1, BYTE value2) = 0;
  virtual void onMoneyUpdate(BYTE kind, ULONGLONG balance, ULONGLONG balance2) = 0;
  virtual void onSendError(DWORD seq);
  virtual void onWebQueryReply(WORD result, BYTE kind, std::string code) = 0;
  virtual void closeRoomWindow(std::list<RoomRecord*>& rooms);
  virtual void sendGiftFloatTime(DWORD time) = 0;
  virtual void onServerList(const std::vector<DWORD>& servers) = 0;
  virtual void closeAllRoomWindows(std::list<RoomRecord*>& rooms);

  // --- Per-user life. ---
  // userDir: the account folder with a trailing backslash. The password
  // digest must already be in ownUser.
  void initUser(const char* userDir);
  // Signs off: every registered window is unregistered and told
  // (NuqWindow::onUserGone); contacts, unread messages and room lists go.
  void destroyUser();
  void setOffline();

  // --- Lookups: pointers into lists the link keeps owning, or null. ---
  NuqContact* findContact(DWORD uin, DWORD kind);
  NuqMiniRoomInfo* findMiniRoom(DWORD roomId);
  NuqGameRoomInfo* findGameRoom(DWORD roomId);
  // uin 0 and seq 0 match any.
  NuqWindow* findWindow(DWORD type, DWORD uin, DWORD seq);
  NuqWindow* findWindowBySeq(DWORD seq);
  RoomRecord* findRoomRecord(DWORD roomId);

  // --- Registry and queues. ---
  void unregisterWindow(NuqWindow* window);
  // The windows about that user are unregistered and told (onUserGone).
  void destroyWindowsOfUser(DWORD uin);
  NuqMsg* getPendingMessage(DWORD uin);
  void addPendingMessage(NuqMsg* msg);  // takes msg
  bool addRoomRecord(RoomRecord* record);  // takes the record when it returns true
  RoomRecord* removeRoomRecord(DWORD roomId);  // gives the record back
  void clearRoomRecords();
  void closeRecordedRooms();
  bool canAddContact() const;
  // Any thread. Takes the packet; one WM_IM_PACKETQUEUED per packet.
  void queuePacket(UdpInPacket* packet);
  // UI thread, once per WM_IM_PACKETQUEUED: dispatches and deletes one packet.
  void processNextPacket();
  // The oldest queued packet, handed to the caller (who deletes it), or null.
  UdpInPacket* takeNextPacket();
  size_t queuedPacketCount();

  // --- Sending. ---
  // A UDP_SEND_MSG of that type to the receivers; returns its seq.
  WORD sendText(BYTE type, const char* text, const std::vector<DWORD>& receivers);
  // The message's field text (text, and the font for type 0) as a
  // UDP_SEND_MSG of the message's type; returns its seq.
  WORD sendMessage(const NuqMsg* msg, const std::vector<DWORD>& receivers);

  // --- Receiving. ---
  void onRecvPacketText(BYTE type, DWORD from, DWORD time, const char* text);

  // --- Fields. ---
  HWND mainWindow = nullptr;  // where 2034 goes; null: the calling thread's queue
  DesKeySchedule desSchedule;
  DWORD loginReplyValue = 0;
  BYTE memberLevel = 0;
  DWORD ownOnlineSeconds = 0;  // the own total online time, as the log-in reply gave it
  BYTE balanceKind = 0;
  ULONGLONG balance = 0;
  ULONGLONG balance2 = 0;
  std::string loginReplyText;
  WORD loginReplyWord = 0;
  NuqUser ownUser;
  NuqOption options;
  NuqProfile profile;
  ParterInfo partnerInfo;
  std::list<NuqWindow*> windows;       // not owned
  std::list<NuqMsg*> pendingMessages;  // owned; system messages first
  UdpSession* session = nullptr;       // owned
  std::list<NuqContact*> contacts;     // owned
  std::list<NuqMiniRoomInfo*> miniRooms;
  std::list<NuqGameRoomInfo*> gameRooms;
  std::list<RoomRecord*> roomRecords;

 private:
  std::list<UdpInPacket*> m_receivedQueue;  // owned, oldest first
  plat::CriticalSection m_queueLock;
};

// The process's link; set by the link's constructor.
extern NuqLink* theLink;
