// The skinned report list: headings on the header picture, rows in the list's
// colours and in those the row-colour callback gives, the highlight in its
// own colours, skinned scroll bars, and a person's right click on a row and
// click on a heading reported to the parent as posted messages.
#include "include/tavolex/SkinListCtrl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QScrollBar>
#include <QTreeWidget>
#include <algorithm>
#include <vector>

#include "platform/ui/Gdi.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/tests/DrawTestUtil.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;

namespace {

constexpr int kListId = 1000001;
constexpr COLORREF kHeaderPicture = RGB(255, 140, 0);
constexpr COLORREF kTextBack = RGB(250, 240, 200);
constexpr COLORREF kText = RGB(0, 0, 0);
constexpr COLORREF kEnemy = RGB(230, 0, 0);
constexpr COLORREF kHighlightBack = RGB(0, 60, 200);
constexpr COLORREF kHighlightText = RGB(255, 255, 0);

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// The parent: records the list's reports and what reaches it besides them.
class ListParent : public CWnd {
 public:
  ListParent() {
    OnMessage(WM_SKINLIST_RCLICK, [this](WPARAM w, LPARAM l) -> LRESULT {
      rclicks.push_back(*reinterpret_cast<const NMLISTVIEW*>(w));
      from.push_back(reinterpret_cast<HWND>(l));
      return 0;
    });
    OnMessage(WM_SKINLIST_COLUMNCLICK, [this](WPARAM w, LPARAM l) -> LRESULT {
      columns.push_back(reinterpret_cast<const NMLISTVIEW*>(w)->iSubItem);
      from.push_back(reinterpret_cast<HWND>(l));
      return 0;
    });
    OnNotify(kListId, LVN_COLUMNCLICK, [this](NMHDR*, LRESULT*) { ++plainColumnClicks; });
  }
  std::vector<NMLISTVIEW> rclicks;
  std::vector<int> columns;
  std::vector<HWND> from;
  int plainColumnClicks = 0;
};

// Row 1 is an enemy's, row 0 the own row.
BOOL RowColour(void* context, int row, bool* own, COLORREF* colour) {
  static_cast<std::vector<int>*>(context)->push_back(row);
  if (row == 0) *own = true;
  if (row != 1) return FALSE;
  *colour = kEnemy;
  return TRUE;
}

class SkinListCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(parent.CreateEx(0, nullptr, "list", WS_OVERLAPPED, CRect(0, 0, 260, 170), nullptr, 0));
    ASSERT_TRUE(list.Create(WS_CHILD | WS_VISIBLE | WS_BORDER | LVS_REPORT | LVS_SHOWSELALWAYS,
                            CRect(5, 5, 255, 165), &parent, kListId));
    list.SetExtendedStyle(LVS_EX_FULLROWSELECT);
    header.Attach(plat::ui::BitmapFromImage([] {
      QImage img(8, 20, QImage::Format_RGB32);
      img.fill(Q(kHeaderPicture));
      return img;
    }()));
    ASSERT_TRUE(list.SetHeaderBitmap(&header));
    list.InsertColumn(0, "name", LVCFMT_LEFT, 90);
    list.InsertColumn(1, "number", LVCFMT_LEFT, 80);
    list.InsertColumn(2, "note", LVCFMT_LEFT, 60);
    const char* names[] = {"own", "enemy", "other"};
    for (int i = 0; i < 3; ++i) {
      list.InsertItem(i, names[i]);
      list.SetItemText(i, 1, "10002");
      list.SetItemData(i, static_cast<DWORD_PTR>(10000 + i));
    }
    view = qobject_cast<QTreeWidget*>(list.GetWidget());
    ASSERT_NE(nullptr, view);
    parent.ShowWindow(SW_SHOW);
  }
  void TearDown() override { parent.DestroyWindow(); }

  QRect Row(int row) const { return view->visualItemRect(view->topLevelItem(row)); }
  // Pixels of row `row` (inner coordinates) that are colour `c`.
  int Count(const QImage& img, int row, COLORREF c) {
    const QRect r = Row(row);
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = r.left(); x < 230; ++x) n += img.pixelColor(drawtest::InTop(&list, &parent, QPoint(x, y))) == Q(c);
    }
    return n;
  }

  ListParent parent;
  CSkinListCtrl list;
  CBitmap header;
  QTreeWidget* view = nullptr;
};

TEST_F(SkinListCtrlTest, HeadingsLieOnTheHeaderPictureAndRowsTakeTheirColours) {
  std::vector<int> asked;
  list.SetRowColourCallback(&RowColour, &asked);
  list.m_clrText = kText;
  list.m_clrTextBk = kTextBack;
  list.m_clrHighlightText = kHighlightText;
  list.m_clrHighlightTextBk = kHighlightBack;
  list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);

  const QImage img = drawtest::RenderKept(&parent, "skinlist");
  ASSERT_FALSE(img.isNull());
  // Every heading, the one added after the picture too, is painted on it,
  // with its text over it.
  QHeaderView* hv = view->header();
  for (int col = 0; col < 3; ++col) {
    const QPoint corner = hv->viewport()->mapTo(parent.GetWidget(), QPoint(hv->sectionViewportPosition(col) + 2, 2));
    EXPECT_EQ(Q(kHeaderPicture), img.pixelColor(corner)) << col;
    int ink = 0;
    for (int y = 0; y < hv->height(); ++y) {
      for (int x = 0; x < 40; ++x) {
        const QPoint p = hv->viewport()->mapTo(parent.GetWidget(), QPoint(hv->sectionViewportPosition(col) + x, y));
        ink += img.pixelColor(p).red() < 100;
      }
    }
    EXPECT_GT(ink, 10) << "heading text of column " << col;
  }
  // Each row was asked for; the enemy's row is written in its colour, the
  // others in the list's, all on the list's text background.
  for (int row = 0; row < 3; ++row) EXPECT_NE(asked.end(), std::find(asked.begin(), asked.end(), row)) << row;
  EXPECT_GT(Count(img, 1, kEnemy), 10);
  EXPECT_EQ(0, Count(img, 0, kEnemy));
  EXPECT_GT(Count(img, 0, kText), 10);
  EXPECT_GT(Count(img, 0, kTextBack), 100);
  // The selected row in the highlight colours.
  EXPECT_GT(Count(img, 2, kHighlightBack), 100);
  EXPECT_GT(Count(img, 2, kHighlightText), 5);
  EXPECT_EQ(0, Count(img, 2, kTextBack));
  // The own row is drawn bold: more ink than the same text drawn plain.
  list.SetItemText(2, 0, "own");
  list.SetItemState(2, 0, LVIS_SELECTED);
  const QImage again = drawtest::RenderKept(&parent, "skinlist-bold");
  auto ink = [&](const QImage& im, int row) {
    const QRect r = Row(row);
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y)
      for (int x = r.left(); x < r.left() + 85; ++x)
        n += im.pixelColor(drawtest::InTop(&list, &parent, QPoint(x, y))) == Q(kText);
    return n;
  };
  EXPECT_GT(ink(again, 0), ink(again, 2));
}

TEST_F(SkinListCtrlTest, ClicksReachTheParentAsPostedReports) {
  // A right click on row 1 selects it alone and reports it.
  list.SetItemState(0, LVIS_SELECTED, LVIS_SELECTED);
  const QRect row1 = Row(1);
  const QPoint at = view->viewport()->mapTo(list.GetWidget(), row1.center());
  ASSERT_EQ("", plat::ui::UserClick(&list, at.x(), at.y(), true));
  ASSERT_TRUE(WaitFor([&] { return !parent.rclicks.empty(); }));
  EXPECT_EQ(1, parent.rclicks[0].iItem);
  EXPECT_EQ(static_cast<LPARAM>(10001), parent.rclicks[0].lParam);
  EXPECT_EQ(list.m_hWnd, parent.from[0]);
  EXPECT_EQ(1, list.GetNextItem(-1, LVNI_SELECTED));
  EXPECT_EQ(-1, list.GetNextItem(1, LVNI_SELECTED));
  // A right click below the rows reports nothing.
  ASSERT_EQ("", plat::ui::UserClick(&list, 100, 150, true));
  // Clicks on headings 1 then 0: their columns, and no plain notification.
  CHeaderCtrl* hc = list.GetHeaderCtrl();
  ASSERT_NE(nullptr, hc);
  CRect h1, h0;
  ASSERT_TRUE(hc->GetItemRect(1, &h1));
  ASSERT_TRUE(hc->GetItemRect(0, &h0));
  ASSERT_EQ("", plat::ui::UserClick(hc, h1.CenterPoint().x, h1.CenterPoint().y));
  ASSERT_EQ("", plat::ui::UserClick(hc, h0.CenterPoint().x, h0.CenterPoint().y));
  ASSERT_TRUE(WaitFor([&] { return parent.columns.size() == 2; }));
  EXPECT_EQ((std::vector<int>{1, 0}), parent.columns);
  EXPECT_EQ(0, parent.plainColumnClicks);
  EXPECT_EQ(1u, parent.rclicks.size());
}

// A scroll bar skin that records the parts it is asked to paint.
class RecordingScrollBar : public CSkinScrollBar {
 public:
  LRESULT OnCoolSBCustromDraw(NMHDR* hdr, CWnd* wnd) override {
    parts.push_back(reinterpret_cast<NMCSBCUSTOMDRAW*>(hdr)->uItem);
    windows.push_back(wnd->m_hWnd);
    return 0;
  }
  std::vector<UINT> parts;
  std::vector<HWND> windows;
};

TEST_F(SkinListCtrlTest, ItsScrollBarsArePaintedByTheSkinItWasGiven) {
  CSkinMaker engine;
  RecordingScrollBar bar;
  list.SetScrollBar(&bar);
  EXPECT_EQ(&bar, list.GetScrollBar());
  for (int i = 0; i < 40; ++i) list.InsertItem(3 + i, "more");
  ASSERT_TRUE(WaitFor([&] { return view->verticalScrollBar()->isVisible(); }));
  drawtest::RenderKept(&parent, "skinlist-scroll");
  ASSERT_FALSE(bar.parts.empty());
  EXPECT_NE(bar.parts.end(), std::find(bar.parts.begin(), bar.parts.end(), CSB_PART_THUMB));
  for (HWND h : bar.windows) EXPECT_EQ(list.m_hWnd, h);
}

}  // namespace
