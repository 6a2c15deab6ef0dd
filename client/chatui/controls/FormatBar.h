// The small tool bar between a conversation's transcript and its input: font,
// emoticon and screenshot buttons (commands 32813, 32777, 32824, pictures 0-2
// of bitmap 577) on the skin's bottom strip. The message window makes the
// input the bar's owner so that the clicks reach it. Beside it, the colour of
// a colour command of the input. UI thread.
#pragma once

#include "platform/ui/ListViews.h"
#include "platform/ui/ToolBar.h"

constexpr UINT ID_FORMAT_FONT = 32813;
constexpr UINT ID_FORMAT_EMOTION = 32777;
constexpr UINT ID_FORMAT_SCREENSHOT = 32824;
constexpr UINT IDB_FORMAT_BAR = 577;
constexpr COLORREF FORMAT_BAR_MASK = RGB(192, 192, 192);

class CFormatBar : public CToolBar {
 public:
  CFormatBar();
  ~CFormatBar() override;

  // False when the bar, its buttons or bitmap 577 cannot be made.
  bool Create(CWnd* pParentWnd);
  CImageList& Images() { return m_images; }

 protected:
  BOOL OnEraseBkgnd(CDC* pDC) override;

 private:
  CImageList m_images;
};

// Colour commands 1000-1015 give the colours of the default system palette
// (in the order black, maroon, green, olive, navy, purple, teal, grey,
// silver, red, lime, yellow, blue, fuchsia, aqua, white); 1016 and anything
// outside the table give the system's window-text colour.
COLORREF GetPaletteColor(UINT id);
