// A click on a report list's column heading: LVN_COLUMNCLICK to the parent,
// with the column in iSubItem, after the list's own reflected handler.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"

namespace {

constexpr UINT kTemplate = 9471;
constexpr int kListId = 1201;

class ListParent : public CDialog {
 public:
  ListParent() : CDialog(kTemplate) {
    OnNotify(kListId, LVN_COLUMNCLICK, [this](NMHDR* hdr, LRESULT*) {
      const auto* nm = reinterpret_cast<const NMLISTVIEW*>(hdr);
      columns.push_back(nm->iSubItem);
      items.push_back(nm->iItem);
    });
  }
  std::vector<int> columns;
  std::vector<int> items;
};

TEST(ColumnClickTest, AHeadingClickNamesItsColumn) {
  DlgTemplate t;
  t.id = kTemplate;
  t.caption = "list";
  t.cx = 200;
  t.cy = 100;
  t.style = WS_POPUP | WS_VISIBLE;
  t.items = {{kListId, "SysListView32", "", 4, 4, 190, 90, LVS_REPORT, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
  ListParent dlg;
  ASSERT_TRUE(dlg.Create(kTemplate));
  auto* list = static_cast<CListCtrl*>(dlg.GetDlgItem(kListId));
  ASSERT_NE(nullptr, list);
  list->InsertColumn(0, "name", LVCFMT_LEFT, 80);
  list->InsertColumn(1, "number", LVCFMT_LEFT, 80);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  QHeaderView* header = qobject_cast<QTreeWidget*>(list->GetWidget())->header();
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(120, header->height() / 2));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, header->height() / 2));
  EXPECT_EQ((std::vector<int>{1, 0}), dlg.columns);
  EXPECT_EQ((std::vector<int>{-1, -1}), dlg.items);
  dlg.DestroyWindow();
}

}  // namespace
