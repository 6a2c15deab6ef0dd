// The lobby's seam to its services (item shop, bank, matches, friend chat,
// downloads, administrator tools): one table with an entry per service class
// the lobby creates or calls. The services install the real classes at
// start-up; tests install recording fakes. A caller finds an entry empty when
// the service is not installed and skips what it would have opened or called.
//
// Lives on the UI thread; the table is process-wide and owned here.
#pragma once

#include <functional>

#include "platform/ui/Wnd.h"
#include "platform/wintypes.h"

// The player's item box: a modeless dialog of the services, known to the
// lobby only by pointer. Whoever closes the lobby destroys it.
class CMyItemDlg;

struct LobbyServices {
  // Makes a new item box and creates its window from `templateId` with
  // `parent` (null: the desktop) as parent; null when that fails.
  std::function<CMyItemDlg*(UINT templateId, CWnd* parent)> createMyItemDlg;
  // Clears the list the box shows and asks the main server for a fresh one.
  std::function<void(CMyItemDlg* box)> requestItemList;
  // Shows the box with `showCommand` and brings it to the top.
  std::function<void(CMyItemDlg* box, int showCommand)> showMyItemDlg;
  // The box's view: re-lays out after a purchase (three values passed
  // through from the item dialog).
  std::function<void(CMyItemDlg* box, int itemId, int count, int extra)> showNewItems;
  // The box's view: rebuilds from the player's item list.
  std::function<void(CMyItemDlg* box, int kind)> reloadItems;
};

LobbyServices& GetLobbyServices();
