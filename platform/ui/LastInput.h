// When the user last gave input, as the screen's own idle counter tells it
// (X11: the screen-saver extension), else as this program saw it (the last
// key or mouse event any of its windows received). UI thread.
#pragma once

#include <optional>

#include "platform/wintypes.h"

struct LASTINPUTINFO {
  UINT cbSize = sizeof(LASTINPUTINFO);
  DWORD dwTime = 0;  // GetTickCount() at the last input
};
typedef LASTINPUTINFO* PLASTINPUTINFO;

// FALSE for a null or wrongly sized record.
BOOL GetLastInputInfo(PLASTINPUTINFO plii);

namespace plat::ui {
// Tests: the tick GetLastInputInfo reports from now on (nullopt: the real one).
void SetLastInputTickForTest(std::optional<DWORD> tick);
}  // namespace plat::ui
