// Talvo's own picture resources that the main window's controls use, and
// their registration in the program's resource table. The pictures are drawn
// at build time into the program folder's res/talvo/. UI thread.
#pragma once

#include "platform/wintypes.h"

// Cursors of the list bar.
constexpr UINT IDC_OUTBAR_FOLDER = 738;  // over a folder header
constexpr UINT IDC_OUTBAR_DRAG = 719;    // dragging an item
constexpr UINT IDC_OUTBAR_DROP = 708;    // dragging over another folder's header

// Puts the files of these resources into the program's table (idempotent).
// False when the program folder's path cannot be written as GBK.
bool RegisterTalvoResources();
