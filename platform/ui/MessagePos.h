// Where the last mouse message the kit delivered happened, as a window that
// answers a notification reads it. UI thread.
#pragma once

#include "platform/wintypes.h"

// The screen position of the last mouse message, x in the low and y in the
// high 16 bits (signed, as GET_X_LPARAM reads them).
DWORD GetMessagePos();
// Set by the kit's mouse input before it delivers a message.
void SetMessagePos(int x, int y);
