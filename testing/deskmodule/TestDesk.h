// "TestDesk", a game module for the lobby's drawing tests (not a game: it has
// no CreateGameDesk). It exports the twelve functions the lobby's room views
// and the skinned message box call, draws each thing as a plain rectangle of
// a known colour at the fixed geometry below, and records every call, so a
// test can check both the pixels of a view and what the view asked for.
// Variants of the same source lack DrawDeskPlayerInfo or DrawLobbyDesk.
//
// The module lives in bin/TestDesk/libTestDesk.so (variants beside it in
// bin/TestDeskNoInfo and bin/TestDeskNoLobbyDesk). Calls come on the loading
// thread.
#pragma once

#include "platform/wintypes.h"

namespace testdesk {

// The desk: its rectangle from GetGameDeskRect.
constexpr int kDeskWidth = 160;
constexpr int kDeskHeight = 120;
// Chair n (0-3, around the desk) relative to the desk's origin, 24 square.
constexpr int kChairSize = 24;
constexpr int kChairX[4] = {68, 136, 68, 0};
constexpr int kChairY[4] = {0, 48, 96, 48};
// Anti-cheat mode's chairs: a row at the bottom.
constexpr int kAntiChairY = 200;
constexpr int kAntiChairStep = 40;
// The big desk and the join button's place it reports.
constexpr int kLobbyDeskWidth = 300;
constexpr int kLobbyDeskHeight = 200;
constexpr int kJoinX = 130;
constexpr int kJoinY = 210;

// Colours (COLORREF 0x00BBGGRR) of what is drawn.
constexpr COLORREF kDeskColour = 0x00206040;       // a desk of the grid
constexpr COLORREF kPlayingDeskColour = 0x00202080; // a desk whose game runs
constexpr COLORREF kChairColour = 0x00A06020;      // an empty chair
constexpr COLORREF kPrivateDeskColour = 0x00808000;
constexpr COLORREF kLobbyDeskColour = 0x00305070;
constexpr COLORREF kAntiColour = 0x00404040;
constexpr COLORREF kTipColour = 0x0000C0C0;
constexpr COLORREF kFramePieceColour = 0x00C02020;

// The recorded calls, one line each ("DrawChair 10 20 3"; DrawLobbyAllDesk
// gives the cell's four sides, the playing flag, the picture rectangle's four
// sides and the desk index), newline-ended; exported as TestDeskCalls /
// TestDeskClearCalls.
using TestDeskCallsFn = const char* (*)();
using TestDeskClearCallsFn = void (*)();
// Changes the size GetGameDeskRect answers (until the module is unloaded);
// exported as TestDeskSetDeskSize.
using TestDeskSetDeskSizeFn = void (*)(int width, int height);

}  // namespace testdesk
