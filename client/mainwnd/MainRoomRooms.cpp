// Rooms: entering and reconnecting, settings and the invitation gate. The
// chat-room listener and its caches are MainRoomChatListen.cpp.
#include "client/mainwnd/HostServices.h"
#include "client/mainwnd/MainRoomEx.h"

void CMainRoomEx::SetInviteGate() {
  m_bInviteAllowed = 0;
  if (m_hWnd) SetTimer(TIMER_INVITE_GATE, INVITE_GATE_MS, nullptr);
}

void CMainRoomEx::UpdateRoomRecord(DWORD roomId, const NuqRoomInfo&) {
  // Without a room record there is nothing to refresh.
  if (!findRoomRecord(roomId)) return;
}

// ---------------------------------------------------------------- filled by the room side's own work

void CMainRoomEx::OpenRoomConnection(DWORD, int) {}
void CMainRoomEx::EnterBigRoom(DWORD, int) {}
void CMainRoomEx::JoinVideoRoom(DWORD) {}
void CMainRoomEx::ShowRoomWindow(DWORD) {}
void CMainRoomEx::CompleteRoomLogon(DWORD) {}
void CMainRoomEx::ShowSettingsDialog(int) {}

LRESULT CMainRoomEx::OnRoomXml(WPARAM wParam, LPARAM lParam) { return CPluginHost::OnRoomXml(wParam, lParam); }
LRESULT CMainRoomEx::OnRoomLogon(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnRoomLogonFail(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnRoomClosed(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnEnterResult(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnKickOutNotice(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnOpenRoomWindow(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnDetectRoomServer(WPARAM, LPARAM lParam) {
  delete reinterpret_cast<RoomServerRequest*>(lParam);
  return 0;
}
LRESULT CMainRoomEx::OnUploadResult(WPARAM, LPARAM) { return 0; }

// ---------------------------------------------------------------- the log-on reply

void CMainRoomEx::OnRcvLogonRoomReply(DWORD, const ChatOwnUserInfo*, const ChatRoomInfo*) {}
