// A pop-up menu whose items are drawn in the skin engine's colours (the
// player menu wherever it opens). The caller constructs it with the window
// that gets the menu's messages, attaches a loaded menu's pop-up, converts
// it with ChangeToOwnerDraw and tracks it; the owner hands its
// WM_MEASUREITEM and WM_DRAWITEM for the menu's items to MeasureItem and
// DrawItem.
//
// UI thread; lives for one tracking of the menu and owns the sub-menus and
// item records it made.
#pragma once

#include <vector>

#include "platform/ui/Dc.h"
#include "platform/ui/Menu.h"

class CWnd;

class CColorMenu : public CMenu {
 public:
  struct MenuItem {
    UINT id = 0;  // 0: a separator
    CString text;
    int topLevel = 0;
    int pictures[4] = {-1, -1, -1, -1};
  };

  explicit CColorMenu(CWnd* owner);
  virtual ~CColorMenu();

  void ChangeToOwnerDraw();
  virtual void MeasureItem(LPMEASUREITEMSTRUCT mis);
  virtual void DrawItem(LPDRAWITEMSTRUCT dis);

  // The metrics every colour menu shares; each constructor resets them.
  static int s_pictureWidth, s_pictureHeight, s_gapX, s_gapY, s_textGap, s_textOffsetY;

 private:
  CWnd* m_pOwner;
  std::vector<CColorMenu*> m_subMenus;
  std::vector<MenuItem*> m_items;
};
