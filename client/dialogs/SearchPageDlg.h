// The base of the find-contact wizard's pages: a wizard page that knows its
// wizard and is asked by it to start its work when it is entered. UI thread;
// the wizard owns its pages.
#pragma once

#include "client/dialogs/TalvoPageDlg.h"

class CSearchWizardDlg;

class CSearchPageDlg : public CTalvoPageDlg {
 public:
  explicit CSearchPageDlg(UINT nIDTemplate) : CTalvoPageDlg(nIDTemplate, nullptr) {}

  void SetWizard(CSearchWizardDlg* wizard) { m_pWizard = wizard; }
  // Called by the wizard when the page is entered (the mode page: when the
  // user presses Next on it); what the result means is the page's.
  virtual int OnNext() = 0;

 protected:
  CSearchWizardDlg* m_pWizard = nullptr;
};
