/*
 * Builds the format bar and gives the colour for a colour command. Create makes the tool bar, sets
 * its three buttons, then cuts the bitmap into 16-pixel pictures and hands them to the control.
 * The image list is a member because the control is given just its handle, so it has to live as
 * long as the bar shows its pictures.
 */
#include "client/chatui/controls/FormatBar.h"

#include "libs/uicontrols/IMImageLink.h"
#include "platform/ui/Resources.h"
#include "platform/ui/SystemMetrics.h"

namespace {

// The 20 static entries of the default palette, and the entry each colour
// command takes (the two greys swapped relative to the palette).
constexpr COLORREF kDefaultPalette[20] = {
    RGB(0, 0, 0),       RGB(128, 0, 0),     RGB(0, 128, 0),   RGB(128, 128, 0),   RGB(0, 0, 128),
    RGB(128, 0, 128),   RGB(0, 128, 128),   RGB(192, 192, 192), RGB(192, 220, 192), RGB(166, 202, 240),
    RGB(255, 251, 240), RGB(160, 160, 164), RGB(128, 128, 128), RGB(255, 0, 0),   RGB(0, 255, 0),
    RGB(255, 255, 0),   RGB(0, 0, 255),     RGB(255, 0, 255),   RGB(0, 255, 255), RGB(255, 255, 255)};
// Command 1007 takes entry 12, RGB(128, 128, 128), and 1008 takes entry 7, RGB(192, 192, 192).
// Entries 8 to 11 belong to no command.
constexpr int kPaletteIndex[16] = {0, 1, 2, 3, 4, 5, 6, 12, 7, 13, 14, 15, 16, 17, 18, 19};

}  // namespace

COLORREF GetPaletteColor(UINT id) {
  // Also keeps the table index within 0 to 15.
  if (id < 1000 || id >= 1016) return GetSysColor(COLOR_WINDOWTEXT);
  return kDefaultPalette[kPaletteIndex[id - 1000]];
}

CFormatBar::CFormatBar() = default;
CFormatBar::~CFormatBar() = default;

bool CFormatBar::Create(CWnd* pParentWnd) {
  if (!CreateEx(pParentWnd, TBSTYLE_FLAT, WS_CHILD | WS_VISIBLE | CBRS_TOOLTIPS | CBRS_SIZE_FIXED, CRect(0, 0, 0, 0),
                AFX_IDW_TOOLBAR))
    return false;
  static const UINT kButtons[] = {ID_FORMAT_FONT, ID_FORMAT_EMOTION, ID_FORMAT_SCREENSHOT};
  if (!SetButtons(kButtons, 3)) return false;
  SetSizes(CSize(23, 22), CSize(16, 16));
  ModifyStyle(0, TBSTYLE_FLAT);
  CBitmap strip;
  if (!strip.LoadBitmap(IDB_FORMAT_BAR)) return false;
  BITMAP info{};
  strip.GetBitmap(&info);
  // A narrower bitmap holds no whole picture; a width of 48 gives 48 / 16 = 3.
  if (info.bmWidth < 16) return false;
  m_images.DeleteImageList();
  if (!m_images.Create(16, info.bmHeight, ILC_COLOR24 | ILC_MASK, info.bmWidth / 16, 0)) return false;
  if (m_images.Add(&strip, FORMAT_BAR_MASK) < 0) return false;
  SendMessage(TB_SETIMAGELIST, 0, reinterpret_cast<LPARAM>(m_images.GetSafeHandle()));
  return true;
}

BOOL CFormatBar::OnEraseBkgnd(CDC* pDC) {
  CRect client;
  GetClientRect(&client);
  CIMImage& strip = CIMImageLink::m_MainRoomResource.m_Image[CAFCMainRoomResource::IMG_VIEW_BOTTOM];
  if (strip.GetWidth() > 0 && strip.GetHeight() > 0) {
    // The strip is stretched one pixel beyond the bar at the bottom too, so
    // its bright lower edge never shows.
    strip.StretchBlt(pDC, 0, 0, client.Width(), client.Height() + 2, 0, 0, strip.GetWidth(), strip.GetHeight());
  } else {
    pDC->FillSolidRect(&client, GetSysColor(COLOR_BTNFACE));
  }
  // TRUE reports the background as painted, so it is not erased again over the strip.
  return TRUE;
}
