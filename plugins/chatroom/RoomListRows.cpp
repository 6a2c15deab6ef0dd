// The rows of the room's list panes (member list, manager list, microphone
// queue) as the room events change them. Until the panes are in the window
// a row is the uin in a set, and the counters of the tab titles follow the
// sets.
#include "plugins/chatroom/IMPTPChatDlg.h"

namespace IMPTPChat {

namespace {

void AddRow(std::set<DWORD>& rows, DWORD uin, int& count) {
  rows.insert(uin);
  count = static_cast<int>(rows.size());
}

void DeleteRow(std::set<DWORD>& rows, DWORD uin, int& count) {
  rows.erase(uin);
  count = static_cast<int>(rows.size());
}

}  // namespace

void CIMPTPChatDlg::UserListAppend(DWORD uin) { AddRow(m_UserListRows, uin, m_UserRows); }
void CIMPTPChatDlg::UserListInsert(DWORD uin) { AddRow(m_UserListRows, uin, m_UserRows); }
void CIMPTPChatDlg::UserListUpdate(DWORD) {}
void CIMPTPChatDlg::UserListDelete(DWORD uin) { DeleteRow(m_UserListRows, uin, m_UserRows); }
void CIMPTPChatDlg::UserListClear() {
  m_UserListRows.clear();
  m_UserRows = 0;
}
void CIMPTPChatDlg::ManagerListAppend(DWORD uin) { AddRow(m_ManagerListRows, uin, m_ManagerRows); }
void CIMPTPChatDlg::ManagerListInsert(DWORD uin) { AddRow(m_ManagerListRows, uin, m_ManagerRows); }
void CIMPTPChatDlg::ManagerListUpdate(DWORD) {}
void CIMPTPChatDlg::ManagerListDelete(DWORD uin) { DeleteRow(m_ManagerListRows, uin, m_ManagerRows); }
void CIMPTPChatDlg::ManagerListClear() {
  m_ManagerListRows.clear();
  m_ManagerRows = 0;
}
void CIMPTPChatDlg::MicListDelete(DWORD uin) { m_MicListRows.erase(uin); }
void CIMPTPChatDlg::MicListClear() { m_MicListRows.clear(); }

}  // namespace IMPTPChat
