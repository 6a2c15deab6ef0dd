// Start-up hooks of the media-server choice dialog, for code that does not
// otherwise know the dialog (its base class is not the client's own).
#pragma once

struct MainRoomOpeners;

// Puts the dialog's template into the program's table.
void RegisterDetectServerTemplate();
// Makes the main window run the dialog for a room's media servers.
void InstallDetectServerOpener(MainRoomOpeners& openers);
