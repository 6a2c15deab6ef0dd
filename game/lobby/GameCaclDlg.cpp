#include "game/lobby/GameCaclDlg.h"

#include <cstdio>
#include <mutex>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/PlayerRecords.h"
#include "platform/ui/Dialog.h"

namespace {

constexpr BYTE kSwissFamily = 0x20;

void RegisterTemplate() {
  static std::once_flag once;
  std::call_once(once, [] {
    DlgTemplate t;
    t.id = IDD_GAME_CACL;
    t.cx = 200;
    t.cy = 140;
    t.style = WS_POPUP | WS_SYSMENU;
    t.fontFace = "MS Shell Dlg";
    t.pointSize = 9;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  });
}

}  // namespace

CGameCaclDlg::CGameCaclDlg(CWnd* parent) : CBaseHallDialog(IDD_GAME_CACL, parent) { RegisterTemplate(); }

CGameCaclDlg::~CGameCaclDlg() {
  if (GetSafeHwnd()) DestroyWindow();
}

BOOL CGameCaclDlg::OnInitDialog() {
  CBaseHallDialog::OnInitDialog();
  if (!m_font.GetSafeHandle())
    m_font.CreateFont(13, 0, 0, 0, 500, FALSE, FALSE, FALSE, ANSI_CHARSET, OUT_DEFAULT_PRECIS, CLIP_DEFAULT_PRECIS,
                      DEFAULT_QUALITY, kSwissFamily, "Verdana");
  return TRUE;
}

void CGameCaclDlg::OnPaint() {
  CBaseHallDialog::OnPaint();
  CClientDC dc(this);
  CRect client;
  GetClientRect(&client);
  CFont* previous = m_font.GetSafeHandle() ? dc.SelectObject(&m_font) : nullptr;
  dc.SetBkMode(TRANSPARENT);
  dc.SetTextColor(RGB(0, 0, 0));
  const int top = client.Height() / 5;
  int columns[3] = {};
  int x = client.Width() / 5;
  const char* headers[3] = {"玩家", "筹码数", "银两数"};
  for (int i = 0; i < 3; ++i) {
    columns[i] = x;
    dc.TextOut(x, top, headers[i]);
    x += dc.GetTextExtent(CString(headers[i])).cx;
  }
  CHallRoomInfo* room = g_pCharServerConnection ? g_pCharServerConnection->PeekRoomConnection() : nullptr;
  if (room) {
    int y = top;
    for (const auto& [uin, row] : m_rows) {
      y += kGameCaclRowHeight;
      CRoomPlayer* player = room->FindPlayer(uin);
      if (!player && room->GetOwnPlayer() && room->GetOwnPlayer()->m_info.uin == uin) player = room->GetOwnPlayer();
      char chips[32], silver[32];
      std::snprintf(chips, sizeof chips, "%d", row.chips);
      std::snprintf(silver, sizeof silver, "%d", static_cast<int32_t>(static_cast<uint32_t>(row.silver)));
      dc.TextOut(columns[0], y, player ? GetPlayerName(player).c_str() : "");
      dc.TextOut(columns[1], y, chips);
      dc.TextOut(columns[2], y, silver);
    }
  }
  if (previous) dc.SelectObject(previous);
}

LRESULT CGameCaclDlg::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  // The result stays as it is: no maximising, minimising or cursor changes.
  if (message == WM_SETCURSOR || message == WM_LBUTTONDBLCLK || wParam == SC_MAXIMIZE || wParam == SC_MINIMIZE)
    return 0;
  return CBaseHallDialog::WindowProc(message, wParam, lParam);
}

void ShowGameCaclDlg(CHallRoomInfo* room, const GameResultRows& rows) {
  if (!room) return;
  if (!room->m_pGameCaclDlg) {
    auto* dlg = new CGameCaclDlg();
    if (!dlg->Create(IDD_GAME_CACL, nullptr)) {
      delete dlg;
      return;
    }
    room->m_pGameCaclDlg = dlg;
  }
  room->m_pGameCaclDlg->SetRows(rows);
  room->m_pGameCaclDlg->ShowWindow(SW_SHOW);
  room->m_pGameCaclDlg->Invalidate();
}
