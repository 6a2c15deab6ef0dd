/*
 * Shows a user's profile from the local contact when the link has one, and otherwise asks the
 * server. The constructor fills the pages first and creates the window last; OnInitDialog then
 * shows or hides controls by whether a contact was found. RequestInfo keeps the request's number
 * in seq, and the answer comes back through the contactInfoArrived opener into SetContactInfo,
 * which reloads the three profile pages.
 */
#include "client/dialogs/ViewPersonDlg.h"

#include "client/app/TalvoApp.h"
#include "client/core/NuqContact.h"
#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/dialogs/SANewDialog.h"
#include "client/mainwnd/MainRoomOpeners.h"

CViewPersonDlg::CViewPersonDlg(DWORD uin, CWnd* pParent)
    : COptionPageHost(IDD_PROFILE_HOST,
                      {{IDC_PROFILE_BASIC, 0}, {IDC_PROFILE_COMM, 1}, {IDC_PROFILE_MISC, 2}, {IDC_PROFILE_FOURTH, 3}},
                      true, nullptr),
      NuqWindow(NW_VIEW_PERSON, uin) {
  (void)pParent;
  RegisterProfileHostTemplate();
  RegisterProfileStrings();
  AddPage(&m_basic, "基本资料");
  AddPage(&m_comm, "联系方法");
  AddPage(&m_misc, "详细资料");
  AddPage(&m_custom, "好友个人设定");
  SetTitle("好友信息");
  for (UINT id : {IDC_PROFILE_BASIC, IDC_PROFILE_COMM, IDC_PROFILE_MISC}) {
    const int page = id == IDC_PROFILE_BASIC ? 0 : id == IDC_PROFILE_COMM ? 1 : 2;
    // The id and page are captured by value because both loop variables are gone when the button
    // is pressed.
    OnCommand(id, [this, id, page]() { OnProfileSelector(id, page); });
  }
  OnCommand(IDC_PROFILE_FOURTH, [this]() { OnProfileSelector(IDC_PROFILE_FOURTH, 3); });
  // Stays null without a link or for a user who is no contact; OnInitDialog takes that as the sign
  // to request the data.
  m_pContact = theLink ? theLink->findContact(uin, 0xFFFFFFFF) : nullptr;
  m_basic.m_dwUin = uin;
  m_basic.SetEditable(false);
  m_comm.SetEditable(false);
  m_misc.SetEditable(false);
  m_custom.SetContact(m_pContact);
  if (m_pContact) {
    // The 64-bit money is passed as two halves: 0x100000005 gives low 5 and high 1.
    m_basic.Load(*m_pContact, m_pContact->onlineSeconds, static_cast<DWORD>(m_pContact->money),
                 static_cast<DWORD>(m_pContact->money >> 32), m_pContact->memberLevel);
    m_comm.Load(*m_pContact);
    m_misc.Load(*m_pContact);
  }
  // Must stay last: creating the window runs OnInitDialog, which reads m_pContact and may send the
  // request.
  Create(IDD_PROFILE_HOST, nullptr);
}

BOOL CViewPersonDlg::OnInitDialog() {
  COptionPageHost::OnInitDialog();
  SetDlgItemText(IDC_PROFILE_FOURTH, "好友个人设定  ");
  // In front of every window without staying topmost.
  for (HWND order : {HWND_TOPMOST, HWND_NOTOPMOST, HWND_TOP}) {
    CWnd after;
    after.m_hWnd = order;
    SetWindowPos(&after, 0, 0, 0, 0, SWP_NOMOVE | SWP_NOSIZE);
    // The wrapper holds a special ordering value, not a real window, so it is cleared before the
    // destructor could treat it as one.
    after.m_hWnd = nullptr;
  }
  if (m_pContact) {
    if (CWnd* fourth = GetDlgItem(IDC_PROFILE_FOURTH)) fourth->ShowWindow(SW_SHOW);
  } else {
    RequestInfo();
    // Only the three read-only pages and the close box remain.
    for (UINT id : {IDC_PROFILE_FOURTH, static_cast<UINT>(IDOK), static_cast<UINT>(IDCANCEL)}) {
      if (CWnd* wnd = GetDlgItem(id)) wnd->ShowWindow(SW_HIDE);
    }
  }
  SetDlgItemText(IDOK, "更新");
  SetDlgItemText(IDCANCEL, "退出");
  ShowWindow(SW_SHOW);
  SetForegroundWindow();
  // FALSE keeps the dialog manager from setting its default focus.
  return FALSE;
}

void CViewPersonDlg::RequestInfo() {
  // Without a link or session nothing is sent and seq keeps its old value.
  if (theLink && theLink->session) seq = theLink->session->getUserInfo(uin);
}

void CViewPersonDlg::OnProfileSelector(UINT id, int page) {
  OnSelector({id, page});
  // The switch may not have taken place; the labels and fields then stay those of the page still
  // shown.
  if (m_nCurPage != page) return;
  const PageRecord* record = GetPageRecord(page);
  if (record && record->page && page < 3) record->page->UpdateData(FALSE);
  if (page == 0) m_basic.SetEditable(false);
  if (page == 1) m_comm.SetEditable(false);
  if (page == 2) m_misc.SetEditable(false);
  // The caption follows what OnOK does: page 3 saves the friend settings, the others request fresh
  // data.
  SetDlgItemText(IDOK, page == 3 ? "修改" : "更新");
}

// Neither branch calls the base class, so the button leaves the window open.
void CViewPersonDlg::OnOK() {
  if (m_nCurPage == 3) {
    m_custom.Save();
    return;
  }
  RequestInfo();
}

// Leaves m_pContact and the fourth page alone, so a dialog opened for a stranger stays one after
// the reply.
void CViewPersonDlg::SetContactInfo(const NuqContact& record) {
  m_basic.Load(record, record.onlineSeconds, static_cast<DWORD>(record.money), static_cast<DWORD>(record.money >> 32),
               record.memberLevel);
  m_comm.Load(record);
  m_misc.Load(record);
  if (m_nCurPage >= 0 && m_nCurPage < 3) {
    const PageRecord* current = GetPageRecord(m_nCurPage);
    // Load changes the page's data; UpdateData(FALSE) carries it into the controls, which needs an
    // existing window.
    if (current && current->page && current->page->GetSafeHwnd()) current->page->UpdateData(FALSE);
    if (m_nCurPage == 0) m_basic.RefreshIcons();
  }
  m_basic.ShowContactCustomFace(record);
}

void CViewPersonDlg::onSendError(DWORD) { MessageBoxById(448, 401, this, MB_OK | MB_ICONERROR); }

void CViewPersonDlg::InstallOpener(MainRoomOpeners& openers) {
  openers.viewPerson = [](DWORD uin, CWnd* parent) { new CViewPersonDlg(uin, parent); };
  openers.contactInfoArrived = [](NuqWindow* window, const NuqContact& record) {
    // A window of another type, or null, fails the cast and the record is ignored.
    if (auto* dialog = dynamic_cast<CViewPersonDlg*>(window)) dialog->SetContactInfo(record);
  };
}

void CViewPersonDlg::onUserGone() {
  // Closing the window ends in the object deleting itself, so no member may be touched after this
  // call.
  if (GetSafeHwnd()) DestroyWindow();
}
