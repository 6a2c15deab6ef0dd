// The clipboard: text (CF_TEXT, the system's GBK bytes) and pictures
// (CF_BITMAP), shared with the desktop through Qt's clipboard. The clipboard
// is opened by one window at a time, emptied before it is written, and closed
// after, so that two windows never interleave their writes. Handles given to SetClipboardData
// belong to the clipboard from then on (it copies and frees them at once);
// handles from GetClipboardData belong to it too and stay valid until the
// clipboard is closed or emptied.
// UI thread.
#pragma once

#include "platform/ui/GlobalMemory.h"
#include "platform/wintypes.h"

#define CF_TEXT 1
#define CF_BITMAP 2
#define CF_OEMTEXT 7
#define CF_DIB 8
#define CF_UNICODETEXT 13

// FALSE while another window has it open.
BOOL OpenClipboard(HWND hWndNewOwner);
BOOL CloseClipboard();
// Needs the clipboard open; drops what it held.
BOOL EmptyClipboard();
// CF_TEXT: an HGLOBAL of NUL-terminated GBK text; CF_BITMAP: an HBITMAP.
// Returns the handle on success (the clipboard now owns it), null on failure
// (the caller still owns it). Needs the clipboard open.
HANDLE SetClipboardData(UINT uFormat, HANDLE hMem);
// CF_TEXT: an HGLOBAL of GBK text with its NUL; CF_BITMAP: an HBITMAP. Null
// when the clipboard is not open or holds nothing of that format.
HANDLE GetClipboardData(UINT uFormat);
BOOL IsClipboardFormatAvailable(UINT format);
HWND GetOpenClipboardWindow();
