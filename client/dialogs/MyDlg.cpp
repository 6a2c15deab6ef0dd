/*
 * Takes the application's icon handle once, at construction, and gives that same handle to the
 * window frame, to the painting of a minimised dialog and to the drag-icon query. Painting splits
 * on the minimised state: a dialog of normal size is left wholly to the base class.
 */
#include "client/dialogs/MyDlg.h"

#include "client/app/TalvoApp.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"

namespace talvo {

CMyDlg::CMyDlg(UINT nIDTemplate, CWnd* pParentWnd) : MyDlgBase(nIDTemplate, pParentWnd) {
  if (CTalvoApp* app = GetTalvoApp()) m_hIcon = app->AppIcon();
  OnMessage(WM_QUERYDRAGICON, &CMyDlg::OnQueryDragIcon);
}

BOOL CMyDlg::OnInitDialog() {
  MyDlgBase::OnInitDialog();
  ModifyStyleEx(0, WS_EX_APPWINDOW);
  SetIcon(m_hIcon, TRUE);
  SetIcon(m_hIcon, FALSE);
  return TRUE;
}

CPoint CMyDlg::MinimizedIconPosition(const CRect& client) {
  // The added 1 rounds an odd margin up: a client width of 37 with a 32-pixel icon gives (37 - 32
  // + 1) / 2 = 3.
  return CPoint((client.Width() - GetSystemMetrics(SM_CXICON) + 1) / 2,
                (client.Height() - GetSystemMetrics(SM_CYICON) + 1) / 2);
}

void CMyDlg::DrawMinimizedIcon(CDC* dc, const CRect& client) {
  SendMessage(WM_ICONERASEBKGND, reinterpret_cast<WPARAM>(dc->GetSafeHdc()), 0);
  const CPoint at = MinimizedIconPosition(client);
  dc->DrawIcon(at.x, at.y, m_hIcon);
}

void CMyDlg::OnPaint() {
  if (!IsIconic()) {
    MyDlgBase::OnPaint();
    return;
  }
  // Made only on this branch, because a CPaintDC validates the update region and the base would
  // then find nothing left to paint.
  CPaintDC dc(this);
  CRect client;
  GetClientRect(&client);
  DrawMinimizedIcon(&dc, client);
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
  return MessageBox(text.c_str(), caption.c_str(), type);
}

}  // namespace talvo
