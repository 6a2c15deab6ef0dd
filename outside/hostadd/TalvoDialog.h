// The dialog base of the plug-ins' windows: a skinned dialog (Widgetry's
// CMyDlg) that the host finds by its window name and key while the window
// exists. The window lists itself in OnInitDialog (IMWindow's list, which
// IMBase::FindPluginWindow walks) and leaves the list when it is destroyed
// or when the object goes. Derived windows call OnInitDialog first.
// UI thread.
#pragma once

#include <string>

#include "include/hostadd/IMWindow.h"
#include "libs/uicontrols/MyDlg.h"

class TalvoDialog : public CMyDlg, public IMWindow {
 public:
  TalvoDialog(UINT nIDTemplate, std::string name, DWORD key, CWnd* pParentWnd = nullptr,
              const CMyDlg::Options& options = CMyDlg::Options());
  ~TalvoDialog() override;

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  BOOL OnInitDialog() override;
  void OnDestroy() override;
};
