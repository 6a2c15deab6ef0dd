/*
 * Shows the winner's name in a dialog that frees itself: closing destroys the window,
 * PostNcDestroy deletes the object, and the destructor makes the table window drop its pointer.
 */
#include "testing/gamemodule/DiceOverDlg.h"

#include "platform/ui/Dc.h"
#include "testing/gamemodule/DiceDlg.h"

namespace {

constexpr COLORREF kWinnerColour = RGB(255, 255, 255);

}  // namespace

CDiceOverDlg::CDiceOverDlg(CDiceDlg* parent, CString winnerName)
    : CBaseGameOverDlg(parent), m_pDiceDlg(parent), m_strText("胜者：") {
  m_strText += winnerName;
  m_font.CreateFont(-20, 0, 0, 0, FW_BOLD, 0, 0, 0, DEFAULT_CHARSET, 0, 0, 0, 0, "Arial");
}

CDiceOverDlg::~CDiceOverDlg() {
  if (m_pDiceDlg) m_pDiceDlg->OverDlgGone(this);
}

BOOL CDiceOverDlg::OnInitDialog() {
  const BOOL focus = CBaseGameOverDlg::OnInitDialog();
  // Caption-less, so nobody sees the title; it names the result for whoever
  // lists the windows.
  SetWindowText(m_strText);
  return focus;
}

BOOL CDiceOverDlg::OnEraseBkgnd(CDC* pDC) {
  const BOOL done = CBaseGameOverDlg::OnEraseBkgnd(pDC);
  if (!pDC) return done;
  CRect client;
  GetClientRect(&client);
  // The dc is borrowed, so font, mode and colour are put back below; m_font must not stay selected
  // once this dialog is gone.
  CFont* old = pDC->SelectObject(&m_font);
  const int mode = pDC->SetBkMode(TRANSPARENT);
  const COLORREF colour = pDC->SetTextColor(kWinnerColour);
  DrawSingleText(pDC, m_strText, CPoint(client.Width() / 2, client.Height() * 2 / 5));
  pDC->SetTextColor(colour);
  pDC->SetBkMode(mode);
  if (old) pDC->SelectObject(old);
  return TRUE;
}

void CDiceOverDlg::OnOK() { DestroyWindow(); }

void CDiceOverDlg::OnCancel() { DestroyWindow(); }

void CDiceOverDlg::PostNcDestroy() {
  CBaseGameOverDlg::PostNcDestroy();
  // Stays last, as no member may be touched after it, and requires that the dialog was created
  // with new.
  delete this;
}
