/*
 * Describes the password dialog as a template made in code, dresses its label and buttons once the
 * window exists, and on OK moves the typed text from the edit box into m_strPassword.
 */
#include "client/mainwnd/TenRoomPassDlg.h"

#include "platform/ui/Dialog.h"

void CTenRoomPassDlg::RegisterTemplate() {
  DlgTemplate t;
  t.id = IDD_TENROOM_PASS;
  t.caption = "输入视频房间密码";
  t.cx = 186;
  t.cy = 56;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_CENTER | DS_MODALFRAME;
  t.fontFace = "宋体";
  t.pointSize = 9;
  t.items = {
      {static_cast<int>(IDC_TENROOM_PASS_LABEL), "Static", "请输入房间的正确密码:", 8, 8, 170, 10, SS_LEFT},
      {static_cast<int>(IDC_TENROOM_PASS_EDIT), "Edit", "", 8, 20, 170, 13,
       ES_PASSWORD | ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
      {IDOK, "Button", "确定", 70, 38, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP},
      {IDCANCEL, "Button", "取消", 128, 38, 50, 14, BS_PUSHBUTTON | WS_TABSTOP},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

CTenRoomPassDlg::CTenRoomPassDlg(CWnd* pParent) : ::CMyDlg(IDD_TENROOM_PASS, pParent) { RegisterTemplate(); }

void CTenRoomPassDlg::DoDataExchange(CDataExchange* pDX) {
  ::CMyDlg::DoDataExchange(pDX);
  DDX_Text(pDX, IDC_TENROOM_PASS_EDIT, m_strPassword);
}

BOOL CTenRoomPassDlg::OnInitDialog() {
  ::CMyDlg::OnInitDialog();
  // Subclassing needs live child windows, so it happens here and not in the constructor.
  m_label.SubclassDlgItem(IDC_TENROOM_PASS_LABEL, this);
  m_btOK.SubclassDlgItem(IDOK, this);
  m_btCancel.SubclassDlgItem(IDCANCEL, this);
  CenterWindow();
  SetForegroundWindow();
  return TRUE;
}

void CTenRoomPassDlg::OnOK() {
  // TRUE copies from the controls to the members. It runs before EndDialog, or Password() would
  // still hold its former text.
  UpdateData(TRUE);
  EndDialog(IDOK);
}
