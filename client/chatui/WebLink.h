// Link targets of the notice windows come from server notices and from
// plug-ins: only web addresses are handed to the desktop's URL opener, never
// a program or a local file. UI thread.
#pragma once

#include "platform/wintypes.h"

// True for a target that starts with "http://" or "https://" (any case).
bool IsWebAddress(LPCTSTR target);

// Opens a web address maximised through the shell's "open" verb; anything
// else is not opened. True when the shell took it.
bool OpenWebAddress(LPCTSTR target);
