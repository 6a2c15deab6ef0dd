// The sortable list: columns from one heading string, rows owning copies of
// their texts, the header's arrow drawn into a memory context and its widths
// stored in and restored from an archive.
#include "client/chatui/controls/SortListCtrl.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "platform/ui/Dialog.h"
#include "platform/ui/DrawConst.h"
#include "platform/ui/ImageDc.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT kTemplate = 9531;
constexpr int kListId = 1001;

class ListDlg : public CDialog {
 public:
  ListDlg() : CDialog(kTemplate) {
    OnNotify(kListId, LVN_COLUMNCLICK, [this](NMHDR*, LRESULT*) { ++columnClicks; });
  }
  CSortListCtrl list;
  int columnClicks = 0;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    list.SubclassDlgItem(kListId, this);
    return TRUE;
  }
};

class SortListTest : public ::testing::Test {
 protected:
  void SetUp() override {
    DlgTemplate t;
    t.id = kTemplate;
    t.caption = "list";
    t.cx = 200;
    t.cy = 120;
    t.style = WS_POPUP | WS_CAPTION;
    t.items = {{kListId, "SysListView32", "", 4, 4, 190, 110, LVS_REPORT | LVS_SINGLESEL}};
    plat::ui::RegisterDialogTemplate(nullptr, t);
    ASSERT_TRUE(dlg_.Create(kTemplate, nullptr));
  }
  ListDlg dlg_;
};

// A person's click on the heading of the list's first column.
std::string ClickFirstHeading(CListCtrl& list) {
  CHeaderCtrl* header = list.GetHeaderCtrl();
  if (!header) return "no heading";
  CRect r;
  header->GetClientRect(&r);
  return plat::ui::UserClick(header, 10, r.Height() / 2);
}

std::vector<int> Widths(CListCtrl& list) {
  std::vector<int> out;
  for (int i = 0; i < list.GetColumnCount(); ++i) out.push_back(list.GetColumnWidth(i));
  return out;
}

TEST_F(SortListTest, HeadingsMakeColumnsOfTheGivenWidths) {
  struct Case {
    const char* headings;
    std::vector<int> widths;
    std::vector<const char*> names;
  };
  const Case cases[] = {
      {"a,100;b,60", {100, 60}, {"a", "b"}},
      {"a,100;b,60;", {100, 60}, {"a", "b"}},
      {"abc", {}, {}},
      {"", {}, {}},
      {"x,abc", {0}, {"x"}},
      {"表情,90;编号,50;定位,108", {90, 50, 108}, {"表情", "编号", "定位"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.headings);
    CSortListCtrl list;
    ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | LVS_REPORT, CRect(0, 0, 300, 100), &dlg_, 2000));
    EXPECT_TRUE(list.SetHeadings(c.headings));
    EXPECT_EQ(list.GetColumns(), static_cast<int>(c.widths.size()));
    EXPECT_EQ(Widths(list), c.widths);
    CHeaderCtrl* header = list.GetHeaderCtrl();
    ASSERT_NE(header, nullptr);
    for (size_t i = 0; i < c.names.size(); ++i) {
      char name[64] = {0};
      HDITEM hd;
      hd.mask = HDI_TEXT | HDI_FORMAT;
      hd.pszText = name;
      hd.cchTextMax = sizeof(name);
      ASSERT_TRUE(header->GetItem(static_cast<int>(i), &hd));
      EXPECT_STREQ(name, c.names[i]);
      EXPECT_EQ(hd.fmt & (HDF_CENTER | HDF_RIGHT), 0);
    }
  }
}

TEST_F(SortListTest, RowsOwnCopiesUntilDeletedOrDestroyed) {
  CSortListCtrl& list = dlg_.list;
  ASSERT_TRUE(list.SetHeadings("a,50;b,50;c,50"));
  char first[] = "one";
  EXPECT_EQ(list.AddItem(first, "two", "three"), 0);
  EXPECT_EQ(list.AddItem("x"), 1);  // missing texts are empty
  std::strcpy(first, "ONE");        // the row keeps its own copy

  const SortListItemData* record = list.GetItemRecord(0);
  ASSERT_NE(record, nullptr);
  EXPECT_EQ(record->dwData, 0u);
  EXPECT_STREQ(record->aStrings[0], "one");
  EXPECT_STREQ(record->aStrings[2], "three");
  EXPECT_NE(record->aStrings[0], first);
  EXPECT_EQ(list.GetItemText(0, 1), CString("two"));
  EXPECT_STREQ(list.GetItemRecord(1)->aStrings[1], "");

  EXPECT_TRUE(list.DeleteItem(0));
  EXPECT_FALSE(list.DeleteItem(5));
  ASSERT_EQ(list.GetItemCount(), 1);
  EXPECT_EQ(list.GetItemText(0, 0), CString("x"));
  // The remaining row's copies go with the window (the sanitizer build sees a leak otherwise).
  list.AddItem("y", "z", "w");
  dlg_.DestroyWindow();
  EXPECT_EQ(list.GetSafeHwnd(), nullptr);
}

TEST_F(SortListTest, ColumnClickDoesNotReachTheParentNorReorder) {
  CSortListCtrl& list = dlg_.list;
  ASSERT_TRUE(list.SetHeadings("a,50"));
  list.AddItem("b");
  list.AddItem("a");
  dlg_.ShowWindow(SW_SHOW);
  ASSERT_EQ("", ClickFirstHeading(list));
  testing_support::PumpFor(50);
  EXPECT_EQ(dlg_.columnClicks, 0);
  // A plain list, shown over it, passes the same click on: the probe does see it.
  CListCtrl plain;
  ASSERT_TRUE(plain.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(0, 0, 120, 60), &dlg_, kListId));
  plain.InsertColumn(0, "a", LVCFMT_LEFT, 50);
  ASSERT_EQ("", ClickFirstHeading(plain));
  EXPECT_TRUE(testing_support::WaitFor([&] { return dlg_.columnClicks == 1; }, 3000));
  testing_support::PumpFor(50);
  EXPECT_EQ(dlg_.columnClicks, 1);
  EXPECT_EQ(list.GetItemText(0, 0), CString("b"));
  EXPECT_EQ(list.GetItemText(1, 0), CString("a"));
}

// The list leaves its header plain; a program (here the test) puts the
// drawing header on it.
class HeaderTest : public SortListTest {
 protected:
  void SetUp() override {
    SortListTest::SetUp();
    ASSERT_TRUE(dlg_.list.SetHeadings("first,100;second,60"));
    ASSERT_TRUE(header_.SubclassWindow(dlg_.list.GetHeaderCtrl()->GetSafeHwnd()));
  }
  void TearDown() override { dlg_.DestroyWindow(); }
  CSortHeaderCtrl header_;
};

TEST_F(HeaderTest, ArchiveRestoresWidthsOnlyForTheSameCount) {
  // Hand-built archives: a u32 count, then u32 widths, little-endian.
  const BYTE two[] = {2, 0, 0, 0, 0x2C, 0x01, 0, 0, 40, 0, 0, 0};          // 300, 40
  const BYTE three[] = {3, 0, 0, 0, 10, 0, 0, 0, 20, 0, 0, 0, 30, 0, 0, 0};  // 10, 20, 30
  {
    CMemFile file(three, sizeof three);
    CArchive ar(&file, CArchive::load);
    header_.Serialize(ar);
    EXPECT_EQ(file.GetPosition(), 4u);  // nothing read past the count
  }
  EXPECT_EQ(Widths(dlg_.list), (std::vector<int>{100, 60}));
  {
    CMemFile file(two, sizeof two);
    CArchive ar(&file, CArchive::load);
    header_.Serialize(ar);
  }
  EXPECT_EQ(Widths(dlg_.list), (std::vector<int>{300, 40}));

  CMemFile out;
  {
    CArchive ar(&out, CArchive::store);
    header_.Serialize(ar);
  }
  EXPECT_EQ(out.Bytes(), std::vector<BYTE>(two, two + sizeof two));
}

struct Px {
  int x, y;
};

COLORREF At(const QImage& img, Px p) {
  const QRgb c = img.pixel(p.x, p.y);
  return RGB(qRed(c), qGreen(c), qBlue(c));
}

TEST_F(HeaderTest, SortColumnArrowPointsTheWayOfTheOrder) {
  // Item 100 x 20: d = 5, r = 100, b = 20.
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  const COLORREF light = ::GetSysColor(COLOR_3DHILIGHT);
  const COLORREF dark = ::GetSysColor(COLOR_3DSHADOW);
  ASSERT_NE(light, dark);
  ASSERT_NE(light, face);
  ASSERT_NE(dark, face);
  struct Case {
    bool ascending;
    std::vector<Px> light, dark;
  };
  const Case cases[] = {
      // Up: (r-2d, d) to (r-d, b-d-1) to (r-3d-2, b-d-1); the shadow from
      // (r-3d-1, b-d-1) up to (r-2d, d-1).
      {true, {{90, 5}, {92, 9}, {95, 14}, {86, 14}, {83, 14}}, {{84, 14}, {90, 4}}},
      // Down: (r-d-1, d) to (r-2d-1, b-d); the shadow from (r-2d-2, b-d) to
      // (r-3d-1, d) and along the top to (r-d-1, d).
      {false, {{89, 15}, {91, 10}}, {{88, 15}, {84, 5}, {89, 5}, {94, 5}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ascending);
    header_.SetSortArrow(0, c.ascending);
    plat::ui::CImageDC dc(100, 20, RGB(1, 2, 3));
    DRAWITEMSTRUCT dis;
    dis.CtlType = ODT_HEADER;
    dis.itemID = 0;
    dis.itemAction = ODA_DRAWENTIRE;
    dis.hDC = dc.GetSafeHdc();
    dis.rcItem = CRect(0, 0, 100, 20);
    header_.DrawItem(&dis);
    const QImage img = dc.Image();
    for (Px p : c.light) EXPECT_EQ(At(img, p), light) << p.x << "," << p.y;
    for (Px p : c.dark) EXPECT_EQ(At(img, p), dark) << p.x << "," << p.y;
    // The other way's arrow is not there, and the rest is the face.
    const Px mirrored = c.ascending ? Px{84, 5} : Px{84, 14};
    EXPECT_EQ(At(img, mirrored), face);
    EXPECT_EQ(At(img, {99, 0}), face);
    EXPECT_EQ(At(img, {70, 18}), face);
  }
}

TEST_F(HeaderTest, OtherColumnsHaveNoArrowAndShowTheirText) {
  header_.SetSortArrow(1, true);
  plat::ui::CImageDC dc(100, 20, RGB(1, 2, 3));
  DRAWITEMSTRUCT dis;
  dis.CtlType = ODT_HEADER;
  dis.itemID = 0;
  dis.hDC = dc.GetSafeHdc();
  dis.rcItem = CRect(0, 0, 100, 20);
  header_.DrawItem(&dis);
  const QImage img = dc.Image();
  const COLORREF face = ::GetSysColor(COLOR_BTNFACE);
  int text = 0;
  for (int y = 0; y < 20; ++y) {
    for (int x = 0; x < 100; ++x) {
      const COLORREF c = At(img, {x, y});
      // The text starts after d = 5 pixels and leaves the arrow's place.
      if (x >= 75 || x < 5) {
        EXPECT_EQ(c, face) << x << "," << y;
      }
      text += c != face;
    }
  }
  EXPECT_GT(text, 0);
}

}  // namespace
