// CColorPickerCB: an owner-drawn drop-down list of sixteen named colours, each
// item a swatch and the colour's name. Choosing an item posts
// WM_COLORPICKER_CHANGED to the parent. GetCommandColor maps the colour
// commands of the room's message editor to colours.
//
// UI thread only; the creator owns the control.
#pragma once

#include "platform/ui/Controls.h"

// Posted to the picker's parent when the user picks another colour (0, 0).
constexpr UINT WM_COLORPICKER_CHANGED = 1224;
// The colour commands of the message editor: ID_COLOR_FIRST + k, k = 0..16.
constexpr UINT ID_COLOR_FIRST = 1000;
constexpr UINT ID_COLOR_WINDOWTEXT = 1016;

struct ColorPickerEntry {
  COLORREF color;
  char name[17];
};

class CColorPickerCB : public CComboBox {
 public:
  static constexpr int kColorCount = 16;
  // The colours in list order.
  static const ColorPickerEntry kColors[kColorCount];

  CColorPickerCB();
  ~CColorPickerCB() override;

  // Ids 1000..1015 give the entries 0-6, 12, 7, 13-19 of the default system
  // palette; 1016 and every other id the window-text colour.
  static COLORREF GetCommandColor(UINT id);

  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

 protected:
  void PreSubclassWindow() override;

 private:
  CString m_strUnused;
  bool m_bFilled = false;
};
