// A person's mouse on a list view: a click on a report list's column heading
// (LVN_COLUMNCLICK to the parent, with the column in iSubItem, after the
// list's own reflected handler), and moves over the rows without a button.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/WindowDriver.h"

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

// Records the mouse moves that reach the list's own window.
class MoveList : public CListCtrl {
 public:
  std::vector<std::pair<UINT, CPoint>> moves;

 protected:
  void OnMouseMove(UINT nFlags, CPoint point) override {
    moves.push_back({nFlags, point});
    CListCtrl::OnMouseMove(nFlags, point);
  }
};

TEST(ColumnClickTest, MovesOverTheRowsReachTheListWithoutAButton) {
  // Every kind of list view follows the mouse, as any window does.
  for (const DWORD kind : {LVS_REPORT, LVS_LIST, LVS_ICON, LVS_SMALLICON}) {
    CWnd parent;
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "list", WS_OVERLAPPED, CRect(0, 0, 220, 160), nullptr, 0));
    MoveList list;
    ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | kind, CRect(10, 10, 200, 150), &parent, kListId));
    list.InsertColumn(0, "name", LVCFMT_LEFT, 120);
    list.InsertItem(0, "Ann");
    list.InsertItem(1, "Bob");
    parent.ShowWindow(SW_SHOW);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.GetWidget()));
    for (const int item : {0, 1}) {
      CRect row;
      ASSERT_TRUE(list.GetItemRect(item, &row, LVIR_BOUNDS)) << kind;
      const CPoint at(row.left + 5, row.top + row.Height() / 2);
      list.moves.clear();
      ASSERT_EQ("", plat::ui::UserMove(&list, at.x, at.y)) << kind;
      ASSERT_EQ(1u, list.moves.size()) << kind << " " << item;
      EXPECT_EQ(0u, list.moves[0].first) << kind;  // no button, no key
      EXPECT_EQ(at, list.moves[0].second) << kind;
      EXPECT_EQ(item, list.HitTest(list.moves[0].second)) << kind;
    }
    parent.DestroyWindow();
  }
}

}  // namespace
