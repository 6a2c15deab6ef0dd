/*
 * Hooks the plug-in's dialogs into the room's panels by filling in callbacks: a runner for the
 * media dialog and three static slots on CVideoAdjust. The lambdas capture nothing and receive the
 * panel when they are called, so one installation serves every panel.
 */
#include "plugins/chatroom/RoomDialogOpeners.h"

#include <vector>

#include "plugins/chatroom/InviteDlg.h"
#include "plugins/chatroom/MsgEdit.h"
#include "plugins/chatroom/PersonManaDlg.h"
#include "plugins/chatroom/SendMedia.h"
#include "plugins/chatroom/VideoAdjust.h"

namespace IMPTPChat {

namespace {

// The room window the panel belongs to: the one it was given, else its parent.
CWnd* RoomWindowOf(CVideoAdjust& panel) {
  if (panel.m_hRoomWnd) return CWnd::FromHandle(panel.m_hRoomWnd);
  return panel.GetParent();
}

}  // namespace

void InstallRoomDialogOpeners() {
  SetRoomMediaDialogRunner(RunRoomMediaDialog);
  CVideoAdjust::s_OpenInviteMeetDlg = [](CVideoAdjust& panel) {
    CInviteMeetDlg dlg(RoomWindowOf(panel));
    dlg.DoModal();
  };
  CVideoAdjust::s_OpenInviteDlg = [](CVideoAdjust& panel) {
    CInviteDlg dlg(RoomWindowOf(panel));
    // Cancelling returns before the chosen uins are read, so nobody is invited.
    if (dlg.DoModal() != IDOK) return;
    const std::vector<DWORD> chosen = dlg.GetUins();
    InviteContactsToRoom(chosen, panel.m_RoomType, panel.m_dwRoomId);
  };
  CVideoAdjust::s_OpenPersonManaDlg = [](CVideoAdjust& panel) {
    CPersonManaDlg dlg(RoomWindowOf(panel));
    dlg.DoModal();
  };
}

}  // namespace IMPTPChat
