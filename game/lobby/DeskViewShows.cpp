#include "game/lobby/DeskViewShows.h"

#include "platform/wintypes.h"

// Until the services provide an updater and the main window a renderer, the
// worker ends at once and seated players get no figure.
bool ShowUpdaterRef::LoadServerList() { return false; }
bool ShowUpdaterRef::FetchFileInfo() { return false; }
bool ShowUpdaterRef::FetchShowPictures(CHallRoomInfo*) { return false; }
bool ShowUpdaterRef::FetchUpdateList() { return false; }
bool ShowUpdaterRef::Run() { return false; }

ShowUpdaterRef NewDeskShowUpdater() { return ShowUpdaterRef(); }
void DeleteDeskShowUpdater(ShowUpdaterRef& updater) { updater = ShowUpdaterRef(); }

void DrawPlayerShowFigure(CRoomPlayer*, CDC*, const RECT&) {}
