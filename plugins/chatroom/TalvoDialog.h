// The dialog base of the plug-ins' windows: a plug-in dialog that the host
// finds by its plug-in name and id while the window exists (IMWindow's list,
// which IMBase::FindPluginWindow walks). The window lists itself once its
// handle exists and leaves the list with IMWindow::RemoveFromPlugWinList or
// when the object goes.
// UI thread.
#pragma once

#include <string>

#include "include/hostadd/IMWindow.h"
#include "plugins/chatroom/MyDlg.h"

class TalvoDialog : public IMPTPChat::CMyDlg, public IMWindow {
 public:
  TalvoDialog(UINT nIDTemplate, std::string name, DWORD id, CWnd* pParentWnd = nullptr);
  ~TalvoDialog() override;

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  // Lists the window under (name, id); derived windows call it first.
  BOOL OnInitDialog() override;
};
