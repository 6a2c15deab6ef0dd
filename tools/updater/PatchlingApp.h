// CPatchlingApp: the updater's application object. Start-up: the mutex
// "xxx", one updater process at a time, the window class, the command line
// (the client's path and ",show" or ",hide"), the folder "down" under the
// install folder, the crash handler, then the wizard until it closes.
// UI thread; one per process.
#pragma once

#include <memory>

#include "platform/sys/Sync.h"
#include "platform/ui/WinApp.h"
#include "tools/updater/SetUpDlg.h"

class CPatchlingApp : public CWinApp {
 public:
  CPatchlingApp();
  ~CPatchlingApp() override;
  BOOL InitInstance() override;

 private:
  std::unique_ptr<plat::NamedMutex> m_mutex;
  std::unique_ptr<CSetUpDlg> m_wizard;
};
