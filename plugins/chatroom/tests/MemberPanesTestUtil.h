// What the member pane tests share: a host that records the services the
// panes call and hands out a face list of 252 plain colours (one per face
// image), and a room window holding the three panes that answers the room
// questions from settable members.
#pragma once

#include <QImage>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "libs/avatars/CustomFace.h"
#include "libs/chatroom/ConnectionManager.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "plugins/chatroom/ChatUserInfo.h"
#include "plugins/chatroom/CurrentUser.h"
#include "plugins/chatroom/IRoomWindow.h"
#include "plugins/chatroom/ManaListFrame.h"
#include "plugins/chatroom/MicListFrame.h"
#include "plugins/chatroom/UserListFrame.h"
#include "testing/pluginhost/RecordingHost.h"

namespace memberpanes_test {

// The length is passed explicitly, so a NUL inside the CString is kept and does not cut the result
// short.
inline std::string S(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

// Face image i is filled with FaceColour(i).
inline QColor FaceColour(int i) { return QColor((i * 37) % 200 + 30, (i * 91) % 200 + 30, (i * 53) % 200 + 30); }

class PaneHost : public RecordingHost {
 public:
  // Builds one strip 16 * 252 = 4032 pixels wide in which tile i starts at x = i * 16. The image
  // list cuts the strip into 16-pixel images, so image index i shows FaceColour(i). Face 89, for
  // example, is (123, 129, 147).
  PaneHost() {
    faces.Create(16, 16, ILC_COLOR24, 0, 8);
    QImage strip(16 * 252, 16, QImage::Format_RGB888);
    for (int i = 0; i < 252; ++i)
      for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 16; ++x) strip.setPixelColor(i * 16 + x, y, FaceColour(i));
    CBitmap bitmap;
    bitmap.Attach(plat::ui::BitmapFromImage(strip));
    // Magenta is the mask colour. FaceColour keeps each channel between 30 and 229, so no face
    // pixel can match it.
    faces.Add(&bitmap, RGB(255, 0, 255));
  }
  // The list is a member of this host, so the host must outlive whatever keeps the pointer.
  CImageList* GetSmallLogoImageList() override { return &faces; }
  // Each service call becomes one string, the method name followed by its arguments: uin 55 gives
  // "ShowContactInfo 55". Tests compare the exact text, so changing the format here changes what
  // they must expect.
  void ShowContactInfo(DWORD uin) override { Record("ShowContactInfo " + std::to_string(uin)); }
  void AddFriend(DWORD uin, int flag) override {
    Record("AddFriend " + std::to_string(uin) + " " + std::to_string(flag));
  }
  void OpenChatWindowLater(DWORD uin) override { Record("OpenChatWindowLater " + std::to_string(uin)); }
  void ShowSendMoneyDialog(DWORD uin, CString name) override {
    Record("ShowSendMoneyDialog " + std::to_string(uin) + " " + S(name));
  }
  void InviteToRoom(const char* line1, const char* line2, std::vector<DWORD> receivers, const char* text,
                    const char* prompt) override {
    // Null texts are stored as "", since a std::string must not be built from a null pointer.
    // Afterwards a test cannot tell null from empty.
    invitations.push_back({line1 ? line1 : "", line2 ? line2 : "", receivers, text ? text : "", prompt ? prompt : ""});
  }
  // Entries in windows answer only for the class "IMPTPCHAT". Another class name, or an id not in
  // the map, goes on to the base host.
  HWND FindPluginWindow(std::string className, DWORD id) override {
    auto it = windows.find(id);
    if (className == "IMPTPCHAT" && it != windows.end()) return it->second;
    return RecordingHost::FindPluginWindow(className, id);
  }

  struct Invitation {
    std::string line1, line2;
    std::vector<DWORD> receivers;
    std::string text, prompt;
  };
  CImageList faces;
  std::vector<Invitation> invitations;
  std::map<DWORD, HWND> windows;  // rooms found besides the listed plug-in windows
};

// A room window with the three panes side by side, 200 pixels each.
class PaneRoom : public CDialog, public IMPTPChat::IRoomWindow {
 public:
  // Only stores the room's identity. No window exists until Open succeeds.
  PaneRoom(DWORD roomId, WORD roomType, DWORD myUin)
      : CDialog(9002), m_roomId(roomId), m_roomType(roomType), m_myUin(myUin) {}
  // Close has to run here, in the destructor body, while the panes are still alive. The members
  // map is declared after the panes and so is destroyed before them; by then the pane windows are
  // gone.
  ~PaneRoom() override { Close(); }

  bool Open() {
    // The template is built on the first call and shared by all rooms, so nothing specific to one
    // room may go into it.
    static const DlgTemplate t = [] {
      DlgTemplate d;
      d.id = 9002;
      d.caption = "room";
      d.cx = 400;
      d.cy = 300;
      d.style = WS_POPUP | WS_CLIPCHILDREN;
      return d;
    }();
    if (!CreateIndirect(t, nullptr)) return false;
    // Replaces the size from the template. Three panes of 200 with two gaps of 5 need 610 pixels,
    // which leaves 10 spare at the right.
    MoveWindow(0, 0, 620, 260);
    if (!users.Create(this) || !managers.Create(this) || !queue.Create(this)) return false;
    // The room type can be set only on panes that exist, and it is set before they are shown. The
    // queue pane is given none.
    users.SetRoomType(m_roomType);
    managers.SetRoomType(m_roomType);
    users.MoveWindow(0, 0, 200, 260);
    managers.MoveWindow(205, 0, 200, 260);
    queue.MoveWindow(410, 0, 200, 260);
    users.ShowWindow(SW_SHOW);
    managers.ShowWindow(SW_SHOW);
    queue.ShowWindow(SW_SHOW);
    ShowWindow(SW_SHOW);
    return true;
  }
  void Close() {
    // Makes a second call harmless, such as an explicit Close followed by the destructor, and
    // covers a room that was never opened.
    if (!GetSafeHwnd()) return;
    // Observers go first, so a later selection change cannot reach a pane whose window is being
    // destroyed.
    IMPTPChat::CCurrentUser::Instance()->RemoveObservers(RoomKey());
    users.DestroyWindow();
    managers.DestroyWindow();
    queue.DestroyWindow();
    DestroyWindow();
  }

  // Adding a uin again replaces its record and frees the old one, so earlier references and
  // pointers from FindMember or GetMemberFace become invalid. Adding other members leaves them
  // valid.
  IMPTPChat::CChatUserInfoEx& AddMember(DWORD uin, const char* name, WORD rank = 0, DWORD status = 0) {
    auto& m = members[uin];
    m = std::make_unique<IMPTPChat::CChatUserInfoEx>(uin, name, 0, 0, 0, 0, rank, status, 0, 0, 0, 0, 0);
    return *m;
  }

  // ---- IRoomWindow ----
  DWORD GetRoomId() const override { return m_roomId; }
  WORD GetRoomType() const override { return m_roomType; }
  CString GetRoomName() const override { return "room"; }
  DWORD GetMyUin() const override { return m_myUin; }
  IMPTPChat::CChatUserInfo* FindMember(DWORD uin) override {
    auto it = members.find(uin);
    return it == members.end() ? nullptr : it->second.get();
  }
  // The out pointer is written in both cases: null with result 0 for an unknown uin, the record
  // with result 1 otherwise. The room keeps ownership.
  int GetMemberInfo(DWORD uin, IMPTPChat::CChatUserInfo** out) override {
    *out = FindMember(uin);
    return *out ? 1 : 0;
  }
  void GetMemberName(DWORD uin, CString& out) override {
    if (auto* m = FindMember(uin)) {
      out = m->m_Name;
    } else {
      out.Format("%d", static_cast<int>(uin));
    }
  }
  // The flags are the member's rank. An unknown uin gives 0, the same as a member added with the
  // default rank.
  WORD GetMemberFlags(DWORD uin) override {
    auto* m = FindMember(uin);
    return m ? m->m_Rank : 0;
  }
  // To give the local user rights, a test adds a member under myUin with the wanted rank; without
  // one this is 0.
  WORD GetMyMemberFlags() override { return GetMemberFlags(m_myUin); }
  // The three Confirm methods ask nothing and carry nothing out; they only note the request, for
  // example "kick 55 7" for uin 55 in room 7.
  void ConfirmBlacklist(DWORD uin) override { confirmations.push_back("blacklist " + std::to_string(uin)); }
  void ConfirmForbidChat(DWORD uin) override { confirmations.push_back("forbid " + std::to_string(uin)); }
  void ConfirmKickOutOfRoom(DWORD uin, DWORD roomId) override {
    confirmations.push_back("kick " + std::to_string(uin) + " " + std::to_string(roomId));
  }
  ChatConnection* GetConnection() override { return ConnectionManager::Instance()->GetConnetion(m_roomId); }
  bool IsMicHolder(DWORD) override { return false; }
  void SetMicCommandTarget(DWORD uin) override { micTarget = uin; }
  bool GetPublicScreenFlag() override { return false; }
  bool GetEnterLeaveFlag() override { return false; }
  CWnd* GetStageLog() override { return nullptr; }
  CWnd* GetGiftChooser() override { return nullptr; }
  bool IsMemberHidden(DWORD) override { return false; }
  void OnGiftShown(DWORD, DWORD, int) override {}
  // Reads the map directly because FindMember returns the base type, while the map holds the
  // extended record.
  CCustomFace* GetMemberFace(DWORD uin) override {
    auto it = members.find(uin);
    return it == members.end() ? nullptr : &it->second->m_Avatar;
  }
  // Independent of members: a uin counts as a conference member only if the test puts it into
  // conf.
  bool IsConfMember(DWORD uin) const override { return conf.count(uin) != 0; }
  WORD GetMaxConfUser() const override { return seats; }

  IMPTPChat::CUserListFrame users;
  IMPTPChat::CManaListFrame managers;
  IMPTPChat::CMicListFrame queue;
  std::map<DWORD, std::unique_ptr<IMPTPChat::CChatUserInfoEx>> members;
  std::set<DWORD> conf;
  WORD seats = 0;
  DWORD micTarget = 0;
  std::vector<std::string> confirmations;

 private:
  DWORD m_roomId;
  WORD m_roomType;
  DWORD m_myUin;
};

}  // namespace memberpanes_test
