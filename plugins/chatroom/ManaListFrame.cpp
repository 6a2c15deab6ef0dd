/*
 * Configures the shared member list pane for managers and supplies the one comparison used for
 * both inserting and refreshing rows.
 */
#include "plugins/chatroom/ManaListFrame.h"

namespace IMPTPChat {

CManaListFrame::CManaListFrame()
    : CUserListFrame(IDD_MANALIST, IDC_MANALIST_LIST, IDC_MANALIST_TITLE, IDC_MANALIST_GROUP, "管理员",
                     Kind::Managers) {}

BOOL CManaListFrame::OnInitDialog() {
  const BOOL result = CUserListFrame::OnInitDialog();
  // Role pictures are drawn in this list whatever the room type.
  m_List.m_TypeOneFlag = 1;
  return result;
}

int CManaListFrame::CompareManagers(LPARAM first, LPARAM second, LPARAM) {
  const auto& a = *reinterpret_cast<const CChatUserInfo*>(first);
  const auto& b = *reinterpret_cast<const CChatUserInfo*>(second);
  // Compares instead of subtracting, because the difference of two DWORDs wraps round: 1 - 2 would
  // be a huge positive number.
  const auto lower = [](DWORD x, DWORD y) { return x < y ? -1 : x > y ? 1 : 0; };
  // Rich order, rank and level count only when both statuses are 0; otherwise the lower status
  // goes first, then the lower m_Uin.
  if (a.m_Status != 0 || b.m_Status != 0) {
    if (a.m_Status != b.m_Status) return lower(a.m_Status, b.m_Status);
    return lower(a.m_Uin, b.m_Uin);
  }
  const bool richA = a.m_RichOrder != 0, richB = b.m_RichOrder != 0;
  // A set rich order precedes an unset one, so the sequence is 1, 3, 0.
  if (richA != richB) return richA ? -1 : 1;
  if (richA && a.m_RichOrder != b.m_RichOrder) return lower(a.m_RichOrder, b.m_RichOrder);
  const bool ownerA = (a.m_Rank & RANK_OWNER) != 0, ownerB = (b.m_Rank & RANK_OWNER) != 0;
  if (ownerA != ownerB) return ownerA ? -1 : 1;
  if (a.m_Rank != b.m_Rank) return a.m_Rank > b.m_Rank ? -1 : 1;
  if (a.m_Level != b.m_Level) return a.m_Level > b.m_Level ? -1 : 1;
  return lower(a.m_Uin, b.m_Uin);
}

}  // namespace IMPTPChat
