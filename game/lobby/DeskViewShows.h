// What the desk view reaches of the player-show pictures: the updater its
// worker thread runs (made and freed through the lobby's services) and the
// main window's figure renderer. One narrow place, so the view's code reads
// the same whichever way the services provide them.
//
// The updater calls come on the desk view's worker thread; the figure is
// drawn on the UI thread.
#pragma once

class CDC;
class CHallRoomInfo;
class CRoomPlayer;
class CShowUpdater;
struct RECT;

// One updater of the worker thread; empty when the services made none.
class ShowUpdaterRef {
 public:
  ShowUpdaterRef() = default;
  explicit ShowUpdaterRef(CShowUpdater* updater) : m_updater(updater) {}
  explicit operator bool() const { return m_updater != nullptr; }
  CShowUpdater* get() const { return m_updater; }

  bool LoadServerList();
  bool FetchFileInfo();
  bool FetchShowPictures(CHallRoomInfo* room);
  bool FetchUpdateList();
  bool Run();

 private:
  CShowUpdater* m_updater = nullptr;
};

// An updater with its name field "" and its first field 1.
ShowUpdaterRef NewDeskShowUpdater();
// Frees it through the main window's DeleteShowUpdater; empties the reference.
void DeleteDeskShowUpdater(ShowUpdaterRef& updater);

// The player's figure in `figure` through the main window's player-show
// renderer: his record, clip style 1, then the drawing. Nothing while there
// is no renderer.
void DrawPlayerShowFigure(CRoomPlayer* player, CDC* dc, const RECT& figure);
