// Inside the window kit: the drawing side of the list and tree views (custom
// draw, owner-drawn report rows, owner-drawn header items, check boxes, item
// heights). The views' Qt widget is made here.
#pragma once

#include <QTreeWidget>

#include "platform/ui/ListViews.h"

namespace plat::ui {

class ViewDraw {
 public:
  // The item view of a list or tree control.
  static QTreeWidget* NewView(QWidget* parent);
  // A report list with owner-drawn rows asks its row height once.
  static void MeasureRows(CListCtrl* list);
  // One height for every row (-1: the rows' own).
  static void SetRowHeight(QTreeWidget* view, int height);
  static int RowHeight(QTreeWidget* view);
  // A new tree item gets its check box when the tree has them.
  static void ItemAdded(CTreeCtrl* tree, QTreeWidgetItem* item);
  // Row painting of the view (from the view widget).
  static void DrawListRow(CListCtrl* list, QTreeWidget* view, QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index, DWORD prepaint);
  static void DrawTreeRow(CTreeCtrl* tree, QTreeWidget* view, QPainter* painter, const QStyleOptionViewItem& option,
                          const QModelIndex& index, DWORD prepaint);
  static void DrawHeaderItem(CHeaderCtrl* header, QPainter* painter, const QRect& rect, int column, bool pressed);
};

}  // namespace plat::ui
