// The notifications a slider sends its parent besides WM_HSCROLL/WM_VSCROLL
// and NM_CUSTOMDRAW: letting go of the mouse after a drag or a click on the
// channel reports NM_RELEASEDCAPTURE (offered to the control's own reflected
// handler first, then to the parent).
#pragma once

#include "platform/ui/WinConst.h"

#ifndef NM_RELEASEDCAPTURE
#define NM_RELEASEDCAPTURE (NM_FIRST - 16)
#endif

// The scroll codes of a slider's steps that WinConst.h leaves out: a page
// either way, and the ends.
#ifndef TB_PAGEUP
#define TB_PAGEUP 2
#define TB_PAGEDOWN 3
#define TB_TOP 6
#define TB_BOTTOM 7
#endif
