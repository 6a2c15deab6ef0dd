/*
 * Fills a combo box with named colours and paints its rows itself. PreSubclassWindow stores each
 * colour as its row's item data, and DrawItem takes the swatch colour from there. A selection
 * change is reflected back to the control, which posts a notice to its parent. GetCommandColor
 * stands apart: it uses no control state and reads its own palette tables.
 */
#include "plugins/chatroom/ColorPickerCB.h"

#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/SystemMetrics.h"

// COLORREF keeps red in the low byte: 0x000080 is red 0x80 (Maroon), 0x800000 is blue 0x80 (Navy).
const ColorPickerEntry CColorPickerCB::kColors[kColorCount] = {
    {0x000000, "Black"}, {0x000080, "Maroon"}, {0x008000, "Green"},  {0x008080, "Olive"},
    {0x800000, "Navy"},  {0x800080, "Purple"}, {0x808000, "Teal"},   {0x808080, "Grey"},
    {0xC0C0C0, "Silver"}, {0x0000FF, "Red"},   {0x00FF00, "Lime"},   {0x00FFFF, "Yellow"},
    {0xFF0000, "Blue"},  {0xFF00FF, "Fushcia"}, {0xFFFF00, "Aqua"},  {0xFFFFFF, "White"},
};

namespace {

// The system's default palette, as red, green, blue.
struct PaletteEntry {
  BYTE red, green, blue;
};
constexpr PaletteEntry kDefaultPalette[] = {
    {0x00, 0x00, 0x00}, {0x80, 0x00, 0x00}, {0x00, 0x80, 0x00}, {0x80, 0x80, 0x00}, {0x00, 0x00, 0x80},
    {0x80, 0x00, 0x80}, {0x00, 0x80, 0x80}, {0xC0, 0xC0, 0xC0}, {0xC0, 0xDC, 0xC0}, {0xA6, 0xCA, 0xF0},
    {0xFF, 0xFB, 0xF0}, {0xA0, 0xA0, 0xA4}, {0x80, 0x80, 0x80}, {0xFF, 0x00, 0x00}, {0x00, 0xFF, 0x00},
    {0xFF, 0xFF, 0x00}, {0x00, 0x00, 0xFF}, {0xFF, 0x00, 0xFF}, {0x00, 0xFF, 0xFF}, {0xFF, 0xFF, 0xFF},
};
constexpr int kPaletteSize = static_cast<int>(sizeof kDefaultPalette / sizeof kDefaultPalette[0]);
// Which palette entry each colour command takes.
constexpr int kCommandEntry[16] = {0, 1, 2, 3, 4, 5, 6, 12, 7, 13, 14, 15, 16, 17, 18, 19};

}  // namespace

CColorPickerCB::CColorPickerCB() {
  OnReflect(CBN_SELCHANGE, [this]() -> BOOL {
    // Posted, not sent, so the parent acts after the combo box has finished its own notification.
    if (CWnd* parent = GetParent()) parent->PostMessage(WM_COLORPICKER_CHANGED, 0, 0);
    return TRUE;
  });
}

CColorPickerCB::~CColorPickerCB() {
  if (m_hWnd) DestroyWindow();
}

COLORREF CColorPickerCB::GetCommandColor(UINT id) {
  if (id >= ID_COLOR_FIRST && id < ID_COLOR_WINDOWTEXT) {
    // Id 1007 gives k = 7 and entry 12, grey (0x80, 0x80, 0x80); id 1008 gives entry 7, silver.
    const int m = kCommandEntry[id - ID_COLOR_FIRST];
    if (m < kPaletteSize) {
      const PaletteEntry& e = kDefaultPalette[m];
      return RGB(e.red, e.green, e.blue);
    }
  }
  return ::GetSysColor(COLOR_WINDOWTEXT);
}

void CColorPickerCB::PreSubclassWindow() {
  // The flag keeps a repeated subclassing from adding the names twice.
  if (!m_bFilled) {
    for (int i = 0; i < kColorCount; ++i) {
      const int index = AddString(kColors[i].name);
      if (index == CB_ERRSPACE) break;
      // The colour goes to the index AddString returned, which in a sorted list can differ from i.
      SetItemData(index, kColors[i].color);
    }
    m_bFilled = true;
  }
  CComboBox::PreSubclassWindow();
  SetCurSel(0);
}

void CColorPickerCB::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* dc = lpDrawItemStruct ? CDC::FromHandle(lpDrawItemStruct->hDC) : nullptr;
  if (!dc) return;
  const COLORREF window = ::GetSysColor(COLOR_WINDOW);
  const COLORREF highlight = ::GetSysColor(COLOR_HIGHLIGHT);
  const COLORREF windowText = ::GetSysColor(COLOR_WINDOWTEXT);
  const UINT state = lpDrawItemStruct->itemState;
  COLORREF text = windowText;
  COLORREF back = window;
  if (state & ODS_SELECTED) {
    // The complement turns black 0x000000 into white 0xFFFFFF; the mask keeps the COLORREF's high
    // byte zero.
    text = ~windowText & 0xFFFFFF;
    back = highlight;
  }
  CRect item(lpDrawItemStruct->rcItem);
  dc->FillSolidRect(&item, back);
  if (state & ODS_FOCUS) dc->DrawFocusRect(&item);

  CRect swatch(item);
  swatch.DeflateRect(2, 2);
  swatch.right = item.Width() / 4;

  // An itemID of -1 means there is no item: only background and focus are drawn, as there is no
  // text or data to read.
  if (static_cast<int>(lpDrawItemStruct->itemID) == -1) return;
  CString name;
  GetLBText(static_cast<int>(lpDrawItemStruct->itemID), name);
  COLORREF color = static_cast<COLORREF>(lpDrawItemStruct->itemData);
  if (state & ODS_DISABLED) {
    // Comes after the selected case, so a disabled row shows this one colour in both swatch and
    // text, selected or not.
    color = ::GetSysColor(COLOR_INACTIVECAPTIONTEXT);
    text = color;
  }
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldText = dc->SetTextColor(text);
  dc->TextOut(item.left + item.Width() / 4 + 2, item.top + 2, name);
  dc->SetTextColor(oldText);
  dc->SetBkMode(oldMode);
  dc->FillSolidRect(&swatch, color);
  CBrush* black = CBrush::FromHandle(static_cast<HBRUSH>(::GetStockObject(BLACK_BRUSH)));
  dc->FrameRect(&swatch, black);
}
