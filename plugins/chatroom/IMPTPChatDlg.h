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

#include "include/hostadd/IMContact.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/SlotWindows.h"
#include "plugins/chatroom/TalvoDialog.h"

class CDownVisagio;
class CCustomFace;
class MediaPacket;

namespace IMPTPChat {

class CTextChatDlg;
class CUserListFrame;
class CManaListFrame;
class CMicListFrame;
class CSystemBroadDlg;
class IMPTPChatPlugin;

constexpr UINT IDD_ROOM_WINDOW = 8040;
// The avatar downloader: wParam the member, lParam 1 when the file is ready.
constexpr UINT WM_ROOM_AVATARREADY = 5024;
constexpr unsigned short kRoomUdpPort = 63000;

class CIMPTPChatDlg : public TalvoDialog, public IRoomWindow {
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
  void CountMembers();
  void GetMemberNameFace(DWORD uin, CString& name, WORD& face, WORD& flag);
  int GetMemberFlagBit2(DWORD uin);
  BYTE GetMemberLevel(DWORD uin);
  CCustomFace* GetMemberFace(DWORD uin);
  bool IsConfMember(DWORD uin) const { return m_ConfMembers.count(uin) != 0; }
  void UpdateUserListTitle();
  void UpdateManagerListTitle();
  // Queues the download of a member's avatar file.
  bool RequestAvatar(DWORD uin, const char* fileName);
  // The list title last made (the member list pane shows it when it has a
  // title button).
  const std::string& UserListTitle() const { return m_UserListTitle; }

  // ---- host media (the plug-in's room lock is held) ----
  void OnRcvPeerAudio(DWORD uin, const char* data, unsigned length);
  void OnRcvChatAudio(DWORD uin, const char* data, unsigned length);
  void OnRcvChatVideo(DWORD uin, const char* data, unsigned length);
  virtual void OnRcvMediaPacket(MediaPacket*& packet);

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
  CWnd* GetStageLog() override { return nullptr; }
  CWnd* GetGiftChooser() override { return nullptr; }
  bool IsMemberHidden(DWORD) override { return false; }
  void OnGiftShown(DWORD, DWORD, int) override {}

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

  CTextChatDlg* TextChatPane() { return m_TextChat.get(); }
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
  HWND m_SideWnd = nullptr;
  int m_UdpSocket = -1;
  // Rows of the manager list and the member list while those panes are not
  // in the window (their panes replace these).
  int m_ManagerRows = 0;
  int m_UserRows = 0;

  // What reached the media entry points (the media code takes them over).
  std::atomic<unsigned> m_PeerAudioCount{0}, m_PeerAudioBytes{0};
  std::atomic<unsigned> m_ChatAudioCount{0}, m_ChatVideoCount{0}, m_MediaPacketCount{0};

 protected:
  BOOL OnInitDialog() override;
  void OnOK() override;
  void OnCancel() override;
  int OnCreate() override;
  void OnClose() override;
  void OnDestroy() override;
  void PostNcDestroy() override;

 private:
  // The steps both leave paths begin with: not current, off the host's list,
  // no pending video request of this room.
  void Unlist();
  void ReleaseRoom();
  void CloseUdpSocket();
  void Layout();
  bool IsCurrentRoom();
  LRESULT OnAvatarReady(WPARAM wParam, LPARAM lParam);
  // Member panes (MemberPanes.cpp).
  void CreateMemberPanes();
  void LayoutMemberPanes(int left, int top, int width, int height);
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
};

}  // namespace IMPTPChat
