/*
 * Loads one icon up front and uses it for the title bar and, while minimised, as the whole picture
 * painted by hand. Both constructors meet in the one taking Options, so the icon and the task bar
 * choice are settled before OnInitDialog applies them. Painting of the open dialog and keys other
 * than Escape go on to the skinned base.
 */
#include "libs/uicontrols/MyDlg.h"

#include <string>

#include "platform/ui/Dc.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"

CMyDlg::CMyDlg(UINT nIDTemplate, CWnd* pParentWnd) : CMyDlg(nIDTemplate, pParentWnd, Options()) {}

CMyDlg::CMyDlg(UINT nIDTemplate, CWnd* pParentWnd, const Options& options)
    : CLoadFileBmp(nIDTemplate, pParentWnd), m_bAppWindow(options.appWindow) {
  HINSTANCE module = options.iconModule ? options.iconModule : AfxGetResourceHandle();
  m_hProgramIcon = ::LoadIcon(module, MAKEINTRESOURCE(options.iconId));
}

CMyDlg::~CMyDlg() {
  // The window keeps only the handle: it goes first.
  if (m_hWnd) DestroyWindow();
  if (m_hProgramIcon) ::DestroyIcon(m_hProgramIcon);
}

BOOL CMyDlg::OnInitDialog() {
  CLoadFileBmp::OnInitDialog();
  // The first argument removes styles, the second adds them; the others stay.
  if (m_bAppWindow) ModifyStyleEx(0, WS_EX_APPWINDOW);
  SetIcon(m_hProgramIcon, TRUE);
  SetIcon(m_hProgramIcon, FALSE);
  return TRUE;
}

BOOL CMyDlg::PreTranslateMessage(MSG* pMsg) {
  // Swallowed here, before dialog handling can turn the key into a cancel command.
  if (pMsg && pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) return TRUE;
  return CLoadFileBmp::PreTranslateMessage(pMsg);
}

void CMyDlg::OnPaint() {
  if (!IsIconic()) {
    CLoadFileBmp::OnPaint();
    return;
  }
  CPaintDC dc(this);
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc.GetSafeHdc()), 0);
  CRect client;
  GetClientRect(&client);
  // Centres the icon, the +1 rounding up: a 37-pixel client and a 32-pixel icon give 3.
  const int x = (client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2;
  const int y = (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2;
  if (m_hProgramIcon) dc.DrawIcon(x, y, m_hProgramIcon);
}

void CMyDlg::setTop() {
  if (CWnd* top = GetTopLevelParent()) top->SetForegroundWindow();
  // Also restores a minimised or maximised dialog to its normal size.
  ShowWindow(SW_SHOWNORMAL);
}

int CMyDlg::MyMessageBox(UINT nTextId, UINT nCaptionId, UINT nType) {
  std::string text, caption;
  plat::ui::LoadStringResource(AfxGetResourceHandle(), nTextId, text);
  plat::ui::LoadStringResource(AfxGetResourceHandle(), nCaptionId, caption);
  return MessageBox(text.c_str(), caption.c_str(), nType);
}
