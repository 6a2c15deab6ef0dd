// Vernizo, the skin library: named items, each with keyed texts, images and
// colours, read from one skin file. The client starts it and loads the skin;
// Widgetry and the plug-ins query it. Every entry point keeps its export
// ordinal (in brackets below) because callers bind to those numbers.
//
// Threads: the UI thread only. Ownership: the library owns the skin; an item
// handle stays valid until it is released or another skin is loaded.
//
// A handle of 0 (no such item) is accepted everywhere: the call then leaves
// every output as it was and returns 0.
#pragma once

#include "platform/wintypes.h"

struct VZITEM__;
typedef VZITEM__* HVZITEM;

extern "C" {

// [1] Starts the library for the client module. Nonzero = ready.
int VernizoInit(HINSTANCE hClient, int reserved1, int reserved2, int reserved3);

// [3] Loads the skin file (a GBK path: the program folder followed by
// "\Vernizos\im.smf"), replacing the skin held. Nonzero = loaded; on failure
// the previous skin stays.
int VernizoLoadSkin(const char* skinFile);

// [16] The handle of an item, 0 when the skin has no item of that name.
HVZITEM VernizoGetItem(const char* itemName);

// [17] Releases a handle from VernizoGetItem.
int VernizoReleaseItem(HVZITEM item);

// [14] The skin takes over the window from its creation on; [15] gives it back
// (called when the window is destroyed).
int VernizoSkinWindow(HWND hWnd, int reserved);
int VernizoUnskinWindow(HWND hWnd);
// Whether the window is held by the skin now.
int VernizoIsWindowSkinned(HWND hWnd);

// [25] The colour stored under `key` ("SetColor" for the item's colour).
int VernizoGetColor(HVZITEM item, const char* key, COLORREF* color);

// [29] The text of `key`, at most *capacity bytes (never a half double-byte
// character) and a NUL after it: the buffer must hold *capacity + 1 bytes.
// *capacity is read only, so one variable serves a run of calls. A key the
// item lacks leaves the buffer as it was. Returns the length copied, 0 when
// nothing was written.
int VernizoGetText(HVZITEM item, const char* key, char* buffer, int* capacity);

// [30] The image of `key`: its kind, its rectangle {0, 0, width, height} and
// its nine-grid margins (left, top, right, bottom).
int VernizoGetImageInfo(HVZITEM item, const char* key, int* kind, RECT* image, RECT* margins);

// [52] Nonzero when an image of this kind must be drawn with
// VernizoDrawImageAlpha, zero for VernizoDrawImage.
int VernizoIsAlphaKind(int kind);

// [33] Copies the key's image stretched into the rectangle of the context.
// [34] The same, blended by the image's alpha channel.
int VernizoDrawImage(HVZITEM item, const char* key, HDC hdc, const RECT* rect);
int VernizoDrawImageAlpha(HVZITEM item, const char* key, HDC hdc, const RECT* rect);

}  // extern "C"

// Image kinds.
enum : int {
  VZ_IMAGE_OPAQUE = 0,  // no alpha channel: copied
  VZ_IMAGE_ALPHA = 1,   // per-pixel alpha: blended
};
