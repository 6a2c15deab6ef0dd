// Room-window operations the room events reach whose work belongs to the
// conference and microphone control, the microphone slots and room media,
// the rights buttons, the gifts and broadcasts, the video adjust bar and the
// chat pane's picture sending. Each does nothing until its part of the
// window is in place; the events already call them with their values.
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

// ---- conference and microphone control ----
void CIMPTPChatDlg::OnAutoMicStateChange(DWORD, bool) {}
void CIMPTPChatDlg::OnAutoMicStateChangeReply(WORD) {}
void CIMPTPChatDlg::OnJoinMeet(WORD) {}
void CIMPTPChatDlg::OnExitMeet() {}
void CIMPTPChatDlg::OnConfMicStatus(DWORD, BYTE) {}
void CIMPTPChatDlg::OnKickOutConf(DWORD, DWORD) {}
void CIMPTPChatDlg::OnInviteEnterConf() {}
void CIMPTPChatDlg::OnTenRoomMic(DWORD) {}
void CIMPTPChatDlg::OnBigRoomMic(const std::vector<DWORD>&) {}
void CIMPTPChatDlg::OnBigRoomMicStatus(DWORD, int) {}
void CIMPTPChatDlg::OnBigRoomJoinConf(DWORD, BYTE, WORD, DWORD) {}
void CIMPTPChatDlg::OnBigRoomExitConf(DWORD, DWORD) {}
void CIMPTPChatDlg::SetMicState(DWORD, int) {}
void CIMPTPChatDlg::AskPasswordAndJoin() {}

// ---- gifts, prizes, broadcasts and balances ----
void CIMPTPChatDlg::OnUpdateMoney(uint64_t, uint64_t) {}
void CIMPTPChatDlg::OnWinPrize(DWORD, DWORD, DWORD, DWORD) {}
void CIMPTPChatDlg::OnGreatGiftMsg(const GreatGiftValues&) {}
void CIMPTPChatDlg::OnMyInfo(BYTE) {}
void CIMPTPChatDlg::OnRcvBroadcastText(const BroadcastTextValues&) {}
void CIMPTPChatDlg::OnRcvGift(int, DWORD, DWORD, int, uint64_t, uint64_t) {}
void CIMPTPChatDlg::OnRcvNotifyMsg(const CString&) {}
void CIMPTPChatDlg::SetBannerText(const CString&) {}

// ---- video adjust bar ----
void CIMPTPChatDlg::EndVideoBarRequest(UINT, UINT) {}
void CIMPTPChatDlg::ResetVideoBarButtons() {}

// ---- chat pane ----
void CIMPTPChatDlg::ChatPaneSendResult(int code, const CString& url) {
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->OnSendResult(code, url);
}

}  // namespace IMPTPChat
