/*
 * Shows the queue as numbered rows and turns a manager's menu choices into requests on the room's
 * connection. A right click selects the row first, because the menu is built from that member's
 * uin and row number, and the chosen command looks the member up again when it runs. Sending a
 * request leaves the rows as they are; InsertMember, UpdateMember and DeleteMember change them. An
 * update is a delete and an insert at the same index.
 */
#include "plugins/chatroom/MicListFrame.h"

#include "client/chatui/controls/GfxPopupMenu.h"
#include "libs/chatroom/ChatConnection.h"
#include "plugins/chatroom/IRoomWindow.h"

namespace IMPTPChat {

CMicListFrame::CMicListFrame()
    : CMemberPane(IDD_MICLIST, IDC_MICLIST_LIST, IDC_MICLIST_TITLE, IDC_MICLIST_GROUP, "麦序", Kind::Queue) {
  OnNotify(IDC_MICLIST_LIST, NM_CLICK, &CMicListFrame::OnClick);
  OnNotify(IDC_MICLIST_LIST, NM_RCLICK, &CMicListFrame::OnRightClick);
  for (UINT id : {ID_MEMBER_PUBLICSCREEN, ID_MICLIST_CANCELWAIT, ID_MICLIST_MOVEUP})
    OnCommand(id, [this, id] { OnQueueCommand(id); });
}

CMicListFrame::~CMicListFrame() {
  // The rows go while the list window still exists, as Clear() does nothing without one.
  if (GetSafeHwnd()) {
    Clear();
    DestroyWindow();
  }
}

int CMicListFrame::InsertMember(int index, DWORD uin, const char* name, int faceImage, WORD flag, WORD rank,
                                DWORD status, uint64_t money, BYTE level, int vip, BYTE richOrder) {
  const int listed = FindMember(uin);
  // Being listed again refreshes the own row. `faceImage` already has the status offset in it, so
  // it is taken off here and UpdateMember() adds it back: face 3 with status 2 arrives as 3 + 2 *
  // kFacesPerStatus and is passed on as 3.
  if (listed >= 0 && uin == MyUin()) {
    const int face = faceImage - static_cast<int>(status) * kFacesPerStatus;
    return UpdateMember(uin, static_cast<WORD>(face), name, flag, status, money, level, rank, vip, richOrder);
  }
  // Another listed member keeps his row and place; `index` is ignored.
  if (listed >= 0) return listed;
  return InsertRow(index, uin, name, faceImage, flag, rank, status, money, level, vip, richOrder);
}

int CMicListFrame::UpdateMember(DWORD uin, WORD face, const char* name, WORD flag, DWORD status, uint64_t money,
                                BYTE level, WORD rank, int vip, BYTE richOrder) {
  const int listed = FindMember(uin);
  if (listed < 0) return -1;
  DeleteMember(listed);
  InsertRow(listed, uin, name, face + static_cast<int>(status) * kFacesPerStatus, flag, rank, status, money, level,
            vip, richOrder);
  return listed;
}

void CMicListFrame::DeleteMember(int index) {
  if (index < 0 || index >= GetMemberCount()) return;
  DeleteRow(index);
  // Every later row's number changes.
  m_List.Invalidate();
}

void CMicListFrame::Clear() {
  if (!m_List.GetSafeHwnd()) return;
  m_List.SetRedraw(FALSE);
  // From the last row down, so that a deletion does not shift the rows still to go.
  for (int i = GetMemberCount() - 1; i >= 0; --i) DeleteMember(i);
  m_List.SetRedraw(TRUE);
}

void CMicListFrame::OnClick(NMHDR* hdr, LRESULT* result) {
  SelectRow(ClickedRow(hdr));
  *result = 0;
}

void CMicListFrame::OnRightClick(NMHDR* hdr, LRESULT* result) {
  *result = 0;
  const int row = ClickedRow(hdr);
  if (row < 0) return;
  const DWORD uin = SelectRow(row);
  CImageList pictures;
  LoadMenuPictures(pictures);
  CGfxPopupMenu menu;
  menu.CreatePopupMenu();
  menu.SetImageList(&pictures);
  if (uin != 0 && MyRank() >= 4) {
    if (uin != MyUin()) {
      menu.AppendIconItem(ID_MEMBER_PUBLICSCREEN, "将此好友抱上公屏", kMemberMenuPicture);
      menu.AppendIconItem(ID_MICLIST_CANCELWAIT, "取消此好友麦序", kMemberMenuPicture);
    }
    // The first row has nobody above it to pass.
    if (row > 0) menu.AppendIconItem(ID_MICLIST_MOVEUP, "上移", kMemberMenuPicture);
  }
  TrackMenu(menu);
}

void CMicListFrame::OnQueueCommand(UINT id) {
  IRoomWindow* room = Room();
  if (room == nullptr) return;
  ChatConnection* connection = room->GetConnection();
  if (id == ID_MICLIST_MOVEUP) {
    // The row the list has selected, not the member chosen last.
    POSITION pos = m_List.GetFirstSelectedItemPosition();
    const int row = pos != nullptr ? m_List.GetNextSelectedItem(pos) : -1;
    const CChatUserInfo* record = RowRecord(row);
    if (record == nullptr) return;
    // Moving up needs a manager or owner flag at the moment of the command, not just when the menu
    // was built.
    if ((room->GetMyMemberFlags() & (RANK_MANAGER | RANK_OWNER)) != 0 && connection != nullptr)
      connection->SendAdjustCfWait(record->m_Uin);
    return;
  }
  const DWORD uin = CommandUin();
  if (uin == 0 || connection == nullptr) return;
  if (id == ID_MEMBER_PUBLICSCREEN) {
    connection->SendConfDragIn(uin);
  } else if (id == ID_MICLIST_CANCELWAIT) {
    connection->SendCancelCfWait(uin);
  }
}

}  // namespace IMPTPChat
