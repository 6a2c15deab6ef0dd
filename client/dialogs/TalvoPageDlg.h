// CTalvoPageDlg: the plain base of wizard pages: a white face, statics on a
// transparent background, and Escape and Enter kept from closing the wizard
// (Enter still makes a new line in a multi-line edit that wants it). UI
// thread; the wizard owns its pages.
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/RuntimeClass.h"

// Wizards make their pages from the class name.
class CTalvoPageDlg : public CDialog, public CObject {
  DECLARE_DYNCREATE(CTalvoPageDlg)

 public:
  CTalvoPageDlg();
  explicit CTalvoPageDlg(UINT nIDTemplate, CWnd* pParentWnd = nullptr);

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnEraseBkgnd(CDC* pDC) override;
  LRESULT OnCtlColorStatic(WPARAM wParam, LPARAM lParam);

  CBrush m_whiteBrush;
};
