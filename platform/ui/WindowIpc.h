// Windows of other programs. A program makes its windows of a class findable
// by registering the class: it then listens on a per-user local socket for
// that class (one per class and process, in a private folder of the user),
// which answers who has windows of the class (class, title, process id,
// visibility) and delivers posted and sent messages to them, WM_COPYDATA with
// its bytes. FindWindow looks in this process first, then asks the sockets.
// A handle of another program's window works with ::PostMessage, ::SendMessage,
// ::SendMessageTimeout and ::IsWindow. The listening side runs on the UI
// thread; the asking side may be any thread.
#pragma once

#include <string>
#include <vector>

#include "platform/ui/Wnd.h"

typedef WORD ATOM;

// Starts listening for `lpszClassName`; 0 when the socket cannot be made.
// Registering a class twice returns the same atom.
ATOM RegisterWindowClass(LPCTSTR lpszClassName);
BOOL UnregisterClass(LPCTSTR lpszClassName, HINSTANCE hInstance = nullptr);
// Top-level windows only; a null class or title matches any. Names compare
// without regard to ASCII case. Null when nothing matches.
HWND FindWindow(LPCTSTR lpClassName, LPCTSTR lpWindowName);
// The process of a window (this process for its own windows); 0 for a dead handle.
DWORD GetWindowThreadProcessId(HWND hWnd, LPDWORD lpdwProcessId);

// One top-level window of a class, in this program or another.
struct ClassWindowInfo {
  HWND hWnd = nullptr;
  std::string title;  // GBK
  DWORD processId = 0;
  bool visible = false;
};
// Every top-level window of the class (compared without regard to ASCII
// case) across the user's programs, each once: this program's own (when
// called on the UI thread) first, then the others'.
std::vector<ClassWindowInfo> EnumClassWindows(LPCTSTR lpClassName);
// Every top-level window of the process `processId`, of any class its program
// registered, each once; this program's own when called on the UI thread.
std::vector<ClassWindowInfo> EnumProcessWindows(DWORD processId);

namespace plat::ui {
// The folder of the class sockets ($XDG_RUNTIME_DIR/talvo-wnd, else
// /tmp/talvo-wnd-<uid>), created private to the user.
std::string WindowSocketFolder();
}  // namespace plat::ui
