/*
 * Gives a dialog the main window's icon and its own taskbar button, and filters its keyboard and
 * paint messages. The constructor fetches the icon and OnInitDialog applies it once the window
 * exists; without a main window the handle stays null.
 */
#include "plugins/chatroom/MyDlg.h"

#include <string>

#include "platform/ui/Resources.h"
#include "platform/ui/WinApp.h"

namespace IMPTPChat {

CMyDlg::CMyDlg(UINT nIDTemplate, CWnd* pParentWnd) : CLoadFileBmp(nIDTemplate, pParentWnd) {
  if (CWnd* main = AfxGetMainWnd()) m_hIcon = main->GetIcon(TRUE);
  OnMessage(WM_QUERYDRAGICON, &CMyDlg::OnQueryDragIcon);
}

CMyDlg::~CMyDlg() {
  // The window goes while the derived parts are still whole.
  if (m_hWnd) DestroyWindow();
}

BOOL CMyDlg::OnInitDialog() {
  CLoadFileBmp::OnInitDialog();
  ModifyStyleEx(0, WS_EX_APPWINDOW);
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  return TRUE;
}

BOOL CMyDlg::PreTranslateMessage(MSG* pMsg) {
  // TRUE marks the key as handled, so dialog processing never gets to turn Escape into a cancel
  // command.
  if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) return TRUE;
  // Calls CDialog directly, so any handling in CLoadFileBmp is bypassed.
  return CDialog::PreTranslateMessage(pMsg);
}

void CMyDlg::OnPaint() {
  if (!IsIconic()) {
    CLoadFileBmp::OnPaint();
    return;
  }
  // A minimised dialog shows only its erased icon area.
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
}

LRESULT CMyDlg::OnQueryDragIcon(WPARAM, LPARAM) { return reinterpret_cast<LRESULT>(m_hIcon); }

void CMyDlg::setTop() {
  if (CWnd* top = GetTopLevelParent()) top->SetForegroundWindow();
  ShowWindow(SW_SHOWNORMAL);
}

int CMyDlg::MyMessageBox(UINT textId, UINT captionId, UINT type) {
  std::string text;
  std::string caption;
  plat::ui::LoadStringResource(nullptr, textId, text);
  plat::ui::LoadStringResource(nullptr, captionId, caption);
  // The box is modal, so both local strings outlive its use of them.
  return MessageBox(text.c_str(), caption.c_str(), type);
}

}  // namespace IMPTPChat
