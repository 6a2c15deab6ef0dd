#include "include/hostadd/IMOptionDlg.h"

#include "platform/ui/Dc.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"

IMOptionDlg::IMOptionDlg(UINT nIDTemplate, const char* caption, CWnd* pParent)
    : CDialog(nIDTemplate, pParent), m_strCaption(caption ? caption : "") {}

IMOptionDlg::~IMOptionDlg() = default;

// The page's own values are the derived page's business; the base only
// keeps the page open, as the host decides when the dialog ends.
void IMOptionDlg::OnOK() {}
void IMOptionDlg::OnCancel() {}

BOOL IMOptionDlg::PreTranslateMessage(MSG* pMsg) {
  // Enter and Escape belong to the host dialog around the page.
  if (pMsg && pMsg->message == WM_KEYDOWN && (pMsg->wParam == VK_RETURN || pMsg->wParam == VK_ESCAPE)) {
    return FALSE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}

BOOL IMOptionDlg::OnEraseBkgnd(CDC* pDC) {
  if (!pDC) return FALSE;
  CRect rc;
  GetClientRect(&rc);
  pDC->FillSolidRect(&rc, ::GetSysColor(COLOR_BTNFACE));
  return TRUE;
}

void IMOptionDlg::OnPaint() {
  CPaintDC dc(this);
  OnEraseBkgnd(&dc);
}
