// The game lobby bridge: starting the lobby, its reports, game-room
// favourites and invitations.
#include "client/mainwnd/MainRoomEx.h"

// Starting the lobby, its reports and the game-room favourites live in
// MainRoomLobby.cpp.

LRESULT CMainRoomEx::OnConfInvite(WPARAM wParam, LPARAM lParam) {
  SetForegroundWindow();
  if (m_Openers.confInvite) m_Openers.confInvite(static_cast<DWORD>(lParam), static_cast<DWORD>(wParam), this);
  return 0;
}
