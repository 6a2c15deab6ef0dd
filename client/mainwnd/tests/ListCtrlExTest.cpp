// The owner-drawn report list: shortening, colours of selected rows, focus
// and the whole-row selection, checked on renders of the list.
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QImage>
#include <cstdlib>
#include <memory>
#include <string>

#include "client/mainwnd/ListCtrlEx.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT kListId = 1201;

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

QImage Render(CWnd* wnd, const std::string& name) {
  const std::string path = testing_support::ArtefactPath("mainwnd", name + ".png");
  if (path.empty() || !plat::ui::RenderToPng(wnd, path.c_str())) return QImage();
  return QImage(QString::fromStdString(path));
}

// A point of the list's inner area in the coordinates of its top window.
QPoint InTop(CWnd* list, CWnd* top, QPoint p) {
  QWidget* w = list->GetWidget();
  if (auto* area = qobject_cast<QAbstractScrollArea*>(w)) w = area->viewport();
  return w->mapTo(top->GetWidget(), p);
}

// Counts the pixels of colour `c` (each channel within `slack`) inside `r`
// (the list's inner coordinates).
int CountColour(const QImage& img, CWnd* list, CWnd* top, const CRect& r, COLORREF c, int slack = 0) {
  const QColor want = Q(c);
  int n = 0;
  for (int y = r.top; y < r.bottom; ++y)
    for (int x = r.left; x < r.right; ++x) {
      const QPoint p = InTop(list, top, QPoint(x, y));
      if (!img.valid(p)) continue;
      const QColor got = img.pixelColor(p);
      if (std::abs(got.red() - want.red()) <= slack && std::abs(got.green() - want.green()) <= slack &&
          std::abs(got.blue() - want.blue()) <= slack)
        ++n;
    }
  return n;
}

// A parent window with a list of three rows in four columns.
struct Fixture {
  CWnd parent;
  CListCtrlEx list;
  CEdit other;
  explicit Fixture(DWORD extraStyle = 0) {
    EXPECT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 420, 160), nullptr, 0));
    parent.ShowWindow(SW_SHOW);
    parent.SetForegroundWindow();
    EXPECT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_LIST | extraStyle, CRect(5, 5, 405, 150),
                            &parent, kListId));
    EXPECT_TRUE(other.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 152, 10, 158), &parent, kListId + 1));
    list.InsertColumn(0, "Time", LVCFMT_LEFT, 90);
    list.InsertColumn(1, "From", LVCFMT_LEFT, 80);
    list.InsertColumn(2, "Kind", LVCFMT_RIGHT, 80);
    list.InsertColumn(3, "Text", LVCFMT_LEFT, 80);
    for (int i = 0; i < 3; ++i) {
      list.InsertItem(i, "WWWWWWWWWWWWWWWWWWWWWWWW");
      list.SetItemText(i, 1, "MMMMMMMMMMMMMMMM");
      list.SetItemText(i, 2, "HH");
      list.SetItemText(i, 3, "NNNN");
    }
  }
  // Gives `w` the focus and waits (bounded) until it has it.
  bool FocusTo(CWnd* w) {
    w->SetFocus();
    return testing_support::WaitFor([w] { return CWnd::GetFocus() == w; }, 5000);
  }
  CRect Row(int i) {
    CRect r;
    list.GetItemRect(i, r, LVIR_BOUNDS);
    return r;
  }
};

TEST(ListCtrlExTest, CreationMakesAnOwnerDrawnReportView) {
  std::unique_ptr<CListCtrlEx> made(CListCtrlEx::CreateObject());
  ASSERT_NE(nullptr, made);
  EXPECT_EQ(0, made->m_bOwnerDraw);
  EXPECT_EQ(1, made->m_bFullRowSel);
  EXPECT_EQ(::GetSysColor(COLOR_WINDOWTEXT), made->m_clrText);
  EXPECT_EQ(::GetSysColor(COLOR_WINDOW), made->m_clrTextBk);
  Fixture f;
  EXPECT_EQ(1, f.list.m_bOwnerDraw);
  EXPECT_EQ(static_cast<DWORD>(LVS_REPORT), f.list.GetStyle() & LVS_TYPEMASK);
  EXPECT_TRUE(f.list.GetStyle() & LVS_OWNERDRAWFIXED);
  CRect client;
  f.list.GetClientRect(&client);
  EXPECT_EQ(client.Width(), f.list.m_cxClient);
  f.list.SetOwnerDraw(false);
  EXPECT_EQ(0, f.list.m_bOwnerDraw);
  EXPECT_FALSE(f.list.GetStyle() & LVS_OWNERDRAWFIXED);
  f.list.SetOwnerDraw(true);
  EXPECT_TRUE(f.list.GetStyle() & LVS_OWNERDRAWFIXED);
}

TEST(ListCtrlExTest, ShorteningKeepsWholeCharactersAndEndsInDots) {
  Fixture f;
  CClientDC dc(&f.list);
  const int dots = dc.GetTextExtent("...").cx;
  const int wide = dc.GetTextExtent("WWWWWWWW").cx;
  // "中文字符" in GBK: four double-byte characters.
  const std::string gbk = "\xD6\xD0\xCE\xC4\xD7\xD6\xB7\xFB";
  struct Case {
    const char* name;
    std::string text;
    int width;
    int margin;
    std::string expected;  // empty: only the checks below
  } cases[] = {
      {"empty", "", 1, 12, ""},
      {"fits", "WWWWWWWW", wide + 12, 12, "WWWWWWWW"},
      {"narrower than the dots", "WWWWWWWW", dots + 3, 4, "W..."},
      {"narrower than the dots, wide margin", "WWWWWWWW", 2, 12, "W..."},
      {"double-byte, narrow", gbk, dots, 12, "\xD6\xD0..."},
      {"one double-byte character only", "\xD6\xD0", 1, 4, "\xD6\xD0..."},
  };
  for (const Case& c : cases) {
    const std::string got(CListCtrlEx::MakeShortString(&dc, c.text.c_str(), c.width, c.margin));
    EXPECT_EQ(c.expected, got) << c.name;
  }
  // Every width over a mixed text: the kept head is a prefix ending on a
  // character boundary, and it fits whenever more than one character is kept.
  const std::string mixed = "a" + gbk + "bc" + gbk;
  const int full = dc.GetTextExtent(CString(mixed)).cx;
  for (int width = 1; width < full + 4; ++width) {
    const std::string got(CListCtrlEx::MakeShortString(&dc, CString(mixed), width, 4));
    if (got == mixed) {
      EXPECT_LE(full + 4, width);
      continue;
    }
    ASSERT_GE(got.size(), 4u);
    ASSERT_EQ("...", got.substr(got.size() - 3));
    const std::string head = got.substr(0, got.size() - 3);
    ASSERT_EQ(mixed.substr(0, head.size()), head) << width;
    // Boundaries of "a中文字符bc中文字符".
    const size_t bounds[] = {1, 3, 5, 7, 9, 10, 11, 13, 15, 17, 19};
    bool onBoundary = false;
    for (size_t b : bounds) onBoundary |= b == head.size();
    EXPECT_TRUE(onBoundary) << "cut inside a character at width " << width;
    if (head.size() > 1) {
      EXPECT_LE(dc.GetTextExtent(CString(head)).cx + dots + 4, width) << width;
    }
  }
}

TEST(ListCtrlExTest, FocusedSelectedRowKeepsColumnColoursAndReachesTheRightEdge) {
  Fixture f;
  f.list.SetItemState(1, LVIS_SELECTED | LVIS_FOCUSED, LVIS_SELECTED | LVIS_FOCUSED);
  ASSERT_TRUE(f.FocusTo(&f.list));
  const QImage img = Render(&f.parent, "listctrlex-selected-focus");
  ASSERT_FALSE(img.isNull());
  const COLORREF hi = ::GetSysColor(COLOR_HIGHLIGHT);
  const CRect row = f.Row(1);
  // The text keeps the column colours on the highlight.
  const CRect col0(row.left, row.top, row.left + 90, row.bottom);
  const CRect col1(row.left + 90, row.top, row.left + 170, row.bottom);
  const CRect col3(row.left + 250, row.top, row.left + 330, row.bottom);
  EXPECT_GT(CountColour(img, &f.list, &f.parent, col0, RGB(0, 0, 255), 30), 10);
  EXPECT_GT(CountColour(img, &f.list, &f.parent, col1, RGB(255, 128, 128), 30), 10);
  EXPECT_GT(CountColour(img, &f.list, &f.parent, col3, RGB(0, 0, 160), 30), 10);
  EXPECT_EQ(0, CountColour(img, &f.list, &f.parent, col0, ::GetSysColor(COLOR_HIGHLIGHTTEXT)));
  EXPECT_GT(CountColour(img, &f.list, &f.parent, col0, hi), 50);
  // The highlight reaches past the last column to the client's right edge.
  ASSERT_LT(row.left + 330, f.list.m_cxClient - 20);
  EXPECT_EQ(Q(hi), img.pixelColor(InTop(&f.list, &f.parent, QPoint(f.list.m_cxClient - 10, row.CenterPoint().y))));
  // Unselected rows have the plain background.
  EXPECT_EQ(0, CountColour(img, &f.list, &f.parent, f.Row(0), hi));
}

TEST(ListCtrlExTest, WithoutFocusSelectedRowsShowOnlyWithShowSelectionAlways) {
  struct Case {
    DWORD style;
    bool highlighted;
  } cases[] = {{0, false}, {LVS_SHOWSELALWAYS, true}};
  for (const Case& c : cases) {
    Fixture f(c.style);
    f.list.SetItemState(2, LVIS_SELECTED, LVIS_SELECTED);
    ASSERT_TRUE(f.FocusTo(&f.list));
    ASSERT_TRUE(f.FocusTo(&f.other));
    const QImage img = Render(&f.parent, c.style ? "listctrlex-unfocused-showsel" : "listctrlex-unfocused");
    ASSERT_FALSE(img.isNull());
    const int hi = CountColour(img, &f.list, &f.parent, f.Row(2), ::GetSysColor(COLOR_HIGHLIGHT));
    if (c.highlighted)
      EXPECT_GT(hi, 100);
    else
      EXPECT_EQ(0, hi);
    // The text is drawn either way, in column 0's colour.
    EXPECT_GT(CountColour(img, &f.list, &f.parent, f.Row(2), RGB(0, 0, 255)), 10);
  }
}

TEST(ListCtrlExTest, NarrowColumnShowsOneCharacterAndDots) {
  Fixture f;
  f.list.SetColumnWidth(1, 20);  // narrower than "..." plus its margin of 12
  const std::string gbk = "\xD6\xD0\xCE\xC4\xD7\xD6";
  f.list.SetItemText(0, 3, gbk.c_str());
  f.list.SetColumnWidth(3, 30);
  CClientDC dc(&f.list);
  EXPECT_EQ("M...", std::string(CListCtrlEx::MakeShortString(&dc, f.list.GetItemText(0, 1), 20, 12)));
  EXPECT_EQ("\xD6\xD0...", std::string(CListCtrlEx::MakeShortString(&dc, f.list.GetItemText(0, 3), 30, 12)));
  const QImage img = Render(&f.parent, "listctrlex-narrow");
  ASSERT_FALSE(img.isNull());
  const CRect row = f.Row(0);
  // Column 1 now spans 90..110: its text, drawn unclipped, is one character and dots.
  EXPECT_GT(CountColour(img, &f.list, &f.parent, CRect(row.left + 90, row.top, row.left + 130, row.bottom),
                        RGB(255, 128, 128), 40),
            5);
  // Nothing of it reaches past the dots into column 2's right-aligned text.
  EXPECT_EQ(0, CountColour(img, &f.list, &f.parent, CRect(row.left + 140, row.top, row.left + 190, row.bottom),
                           RGB(255, 128, 128), 40));
}

}  // namespace
