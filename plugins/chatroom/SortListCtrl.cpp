/*
 * Takes over the list's header control when the list is attached, marks the headings owner-drawn
 * so that the header object paints them, and moves the sort arrow on a heading click. Clicks
 * arrive as notifications reflected back to the list itself, hence the handler for OCM_NOTIFY.
 */
#include "plugins/chatroom/SortListCtrl.h"

namespace IMPTPChat {

CSortListCtrl::CSortListCtrl() {
  OnMessage(OCM_NOTIFY, [this](WPARAM, LPARAM lParam) -> LRESULT {
    const auto* hdr = reinterpret_cast<const NMHDR*>(lParam);
    if (hdr && hdr->code == LVN_COLUMNCLICK) {
      OnColumnClick(reinterpret_cast<const NMLISTVIEW*>(hdr)->iSubItem);
      return 0;
    }
    return Default();
  });
}

void CSortListCtrl::PreSubclassWindow() {
  ::CSortListCtrl::PreSubclassWindow();
  if (CHeaderCtrl* header = GetHeaderCtrl(); header && !m_ctlHeader.GetSafeHwnd()) {
    m_ctlHeader.SubclassWindow(header->GetSafeHwnd());
  }
  MarkHeadingsOwnerDrawn();
}

void CSortListCtrl::MarkHeadingsOwnerDrawn() {
  if (!m_ctlHeader.GetSafeHwnd()) return;
  const int count = m_ctlHeader.GetItemCount();
  for (int i = 0; i < count; ++i) {
    HDITEM item;
    item.mask = HDI_FORMAT;
    m_ctlHeader.GetItem(i, &item);
    // Headings already marked are passed over, so the repeated call from OnColumnClick is cheap.
    if (item.fmt & HDF_OWNERDRAW) continue;
    item.fmt |= HDF_OWNERDRAW;
    m_ctlHeader.SetItem(i, &item);
  }
}

// With column 2 sorted ascending, a click on 2 makes it descending; a click on 3 then starts
// ascending again.
void CSortListCtrl::OnColumnClick(int column) {
  // Only the arrow follows the click: the rows are never re-sorted.
  m_bSortAscending = column == m_iSortColumn ? !m_bSortAscending : true;
  m_iSortColumn = column;
  // Columns added since the list was attached are drawn the same way.
  MarkHeadingsOwnerDrawn();
  m_ctlHeader.SetSortArrow(m_iSortColumn, m_bSortAscending);
  if (m_ctlHeader.GetSafeHwnd()) m_ctlHeader.Invalidate();
}

}  // namespace IMPTPChat
