// Room-window operations the room events reach whose work belongs to the
// microphone slots and room media, the rights buttons, the gifts and
// broadcasts and the chat pane's picture sending. Each does nothing until
// its part of the window is in place; the events already call them with
// their values.
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

// ---- rights of the own user ----
void CIMPTPChatDlg::UpdateRightsButtons(DWORD) {}

// ---- gifts, prizes, broadcasts and balances ----
void CIMPTPChatDlg::OnUpdateMoney(uint64_t, uint64_t) {}
void CIMPTPChatDlg::OnWinPrize(DWORD, DWORD, DWORD, DWORD) {}
void CIMPTPChatDlg::OnGreatGiftMsg(const GreatGiftValues&) {}
void CIMPTPChatDlg::OnMyInfo(BYTE) {}
void CIMPTPChatDlg::OnRcvBroadcastText(const BroadcastTextValues&) {}
void CIMPTPChatDlg::OnRcvGift(int, DWORD, DWORD, int, uint64_t, uint64_t) {}
void CIMPTPChatDlg::OnRcvNotifyMsg(const CString&) {}
void CIMPTPChatDlg::SetBannerText(const CString&) {}

// ---- chat pane ----
void CIMPTPChatDlg::ChatPaneSendResult(int code, const CString& url) {
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->OnSendResult(code, url);
}

}  // namespace IMPTPChat
