/*
 * An owner-drawn list box whose rows grow with the line feeds in their text. Measuring counts the
 * lines to set the row height, and drawing fills the row, writes the text inside the same padding
 * and closes with a rule.
 */
#include "include/tavolex/MultiLineListBox.h"

#include <cstring>

#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"

namespace {
constexpr COLORREF kRowBack = RGB(255, 255, 255);
constexpr COLORREF kRowText = RGB(0, 0, 0);
constexpr COLORREF kSelectedBack = RGB(49, 106, 197);
constexpr COLORREF kSelectedText = RGB(255, 255, 255);
constexpr COLORREF kRule = RGB(220, 220, 220);
}  // namespace

CMultiLineListBox::CMultiLineListBox() = default;
CMultiLineListBox::~CMultiLineListBox() = default;

// Null and empty text count as one line; "a\nb" gives 2, and a line feed at the end adds a line.
int CMultiLineListBox::CountLines(const char* text) {
  if (!text) return 1;
  int lines = 1;
  for (const char* p = text; *p; ++p)
    if (*p == '\n') ++lines;
  return lines;
}

void CMultiLineListBox::MeasureItem(LPMEASUREITEMSTRUCT mis) {
  if (!mis) return;
  // The kit hands in one line's height and, for a list of strings, the text.
  const int line = mis->itemHeight > 0 ? static_cast<int>(mis->itemHeight) : 14;
  const int lines = CountLines(reinterpret_cast<const char*>(mis->itemData));
  // Three lines of 14 pixels give 42 plus kRowPadding.
  mis->itemHeight = static_cast<UINT>(lines * line + kRowPadding);
}

void CMultiLineListBox::DrawItem(LPDRAWITEMSTRUCT dis) {
  // An empty list may be drawn with item -1, which the signed comparison catches.
  if (!dis || static_cast<int>(dis->itemID) < 0 || static_cast<int>(dis->itemID) >= GetCount()) return;
  CDC* dc = CDC::FromHandle(dis->hDC);
  if (!dc) return;
  CString text;
  GetText(static_cast<int>(dis->itemID), text);
  CRect row(dis->rcItem);
  const bool selected = (dis->itemState & ODS_SELECTED) != 0;
  dc->FillSolidRect(&row, selected ? kSelectedBack : kRowBack);
  dc->SetBkMode(TRANSPARENT);
  dc->SetTextColor(selected ? kSelectedText : kRowText);
  // Lines break at the line feed; a carriage return before it draws nothing.
  text.Replace("\r\n", "\n");
  CRect area = row;
  // Half the padding goes above the text and half below, matching the height set in MeasureItem.
  area.DeflateRect(3, kRowPadding / 2);
  dc->DrawText(text, &area, DT_LEFT | DT_TOP | DT_NOPREFIX | DT_WORDBREAK);
  // Drawn last, over the row's lowest pixel line, so the background does not cover it.
  dc->FillSolidRect(row.left, row.bottom - 1, row.Width(), 1, kRule);
}
