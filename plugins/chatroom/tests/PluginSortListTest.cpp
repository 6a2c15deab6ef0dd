// The room's sortable list: its header draws the headings, and a heading
// click puts the sort arrow on that column without re-ordering the rows.
#include "plugins/chatroom/SortListCtrl.h"

#include <gtest/gtest.h>

#include <QHeaderView>
#include <QImage>
#include <QTest>
#include <QTreeWidget>

#include "platform/ui/Dialog.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/tests/ControlTestUtil.h"
#include "testing/common/WaitFor.h"

namespace {

// Builds a small popup dialog around one report list and checks its header through real windows,
// clicks and rendered pictures. The fixture registers a dialog template, creates the dialog, which
// binds the list member to the template's control, and then fills in two headings and two rows.
// The tests compare the header object with the list's own header control, then click headings and
// read back the sort column, the direction and the pixels.
constexpr UINT IDD_MEMBERS = 9865;
constexpr int IDC_MEMBER_LIST = 1180;

class MembersDlg : public CDialog {
 public:
  MembersDlg() : CDialog(IDD_MEMBERS) {}
  IMPTPChat::CSortListCtrl list;

 protected:
  // Runs during Create, after the base class; the list member has no window until it is bound
  // here, so headings and rows can only be added once Create has returned.
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(IDC_MEMBER_LIST, this);
    return TRUE;
  }
};

class PluginSortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DlgTemplate t;
    t.id = IDD_MEMBERS;
    t.caption = "members";
    t.cx = 200;
    t.cy = 120;
    t.style = WS_POPUP | WS_VISIBLE;
    t.items = {{IDC_MEMBER_LIST, "SysListView32", "", 4, 4, 190, 110, LVS_REPORT | LVS_SINGLESEL, 0}};
    plat::ui::RegisterDialogTemplate(nullptr, t);
    ASSERT_TRUE(dlg_.Create(IDD_MEMBERS));
    ASSERT_TRUE(dlg_.list.SetHeadings("name,120;number,80"));
    // The rows go in against alphabetical and numerical order, so an ascending sort on either
    // column would swap them and be noticed.
    dlg_.list.AddItem("zed", "3");
    dlg_.list.AddItem("amy", "1");
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dlg_.GetWidget()));
  }
  void TearDown() override { dlg_.DestroyWindow(); }
  QHeaderView* HeaderView() { return qobject_cast<QTreeWidget*>(dlg_.list.GetWidget())->header(); }
  // Asks for a repaint and lets events run for 20 ms first, so that the picture shows the header's
  // current sort state.
  QImage RenderHeader(const char* name) {
    HeaderView()->viewport()->update();
    testing_support::PumpFor(20);
    return sallivo_test::RenderKept(&dlg_.list.Header(), name);
  }
  void ClickHeading(int x) {
    EXPECT_EQ("", plat::ui::UserClick(&dlg_.list.Header(), x, HeaderView()->height() / 2)) << x;
  }
  MembersDlg dlg_;
};

TEST_F(PluginSortListTest, TheHeaderIsTheListsDrawingHeader) {
  EXPECT_NE(nullptr, dlg_.list.Header().GetSafeHwnd());
  EXPECT_EQ(dlg_.list.GetHeaderCtrl()->GetSafeHwnd(), dlg_.list.Header().GetSafeHwnd());
  EXPECT_EQ(2, dlg_.list.Header().GetItemCount());
}

TEST_F(PluginSortListTest, AHeadingClickDrawsTheArrow) {
  const QImage before = RenderHeader("sortlist-unsorted");
  ASSERT_FALSE(before.isNull());
  ClickHeading(30);
  EXPECT_EQ(0, dlg_.list.Header().GetSortColumn());
  EXPECT_TRUE(dlg_.list.Header().IsSortAscending());
  const QImage after = RenderHeader("sortlist-sorted");
  ASSERT_EQ(before.size(), after.size());
  // The arrow sits in the right part of the first heading (120 wide).
  const QRgb shadow = [] {
    const COLORREF c = ::GetSysColor(COLOR_3DSHADOW);
    return qRgb(GetRValue(c), GetGValue(c), GetBValue(c));
  }();
  int changed = 0, dark = 0;
  for (int y = 0; y < after.height(); ++y) {
    for (int x = 80; x < 120; ++x) {
      changed += before.pixel(x, y) != after.pixel(x, y);
      // qRgb yields a fully opaque value, so the pixel's alpha bits are forced on before the two
      // are compared.
      dark += (after.pixel(x, y) | 0xFF000000u) == shadow;
    }
  }
  EXPECT_GT(changed, 5);
  EXPECT_GT(dark, 2);

  // Again on the same heading: the arrow turns; on the other: it moves there.
  ClickHeading(30);
  EXPECT_FALSE(dlg_.list.Header().IsSortAscending());
  // The first heading covers x 0 to 119 and the second 120 to 199, so 150 hits column 1 while 30
  // hits column 0.
  ClickHeading(150);
  EXPECT_EQ(1, dlg_.list.Header().GetSortColumn());
  EXPECT_TRUE(dlg_.list.Header().IsSortAscending());
  // The rows stay as they were added.
  EXPECT_EQ(CString("zed"), dlg_.list.GetItemText(0, 0));
  EXPECT_EQ(CString("amy"), dlg_.list.GetItemText(1, 0));
}

}  // namespace
