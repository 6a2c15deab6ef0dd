// The notification-area icon of a window: Shell_NotifyIcon adds, changes and
// removes it; clicks come back to the window as its callback message
// (wParam = icon id, lParam = WM_LBUTTONUP, WM_LBUTTONDBLCLK, WM_RBUTTONUP).
// Where the desktop has no tray the icon is kept but not shown, and every
// call behaves as it would with a tray. UI thread.
#pragma once

#include "platform/ui/Wnd.h"

#define NIM_ADD 0x00000000
#define NIM_MODIFY 0x00000001
#define NIM_DELETE 0x00000002
#define NIF_MESSAGE 0x00000001
#define NIF_ICON 0x00000002
#define NIF_TIP 0x00000004

struct NOTIFYICONDATA {
  DWORD cbSize = sizeof(NOTIFYICONDATA);
  HWND hWnd = nullptr;
  UINT uID = 0;
  UINT uFlags = 0;
  UINT uCallbackMessage = 0;
  HICON hIcon = nullptr;
  char szTip[128] = {};
};
typedef NOTIFYICONDATA* PNOTIFYICONDATA;

// FALSE for NIM_ADD of an icon that exists, for NIM_MODIFY / NIM_DELETE of
// one that does not, and for a dead window.
BOOL Shell_NotifyIcon(DWORD dwMessage, PNOTIFYICONDATA lpData);

namespace plat::ui {
// The current state of an icon (tests); false when it does not exist.
bool GetTrayIcon(HWND hWnd, UINT uID, NOTIFYICONDATA* out);
// What a click on the icon does (tests): posts the callback message.
bool ClickTrayIcon(HWND hWnd, UINT uID, UINT mouseMessage);
}  // namespace plat::ui
