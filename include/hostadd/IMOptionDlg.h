// An option page: a child dialog with its own template and caption that a
// page host (the settings dialogs of the client) shows beside others. The host
// calls OnOK or OnCancel of every page that has a window when the whole
// dialog ends; a derived page writes or drops its values there and calls the
// base last. A page never ends anything itself: Enter and Escape inside it
// reach the host.
// UI thread; whoever made the page deletes it (the host for plug-ins' pages).
#pragma once

#include "platform/ui/Dialog.h"
#include "platform/ui/String.h"

class IMOptionDlg : public CDialog {
 public:
  IMOptionDlg(UINT nIDTemplate, const char* caption, CWnd* pParent = nullptr);
  ~IMOptionDlg() override;

  // The caption under which the host lists the page.
  const CString& GetCaption() const { return m_strCaption; }
  // The template the page was made with; the host creates its window from it.
  UINT GetTemplateId() const { return m_nIDTemplate; }

  void OnOK() override;
  void OnCancel() override;
  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  // Paints the page in the dialog colour, so pages look alike in any host.
  BOOL OnEraseBkgnd(CDC* pDC) override;
  // Erases through OnEraseBkgnd; a page that paints more calls this first.
  void OnPaint() override;

 private:
  CString m_strCaption;
};
