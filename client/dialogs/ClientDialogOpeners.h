// Start-up hook of the dialogs the main window opens for room entry,
// invitations, money and the network line: one call puts each dialog's
// opener into the main window's table.
#pragma once

struct MainRoomOpeners;

void InstallClientDialogOpeners(MainRoomOpeners& openers);
