// A person's mouse on a list view: a click on a report list's column heading
// (LVN_COLUMNCLICK to the parent, with the column in iSubItem, after the
// list's own reflected handler), and moves over the rows without a button.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/WindowDriver.h"

namespace {

constexpr UINT kTemplate = 9471;
constexpr int kListId = 1201;

// Keeps the column and row of each heading click in the order they arrive, for the test to compare
// afterwards.
class ListParent : public CDialog {
 public:
  ListParent() : CDialog(kTemplate) {
    OnNotify(kListId, LVN_COLUMNCLICK, [this](NMHDR* hdr, LRESULT*) {
      // The NMHDR is the first member of NMLISTVIEW, so for this code the pointer can be read as
      // the larger structure.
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
  // Must come before Create, which finds the template by its id.
  plat::ui::RegisterDialogTemplate(nullptr, t);
  ListParent dlg;
  ASSERT_TRUE(dlg.Create(kTemplate));
  auto* list = static_cast<CListCtrl*>(dlg.GetDlgItem(kListId));
  ASSERT_NE(nullptr, list);
  list->InsertColumn(0, "name", LVCFMT_LEFT, 80);
  list->InsertColumn(1, "number", LVCFMT_LEFT, 80);
  // The clicks go to real widget positions, so the window has to be on screen and laid out first.
  ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg.GetWidget()));
  QHeaderView* header = qobject_cast<QTreeWidget*>(list->GetWidget())->header();
  // The columns are 80 wide each, so x = 120 falls in column 1 and x = 20 in column 0. Clicking
  // them in that order tells the column number apart from a mere click count. The viewport is the
  // part of the header that takes mouse events.
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(120, header->height() / 2));
  QTest::mouseClick(header->viewport(), Qt::LeftButton, Qt::NoModifier, QPoint(20, header->height() / 2));
  EXPECT_EQ((std::vector<int>{1, 0}), dlg.columns);
  // A heading belongs to no row, so iItem is -1.
  EXPECT_EQ((std::vector<int>{-1, -1}), dlg.items);
  dlg.DestroyWindow();
}

// Records the mouse moves that reach a control's own window.
template <class Control>
class MoveRecorder : public Control {
 public:
  std::vector<std::pair<UINT, CPoint>> moves;

 protected:
  // Records first, then passes the move on, so the control still behaves as it would without the
  // recorder.
  void OnMouseMove(UINT nFlags, CPoint point) override {
    moves.push_back({nFlags, point});
    Control::OnMouseMove(nFlags, point);
  }
};
using MoveList = MoveRecorder<CListCtrl>;

// Uses two rows in each of the four view kinds, and checks that the recorded point leads back to
// the row under the pointer.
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
      // Just inside the row's left edge and halfway down, in the list's own coordinates; those are
      // also what OnMouseMove must receive.
      const CPoint at(row.left + 5, row.top + row.Height() / 2);
      // Creating and showing the list, or the previous row, may have left moves behind; the count
      // of one below is for this move alone.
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


// Puts six kinds of control side by side in one window and moves the pointer over each in turn;
// every one must see the move in its own OnMouseMove.
TEST(ColumnClickTest, EveryControlHearsTheMouseMoveWithoutAButton) {
  // A hover button, a link in a static, a tip over a list: each lights up
  // only if the pointer's arrival reaches it.
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "controls", WS_OVERLAPPED, CRect(0, 0, 420, 200), nullptr, 0));
  MoveRecorder<CButton> button;
  MoveRecorder<CStatic> label;
  MoveRecorder<CEdit> edit;
  MoveRecorder<CListBox> listBox;
  MoveRecorder<CSliderCtrl> slider;
  MoveRecorder<CComboBox> dropList;
  ASSERT_TRUE(button.Create("Button", "Go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 100, 40), &parent, 11));
  ASSERT_TRUE(label.Create("Static", "link", WS_CHILD | WS_VISIBLE | SS_NOTIFY, CRect(110, 10, 200, 40), &parent, 12));
  ASSERT_TRUE(edit.Create("Edit", "", WS_CHILD | WS_VISIBLE | ES_MULTILINE, CRect(210, 10, 400, 80), &parent, 13));
  ASSERT_TRUE(listBox.Create("ListBox", "", WS_CHILD | WS_VISIBLE, CRect(10, 90, 100, 190), &parent, 14));
  listBox.AddString("Ann");
  ASSERT_TRUE(slider.Create("msctls_trackbar32", "", WS_CHILD | WS_VISIBLE, CRect(110, 90, 300, 120), &parent, 15));
  ASSERT_TRUE(dropList.Create("ComboBox", "", WS_CHILD | WS_VISIBLE | CBS_DROPDOWNLIST, CRect(310, 90, 400, 190), &parent, 16));
  parent.ShowWindow(SW_SHOW);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(parent.GetWidget()));
  // The list of moves is passed separately because each MoveRecorder is a type of its own and CWnd
  // has no such member. A failed ASSERT leaves only this lambda, so the remaining controls are
  // still checked.
  const auto check = [](CWnd* control, std::vector<std::pair<UINT, CPoint>>& moves, const char* name) {
    moves.clear();
    ASSERT_EQ("", plat::ui::UserMove(control, 5, 6)) << name;
    // Looks at the last move and allows earlier ones, unlike the list test above, which demands
    // exactly one.
    ASSERT_FALSE(moves.empty()) << name;
    EXPECT_EQ(0u, moves.back().first) << name;  // no button, no key
    // The point is relative to the control, not the parent: for the button at (10, 10) the parent
    // would see (15, 16).
    EXPECT_EQ(CPoint(5, 6), moves.back().second) << name;
  };
  check(&button, button.moves, "button");
  check(&label, label.moves, "static");
  check(&edit, edit.moves, "multi-line edit");
  check(&listBox, listBox.moves, "list box");
  check(&slider, slider.moves, "slider");
  check(&dropList, dropList.moves, "drop list");
  parent.DestroyWindow();
}

}  // namespace
