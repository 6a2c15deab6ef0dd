/*
 * Asks the server to delete one contact and keeps a modal dialog open until the answer comes.
 * Opening the dialog sends the request at once; the link reports back through the Registration,
 * which passes on just the answers to the latest request. An acknowledgement closes the dialog
 * with IDOK, while a send error re-enables the button for another try. Dialog and Registration
 * point at each other, and whichever goes first clears the other's pointer.
 */
#include "client/dialogs/DelFriendDlg.h"

#include <mutex>
#include <string>

#include "client/app/TalvoApp.h"
#include "client/core/NuqContact.h"
#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/dialogs/ViewPersonDlg.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "include/hostadd/IMBase.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Resources.h"

namespace {

constexpr int kFaceCount = 84;
constexpr UINT IDS_DEL_TIMEOUT = 447;

// Every delete dialog steps through the faces from where the last one left.
int g_nFaceCounter = 0;

std::string LoadText(UINT id) {
  std::string text;
  plat::ui::LoadStringResource(nullptr, id, text);
  return text;
}

}  // namespace

void CDelFriendDlg::RegisterResources() {
  static std::once_flag once;
  // The constructor calls this for every dialog; the flag keeps the strings and the template from
  // being registered again.
  std::call_once(once, [] {
    plat::ui::RegisterString(nullptr, IDS_DEL_SENDING, "正在向服务器提交删除请求，请等待");
    plat::ui::RegisterString(nullptr, IDS_DEL_TIMEOUT, "超时，请重试或返回");
    DlgTemplate t;
    t.id = IDD_DEL_FRIEND;
    t.caption = "删除好友";
    t.cx = 200;
    t.cy = 150;
    t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_CENTER;
    auto id = [](UINT n) { return static_cast<int>(n); };
    t.items = {
        {id(IDC_DEL_UIN_LABEL), "Static", "ID#:", 10, 12, 30, 10, SS_LEFT},
        {id(IDC_DEL_UIN), "Static", "", 42, 12, 80, 10, SS_LEFT},
        {id(IDC_DEL_NICK_LABEL), "Static", "昵称:", 10, 28, 30, 10, SS_LEFT},
        {id(IDC_DEL_NICK), "Static", "", 42, 28, 80, 10, SS_LEFT},
        {id(IDC_DEL_FACE_LABEL), "Static", "用户详细资料->", 100, 48, 62, 10, SS_LEFT},
        {id(IDC_DEL_FACE), "Button", "", 164, 10, 26, 26, BS_OWNERDRAW},
        {id(IDC_DEL_STATUS_LABEL), "Static", "消息内容", 10, 62, 60, 10, SS_LEFT},
        {id(IDC_DEL_STATUS), "Edit", "", 10, 74, 180, 46,
         ES_MULTILINE | ES_AUTOVSCROLL | ES_READONLY | WS_VSCROLL, WS_EX_CLIENTEDGE},
        {id(IDC_DEL_SEND), "Button", "删除", 86, 128, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
        {IDCANCEL, "Button", "返回", 140, 128, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
    };
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

void CDelFriendDlg::InstallOpener(MainRoomOpeners& openers) {
  openers.deleteFriend = [](DWORD uin, CWnd* parent) -> INT_PTR {
    CDelFriendDlg dlg(uin, parent);
    // The dialog lives on this stack frame and is gone when the call returns, so the caller learns
    // the outcome from the result alone; IDOK means the server acknowledged the request.
    return dlg.DoModal();
  };
}

int CDelFriendDlg::FaceCounter() { return g_nFaceCounter; }

// ---------------------------------------------------------------- registration

CDelFriendDlg::Registration::~Registration() {
  // Reached with a dialog still set when the link deletes the registration first. Clearing the
  // dialog's pointer keeps its destructor from deleting the same object again.
  if (m_pDialog) m_pDialog->m_pRegistration = nullptr;
}

void CDelFriendDlg::Registration::onAck(DWORD sequence) {
  // Each Send overwrites seq, so a late acknowledgement of an earlier request no longer matches
  // and is ignored.
  if (m_pDialog && sequence == seq) m_pDialog->OnAcknowledged();
}

void CDelFriendDlg::Registration::onSendError(DWORD sequence) {
  // The same test as for acknowledgements: a failure of an older request must not stop the wait
  // for the newer one.
  if (m_pDialog && sequence == seq) m_pDialog->OnSendFailed();
}

// ---------------------------------------------------------------- life

CDelFriendDlg::CDelFriendDlg(DWORD uin, CWnd* pParentWnd)
    : talvo::CMyDlg(IDD_DEL_FRIEND, pParentWnd), m_dwUin(uin), m_pRegistration(new Registration(this, uin)) {
  RegisterResources();
  OnCommand(IDC_DEL_SEND, &CDelFriendDlg::Send);
  OnCommand(IDC_DEL_FACE, &CDelFriendDlg::OnFace);
}

CDelFriendDlg::~CDelFriendDlg() {
  if (m_pRegistration) {
    // Cleared before the delete so that the registration's destructor does not write back into a
    // dialog that is being destroyed.
    m_pRegistration->m_pDialog = nullptr;
    delete m_pRegistration;  // unregisters itself
  }
}

BOOL CDelFriendDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  m_uinLabel.SubclassDlgItem(IDC_DEL_UIN_LABEL, this);
  m_uin.SubclassDlgItem(IDC_DEL_UIN, this);
  m_nickLabel.SubclassDlgItem(IDC_DEL_NICK_LABEL, this);
  m_nick.SubclassDlgItem(IDC_DEL_NICK, this);
  m_faceLabel.SubclassDlgItem(IDC_DEL_FACE_LABEL, this);
  m_statusLabel.SubclassDlgItem(IDC_DEL_STATUS_LABEL, this);
  m_btFace.SubclassDlgItem(IDC_DEL_FACE, this);
  CIMImage* strip = &CIMImageLink::m_UBBResource.m_Image[CAFCUBBResource::IMG_LOGON_BT_DELBK];
  for (auto [button, id] : {std::pair{&m_btSend, IDC_DEL_SEND}, std::pair{&m_btCancel, static_cast<UINT>(IDCANCEL)}}) {
    button->SubclassDlgItem(id, this);
    button->LoadButtonBitmap(strip, true);
    button->SetTranColor(RGB(0, 0, 0));
  }

  m_uin.SetWindowText(std::to_string(m_dwUin).c_str());
  // The link can be null and the number may be unknown to it; the nickname then stays empty and
  // the request is still made by number.
  if (NuqContact* contact = theLink ? theLink->findContact(m_dwUin, 0xFFFFFFFF) : nullptr) {
    m_nick.SetWindowText(contact->nickname.c_str());
    HICON icon = nullptr;
    // The link is asked for the contact's own picture first, if it also is an IMBase; otherwise,
    // or when that gives no icon, the application's numbered face is used.
    if (auto* host = dynamic_cast<IMBase*>(theLink)) icon = host->GetContactFaceIcon(m_dwUin, contact->face, 0);
    if (!icon)
      if (CTalvoApp* app = GetTalvoApp()) icon = app->GetFaceImage(contact->face);
    if (icon) m_btFace.SetIcon(icon);
  }
  // Comes last because Send disables the button and writes the status text, so the controls have
  // to be attached by then.
  Send();
  return TRUE;
}

// ---------------------------------------------------------------- the request

void CDelFriendDlg::SetStatus(const char* text) { SetDlgItemText(IDC_DEL_STATUS, text); }

void CDelFriendDlg::Send() {
  if (theLink && theLink->session && m_pRegistration) m_pRegistration->seq = theLink->session->deleteFriend(m_dwUin);
  // Stays disabled until OnSendFailed, so the user cannot start a second request while one is
  // pending.
  if (CWnd* send = GetDlgItem(IDC_DEL_SEND)) send->EnableWindow(FALSE);
  SetStatus(LoadText(IDS_DEL_SENDING).c_str());
  // Setting a timer with the same number on the same window replaces it, so a repeated Send does
  // not add a second one.
  SetTimer(TIMER_DEL_WAIT, DEL_WAIT_TICK_MS, nullptr);
  m_bWaiting = true;
}

void CDelFriendDlg::StopWaiting() {
  // Also stops the face animation, which this timer drives.
  KillTimer(TIMER_DEL_WAIT);
  m_bWaiting = false;
}

void CDelFriendDlg::OnAcknowledged() {
  StopWaiting();
  EndDialog(IDOK);
}

void CDelFriendDlg::OnSendFailed() {
  StopWaiting();
  if (CWnd* send = GetDlgItem(IDC_DEL_SEND)) send->EnableWindow(TRUE);
  SetStatus(LoadText(IDS_DEL_TIMEOUT).c_str());
}

// The timer only animates the face button and never decides that the wait is over; that comes from
// the link through onAck or onSendError.
void CDelFriendDlg::OnTimer(UINT_PTR nIDEvent) {
  if (nIDEvent != TIMER_DEL_WAIT) {
    talvo::CMyDlg::OnTimer(nIDEvent);
    return;
  }
  if (CTalvoApp* app = GetTalvoApp()) m_btFace.SetIcon(app->GetFaceImage(g_nFaceCounter));
  // Wraps after the last face: from 83, (83 + 1) % 84 gives 0.
  g_nFaceCounter = (g_nFaceCounter + 1) % kFaceCount;
}

void CDelFriendDlg::OnFace() { new CViewPersonDlg(m_dwUin, this); }

// ---------------------------------------------------------------- painting

BOOL CDelFriendDlg::OnEraseBkgnd(CDC*) { return TRUE; }

void CDelFriendDlg::OnPaint() {
  // Constructed before the empty-area return on purpose: it marks the window as painted, and
  // without it the system would keep sending paint messages. Since OnEraseBkgnd erases nothing,
  // the drawing below has to cover the whole client area.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  if (client.IsRectEmpty()) return;
  DrawBackFace(&dc, 0, 0, client.Width(), client.Height());
}
