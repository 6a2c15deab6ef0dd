// MiniRoomCtrl: the favourite video-room list of the main window, a list bar
// whose items are the link's favourite rooms. It shows a tip per room and a
// tip for a changed room, and writes its layout (colours, folders and the
// rooms in them) as a record of the user's database. UI thread only; the
// items point at the link's room records, which outlive them.
#pragma once

#include <string>

#include "client/core/DBSerialize.h"
#include "client/core/Records.h"
#include "client/mainwnd/OutBarCtrl.h"
#include "platform/ui/ListViews.h"

class NuqLink;

// One favourite room: its name, its type as the image, and whether it is
// shown highlighted (1) or not (-1).
class MiniRoomItem : public OutBarItem {
 public:
  MiniRoomItem(NuqMiniRoomInfo* room, bool highlight);
  NuqMiniRoomInfo* Room() const { return static_cast<NuqMiniRoomInfo*>(data); }
  int highlight = -1;
};

class MiniRoomCtrl : public OutBarCtrl, public DBSerialize {
 public:
  MiniRoomCtrl();
  ~MiniRoomCtrl() override;

  // Appends an item for `room` to `folder`; nothing for a folder that does
  // not exist.
  void AddRoom(int folder, NuqMiniRoomInfo* room, bool highlight);
  // The first item of the room, folders and items in order.
  bool FindRoom(int unused, DWORD roomId, int* folder, int* index);
  // With `move`, the room's item goes last in its folder with the new
  // highlight; otherwise the item takes the highlight and the room's
  // current name. Nothing for a room without an item.
  void UpdateRoom(DWORD roomId, bool highlight, bool move);
  // The item at `index` of the first folder; null for none.
  MiniRoomItem* ItemAt(int folder, int index) const;

  // The tip over a room ("视频娱乐房间7" for a big room, "十人视频房间7"
  // otherwise) and the tip of a changed room, for the item at `index` of
  // the first folder.
  void ShowItemTip(int index);
  void ShowUpdateTip(int index);
  static std::string RoomTipText(const NuqMiniRoomInfo& room);
  static constexpr const char* kUpdateTipText = "房间更新了,单击左键查看";
  CToolTipCtrl& Tip() { return m_tip; }

  // The layout record. Load rebuilds the folders from the rooms `link`
  // knows; ids it does not know are dropped.
  void save(DBOutStream& out) override;
  void load(DBInStream& in) override;
  void SetLink(NuqLink* link) { m_link = link; }

  BOOL PreTranslateMessage(MSG* pMsg) override;

  // The list bar's skin, as the other lists of the main window draw it: the
  // background picture stretched over the whole control (a part redrawn
  // shows its own stretch of it), skinned headers and scroll buttons.
  void DrawBackground(CDC* pDC, const CRect& rect) override;
  void DrawFolder(CDC* pDC, int folder, bool pressed, bool hot) override;
  void DrawScrollButton(CDC* pDC, int which, bool pressed) override;
  // The mouse left what it was over: the tip goes until the next room.
  void OnHotChange() override;
  void OnItemHot(int index) override;
  void OnSubIconHot(int index) override;

  DWORD m_lastValue = 255;  // carried in the layout record

 private:
  // The tip is made with the control's window (always-tip, inactive).
  bool EnsureTip();
  void SetTip(const std::string& text, int maxWidth, COLORREF color, bool replaceTool);
  CToolTipCtrl m_tip;
  NuqLink* m_link = nullptr;
};
