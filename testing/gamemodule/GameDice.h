// "GameDice", the sample game module built on Tablekit the way an outside
// game is: the four-chair dice game "掷骰子" (its desk, its window and its
// result dialog) and the plain C functions the lobby's room views and the
// skinned message box call. It lies in bin/GameDice/libGameDice.so with its
// configuration GameDice/GameDice.ini, as a game's module lies in its folder.
//
// Everything runs on the game's (or the lobby's) UI thread.
#pragma once

#include "platform/wintypes.h"

namespace gamedice {

// The game's name, its window's title before " >> " and the own name.
inline constexpr char kGameName[] = "掷骰子";
constexpr int kChairs = 4;

// The move the own player sends when he throws (u32 value 1-6 at +4), and the
// notice of a throw at the desk (u32 chair at +4, u32 value at +8).
constexpr WORD MSG_DICE_MOVE = 0x2310;
constexpr int kDiceMoveSize = 8;
constexpr WORD MSG_DICE_MOVE_NOTICE = 0x3310;
constexpr int kDiceMoveNoticeSize = 12;

// ---- the table window, in desk coordinates ----
// The chair areas by relative position (0 the own chair at the bottom, then
// rising chair numbers to the right, the top and the left).
constexpr int kAreaWidth = 160;
constexpr int kAreaHeight = 110;
constexpr int kAreaX[kChairs] = {208, 400, 208, 16};
constexpr int kAreaY[kChairs] = {420, 200, 16, 200};
// Inside an area: the name's line, the die, the ready line.
constexpr int kNameX = 10;
constexpr int kNameY = 8;
constexpr int kAreaDieX = 96;
constexpr int kAreaDieY = 40;
constexpr int kAreaDieSize = 48;
constexpr int kReadyLineY = 84;
// The own die (thrown by a click) and the "准备" area.
constexpr RECT kOwnDie = {248, 220, 328, 300};
constexpr RECT kReadyArea = {238, 340, 338, 380};

// In a skin that shows every seat in a panel of its own, the panels lie in
// the desk's corners, this far from its edges: a chair's panel in the corner
// after its area, going round (the own one bottom left).
constexpr int kPanelMargin = 4;

constexpr COLORREF kAreaColour = RGB(20, 60, 32);
constexpr COLORREF kAreaBorder = RGB(220, 200, 120);
constexpr COLORREF kDieColour = RGB(250, 250, 245);
constexpr COLORREF kNoDieColour = RGB(150, 150, 150);
constexpr COLORREF kPipColour = RGB(20, 20, 20);
constexpr COLORREF kOwnDieFrame = RGB(255, 200, 0);
constexpr COLORREF kReadyColour = RGB(200, 110, 30);
constexpr COLORREF kReadyOffColour = RGB(110, 90, 70);

// ---- the lobby's drawing, relative to a desk's origin ----
constexpr int kDeskWidth = 200;
constexpr int kDeskHeight = 160;
constexpr int kChairSize = 40;
constexpr RECT kChairRect[kChairs] = {{80, 0, 120, 40}, {160, 60, 200, 100}, {80, 120, 120, 160}, {0, 60, 40, 100}};
constexpr RECT kTableRect = {46, 44, 154, 116};
constexpr COLORREF kTableColour = RGB(30, 110, 60);
constexpr COLORREF kPlayingTableColour = RGB(150, 50, 40);
constexpr COLORREF kChairColour = RGB(140, 90, 40);
// The big desk of a room's single-desk view and the join button below it.
constexpr int kBigDeskWidth = 300;
constexpr int kBigDeskHeight = 200;
constexpr COLORREF kAntiColour = RGB(40, 50, 70);

// The skin folder the module gives (Tablekit's default skin).
inline constexpr char kSkinFolder[] = "Share/image/BaseGame/Skin1/";

// The winner of a round: the highest value, the lower chair on a tie; -1 when
// no chair has a value. values[c] is 0 for a chair without a throw.
int Winner(const int values[kChairs]);

}  // namespace gamedice
