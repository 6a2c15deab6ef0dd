// The game lobby bridge: starting the lobby, its reports, game-room
// favourites and invitations.
#include "client/mainwnd/MainRoomEx.h"

// ---------------------------------------------------------------- filled by the lobby bridge's own work

void CMainRoomEx::StartGameHall(int) {}
void CMainRoomEx::LoadGameRoomList() {}
void CMainRoomEx::AddGameRoomFavourite(DWORD) {}
void CMainRoomEx::OnGameHallMessage(const char*) {}

LRESULT CMainRoomEx::OnGameInvite(WPARAM, LPARAM lParam) {
  // The copy made from WM_COPYDATA is this handler's to free.
  delete[] reinterpret_cast<char*>(lParam);
  return 0;
}

LRESULT CMainRoomEx::OnConfInvite(WPARAM wParam, LPARAM lParam) {
  SetForegroundWindow();
  if (m_Openers.confInvite) m_Openers.confInvite(static_cast<DWORD>(lParam), static_cast<DWORD>(wParam), this);
  return 0;
}
