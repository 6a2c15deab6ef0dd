// The plain C functions a game module exports, as the lobby and the game host
// call them: the lobby draws desks, chairs and players of its room views
// through the first ten, the skinned message box dresses itself through the
// last two, and the game host opens the game with CreateGameDesk. Each is
// looked up by its name; the caller removes the arguments. Rectangles are in
// the view's logical coordinates; texts "by value" are the kit's strings.
//
// Called on the caller's UI thread.
#pragma once

#include "platform/ui/String.h"
#include "platform/wintypes.h"

class CBitmap;
class CDC;

namespace tavolex {

// Export names.
inline constexpr char kGetChairRect[] = "GetChairRect";
inline constexpr char kGetGameDeskRect[] = "GetGameDeskRect";
inline constexpr char kDrawChair[] = "DrawChair";
inline constexpr char kDrawDeskPlayerInfo[] = "DrawDeskPlayerInfo";
inline constexpr char kDrawLobbyAllDesk[] = "DrawLobbyAllDesk";
inline constexpr char kDrawLobbyDesk[] = "DrawLobbyDesk";
inline constexpr char kDrawUnNormalDesk[] = "DrawUnNormalDesk";
inline constexpr char kDrawAntiChair[] = "DrawAntiChair";
inline constexpr char kDrawAntiCheating[] = "DrawAntiCheating";
inline constexpr char kDrawAntiCheatingTip[] = "DrawAntiCheatingTip";
inline constexpr char kLoadMessageBitmap[] = "LoadMessageBitmap";
inline constexpr char kGetFilePath[] = "GetFilePath";
inline constexpr char kCreateGameDesk[] = "CreateGameDesk";

// The chair's rectangle relative to the desk's origin; mode 0 the desk grid,
// 1 the anti-cheat view.
using GetChairRectFn = RECT* (*)(DWORD* chair, int mode);
// The desk's rectangle (its size is the desk's size); called with an empty
// rectangle and 0.
using GetGameDeskRectFn = RECT (*)(RECT empty, int zero);
// An empty chair at the desk origin (x, y).
using DrawChairFn = void (*)(CDC* dc, int* x, int* y, BYTE* chair, int zero);
// A seated player's texts in his chair's rectangle.
using DrawDeskPlayerInfoFn = void (*)(CDC* dc, RECT* chairRect, int chair, int originX, int originY, CString value,
                                      CString nickname, COLORREF colour, int antiCheat);
// One desk of the grid.
using DrawLobbyAllDeskFn = void (*)(CDC* dc, RECT cell, int playing, RECT client, BYTE* desk);
// The big desk; stores the join button's place in x and y.
using DrawLobbyDeskFn = void (*)(CDC* dc, RECT client, int* x, int* y);
// A private desk.
using DrawUnNormalDeskFn = void (*)(CDC* dc, int* flag, RECT* cell, DWORD* minRounds, DWORD* chipValue,
                                    CString* text, SIZE* deskSize);
// An empty chair of the anti-cheat view.
using DrawAntiChairFn = void (*)(CDC* dc, RECT client, BYTE* chair);
// The anti-cheat background.
using DrawAntiCheatingFn = void (*)(CDC* dc, RECT* client, int playing, int* players);
// The anti-cheat tip.
using DrawAntiCheatingTipFn = void (*)(CDC* dc, RECT* client, CString tip, int* kind, int* countdown);
// Attaches frame piece 1 to 9 of the game's message box; true on success.
using LoadMessageBitmapFn = bool (*)(CBitmap* bitmap, int piece);
// Writes the game's skin folder, ending with a separator, into a 1024-byte buffer.
using GetFilePathFn = void (*)(char* buffer);
// Opens the game over the desk state; FALSE when it cannot. The game's desk
// connects itself and ends the host's loop when the game is over.
using CreateGameDeskFn = BOOL (*)(const BYTE* state, DWORD size);

}  // namespace tavolex
