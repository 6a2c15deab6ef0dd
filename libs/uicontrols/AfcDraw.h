// Widgetry's free drawing and sound functions: message boxes, transparent
// stretching, regions cut from bitmaps and the resource sounds. They keep no
// state; UI thread.
#pragma once

#include "libs/uicontrols/AtlImage.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

// A message box owned by `parent` (none when null) with the string `stringId`
// of `module`; returns the box's answer.
int AFCMessage(UINT stringId, HINSTANCE module, LPCTSTR caption, UINT type, HWND parent);
int AFCMessage(LPCTSTR text, LPCTSTR caption, UINT type, HWND parent);

// Stretches the source part into the target rectangle; target pixels stay
// where the stretched source has `transparent`. Leaves the target's
// background colour white. Returns true.
bool AFCStretchBlt(CDC* target, int x, int y, int width, int height, CDC* source, int srcX, int srcY,
                   int srcWidth, int srcHeight, COLORREF transparent);
bool AFCStretchImage(CDC* target, int x, int y, int width, int height, HBITMAP bitmap, int srcX, int srcY,
                     int srcWidth, int srcHeight, COLORREF transparent);
bool AFCStretchImage(CDC* target, int x, int y, int width, int height, ATL::CImage* image, int srcX, int srcY,
                     int srcWidth, int srcHeight, COLORREF transparent, bool flag);

// Plays the "WAVE" resource `name` of `module` asynchronously; false when it
// is missing or unreadable.
bool AFCPlaySound(HINSTANCE module, LPCTSTR name);

// The region of `bitmap` without the pixels whose red, green and blue lie in
// [colour, colour + tolerance] (each byte at most 255); null for a null bitmap.
HRGN AFCBmpToRgn(HBITMAP bitmap, COLORREF colour, COLORREF tolerance);

int AFCIsVistaOrWin7();
