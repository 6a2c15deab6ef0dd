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

 private:
  mutable std::mutex mu_;
  std::vector<ShellRequest> requests_;
};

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

// Starts the program `lpFile` with `args` (GBK) as its arguments, each one
// passed as it is: no command line is made or split, so an argument may hold
// blanks and quotes. Results as ShellExecute's; a file that is not a program
// gives SE_ERR_NOASSOC. `environment` ("NAME=value", GBK) is added to the
// program's environment: a text that only the user may read goes there, as
// every local user can read a program's arguments.
HINSTANCE ShellExecuteArgs(HWND hwnd, LPCTSTR lpFile, const std::vector<std::string>& args, LPCTSTR lpDirectory,
                           INT nShowCmd, const std::vector<std::string>& environment = {});
