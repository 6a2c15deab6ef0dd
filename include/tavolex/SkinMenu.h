// CSkinMenu: a context menu loaded from a menu resource whose lines the skin
// paints. MakeOwnerDrawn turns every line (of the sub-menus too) owner-drawn
// while keeping its text, so the menu's owner measures the lines through
// OnMeasureItem and the lines paint themselves in the skin's colours.
// UI thread; the creator owns it, and it must outlive any menu it shows.
#pragma once

#include <memory>
#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Menu.h"

// Line sizes of a skinned menu.
constexpr UINT kSkinMenuItemHeight = 22;
constexpr UINT kSkinMenuSeparatorHeight = 6;
constexpr UINT kSkinMenuMinWidth = 60;

class CSkinMenu : public CMenu {
 public:
  CSkinMenu();
  ~CSkinMenu();

  // Loads the menu resource `id` (of the current resource module, then the
  // program's); FALSE when there is none.
  BOOL LoadMenuA(UINT id);
  // Makes every line owner-drawn, the lines of the top level too when
  // `topLevel` is TRUE. The texts stay readable through the menu.
  void MakeOwnerDrawn(BOOL topLevel);
  // The size of a line, for the owner's WM_MEASUREITEM.
  static void OnMeasureItem(LPMEASUREITEMSTRUCT measure);
  // Paints a line, for the owner's WM_DRAWITEM.
  static void OnDrawItem(LPDRAWITEMSTRUCT draw);

  // What an owner-drawn line carries.
  struct Line {
    CString text;
    bool separator = false;
  };

 private:
  void MakeOwnerDrawn(HMENU menu, bool self);
  std::vector<std::unique_ptr<Line>> m_lines;
};
