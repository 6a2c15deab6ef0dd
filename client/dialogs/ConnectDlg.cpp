/*
 * Runs the connection progress window: it attaches the skinned controls, starts a timer and
 * colours the text from the shared dialog skin. Cancelling destroys the window but leaves the
 * object for another Create.
 */
#include "client/dialogs/ConnectDlg.h"

#include "client/dialogs/ClientTemplates.h"
#include "libs/uicontrols/IMImageLink.h"

CConnectDlg::CConnectDlg(CWnd* pParentWnd) : CIMFaceGo(IDD_CONNECT, pParentWnd) {
  OnCommand(IDC_CONNECT_CANCEL, &CConnectDlg::OnCancelButton);
  OnMessage(WM_CTLCOLORSTATIC, &CConnectDlg::OnCtlColorStatic);
}

BOOL CConnectDlg::Create(CWnd* pParentWnd) { return CDialog::Create(IDD_CONNECT, pParentWnd); }

BOOL CConnectDlg::OnInitDialog() {
  CIMFaceGo::OnInitDialog();
  m_text.SubclassDlgItem(IDC_CONNECT_TEXT, this);
  m_cancel.SubclassDlgItem(IDC_CONNECT_CANCEL, this);
  SetTimer(TIMER_CONNECT_TICK, 100);
  return TRUE;
}

void CConnectDlg::OnCancelButton() {
  // The check lets a cancel without a window pass harmlessly.
  if (m_hWnd) DestroyWindow();
}

LRESULT CConnectDlg::OnCtlColorStatic(WPARAM wParam, LPARAM) {
  const CAFCDialogResource& skin = CIMImageLink::m_DialogResource;
  if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(skin.m_crControlText);
    dc->SetBkColor(skin.m_crControlBack);
  }
  HGDIOBJ brush = skin.m_BackBrush.GetSafeHandle();
  // The brush belongs to the skin, so the receiver must not delete it.
  return reinterpret_cast<LRESULT>(brush);
}
