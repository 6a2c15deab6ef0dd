/*
 * Shows rooms as items in the folders of an OutBarCtrl. An item's data points to its room record,
 * and searching, updating, tips and saving all reach the room through it. One tool tip serves both
 * the items and their sub-icons: the hot handlers set it and a hot change switches it off. Drawing
 * tries the skin first and falls back to the base class. Saving writes room ids only, so loading
 * needs m_link set beforehand to turn them back into rooms.
 */
#include "client/mainwnd/MiniRoomCtrl.h"

#include <cstdio>

#include "client/core/NuqLink.h"
#include "client/mainwnd/IMCtrl.h"

namespace {
constexpr DWORD kBigRoomType = 2;
constexpr int kRoomTipWidth = 150;
constexpr int kUpdateTipWidth = 80;
constexpr COLORREF kUpdateTipColour = 166;  // dark red
}  // namespace

MiniRoomItem::MiniRoomItem(NuqMiniRoomInfo* room, bool highlighted) {
  data = room;
  if (room) {
    name = room->name;
    image = static_cast<int>(room->roomType);
  }
  highlight = highlighted ? 1 : -1;
}

MiniRoomCtrl::MiniRoomCtrl() = default;
MiniRoomCtrl::~MiniRoomCtrl() = default;

void MiniRoomCtrl::AddRoom(int folder, NuqMiniRoomInfo* room, bool highlight) {
  // Checked before the item is allocated, so a bad folder number leaves nothing to free.
  if (folder < 0 || folder >= GetFolderCount()) return;
  InsertItem(folder, GetFolderItemCount(folder), new MiniRoomItem(room, highlight), 0);
}

MiniRoomItem* MiniRoomCtrl::ItemAt(int folder, int index) const {
  return dynamic_cast<MiniRoomItem*>(ItemIn(folder, index));
}

// The first parameter is ignored. The search runs in folder order and stops at the first match, so
// a room listed twice yields its earlier place; without a match the outputs stay untouched.
bool MiniRoomCtrl::FindRoom(int, DWORD roomId, int* folder, int* index) {
  for (int f = 0; f < GetFolderCount(); ++f) {
    for (int i = 0; i < GetFolderItemCount(f); ++i) {
      const auto* room = static_cast<const NuqMiniRoomInfo*>(GetItemData(f, i));
      if (room && room->id == roomId) {
        if (folder) *folder = f;
        if (index) *index = i;
        return true;
      }
    }
  }
  return false;
}

void MiniRoomCtrl::UpdateRoom(DWORD roomId, bool highlight, bool move) {
  int folder = 0, index = 0;
  if (!FindRoom(0, roomId, &folder, &index)) return;
  std::vector<OutBarItem*>& items = m_folders[static_cast<size_t>(folder)]->items;
  OutBarItem* item = items[static_cast<size_t>(index)];
  auto* room = static_cast<NuqMiniRoomInfo*>(item->data);
  if (move) {
    // Moves the room to the end of its own folder: A, B, C becomes A, C, B. Erasing drops only the
    // pointer, so the old item is deleted separately.
    items.erase(items.begin() + index);
    items.push_back(new MiniRoomItem(room, highlight));
    delete item;
  } else {
    // Only a MiniRoomItem has a highlight; an item of another kind just gets its name refreshed.
    if (auto* mini = dynamic_cast<MiniRoomItem*>(item)) mini->highlight = highlight ? 1 : -1;
    if (room) item->name = room->name;
  }
  if (folder == GetSelFolder() && m_hWnd) InvalidateItems();
}

std::string MiniRoomCtrl::RoomTipText(const NuqMiniRoomInfo& room) {
  char text[64];
  std::snprintf(text, sizeof text, room.roomType == kBigRoomType ? "视频娱乐房间%d" : "十人视频房间%d",
                static_cast<int>(room.id));
  return text;
}

bool MiniRoomCtrl::EnsureTip() {
  if (!m_hWnd) return false;
  // The tip is made on first use and stays inactive until SetTip has given it a text.
  if (!m_tip.m_hWnd) {
    if (!m_tip.Create(this, TTS_ALWAYSTIP)) return false;
    m_tip.Activate(FALSE);
  }
  return true;
}

void MiniRoomCtrl::SetTip(const std::string& text, int maxWidth, COLORREF color, bool replaceTool) {
  if (!EnsureTip()) return;
  m_tip.SetTipTextColor(color);
  m_tip.SetMaxTipWidth(maxWidth);
  // The control is the tip's single tool. The first call registers it; later calls either change
  // its text in place or, with replaceTool, remove it and add it again.
  if (m_tip.GetToolCount() > 0) {
    if (replaceTool) {
      m_tip.DelTool(this);
      m_tip.AddTool(this, text.c_str());
    } else {
      m_tip.UpdateTipText(text.c_str(), this);
    }
  } else {
    CRect client;
    GetClientRect(&client);
    m_tip.AddTool(this, text.c_str(), &client);
  }
  m_tip.Activate(TRUE);
}

// Items of other kinds may hold rooms too: the room is the item's data.
void MiniRoomCtrl::ShowItemTip(int index) {
  const auto* room = index < 0 ? nullptr : static_cast<const NuqMiniRoomInfo*>(GetItemData(0, index));
  if (!room) return;
  SetTip(RoomTipText(*room), kRoomTipWidth, RGB(0, 0, 0), false);
}

void MiniRoomCtrl::ShowUpdateTip(int index) {
  if (index < 0 || !GetItemData(0, index)) return;
  SetTip(kUpdateTipText, kUpdateTipWidth, kUpdateTipColour, true);
}

void MiniRoomCtrl::OnHotChange() {
  if (m_tip.m_hWnd) m_tip.Activate(FALSE);
}

void MiniRoomCtrl::OnItemHot(int index) { ShowItemTip(index); }

void MiniRoomCtrl::OnSubIconHot(int index) { ShowUpdateTip(index); }

void MiniRoomCtrl::DrawBackground(CDC* pDC, const CRect& rect) {
  CRect client;
  GetClientRect(&client);
  // The skin is drawn for the whole client area but clipped to the part being repainted, so
  // partial repaints line up. The clip is undone before the base class draws.
  const int saved = pDC->SaveDC();
  pDC->IntersectClipRect(&rect);
  const bool drawn = DrawSkinBackground(pDC, client);
  pDC->RestoreDC(saved);
  if (!drawn) OutBarCtrl::DrawBackground(pDC, rect);
}

void MiniRoomCtrl::DrawFolder(CDC* pDC, int folder, bool pressed, bool hot) {
  if (folder < 0 || folder >= GetFolderCount()) return;
  if (!DrawSkinFolder(pDC, GetFolderRect(folder), GetFolderName(folder), hot))
    OutBarCtrl::DrawFolder(pDC, folder, pressed, hot);
}

void MiniRoomCtrl::DrawScrollButton(CDC* pDC, int which, bool pressed) {
  if (!DrawSkinScrollButton(pDC, GetScrollButtonRect(which), which, pressed))
    OutBarCtrl::DrawScrollButton(pDC, which, pressed);
}

BOOL MiniRoomCtrl::PreTranslateMessage(MSG* pMsg) {
  if (m_hWnd && m_tip.m_hWnd) m_tip.RelayEvent(pMsg);
  return OutBarCtrl::PreTranslateMessage(pMsg);
}

// The order and widths of the fields must match load exactly. Folder and item counts are written
// as 16 bits.
void MiniRoomCtrl::save(DBOutStream& out) {
  out << static_cast<uint32_t>(m_crBackground) << static_cast<uint32_t>(m_crText)
      << static_cast<uint8_t>(m_bLargeIcon ? 1 : 0) << static_cast<uint16_t>(GetFolderCount());
  for (int f = 0; f < GetFolderCount(); ++f) {
    out << GetFolderName(f) << static_cast<uint16_t>(GetFolderItemCount(f));
    for (int i = 0; i < GetFolderItemCount(f); ++i) {
      const auto* room = static_cast<const NuqMiniRoomInfo*>(GetItemData(f, i));
      // An item without a room still writes an id, 0, so that the count before it stays true.
      out << static_cast<uint32_t>(room ? room->id : 0);
    }
  }
  out << static_cast<uint32_t>(m_lastValue);
}

void MiniRoomCtrl::load(DBInStream& in) {
  RemoveAllFolders();
  uint32_t background = 0, text = 0;
  uint8_t large = 0;
  uint16_t folders = 0;
  in >> background >> text >> large >> folders;
  m_crBackground = background;
  m_crText = text;
  m_bLargeIcon = large;
  for (uint16_t f = 0; f < folders; ++f) {
    std::string name;
    uint16_t count = 0;
    in >> name >> count;
    const int folder = AddFolder(name.c_str());
    for (uint16_t i = 0; i < count; ++i) {
      uint32_t roomId = 0;
      in >> roomId;
      // The id is read before the lookup, so an unknown room is dropped without shifting the
      // stream: three saved ids with one unknown give two items. The highlight isn't saved and
      // comes back off.
      NuqMiniRoomInfo* room = m_link ? m_link->findMiniRoom(roomId) : nullptr;
      if (room) AddRoom(folder, room, false);
    }
  }
  uint32_t last = 0;
  in >> last;
  m_lastValue = last;
}
