// Talvo's own picture resources that the main window's controls use, and
// their registration in the program's resource table. The pictures are drawn
// at build time into the program folder's res/talvo/. UI thread.
#pragma once

#include "platform/wintypes.h"

// Cursors of the list bar.
constexpr UINT IDC_OUTBAR_FOLDER = 738;  // over a folder header
constexpr UINT IDC_OUTBAR_DRAG = 719;    // dragging an item
constexpr UINT IDC_OUTBAR_DROP = 708;    // dragging over another folder's header

// The main window's pictures: status pictures 112-115, menu icon strips 116,
// 118, 119 and 125, the status menu's marks 120-124 and 492, icons 184
// (blank) and 193 (system message); their numbers are named in
// client/mainwnd/MainRoomIds.h and client/mainwnd/MainRoomMenu.cpp.

// Puts the files of these resources into the program's table (idempotent).
// False when the program folder's path cannot be written as GBK.
bool RegisterTalvoResources();
