// The rows of the room's list panes (member list, manager list, microphone
// queue) as the room events change them. A row is kept as the uin in a set
// too, so the counters of the tab titles follow the events even where a room
// has no such pane (the manager list and the queue exist in large rooms
// only); the panes build their rows from the member map.
#include "plugins/chatroom/IMPTPChatDlg.h"
#include "plugins/chatroom/ManaListFrame.h"
#include "plugins/chatroom/MicListFrame.h"
#include "plugins/chatroom/UserListFrame.h"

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

const CChatUserInfoEx* Record(const std::map<DWORD, CChatUserInfoEx*>& members, DWORD uin) {
  auto it = members.find(uin);
  return it == members.end() ? nullptr : it->second;
}

// A list row's picture: the stock face in its status section.
int FaceImage(const CChatUserInfo& m) { return m.m_Face + static_cast<int>(m.m_Status) * 84; }

void Insert(CUserListFrame* pane, const CChatUserInfo* m) {
  if (!pane || !pane->GetSafeHwnd() || !m) return;
  pane->InsertMember(pane->GetMemberCount(), m->m_Uin, m->m_Name.GetString(), FaceImage(*m), m->m_Flag, m->m_Rank,
                     m->m_Status, m->m_Money, m->m_Level, m->m_Vip, m->m_RichOrder);
}

void Append(CUserListFrame* pane, const CChatUserInfo* m) {
  if (!pane || !pane->GetSafeHwnd() || !m) return;
  pane->AppendMember(m->m_Status, m->m_Uin, m->m_Face, m->m_Name.GetString(), m->m_Flag, m->m_Rank, m->m_Money,
                     m->m_Level, m->m_Vip, m->m_RichOrder);
}

void Update(CUserListFrame* pane, const CChatUserInfo* m) {
  if (!pane || !pane->GetSafeHwnd() || !m) return;
  pane->UpdateMember(m->m_Uin, m->m_Face, m->m_Name.GetString(), m->m_Flag, m->m_Status, m->m_Money, m->m_Level,
                     m->m_Rank, m->m_Vip, m->m_RichOrder);
}

template <typename Pane>
void Delete(Pane* pane, DWORD uin) {
  if (!pane || !pane->GetSafeHwnd()) return;
  const int index = pane->FindMember(uin);
  if (index >= 0) pane->DeleteMember(index);
}

template <typename Pane>
void ClearPane(Pane* pane) {
  if (pane && pane->GetSafeHwnd()) pane->Clear();
}

}  // namespace

void CIMPTPChatDlg::UserListAppend(DWORD uin) {
  AddRow(m_UserListRows, uin, m_UserRows);
  Append(m_UserList.get(), Record(m_Members, uin));
}
void CIMPTPChatDlg::UserListInsert(DWORD uin) {
  AddRow(m_UserListRows, uin, m_UserRows);
  Insert(m_UserList.get(), Record(m_Members, uin));
}
void CIMPTPChatDlg::UserListUpdate(DWORD uin) { Update(m_UserList.get(), Record(m_Members, uin)); }
void CIMPTPChatDlg::UserListDelete(DWORD uin) {
  DeleteRow(m_UserListRows, uin, m_UserRows);
  Delete(m_UserList.get(), uin);
}
void CIMPTPChatDlg::UserListClear() {
  m_UserListRows.clear();
  m_UserRows = 0;
  ClearPane(m_UserList.get());
}
void CIMPTPChatDlg::ManagerListAppend(DWORD uin) {
  AddRow(m_ManagerListRows, uin, m_ManagerRows);
  Append(m_ManaList.get(), Record(m_Members, uin));
}
void CIMPTPChatDlg::ManagerListInsert(DWORD uin) {
  AddRow(m_ManagerListRows, uin, m_ManagerRows);
  Insert(m_ManaList.get(), Record(m_Members, uin));
}
void CIMPTPChatDlg::ManagerListUpdate(DWORD uin) { Update(m_ManaList.get(), Record(m_Members, uin)); }
void CIMPTPChatDlg::ManagerListDelete(DWORD uin) {
  DeleteRow(m_ManagerListRows, uin, m_ManagerRows);
  Delete(m_ManaList.get(), uin);
}
void CIMPTPChatDlg::ManagerListClear() {
  m_ManagerListRows.clear();
  m_ManagerRows = 0;
  ClearPane(m_ManaList.get());
}
void CIMPTPChatDlg::MicListDelete(DWORD uin) {
  m_MicListRows.erase(uin);
  Delete(m_MicList.get(), uin);
}
void CIMPTPChatDlg::MicListClear() {
  m_MicListRows.clear();
  ClearPane(m_MicList.get());
}

}  // namespace IMPTPChat
