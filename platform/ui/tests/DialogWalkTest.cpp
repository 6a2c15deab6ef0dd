/*
 * Checks how a dialog finds the next control in a group or in tab order, and how a window's
 * scrolled pixels and children move. The walking tests share a fixture that builds a row of radio
 * buttons whose styles mark group starts and tab stops. They then ask for the neighbour of a given
 * button and turn the result back into its number. The scrolling test uses a window that paints
 * from an offset, so that offset must be changed together with the scroll.
 */
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>

#include "platform/ui/Controls.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Snapshot.h"

namespace {

// Ten buttons: 1 2 3 | 4 5 6 | 7 8 (groups at 1, 4, 7), tab stops at 1, 4, 5, 7.
struct Walk : ::testing::Test {
  CWnd dlg;
  // Used from index 1, so b[i] has control id 100 + i and Id() gives i back.
  CButton b[9];
  void SetUp() override {
    ASSERT_TRUE(dlg.CreateEx(0, nullptr, "walk", WS_OVERLAPPED, CRect(0, 0, 300, 60), nullptr, 0));
    for (int i = 1; i <= 8; ++i) {
      DWORD style = WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON;
      // A group runs from one button with WS_GROUP up to the next such button, so it depends on
      // the order of creation.
      if (i == 1 || i == 4 || i == 7) style |= WS_GROUP;
      if (i == 1 || i == 4 || i == 5 || i == 7) style |= WS_TABSTOP;
      ASSERT_TRUE(b[i].Create(nullptr, "r", style, CRect(i * 30, 5, i * 30 + 25, 25), &dlg, static_cast<UINT>(100 + i)));
    }
    dlg.ShowWindow(SW_SHOW);
  }
  void TearDown() override { dlg.DestroyWindow(); }
  // Returns 0 for null, which is no button's number, so a failed walk shows up as a plain
  // mismatch.
  int Id(CWnd* w) { return w ? w->GetDlgCtrlID() - 100 : 0; }
};

TEST_F(Walk, GroupsWrapWithinThemselvesAndSkipDisabledOrHidden) {
  struct Case {
    int from;
    BOOL previous;
    int want;
  } cases[] = {
      {1, FALSE, 2}, {3, FALSE, 1}, {1, TRUE, 3}, {4, TRUE, 6}, {6, FALSE, 4}, {7, FALSE, 8}, {8, FALSE, 7},
  };
  for (const Case& c : cases) EXPECT_EQ(c.want, Id(dlg.GetNextDlgGroupItem(&b[c.from], c.previous))) << c.from;
  // With 5 disabled and 6 hidden, 4 is the only button left in its group.
  b[5].EnableWindow(FALSE);
  b[6].ShowWindow(SW_HIDE);
  EXPECT_EQ(4, Id(dlg.GetNextDlgGroupItem(&b[4], FALSE)));
  EXPECT_EQ(4, Id(dlg.GetNextDlgGroupItem(&b[4], TRUE))) << "alone in its group: itself";
  // Walking a whole group comes back to the start, as unchecking a radio group does.
  int seen = 0;
  CWnd* w = &b[1];
  do {
    w = dlg.GetNextDlgGroupItem(w);
    ++seen;
  } while (w != &b[1] && seen < 10);
  EXPECT_EQ(3, seen);
}

TEST_F(Walk, TabStopsWrapAroundTheDialog) {
  struct Case {
    // A start need not be a tab stop: from 2, the next one is 4.
    int from;
    BOOL previous;
    int want;
  } cases[] = {{1, FALSE, 4}, {4, FALSE, 5}, {5, FALSE, 7}, {7, FALSE, 1}, {1, TRUE, 7}, {2, FALSE, 4}};
  for (const Case& c : cases) EXPECT_EQ(c.want, Id(dlg.GetNextDlgTabItem(&b[c.from], c.previous))) << c.from;
  // With no start, the walk gives the first tab stop, or the last one when going backwards.
  EXPECT_EQ(1, Id(dlg.GetNextDlgTabItem(nullptr)));
  EXPECT_EQ(7, Id(dlg.GetNextDlgTabItem(nullptr, TRUE)));
  b[4].EnableWindow(FALSE);
  EXPECT_EQ(5, Id(dlg.GetNextDlgTabItem(&b[1])));
}

// Paints a stripe whose position follows the window's scroll offset.
class Marquee : public CWnd {
 public:
  // Moves the stripe; the caller changes it by the same amount it scrolls.
  int offset = 0;

 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    dc.FillSolidRect(0, 0, 40, 10, RGB(255, 255, 255));
    dc.FillSolidRect(10 + offset, 0, 5, 10, RGB(0, 0, 200));
  }
};

TEST(ScrollWindowTest, ScrolledPixelsAndRepaintAgree) {
  Marquee m;
  ASSERT_TRUE(m.CreateEx(0, nullptr, "m", WS_OVERLAPPED, CRect(0, 0, 40, 10), nullptr, 0));
  m.ShowWindow(SW_SHOW);
  CWnd child;
  ASSERT_TRUE(child.Create(nullptr, "c", WS_CHILD | WS_VISIBLE, CRect(30, 0, 35, 5), &m, 1));
  CRect clip(0, 0, 40, 10);
  // Changed before the scroll, so a repaint caused by it already draws the stripe in its new
  // place.
  m.offset = -1;
  m.ScrollWindow(-1, 0, &clip, &clip);
  CRect r;
  child.GetWindowRect(&r);
  m.ScreenToClient(&r);
  EXPECT_EQ(30, r.left) << "with a rectangle, children stay";
  const QImage img = plat::ui::RenderToImage(&m);
  // The stripe covered x = 10 to 14 and now covers 9 to 13, so pixel 9 has turned blue and pixel
  // 14 white.
  EXPECT_EQ(QColor(0, 0, 200), img.pixelColor(9, 5));
  EXPECT_EQ(QColor(255, 255, 255), img.pixelColor(14, 5));
  // No rectangles this time, so the child moves too, from top 0 to 3.
  m.ScrollWindow(0, 3);
  child.GetWindowRect(&r);
  m.ScreenToClient(&r);
  EXPECT_EQ(3, r.top) << "the whole client area scrolls its children along";
  m.DestroyWindow();
}

}  // namespace
