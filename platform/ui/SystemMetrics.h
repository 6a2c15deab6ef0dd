// Sizes of the window furniture, system colours, the screen and its work area,
// as the windows ask for them. The furniture sizes and colours are fixed (the
// classic desktop the windows were laid out for), so layouts and renderings do
// not depend on the desktop theme; the screen and work area come from the
// primary QScreen, or from the test hook. Any thread.
#pragma once

#include "platform/ui/Geometry.h"
#include "platform/ui/WinConst.h"
#include "platform/wintypes.h"

int GetSystemMetrics(int nIndex);
COLORREF GetSysColor(int nIndex);
// A brush of the colour, owned by the kit (deleting it does nothing).
HBRUSH GetSysColorBrush(int nIndex);
// SPI_GETWORKAREA fills the RECT at pvParam; other actions answer FALSE.
BOOL SystemParametersInfo(UINT uiAction, UINT uiParam, LPVOID pvParam, UINT fWinIni);

namespace plat::ui {
// Replaces the screen and work area the kit reports (null: the real ones
// again). For tests.
void SetScreenForTests(const RECT* screen, const RECT* workArea);
}  // namespace plat::ui
