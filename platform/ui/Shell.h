// ShellExecute: "open" of a web address (handed to the desktop's opener), a
// folder (shown by the desktop) or a program (started, detached, with its
// parameters). Paths are the system's GBK paths, Windows-style or native; a
// program named "X.exe" that is not on disk as such is the program "X".
// Tests install a recording shell: requests are recorded and nothing runs.
// Any thread.
#pragma once

#include <functional>
#include <mutex>
#include <vector>

#include "platform/ui/String.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

#define SE_ERR_FNF 2
#define SE_ERR_PNF 3
#define SE_ERR_ACCESSDENIED 5
#define SE_ERR_NOASSOC 31

namespace plat::ui {

struct ShellRequest {
  enum Kind { Url, Folder, Program, Document };
  Kind kind = Url;
  CString verb;
  CString file;
  CString parameters;
  CString directory;
  int show = SW_SHOWNORMAL;
  std::string target;             // the address, or the native UTF-8 path
  std::vector<std::string> args;  // the parameters split as a command line, UTF-8
  // "NAME=value" entries a started program gets on top of ours, UTF-8.
  std::vector<std::string> environment;
};

// Installs a hook that gets every request instead of the desktop (null: run
// for real); the hook's result is whether the request "ran".
void SetShellHook(std::function<bool(const ShellRequest&)> hook);

// Records every request for its lifetime; each succeeds.
class RecordingShell {
 public:
  RecordingShell();
  ~RecordingShell();
  std::vector<ShellRequest> Requests() const;
  // Programs asked for through ShellExecuteEx are also started for real
  // (recorded first), so a test can wait on what its setup program does.
  void RunPrograms(bool run);

 private:
  mutable std::mutex mu_;
  std::vector<ShellRequest> requests_;
};

// Whether the installed hook wants programs started through ShellExecuteEx
// run for real as well.
bool ShellRunsPrograms();

// Splits a command line as Windows does: blanks separate,
// double quotes group, \" is a quote.
std::vector<std::string> SplitCommandLine(const std::string& line);

// What a person is told of a failed ShellExecute: the text of its error code
// (0 or an SE_ERR_ code), or "Unknown Error (N) occurred.".
std::string ShellErrorText(int code);

}  // namespace plat::ui

// Greater than 32 on success, else an SE_ERR_ code (as a handle value).
HINSTANCE ShellExecute(HWND hwnd, LPCTSTR lpOperation, LPCTSTR lpFile, LPCTSTR lpParameters, LPCTSTR lpDirectory,
                       INT nShowCmd);

#define SEE_MASK_DEFAULT 0x00000000
#define SEE_MASK_NOCLOSEPROCESS 0x00000040

// What ShellExecuteEx is asked and answers: hInstApp as ShellExecute's result;
// with SEE_MASK_NOCLOSEPROCESS, hProcess the started program's process for
// WaitForShellProcess (null when nothing was started or nothing is to wait on).
struct SHELLEXECUTEINFO {
  DWORD cbSize = sizeof(SHELLEXECUTEINFO);
  ULONG fMask = SEE_MASK_DEFAULT;
  HWND hwnd = nullptr;
  LPCTSTR lpVerb = nullptr;
  LPCTSTR lpFile = nullptr;
  LPCTSTR lpParameters = nullptr;
  LPCTSTR lpDirectory = nullptr;
  int nShow = SW_SHOWNORMAL;
  HINSTANCE hInstApp = nullptr;
  HANDLE hProcess = nullptr;
};
typedef SHELLEXECUTEINFO* LPSHELLEXECUTEINFO;

// ShellExecute that can hand back the program's process: FALSE when the
// request failed (hInstApp tells why). Only a program has a process; a
// document or address opened by the desktop gives none.
BOOL ShellExecuteEx(LPSHELLEXECUTEINFO info);
// Waits, without limit, for a process of ShellExecuteEx to end and releases
// it; null returns at once. Any thread but the UI thread, which would freeze.
void WaitForShellProcess(HANDLE process);
// Releases a process of ShellExecuteEx without waiting (it is reaped when it
// ends); null does nothing.
void CloseShellProcess(HANDLE process);

// Starts the program `lpFile` with `args` (GBK) as its arguments, each one
// passed as it is: no command line is made or split, so an argument may hold
// blanks and quotes. Results as ShellExecute's; a file that is not a program
// gives SE_ERR_NOASSOC. `environment` ("NAME=value", GBK) is added to the
// program's environment: a text that only the user may read goes there, as
// every local user can read a program's arguments.
HINSTANCE ShellExecuteArgs(HWND hwnd, LPCTSTR lpFile, const std::vector<std::string>& args, LPCTSTR lpDirectory,
                           INT nShowCmd, const std::vector<std::string>& environment = {});
