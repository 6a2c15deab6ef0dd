/*
 * Lists game rooms in a bar, paints them with the skin and shows a tip for the room under the
 * mouse. A hover goes from OnItemHot through ShowItemTip to EnsureTip, which makes the tip window
 * once; after that it is only switched on and off. Each drawing override falls back to the base
 * class when the skin draws nothing.
 */
#include "client/mainwnd/GameCtrl.h"

#include <cstdio>

#include "client/core/UpdateCheck.h"
#include "client/mainwnd/IMCtrl.h"

namespace {
constexpr int kRoomTipWidth = 150;
}  // namespace

// A null room is allowed and leaves the name and image at their defaults. Both are copied here, so
// a later change to the record does not reach them, while the tip reads the record itself.
GameRoomItem::GameRoomItem(NuqGameRoomInfo* room, bool highlighted) {
  data = room;
  if (room) {
    name = room->name;
    image = room->roomByte;
  }
  highlight = highlighted ? 1 : -1;
}

CGameCtrl::CGameCtrl() = default;
CGameCtrl::~CGameCtrl() = default;

void CGameCtrl::AddRoom(int folder, NuqGameRoomInfo* room, bool highlight) {
  if (folder < 0 || folder >= GetFolderCount()) return;
  InsertItem(folder, GetFolderItemCount(folder), new GameRoomItem(room, highlight), 0);
}

GameRoomItem* CGameCtrl::ItemAt(int folder, int index) const {
  // Null also when the item is of another type.
  return dynamic_cast<GameRoomItem*>(ItemIn(folder, index));
}

std::string CGameCtrl::RoomTipText(const NuqGameRoomInfo& room) {
  char text[512];
  // A long name is cut to fit the buffer, NUL included.
  std::snprintf(text, sizeof text, "%s游戏房间%s(%d)", GetBrandCaption(), room.name.c_str(),
                static_cast<int>(room.id));
  return text;
}

bool CGameCtrl::EnsureTip() {
  if (!m_hWnd) return false;
  if (!m_tip.m_hWnd) {
    if (!m_tip.Create(this, TTS_ALWAYSTIP)) return false;
    m_tip.Activate(FALSE);
  }
  return true;
}

void CGameCtrl::ShowItemTip(int index) {
  const GameRoomItem* item = index < 0 ? nullptr : ItemAt(0, index);
  if (!item || !item->Room() || !EnsureTip()) return;
  const std::string text = RoomTipText(*item->Room());
  m_tip.SetTipTextColor(RGB(0, 0, 0));
  m_tip.SetMaxTipWidth(kRoomTipWidth);
  // One tool covers the whole client area, so moving to another room only replaces its text.
  if (m_tip.GetToolCount() > 0) {
    m_tip.UpdateTipText(text.c_str(), this);
  } else {
    CRect client;
    GetClientRect(&client);
    m_tip.AddTool(this, text.c_str(), &client);
  }
  m_tip.Activate(TRUE);
}

void CGameCtrl::OnItemHot(int index) {
  if (index < 0) {
    if (m_tip.m_hWnd) m_tip.Activate(FALSE);
    return;
  }
  ShowItemTip(index);
}

void CGameCtrl::OnHotChange() {
  // Covers a move from an item to something else in the bar, such as a folder.
  if (KindOf(m_hot) != kItem && m_tip.m_hWnd) m_tip.Activate(FALSE);
}

BOOL CGameCtrl::PreTranslateMessage(MSG* pMsg) {
  // The tip sees only the mouse messages relayed to it, so this comes before the base class
  // handles them.
  if (m_hWnd && m_tip.m_hWnd) m_tip.RelayEvent(pMsg);
  return OutBarCtrl::PreTranslateMessage(pMsg);
}

void CGameCtrl::DrawBackground(CDC* pDC, const CRect& rect) {
  if (!DrawSkinBackground(pDC, rect)) OutBarCtrl::DrawBackground(pDC, rect);
}

void CGameCtrl::DrawFolder(CDC* pDC, int folder, bool pressed, bool hot) {
  if (!DrawSkinFolder(pDC, GetFolderRect(folder), m_folders[static_cast<size_t>(folder)]->name, hot))
    OutBarCtrl::DrawFolder(pDC, folder, pressed, hot);
}

void CGameCtrl::DrawScrollButton(CDC* pDC, int which, bool pressed) {
  if (!DrawSkinScrollButton(pDC, GetScrollButtonRect(which), which, pressed))
    OutBarCtrl::DrawScrollButton(pDC, which, pressed);
}
