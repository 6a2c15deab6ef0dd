// CGameCtrl: the main window's list of game-room favourites, a list bar whose
// items are the link's game-room records (one GameRoomItem each). Hovering a
// room shows a tip with the brand, the room's name and its number. The
// layout is not stored: the rooms are stored one by one in "gameroom.db".
// UI thread only; the items point at the link's records, which outlive them.
#pragma once

#include <string>

#include "client/core/DBSerialize.h"
#include "client/core/Records.h"
#include "client/mainwnd/OutBarCtrl.h"
#include "platform/ui/ListViews.h"

// One game room: its name, its image byte as the image, and whether it is
// shown highlighted (1) or not (-1).
class GameRoomItem : public OutBarItem {
 public:
  GameRoomItem(NuqGameRoomInfo* room, bool highlight);
  NuqGameRoomInfo* Room() const { return static_cast<NuqGameRoomInfo*>(data); }
  int highlight = -1;
};

class CGameCtrl : public OutBarCtrl, public DBSerialize {
 public:
  CGameCtrl();
  ~CGameCtrl() override;

  // Appends an item for `room` to the end of `folder`; nothing for a folder
  // that does not exist.
  void AddRoom(int folder, NuqGameRoomInfo* room, bool highlight);
  // The item at `index` of `folder`; null for none.
  GameRoomItem* ItemAt(int folder, int index) const;

  // The tip over the room at `index` of the first folder.
  void ShowItemTip(int index);
  // "<brand>游戏房间<name>(<id>)".
  static std::string RoomTipText(const NuqGameRoomInfo& room);
  CToolTipCtrl& Tip() { return m_tip; }

  // The layout is not kept: both are empty.
  void save(DBOutStream&) override {}
  void load(DBInStream&) override {}

  BOOL PreTranslateMessage(MSG* pMsg) override;

 protected:
  void DrawBackground(CDC* pDC, const CRect& rect) override;
  void DrawFolder(CDC* pDC, int folder, bool pressed, bool hot) override;
  void DrawScrollButton(CDC* pDC, int which, bool pressed) override;
  void OnItemHot(int index) override;
  // Leaving the items puts the tip away.
  void OnHotChange() override;

 private:
  // The tip is made with the control's window (always-tip, inactive).
  bool EnsureTip();
  CToolTipCtrl m_tip;
};
