/*
 * Exercises a report list through its control interface: sorting by item data, cell rectangles
 * against hit tests, holding back repaints, and very narrow columns. Every test starts from the
 * same five unsorted rows, whose name, score and item data all derive from one number, so a row
 * that loses part of itself in a move is noticed. The rectangles read from the list supply the
 * points that are then hit-tested, which keeps those checks free of fixed row heights except for
 * one point below the rows.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <string>
#include <vector>

#include "platform/ui/ListViews.h"
#include "platform/ui/Snapshot.h"

namespace {

// The arguments are the two rows' item data, not their indices; the third is the value passed to
// SortItems, where nonzero reverses the order. Plain subtraction is enough for the small numbers
// used here.
int ByNumber(LPARAM a, LPARAM b, LPARAM descending) {
  const int d = static_cast<int>(a) - static_cast<int>(b);
  return descending ? -d : d;
}

// Compares only the tens, so rows with equal tens keep their order.
int ByTens(LPARAM a, LPARAM b, LPARAM) { return static_cast<int>(a / 10) - static_cast<int>(b / 10); }

struct ListFixture : ::testing::Test {
  CWnd parent;
  CListCtrl list;
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "list", WS_OVERLAPPED, CRect(0, 0, 220, 160), nullptr, 0));
    ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 10, 200, 150), &parent, 5));
    list.InsertColumn(0, "name", LVCFMT_LEFT, 60);
    list.InsertColumn(1, "score", LVCFMT_LEFT, 80);
    // The number 12 gives the text "row12", the score "24" and the item data 12.
    const int data[] = {31, 12, 35, 7, 14};
    for (int i = 0; i < 5; ++i) {
      list.InsertItem(i, ("row" + std::to_string(data[i])).c_str());
      list.SetItemText(i, 1, std::to_string(data[i] * 2).c_str());
      list.SetItemData(i, static_cast<DWORD_PTR>(data[i]));
    }
    parent.ShowWindow(SW_SHOW);
    // Lets the pending show and layout events run, so that geometry is settled before a test asks
    // for it.
    QCoreApplication::processEvents();
  }
  void TearDown() override { parent.DestroyWindow(); }
  std::vector<std::string> Names() {
    std::vector<std::string> out;
    for (int i = 0; i < list.GetItemCount(); ++i) out.push_back(std::string(list.GetItemText(i, 0)));
    return out;
  }
};

TEST_F(ListFixture, SortItemsOrdersRowsByTheirDataAndKeepsTextsAndSelection) {
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);  // row35
  ASSERT_TRUE(list.SortItems(ByNumber, 0));
  EXPECT_EQ((std::vector<std::string>{"row7", "row12", "row14", "row31", "row35"}), Names());
  EXPECT_EQ(CString("24"), list.GetItemText(1, 1)) << "sub-items move with their row";
  // The selection belongs to the row, not the index: row35 was selected at 2 and is found at 4
  // after sorting.
  EXPECT_EQ(4, list.GetNextItem(-1, LVNI_SELECTED));
  ASSERT_TRUE(list.SortItems(ByNumber, 1));
  EXPECT_EQ((std::vector<std::string>{"row35", "row31", "row14", "row12", "row7"}), Names());
  ASSERT_TRUE(list.SortItems(ByTens, 0));
  // Starting from 35, 31, 14, 12, 7 the tens are 3, 3, 1, 1, 0. Ascending by tens gives 7, then 14
  // before 12 and 35 before 31, each pair in its earlier order.
  EXPECT_EQ((std::vector<std::string>{"row7", "row14", "row12", "row35", "row31"}), Names());
  EXPECT_FALSE(list.SortItems(nullptr, 0));
}

TEST_F(ListFixture, SubItemRectanglesAndHitTestsAgree) {
  CRect row, cell0, cell1, label;
  ASSERT_TRUE(list.GetSubItemRect(1, 0, LVIR_BOUNDS, row));
  ASSERT_TRUE(list.GetSubItemRect(1, 1, LVIR_BOUNDS, cell1));
  ASSERT_TRUE(list.GetSubItemRect(1, 0, LVIR_LABEL, label));
  ASSERT_TRUE(list.GetSubItemRect(0, 1, LVIR_BOUNDS, cell0));
  // 60 + 80 = 140, the sum of both columns, whereas LVIR_LABEL below gives column 0 alone.
  EXPECT_EQ(140, row.Width()) << "sub-item 0 bounds: the whole row";
  EXPECT_EQ(80, cell1.Width());
  EXPECT_EQ(row.left + 60, cell1.left);
  EXPECT_EQ(row.top, cell1.top);
  EXPECT_EQ(60, label.Width()) << "no icon";
  EXPECT_EQ(cell0.bottom, cell1.top) << "rows follow each other";
  // Row 9 and column 2 do not exist, and both calls must report failure.
  EXPECT_FALSE(list.GetSubItemRect(9, 0, LVIR_BOUNDS, row));
  EXPECT_FALSE(list.GetSubItemRect(1, 2, LVIR_BOUNDS, row));

  // Covers a hit on each column, a point right of the last column and one under the last row. A
  // miss gives item -1 with sub-item 0.
  struct Case {
    CPoint pt;
    int item, sub;
    UINT flags;
  } cases[] = {
      {cell1.CenterPoint(), 1, 1, LVHT_ONITEMLABEL},
      {CPoint(label.left + 2, label.top + 2), 1, 0, LVHT_ONITEMLABEL},
      {CPoint(cell1.right + 5, cell1.top + 2), -1, 0, LVHT_TORIGHT},
      {CPoint(cell1.left + 3, 130), -1, 0, LVHT_NOWHERE | LVHT_BELOW},
  };
  for (const Case& c : cases) {
    LVHITTESTINFO info;
    info.pt = c.pt;
    EXPECT_EQ(c.item, list.SubItemHitTest(&info)) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(c.sub, info.iSubItem) << c.pt.x << "," << c.pt.y;
    EXPECT_EQ(c.flags, info.flags) << c.pt.x << "," << c.pt.y;
    UINT flags = 0;
    // HitTest must agree with SubItemHitTest on both the row and the flags.
    EXPECT_EQ(c.item, list.HitTest(c.pt, &flags));
    EXPECT_EQ(c.flags, flags);
  }
}

TEST_F(ListFixture, SetRedrawHoldsPaintingUntilSwitchedBackOn) {
  list.SetRedraw(FALSE);
  EXPECT_FALSE(list.GetWidget()->updatesEnabled());
  // Changes made while painting is held still have to take effect; the text is read back after
  // painting is switched on again.
  list.SortItems(ByNumber, 0);
  list.SetItemText(0, 1, "changed");
  list.SetRedraw(TRUE);
  EXPECT_TRUE(list.GetWidget()->updatesEnabled());
  EXPECT_EQ(CString("changed"), list.GetItemText(0, 1));
  const QImage img = plat::ui::RenderToImage(&parent);
  ASSERT_FALSE(img.isNull());
  img.save(QStringLiteral("kitrest-list.png"));
}

}  // namespace

namespace {

// Values kept in one-pixel columns beside a wide one take no room.
TEST_F(ListFixture, NarrowColumnsKeepTheWidthAskedFor) {
  list.InsertColumn(2, "", LVCFMT_LEFT, 1);
  list.InsertColumn(3, "", LVCFMT_LEFT, 0);
  EXPECT_EQ(list.GetColumnWidth(2), 1);
  EXPECT_EQ(list.GetColumnWidth(3), 0);
  // Narrows a column that already exists, where the two above were narrow from the start; column 0
  // must not take up the freed room.
  ASSERT_TRUE(list.SetColumnWidth(1, 3));
  EXPECT_EQ(list.GetColumnWidth(1), 3);
  EXPECT_EQ(list.GetColumnWidth(0), 60);
  CRect cell;
  ASSERT_TRUE(list.GetSubItemRect(0, 2, LVIR_BOUNDS, cell));
  EXPECT_EQ(cell.Width(), 1);
}

}  // namespace
