// The zoom a window shows when it goes to or comes from a place on the
// screen (the notification area, a caption): an outline that travels from
// one rectangle to the other and is gone after a moment. Nothing is drawn
// where there is no real display. UI thread only.
#pragma once

#include <functional>

#include "platform/wintypes.h"

// How the outline looks: the window's caption.
constexpr int IDANI_CAPTION = 3;

// Starts the outline from `from` to `to` (screen coordinates); the call does
// not wait for it. False when a rectangle is missing.
BOOL DrawAnimatedRects(HWND hwnd, int idAni, const RECT* from, const RECT* to);

namespace plat::ui {
// Every call is reported here too (null: none). For tests.
using AnimatedRectsObserver = std::function<void(HWND hwnd, int idAni, const RECT& from, const RECT& to)>;
void SetAnimatedRectsObserver(AnimatedRectsObserver observer);
}  // namespace plat::ui
