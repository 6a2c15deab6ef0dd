// The main window as the listener of its three list bars, and the removal of
// a friend.
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomEx.h"

void CMainRoomEx::OnRenamed(int, int, const char*) {}
void CMainRoomEx::OnItemDropped(int, int, UINT, int, int) {}
void CMainRoomEx::OnFolderChanging(int) {}
void CMainRoomEx::OnItemClick(int) {}
void CMainRoomEx::OnItemDblClick(int) {}
void CMainRoomEx::OnSubIconClick(int, int) {}
void CMainRoomEx::OnSubIconDblClick(int, int) {}
void CMainRoomEx::OnRightClick(int, int) {}
void CMainRoomEx::OnItemHover(int) {}
void CMainRoomEx::ConfirmRemoveFriend(NuqContact*, int) {}
