/*
 * Hosts the room's broadcast display in a child dialog and passes a click on a room link to the
 * host. OnInitDialog puts the view in place of the template's static control, OnSize fits it into
 * the pane, and OnEnterRoom answers the message that a room link raises.
 */
#include "plugins/chatroom/SystemBroadDlg.h"

#include "include/hostadd/IMBase.h"
#include "plugins/chatroom/ChatLogItem.h"

namespace IMPTPChat {

const DlgTemplate& SystemBroadTemplate() {
  static const DlgTemplate t = [] {
    DlgTemplate d;
    d.id = IDD_SYSTEM_BROADCAST;
    d.cx = 200;
    d.cy = 60;
    d.style = WS_CHILD;
    d.fontFace = "MS Shell Dlg";
    d.pointSize = 8;
    d.items = {{static_cast<int>(IDC_BROADCAST_VIEW), "Static", "", 0, 0, 200, 60, 0, 0, false}};
    return d;
  }();
  return t;
}

CSystemBroadDlg::CSystemBroadDlg() : CDialog(IDD_SYSTEM_BROADCAST) {
  OnMessage(WM_BROADCAST_ENTERROOM, &CSystemBroadDlg::OnEnterRoom);
}

CSystemBroadDlg::~CSystemBroadDlg() {
  if (m_view.GetSafeHwnd()) m_view.DestroyWindow();
}

BOOL CSystemBroadDlg::Create(CWnd* pParent) { return CreateIndirect(SystemBroadTemplate(), pParent); }

BOOL CSystemBroadDlg::OnInitDialog() {
  CDialog::OnInitDialog();
  m_view.CreateFromStatic(this, IDC_BROADCAST_VIEW);
  m_view.PostMessage(WM_CHATLOG_CLEAR, 0, 0);
  m_view.m_nScroll = 1;
  return TRUE;
}

void CSystemBroadDlg::OnSize(UINT nType, int cx, int cy) {
  CDialog::OnSize(nType, cx, cy);
  // The view exists only after OnInitDialog, and a size message can come earlier. One pixel stays
  // free on each side: 200 by 60 gives 198 by 58.
  if (m_view.GetSafeHwnd() && cx > 2 && cy > 2) m_view.MoveWindow(1, 1, cx - 2, cy - 2);
}

void CSystemBroadDlg::AddBroadcast(const CString& text, const BroadcastRecord& record) {
  m_view.AppendBroadcast(record.uin, record.nickname, record.colour, record.height, text);
}

LRESULT CSystemBroadDlg::OnEnterRoom(WPARAM wParam, LPARAM lParam) {
  const DWORD room = static_cast<DWORD>(wParam);
  // Room 0 and the pane's own room ask for nothing.
  if (room == 0 || room == m_dwRoomId) return 0;
  if (IMBase* host = IMBase::GetIMInstance()) host->EnterRoomLater(room, static_cast<int>(lParam));
  return 0;
}

}  // namespace IMPTPChat
