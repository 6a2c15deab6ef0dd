// Message numbers by name, for messages that several programs (or a program
// and the desktop shell) agree on by name rather than by number, such as
// "TaskbarCreated". Any thread.
#pragma once

#include "platform/wintypes.h"

// The same name (compared without regard to ASCII case) gives the same number
// in every program of the user: a number in 0xC000..0xFFFF derived from the
// name. 0 for an empty name.
UINT RegisterWindowMessage(LPCTSTR lpString);
