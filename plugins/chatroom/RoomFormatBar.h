// The small tool bar above a room's input: five flat 23 x 22 buttons whose
// set depends on the room type (font, emoticons, media, screen copy, member
// actions in ten-person rooms; broadcast instead of media in large rooms),
// their pictures from bitmap 8283 or 8285, on the main-room skin strip. The
// text chat pane creates it and makes the input its owner, so the clicks
// reach the input. UI thread; the pane owns it.
#pragma once

#include <vector>

#include "platform/ui/ListViews.h"
#include "platform/ui/ToolBar.h"

namespace IMPTPChat {

constexpr UINT IDB_ROOMBAR_TEN = 8283;
constexpr UINT IDB_ROOMBAR_LARGE = 8285;
constexpr COLORREF ROOMBAR_MASK = RGB(192, 192, 192);

// The bar's commands for a room type, in button order.
std::vector<UINT> RoomBarCommands(int roomType);

class CFormatBar : public CToolBar {
 public:
  CFormatBar();
  ~CFormatBar() override;

  // False when the bar, its buttons, its bitmap or its image list cannot be
  // made.
  bool Create(CWnd* pParentWnd, int roomType);
  CImageList& Images() { return m_images; }
  int CharWidth() const { return m_cxChar; }
  int CharHeight() const { return m_cyChar; }

 protected:
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  CImageList m_images;
  int m_cxChar = 0;
  int m_cyChar = 0;
};

}  // namespace IMPTPChat
