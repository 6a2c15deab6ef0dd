// The notifications a slider sends its parent besides WM_HSCROLL/WM_VSCROLL
// and NM_CUSTOMDRAW: letting go of the mouse after a drag or a click on the
// channel reports NM_RELEASEDCAPTURE (offered to the control's own reflected
// handler first, then to the parent).
#pragma once

#include "platform/ui/WinConst.h"

#ifndef NM_RELEASEDCAPTURE
#define NM_RELEASEDCAPTURE (NM_FIRST - 16)
#endif
