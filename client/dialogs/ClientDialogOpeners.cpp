#include "client/dialogs/ClientDialogOpeners.h"

#include "client/dialogs/EnterRoomDlg.h"
#include "client/mainwnd/MainRoomOpeners.h"

void InstallClientDialogOpeners(MainRoomOpeners& openers) { InstallRoomEntryOpeners(openers); }
