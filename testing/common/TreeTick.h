// A person's click on the check box of a tree row, where the tree draws it
// (the style's place for the row's check indicator). UI thread.
#pragma once

#include <QStyle>
#include <QStyleOptionViewItem>
#include <QTreeWidget>
#include <string>

#include "platform/ui/ListViews.h"
#include "platform/ui/WindowDriver.h"

namespace testing_support {

// "" once the click is delivered and the row's check changed, else why not.
inline std::string TickTreeRow(CTreeCtrl& tree, HTREEITEM item) {
  auto* view = qobject_cast<QTreeWidget*>(tree.GetWidget());
  if (view == nullptr) return "no tree";
  auto* row = reinterpret_cast<QTreeWidgetItem*>(item);
  QStyleOptionViewItem option;
  option.initFrom(view->viewport());
  option.rect = view->visualItemRect(row);
  option.features |= QStyleOptionViewItem::HasCheckIndicator;
  const QRect box = view->style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &option, view);
  if (box.isEmpty()) return "no box";
  const BOOL before = tree.GetCheck(item);
  const std::string clicked = plat::ui::UserClick(&tree, box.center().x(), box.center().y());
  if (!clicked.empty()) return clicked;
  return before != tree.GetCheck(item) ? "" : "unchanged";
}

}  // namespace testing_support
