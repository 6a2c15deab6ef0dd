// Keyboard and mouse state, mouse capture and tracking, the caret, hot keys
// and flashing, by the names the windows call them. The messages themselves
// (WM_KEYDOWN, WM_CHAR, WM_MOUSEWHEEL, WM_CONTEXTMENU, WM_SETCURSOR,
// WM_NCHITTEST, WM_SYSCOMMAND ...) reach CWnd's handlers; keys and mouse
// messages pass PreTranslateMessage first. UI thread unless said otherwise.
#pragma once

#include <vector>

#include "platform/ui/Geometry.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

class CBitmap;

struct MINMAXINFO {
  POINT ptReserved;
  POINT ptMaxSize;
  POINT ptMaxPosition;
  POINT ptMinTrackSize;
  POINT ptMaxTrackSize;
};
typedef MINMAXINFO* LPMINMAXINFO;

struct TRACKMOUSEEVENT {
  DWORD cbSize = sizeof(TRACKMOUSEEVENT);
  DWORD dwFlags = 0;
  HWND hwndTrack = nullptr;
  DWORD dwHoverTime = HOVER_DEFAULT;
};
typedef TRACKMOUSEEVENT* LPTRACKMOUSEEVENT;

// The state of a key as of the message being handled: the high bit (the
// result is negative) while it is down, the low bit for a toggle key that is on.
SHORT GetKeyState(int nVirtKey);
// The state now; the high bit while it is down. Any thread.
SHORT GetAsyncKeyState(int vKey);

// Mouse messages go to the capturing window wherever the mouse is, until
// ReleaseCapture; the window that loses the capture gets WM_CAPTURECHANGED.
HWND SetCapture(HWND hWnd);
BOOL ReleaseCapture();
HWND GetCapture();

// TME_LEAVE: one WM_MOUSELEAVE when the mouse next leaves the window;
// TME_CANCEL withdraws the request.
BOOL TrackMouseEvent(LPTRACKMOUSEEVENT lpEventTrack);

// The caret: one per program, owned by one window, blinking at its position.
BOOL CreateCaret(HWND hWnd, HBITMAP hBitmap, int nWidth, int nHeight);
BOOL DestroyCaret();
BOOL ShowCaret(HWND hWnd);
BOOL HideCaret(HWND hWnd);
BOOL SetCaretPos(int x, int y);
BOOL GetCaretPos(LPPOINT lpPoint);
UINT GetCaretBlinkTime();

// Hot keys work while the program has the keyboard: the combination posts
// WM_HOTKEY(id, MAKELPARAM(modifiers, key)) to the window instead of acting as
// a key. FALSE when the combination is taken.
BOOL RegisterHotKey(HWND hWnd, int id, UINT fsModifiers, UINT vk);
BOOL UnregisterHotKey(HWND hWnd, int id);

// Draws attention to a window (the task bar flashes). Returns whether the
// window was active.
BOOL FlashWindow(HWND hWnd, BOOL bInvert);

HWND GetActiveWindow();
HWND GetForegroundWindow();
BOOL GetCursorPos(LPPOINT lpPoint);
BOOL SetCursorPos(int x, int y);

namespace plat::ui {
// Test view of the caret and of the windows flashed so far.
bool CaretShownForTests();
std::vector<HWND> FlashedWindowsForTests();
}  // namespace plat::ui
