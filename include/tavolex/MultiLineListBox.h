// A list box whose rows may hold several lines ("\r\n" between them): each
// row is as high as its lines need, drawn by the box itself in black on
// white (white on blue while selected) with a thin rule under each row. The
// window must be a list of strings drawn by its owner at variable height
// (LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS); a parent that leaves the drawing
// and measuring to the box gets this look.
//
// UI thread; a member of the window that holds it.
#pragma once

#include "platform/ui/Controls.h"

class CMultiLineListBox : public CListBox {
 public:
  CMultiLineListBox();
  ~CMultiLineListBox() override;

  // The number of lines of a row's text: its line breaks plus one.
  static int CountLines(const char* text);

  void MeasureItem(LPMEASUREITEMSTRUCT lpMeasureItemStruct) override;
  void DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) override;

  // Pixels around a row's text, above and below together.
  static constexpr int kRowPadding = 4;
};
