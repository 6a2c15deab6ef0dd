#include "tools/updater/ListBoxEx.h"

BOOL CListBoxEx::PreTranslateMessage(MSG* pMsg) {
  // The toolkit's list also selects on a right-button press, which a list of
  // the desktop does not: that press is swallowed too.
  if (pMsg && (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONDBLCLK ||
               pMsg->message == WM_RBUTTONDOWN || pMsg->message == WM_RBUTTONDBLCLK)) {
    return TRUE;
  }
  return CListBox::PreTranslateMessage(pMsg);
}
