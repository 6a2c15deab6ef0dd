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


// ---- chat pane ----
void CIMPTPChatDlg::ChatPaneSendResult(int code, const CString& url) {
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->OnSendResult(code, url);
}

}  // namespace IMPTPChat
