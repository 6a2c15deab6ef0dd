/*
 * A list control with its own headings, row colours, highlight and scroll bars. The constructor
 * routes reflected notifications and heading paint requests to the handlers here; OwnHeadings
 * marks the headings so that those requests come. Row painting combines the list's colours, a row
 * callback and the highlight, in that order. Right clicks and heading clicks are posted to the
 * parent with a pointer to a record kept in this object, so the list must outlive the posted
 * message.
 */
#include "include/tavolex/SkinListCtrl.h"

#include "platform/ui/Dc.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/MessagePos.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"

CSkinListCtrl::CSkinListCtrl() {
  OnMessage(OCM_NOTIFY, &CSkinListCtrl::OnReflectedNotify);
  OnMessage(WM_DRAWITEM, &CSkinListCtrl::OnDrawItem);
  OnReflect(NM_RCLICK, [this] {
    // The row under the click becomes the only selected row, as the parent's
    // menu reads it; a click beside the rows reports nothing.
    const DWORD pos = ::GetMessagePos();
    // The halves are taken as signed, since a screen left of or above the main one has negative
    // coordinates: 0xFFF6 means -10, not 65526.
    CPoint point(static_cast<short>(LOWORD(pos)), static_cast<short>(HIWORD(pos)));
    ScreenToClient(&point);
    const int row = HitTest(point);
    if (row < 0) return TRUE;
    // The clicked row is selected before the others are cleared, so the selection is at no point
    // empty.
    SetItemState(row, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
    for (int i = GetNextItem(-1, LVNI_SELECTED); i >= 0; i = GetNextItem(i, LVNI_SELECTED)) {
      if (i != row) SetItemState(i, 0, LVIS_SELECTED);
    }
    // A member and not a local, because the posted message is read after this handler has
    // returned. The next right click fills the same record again.
    m_rclick = NMLISTVIEW();
    m_rclick.hdr.hwndFrom = m_hWnd;
    m_rclick.hdr.idFrom = static_cast<UINT_PTR>(GetDlgCtrlID());
    m_rclick.hdr.code = NM_RCLICK;
    m_rclick.iItem = row;
    m_rclick.lParam = static_cast<LPARAM>(GetItemData(row));
    if (CWnd* parent = GetParent()) {
      parent->PostMessage(WM_SKINLIST_RCLICK, reinterpret_cast<WPARAM>(&m_rclick), reinterpret_cast<LPARAM>(m_hWnd));
    }
    return TRUE;
  });
}

CSkinListCtrl::~CSkinListCtrl() {
  m_headerBitmap.DeleteObject();
  m_boldFont.DeleteObject();
}

BOOL CSkinListCtrl::Create(DWORD dwStyle, const RECT& rect, CWnd* pParentWnd, UINT nID) {
  return CWnd::Create(nullptr, nullptr, dwStyle, rect, pParentWnd, nID);
}

int CSkinListCtrl::OnCreate() {
  const int r = CListCtrl::OnCreate();
  OwnHeadings();
  return r;
}

// The pointer is kept, not copied, so the scroll bar object must outlive its use here. Call this
// after the window exists: the bars are replaced through its widget, and only if there is a shared
// skin.
void CSkinListCtrl::SetScrollBar(CSkinScrollBar* pScrollBar) {
  m_pScrollBar = pScrollBar;
  if (CSkinMaker::m_spSkinMaker) CSkinMaker::m_spSkinMaker->SetupCoolScrollBar(this, nullptr);
}

// Copies the picture, so the caller keeps its own bitmap and may free it. A null or empty one
// removes the present picture and returns FALSE.
BOOL CSkinListCtrl::SetHeaderBitmap(CBitmap* pBitmap) {
  m_headerBitmap.DeleteObject();
  if (!pBitmap || !pBitmap->GetSafeHandle()) return FALSE;
  const CSize size = pBitmap->GetSize();
  if (size.cx <= 0 || size.cy <= 0) return FALSE;
  CDC src;
  CDC dst;
  src.CreateCompatibleDC(nullptr);
  dst.CreateCompatibleDC(nullptr);
  if (!m_headerBitmap.CreateCompatibleBitmap(&src, size.cx, size.cy)) return FALSE;
  CBitmap* oldSrc = src.SelectObject(pBitmap);
  CBitmap* oldDst = dst.SelectObject(&m_headerBitmap);
  dst.BitBlt(0, 0, size.cx, size.cy, &src, 0, 0, SRCCOPY);
  // Both bitmaps leave the DCs here, so that DrawHeading can select the copy and the caller can
  // use the source again.
  dst.SelectObject(oldDst);
  src.SelectObject(oldSrc);
  OwnHeadings();
  if (CHeaderCtrl* header = GetHeaderCtrl()) header->Invalidate();
  return TRUE;
}

// The context is handed back to proc for each row painted, so it must stay valid until another
// callback is set.
void CSkinListCtrl::SetRowColourCallback(SkinListRowColourProc proc, void* context) {
  m_rowColour = proc;
  m_rowColourContext = context;
}

int CSkinListCtrl::InsertColumn(int nCol, LPCTSTR lpszColumnHeading, int nFormat, int nWidth, int nSubItem) {
  const int at = CListCtrl::InsertColumn(nCol, lpszColumnHeading, nFormat, nWidth, nSubItem);
  // A new column's heading does not carry the owner-drawn flag yet, so the headings are gone
  // through again.
  if (at >= 0) OwnHeadings();
  return at;
}

BOOL CSkinListCtrl::SetBkColor(COLORREF cr) {
  m_clrBk = cr;
  return CListCtrl::SetBkColor(cr);
}

// Can be called at any time: without a window or header it does nothing, and headings already
// marked are skipped.
void CSkinListCtrl::OwnHeadings() {
  CHeaderCtrl* header = m_hWnd ? GetHeaderCtrl() : nullptr;
  if (!header) return;
  for (int i = 0; i < header->GetItemCount(); ++i) {
    HDITEM item;
    item.mask = HDI_FORMAT;
    if (!header->GetItem(i, &item) || (item.fmt & HDF_OWNERDRAW)) continue;
    item.fmt |= HDF_OWNERDRAW;
    header->SetItem(i, &item);
  }
}

LRESULT CSkinListCtrl::OnDrawItem(WPARAM, LPARAM lParam) {
  auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(lParam);
  if (!dis || dis->CtlType != ODT_HEADER) return Default();
  DrawHeading(dis);
  return TRUE;
}

// Paints the background first, the picture stretched to the heading or the system's button colour,
// then the text on top. The DC's text colour and background mode are put back at the end.
void CSkinListCtrl::DrawHeading(DRAWITEMSTRUCT* dis) {
  CDC* dc = CDC::FromHandle(dis->hDC);
  if (!dc) return;
  const CRect rect(dis->rcItem);
  if (m_headerBitmap.GetSafeHandle()) {
    CDC mem;
    mem.CreateCompatibleDC(dc);
    CBitmap* old = mem.SelectObject(&m_headerBitmap);
    const CSize size = m_headerBitmap.GetSize();
    dc->StretchBlt(rect.left, rect.top, rect.Width(), rect.Height(), &mem, 0, 0, size.cx, size.cy, SRCCOPY);
    mem.SelectObject(old);
  } else {
    dc->FillSolidRect(&rect, ::GetSysColor(COLOR_BTNFACE));
  }
  CHeaderCtrl* header = GetHeaderCtrl();
  if (!header) return;
  char text[128] = {0};
  HDITEM item;
  item.mask = HDI_TEXT | HDI_FORMAT;
  item.pszText = text;
  // The size counts the ending zero, so at most 127 bytes of a heading are shown.
  item.cchTextMax = static_cast<int>(sizeof(text));
  if (!header->GetItem(static_cast<int>(dis->itemID), &item)) return;
  CRect textRect = rect;
  textRect.DeflateRect(4, 0);
  // A pressed heading moves its text as a pressed button would.
  if (dis->itemState & ODS_SELECTED) textRect.OffsetRect(1, 1);
  UINT align = DT_LEFT;
  // The two alignment bits are compared together: a heading with neither set stays left-aligned.
  if ((item.fmt & (HDF_CENTER | HDF_RIGHT)) == HDF_CENTER) align = DT_CENTER;
  if ((item.fmt & (HDF_CENTER | HDF_RIGHT)) == HDF_RIGHT) align = DT_RIGHT;
  const int oldMode = dc->SetBkMode(TRANSPARENT);
  const COLORREF oldColour = dc->SetTextColor(m_clrHeaderText);
  dc->DrawText(text, -1, &textRect, align | DT_VCENTER | DT_SINGLELINE | DT_END_ELLIPSIS | DT_NOPREFIX);
  dc->SetTextColor(oldColour);
  dc->SetBkMode(oldMode);
}

// Sorts what the list would have told its parent: row painting, scroll bar painting and heading
// clicks are handled here, the rest goes to the default.
LRESULT CSkinListCtrl::OnReflectedNotify(WPARAM, LPARAM lParam) {
  auto* hdr = reinterpret_cast<NMHDR*>(lParam);
  if (!hdr) return Default();
  switch (hdr->code) {
    case NM_CUSTOMDRAW:
      return OnCustomDraw(hdr);
    case NM_COOLSB_CUSTOMDRAW:
      // The list's own scroll bar object comes before the shared skin. With neither, 0 lacks
      // CDRF_SKIPDEFAULT, and the bar paints itself in plain colours.
      if (m_pScrollBar) return m_pScrollBar->OnCoolSBCustromDraw(hdr, this);
      if (CSkinMaker::m_spSkinMaker) return CSkinMaker::m_spSkinMaker->OnCoolSBCustromDraw(hdr, this);
      return 0;
    case LVN_COLUMNCLICK: {
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
      // Copied into a member because nm is only good during this call, while the posted message is
      // read later. The row is set to -1, as a heading click belongs to no row.
      m_columnClick = *nm;
      m_columnClick.iItem = -1;
      if (CWnd* parent = GetParent()) {
        parent->PostMessage(WM_SKINLIST_COLUMNCLICK, reinterpret_cast<WPARAM>(&m_columnClick),
                            reinterpret_cast<LPARAM>(m_hWnd));
      }
      return 0;
    }
    default:
      return Default();
  }
}

// Made from the list's font when first needed and then kept, so a font set on the list later does
// not change it. Without a usable font it starts from a default one 12 units high.
CFont* CSkinListCtrl::BoldFont() {
  if (m_boldFont.GetSafeHandle()) return &m_boldFont;
  LOGFONT lf{};
  CFont* base = GetFont();
  if (!base || !base->GetLogFont(&lf)) {
    lf = LOGFONT{};
    lf.lfHeight = -12;
  }
  lf.lfWeight = FW_BOLD;
  if (!m_boldFont.CreateFontIndirect(&lf)) return nullptr;
  return &m_boldFont;
}

LRESULT CSkinListCtrl::OnCustomDraw(NMHDR* hdr) {
  auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(hdr);
  switch (cd->nmcd.dwDrawStage) {
    case CDDS_PREPAINT:
      // Asks for a call per row; without this answer the row stage below would not come.
      return CDRF_NOTIFYITEMDRAW;
    case CDDS_ITEMPREPAINT: {
      const int row = static_cast<int>(cd->nmcd.dwItemSpec);
      if (m_clrText != CLR_DEFAULT) cd->clrText = m_clrText;
      if (m_clrTextBk != CLR_DEFAULT) cd->clrTextBk = m_clrTextBk;
      bool own = false;
      COLORREF colour = cd->clrText;
      // The callback starts with the colour chosen so far, and its colour counts only if it
      // returns true. The own flag is separate: it makes the row bold whatever the callback
      // returns.
      if (m_rowColour && m_rowColour(m_rowColourContext, row, &own, &colour)) cd->clrText = colour;
      // The highlight is painted in the list's own colours when it has them.
      if ((cd->nmcd.uItemState & CDIS_SELECTED) &&
          (m_clrHighlightText != CLR_DEFAULT || m_clrHighlightTextBk != CLR_DEFAULT)) {
        if (m_clrHighlightText != CLR_DEFAULT) cd->clrText = m_clrHighlightText;
        if (m_clrHighlightTextBk != CLR_DEFAULT) cd->clrTextBk = m_clrHighlightTextBk;
        // With the selected state removed, the default painting uses the colours set above and not
        // the system's highlight.
        cd->nmcd.uItemState &= ~static_cast<UINT>(CDIS_SELECTED);
      }
      if (own) {
        CDC* dc = CDC::FromHandle(cd->nmcd.hdc);
        CFont* bold = BoldFont();
        if (dc && bold) {
          dc->SelectObject(bold);
          // CDRF_NEWFONT tells the list that the DC's font was changed, so that it measures and
          // draws the row with it.
          return CDRF_NEWFONT;
        }
      }
      return CDRF_DODEFAULT;
    }
    default:
      return CDRF_DODEFAULT;
  }
}
