// A pop-up menu drawn by its owner: a 16 x 16 icon column, a light
// background, a sunken frame on the selected item, embossed disabled items
// and right-aligned accelerator texts. The caller builds or attaches a menu,
// adds items through the Append* operations and tracks it; the owner window
// forwards WM_MEASUREITEM and WM_DRAWITEM (ODT_MENU) to MeasureItem and
// DrawItem. Lives for one pop-up on the caller's stack; UI thread only.
#pragma once

#include <unordered_map>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Menu.h"

// The item value of every converted item; owned by the menu.
struct GfxMenuItemData {
  static constexpr int kSeparator = -3;
  static constexpr int kPopup = -4;
  int iconIndex = -1;
  int commandId = 0;
  char text[128] = {};
};

class CGfxPopupMenu : public CMenu {
 public:
  CGfxPopupMenu();
  virtual ~CGfxPopupMenu();

  virtual void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct);
  virtual void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct);

  // Items by source image index need this list; the caller keeps it.
  void SetImageList(CImageList* images) { m_pSourceImages = images; }
  // Used instead of the menu font when set; the caller keeps it.
  void SetTextFont(CFont* font) { m_pCustomFont = font; }
  // Commands that own a default image (image index, command id).
  void SetCommandImages(const std::vector<std::pair<int, int>>& pairs) { m_commandImages = pairs; }
  // The least height of a line with a text (the icon height + 5 by
  // default).
  void SetItemHeight(int height) { m_itemHeight = height; }
  // Drawn once down the menu's left edge; the menu takes the bitmap.
  void SetSideBitmap(HBITMAP bitmap);

  BOOL AppendIconItem(UINT nID, LPCTSTR text, int sourceImage);
  BOOL AppendPopup(HMENU sub, LPCTSTR text, int sourceImage);
  BOOL AppendImageItem(UINT nID, HICON icon, LPCTSTR text);
  BOOL SetItemBitmap(UINT item, UINT bitmapId, BOOL byCommand);
  BOOL AppendSeparator();
  // Makes the item owner-drawn with the icon; owner-drawn and bitmap items
  // stay as they are.
  BOOL ConvertItem(UINT item, int iconIndex, BOOL byCommand);

  // The records (tests and the owner's drawing).
  const std::vector<GfxMenuItemData*>& Records() const { return m_records; }
  CImageList& OwnImages() { return m_images; }

 private:
  GfxMenuItemData* AddItemData(const CString& text, int commandId);
  int SourceImage(int index);

  CFont m_menuFont;
  CFont m_boldFont;
  CFont* m_pCustomFont = nullptr;
  int m_iconWidth = 16;
  int m_iconHeight = 16;
  int m_itemHeight = 0;
  CImageList* m_pSourceImages = nullptr;
  CImageList m_images;
  CImageList m_checkImages;
  COLORREF m_textColor;
  COLORREF m_backColor;
  COLORREF m_selectedTextColor;
  COLORREF m_hilight;
  COLORREF m_shadow;
  COLORREF m_grayText;
  std::vector<GfxMenuItemData*> m_records;
  std::vector<std::pair<int, int>> m_commandImages;
  std::unordered_map<int, int> m_numberCache;
  std::unordered_map<HICON, int> m_iconCache;
  CBitmap m_sideBitmap;
  bool m_sideDrawn = false;
};
