// What the desk view reaches of the player-show pictures: the updater its
// worker thread runs (made, stepped and freed through the lobby's services)
// and the main window's figure renderer, which the main window lends here
// while it exists. One narrow place, so the view's code reads as its steps.
//
// The updater calls come on the desk view's worker thread; the figure is
// drawn on the UI thread.
#pragma once

#include <string>
#include <vector>

#include "include/tavolex/PlayerShow.h"

class CDC;
class CHallRoomInfo;
class CRoomPlayer;
class CPlayerShow;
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
  bool FetchShowPictures(const std::vector<tavolex::PlayerShowNumbers>& shows);
  bool FetchUpdateList();
  bool Run();

 private:
  CShowUpdater* m_updater = nullptr;
};

// An updater with its name field "" and its first field 1.
ShowUpdaterRef NewDeskShowUpdater();
// Frees it through the main window's DeleteShowUpdater; empties the reference.
void DeleteDeskShowUpdater(ShowUpdaterRef& updater);

// The main window lends its renderer (null when it goes); not owned.
void SetDeskPlayerShow(CPlayerShow* renderer);
// The player's figure in `figure` through the lent renderer: his record,
// clip style 1, then the drawing. Nothing while no renderer is lent.
void DrawPlayerShowFigure(CRoomPlayer* player, CDC* dc, const RECT& figure);

// The player's value in the room's scoring unit as the seat views show it
// ("分:%d", "银:%lld", "枚:%lld"); empty for another unit.
std::string PlayerValueText(const CHallRoomInfo& room, const CRoomPlayer& player);
