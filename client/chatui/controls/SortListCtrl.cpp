/*
 * Draws column headings with a sort arrow, saves and restores their widths, and runs a list whose
 * rows each carry a heap record with copies of their texts. The record hangs on the row's item
 * data, so it can be reached only while the row exists. Row deletion and window destruction
 * therefore both free the records first and let the base class remove the rows afterwards.
 * SetHeadings has to come before the rows, because the column count at that moment fixes how many
 * texts a record holds.
 */
#include "client/chatui/controls/SortListCtrl.h"

#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/ui/DrawConst.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SystemMetrics.h"

// ---------------------------------------------------------------- CSortHeaderCtrl

CSortHeaderCtrl::~CSortHeaderCtrl() = default;

void CSortHeaderCtrl::Serialize(CArchive& ar) {
  if (ar.IsStoring()) {
    const int count = GetItemCount();
    ar << static_cast<DWORD>(count < 0 ? 0 : count);
    for (int i = 0; i < count; ++i) {
      HDITEM item;
      item.mask = HDI_WIDTH;
      GetItem(i, &item);
      ar << static_cast<DWORD>(item.cxy);
    }
    return;
  }
  DWORD count = 0;
  ar >> count;
  // On a count mismatch the stored widths stay unread, so the archive is left standing just behind
  // the count.
  if (ar.Failed() || static_cast<int>(count) != GetItemCount()) return;
  for (DWORD i = 0; i < count; ++i) {
    DWORD width = 0;
    ar >> width;
    // Widths read before the failure have already been applied and stay.
    if (ar.Failed()) return;
    HDITEM item;
    item.mask = HDI_WIDTH;
    item.cxy = static_cast<int>(width);
    SetItem(static_cast<int>(i), &item);
  }
}

void CSortHeaderCtrl::DrawItem(LPDRAWITEMSTRUCT lpDrawItemStruct) {
  CDC* dc = lpDrawItemStruct ? CDC::FromHandle(lpDrawItemStruct->hDC) : nullptr;
  if (!dc) return;
  const int saved = dc->SaveDC();
  const CRect item(lpDrawItemStruct->rcItem);
  dc->IntersectClipRect(&item);
  dc->FillSolidRect(&item, ::GetSysColor(COLOR_BTNFACE));

  char text[256] = {0};
  HDITEM hd;
  hd.mask = HDI_TEXT | HDI_FORMAT;
  hd.pszText = text;
  hd.cchTextMax = static_cast<int>(sizeof(text) - 1);
  GetItem(static_cast<int>(lpDrawItemStruct->itemID), &hd);

  UINT format = DT_END_ELLIPSIS | DT_NOPREFIX | DT_NOCLIP | DT_SINGLELINE | DT_VCENTER;
  if (hd.fmt & HDF_CENTER) {
    format |= DT_CENTER;
  } else if (hd.fmt & HDF_RIGHT) {
    format |= DT_RIGHT;
  } else {
    format |= DT_LEFT;
  }

  CRect label(item);
  if (lpDrawItemStruct->itemState == ODS_SELECTED) {
    label.left += 1;
    label.right += 1;
    // With the text centred vertically, moving only the top by 2 lowers it by about 1 pixel, which
    // matches the shift to the right.
    label.top += 2;
  }
  // The arrow and margins scale with the height. For a height of 20 and a right edge of 100, d is
  // 5: the label of the sort column ends at 80 and the ascending arrow spans about 83 to 95.
  const int d = item.Height() / 4;
  const bool sortColumn = static_cast<int>(lpDrawItemStruct->itemID) == m_iSortColumn;
  if (sortColumn) label.right -= 3 * d;
  label.left += d;
  label.right -= d;
  if (!label.IsRectEmpty()) {
    const int oldMode = dc->SetBkMode(TRANSPARENT);
    dc->DrawText(text, -1, &label, format);
    dc->SetBkMode(oldMode);
  }

  if (sortColumn) {
    CPen highlight(PS_SOLID, 1, ::GetSysColor(COLOR_3DHILIGHT));
    CPen shadow(PS_SOLID, 1, ::GetSysColor(COLOR_3DSHADOW));
    CPen* old = dc->SelectObject(&highlight);
    const int r = item.right;
    const int b = item.bottom;
    if (m_bSortAscending) {
      dc->MoveTo(r - 2 * d, d);
      dc->LineTo(r - d, b - d - 1);
      dc->LineTo(r - 3 * d - 2, b - d - 1);
      dc->SelectObject(&shadow);
      dc->MoveTo(r - 3 * d - 1, b - d - 1);
      dc->LineTo(r - 2 * d, d - 1);
    } else {
      dc->MoveTo(r - d - 1, d);
      dc->LineTo(r - 2 * d - 1, b - d);
      dc->SelectObject(&shadow);
      dc->MoveTo(r - 2 * d - 2, b - d);
      dc->LineTo(r - 3 * d - 1, d);
      dc->LineTo(r - d - 1, d);
    }
    // The pens are destroyed at the end of this block, so neither may still be selected then.
    dc->SelectObject(old);
  }
  dc->RestoreDC(saved);
}

// ---------------------------------------------------------------- CSortListCtrl

CSortListCtrl::CSortListCtrl() {
  // A heading click is taken here and goes no further: the list keeps its order.
  OnMessage(OCM_NOTIFY, [this](WPARAM, LPARAM lParam) -> LRESULT {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == LVN_COLUMNCLICK) return 0;
    return Default();
  });
}

CSortListCtrl::~CSortListCtrl() {
  // The window goes while this object is whole, so its rows' records are freed.
  if (m_hWnd) DestroyWindow();
  FreeAllItemData();
}

void CSortListCtrl::PreSubclassWindow() { CListCtrl::PreSubclassWindow(); }

BOOL CSortListCtrl::SetHeadings(const CString& strHeadings) {
  const std::string headings(strHeadings);
  size_t start = 0;
  for (;;) {
    // For "Name,80;Size,60" the first pass finds the comma at 4 and the semicolon at 7, adds
    // "Name" with width 80 and goes on at 8. The last pair needs no semicolon. Trailing text
    // without a comma is ignored, and a width that is not a number becomes 0.
    const size_t comma = headings.find(',', start);
    if (comma == std::string::npos) break;
    const std::string name = headings.substr(start, comma - start);
    start = comma + 1;
    size_t semi = headings.find(';', start);
    if (semi == std::string::npos) semi = headings.size();
    const int width = std::atoi(headings.substr(start, semi - start).c_str());
    start = semi + 1;
    if (InsertColumn(m_iNumColumns, name.c_str(), LVCFMT_LEFT, width) == -1) return FALSE;
    ++m_iNumColumns;
    if (start >= headings.size()) break;
  }
  return TRUE;
}

int CSortListCtrl::AddItemTexts(const LPCTSTR* texts, int count) {
  auto text = [&](int i) -> LPCTSTR { return (i < count && texts[i]) ? texts[i] : ""; };
  const int row = InsertItem(GetItemCount(), text(0));
  // Nothing has been allocated yet, so a failed insert leaks nothing.
  if (row < 0) return row;
  auto* record = new SortListItemData;
  // The record keeps its own count, so freeing it stays right even if columns are added later.
  record->nStrings = m_iNumColumns;
  record->aStrings = new LPTSTR[static_cast<size_t>(m_iNumColumns > 0 ? m_iNumColumns : 1)];
  for (int i = 0; i < m_iNumColumns; ++i) {
    const size_t n = std::strlen(text(i));
    record->aStrings[i] = new char[n + 1];
    std::memcpy(record->aStrings[i], text(i), n + 1);
    if (i > 0) SetItemText(row, i, text(i));
  }
  SetItemData(row, reinterpret_cast<DWORD_PTR>(record));
  return row;
}

const SortListItemData* CSortListCtrl::GetItemRecord(int iItem) const {
  if (iItem < 0 || iItem >= GetItemCount()) return nullptr;
  return reinterpret_cast<const SortListItemData*>(GetItemData(iItem));
}

void CSortListCtrl::FreeRecord(SortListItemData* record) {
  if (!record) return;
  for (int i = 0; i < record->nStrings; ++i) delete[] record->aStrings[i];
  delete[] record->aStrings;
  delete record;
}

void CSortListCtrl::FreeItemData(int iItem) {
  auto* record = reinterpret_cast<SortListItemData*>(GetItemData(iItem));
  if (!record) return;
  // The slot is cleared before the record is freed, so a second pass over the same row finds null
  // and does not free it twice.
  SetItemData(iItem, 0);
  FreeRecord(record);
}

void CSortListCtrl::FreeAllItemData() {
  if (!m_hWnd) return;
  for (int i = 0; i < GetItemCount(); ++i) FreeItemData(i);
}

BOOL CSortListCtrl::DeleteItem(int iItem) {
  if (iItem < 0 || iItem >= GetItemCount()) return FALSE;
  // Must precede the base call: once the row is gone its record is out of reach, and the index
  // would mean the row that followed.
  FreeItemData(iItem);
  return CListCtrl::DeleteItem(iItem);
}

void CSortListCtrl::OnDestroy() {
  FreeAllItemData();
  CListCtrl::OnDestroy();
}
