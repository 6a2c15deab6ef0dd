#include "tools/updater/ListBoxEx.h"

BOOL CListBoxEx::PreTranslateMessage(MSG* pMsg) {
  if (pMsg && (pMsg->message == WM_LBUTTONDOWN || pMsg->message == WM_LBUTTONDBLCLK ||
               pMsg->message == WM_RBUTTONDBLCLK)) {
    return TRUE;
  }
  return CListBox::PreTranslateMessage(pMsg);
}
