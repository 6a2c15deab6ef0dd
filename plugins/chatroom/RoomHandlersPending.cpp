// The chat pane's picture sending reports its result through the room
// window, which hands it back to the pane.
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/TextChatDlg.h"

namespace IMPTPChat {

void CIMPTPChatDlg::ChatPaneSendResult(int code, const CString& url) {
  if (m_TextChat && m_TextChat->GetSafeHwnd()) m_TextChat->OnSendResult(code, url);
}

}  // namespace IMPTPChat
