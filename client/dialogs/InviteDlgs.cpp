/*
 * Builds the three invitation dialogs and plugs their creation into the main window's opener
 * table. An opener allocates a dialog; its constructor registers the template and creates the
 * window, which fills its text and shows itself during creation. After that the window's life
 * decides the object's: a button runs its action and destroys the window, and PostNcDestroy
 * deletes the object. An opener therefore deletes a dialog itself only when no window came up.
 * Room and game invitations go through CInvitedDlg, whose Main() is asked again before each use of
 * the main window.
 */
#include "client/dialogs/InviteDlgs.h"

#include "client/dialogs/GameInveite.h"

#include "client/core/AccountList.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "client/mainwnd/ProtocolEvents.h"
#include "include/hostadd/IMContact.h"
#include "platform/ui/Dialog.h"

namespace {

int g_liveInvited = 0;

// Both layouts share a 200 x 82 box and keep a right margin of 12: with three buttons the last
// spans 130 to 188, with two it spans 138 to 188, the same edge where the text ends (12 + 176). A
// new button or wider caption has to fit that row.
DlgTemplate InviteTemplate(UINT id, const char* caption, bool rejectAlways, const char* cancelText) {
  DlgTemplate t;
  t.id = id;
  t.caption = caption;
  t.cx = 200;
  t.cy = 82;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {{static_cast<int>(IDC_INVITE_TEXT), "Static", "", 12, 12, 176, 36, SS_LEFT}};
  if (rejectAlways) {
    t.items.push_back({IDOK, "Button", "接受", 22, 60, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP});
    t.items.push_back({IDCANCEL, "Button", cancelText, 76, 60, 50, 14, BS_PUSHBUTTON | WS_TABSTOP});
    t.items.push_back({static_cast<int>(IDC_INVITE_REJECT_ALWAYS), "Button", "永远拒绝", 130, 60, 58, 14,
                       BS_PUSHBUTTON | WS_TABSTOP});
  } else {
    t.items.push_back({IDOK, "Button", "接受", 82, 60, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP});
    t.items.push_back({IDCANCEL, "Button", cancelText, 138, 60, 50, 14, BS_PUSHBUTTON | WS_TABSTOP});
  }
  return t;
}

// Tested before the dialog's own key handling, which would turn Enter into OnOK and Escape into
// OnCancel. Only the key-down message is matched; a null message counts as not swallowed.
bool IsSwallowedKey(const MSG* msg, bool space) {
  if (!msg || msg->message != WM_KEYDOWN) return false;
  return msg->wParam == VK_RETURN || msg->wParam == VK_ESCAPE || (space && msg->wParam == VK_SPACE);
}

// Centred, in front, shown: how every received invitation appears.
void ShowInvitation(CDialog* dlg) {
  dlg->CenterWindow();
  if (CWnd* top = dlg->GetTopLevelParent()) top->SetForegroundWindow();
  dlg->ShowWindow(SW_SHOW);
}

}  // namespace

// ---------------------------------------------------------------- conference

void CConfInviteDlg::RegisterTemplate() {
  plat::ui::RegisterDialogTemplate(nullptr, InviteTemplate(IDD_CONF_INVITE, "会议邀请", false, "取消"));
}

CConfInviteDlg::CConfInviteDlg(DWORD inviter, DWORD roomId, CWnd* mainWindow)
    : talvo::CMyDlg(IDD_CONF_INVITE, nullptr),
      m_inviter(inviter),
      m_roomId(roomId),
      m_main(mainWindow ? mainWindow->GetSafeHwnd() : nullptr) {
  RegisterTemplate();
  Create(IDD_CONF_INVITE, nullptr);
}

BOOL CConfInviteDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  m_text.SubclassDlgItem(IDC_INVITE_TEXT, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  CString text;
  text.Format("好友%lu邀请你加入房间%lu的视聊", static_cast<unsigned long>(m_inviter),
              static_cast<unsigned long>(m_roomId));
  m_text.SetWindowText(text);
  ShowInvitation(this);
  return TRUE;
}

BOOL CConfInviteDlg::PreTranslateMessage(MSG* pMsg) {
  if (IsSwallowedKey(pMsg, false)) return TRUE;
  return talvo::CMyDlg::PreTranslateMessage(pMsg);
}

// The room number travels in lParam and the message is posted, so the main window opens the room
// from its own message loop and this dialog can go without waiting for it.
void CConfInviteDlg::OnOK() {
  if (m_main) ::PostMessage(m_main, WM_IM_OPENROOMWINDOW, 0, static_cast<LPARAM>(m_roomId));
  DestroyWindow();
}

void CConfInviteDlg::OnCancel() { DestroyWindow(); }

// The deletion must stay the last statement, since no member may be touched after it. The object
// therefore has to come from new, never from the stack.
void CConfInviteDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  delete this;
}

// ---------------------------------------------------------------- shared half

int CInvitedDlg::LiveCount() { return g_liveInvited; }

CInvitedDlg::CInvitedDlg(UINT templateId, DWORD inviter, CMainRoomEx* main)
    : talvo::CMyDlg(templateId, nullptr), m_inviter(inviter), m_main(main) {
  ++g_liveInvited;
  OnCommand(IDC_INVITE_REJECT_ALWAYS, &CInvitedDlg::OnRejectAlways);
}

CInvitedDlg::~CInvitedDlg() { --g_liveInvited; }

// The stored pointer is only compared here, not followed, so an outdated value simply gives null.
// Callers should ask each time and not keep the result across messages. It is also null when the
// opener's parent was not a CMainRoomEx.
CMainRoomEx* CInvitedDlg::Main() const {
  // The session may have ended while the invitation stayed on the desktop.
  return m_main != nullptr && m_main == g_pMainRoom ? m_main : nullptr;
}

// Calls the pure virtual Text(), so the window may only be created once the derived part exists.
// That is why the derived constructors call Create and this class's constructor does not.
BOOL CInvitedDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  m_text.SubclassDlgItem(IDC_INVITE_TEXT, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  m_btRejectAlways.SubclassDlgItem(IDC_INVITE_REJECT_ALWAYS, this);
  m_text.SetWindowText(Text());
  ShowInvitation(this);
  return TRUE;
}

BOOL CInvitedDlg::PreTranslateMessage(MSG* pMsg) {
  if (IsSwallowedKey(pMsg, true)) return TRUE;
  return talvo::CMyDlg::PreTranslateMessage(pMsg);
}

// Accept() has to come first: destroying the window leads to PostNcDestroy and the deletion of
// this object.
void CInvitedDlg::OnOK() {
  Accept();
  DestroyWindow();
}

void CInvitedDlg::OnCancel() { DestroyWindow(); }

// The rejected list lies in a folder picked by the signed-in user's own number. Without a main
// window that number is unknown, so nothing is recorded and the dialog just closes.
void CInvitedDlg::OnRejectAlways() {
  if (CMainRoomEx* main = Main()) AddRejectedInviter(m_inviter, RejectedListFolder(main->ownUser.uin));
  DestroyWindow();
}

void CInvitedDlg::PostNcDestroy() {
  talvo::CMyDlg::PostNcDestroy();
  // The inviter may invite again once this dialog is gone.
  if (CMainRoomEx* main = Main()) main->RemoveGameInvite(m_inviter);
  delete this;
}

// ---------------------------------------------------------------- rooms

void CRoomInviteDlg::RegisterTemplate() {
  plat::ui::RegisterDialogTemplate(nullptr, InviteTemplate(IDD_ROOM_INVITE, "对话框", true, "拒绝"));
}

// The fourth argument is ignored. Room number and type are set in the initialiser list because
// Create, in the body, already runs OnInitDialog and with it Text().
CRoomInviteDlg::CRoomInviteDlg(DWORD inviter, DWORD roomId, int roomType, int, CMainRoomEx* main)
    : CInvitedDlg(IDD_ROOM_INVITE, inviter, main), m_roomId(roomId), m_roomType(roomType) {
  RegisterTemplate();
  Create(IDD_ROOM_INVITE, nullptr);
}

CString CRoomInviteDlg::Text() const {
  CString text;
  if (m_roomType == 1) {
    text.Format("好友%lu邀请你进入十人视聊房间%lu,是否接受?", static_cast<unsigned long>(m_inviter),
                static_cast<unsigned long>(m_roomId));
  } else if (m_roomType == 2) {
    text.Format("好友%lu邀请你进入视频娱乐房间%lu,是否接受?", static_cast<unsigned long>(m_inviter),
                static_cast<unsigned long>(m_roomId));
  }
  return text;
}

void CRoomInviteDlg::Accept() {
  CMainRoomEx* main = Main();
  // An invitation into a room the user has already entered does nothing; OnOK still closes the
  // dialog.
  if (main == nullptr || main->IsRoomEntered(m_roomId)) return;
  if (m_roomType == 2) {
    main->EnterBigRoom(m_roomId, 2);
  } else if (m_roomType == 1) {
    main->JoinVideoRoom(m_roomId);
  }
}

// ---------------------------------------------------------------- games

void CGameInvitedDlg::RegisterTemplate() {
  plat::ui::RegisterDialogTemplate(nullptr, InviteTemplate(IDD_GAME_INVITED, "邀请", true, "拒绝"));
}

CGameInvitedDlg::CGameInvitedDlg(DWORD inviter, CMainRoomEx* main) : CInvitedDlg(IDD_GAME_INVITED, inviter, main) {
  RegisterTemplate();
  Create(IDD_GAME_INVITED, nullptr);
}

// The nickname is looked up when the dialog opens; without a main window the contact stays as
// constructed and only the number identifies the inviter. Nickname "abc" and number 10001 give
// "好友abc(10001)邀请你进游戏房间".
CString CGameInvitedDlg::Text() const {
  IMContact contact;
  if (CMainRoomEx* main = Main()) main->GetContactInfo(m_inviter, &contact);
  CString text;
  text.Format("好友%s(%lu)邀请你进游戏房间", contact.nickname.c_str(), static_cast<unsigned long>(m_inviter));
  return text;
}

void CGameInvitedDlg::Accept() {
  if (CMainRoomEx* main = Main()) main->StartGameHall(1);
}

// ---------------------------------------------------------------- openers

void InstallInvitationOpeners(MainRoomOpeners& openers) {
  openers.confInvite = [](DWORD inviter, DWORD room, CWnd* parent) {
    auto* dlg = new CConfInviteDlg(inviter, room, parent);
    // Without a window nothing would ever delete it.
    if (!dlg->GetSafeHwnd()) delete dlg;
  };
  // faceKind arrives in the dialog as its room type, so 2 selects the entertainment wording and
  // EnterBigRoom. The caller gets a pointer to an object that deletes itself, or null when no
  // window could be made.
  openers.roomInvite = [](CWnd* parent, DWORD inviter, DWORD roomId, int value, WORD faceKind) -> CWnd* {
    auto* dlg = new CRoomInviteDlg(inviter, roomId, faceKind, value, dynamic_cast<CMainRoomEx*>(parent));
    if (dlg->GetSafeHwnd()) return dlg;
    delete dlg;
    return nullptr;
  };
  // Modal, unlike the other openers. The chosen numbers are copied out before the picker goes out
  // of scope, and `picked` is left untouched unless the user confirmed.
  openers.gameFriendPicker = [](CWnd* parent, std::vector<DWORD>* picked) -> bool {
    CGameInveite picker(parent, IMBase::GetIMInstance());
    if (picker.DoModal() != IDOK) return false;
    if (picked) *picked = picker.m_Friends;
    return true;
  };
  openers.gameInvite = [](DWORD inviter, CWnd* parent) -> CWnd* {
    auto* dlg = new CGameInvitedDlg(inviter, dynamic_cast<CMainRoomEx*>(parent));
    if (dlg->GetSafeHwnd()) return dlg;
    delete dlg;
    return nullptr;
  };
}
