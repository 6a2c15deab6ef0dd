// Start-up hook of the dialogs the main window opens for room entry,
// invitations, money, the network line and the preferences: one call puts each dialog's
// opener into the main window's table.
#pragma once

struct MainRoomOpeners;

void InstallClientDialogOpeners(MainRoomOpeners& openers);
