// The table window's player list and player information panel.
#include "game/tablebase/BaseGameDlg.h"
#include "game/tablebase/PlayerInfoDlg.h"
#include "game/tablebase/PlayerListDlg.h"

void CBaseGameDlg::InitPlayerInfo() {
  // With the panel switched off no window is made at all, so the pointer can stay null and
  // InvalidatePlayerInfo tests it.
  if (!m_bDispUserInfo) return;
  delete m_pPlayerInfoDlg;
  m_pPlayerInfoDlg = new CPlayerInfoDlg(this);
  if (!m_pPlayerInfoDlg->Create(IDD_PLAYER_INFO, this)) {
    // Back to null on failure, so that no later call reaches a panel without a window.
    delete m_pPlayerInfoDlg;
    m_pPlayerInfoDlg = nullptr;
    return;
  }
  const RECT& rc = m_rcPlayerInfo;
  m_pPlayerInfoDlg->MoveWindow(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  SetLayerTransp(m_pPlayerInfoDlg->GetSafeHwnd(), m_nUserInfoAlpha);
  m_pPlayerInfoDlg->ShowWindow(SW_SHOWNOACTIVATE);
}

void CBaseGameDlg::InvalidatePlayerInfo(BOOL erase) {
  if (m_pPlayerInfoDlg && m_pPlayerInfoDlg->GetSafeHwnd()) m_pPlayerInfoDlg->Invalidate(erase);
}

// Unlike the information panel, the list is created even when it isn't displayed; it is then
// hidden but still takes updates from UpdatePlayerList.
void CBaseGameDlg::InitListPlayer() {
  delete m_pPlayerListDlg;
  m_pPlayerListDlg = new CPlayerListDlg(this);
  m_pPlayerListDlg->m_bPopup = m_bPlayerListPopup;
  if (!m_pPlayerListDlg->Create(IDD_PLAYER_LIST, this)) {
    delete m_pPlayerListDlg;
    m_pPlayerListDlg = nullptr;
    return;
  }
  const RECT& rc = m_pPlayerListDlg->m_rcList;
  m_pPlayerListDlg->MoveWindow(rc.left, rc.top, rc.right - rc.left, rc.bottom - rc.top);
  if (m_bDispPlayerList) {
    SetLayerTransp(m_pPlayerListDlg->GetSafeHwnd(), m_nPlayerListAlpha);
    // A popup list gets its transparency but isn't shown here.
    if (!m_bPlayerListPopup) m_pPlayerListDlg->ShowWindow(SW_SHOWNOACTIVATE);
  } else {
    m_pPlayerListDlg->ShowWindow(SW_HIDE);
  }
}

void CBaseGameDlg::UpdatePlayerList(CGamePlayerInfo* player, int operation) {
  // Updates that arrive before the list has a window are dropped, not stored.
  if (m_pPlayerListDlg && m_pPlayerListDlg->GetSafeHwnd())
    m_pPlayerListDlg->UpdatePlayerList(player, static_cast<DWORD>(operation));
}

// Removal is one of UpdatePlayerList's operations, so it passes the same window test.
void CBaseGameDlg::DeletePlayerListLine(CGamePlayerInfo* player) { UpdatePlayerList(player, kPlayerListRemoved); }
