/*
 * Builds a small password prompt from a template made in code. The constructor registers that
 * template, OnInitDialog attaches the control objects to the created child windows, and OnOK
 * copies the typed text out before the dialog ends.
 */
#include "client/dialogs/RoomPassDlg.h"

#include "platform/ui/Dialog.h"

void CRoomPassDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_ROOM_PASSWORD;
  t.caption = "输入房间密码";
  t.cx = 170;
  t.cy = 74;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {
      {static_cast<int>(IDC_ROOM_PASSWORD_PROMPT), "Static", "请输入房间的正确密码:", 12, 10, 146, 12, SS_LEFT},
      {static_cast<int>(IDC_ROOM_PASSWORD_EDIT), "Edit", "", 12, 26, 146, 14,
       ES_PASSWORD | ES_AUTOHSCROLL | WS_BORDER | WS_TABSTOP},
      {IDOK, "Button", "确定", 52, 52, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 108, 52, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CRoomPassDlg::CRoomPassDlg(int kind, CWnd* pParentWnd)
    : talvo::CMyDlg(IDD_ROOM_PASSWORD, pParentWnd), m_nKind(kind) {
  // Done on construction so the template is known before DoModal creates the window from it.
  RegisterTemplate();
}

BOOL CRoomPassDlg::OnInitDialog() {
  talvo::CMyDlg::OnInitDialog();
  m_prompt.SubclassDlgItem(IDC_ROOM_PASSWORD_PROMPT, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  CenterWindow();
  SetForegroundWindow();
  if (CWnd* edit = GetDlgItem(IDC_ROOM_PASSWORD_EDIT)) edit->SetFocus();
  return FALSE;
}

void CRoomPassDlg::OnOK() {
  // The text must be read while the edit control still exists; cancelling skips this and leaves
  // m_strPassword as it was.
  GetDlgItemText(IDC_ROOM_PASSWORD_EDIT, m_strPassword);
  EndDialog(IDOK);
}
