// Rooms: entering and reconnecting, the room messages to the chat-room
// plug-in, the chat-room listener and its caches, settings and the
// invitation gate.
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
void CMainRoomEx::ClearRoomCaches() {}
void CMainRoomEx::ShowSettingsDialog(int) {}

LRESULT CMainRoomEx::OnRoomXml(WPARAM wParam, LPARAM lParam) { return CPluginHost::OnRoomXml(wParam, lParam); }
LRESULT CMainRoomEx::OnRoomRelay(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnRoomLogon(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnRoomLogonFail(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnRoomClosed(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnEnterResult(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnKickOutNotice(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnChatAudio(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnChatVideo(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnChatMedia(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnOpenRoomWindow(WPARAM, LPARAM) { return 0; }
LRESULT CMainRoomEx::OnDetectRoomServer(WPARAM, LPARAM lParam) {
  delete reinterpret_cast<RoomServerRequest*>(lParam);
  return 0;
}
LRESULT CMainRoomEx::OnUploadResult(WPARAM, LPARAM) { return 0; }

// ---------------------------------------------------------------- the chat-room listener

void CMainRoomEx::OnConnectionStatus(CHAT_CONN_STATUS) {}
void CMainRoomEx::OnRoomMessage(DWORD, UINT, DWORD, DWORD, WORD) {}
void CMainRoomEx::OnRcvChatText(DWORD, BYTE, DWORD, DWORD, BYTE, DWORD, const char*, DWORD, const char*) {}
void CMainRoomEx::OnRcvGlobleMsg(DWORD, DWORD, const char*, DWORD, DWORD, BYTE, BYTE, BYTE, DWORD, const char*) {}
void CMainRoomEx::OnRcvUserOffline(DWORD, DWORD) {}
void CMainRoomEx::OnRcvRoomInfo(DWORD, const ChatRoomInfo*) {}
void CMainRoomEx::OnRcvLogonNotice(DWORD, DWORD, DWORD, const char*) {}
void CMainRoomEx::OnRcvRoomVisitor(DWORD, const MemberList&) {}
void CMainRoomEx::OnRcvManagerList(DWORD, ManagerList) {}
void CMainRoomEx::OnRcvRoomOpen(DWORD, DWORD) {}
void CMainRoomEx::OnRcvRoomClose(DWORD, DWORD) {}
void CMainRoomEx::OnRcvUserOnline(DWORD, DWORD, DWORD, const char*, WORD, WORD, BYTE, ULONGLONG, BYTE, ULONGLONG,
                                  WORD, BYTE) {}
void CMainRoomEx::OnRcvMultiOnline(DWORD, const MultiPlaceList&) {}
void CMainRoomEx::OnRcvConfKickOut(DWORD, DWORD, DWORD) {}
void CMainRoomEx::OnRcvKickOut(DWORD, DWORD, DWORD, BYTE, DWORD, WORD) {}
void CMainRoomEx::OnRcvAddManager(DWORD, DWORD) {}
void CMainRoomEx::OnRcvDelManager(DWORD, DWORD) {}
void CMainRoomEx::OnRcvConfStatus(DWORD, DWORD, BYTE) {}
void CMainRoomEx::OnRcvConfLoseMic(DWORD, DWORD) {}
void CMainRoomEx::OnRcvConfGetMic(DWORD, DWORD) {}
void CMainRoomEx::OnRcvConfMicList(DWORD, const UinList&) {}
void CMainRoomEx::OnRcvConfExit(DWORD, DWORD, DWORD) {}
void CMainRoomEx::OnRcvConfJoin(DWORD, DWORD, BYTE, WORD, DWORD) {}
void CMainRoomEx::OnRcvConfInvite(DWORD, DWORD, const char*) {}
void CMainRoomEx::OnChangeMaxMember(DWORD, WORD, WORD, WORD) {}
void CMainRoomEx::OnRcvPlayMusic(DWORD, DWORD, const MusicList&) {}
void CMainRoomEx::OnRcvStopMusic(DWORD, DWORD) {}
void CMainRoomEx::OnRcvBlackList(DWORD, const UinList&) {}
void CMainRoomEx::OnRcvAddBlackList(DWORD, DWORD) {}
void CMainRoomEx::OnRcvFreeBlackList(DWORD, DWORD) {}
void CMainRoomEx::OnRcvCfWaitList(DWORD, const UinList&) {}
void CMainRoomEx::OnRcvAddCfWait(DWORD, DWORD) {}
void CMainRoomEx::OnRcvRemoveCfWait(DWORD, DWORD) {}
void CMainRoomEx::OnRcvSync(DWORD, BYTE) {}
void CMainRoomEx::OnRcvWBUrl(DWORD, const char*, DWORD, DWORD) {}
void CMainRoomEx::OnRcvWBDef(DWORD, DWORD) {}
void CMainRoomEx::OnRcvUseGift(DWORD, DWORD, DWORD, DWORD, DWORD, ULONGLONG, ULONGLONG) {}
void CMainRoomEx::OnRcvNtyMsg(DWORD, const char*) {}
void CMainRoomEx::OnRcvSysMsg(DWORD, const char*) {}
void CMainRoomEx::OnRcvLogonRoomReply(DWORD, const ChatOwnUserInfo*, const ChatRoomInfo*) {}
void CMainRoomEx::OnRoomNotify(DWORD, const char*) {}
void CMainRoomEx::NotifyRoomList(DWORD) {}
void CMainRoomEx::NotifyRoomVisitorList(DWORD) {}
void CMainRoomEx::NotifyRoomInfo(DWORD) {}
void CMainRoomEx::NotifyRoomBlackList(DWORD) {}
void CMainRoomEx::NotifyBigRoomMic(DWORD) {}
void CMainRoomEx::NotifyTenRoomManager(DWORD) {}
void CMainRoomEx::NotifyAddTenRoomUser(DWORD) {}
void CMainRoomEx::NotifyTenRoomMic(DWORD) {}
void CMainRoomEx::NotifyLoginTenRoomSuccess(DWORD) {}
void CMainRoomEx::NotifyUpdateTenRoomMedia(DWORD) {}
void CMainRoomEx::NotifyTenRoomBlackList(DWORD) {}
void CMainRoomEx::OnAVServerConnected(DWORD, const char*) {}
void CMainRoomEx::OnAutoMicStateChangeReply(DWORD, WORD) {}
DWORD CMainRoomEx::GetServerHost() { return 0; }
void CMainRoomEx::OnRcvPrize(DWORD, DWORD, DWORD, DWORD, DWORD) {}
void CMainRoomEx::OnRecvGreatGiftMsg(DWORD, DWORD, const char*, DWORD, const char*, DWORD, const char*, DWORD, DWORD,
                                     DWORD) {}
void CMainRoomEx::OnRcvAutoMicStatusChange(DWORD, bool, DWORD) {}
