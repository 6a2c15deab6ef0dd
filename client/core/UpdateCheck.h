// The client's side of updating: its own version from the installed manifest
// "localfileinfo.xml", whether the updater Patchling has finished downloading
// ("down\haddownfileinfo.xml"), and starting the updater shown or hidden (or
// bringing a running one to the front), after refreshing the updater program
// from the copy an update staged in "update\". The files are looked up as
// every given file is, under the data root first and then in the program
// folder; what the check writes (the staged copy, the refreshed updater) goes
// under the data root, so a program folder the user cannot write is never
// touched. The application object owns one CUpdateCheck; UI thread only.
#pragma once

#include <string>

#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

// Asks a running updater to bring its window to the front (no parameters).
constexpr UINT WM_UPDATER_SHOW = 2033;
// The updater's window class; its title is GetBrandCaption() + "在线升级程序".
constexpr const char* UPDATER_WINDOW_CLASS = "QOPATCHLING#32770";

// The short brand text, caption of message boxes and first half of the
// updater's title.
const char* GetBrandCaption();

// What the update check needs of the window kit and the shell: another
// program's window by class and title, a message to it, and starting a
// program. Tests give their own.
class IUpdaterShell {
 public:
  virtual ~IUpdaterShell() = default;
  virtual HWND FindWindow(const char* className, const char* title) = 0;
  virtual LRESULT SendMessage(HWND hWnd, UINT message, WPARAM wParam, LPARAM lParam) = 0;
  // "open" of `file` (native path) with a parameter text (quoted where it
  // must stay one) and a show state.
  virtual void ShellExecute(const char* verb, const char* file, const char* parameters, int showCmd) = 0;
};

class CUpdateCheck {
 public:
  // `shell` (not owned; null: the window kit and the desktop's shell) serves
  // CheckForUpdate.
  explicit CUpdateCheck(IUpdaterShell* shell = nullptr);
  virtual ~CUpdateCheck() = default;

  // m_strVersion = "1.00.001", then PROG/SRVEDITION/MAINVER of
  // localfileinfo.xml when all three are there (TRUE).
  BOOL LoadLocalVersion();
  // down\haddownfileinfo.xml exists, has PROG with a TYPE, and no entry from
  // that TYPE on has a FILEDATA other than "2".
  bool IsUpdateDownloaded();
  // A running updater: shown when `show`, else left alone. Otherwise the
  // staged updater is put in place under the data root (only the file the
  // download manifest names, with its MD5 when it gives one) and the updater
  // is started with the client's path and ",show" or ",hide".
  void CheckForUpdate(bool show);

  // The file that a program name with its ".exe" stands for ("Patchling.exe" ->
  // "Patchling").
  static std::string ProgramFileName(const std::string& exeName);

  std::string m_strVersion = "1.00.001";

 private:
  // Steps of CheckForUpdate: the .bak becomes update\Patchling.exe (false when
  // that fails: the check stops), then the staged updater is copied to the
  // data root when the manifest vouches for it.
  bool RefreshUpdater();
  bool StagedUpdaterTrusted(const std::string& stagedNative);

  IUpdaterShell* m_shell;
};
