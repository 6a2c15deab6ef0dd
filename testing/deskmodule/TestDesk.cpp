/*
 * Answers the lobby's geometry questions and paints solid rectangles, first adding a line with the
 * call's name, and often its arguments, to one shared text log. Null pointers are accepted: a
 * missing device context skips the painting, and missing values are logged as a default such as 0
 * or -1. The log, the chair rectangle and the desk size are plain globals without a lock, so calls
 * must come from one thread at a time.
 */
#include "testing/deskmodule/TestDesk.h"

#include <QImage>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <string>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/String.h"

// C linkage keeps the names unmangled, so GetProcAddress finds them by their plain spelling.
#define TESTDESK_EXPORT extern "C" __attribute__((visibility("default")))

using namespace testdesk;

namespace {

std::string g_calls;
// GetChairRect returns a pointer to this, so a result holds until the next call overwrites it.
RECT g_chair;
int g_deskWidth = kDeskWidth;
int g_deskHeight = kDeskHeight;

void Record(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Record(const char* format, ...) {
  // Longer lines are cut to 511 characters, and the newline is added afterwards, so a cut line
  // still ends properly.
  char line[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(line, sizeof line, format, args);
  va_end(args);
  g_calls += line;
  g_calls += '\n';
}

}  // namespace

// The pointer is into the live log: copy the text before another call records or clears.
TESTDESK_EXPORT const char* TestDeskCalls() { return g_calls.c_str(); }
TESTDESK_EXPORT void TestDeskClearCalls() { g_calls.clear(); }
TESTDESK_EXPORT void TestDeskSetDeskSize(int width, int height) {
  g_deskWidth = width;
  g_deskHeight = height;
}

TESTDESK_EXPORT RECT* GetChairRect(DWORD* chair, int mode) {
  const DWORD c = chair ? *chair : 0;
  Record("GetChairRect %lu %d", static_cast<unsigned long>(c), mode);
  // In this mode the chair number isn't wrapped: chair 2 gives left 80, top 200, right 104, bottom
  // 224.
  if (mode == 1) {
    g_chair = {static_cast<LONG>(c * kAntiChairStep), kAntiChairY, static_cast<LONG>(c * kAntiChairStep + kChairSize),
               kAntiChairY + kChairSize};
  } else {
    // Numbers above 3 wrap round the desk, so chair 5 gets chair 1's place, 136, 48 to 160, 72.
    const int i = static_cast<int>(c % 4);
    g_chair = {kChairX[i], kChairY[i], kChairX[i] + kChairSize, kChairY[i] + kChairSize};
  }
  return &g_chair;
}

TESTDESK_EXPORT RECT GetGameDeskRect(RECT, int) {
  Record("GetGameDeskRect");
  // The size set by TestDeskSetDeskSize changes this answer alone; the painting below keeps the
  // constant size.
  return RECT{0, 0, g_deskWidth, g_deskHeight};
}

TESTDESK_EXPORT void DrawChair(CDC* dc, int* x, int* y, BYTE* chair, int) {
  // The wrapped number picks the place to paint, while the log shows the number as it was passed.
  const int cx = x ? *x : 0, cy = y ? *y : 0, c = chair ? *chair % 4 : 0;
  Record("DrawChair %d %d %d", cx, cy, chair ? *chair : 0);
  if (dc) dc->FillSolidRect(cx + kChairX[c], cy + kChairY[c], kChairSize, kChairSize, kChairColour);
}

#ifndef TESTDESK_NO_PLAYER_INFO
TESTDESK_EXPORT void DrawDeskPlayerInfo(CDC* dc, RECT* chairRect, int chair, int originX, int originY, CString value,
                                        CString nickname, COLORREF colour, int antiCheat) {
  Record("DrawDeskPlayerInfo %d %d %d %s %s %06lX %d", chair, originX, originY, static_cast<const char*>(value),
         static_cast<const char*>(nickname), static_cast<unsigned long>(colour), antiCheat);
  // A strip four pixels high directly under the chair shows the colour the caller asked for.
  if (dc && chairRect) dc->FillSolidRect(chairRect->left, chairRect->bottom, kChairSize, 4, colour);
}
#endif

TESTDESK_EXPORT void DrawLobbyAllDesk(CDC* dc, RECT cell, int playing, RECT client, BYTE* desk) {
  Record("DrawLobbyAllDesk %ld %ld %ld %ld %d %ld %ld %ld %ld %d", static_cast<long>(cell.left),
         static_cast<long>(cell.top), static_cast<long>(cell.right), static_cast<long>(cell.bottom), playing,
         static_cast<long>(client.left), static_cast<long>(client.top), static_cast<long>(client.right),
         static_cast<long>(client.bottom), desk ? *desk : -1);
  // Only the cell's top left corner matters for the painting; its right and bottom sides are just
  // logged.
  if (dc) dc->FillSolidRect(cell.left, cell.top, kDeskWidth, kDeskHeight, playing ? kPlayingDeskColour : kDeskColour);
}

#ifndef TESTDESK_NO_LOBBY_DESK
TESTDESK_EXPORT void DrawLobbyDesk(CDC* dc, RECT client, int* x, int* y) {
  // Logs width and height, not the four sides, so a moved rectangle of the same size gives the
  // same line.
  Record("DrawLobbyDesk %ld %ld", static_cast<long>(client.right - client.left),
         static_cast<long>(client.bottom - client.top));
  if (dc) dc->FillSolidRect(client.left, client.top, kLobbyDeskWidth, kLobbyDeskHeight, kLobbyDeskColour);
  // The join position is reported even without a device context.
  if (x) *x = kJoinX;
  if (y) *y = kJoinY;
}
#endif

TESTDESK_EXPORT void DrawUnNormalDesk(CDC* dc, int* flag, RECT* cell, DWORD* minRounds, DWORD* chipValue,
                                      CString* text, SIZE* deskSize) {
  Record("DrawUnNormalDesk %d %lu %lu %s", flag ? *flag : -1, minRounds ? static_cast<unsigned long>(*minRounds) : 0,
         chipValue ? static_cast<unsigned long>(*chipValue) : 0, text ? static_cast<const char*>(*text) : "");
  // The return size below is filled in whether or not anything is painted.
  if (dc && cell) dc->FillSolidRect(cell->left, cell->top, kDeskWidth, kDeskHeight, kPrivateDeskColour);
  if (deskSize) *deskSize = SIZE{kDeskWidth, kDeskHeight};
}

TESTDESK_EXPORT void DrawAntiChair(CDC* dc, RECT client, BYTE* chair) {
  const int c = chair ? *chair : 0;
  Record("DrawAntiChair %d", c);
  // Relative to the client rectangle, unlike GetChairRect: with left 10, chair 2 starts at 10 + 2
  // * 40 = 90.
  if (dc) dc->FillSolidRect(client.left + c * kAntiChairStep, client.top + kAntiChairY, kChairSize, kChairSize,
                            kChairColour);
}

TESTDESK_EXPORT void DrawAntiCheating(CDC* dc, RECT* client, int playing, int* players) {
  Record("DrawAntiCheating %d %d", playing, players ? *players : -1);
  if (dc && client) dc->FillSolidRect(client, kAntiColour);
}

TESTDESK_EXPORT void DrawAntiCheatingTip(CDC* dc, RECT* client, CString tip, int* kind, int* countdown) {
  Record("DrawAntiCheatingTip %s %d %d", static_cast<const char*>(tip), kind ? *kind : -1,
         countdown ? *countdown : -1);
  if (dc && client) dc->FillSolidRect(client->left, client->top, 40, 10, kTipColour);
}

TESTDESK_EXPORT bool LoadMessageBitmap(CBitmap* bitmap, int piece) {
  Record("LoadMessageBitmap %d", piece);
  // The nine frame pieces are numbered from 1; other numbers and a null bitmap fail, but are
  // logged first.
  if (!bitmap || piece < 1 || piece > 9) return false;
  QImage img(8, 8, QImage::Format_RGB32);
  // The colour is split into its parts because COLORREF keeps red in the low byte, unlike QColor's
  // packed form.
  img.fill(QColor(GetRValue(kFramePieceColour), GetGValue(kFramePieceColour), GetBValue(kFramePieceColour)));
  return bitmap->Attach(plat::ui::BitmapFromImage(img)) != FALSE;
}

TESTDESK_EXPORT void GetFilePath(char* buffer) {
  Record("GetFilePath");
  // Writes ten bytes with the ending NUL, which the caller's buffer must hold.
  if (buffer) std::strcpy(buffer, "TestDesk/");
}
