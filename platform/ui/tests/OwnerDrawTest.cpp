/*
 * Owner-drawn lists, combos and buttons are checked through the messages they send and the pixels
 * that result. A dialog or parent window answers WM_MEASUREITEM and WM_DRAWITEM, keeps a copy of
 * each structure, and fills the item with a known colour. The tests then compare those copies with
 * the control's own answers and probe the rendered picture. A further group uses a control that
 * draws itself when its parent has no handler. Recorded draws pile up across renderings, so tests
 * that count them clear the list first.
 */
#include <gtest/gtest.h>

#include <QAbstractScrollArea>
#include <QComboBox>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/tests/DrawTestUtil.h"

namespace {

constexpr UINT IDD_ROWS = 9301;
constexpr int IDC_ROWS = 1301;
constexpr int IDC_NOTE = 1302;
constexpr int IDC_KINDS = 1303;

constexpr COLORREF kOddRow = RGB(30, 60, 200);
constexpr COLORREF kEvenRow = RGB(220, 40, 40);
constexpr COLORREF kSelected = RGB(250, 200, 0);
constexpr COLORREF kNoteBack = RGB(0, 160, 80);
constexpr COLORREF kNoteText = RGB(255, 255, 255);
constexpr int kLine = 18;

// Must run before the dialog is created, since Create finds the template by its id.
void RegisterRowsDialog() {
  DlgTemplate t;
  t.id = IDD_ROWS;
  t.caption = "Rows";
  t.cx = 200;
  t.cy = 140;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU;
  // The variable style asks for a height per row, the fixed style of the combo does not.
  // LBS_NOINTEGRALHEIGHT keeps the list from shrinking to whole rows, which leaves an empty area
  // below them to probe.
  t.items = {
      {IDC_ROWS, "ListBox", "", 7, 7, 120, 100,
       LBS_NOTIFY | LBS_OWNERDRAWVARIABLE | LBS_HASSTRINGS | LBS_NOINTEGRALHEIGHT | WS_VSCROLL, 0},
      {IDC_NOTE, "Static", "注意 note", 135, 7, 60, 30, SS_LEFT, 0},
      {IDC_KINDS, "ComboBox", "", 135, 50, 60, 80, CBS_DROPDOWNLIST | CBS_OWNERDRAWFIXED | CBS_HASSTRINGS, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// A message list: rows as tall as their lines, drawn by the dialog.
class CRowsDlg : public CDialog {
 public:
  // The handlers must be known before Create, because adding strings in OnInitDialog already
  // triggers measuring.
  CRowsDlg() : CDialog(IDD_ROWS) {
    OnMessage(WM_MEASUREITEM, &CRowsDlg::OnMeasure);
    OnMessage(WM_DRAWITEM, &CRowsDlg::OnDraw);
    OnMessage(WM_CTLCOLORSTATIC, &CRowsDlg::OnCtlColor);
  }
  struct Measured {
    // Copied before the handler fills in a height, so itemHeight here is the value that came in.
    MEASUREITEMSTRUCT mis;
    // A copy of the row's text, so it does not hang on the pointer in itemData once the message is
    // over.
    std::string text;
  };
  std::vector<Measured> measured;
  // For looking at the fields afterwards; the hDC inside belongs to the paint that sent it and
  // must not be drawn on later.
  std::vector<DRAWITEMSTRUCT> drawn;
  CBrush noteBrush{kNoteBack};

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* rows = static_cast<CListBox*>(GetDlgItem(IDC_ROWS));
    rows->AddString("one line");
    rows->AddString("two\r\nlines");
    rows->AddString("one again");
    // Set after the row was added and measured, so measuring saw the text in itemData while
    // drawing sees 0xBEEF.
    rows->SetItemData(1, 0xBEEF);
    auto* kinds = static_cast<CComboBox*>(GetDlgItem(IDC_KINDS));
    kinds->AddString("alpha");
    kinds->AddString("beta");
    kinds->SetItemData(1, 42);
    // Selects "beta", so the combo's closed field draws item 1 with data 42.
    kinds->SetCurSel(1);
    return TRUE;
  }
  LRESULT OnMeasure(WPARAM, LPARAM l) {
    auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
    Measured m{*mis, {}};
    if (mis->CtlType == ODT_LISTBOX) {
      // During measuring, itemData points to the row's text.
      m.text = reinterpret_cast<const char*>(mis->itemData);
      // A line break doubles the height: "two\r\nlines" gives 2 * 18 = 36.
      mis->itemHeight = kLine * (m.text.find("\r\n") == std::string::npos ? 1 : 2);
    } else {
      mis->itemHeight = 24;
    }
    measured.push_back(m);
    return TRUE;
  }
  LRESULT OnDraw(WPARAM, LPARAM l) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    drawn.push_back(*dis);
    CDC* dc = CDC::FromHandle(dis->hDC);
    // Later choices override earlier ones: row 1 starts out blue, turns yellow when selected, and
    // a combo item ends up purple whatever its number.
    COLORREF fill = (dis->itemID % 2) ? kOddRow : kEvenRow;
    if (dis->CtlType == ODT_LISTBOX && (dis->itemState & ODS_SELECTED)) fill = kSelected;
    if (dis->CtlType == ODT_COMBOBOX) fill = RGB(120, 0, 160);
    dc->FillSolidRect(&dis->rcItem, fill);
    return TRUE;
  }
  LRESULT OnCtlColor(WPARAM w, LPARAM l) {
    // Other static controls get 0 and keep their default colours.
    if (CWnd::FromHandle(reinterpret_cast<HWND>(l)) != GetDlgItem(IDC_NOTE)) return 0;
    CDC* dc = CDC::FromHandle(reinterpret_cast<HDC>(w));
    dc->SetTextColor(kNoteText);
    dc->SetBkMode(TRANSPARENT);
    // The caller uses the brush after this handler has returned, so it is a member and not a
    // local.
    return reinterpret_cast<LRESULT>(static_cast<HBRUSH>(noteBrush));
  }
};

// A COLORREF holds red in its low byte, unlike Qt's packed colours, so the channels are taken out
// one by one.
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

class OwnerDrawTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterRowsDialog();
    ASSERT_TRUE(dlg.Create(IDD_ROWS));
    dlg.ShowWindow(SW_SHOW);
    rows = static_cast<CListBox*>(dlg.GetDlgItem(IDC_ROWS));
    ASSERT_NE(nullptr, rows);
  }
  void TearDown() override { dlg.DestroyWindow(); }
  CRowsDlg dlg;
  // Borrowed from the dialog and not deleted here; it must not be used after the window is
  // destroyed.
  CListBox* rows = nullptr;
};

TEST_F(OwnerDrawTest, VariableRowsAreMeasuredOneByOneWithTheirText) {
  std::vector<CRowsDlg::Measured> lists;
  for (const auto& m : dlg.measured) {
    // The combo's measure requests go through the same handler and have to be left out of the
    // count.
    if (m.mis.CtlType == ODT_LISTBOX) lists.push_back(m);
  }
  ASSERT_EQ(3u, lists.size());
  const char* texts[] = {"one line", "two\r\nlines", "one again"};
  for (UINT i = 0; i < 3; ++i) {
    EXPECT_EQ(i, lists[i].mis.itemID);
    EXPECT_EQ(static_cast<UINT>(IDC_ROWS), lists[i].mis.CtlID);
    EXPECT_EQ(texts[i], lists[i].text);
  }
  const int heights[] = {kLine, 2 * kLine, kLine};
  // Each row must start where the one before ended: 0, 18 and 54, with the last ending at 72.
  int top = 0;
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(heights[i], rows->GetItemHeight(i));
    CRect r;
    ASSERT_NE(LB_ERR, rows->GetItemRect(i, &r));
    EXPECT_EQ(top, r.top) << i;
    EXPECT_EQ(heights[i], r.Height()) << i;
    top = r.bottom;
  }
  // Heights can be changed afterwards, per item.
  EXPECT_EQ(0, rows->SendMessage(LB_SETITEMHEIGHT, 2, 30));
  EXPECT_EQ(30, rows->SendMessage(LB_GETITEMHEIGHT, 2));
  // Index 7 is past the three rows and must be refused.
  EXPECT_EQ(LB_ERR, rows->SetItemHeight(7, 10));
}

TEST_F(OwnerDrawTest, DrawItemCarriesItemStateRectAndDataAndReachesThePicture) {
  rows->SetCurSel(1);
  // Drops the draws made while the dialog was being shown, so the count of 3 below covers this
  // rendering alone.
  dlg.drawn.clear();
  const QImage img = drawtest::RenderKept(&dlg, "ownerdraw-rows");
  ASSERT_FALSE(img.isNull());
  // Points into dlg.drawn, so nothing may add to that vector while this is in use.
  const DRAWITEMSTRUCT* second = nullptr;
  int listDraws = 0;
  for (const auto& d : dlg.drawn) {
    if (d.CtlType != ODT_LISTBOX) continue;
    ++listDraws;
    EXPECT_EQ(rows->m_hWnd, d.hwndItem);
    EXPECT_EQ(static_cast<UINT>(IDC_ROWS), d.CtlID);
    EXPECT_EQ(static_cast<UINT>(ODA_DRAWENTIRE), d.itemAction);
    // Compares two truths, so it fails both when row 1 lacks the selected state and when another
    // row has it.
    EXPECT_EQ(d.itemID == 1, (d.itemState & ODS_SELECTED) != 0) << d.itemID;
    if (d.itemID == 1) second = &d;
  }
  EXPECT_EQ(3, listDraws);
  ASSERT_NE(nullptr, second);
  CRect expect;
  rows->GetItemRect(1, &expect);
  EXPECT_EQ(expect, CRect(second->rcItem));
  EXPECT_EQ(0xBEEFu, second->itemData);

  // Rows of two heights at known pixels: 0..18 red, 18..54 selected, 54..72 red.
  struct Probe {
    int y;
    COLORREF colour;
  } probes[] = {{2, kEvenRow}, {kLine - 1, kEvenRow}, {kLine, kSelected}, {3 * kLine - 1, kSelected},
                {3 * kLine, kEvenRow}, {4 * kLine - 1, kEvenRow}};
  for (const auto& p : probes) {
    // Row positions are relative to the list, while the picture is of the whole dialog.
    const QPoint at = drawtest::InTop(rows, &dlg, QPoint(10, p.y));
    EXPECT_EQ(Q(p.colour), img.pixelColor(at)) << "row pixel y=" << p.y;
  }
  // Below the rows the list shows its own background, not an owner's colour.
  const QColor below = img.pixelColor(drawtest::InTop(rows, &dlg, QPoint(10, 4 * kLine + 5)));
  EXPECT_NE(Q(kEvenRow), below);
  EXPECT_NE(Q(kSelected), below);
}

TEST_F(OwnerDrawTest, ItemFromPointTellsInsideAndOutside) {
  CRect client;
  rows->GetItemRect(0, &client);
  // The row's width gives the right edge, so width + 5 lies beside the rows.
  const int width = client.Width();
  struct Case {
    int x, y;
    UINT item;
    // A point outside still gets the nearest row: y = 200 is below everything and gives the last
    // row, 2, with outside set.
    BOOL outside;
  } cases[] = {{5, 0, 0, FALSE},          {5, kLine - 1, 0, FALSE}, {5, kLine, 1, FALSE},
               {5, 3 * kLine - 1, 1, FALSE}, {5, 3 * kLine, 2, FALSE}, {5, 200, 2, TRUE},
               {width + 5, 5, 0, TRUE}};
  for (const auto& c : cases) {
    // 7 is neither TRUE nor FALSE, so a call that leaves the argument untouched is noticed.
    BOOL outside = 7;
    EXPECT_EQ(c.item, rows->ItemFromPoint(CPoint(c.x, c.y), outside)) << c.x << "," << c.y;
    EXPECT_EQ(c.outside, outside) << c.x << "," << c.y;
    const LRESULT packed = rows->SendMessage(LB_ITEMFROMPOINT, 0, MAKELPARAM(static_cast<WORD>(c.x), static_cast<WORD>(c.y)));
    // The message packs both answers into one value, the item in the low word and the outside flag
    // in the high word.
    EXPECT_EQ(MAKELONG(static_cast<WORD>(c.item), static_cast<WORD>(c.outside)), static_cast<DWORD>(packed));
  }
  rows->ResetContent();
  BOOL outside = FALSE;
  // With no rows there is no nearest one: the item is -1 cut to 16 bits, and the point counts as
  // outside.
  EXPECT_EQ(0xFFFFu, rows->ItemFromPoint(CPoint(5, 5), outside));
  EXPECT_TRUE(outside);
}

TEST_F(OwnerDrawTest, SetRedrawStopsAndResumesPainting) {
  QWidget* w = rows->GetWidget();
  rows->SendMessage(WM_SETREDRAW, FALSE);
  EXPECT_FALSE(w->updatesEnabled());
  rows->AddString("added while frozen");
  rows->SendMessage(WM_SETREDRAW, TRUE);
  EXPECT_TRUE(w->updatesEnabled());
  // Freezing stops painting only; the string added meanwhile is there, 3 + 1 = 4.
  EXPECT_EQ(4, rows->GetCount());
}

TEST_F(OwnerDrawTest, ComboAsksHeightsOnceAndDrawsItsSelectionField) {
  std::vector<UINT> ids;
  for (const auto& m : dlg.measured) {
    if (m.mis.CtlType == ODT_COMBOBOX) ids.push_back(m.mis.itemID);
  }
  // Item -1 asks for the height of the selection field and item 0 for the list rows. The second
  // string brings no further request, because fixed rows share one height.
  EXPECT_EQ((std::vector<UINT>{static_cast<UINT>(-1), 0u}), ids);
  auto* kinds = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_KINDS));
  EXPECT_EQ(24, kinds->GetItemHeight(0));
  EXPECT_EQ(24, kinds->GetItemHeight(1));
  dlg.drawn.clear();
  const QImage img = drawtest::RenderKept(&dlg, "ownerdraw-combo");
  const DRAWITEMSTRUCT* field = nullptr;
  for (const auto& d : dlg.drawn) {
    if (d.CtlType == ODT_COMBOBOX) field = &d;
  }
  ASSERT_NE(nullptr, field);
  EXPECT_EQ(1u, field->itemID);
  EXPECT_EQ(42u, field->itemData);
  EXPECT_TRUE(field->itemState & ODS_COMBOBOXEDIT);
  const CRect r(field->rcItem);
  // rcItem is relative to the combo, so its centre is mapped to the dialog before the pixel is
  // read.
  const QPoint centre = kinds->GetWidget()->mapTo(dlg.GetWidget(), QPoint(r.CenterPoint().x, r.CenterPoint().y));
  EXPECT_EQ(QColor(120, 0, 160), img.pixelColor(centre));
}

// A list box that draws itself when its parent does not.
class CSelfDrawnList : public CListBox {
 public:
  std::vector<UINT> drawnItems;
  UINT measuredHeight = 0;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    drawnItems.push_back(dis->itemID);
    CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(0, 200, 200));
  }
  void MeasureItem(LPMEASUREITEMSTRUCT mis) override {
    // Differs from a text line's height, so the checks show that the control's own answer was
    // used.
    mis->itemHeight = 25;
    measuredHeight = mis->itemHeight;
  }
};

TEST(OwnerDrawReflection, ControlDrawsWhatTheParentLeaves) {
  // A plain CWnd has no handlers for measuring or drawing, so both requests fall back to the list.
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 120, 120), nullptr, 0));
  CSelfDrawnList list;
  ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LBS_OWNERDRAWFIXED | LBS_HASSTRINGS, CRect(0, 0, 100, 100),
                          &parent, 55));
  list.AddString("a");
  list.AddString("b");
  EXPECT_EQ(25u, list.measuredHeight);
  EXPECT_EQ(25, list.GetItemHeight(1));
  const QImage img = plat::ui::RenderToImage(&parent);
  EXPECT_EQ((std::vector<UINT>{0, 1}), list.drawnItems);
  // Rows are 25 high, so y = 30 lies in the second row.
  EXPECT_EQ(QColor(0, 200, 200), img.pixelColor(drawtest::InTop(&list, &parent, QPoint(5, 30))));
}

// An owner-drawn button: the parent's handler wins over the control's own.
class CCountingButton : public CButton {
 public:
  int own = 0;
  // Draws nothing and just counts, so a draw that wrongly reaches the button shows up in own.
  void DrawItem(LPDRAWITEMSTRUCT) override { ++own; }
};

// Returning TRUE from its handler claims the draw, which keeps the button's own DrawItem from
// being called.
class CButtonParent : public CWnd {
 public:
  CButtonParent() { OnMessage(WM_DRAWITEM, &CButtonParent::OnDraw); }
  std::vector<DRAWITEMSTRUCT> drawn;
  LRESULT OnDraw(WPARAM, LPARAM l) {
    auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
    drawn.push_back(*dis);
    CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, RGB(1, 2, 3));
    return TRUE;
  }
};

TEST(OwnerDrawReflection, ParentDrawsAButtonWithItsStates) {
  CButtonParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 80, 60), nullptr, 0));
  CCountingButton b;
  ASSERT_TRUE(b.Create(nullptr, "b", WS_CHILD | WS_VISIBLE | WS_DISABLED | BS_OWNERDRAW, CRect(10, 10, 50, 40), &parent, 9));
  const QImage img = plat::ui::RenderToImage(&parent);
  ASSERT_FALSE(parent.drawn.empty());
  // The latest draw, as there may have been earlier ones.
  const DRAWITEMSTRUCT& d = parent.drawn.back();
  EXPECT_EQ(static_cast<UINT>(ODT_BUTTON), d.CtlType);
  EXPECT_EQ(9u, d.CtlID);
  EXPECT_EQ(b.m_hWnd, d.hwndItem);
  EXPECT_TRUE(d.itemState & ODS_DISABLED);
  // The rectangle starts at the button's own corner, not at its place in the parent: 50 - 10 = 40
  // wide and 40 - 10 = 30 high.
  EXPECT_EQ(CRect(0, 0, 40, 30), CRect(d.rcItem));
  EXPECT_EQ(0, b.own);
  // Parent pixel (30, 25) is the middle of the button, which covers 10..49 by 10..39.
  EXPECT_EQ(QColor(1, 2, 3), img.pixelColor(30, 25));
}

TEST(OwnerDrawReflection, PushedStateIsDrawnSelectedUntilReleased) {
  constexpr UINT kSetState = 0x00F3;  // BM_SETSTATE
  CButtonParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 80, 60), nullptr, 0));
  CCountingButton b;
  ASSERT_TRUE(b.Create(nullptr, "b", WS_CHILD | WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 50, 40), &parent, 9));
  // Sets the pushed look directly, without a mouse press. An owner-drawn button learns of it as
  // ODS_SELECTED.
  b.SendMessage(kSetState, TRUE, 0);
  EXPECT_TRUE(b.GetState() & 0x0004);  // BST_PUSHED
  plat::ui::RenderToImage(&parent);
  ASSERT_FALSE(parent.drawn.empty());
  EXPECT_TRUE(parent.drawn.back().itemState & ODS_SELECTED);
  b.SendMessage(kSetState, FALSE, 0);
  EXPECT_FALSE(b.GetState() & 0x0004);
  // Without this, the check after the release could read a draw from the pushed state.
  parent.drawn.clear();
  plat::ui::RenderToImage(&parent);
  ASSERT_FALSE(parent.drawn.empty());
  EXPECT_FALSE(parent.drawn.back().itemState & ODS_SELECTED);
}

}  // namespace
