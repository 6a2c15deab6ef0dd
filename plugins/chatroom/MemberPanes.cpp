// The room window's member panes and the confirmations their menus ask for:
// the member list in both room types, the manager list and the microphone
// queue in large rooms, and the black-list, silence and kick-out questions.
#include <algorithm>

#include "include/hostadd/IMBase.h"
#include "libs/chatroom/ChatConnection.h"
#include "platform/ui/MessageBox.h"
#include "plugins/chatroom/CurrentUser.h"
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/ManaListFrame.h"
#include "plugins/chatroom/MicListFrame.h"
#include "plugins/chatroom/RoomInvite.h"
#include "plugins/chatroom/UserListFrame.h"

namespace IMPTPChat {

void CIMPTPChatDlg::CreateMemberPanes() {
  const bool large = m_RoomType == ROOM_TYPE_LARGE;
  m_UserList = std::make_unique<CUserListFrame>();
  // Large rooms name their lists on the tab buttons instead of a title.
  if (large) m_UserList->m_TitleShown = 0;
  if (m_UserList->Create(this)) {
    m_UserList->SetRoomType(m_RoomType);
    m_UserList->ShowWindow(SW_SHOW);
  }
  if (!large) return;
  m_ManaList = std::make_unique<CManaListFrame>();
  m_ManaList->m_TitleShown = 0;
  if (m_ManaList->Create(this)) {
    m_ManaList->SetRoomType(m_RoomType);
    m_ManaList->ShowWindow(SW_HIDE);
  }
  UpdateManagerListTitle();
  m_MicList = std::make_unique<CMicListFrame>();
  m_MicList->m_TitleShown = 0;
  if (m_MicList->Create(this)) m_MicList->ShowWindow(SW_SHOW);
}

void CIMPTPChatDlg::ClearMemberPanes() {
  if (m_UserList) m_UserList->Clear();
  if (m_ManaList) m_ManaList->Clear();
  if (m_MicList) m_MicList->Clear();
}

void CIMPTPChatDlg::DestroyMemberPanes() {
  if (!m_UserList && !m_ManaList && !m_MicList) return;
  // The panes are listed as observers of this room; none may stay listed
  // once they are gone.
  CCurrentUser::Instance()->RemoveObservers(RoomKey());
  m_MicList.reset();
  m_ManaList.reset();
  m_UserList.reset();
}

void CIMPTPChatDlg::SyncPaneRowCounts() {
  if (m_UserList) m_UserRows = m_UserList->GetMemberCount();
  if (m_ManaList) m_ManagerRows = m_ManaList->GetMemberCount();
}

CWnd* CIMPTPChatDlg::ListTabButton(UINT id) {
  auto* slot = &m_ListTabs[0];
  if (slot->first != id) slot = &m_ListTabs[1];
  if (slot->first != id && slot->first != 0) slot = &m_ListTabs[0];
  slot->first = id;
  HWND& known = slot->second;
  if (known != nullptr) {
    CWnd* tab = CWnd::FromHandle(known);
    if (tab != nullptr && tab->GetParent() == this && tab->GetDlgCtrlID() == static_cast<int>(id)) return tab;
  }
  CWnd* tab = GetDlgItem(static_cast<int>(id));
  known = tab != nullptr ? tab->GetSafeHwnd() : nullptr;
  return tab;
}

void CIMPTPChatDlg::ShowUserListTitle() {
  if (m_UserList && m_UserList->m_TitleShown && m_UserList->TitleButton().GetSafeHwnd())
    m_UserList->TitleButton().SetWindowText(m_UserListTitle.c_str());
}

void CIMPTPChatDlg::ConfirmBlacklist(DWORD uin) {
  if (IMBase::GetIMInstance() == nullptr) return;
  CString text;
  text.Format("将用户[%d]加为黑名单?", static_cast<int>(uin));
  if (::MessageBox(GetSafeHwnd(), text, "提示", MB_ICONQUESTION | MB_YESNO) != IDYES) return;
  if (ChatConnection* connection = GetConnection()) connection->SendKickOutRoom(uin, 1);
}

void CIMPTPChatDlg::ConfirmForbidChat(DWORD uin) {
  if (IMBase::GetIMInstance() == nullptr) return;
  CString text;
  if (CChatUserInfo* member = FindMember(uin)) {
    text.Format("将%s[%d]禁言?", member->m_Name.GetString(), static_cast<int>(uin));
  } else {
    text.Format("将用户[%d]禁言?", static_cast<int>(uin));
  }
  if (::MessageBox(GetSafeHwnd(), text, "提示", MB_ICONQUESTION | MB_YESNO) != IDYES) return;
  if (ChatConnection* connection = GetConnection()) connection->SendForbidChat(uin);
}

void CIMPTPChatDlg::ConfirmKickOutOfRoom(DWORD uin, DWORD roomId) { IMPTPChat::ConfirmKickOutOfRoom(roomId, uin); }

}  // namespace IMPTPChat
