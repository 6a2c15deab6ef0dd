// Test equipment: a room window for the room panes' tests. A kit dialog that
// implements IRoomWindow from settable members, holds a text chat pane,
// records the confirmations, microphone targets and gift reports the panes
// ask for, keeps what is posted to its gift chooser and stage log, and
// answers the pane's messages 1625-1658 as the room window does: "$CHAT$" in
// front, the room's connection sends, the host hears of it, and the own text
// is shown in the pane.
#pragma once

#include <ctime>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <type_traits>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "libs/chatroom/ChatConnection.h"
#include "libs/chatroom/ConnectionManager.h"
#include "platform/ui/Dialog.h"
#include "plugins/chatroom/ChatUserInfo.h"
#include "plugins/chatroom/CurrentUser.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace textchat_test {

// A window that keeps the messages posted to it.
class RecordingWnd : public CWnd {
 public:
  // The parameters are kept as raw numbers. Where wParam carries a heap item, the test that takes
  // it out has to delete it.
  struct Posted {
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
  };
  // Only the listed messages are kept. Each handler captures this window by address, so the object
  // has to stay where it was built.
  explicit RecordingWnd(std::vector<UINT> keep) {
    for (UINT m : keep)
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        posted.push_back({m, w, l});
        return 0;
      });
  }
  std::vector<Posted> posted;
};

// Pane defaults to the real pane. Another class need not derive from CTextChatDlg, but it must
// offer ShowRoomText with the same arguments, since the constructor's handlers bring in
// OnRoomText.
template <class Pane = IMPTPChat::CTextChatDlg>
class TestRoomWindow : public CDialog, public IMPTPChat::IRoomWindow {
 public:
  TestRoomWindow(DWORD roomId, WORD roomType, DWORD myUin)
      : CDialog(9001), m_roomId(roomId), m_roomType(roomType), m_myUin(myUin) {
    using namespace IMPTPChat;
    // The six messages share one handler; the lambda keeps the message number because the handler
    // is given only the two parameters.
    for (UINT m : {WM_ROOM_SENDTEXT, WM_ROOM_SENDTEXT_PRIVATE, WM_ROOM_SENDPICTURE, WM_ROOM_SENDPICTURE_PRIVATE,
                   WM_ROOM_SHOWPICTURE, WM_ROOM_SHOWPICTURE_PRIVATE})
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT { return OnRoomText(m, w, l); });
  }
  ~TestRoomWindow() override {
    if (GetSafeHwnd()) DestroyWindow();
  }

  // Makes the window (W x H pixels of client area), its helpers and the pane.
  bool Open(int width, int height) {
    // Built once and reused by later windows of the same Pane type. Its 400 x 300 is only a
    // starting size, as MoveWindow sets the wanted one right after creation.
    static const DlgTemplate t = [] {
      DlgTemplate d;
      d.id = 9001;
      d.caption = "room";
      d.cx = 400;
      d.cy = 300;
      d.style = WS_POPUP | WS_CLIPCHILDREN;
      return d;
    }();
    if (!CreateIndirect(t, nullptr)) return false;
    MoveWindow(0, 0, width, height);
    // The two helpers are made before the pane, so a pane that asks for them while it is being
    // created already gets real windows.
    stage.Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), this, 9100);
    chooser.Create(nullptr, "", WS_CHILD, CRect(0, 0, 10, 10), this, 9101);
    if (!pane.Create(this)) return false;
    // Set once the pane has its window, so the pane's own creation runs without these two values.
    pane.m_dwRoomId = m_roomId;
    pane.m_hRoomWnd = GetSafeHwnd();
    pane.MoveWindow(0, 0, width, height);
    pane.ShowWindow(SW_SHOW);
    ShowWindow(SW_SHOW);
    return true;
  }
  void Close() {
    // Observers go first, so that no later change of the current user reaches a pane being
    // destroyed. The handle checks below let Close be called again, as a fixture's TearDown may
    // do.
    IMPTPChat::CCurrentUser::Instance()->RemoveObservers(RoomKey());
    if (pane.GetSafeHwnd()) pane.DestroyWindow();
    if (GetSafeHwnd()) DestroyWindow();
  }

  // A second call for the same number replaces the record and frees the old one, so pointers got
  // from FindMember before it no longer hold.
  void AddMember(DWORD uin, const char* name, WORD rank = 0) {
    members[uin] = std::make_unique<IMPTPChat::CChatUserInfo>(uin, name, 0, 0, 0, 0, rank, 0, 0, 0, 0, 0);
  }

  // ---- IRoomWindow ----
  DWORD GetRoomId() const override { return m_roomId; }
  WORD GetRoomType() const override { return m_roomType; }
  CString GetRoomName() const override { return "test room"; }
  DWORD GetMyUin() const override { return m_myUin; }
  IMPTPChat::CChatUserInfo* FindMember(DWORD uin) override {
    auto it = members.find(uin);
    return it == members.end() ? nullptr : it->second.get();
  }
  // The out pointer is written in both cases: an unknown member gives nullptr together with the
  // result 0.
  int GetMemberInfo(DWORD uin, IMPTPChat::CChatUserInfo** out) override {
    *out = FindMember(uin);
    return *out ? 1 : 0;
  }
  void GetMemberName(DWORD uin, CString& out) override {
    if (IMPTPChat::CChatUserInfo* m = FindMember(uin)) {
      out = m->m_Name;
    } else {
      out.Format("%d", static_cast<int>(uin));
    }
  }
  // An unknown member has flags 0, the same as a member without any rank.
  WORD GetMemberFlags(DWORD uin) override {
    IMPTPChat::CChatUserInfo* m = FindMember(uin);
    return m ? m->m_Rank : 0;
  }
  WORD GetMyMemberFlags() override { return GetMemberFlags(m_myUin); }
  void ConfirmBlacklist(DWORD uin) override { confirmations.push_back("blacklist " + std::to_string(uin)); }
  void ConfirmForbidChat(DWORD uin) override { confirmations.push_back("forbid " + std::to_string(uin)); }
  void ConfirmKickOutOfRoom(DWORD uin, DWORD roomId) override {
    confirmations.push_back("kick " + std::to_string(uin) + " " + std::to_string(roomId));
  }
  // Looked up anew at each call. When there is no connection for the room, OnRoomText skips the
  // sending and still shows the text.
  ChatConnection* GetConnection() override { return ConnectionManager::Instance()->GetConnetion(m_roomId); }
  bool IsMicHolder(DWORD uin) override { return micHolders.count(uin) != 0; }
  void SetMicCommandTarget(DWORD uin) override { micTarget = uin; }
  bool GetPublicScreenFlag() override { return publicScreen; }
  bool GetEnterLeaveFlag() override { return enterLeave; }
  // The stage window is made in both room types, but only a large room hands it out.
  CWnd* GetStageLog() override { return m_roomType == IMPTPChat::ROOM_TYPE_LARGE ? &stage : nullptr; }
  CWnd* GetGiftChooser() override { return &chooser; }
  bool IsMemberHidden(DWORD uin) override { return hidden.count(uin) != 0; }
  void OnGiftShown(DWORD receiver, DWORD giftId, int count) override {
    giftsShown.push_back({receiver, giftId, count});
  }

  int GetStageWidth() override { return stageWidth; }
  int GetGiftSizeCount() override { return static_cast<int>(giftSizes.size()); }
  // An index below 0 or past the end, and so any index while giftSizes is empty, gives 130 x 140.
  CSize GetGiftPictureSize(int index) override {
    return index >= 0 && index < static_cast<int>(giftSizes.size()) ? giftSizes[static_cast<size_t>(index)]
                                                                      : CSize(130, 140);
  }
  bool IsOnFirstMics(DWORD uin) override { return firstMics.count(uin) != 0; }
  IMPTPChat::CTextChatDlg* GetTextChatPane() override {
    // Decided at compile time, because for an unrelated Pane the conversion of &pane to the return
    // type would not compile.
    if constexpr (std::is_base_of_v<IMPTPChat::CTextChatDlg, Pane>) {
      return &pane;
    } else {
      return nullptr;
    }
  }

  struct GiftShown {
    DWORD receiver;
    DWORD giftId;
    int count;
  };

  Pane pane;
  RecordingWnd stage{{IMPTPChat::WM_CHATLOG_ADDLINE}};
  RecordingWnd chooser{{IMPTPChat::WM_GIFT_SETRECEIVER, IMPTPChat::WM_TENGIFT_SETRECEIVER}};
  std::map<DWORD, std::unique_ptr<IMPTPChat::CChatUserInfo>> members;
  std::set<DWORD> hidden;
  std::set<DWORD> micHolders;
  std::set<DWORD> firstMics;
  int stageWidth = 0;
  std::vector<CSize> giftSizes;
  DWORD micTarget = 0;
  bool publicScreen = false;
  bool enterLeave = false;
  std::vector<std::string> confirmations;
  std::vector<GiftShown> giftsShown;

 protected:
  // Enter never closes the room, as in the room's own window; typed Enter
  // the pane leaves alone reaches it.
  void OnOK() override {}

 private:
  // The text pointer is borrowed for the call, so these messages must be sent, not posted. A text
  // message is both sent out and shown, a send-picture message is only sent out, and a
  // show-picture message is only shown.
  LRESULT OnRoomText(UINT message, WPARAM wParam, LPARAM lParam) {
    using namespace IMPTPChat;
    const DWORD receiver = static_cast<DWORD>(wParam);
    const char* text = reinterpret_cast<const char*>(lParam);
    if (!text) return 0;
    const std::string wire = std::string("$CHAT$") + text;
    const bool picture = message == WM_ROOM_SENDPICTURE || message == WM_ROOM_SENDPICTURE_PRIVATE;
    const bool showOnly = message == WM_ROOM_SHOWPICTURE || message == WM_ROOM_SHOWPICTURE_PRIVATE;
    if (!showOnly) {
      const BYTE isPublic = (message == WM_ROOM_SENDTEXT || message == WM_ROOM_SENDPICTURE) ? 1 : 0;
      if (ChatConnection* c = GetConnection())
        c->SendChatText(0, picture ? 4 : 0, m_myUin, receiver, isPublic, wire.c_str(), m_roomId);
      if (IMBase* host = IMBase::GetIMInstance())
        host->OnRoomChatSent(m_roomId, m_myUin, receiver, isPublic, static_cast<DWORD>(std::time(nullptr)),
                             CString(wire));
    }
    if (!picture) {
      CString name;
      // The name is the addressee's, not the writer's. For receiver 0, with no member under that
      // number, it is the text 0.
      GetMemberName(receiver, name);
      pane.ShowRoomText(m_myUin, receiver, name, CString(text), std::time(nullptr), 0);
    }
    return 0;
  }

  DWORD m_roomId;
  WORD m_roomType;
  DWORD m_myUin;
};

}  // namespace textchat_test
