// The dialog that asks for a new title's name and its category: a new one
// typed in, or one of the existing categories the caller fills in before
// showing it. It refuses an empty name, a name the title manager cannot
// keep, an empty choice and a typed category that exists already. Modal, on
// the UI thread; the caller owns it.
#pragma once

#include "platform/ui/Dialog.h"
#include "plugins/mediaplayer/ConfigFile.h"

class CInputTitleNameDlg : public CDialog {
 public:
  explicit CInputTitleNameDlg(CWnd* pParent = nullptr);

  CStringList m_categories;   // filled by the caller
  CString m_strCategory;      // the chosen category, after OK
  CString m_strTitleName;     // edit 7088
  CString m_strNewCategory;   // edit 7189
  int m_nChoice = -1;         // 0 a new category, 1 an existing one

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;

 private:
  void OnChoice();
  void UpdateEnabling();
};
