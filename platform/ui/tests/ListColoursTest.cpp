// A report list drawn in its own colours: the list's background, text and
// text background, a row recoloured by custom draw, images per sub-item and
// header bitmaps. Checked at known pixels of a render kept for looking at.
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>

#include "platform/ui/ListViews.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/tests/DrawTestUtil.h"

namespace {

// The colours are far apart, so an exact match at one pixel tells which layer painted it: list
// background, text background, custom-drawn row or picture.
constexpr COLORREF kListBack = RGB(40, 40, 110);
constexpr COLORREF kTextBack = RGB(250, 230, 60);
constexpr COLORREF kTextColour = RGB(210, 0, 0);
constexpr COLORREF kRowBack = RGB(0, 170, 60);
constexpr COLORREF kImageA = RGB(20, 120, 250);
constexpr COLORREF kImageB = RGB(250, 0, 250);
constexpr COLORREF kHeaderPicture = RGB(255, 140, 0);
constexpr int kListId = 601;

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// Row 1 on its own background through custom draw; the others as the list has them.
class CRowColours : public CWnd {
 public:
  CRowColours() {
    // The handler is keyed by the list's control id, so the list must be created with kListId or
    // row 1 keeps the common colours.
    OnNotify(kListId, NM_CUSTOMDRAW, [](NMHDR* h, LRESULT* r) {
      auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
      *r = CDRF_DODEFAULT;
      // Item stages are sent only when the prepaint stage is answered with CDRF_NOTIFYITEMDRAW;
      // without that answer the branch below would not run.
      if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *r = CDRF_NOTIFYITEMDRAW;
      } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.dwItemSpec == 1) {
        // Only the colour in the structure changes and the result stays CDRF_DODEFAULT, so the
        // list still draws the row itself, using this background.
        cd->clrTextBk = kRowBack;
      }
    });
  }
};

// Returns a fresh bitmap handle that the caller has to own; the tests hand it to a CBitmap with
// Attach. The fill is opaque, so premultiplying leaves the colour as given and exact comparison
// works.
HBITMAP Solid(int w, int h, COLORREF c) {
  QImage img(w, h, QImage::Format_ARGB32_Premultiplied);
  img.fill(Q(c));
  return plat::ui::BitmapFromImage(img);
}

// Pixels of exactly colour `c` within `r` (in the list's inner coordinates).
int Count(const QImage& img, CWnd* list, CWnd* top, const QRect& r, COLORREF c) {
  int n = 0;
  for (int y = r.top(); y <= r.bottom(); ++y) {
    // QRect's right and bottom are inclusive, hence <=: a cell at x 70 that is 50 wide ends at
    // 119. Each point is mapped into the top window because the image shows that window, and a
    // match adds 1.
    for (int x = r.left(); x <= r.right(); ++x) n += img.pixelColor(drawtest::InTop(list, top, QPoint(x, y))) == Q(c);
  }
  return n;
}

// Builds three rows and three columns, with pictures in the middle column only. Columns 70, 50 and
// 80 wide take 200 of the list's 230 pixels, which leaves a strip on the right where the bare
// background can be checked.
class ListColoursTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 240, 160), nullptr, 0));
    ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(5, 5, 235, 155), &parent, kListId));
    ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 2, 0));
    bmA.Attach(Solid(16, 16, kImageA));
    bmB.Attach(Solid(16, 16, kImageB));
    // The indices Add returns matter: they are the iImage values given to the rows below, 0 for
    // kImageA and 1 for kImageB.
    ASSERT_EQ(0, images.Add(&bmA, RGB(0, 0, 0)));
    ASSERT_EQ(1, images.Add(&bmB, RGB(0, 0, 0)));
    list.SetImageList(&images, LVSIL_SMALL);
    list.InsertColumn(0, "name", LVCFMT_LEFT, 70);
    list.InsertColumn(1, "pic", LVCFMT_LEFT, 50);
    list.InsertColumn(2, "note", LVCFMT_LEFT, 80);
    for (int i = 0; i < 3; ++i) {
      list.InsertItem(i, "WWW");
      LVITEM item;
      item.mask = LVIF_IMAGE | LVIF_TEXT;
      item.iItem = i;
      item.iSubItem = 1;
      item.pszText = const_cast<LPSTR>("");
      // Rows 0 and 2 get image 0 and row 1 gets image 1, so a picture drawn in the wrong row shows
      // up as the wrong colour.
      item.iImage = i % 2;
      ASSERT_TRUE(list.SetItem(&item));
      list.SetItemText(i, 2, "x");
    }
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT | LVS_EX_SUBITEMIMAGES);
    // The checks need real cell geometry, which comes from the Qt widget behind the list. The
    // pointer is borrowed; the list keeps the widget.
    view = qobject_cast<QTreeWidget*>(list.GetWidget());
    ASSERT_NE(nullptr, view);
  }
  // Takes top and height from the row's item and left and width from the column, in viewport
  // coordinates. Both must exist, since the item pointer is used unchecked.
  QRect Cell(int row, int col) const {
    const QRect r = view->visualItemRect(view->topLevelItem(row));
    return QRect(view->columnViewportPosition(col), r.top(), view->columnWidth(col), r.height());
  }

  CRowColours parent;
  CListCtrl list;
  CImageList images;
  CBitmap bmA, bmB;
  QTreeWidget* view = nullptr;
};

TEST_F(ListColoursTest, ListColoursRowColoursAndSubItemImagesShow) {
  ASSERT_TRUE(list.SetBkColor(kListBack));
  // Set through the raw message here, while the next test uses the SetTextBkColor method, so both
  // ways in are exercised.
  ASSERT_TRUE(list.SendMessage(LVM_SETTEXTBKCOLOR, 0, kTextBack));
  ASSERT_TRUE(list.SetTextColor(kTextColour));
  EXPECT_EQ(kListBack, list.GetBkColor());
  EXPECT_EQ(static_cast<LRESULT>(kTextBack), list.SendMessage(LVM_GETTEXTBKCOLOR, 0, 0));
  EXPECT_EQ(static_cast<LRESULT>(kTextColour), list.SendMessage(LVM_GETTEXTCOLOR, 0, 0));

  const QImage img = drawtest::RenderKept(&parent, "list-colours");
  ASSERT_FALSE(img.isNull());
  auto at = [&](int x, int y) { return img.pixelColor(drawtest::InTop(&list, &parent, QPoint(x, y))); };
  const QRect row0 = Cell(0, 0), row1 = Cell(1, 0), row2 = Cell(2, 0);
  // The list's background below the rows and right of the columns.
  EXPECT_EQ(Q(kListBack), at(20, row2.bottom() + 20));
  // x = 215 lies past the columns' 200 pixels but still inside the list, level with a row.
  EXPECT_EQ(Q(kListBack), at(215, row0.center().y()));
  // Row 0 on the text background, its text in the text colour.
  EXPECT_EQ(Q(kTextBack), at(row0.right() - 3, row0.center().y()));
  // Three pixels in from the right edge is clear of the one-letter text, and shows that the text
  // background fills the other columns too.
  EXPECT_EQ(Q(kTextBack), at(Cell(0, 2).right() - 3, row0.center().y()));
  int ink = 0;
  for (int y = row0.top(); y <= row0.bottom(); ++y) {
    for (int x = row0.left(); x < row0.left() + 40; ++x) {
      const QColor c = at(x, y);
      // Glyph edges blend with the background, so ink is judged by range, not equality. Pure text
      // (210, 0, 0) counts; the yellow (250, 230, 60) fails on green, and so does an even mix,
      // with green about 115.
      ink += c.red() > 150 && c.green() < 90 && c.blue() < 90;
    }
  }
  EXPECT_GT(ink, 10);
  // Row 1 as custom draw has it.
  EXPECT_EQ(Q(kRowBack), at(row1.right() - 3, row1.center().y()));
  // Row 2 is checked after row 1 to show that the custom colour does not carry over to the next
  // row.
  EXPECT_EQ(Q(kTextBack), at(row2.right() - 3, row2.center().y()));
  // Each row's sub-item 1 shows its own image, whole.
  const int side = std::min(16, row0.height());
  // A row lower than 16 pixels cuts the picture, so the expected area follows the row: 16 * 14 =
  // 224 pixels for a row 14 high.
  EXPECT_GE(Count(img, &list, &parent, Cell(0, 1), kImageA), 16 * side);
  EXPECT_EQ(0, Count(img, &list, &parent, Cell(0, 1), kImageB));
  EXPECT_GE(Count(img, &list, &parent, Cell(1, 1), kImageB), 16 * side);
  EXPECT_GE(Count(img, &list, &parent, Cell(2, 1), kImageA), 16 * side);
  // Sub-item 0 has no image (-1), nor does sub-item 2.
  EXPECT_EQ(0, Count(img, &list, &parent, Cell(0, 0), kImageA));
  EXPECT_EQ(0, Count(img, &list, &parent, Cell(0, 2), kImageA));

  // Without the extended style the sub-items keep their images but show none.
  list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
  const QImage plain = plat::ui::RenderToImage(&parent);
  EXPECT_EQ(0, Count(plain, &list, &parent, Cell(0, 1), kImageA));
  LVITEM item;
  item.mask = LVIF_IMAGE;
  item.iItem = 1;
  item.iSubItem = 1;
  ASSERT_TRUE(list.GetItem(&item));
  // Row 1 was given image 1, and the index is still stored: the style governs drawing, not the
  // data.
  EXPECT_EQ(1, item.iImage);
}

TEST_F(ListColoursTest, DefaultColoursLeaveTheStyleAndNoTextBackgroundLeavesTheList) {
  list.SetBkColor(kListBack);
  // CLR_NONE means the text has no background of its own, so the list's colour must show inside
  // the row as well.
  list.SetTextBkColor(CLR_NONE);
  const QImage img = plat::ui::RenderToImage(&parent);
  auto at = [&](int x, int y) { return img.pixelColor(drawtest::InTop(&list, &parent, QPoint(x, y))); };
  const QRect row0 = Cell(0, 0);
  EXPECT_EQ(Q(kListBack), at(row0.right() - 3, row0.center().y()));
  list.SetBkColor(CLR_DEFAULT);
  const QImage back = plat::ui::RenderToImage(&parent);
  // The default colour comes from the style and is not known here, so the test only requires that
  // the old one is gone.
  EXPECT_NE(Q(kListBack), back.pixelColor(drawtest::InTop(&list, &parent, QPoint(row0.right() - 3, row0.center().y()))));
  // The getter gives back CLR_DEFAULT itself, not the colour it resolves to.
  EXPECT_EQ(CLR_DEFAULT, list.GetBkColor());
}

TEST_F(ListColoursTest, HeaderItemsShowTheirBitmaps) {
  CBitmap pic;
  pic.Attach(Solid(12, 10, kHeaderPicture));
  CHeaderCtrl* header = list.GetHeaderCtrl();
  ASSERT_NE(nullptr, header);
  HDITEM hd;
  hd.mask = HDI_FORMAT | HDI_BITMAP;
  hd.fmt = HDF_LEFT | HDF_BITMAP;
  hd.hbm = pic;
  ASSERT_TRUE(header->SetItem(0, &hd));
  // The same structure is reused for column 2, now with its text beside the picture; column 0 has
  // the picture alone.
  hd.fmt = HDF_LEFT | HDF_BITMAP | HDF_STRING;
  ASSERT_TRUE(header->SetItem(2, &hd));
  HDITEM back;
  back.mask = HDI_BITMAP | HDI_FORMAT;
  ASSERT_TRUE(header->GetItem(2, &back));
  // Handles are compared while the bitmap still exists; it is deleted before the render below.
  EXPECT_EQ(static_cast<HBITMAP>(pic), back.hbm);
  EXPECT_EQ(HDF_LEFT | HDF_BITMAP | HDF_STRING, back.fmt);
  // The header keeps its own copy: the caller may let the bitmap go.
  pic.DeleteObject();

  const QImage img = drawtest::RenderKept(&parent, "list-header-bitmaps");
  QHeaderView* h = view->header();
  auto count = [&](int col) {
    int n = 0;
    const int left = h->sectionViewportPosition(col);
    for (int y = 0; y < h->height(); ++y) {
      for (int x = left; x < left + h->sectionSize(col); ++x) {
        // Section positions are relative to the header's viewport, so points are mapped from there
        // and not through the list.
        n += img.pixelColor(h->viewport()->mapTo(parent.GetWidget(), QPoint(x, y))) == Q(kHeaderPicture);
      }
    }
    return n;
  };
  const int shown = std::min(10, h->height());
  // The whole picture must show: 12 * 10 = 120 pixels, or fewer rows of 12 if the header is lower
  // than 10.
  EXPECT_EQ(12 * shown, count(0));
  EXPECT_EQ(12 * shown, count(2));
  EXPECT_EQ(0, count(1));
}

TEST_F(ListColoursTest, ColumnInsertAndDeleteMoveTheCellsWithTheirImages) {
  list.SetItemText(0, 1, "p0");
  // Inserting at 1 pushes the old columns 1 and 2 to 2 and 3, and each cell's text and image index
  // must go along.
  ASSERT_EQ(1, list.InsertColumn(1, "new", LVCFMT_LEFT, 30));
  EXPECT_EQ(CString(""), list.GetItemText(0, 1));
  EXPECT_EQ(CString("p0"), list.GetItemText(0, 2));
  EXPECT_EQ(CString("x"), list.GetItemText(0, 3));
  LVITEM item;
  item.mask = LVIF_IMAGE;
  item.iItem = 1;
  item.iSubItem = 2;
  ASSERT_TRUE(list.GetItem(&item));
  EXPECT_EQ(1, item.iImage);
  item.iSubItem = 1;
  ASSERT_TRUE(list.GetItem(&item));
  // The new column's cells start without an image, which reads back as -1.
  EXPECT_EQ(-1, item.iImage);
  // Deleting the inserted column has to undo the shift exactly, leaving column 0 untouched.
  ASSERT_TRUE(list.DeleteColumn(1));
  EXPECT_EQ(CString("p0"), list.GetItemText(0, 1));
  item.iSubItem = 1;
  ASSERT_TRUE(list.GetItem(&item));
  EXPECT_EQ(1, item.iImage);
  EXPECT_EQ(CString("WWW"), list.GetItemText(1, 0));
}

}  // namespace
