// The stored history of one contact under the message window: one owner-drawn
// item per stored message (a red line with the time and the sender, the text
// below in blue, a picture reference shown as "[图片]"), with a right-click
// menu that copies, cuts or deletes an item; deleting also removes the
// message from the account's message store, so the list and the store keep
// the same order. Control 784 of the message window, which owns it. UI thread.
#pragma once

#include <string>

#include "platform/ui/Controls.h"

constexpr UINT IDR_HISTORY_MENU = 222;
constexpr UINT ID_HISTORY_COPY = 32796;
constexpr UINT ID_HISTORY_CUT = 32797;
constexpr UINT ID_HISTORY_DELETE = 32798;
constexpr UINT IDB_HISTORY_COPY = 106;
constexpr UINT IDB_HISTORY_CUT = 107;
constexpr UINT IDB_HISTORY_DELETE = 108;
// The most messages the list loads.
constexpr int HISTORY_LIMIT = 100;

class NuqMsg;

class CHistoryListBox : public CListBox {
 public:
  CHistoryListBox();

  // Fills the list with the contact's stored messages in the store's order;
  // false (list unchanged) when `uin` is not a contact of the link.
  bool LoadHistory(DWORD uin);

  // The item text of a stored message: "(time)   name\r\nbody", the first
  // picture reference (and every copy of it) as "[图片]".
  static std::string FormatItem(const NuqMsg& msg, const std::string& name);

  void OnCopyRecord();
  void OnCutRecord();
  void OnDeleteRecord();

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;
  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;

  // Menu 222 with its icons, the item at the point selected; registered
  // resources (the menu, bitmaps 106-108) are the caller's.
  static void RegisterResources();

  DWORD m_uin = 0;

 protected:
  void OnRButtonDown(UINT nFlags, CPoint point) override;
};
