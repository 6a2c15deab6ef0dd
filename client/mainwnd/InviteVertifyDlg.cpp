/*
 * Runs a modeless code check from construction to self-deletion. The constructor creates the
 * window, OnInitDialog binds the controls and asks for a code, SetVerifyCode shows the answer, and
 * OnOK compares the typed text before it sends through the owner. OnOK and OnCancel both end in
 * DestroyWindow, after which PostNcDestroy frees the object, so it must be created with new and
 * not be touched once closed.
 */
#include "client/mainwnd/InviteVertifyDlg.h"

#include "client/core/UdpSession.h"
#include "client/mainwnd/HostServices.h"
#include "client/mainwnd/MainRoomEx.h"
#include "platform/ui/Dialog.h"


void CInviteVertifyDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_INVITE_VERIFY;
  t.caption = kTitle;
  t.cx = 210;
  t.cy = 66;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.fontFace = "MS Shell Dlg";
  t.pointSize = 8;
  t.items = {
      {static_cast<int>(IDC_INVITE_PROMPT), "Static", "", 7, 4, 196, 16, SS_LEFT},
      {static_cast<int>(IDC_INVITE_CODE), "Static", "", 7, 24, 58, 24, SS_LEFT | SS_NOTIFY},
      {static_cast<int>(IDC_INVITE_NEWCODE), "Static", "重新生成验证码:", 72, 24, 64, 10, SS_LEFT | SS_NOTIFY},
      {static_cast<int>(IDC_INVITE_INPUT), "Edit", "", 72, 36, 60, 12, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
      {static_cast<int>(IDC_INVITE_MESSAGE), "Static", "出错,请重输入", 138, 37, 66, 10, SS_LEFT},
      {IDOK, "Button", "确定", 154, 50, 50, 13, BS_DEFPUSHBUTTON | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CInviteVertifyDlg::CInviteVertifyDlg(const char* line1, const char* line2, std::vector<DWORD> receivers,
                                     const char* text, const char* prompt, CMainRoomEx* owner)
    : ::CMyDlg(IDD_INVITE_VERIFY, nullptr),
      m_strPrompt(prompt ? prompt : ""),
      m_strText(text ? text : ""),
      m_pOwner(owner),
      m_Receivers(std::move(receivers)),
      m_strLine1(line1 ? line1 : ""),
      m_strLine2(line2 ? line2 : "") {
  OnCommand(IDC_INVITE_NEWCODE, &CInviteVertifyDlg::OnRefreshCode);
  // The template must be in the table before Create looks it up. OnInitDialog reads m_strPrompt
  // and m_pOwner, so the arguments have to be stored by then too.
  RegisterTemplate();
  Create(IDD_INVITE_VERIFY, nullptr);
}

CInviteVertifyDlg::~CInviteVertifyDlg() = default;

BOOL CInviteVertifyDlg::OnInitDialog() {
  ::CMyDlg::OnInitDialog();
  m_Vertify.SubclassDlgItem(IDC_INVITE_CODE, this);
  m_Prompt.SubclassDlgItem(IDC_INVITE_PROMPT, this);
  m_NewCode.SubclassDlgItem(IDC_INVITE_NEWCODE, this);
  m_Message.SubclassDlgItem(IDC_INVITE_MESSAGE, this);
  m_Input.SubclassDlgItem(IDC_INVITE_INPUT, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  SetWindowText(kTitle);
  // Blanks the error text that the template puts there, so it shows only after a failed check or a
  // refused request.
  m_Message.SetWindowText("");
  m_Prompt.SetWindowText(m_strPrompt);
  RequestCode();
  CenterWindow();
  if (CWnd* top = GetTopLevelParent()) top->SetForegroundWindow();
  ShowWindow(SW_SHOW);
  return TRUE;
}

void CInviteVertifyDlg::RequestCode() {
  if (m_pOwner && m_pOwner->session) m_pOwner->session->sendWebQuery(WEBQUERY_INVITE_CODE);
}

void CInviteVertifyDlg::SetVerifyCode(WORD result, const char* code) {
  // The code is set whatever the result is; a null code becomes an empty text.
  m_Vertify.SetVertifyText(code ? code : "");
  m_Message.SetWindowText(result == 0 ? "" : kTooOften);
  m_Message.Invalidate();
}

CString CInviteVertifyDlg::MessageText() {
  CString text;
  m_Message.GetWindowText(text);
  return text;
}

void CInviteVertifyDlg::OnRefreshCode() {
  // The code on display stays until SetVerifyCode brings the next one.
  RequestCode();
  m_Message.SetWindowText("");
  m_Message.Invalidate();
}

void CInviteVertifyDlg::OnOK() {
  CString typed;
  m_Input.GetWindowText(typed);
  if (!m_Vertify.CheckVertivy(typed)) {
    m_Message.SetWindowText(kWrongCode);
    m_Message.Invalidate();
    // The window stays open with the same code, so the user can try again.
    return;
  }
  if (m_pOwner) {
    m_pOwner->SendLongTextMessage(m_strLine1, m_strLine2, hostsvc::kGameInvitationType, &m_Receivers, m_strText);
    ShowWindow(SW_HIDE);
    m_pOwner->SetInviteGate(true);
  }
  DestroyWindow();
}

void CInviteVertifyDlg::OnCancel() {
  // Closed without the code: nothing is sent and the gate stays as it was.
  DestroyWindow();
}

void CInviteVertifyDlg::PostNcDestroy() {
  // The comparison keeps a pointer the owner has meanwhile set to another dialog.
  if (m_pOwner && m_pOwner->m_pInviteVerifyDlg == this) m_pOwner->m_pInviteVerifyDlg = nullptr;
  ::CMyDlg::PostNcDestroy();
  // Must stay last, as the base call above still uses the object.
  delete this;
}
