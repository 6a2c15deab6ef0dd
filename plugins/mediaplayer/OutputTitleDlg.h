// The dialog that exports titles: the user picks a folder (typed, or chosen
// in the folder browser) and one or more titles of title.inf. It refuses a
// folder that does not exist, then an empty selection. It opens on the
// user's home folder. Modal, on the UI thread; the caller owns it.
#pragma once

#include "platform/ui/Dialog.h"
#include "plugins/mediaplayer/ConfigFile.h"

class COutputTitleDlg : public CDialog {
 public:
  explicit COutputTitleDlg(CWnd* pParent = nullptr);

  void GetSelectedTitles(CStringList* titles) const;
  void GetExportFolder(CString* folder) const;

  CString m_strFolder;  // edit 7160

 protected:
  BOOL OnInitDialog() override;
  void DoDataExchange(CDataExchange* pDX) override;
  void OnOK() override;

 private:
  void OnBrowse();

  CStringList m_titles;
};
