// The tool tip's messages: controls relay their mouse messages to it and
// replace a tool's text through it.
#pragma once

#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

#ifndef TTM_ACTIVATE
#define TTM_ACTIVATE (WM_USER + 1)
#define TTM_RELAYEVENT (WM_USER + 7)
#define TTM_UPDATETIPTEXT (WM_USER + 12)
#define TTM_SETMAXTIPWIDTH (WM_USER + 24)
#endif
#ifndef TTM_SETTIPTEXTCOLOR
#define TTM_ADDTOOL (WM_USER + 4)
#define TTM_NEWTOOLRECT (WM_USER + 6)
#define TTM_SETTIPTEXTCOLOR (WM_USER + 20)
#endif

struct TOOLINFO {
  UINT cbSize = sizeof(TOOLINFO);
  UINT uFlags = 0;
  HWND hwnd = nullptr;
  UINT_PTR uId = 0;
  RECT rect{0, 0, 0, 0};
  HINSTANCE hinst = nullptr;
  LPSTR lpszText = nullptr;
  LPARAM lParam = 0;
};
