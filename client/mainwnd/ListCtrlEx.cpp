/*
 * Paints the rows of a report list in DrawItem: background, images, the first column, the further
 * columns and last the focus frame. Create and OnSize keep the client width in m_cxClient, and
 * DrawItem, OnPaint and RepaintSelectedItems use it to stretch a row to the right edge. Since the
 * highlight depends on the keyboard focus, both focus handlers repaint the affected rows.
 */
#include "client/mainwnd/ListCtrlEx.h"

#include <string>
#include <vector>

#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"

// Item states the kit's list does not keep; they read as never set.
#ifndef LVIS_CUT
#define LVIS_CUT 0x0004
#endif
#ifndef LVIS_DROPHILITED
#define LVIS_DROPHILITED 0x0008
#endif
#ifndef LVIS_OVERLAYMASK
#define LVIS_OVERLAYMASK 0x0F00
#endif
#ifndef LVIS_STATEIMAGEMASK
#define LVIS_STATEIMAGEMASK 0xF000
#endif
#ifndef LVSIL_STATE
#define LVSIL_STATE 2
#endif

namespace {

constexpr char kEllipsis[] = "...";
// Each margin is the matching inset taken on both sides, 2 * 2 = 4 and 2 * 6 = 12. Text that
// MakeShortString lets through therefore fits the rectangle DrawItem shrinks by the inset; change
// them in pairs.
constexpr int kColumn0Margin = 4;
constexpr int kColumnMargin = 12;
constexpr int kColumn0Inset = 2;
constexpr int kColumnInset = 6;

// Byte offsets where the characters of GBK text `s` begin: a lead byte
// 0x81..0xFE followed by a byte takes two bytes, anything else one.
std::vector<int> CharStarts(const std::string& s) {
  std::vector<int> starts;
  const int n = static_cast<int>(s.size());
  for (int i = 0; i < n;) {
    starts.push_back(i);
    const auto b = static_cast<unsigned char>(s[static_cast<size_t>(i)]);
    // A lead byte at the very end counts as one byte, so no step passes the end. The bytes 61 D6
    // D0 give the starts 0 and 1.
    i += (b >= 0x81 && b <= 0xFE && i + 1 < n) ? 2 : 1;
  }
  return starts;
}

}  // namespace

CListCtrlEx::CListCtrlEx()
    : m_clrText(::GetSysColor(COLOR_WINDOWTEXT)),
      m_clrTextBk(::GetSysColor(COLOR_WINDOW)),
      m_clrBkgnd(::GetSysColor(COLOR_WINDOW)) {}

CListCtrlEx::~CListCtrlEx() = default;

CListCtrlEx* CListCtrlEx::CreateObject() { return new CListCtrlEx; }

BOOL CListCtrlEx::Create(LPCTSTR lpszClassName, LPCTSTR lpszWindowName, DWORD dwStyle, const RECT& rect,
                         CWnd* pParentWnd, UINT nID) {
  // The view type is a number inside the mask, not a set of flags, so it is cleared first:
  // LVS_REPORT (1) laid over LVS_SMALLICON (2) would give LVS_LIST (3).
  dwStyle = (dwStyle & ~static_cast<DWORD>(LVS_TYPEMASK)) | LVS_REPORT | LVS_OWNERDRAWFIXED;
  m_bOwnerDraw = 1;
  if (!CListCtrl::Create(lpszClassName, lpszWindowName, dwStyle, rect, pParentWnd, nID)) return FALSE;
  CRect client;
  GetClientRect(&client);
  m_cxClient = client.Width();
  return TRUE;
}

BOOL CListCtrlEx::SetOwnerDraw(bool bOwnerDraw) {
  SetRedraw(FALSE);
  m_bOwnerDraw = bOwnerDraw ? 1 : 0;
  const BOOL result = bOwnerDraw ? ModifyStyle(0, LVS_OWNERDRAWFIXED) : ModifyStyle(LVS_OWNERDRAWFIXED, 0);
  SetRedraw(TRUE);
  if ((GetStyle() & LVS_TYPEMASK) == LVS_REPORT) Invalidate();
  return result;
}

COLORREF CListCtrlEx::ColumnTextColor(int col) {
  static const COLORREF kColours[] = {RGB(0, 0, 255), RGB(255, 128, 128), RGB(255, 128, 0), RGB(0, 0, 160)};
  if (col < 0) col = 0;
  if (col > 3) col = 3;
  return kColours[col];
}

CString CListCtrlEx::MakeShortString(CDC* dc, const CString& text, int columnWidth, int margin) {
  const std::string s(text);
  if (s.empty() || dc->GetTextExtent(text).cx + margin <= columnWidth) return text;
  const int dots = dc->GetTextExtent(kEllipsis).cx;
  // A buffer per call: rows may be drawn from more than one control.
  const std::vector<int> starts = CharStarts(s);
  // `keep` counts the characters left. A text of five tries four, then three, and stops at one
  // even if that is still too wide.
  size_t keep = starts.size();
  while (keep > 1) {
    --keep;  // drop the last whole character
    const CString head(s.substr(0, static_cast<size_t>(starts[keep])));
    if (dc->GetTextExtent(head).cx + dots + margin <= columnWidth) break;
  }
  // `keep` still equals the full count only for a text of one character, where the loop never ran;
  // it is kept whole and gets the dots.
  const size_t end = keep < starts.size() ? static_cast<size_t>(starts[keep]) : s.size();
  return CString(s.substr(0, end) + kEllipsis);
}

void CListCtrlEx::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* dc = CDC::FromHandle(lpDrawItemStruct->hDC);
  const int item = static_cast<int>(lpDrawItemStruct->itemID);
  CString label = GetItemText(item, 0);
  if (label.GetLength() > 260) label = label.Left(260);
  const int image = GetItemImage(item);
  const UINT state = GetItemState(item, 0xFFFF);

  const bool focus = GetFocus() == this;
  // Without the focus a selected row loses its highlight, unless the list has LVS_SHOWSELALWAYS.
  const bool selected =
      ((state & LVIS_SELECTED) && (focus || (GetStyle() & LVS_SHOWSELALWAYS))) || (state & LVIS_DROPHILITED);

  CRect allLabels;
  GetItemRect(item, allLabels, LVIR_BOUNDS);
  CRect labelRect;
  GetItemRect(item, labelRect, LVIR_LABEL);
  // The fill starts at the label, so the state image and the icon stay outside the highlight.
  allLabels.left = labelRect.left;
  if (m_bFullRowSel && m_cxClient > allLabels.right) allLabels.right = m_cxClient;

  COLORREF oldText = 0;
  COLORREF oldBk = 0;
  oldText = dc->SetTextColor(ColumnTextColor(0));
  if (selected) {
    // The old background colour is saved only for a selected row, and the end of the method
    // restores it under the same condition.
    oldBk = dc->SetBkColor(::GetSysColor(COLOR_HIGHLIGHT));
    dc->FillSolidRect(&allLabels, ::GetSysColor(COLOR_HIGHLIGHT));
  } else {
    dc->FillSolidRect(&allLabels, m_clrTextBk);
  }

  CRect bounds;
  GetItemRect(item, bounds, LVIR_BOUNDS);
  // Bits 12 to 15 hold a one-based image number: 0x2000 gives 2 and draws image 1, while 0 means
  // no image.
  const UINT stateImage = (state & LVIS_STATEIMAGEMASK) >> 12;
  if (stateImage > 0) {
    if (CImageList* states = GetImageList(LVSIL_STATE))
      states->Draw(dc, static_cast<int>(stateImage) - 1, CPoint(bounds.left, bounds.top), ILD_TRANSPARENT);
  }

  CRect iconRect;
  GetItemRect(item, iconRect, LVIR_ICON);
  if (iconRect.right - bounds.left > 1) {
    if (CImageList* small = GetImageList(LVSIL_SMALL)) {
      // The kit's image lists draw transparently; cut and selected items get
      // no blend here.
      small->Draw(dc, image, CPoint(iconRect.left, iconRect.top), ILD_TRANSPARENT);
    }
  }

  const UINT flags = DT_SINGLELINE | DT_NOPREFIX | DT_NOCLIP | DT_VCENTER;
  labelRect.left += m_cxStateImageOffset;
  const CString shortLabel = MakeShortString(dc, label, labelRect.Width(), kColumn0Margin);
  CRect textRect = labelRect;
  textRect.left += kColumn0Inset;
  textRect.right -= kColumn0Inset;
  dc->DrawText(shortLabel, &textRect, flags | DT_LEFT);

  const int columns = GetColumnCount();
  CHeaderCtrl* header = GetHeaderCtrl();
  // Further columns are laid side by side from the label's right edge: with the edge at 100 and
  // widths of 50 and 80 they span 100 to 150 and 150 to 230.
  int left = labelRect.right;
  for (int col = 1; col < columns; ++col) {
    const int width = GetColumnWidth(col);
    CRect colRect(left, labelRect.top, left + width, labelRect.bottom);
    left += width;
    const CString text = GetItemText(item, col);
    const CString shown = MakeShortString(dc, text, width, kColumnMargin);
    UINT justify = DT_LEFT;
    // A shortened text stays left-aligned; only one shown in full follows the header's alignment.
    if (shown == text && header) {
      HDITEM hd;
      hd.mask = HDI_FORMAT;
      if (header->GetItem(col, &hd)) {
        if (hd.fmt & HDF_RIGHT)
          justify = DT_RIGHT;
        else if (hd.fmt & HDF_CENTER)
          justify = DT_CENTER;
      }
    }
    dc->SetTextColor(ColumnTextColor(col));
    colRect.left += kColumnInset;
    colRect.right -= kColumnInset;
    dc->DrawText(shown, &colRect, flags | justify);
  }

  if ((state & LVIS_FOCUSED) && focus) dc->DrawFocusRect(&allLabels);

  dc->SetTextColor(oldText);
  if (selected) dc->SetBkColor(oldBk);
}

void CListCtrlEx::OnSize(UINT nType, int cx, int cy) {
  m_cxClient = cx;
  CListCtrl::OnSize(nType, cx, cy);
}

void CListCtrlEx::OnPaint() {
  if ((GetStyle() & LVS_TYPEMASK) == LVS_REPORT && m_bOwnerDraw && m_bFullRowSel && GetItemCount() > 0) {
    CRect row;
    GetItemRect(0, row, LVIR_BOUNDS);
    // When the columns end before the client does, the strip beside them is invalidated ahead of
    // the base call, so it is painted in the same pass. With a row ending at 300 and a client
    // width of 400, that is 299 to 400.
    if (row.right < m_cxClient) {
      CRect client;
      GetClientRect(&client);
      CRect rest(row.right - 1, client.top, m_cxClient, client.bottom);
      InvalidateRect(&rest, FALSE);
    }
  }
  CListCtrl::OnPaint();
}

void CListCtrlEx::RepaintSelectedItems() {
  // The focused row is repainted whatever the style, because DrawItem draws its frame only while
  // the list has the focus.
  const int focused = GetNextItem(-1, LVNI_FOCUSED);
  if (focused != -1) {
    CRect r;
    GetItemRect(focused, r, LVIR_BOUNDS);
    InvalidateRect(&r, FALSE);
  }
  // With LVS_SHOWSELALWAYS the highlight does not depend on the focus, so the selected rows can
  // stay as they are.
  if (!(GetStyle() & LVS_SHOWSELALWAYS)) {
    for (int item = GetNextItem(-1, LVNI_SELECTED); item != -1; item = GetNextItem(item, LVNI_SELECTED)) {
      CRect r;
      GetItemRect(item, r, LVIR_BOUNDS);
      CRect label;
      GetItemRect(item, label, LVIR_LABEL);
      // Covers the same span DrawItem fills, from the label to the client's right edge.
      r.left = label.left;
      if (m_cxClient > r.right) r.right = m_cxClient;
      InvalidateRect(&r, FALSE);
    }
  }
  UpdateWindow();
}

void CListCtrlEx::OnSetFocus(CWnd* pOldWnd) {
  CListCtrl::OnSetFocus(pOldWnd);
  // Focus moving between the list and its own child window sets off no repaint.
  if (pOldWnd && pOldWnd->GetSafeHwnd() && IsChild(pOldWnd)) return;
  RepaintSelectedItems();
}

void CListCtrlEx::OnKillFocus(CWnd* pNewWnd) {
  CListCtrl::OnKillFocus(pNewWnd);
  if (pNewWnd && pNewWnd->GetSafeHwnd() && IsChild(pNewWnd)) return;
  RepaintSelectedItems();
}
