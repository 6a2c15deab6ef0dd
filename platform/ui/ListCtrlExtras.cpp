// CListCtrl: sorting by item data, hit-testing and item geometry.
#include <QHeaderView>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

#include "platform/ui/ListViews.h"

namespace {

// The client-coordinate rectangle of column `col` on a row whose viewport
// rectangle is `row`.
QRect CellRect(const QTreeWidget* v, const QRect& row, int col) {
  // The header gives the section's x in viewport coordinates, already shifted by horizontal
  // scrolling. Adding the viewport's own position makes it client coordinates: a section at 100 in
  // a viewport placed at x = 1 starts at 101.
  const int x = v->header()->sectionViewportPosition(col);
  return QRect(x, row.top(), v->columnWidth(col), row.height()).translated(v->viewport()->pos());
}

// Gives the width column 0 sets aside for its icon: 0 when the row has none, and 16 when the view
// has no valid icon size.
int IconWidth(const QTreeWidget* v, const QTreeWidgetItem* it) {
  if (!it || it->icon(0).isNull()) return 0;
  const QSize s = v->iconSize().isValid() ? v->iconSize() : QSize(16, 16);
  return s.width();
}

}  // namespace

// Takes a snapshot of the rows, sorts that, and puts the same item objects back in the new order.
// The callback gets the rows' item data, not their indexes, and rows it calls equal keep their
// order.
BOOL CListCtrl::SortItems(PFNLVCOMPARE pfnCompare, DWORD_PTR dwData) {
  QTreeWidget* v = View();
  if (!v || !pfnCompare) return FALSE;
  struct Row {
    QTreeWidgetItem* item;
    LPARAM data;
    bool selected;
  };
  std::vector<Row> rows;
  QTreeWidgetItem* current = v->currentItem();
  for (int i = 0; i < v->topLevelItemCount(); ++i) {
    QTreeWidgetItem* it = v->topLevelItem(i);
    // Data and selection are read while index i still names this row. The selection must be saved
    // because items lose it when they leave the view.
    rows.push_back({it, static_cast<LPARAM>(GetItemData(i)), it->isSelected()});
  }
  std::stable_sort(rows.begin(), rows.end(), [&](const Row& a, const Row& b) {
    return pfnCompare(a.data, b.data, static_cast<LPARAM>(dwData)) < 0;
  });
  // Rows already in order stay where they are (a list re-sorted after each
  // insertion mostly is).
  bool inOrder = true;
  for (size_t i = 0; i < rows.size() && inOrder; ++i) inOrder = rows[i].item == v->topLevelItem(static_cast<int>(i));
  if (inOrder) return TRUE;
  // The old value is restored at the end, so a sort made while the list is already quiet does not
  // switch notifications back on.
  const bool wasQuiet = m_quiet;
  m_quiet = true;
  const bool updates = v->updatesEnabled();
  v->setUpdatesEnabled(false);
  // All rows out and back in one go: taking them one by one costs a pass
  // over the list each.
  v->invisibleRootItem()->takeChildren();
  QList<QTreeWidgetItem*> ordered;
  ordered.reserve(static_cast<qsizetype>(rows.size()));
  for (const Row& r : rows) ordered.push_back(r.item);
  v->addTopLevelItems(ordered);
  for (const Row& r : rows) r.item->setSelected(r.selected);
  // NoUpdate moves only the current row; the default would also change the selection just
  // restored.
  if (current) v->setCurrentItem(current, 0, QItemSelectionModel::NoUpdate);
  v->setUpdatesEnabled(updates);
  m_quiet = wasQuiet;
  return TRUE;
}

BOOL CListCtrl::GetSubItemRect(int iItem, int iSubItem, int nArea, CRect& ref) const {
  QTreeWidget* v = View();
  QTreeWidgetItem* it = v ? v->topLevelItem(iItem) : nullptr;
  if (!it || iSubItem < 0 || iSubItem >= std::max(1, v->columnCount())) return FALSE;
  const QRect row = v->visualItemRect(it);
  QRect r = CellRect(v, row, iSubItem);
  // The area code matters only for column 0. Other columns give the whole cell whatever the code,
  // and LVIR_SELECTBOUNDS on column 0 gives that cell alone.
  if (iSubItem == 0) {
    const int icon = IconWidth(v, it);
    if (nArea == LVIR_BOUNDS) {
      // The whole row across every column.
      const int cols = std::max(1, v->columnCount());
      r = r.united(CellRect(v, row, cols - 1));
    } else if (nArea == LVIR_ICON) {
      r.setWidth(icon);
    } else if (nArea == LVIR_LABEL) {
      r.setLeft(r.left() + icon);
    }
  }
  // QRect::right() is the last pixel inside, while a CRect's right edge is the first one outside.
  // With left 10 and width 50 the result must end at 60, not 59.
  ref = CRect(r.left(), r.top(), r.left() + r.width(), r.top() + r.height());
  return TRUE;
}

BOOL CListCtrl::GetItemRect(int nItem, LPRECT lpRect, UINT nCode) const {
  if (!lpRect) return FALSE;
  CRect r;
  if (!GetSubItemRect(nItem, 0, static_cast<int>(nCode), r)) return FALSE;
  *lpRect = r;
  return TRUE;
}

// The record is filled in as a miss first, so that each early return leaves defined values in it.
int CListCtrl::SubItemHitTest(LPLVHITTESTINFO pInfo) const {
  QTreeWidget* v = View();
  if (!pInfo) return -1;
  pInfo->iItem = -1;
  pInfo->iSubItem = 0;
  pInfo->flags = LVHT_NOWHERE;
  if (!v) return -1;
  const QPoint p(pInfo->pt.x, pInfo->pt.y);
  const QRect area = v->viewport()->geometry();
  // The heading strip lies above the viewport, so a point on it counts as above the rows: flags
  // 0x0001 | 0x0008 = 0x0009.
  if (p.y() < area.top()) {
    pInfo->flags |= LVHT_ABOVE;
    return -1;
  }
  const QPoint inView = p - area.topLeft();
  // The row under the point, looked up at the left edge so that a point
  // right of the last column still finds its row.
  QTreeWidgetItem* it = area.contains(p) ? v->itemAt(QPoint(0, inView.y())) : nullptr;
  const int cols = std::max(1, v->columnCount());
  const int right = v->header()->sectionViewportPosition(cols - 1) + v->columnWidth(cols - 1);
  if (!it) {
    if (p.y() >= area.top()) pInfo->flags |= LVHT_BELOW;
    if (inView.x() >= right) pInfo->flags |= LVHT_TORIGHT;
    return -1;
  }
  // Here a row was found but the point is beside its columns, so the flags are replaced and
  // LVHT_NOWHERE goes: right of the last column gives 0x0020 alone.
  if (inView.x() >= right || inView.x() < 0) {
    pInfo->flags = inView.x() < 0 ? LVHT_TOLEFT : LVHT_TORIGHT;
    return -1;
  }
  const int item = v->indexOfTopLevelItem(it);
  int col = v->header()->logicalIndexAt(inView.x());
  if (col < 0) col = 0;
  pInfo->iItem = item;
  pInfo->iSubItem = col;
  CRect icon;
  // The icon rectangle is in client coordinates, so it is tested against p and not inView. A row
  // without an icon has an empty one, which no point hits, and reports its label.
  GetSubItemRect(item, 0, LVIR_ICON, icon);
  pInfo->flags = (col == 0 && icon.PtInRect(CPoint(p.x(), p.y()))) ? LVHT_ONITEMICON : LVHT_ONITEMLABEL;
  return item;
}

int CListCtrl::HitTest(LVHITTESTINFO* pHitTestInfo) const { return SubItemHitTest(pHitTestInfo); }

int CListCtrl::HitTest(CPoint pt, UINT* pFlags) const {
  LVHITTESTINFO info;
  info.pt = pt;
  const int item = SubItemHitTest(&info);
  if (pFlags) *pFlags = info.flags;
  return item;
}

void CListCtrl::SetRedraw(BOOL bRedraw) {
  QTreeWidget* v = View();
  if (!v) return;
  v->setUpdatesEnabled(bRedraw != FALSE);
  // Updates asked for while painting was off are lost, so both the rows and the frame are asked to
  // repaint.
  if (bRedraw) {
    v->viewport()->update();
    v->update();
  }
}
