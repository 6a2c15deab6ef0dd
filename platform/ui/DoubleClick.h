// The longest time between the two clicks of a double click, as the desktop
// sets it. Windows that must tell a single click from a double one wait this
// long before acting on the first. UI thread.
#pragma once

#include "platform/wintypes.h"

// In milliseconds.
UINT GetDoubleClickTime();
