// The module's plain C exports: CreateGameDesk, which the game host calls to
// open the game, and the twelve drawing functions of the lobby's room views
// and the skinned message box.
#include "testing/gamemodule/GameDice.h"

#include <QApplication>
#include <QImage>
#include <cstdio>
#include <cstring>

#include "include/tavolex/GameModule.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/String.h"
#include "platform/ui/WindowDriver.h"
#include "testing/gamemodule/DiceDesk.h"
#include "testing/gamemodule/DiceDlg.h"

#define GAMEDICE_EXPORT extern "C" __attribute__((visibility("default")))

using namespace gamedice;

namespace {

RECT g_chair;

// The frame pieces of the game's message box, 1 to 9 (corners, edges, middle).
constexpr COLORREF kFramePieces[9] = {RGB(90, 60, 30),   RGB(120, 80, 40), RGB(90, 60, 30),
                                      RGB(120, 80, 40),  RGB(245, 235, 210), RGB(120, 80, 40),
                                      RGB(90, 60, 30),   RGB(120, 80, 40), RGB(90, 60, 30)};

RECT Offset(const RECT& r, int x, int y) { return RECT{r.left + x, r.top + y, r.right + x, r.bottom + y}; }

// The lobby places a desk's chairs from a point 120 px left of its cell's
// middle and 5 px below its top; the table is drawn from the same point so
// that chairs and table line up whatever the cell's width.
POINT LobbyDeskOrigin(const RECT& cell) { return POINT{(cell.left + cell.right) / 2 - 120, cell.top + 5}; }

void DrawTable(CDC* dc, int x, int y, bool playing) {
  const RECT t = Offset(kTableRect, x, y);
  dc->FillSolidRect(&t, playing ? kPlayingTableColour : kTableColour);
  dc->Draw3dRect(&t, RGB(230, 220, 160), RGB(60, 40, 20));
}

void DrawCentredText(CDC* dc, const RECT& rc, const CString& text, COLORREF colour) {
  const int mode = dc->SetBkMode(TRANSPARENT);
  const COLORREF old = dc->SetTextColor(colour);
  RECT r = rc;
  dc->DrawText(text, &r, DT_CENTER | DT_VCENTER | DT_SINGLELINE);
  dc->SetTextColor(old);
  dc->SetBkMode(mode);
}

}  // namespace

// ---- the game ----

GAMEDICE_EXPORT BOOL CreateGameDesk(const BYTE* state, DWORD size) {
  if (!state || size == 0 || !QCoreApplication::instance()) return FALSE;
  // The host is no program of the window kit: the game starts the kit's
  // driver itself and keeps the loop running while only dialogs come and go.
  plat::ui::StartWindowDriverFromEnvironment();
  QApplication::setQuitOnLastWindowClosed(false);
  auto* desk = new CDiceDesk(const_cast<BYTE*>(state), static_cast<int>(size));
  if (!desk->IsStateValid()) {
    delete desk;
    return FALSE;
  }
  auto* dlg = new CDiceDlg(desk);
  dlg->SetGameName(kGameName);
  const BOOL connected = desk->Initialize(dlg);
  if (!connected || !dlg->GetSafeHwnd()) {
    delete desk;  // and the window bound to it
    return FALSE;
  }
  dlg->ShowWindow(SW_SHOW);
  return TRUE;
}

// ---- the lobby's drawing ----

GAMEDICE_EXPORT RECT* GetChairRect(DWORD* chair, int /*mode*/) {
  const DWORD c = chair ? *chair : 0;
  g_chair = kChairRect[c % kChairs];
  return &g_chair;
}

GAMEDICE_EXPORT RECT GetGameDeskRect(RECT, int) { return RECT{0, 0, kDeskWidth, kDeskHeight}; }

GAMEDICE_EXPORT void DrawChair(CDC* dc, int* x, int* y, BYTE* chair, int) {
  if (!dc || !x || !y || !chair) return;
  const RECT r = Offset(kChairRect[*chair % kChairs], *x, *y);
  dc->FillSolidRect(&r, kChairColour);
  dc->Draw3dRect(&r, RGB(200, 150, 90), RGB(70, 40, 10));
}

GAMEDICE_EXPORT void DrawDeskPlayerInfo(CDC* dc, RECT* chairRect, int /*chair*/, int /*originX*/, int /*originY*/,
                                        CString value, CString nickname, COLORREF colour, int /*antiCheat*/) {
  if (!dc || !chairRect) return;
  // The name over the chair, the value under the name.
  const int w = chairRect->right - chairRect->left;
  const RECT name{chairRect->left - w, chairRect->top, chairRect->right + w, chairRect->top + 20};
  DrawCentredText(dc, name, nickname, colour);
  if (!value.IsEmpty()) {
    const RECT line{name.left, name.bottom, name.right, name.bottom + 18};
    DrawCentredText(dc, line, value, colour);
  }
}

GAMEDICE_EXPORT void DrawLobbyAllDesk(CDC* dc, RECT cell, int playing, RECT, BYTE* desk) {
  if (!dc) return;
  const POINT o = LobbyDeskOrigin(cell);
  DrawTable(dc, o.x, o.y, playing != 0);
  if (desk) {
    CString text;
    text.Format("- %d -", *desk + 1);
    DrawCentredText(dc, Offset(kTableRect, o.x, o.y), text, RGB(255, 255, 255));
  }
}

GAMEDICE_EXPORT void DrawLobbyDesk(CDC* dc, RECT client, int* x, int* y) {
  const int left = client.left + ((client.right - client.left) - kBigDeskWidth) / 2;
  const int top = client.top + 20;
  if (dc) {
    dc->FillSolidRect(left, top, kBigDeskWidth, kBigDeskHeight, kTableColour);
    dc->Draw3dRect(left, top, kBigDeskWidth, kBigDeskHeight, RGB(230, 220, 160), RGB(60, 40, 20));
  }
  // The join button goes under the middle of the desk.
  if (x) *x = left + kBigDeskWidth / 2 - 40;
  if (y) *y = top + kBigDeskHeight + 10;
}

GAMEDICE_EXPORT void DrawUnNormalDesk(CDC* dc, int* flag, RECT* cell, DWORD*, DWORD*, CString* text,
                                      SIZE* deskSize) {
  if (deskSize) *deskSize = SIZE{kDeskWidth, kDeskHeight};
  if (!dc || !cell) return;
  const POINT o = LobbyDeskOrigin(*cell);
  DrawTable(dc, o.x, o.y, flag && *flag);
  if (text) DrawCentredText(dc, Offset(kTableRect, o.x, o.y), *text, RGB(255, 255, 255));
}

GAMEDICE_EXPORT void DrawAntiChair(CDC* dc, RECT client, BYTE* chair) {
  if (!dc || !chair) return;
  const int c = *chair % kChairs;
  const int x = client.left + 20 + c * (kChairSize + 20);
  dc->FillSolidRect(x, client.top + 20, kChairSize, kChairSize, kChairColour);
}

GAMEDICE_EXPORT void DrawAntiCheating(CDC* dc, RECT* client, int playing, int* players) {
  if (!dc || !client) return;
  dc->FillSolidRect(client, kAntiColour);
  CString text;
  text.Format(playing ? "游戏中  %d人" : "等待中  %d人", players ? *players : 0);
  const RECT line{client->left, client->bottom - 30, client->right, client->bottom};
  DrawCentredText(dc, line, text, RGB(255, 255, 255));
}

GAMEDICE_EXPORT void DrawAntiCheatingTip(CDC* dc, RECT* client, CString tip, int*, int* countdown) {
  if (!dc || !client) return;
  CString text = tip;
  if (countdown && *countdown > 0) {
    CString seconds;
    seconds.Format(" (%d)", *countdown);
    text += seconds;
  }
  const RECT line{client->left, client->top + (client->bottom - client->top) / 2 - 10, client->right,
                  client->top + (client->bottom - client->top) / 2 + 10};
  DrawCentredText(dc, line, text, RGB(255, 230, 120));
}

GAMEDICE_EXPORT bool LoadMessageBitmap(CBitmap* bitmap, int piece) {
  if (!bitmap || piece < 1 || piece > 9) return false;
  const COLORREF c = kFramePieces[piece - 1];
  QImage img(8, 8, QImage::Format_RGB32);
  img.fill(QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
  return bitmap->Attach(plat::ui::BitmapFromImage(img)) != FALSE;
}

GAMEDICE_EXPORT void GetFilePath(char* buffer) {
  if (buffer) std::snprintf(buffer, 1024, "%s", kSkinFolder);
}
