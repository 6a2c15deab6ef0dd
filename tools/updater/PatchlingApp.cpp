#include "tools/updater/PatchlingApp.h"

#include "client/core/CrashHandler.h"
#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "platform/ui/WindowIpc.h"
#include "tools/updater/SetUpPages.h"
#include "tools/updater/UpdaterIds.h"
#include "tools/updater/UpdaterStart.h"

namespace {

// The crash uploader beside the client, and the tag the updater's reports carry.
constexpr const char* kCrashUploader = "Crashpost";
constexpr const char* kCrashTag = "up.exe";

}  // namespace

CPatchlingApp::CPatchlingApp() : CWinApp("Patchling") {}

CPatchlingApp::~CPatchlingApp() {
  m_wizard.reset();
  if (m_mutex) m_mutex->Unlock();
}

BOOL CPatchlingApp::InitInstance() {
  CWinApp::InitInstance();
  m_mutex = std::make_unique<plat::NamedMutex>("xxx");
  if (!m_mutex->IsValid()) return FALSE;
  m_mutex->Lock(0);
  // One updater at a time: a second one ends before any window.
  if (plat::ProcessIdsOfProgram(plat::OwnProgramPath()).size() > 1) return FALSE;
  RegisterWindowClass(PATCHLING_WINDOW_CLASS);
  const std::string commandLine = m_lpCmdLine.str();
  if (commandLine.empty()) return FALSE;
  SetRegistryKey("应用程序向导生成的本地应用程序");
  RegisterSetUpTemplates();

  const UpdaterCommand command = ParseUpdaterCommand(commandLine);
  if (!HasFolderPart(command.clientPath)) return FALSE;
  const std::string installFolder = InstallFolderOf(command.clientPath);
  // The client gives no working folder: "down" goes under the install folder.
  plat::CreateDirectories(installFolder + "down");
  InstallCrashHandler((installFolder + kCrashUploader).c_str(), kCrashTag);

  m_wizard = std::make_unique<CSetUpDlg>(command.clientPath, installFolder, plat::ProgramFolder() + "/",
                                         command.visible, UpdateBaseAddress(), ProductSiteAddress());
  if (!m_wizard->CreateWizard()) return FALSE;
  m_pMainWnd = m_wizard.get();
  return TRUE;
}
