/*
 * Gives a page its white look and decides which keys reach the dialog code. The constructor makes
 * the brush and registers the static-colour handler before a window exists, so the first paint
 * finds both ready. PreTranslateMessage sees each key before normal dialog handling, and returning
 * TRUE there ends the key's journey.
 */
#include "client/dialogs/TalvoPageDlg.h"

#include <cstring>
#include <strings.h>

#include "platform/ui/Dc.h"

namespace {
constexpr COLORREF kWhite = RGB(255, 255, 255);
constexpr COLORREF kStaticBack = RGB(0xDF, 0xDF, 0xDF);
}  // namespace

IMPLEMENT_DYNCREATE(CTalvoPageDlg, CObject)

CTalvoPageDlg::CTalvoPageDlg() : CTalvoPageDlg(0, nullptr) {}

CTalvoPageDlg::CTalvoPageDlg(UINT nIDTemplate, CWnd* pParentWnd) : CDialog(nIDTemplate, pParentWnd) {
  m_whiteBrush.CreateSolidBrush(kWhite);
  OnMessage(WM_CTLCOLORSTATIC, &CTalvoPageDlg::OnCtlColorStatic);
}

LRESULT CTalvoPageDlg::OnCtlColorStatic(WPARAM wParam, LPARAM) {
  if (CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(wParam))) {
    dc->SetBkMode(TRANSPARENT);
    dc->SetTextColor(RGB(0, 0, 0));
    dc->SetBkColor(kStaticBack);
  }
  // The static fills its background with this brush after the handler returns, so it must be a
  // member, not a local.
  return reinterpret_cast<LRESULT>(static_cast<HGDIOBJ>(m_whiteBrush.GetSafeHandle()));
}

BOOL CTalvoPageDlg::OnEraseBkgnd(CDC* pDC) {
  CRect clip;
  pDC->GetClipBox(&clip);
  pDC->FillSolidRect(&clip, kWhite);
  return TRUE;
}

BOOL CTalvoPageDlg::PreTranslateMessage(MSG* pMsg) {
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_ESCAPE) return TRUE;
  if (pMsg->message == WM_KEYDOWN && pMsg->wParam == VK_RETURN) {
    CWnd* focus = CWnd::GetFocus();
    if (focus && IsChild(focus) && (focus->GetStyle() & ES_WANTRETURN)) {
      // Only the first nine characters of the class name are compared.
      char name[10] = {};
      std::strncpy(name, focus->GetClassName().GetString(), sizeof name - 1);
      // The swallowed key-down is never translated into a character, so the edit gets its WM_CHAR
      // here; VK_RETURN and the carriage return are both 13.
      if (strcasecmp(name, "EDIT") == 0) focus->SendMessage(WM_CHAR, pMsg->wParam, pMsg->lParam);
    }
    return TRUE;
  }
  return CDialog::PreTranslateMessage(pMsg);
}
