// The window of one entered chat room: the room's state, its members and the
// panes it holds. The plug-in object makes one per room; the host finds it
// by ("IMPTPCHAT", room id). Host media reaches it only while it is the
// plug-in's current room window.
// UI thread, except the member flag read of the peer links (under the
// member lock) and the media entry points (under the plug-in's room lock).
#pragma once

#include <atomic>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "include/hostadd/IMContact.h"
#include "libs/uicontrols/BitmapButton.h"
#include "plugins/chatroom/BitmapVideoInput.h"
#include "plugins/chatroom/ChatAVIOCustom.h"
#include "plugins/chatroom/IMPTSChatCustom.h"
#include "plugins/chatroom/IpVideoShow.h"
#include "plugins/chatroom/VideoPanel.h"
#include "plugins/chatroom/IMPTPChatCustom.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/RoomEventValues.h"
#include "plugins/chatroom/SlotWindows.h"
#include "plugins/chatroom/TalvoDialog.h"

class CDownVisagio;
class CBannerStatic;
class CGfxPopupMenu;
class CCustomFace;
class MediaPacket;

namespace IMPTPChat {

class CTextChatDlg;
class CUserListFrame;
class CManaListFrame;
class CMicListFrame;
class CSystemBroadDlg;
class CVideoAdjust;
class CRoomAVSetDlg;
class IMPTPChatPlugin;
class CGiftShowDlg;
class CGiftSelectDlg;
class CTenGiftSelDlg;

constexpr UINT IDD_ROOM_WINDOW = 8040;
// The avatar downloader: wParam the member, lParam 1 when the file is ready.
constexpr UINT WM_ROOM_AVATARREADY = 5024;
constexpr unsigned short kRoomUdpPort = 63000;

// The window text for a room: its name (a long one cut) and its number.
CString RoomWindowTitle(const CString& roomName, DWORD roomId);

class CIMPTPChatDlg : public TalvoDialog, public IRoomWindow, public IRoomMediaWnd, public IRoomLinkWindow {
 public:
  // Makes the window at once (a modeless dialog on the desktop).
  CIMPTPChatDlg(DWORD roomId, IMPTPChatPlugin* plugin, std::string serviceName, WORD roomType, bool compact,
                CWnd* parent, const IMContact& self);
  ~CIMPTPChatDlg() override;

  // "登陆到Xolva成功,..." with the time into the text chat pane.
  void ShowLogonSuccessLine();

  // ---- members ----
  // Takes the record; a record already held for the uin is replaced.
  void AddMember(CChatUserInfoEx* info);
  void DeleteMember(DWORD uin);
  void ClearMembers();
  size_t MemberCount() const;
  void CountMembers();
  void GetMemberNameFace(DWORD uin, CString& name, WORD& face, WORD& flag);
  bool GetMemberFlagBit2(DWORD uin) override;
  BYTE GetMemberLevel(DWORD uin);
  CCustomFace* GetMemberFace(DWORD uin);
  bool IsConfMember(DWORD uin) const { return m_ConfMembers.count(uin) != 0; }
  virtual void UpdateUserListTitle();
  void UpdateManagerListTitle();
  // Queues the download of a member's avatar file.
  bool RequestAvatar(DWORD uin, const char* fileName);
  // The list title last made (the member list pane shows it when it has a
  // title button).
  const std::string& UserListTitle() const { return m_UserListTitle; }

  // ---- room events from the host (UI thread; the plug-in's dispatcher
  // calls them with the values of the event) ----
  // Members, room state and results.
  virtual void OnRoomList(const MemberEntry& entry);
  virtual void OnVisitorEnter(const MemberEntry& entry);
  virtual void OnVisitorOut(DWORD uin);
  virtual void OnStatusChange(const MemberEntry& entry);
  virtual void OnAddTenRoomUser(const MemberEntry& entry);
  virtual void OnDeleteTenRoomUser(DWORD uin);
  virtual void OnKickOutNoti(DWORD target, DWORD source, BYTE action);
  virtual void OnBigRoomManagerChange(DWORD uin, BYTE add);
  virtual void OnTenRoomManagerChange(DWORD uin, BYTE add);
  virtual void OnRemoveBlacklist(DWORD uin);
  virtual void OnRoomInfo(const RoomInfoValues& info);
  virtual void OnChangeRoomSize(WORD roomSize, WORD roomType);
  virtual void OnRoomNotify(const CString& text);
  virtual void OnTenRoomOpen(DWORD uin);
  virtual void OnTenRoomClose(DWORD uin);
  virtual void OnLoginSuccess();
  virtual void OnLoginTenRoomSuccess();
  virtual void OnLogonRoomMsg(WORD result);
  virtual void OnRoomMsg(WORD result);
  virtual void OnAVServerConnect(const CString& name);
  virtual void OnReconnectRoom();
  virtual void OnRcvText(const CString& text, DWORD source, BYTE type, DWORD target, DWORD time, DWORD sourceRoom,
                         const CString& senderNickname);
  virtual void OnSendScreenResult(int code, const CString& url);
  // The connection was lost: members, lists, chat and media start over.
  virtual void ResetRoomState();
  // Flashes the window once (a room text arrived).
  virtual void FlashOnce();
  // The text of a result code, "" for the codes that show none.
  CString RoomMsgText(WORD result) const;

  // Conference and microphone control.
  virtual void OnAutoMicStateChange(DWORD source, bool autoMic);
  virtual void OnAutoMicStateChangeReply(WORD code);
  virtual void OnJoinMeet(WORD result);
  virtual void OnExitMeet();
  virtual void OnConfMicStatus(DWORD uin, BYTE status);
  virtual void OnKickOutConf(DWORD uin, DWORD operatorUin);
  virtual void OnInviteEnterConf();
  virtual void OnTenRoomMic(DWORD uin);
  virtual void OnBigRoomMic(const std::vector<DWORD>& queue);
  virtual void OnBigRoomMicStatus(DWORD uin, int status);
  virtual void OnBigRoomJoinConf(DWORD uin, BYTE micIndex, WORD maxMicTime, DWORD operatorUin);
  virtual void OnBigRoomExitConf(DWORD uin, DWORD operatorUin);
  // The own microphone state; slot -1 means the slot chosen last.
  virtual void SetMicState(DWORD state, int slot);
  virtual void AskPasswordAndJoin();
  // Conference and microphone control (RoomConference.cpp): the window's
  // messages 1026, 1651, 1643 and 2136, buttons 2005, 2040, 2041, 2038,
  // command 32775 and timers 3 and 4; the video adjust bar it talks to; the
  // password prompt open over the room (a leave asked for meanwhile waits
  // for it to end: LeaveAfterModal answers true then).
  void InstallConferenceHandlers();
  void CreateVideoBar();
  CVideoAdjust* VideoBar();
  void OnConferenceButton(WPARAM wParam);
  void OnConferenceRequest(WPARAM wParam);
  void OnSpeakRequest(WPARAM onMic);
  void OnSlotMicRequest(int slot, LPARAM lParam);
  void OnAutoMicButton();
  void AdjustWaitPosition(DWORD uin);
  void ShowConfKickNotice(DWORD uin, const CString& operatorText);
  CString OperatorText(DWORD operatorUin);
  void MicListInsert(DWORD uin);
  void PostToVideoBar(UINT message, WPARAM wParam);
  void StartVideoBarJoinRequest();
  bool LeaveAfterModal(bool close);
  CDialog* m_ModalDlg = nullptr;
  int m_PendingLeave = 0;
  std::unique_ptr<CVideoAdjust> m_VideoAdjust;

  // Microphone slots and room media.
  virtual void SetMemberMicState(DWORD uin, int state, int on, int slot, int seconds);
  virtual void RemoveMemberMedia(DWORD uin);
  virtual void ConnectPeer(DWORD uin, int call);
  virtual void CreateRoomMedia();
  virtual bool StartOwnMedia(int slot, int seconds);
  // Every slot window without its user, repainted.
  virtual void ClearSlotWindows();
  // The slot showing `uin` (if any) shows his current name, rank and state.
  virtual void RefreshSlotUser(DWORD uin);

  // Rights of the own user.
  virtual void UpdateRightsButtons(DWORD uin);

  // Room commands (RoomCommands.cpp): the slot menu, the member commands of
  // every menu, the buttons 352, 2006, 2007, 2008, the send key and the text
  // the text chat pane hands over for sending.
  void InstallCommandHandlers();
  LRESULT OnSlotMenu(WPARAM wParam, LPARAM lParam);
  void OnMemberCommand(UINT id);
  LRESULT OnSendRoomText(UINT message, WPARAM wParam, LPARAM lParam);
  void OnSendKeyMenu();
  void SetSendKey(DWORD key);
  void OnInviteButton();
  void OnFavouriteButton();
  void OnManageButton();
  CGfxPopupMenu* m_pCommandMenu = nullptr;  // the slot menu while it shows

  // Gifts, prizes, broadcasts and balances.
  virtual void OnUpdateMoney(uint64_t money, uint64_t received);
  virtual void OnWinPrize(DWORD source, DWORD target, DWORD prize, DWORD prizeCount);
  virtual void OnGreatGiftMsg(const GreatGiftValues& gift);
  virtual void OnMyInfo(BYTE accountState);
  virtual void OnRcvBroadcastText(const BroadcastTextValues& text);
  virtual void OnRcvGift(int giftId, DWORD source, DWORD target, int amount, uint64_t moneyLeft,
                         uint64_t receivedLeft);
  virtual void OnRcvNotifyMsg(const CString& text);
  virtual void SetBannerText(const CString& text);

  // ---- gifts: the stage, the choosers and the banner (RoomGifts.cpp) ----
  void LoadGiftPictureSizes();
  void CreateBanner();
  void CreateGiftPanes();
  void StopBanner();
  void DestroyGiftPanes();
  int GetStageWidth() override;
  int GetGiftSizeCount() override;
  CSize GetGiftPictureSize(int index) override;
  // The large room's stage and chooser, the ten-person chooser (null in the
  // other type) and the banner (null while control 229 has none).
  CGiftShowDlg* GiftStagePane() { return m_GiftShow.get(); }
  CGiftSelectDlg* GiftChooserPane() { return m_GiftSelect.get(); }
  CTenGiftSelDlg* TenGiftChooserPane() { return m_TenGiftSelect.get(); }
  CBannerStatic* Banner() { return m_Banner.get(); }
  // Sizes of the gift pictures by index (0-29).
  std::map<int, CSize> m_GiftSizes;
  std::unique_ptr<CGiftShowDlg> m_GiftShow;
  std::unique_ptr<CGiftSelectDlg> m_GiftSelect;
  std::unique_ptr<CTenGiftSelDlg> m_TenGiftSelect;
  std::unique_ptr<CBannerStatic> m_Banner;

  // The video adjust bar: a pending request of its button ends (its timer
  // stops, the button is enabled), and all its buttons back to the start.
  virtual void EndVideoBarRequest(UINT timerId, UINT buttonId);
  virtual void ResetVideoBarButtons();

  // Rows of the list panes: member list, manager list, microphone queue.
  // Until the panes are in the window the rows are kept as sets of uins.
  virtual void UserListAppend(DWORD uin);
  virtual void UserListInsert(DWORD uin);
  virtual void UserListUpdate(DWORD uin);
  virtual void UserListDelete(DWORD uin);
  virtual void UserListClear();
  virtual void ManagerListAppend(DWORD uin);
  virtual void ManagerListInsert(DWORD uin);
  virtual void ManagerListUpdate(DWORD uin);
  virtual void ManagerListDelete(DWORD uin);
  virtual void MicListDelete(DWORD uin);
  virtual void ManagerListClear();
  virtual void MicListClear();
  std::set<DWORD> m_UserListRows, m_ManagerListRows, m_MicListRows;

  // Text lines into the text chat pane: a system line (shown when forced or
  // when system lines are on) and a notice line (always).
  virtual void SystemLine(const CString& text, bool forced);
  virtual void NoticeLine(const CString& text);
  // A line with the member's level and rich-order marks.
  virtual void FlaggedLine(const CString& text, BYTE level, BYTE richOrder);
  // Chat pane upkeep.
  virtual void ChatPaneRemoveTarget(DWORD uin, const CString& name);
  virtual void ChatPaneClearInput();
  virtual void ChatPaneSendResult(int failed, const CString& url);

  // The seconds a gift floats on the banner.
  int m_GiftFloatTime = 0;
  // The window showing the result of a room change while one is open.
  HWND m_RoomChangeResultWnd = nullptr;

  // ---- host media (the plug-in's room lock is held) ----
  void OnRcvPeerAudio(DWORD uin, const char* data, unsigned length);
  void OnRcvChatAudio(DWORD uin, const char* data, unsigned length);
  void OnRcvChatVideo(DWORD uin, const char* data, unsigned length);
  virtual void OnRcvMediaPacket(MediaPacket*& packet);

  // ---- microphone slots and room media (RoomSlots.cpp, RoomMedia.cpp) ----
  void CreateSlotWindows();
  void PlaceSlotWindows();
  void DestroySlotWindows();
  void StopOwnMedia();
  void ShowOwnVideo(int slot, int seconds);
  int FindSlotByUin(DWORD uin);
  int FindFreeSlot();
  void RefreshTenRoomSlots();
  void ShowMemberOnSlot(DWORD uin, WPARAM wParam);
  void BindSlotReceivers();
  virtual void RegisterRoomAVCustom(DWORD uin, CIMPTPChatCustom* link);
  virtual void OnPeerLinkRequest(DWORD uin);
  bool IsPeerVoiceOn(DWORD uin);
  void OnVideoSwitch();
  // A photo of the member (or the own user) on a slot, in the photo folder
  // of the data root.
  void TakeSlotPhoto(DWORD uin);
  void ShowSlotControls(DWORD uin);
  void SetVideoSwitchCaption(bool videoOn);
  // The window's slot and media messages and commands; the media half of
  // leaving the room.
  void InstallMediaHandlers();
  void ReleaseRoomMedia();
  ChatConnection* GetChatConnection() override { return GetConnection(); }
  bool IsRoomMember(DWORD uin) override { return FindMember(uin) != nullptr; }
  CIpVideoShow* SlotShow(int slot);
  CVideoPanel* SlotPanel(int slot);
  CWnd* SlotWindow(int slot);
  CIMPTSChatCustom* SlotReceiver(int index);
  CIMPTPChatCustom* PeerLink(DWORD uin);
  CChatAVIOCustom* Sender() { return m_Sender.get(); }
  bool m_MediaStarted = false;
  bool m_SenderRegistered = false;
  // Slot state: the ten-room's member windows, the big room's panels and
  // their two receivers (each with the slot it is bound to, -1 none).
  std::vector<std::unique_ptr<CIpVideoShow>> m_SlotShows;
  std::vector<std::unique_ptr<CVideoPanel>> m_SlotPanels;
  struct SlotReceiverEntry {
    std::unique_ptr<CIMPTSChatCustom> receiver;
    int slot = -1;
  };
  SlotReceiverEntry m_SlotReceivers[2];
  // The ten-room's peer links. The host's audio thread only looks links up;
  // the UI thread adds and erases entries, both under m_PeerLinkLock.
  struct PeerLinkEntry {
    CIMPTPChatCustom* link = nullptr;
    int slot = -1;
    int roomType = 0;
    CString name;
    bool flagBit2 = false;
  };
  std::map<DWORD, PeerLinkEntry> m_PeerLinks;
  std::mutex m_PeerLinkLock;
  std::unique_ptr<CChatAVIOCustom> m_Sender;
  std::unique_ptr<CBitmapVideoInput> m_BitmapInput;

  // ---- IRoomWindow ----
  DWORD GetRoomId() const override { return m_RoomId; }
  WORD GetRoomType() const override { return m_RoomType; }
  CString GetRoomName() const override { return m_RoomName; }
  DWORD GetMyUin() const override { return m_Self.number; }
  CChatUserInfoEx* FindMember(DWORD uin) override;
  int GetMemberInfo(DWORD uin, CChatUserInfo** out) override;
  void GetMemberName(DWORD uin, CString& out) override;
  WORD GetMemberFlags(DWORD uin) override;
  WORD GetMyMemberFlags() override;
  void ConfirmBlacklist(DWORD uin) override;
  void ConfirmForbidChat(DWORD uin) override;
  void ConfirmKickOutOfRoom(DWORD uin, DWORD roomId) override;
  ChatConnection* GetConnection() override;
  bool IsMicHolder(DWORD) override { return false; }
  void SetMicCommandTarget(DWORD uin) override { m_SelectedUin = uin; }
  bool GetPublicScreenFlag() override { return false; }
  bool GetEnterLeaveFlag() override { return m_ShowSystemLines; }
  CWnd* GetStageLog() override;
  CWnd* GetGiftChooser() override;
  bool IsMemberHidden(DWORD) override { return false; }
  void OnGiftShown(DWORD receiver, DWORD giftId, int count) override;
  void SetSideWnd(HWND hWnd) override { m_SideWnd = hWnd; }
  void SetEnterLeaveFlag(bool on) override { m_ShowSystemLines = on; }
  void AddChatSystemLine(const CString& text) override;

  // What the slot windows ask of their room (both interfaces name a room
  // type, with different types, so the slot side is a small companion).
  ISlotWindowOwner* SlotOwner() { return &m_SlotOwner; }
  HWND GetChatPaneWnd() const;

  // ---- member panes (MemberPanes.cpp) ----
  // The member list (both types), the manager list and the microphone queue
  // (type 2 only; null otherwise).
  CUserListFrame* UserListPane() { return m_UserList.get(); }
  CManaListFrame* ManagerListPane() { return m_ManaList.get(); }
  CMicListFrame* MicListPane() { return m_MicList.get(); }
  WORD GetMaxConfUser() const override { return m_MaxConfUser; }
  // The row counts the list titles show, from the panes.
  void SyncPaneRowCounts();
  // The member list's title button shows the list title when it is shown.
  void ShowUserListTitle();
  // The big room's list tab button `id` (manager or member tab), null when
  // there is none. Found once: looking a control up walks the whole window,
  // and the tabs are retitled with every visitor who comes or goes.
  CWnd* ListTabButton(UINT id);

  CTextChatDlg* TextChatPane() { return m_TextChat.get(); }
  CTextChatDlg* GetTextChatPane() override { return m_TextChat.get(); }
  CSystemBroadDlg* BroadcastPane() { return m_Broadcast.get(); }

  // State of the room (UI thread).
  DWORD m_RoomId;
  WORD m_RoomType;
  WORD m_SlotCount = 0;
  IMPTPChatPlugin* m_Plugin;
  IMContact m_Self;
  std::set<DWORD> m_TenRoomManagers, m_Managers, m_Blacklist, m_ConfMembers;
  BYTE m_ConfState = 0;
  DWORD m_MicState = 0;
  DWORD m_ChosenSlot = 0;
  bool m_AutoMic = false;
  bool m_VideoOn = false;
  bool m_SoundOn = false;
  bool m_Compact;
  bool m_Minimized = false;
  BYTE m_SidePane = 1;
  CString m_RoomName;
  bool m_LoggedIn = false;
  WORD m_RoomSize = 0, m_MaxConfUser = 0;
  DWORD m_OnlineCount = 0;
  DWORD m_SelectedUin = 0;
  bool m_ShowSystemLines = false;
  std::string m_RootDir, m_ShutterSound;
  std::unique_ptr<CRoomAVSetDlg> m_AVSetDlg;  // big room: the pop-up beside a slot's video
  HWND m_SideWnd = nullptr;
  int m_UdpSocket = -1;
  // Rows of the manager list and the member list while those panes are not
  // in the window (their panes replace these).
  int m_ManagerRows = 0;
  int m_UserRows = 0;
  std::pair<UINT, HWND> m_ListTabs[2] = {};  // the tabs' ids and windows, once found

  // What reached the media entry points (the media code takes them over).
  std::atomic<unsigned> m_PeerAudioCount{0}, m_PeerAudioBytes{0};
  std::atomic<unsigned> m_ChatAudioCount{0}, m_ChatVideoCount{0}, m_MediaPacketCount{0};

  // ---- room layout and painting (RoomLayout.cpp) ----
  // Places the slot windows, panes and buttons for the client size; only
  // windows that exist are moved.
  void RecalcLayout();
  // Between the fixed 1024 x 734 size and the full-screen size.
  void ToggleCompactSize();
  // The gift show pane's place in client coordinates, kept at every size
  // change while the pane has one.
  CRect m_GiftShowRect;

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  int OnCreate() override;
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;
  // Room layout and painting (RoomLayout.cpp).
  void OnSize(UINT nType, int cx, int cy) override;
  void OnSizing(UINT fwSide, LPRECT pRect) override;
  void OnSysCommand(UINT nID, LPARAM lParam) override;
  void OnSetFocus(CWnd* pOldWnd) override;
  void OnPaint() override;
  BOOL OnEraseBkgnd(CDC* pDC) override;
  void InstallLayoutHandlers();

 private:
  // The room's background at the window's size, drawn once per size (the
  // skin is loaded once, and the room's kind never changes).
  void DrawBackground(CDC* dc, int W, int H);
  std::unique_ptr<CBitmap> m_backPicture;  // before the context that holds it, which goes first
  std::unique_ptr<CDC> m_backDC;
  CSize m_backSize;
  // The steps both leave paths begin with: not current, off the host's list,
  // no pending video request of this room.
  void Unlist();
  void ReleaseRoom();
  // Member events: a new record from an entry (with its avatar), a known
  // record's avatar brought to a new value, the counts, rights and title
  // after the event, and a member leaving (his line, his rows).
  CChatUserInfoEx* CreateMemberRecord(const MemberEntry& entry, WORD mode, BYTE mic, BYTE vip);
  void RefreshMemberAvatar(CChatUserInfoEx* info, WORD customFace);
  void RefreshAfterMemberEvent(DWORD uin, bool withTitle);
  void MemberLeaves(DWORD uin, const char* lineFormat, bool largeRoomRows);
  // A big room holds UDP port 63000 while it is open (one such room at a
  // time): bound at opening and again when the room comes back after a lost
  // connection, whose reset closed it.
  void BindUdpPort();
  void CloseUdpSocket();
  bool IsCurrentRoom();
  LRESULT OnAvatarReady(WPARAM wParam, LPARAM lParam);
  // Member panes (MemberPanes.cpp).
  void CreateMemberPanes();
  void ClearMemberPanes();
  void DestroyMemberPanes();

  class SlotSide : public ISlotWindowOwner {
   public:
    explicit SlotSide(CIMPTPChatDlg* room) : m_room(room) {}
    int GetRoomType() const override { return m_room->m_RoomType; }
    DWORD GetMyUin() const override { return m_room->m_Self.number; }
    int GetVideoChatState() const override { return m_room->m_ConfState; }
    HWND GetChatPaneWnd() const override { return m_room->GetChatPaneWnd(); }

   private:
    CIMPTPChatDlg* m_room;
  };
  SlotSide m_SlotOwner{this};
  mutable std::recursive_mutex m_MemberLock;
  std::map<DWORD, CChatUserInfoEx*> m_Members;
  std::unique_ptr<CTextChatDlg> m_TextChat;
  std::unique_ptr<CSystemBroadDlg> m_Broadcast;
  std::unique_ptr<CDownVisagio> m_AvatarLoader;
  std::string m_UserListTitle;
  std::unique_ptr<CUserListFrame> m_UserList;
  std::unique_ptr<CManaListFrame> m_ManaList;
  std::unique_ptr<CMicListFrame> m_MicList;
  // The picture buttons of the template: the microphone buttons of a
  // type-2 room and the side-pane tabs of a type-1 room.
  CNormalBitmapButtonEx m_btTakeMic;     // 2005
  CNormalBitmapButtonEx m_btGiveUpMic;   // 2040
  CNormalBitmapButtonEx m_btLeaveQueue;  // 2041
  CNormalBitmapButtonEx m_btAdjustTab;   // 509
  CNormalBitmapButtonEx m_btGiftTab;     // 510
  CNormalBitmapButtonEx m_btSendMode;    // 352 of a type-2 room
};

}  // namespace IMPTPChat
