/*
 * Renders lists, trees and headers into images and checks the custom-draw and owner-draw messages
 * they send along with the colours that come out. Parent windows answer those messages from
 * handlers bound in their constructors, and their answers decide which further stages the control
 * sends. Several of them also store what a message held, so a test can fill the control, clear the
 * record, render, and compare what was stored with an expected sequence. Pixels are then read at
 * points mapped from the control into the parent's image. The last two tests cover tree check
 * boxes, row height and colours set by message.
 */
#include <gtest/gtest.h>

#include <QHeaderView>
#include <QTreeWidget>
#include <vector>

#include "platform/ui/ListViews.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/tests/DrawTestUtil.h"

namespace {

// Pixels are compared with these colours exactly, so they must stay distinct from each other and
// from the default background.
constexpr COLORREF kGreen = RGB(0, 170, 60);
constexpr COLORREF kBlue = RGB(20, 40, 210);
constexpr COLORREF kRed = RGB(230, 20, 20);
// The parents bind their handlers to this id, so a control created with another id would never
// reach them.
constexpr int kListId = 501;

// A COLORREF keeps red in its lowest byte, unlike Qt's packed colours, so the channels are taken
// apart before a comparison with an image pixel.
QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

// One recorded custom-draw notification. The tests compare whole vectors of these to check the
// order of stages.
struct Stage {
  DWORD stage;
  DWORD_PTR item;
  int sub;
  LPARAM param;
  RECT rc;
  // Leaves out `param` and `rc`, so expected lists can hold 0 and {} there; the tests check those
  // two fields separately.
  bool operator==(const Stage& o) const { return stage == o.stage && item == o.item && sub == o.sub; }
};

// Lets a failed comparison print readable entries. The stage is in hex because it is made of flag
// bits, and the stream goes back to decimal for the item and sub-item.
std::ostream& operator<<(std::ostream& os, const Stage& s) {
  return os << "{" << std::hex << s.stage << std::dec << " " << s.item << " " << s.sub << "}";
}

// Answers the custom draw of a report list: rows 0 and 2 on green; row 1 per
// cell, its second cell drawn here in red and the others on blue.
class CListParent : public CWnd {
 public:
  CListParent() {
    // The notification arrives as a plain NMHDR, which is the first part of NMLVCUSTOMDRAW, so the
    // cast holds only for this code from a list. The result goes back to the control through `r`.
    OnNotify(kListId, NM_CUSTOMDRAW, [this](NMHDR* h, LRESULT* r) { *r = OnCustomDraw(reinterpret_cast<NMLVCUSTOMDRAW*>(h)); });
  }
  std::vector<Stage> stages;
  LRESULT OnCustomDraw(NMLVCUSTOMDRAW* cd) {
    // Recorded before the answer is chosen, so stages that fall to the default case are stored
    // too.
    stages.push_back({cd->nmcd.dwDrawStage, cd->nmcd.dwItemSpec, cd->iSubItem, cd->nmcd.lItemlParam, cd->nmcd.rc});
    switch (cd->nmcd.dwDrawStage) {
      case CDDS_PREPAINT:
        // Without the item flag the list would send no row stages, and without the post-paint flag
        // no closing CDDS_POSTPAINT.
        return CDRF_NOTIFYITEMDRAW | CDRF_NOTIFYPOSTPAINT;
      case CDDS_ITEMPREPAINT:
        // Only row 1 asks for its cells and for a stage after it. Rows 0 and 2 take one background
        // for the whole row and so yield a single stage each.
        if (cd->nmcd.dwItemSpec == 1) return CDRF_NOTIFYSUBITEMDRAW | CDRF_NOTIFYPOSTPAINT;
        cd->clrTextBk = kGreen;
        return CDRF_DODEFAULT;
      case CDDS_ITEMPREPAINT | CDDS_SUBITEM:
        if (cd->iSubItem == 1) {
          // The cell is painted here in full, and CDRF_SKIPDEFAULT keeps the list from drawing its
          // own text and background over it.
          CDC::FromHandle(cd->nmcd.hdc)->FillSolidRect(&cd->nmcd.rc, kRed);
          return CDRF_SKIPDEFAULT;
        }
        // Reached for cells 0 and 2 of row 1. The colour is set again for each cell, as each one
        // gets its own notification.
        cd->clrTextBk = kBlue;
        return CDRF_DODEFAULT;
      default:
        return CDRF_DODEFAULT;
    }
  }
};

// Builds the three rows and columns that the tests count on: columns start at x = 0, 60 and 110
// and end at 180, and row i carries item data 100 + i.
void FillList(CListCtrl& list) {
  list.InsertColumn(0, "name", LVCFMT_LEFT, 60);
  list.InsertColumn(1, "state", LVCFMT_LEFT, 50);
  list.InsertColumn(2, "note", LVCFMT_LEFT, 70);
  for (int i = 0; i < 3; ++i) {
    CString s;
    s.Format("row %d", i);
    list.InsertItem(i, s);
    list.SetItemText(i, 1, "x");
    list.SetItemData(i, 100 + i);
  }
}

TEST(CustomDrawTest, ListStagesItemsAndSubItemsInOrderAndTheirColoursShow) {
  CListParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 220, 140), nullptr, 0));
  CListCtrl list;
  ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(5, 5, 215, 135), &parent, kListId));
  FillList(list);
  // Drops whatever was recorded while the list was created and filled, so the comparison covers
  // the render alone.
  parent.stages.clear();
  const QImage img = drawtest::RenderKept(&parent, "customdraw-list");
  // Nine stages: one before and one after the whole list, one each for rows 0 and 2, and five for
  // row 1, namely its own, three cells and its post-paint.
  const std::vector<Stage> expect = {
      {CDDS_PREPAINT, 0, 0, 0, {}},
      {CDDS_ITEMPREPAINT, 0, 0, 0, {}},
      {CDDS_ITEMPREPAINT, 1, 0, 0, {}},
      {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1, 0, 0, {}},
      {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1, 1, 0, {}},
      {CDDS_ITEMPREPAINT | CDDS_SUBITEM, 1, 2, 0, {}},
      {CDDS_ITEMPOSTPAINT, 1, 0, 0, {}},
      {CDDS_ITEMPREPAINT, 2, 0, 0, {}},
      {CDDS_POSTPAINT, 0, 0, 0, {}},
  };
  // Must be an ASSERT, because the code below indexes `stages` at 1, 4 and 7 and would read past
  // the end of a shorter record.
  ASSERT_EQ(expect, parent.stages);
  for (const auto& s : parent.stages) {
    // The CDDS_ITEM bit is set in row and cell stages but not in the two for the whole list, which
    // have no item data. For row 2 the expected value is 100 + 2 = 102.
    if (s.stage & CDDS_ITEM) {
      EXPECT_EQ(static_cast<LPARAM>(100 + s.item), s.param);
    }
  }
  // The sub-item rectangles follow the columns.
  const CRect cell1(parent.stages[4].rc);
  EXPECT_EQ(60, cell1.left);
  EXPECT_EQ(50, cell1.Width());
  const CRect row0(parent.stages[1].rc);
  // Takes a point in the list's own coordinates and reads the pixel where it lands in the parent's
  // image.
  auto at = [&](int x, int y) { return img.pixelColor(drawtest::InTop(&list, &parent, QPoint(x, y))); };
  EXPECT_EQ(Q(kGreen), at(55, row0.CenterPoint().y));               // row 0, past its text
  EXPECT_EQ(Q(kRed), at(cell1.left + 3, cell1.CenterPoint().y));     // row 1, drawn by the parent
  // x = 175 lies in the third column, which runs from 110 to 179, to the right of the red cell.
  EXPECT_EQ(Q(kBlue), at(175, cell1.CenterPoint().y));               // row 1, last cell
  const CRect row2(parent.stages[7].rc);
  EXPECT_EQ(Q(kGreen), at(175, row2.CenterPoint().y));
}

// A list that answers its own custom draw (reflected), unless told to leave it.
class CSelfList : public CListCtrl {
 public:
  // When true, the list declines to answer and its parent gets the notification instead.
  bool leave = false;
  // Counts the custom-draw notifications the list answered itself.
  int own = 0;
  CSelfList() {
    // OCM_NOTIFY is the parent's WM_NOTIFY sent back to the control, which gives the list the
    // first say.
    OnMessage(OCM_NOTIFY, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* h = reinterpret_cast<NMHDR*>(l);
      // Default() leaves the notification unanswered here so that it goes on to the parent. Other
      // codes take the same way, or the parent would lose them.
      if (leave || h->code != NM_CUSTOMDRAW) return Default();
      ++own;
      // Asks for no item stages, so one render raises `own` by just one.
      return CDRF_DODEFAULT;
    });
  }
};

// Row 0 in a font twice the size, selected into the context for it.
class CFontParent : public CWnd {
 public:
  // A member, so the font outlives the handler: the list still draws with it after the handler has
  // returned.
  CFont big;
  CFontParent() {
    // A negative height asks for a character height of 26 pixels rather than a cell height.
    big.CreateFont(-26, 0, 0, 0, FW_BOLD, 0, 0, 0, 0, 0, 0, 0, 0, "Sans");
    OnNotify(kListId, NM_CUSTOMDRAW, [this](NMHDR* h, LRESULT* r) {
      auto* cd = reinterpret_cast<NMLVCUSTOMDRAW*>(h);
      if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *r = CDRF_NOTIFYITEMDRAW;
      } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->nmcd.dwItemSpec == 0) {
        // The font goes into the context the list is drawing with, and CDRF_NEWFONT tells the list
        // that it was changed. Other rows get the default answer and must come out in the normal
        // font.
        CDC::FromHandle(cd->nmcd.hdc)->SelectObject(&big);
        *r = CDRF_NEWFONT;
      } else {
        *r = CDRF_DODEFAULT;
      }
    });
  }
};

TEST(CustomDrawTest, NewFontAnswerDrawsTheRowInTheSelectedFont) {
  CFontParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 220, 140), nullptr, 0));
  CListCtrl list;
  ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(5, 5, 215, 135), &parent, kListId));
  FillList(list);
  const QImage img = drawtest::RenderKept(&parent, "customdraw-newfont");
  auto* view = qobject_cast<QTreeWidget*>(list.GetWidget());
  // Counts the dark pixels of a row within the first column, x from 0 to 59. A lightness below 100
  // takes in text strokes and leaves out a light background.
  auto ink = [&](int row) {
    const QRect r = view->visualItemRect(view->topLevelItem(row));
    int n = 0;
    for (int y = r.top(); y <= r.bottom(); ++y) {
      for (int x = 0; x < 60; ++x) n += img.pixelColor(drawtest::InTop(&list, &parent, QPoint(x, y))).lightness() < 100;
    }
    return n;
  };
  // Both rows hold text of equal length, "row 0" and "row 2", so the difference comes from the
  // font. It also shows that the big font did not stay selected for the later row.
  EXPECT_GT(ink(0), 2 * ink(2));
}

// Renders the same list twice, first answering for itself and then leaving it to the parent, to
// show that exactly one of them gets the notification.
TEST(CustomDrawTest, ControlAnswersItsOwnCustomDrawFirst) {
  CListParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 220, 140), nullptr, 0));
  CSelfList list;
  ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(5, 5, 215, 135), &parent, kListId));
  FillList(list);
  parent.stages.clear();
  plat::ui::RenderToImage(&parent);
  EXPECT_EQ(1, list.own);  // the prepaint; it asked for no items
  EXPECT_TRUE(parent.stages.empty());
  list.leave = true;
  plat::ui::RenderToImage(&parent);
  // The same nine stages as in the first test, so a declined notification reaches the parent with
  // its whole sequence intact.
  EXPECT_EQ(9u, parent.stages.size());
}

// Parent of an owner-drawn list: it sets the row height, paints whole rows, red when selected and
// blue otherwise, and keeps copies of the structures it was sent.
class COwnerRows : public CWnd {
 public:
  COwnerRows() {
    OnMessage(WM_MEASUREITEM, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* mis = reinterpret_cast<MEASUREITEMSTRUCT*>(l);
      // Copied before the height is set, so the record shows what the list passed in and not the
      // 26 answered below.
      measured.push_back(*mis);
      mis->itemHeight = 26;
      return TRUE;
    });
    OnMessage(WM_DRAWITEM, [this](WPARAM, LPARAM l) -> LRESULT {
      auto* dis = reinterpret_cast<DRAWITEMSTRUCT*>(l);
      // A copy, because the pointer is good only while the message is handled. The tests use its
      // ids, state and rectangle, not its device context.
      drawn.push_back(*dis);
      CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, (dis->itemState & ODS_SELECTED) ? kRed : kBlue);
      return TRUE;
    });
    // Asks for item stages on purpose: the test then shows that the list sends none for
    // owner-drawn rows even when they were requested.
    OnNotify(kListId, NM_CUSTOMDRAW, [this](NMHDR* h, LRESULT* r) {
      stages.push_back(reinterpret_cast<NMCUSTOMDRAW*>(h)->dwDrawStage);
      *r = CDRF_NOTIFYITEMDRAW;
    });
  }
  std::vector<MEASUREITEMSTRUCT> measured;
  std::vector<DRAWITEMSTRUCT> drawn;
  std::vector<DWORD> stages;
};

TEST(CustomDrawTest, OwnerDrawnReportRowsAreMeasuredOnceAndDrawnWhole) {
  COwnerRows parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 220, 140), nullptr, 0));
  CListCtrl list;
  ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT | LVS_OWNERDRAWFIXED, CRect(5, 5, 215, 135),
                          &parent, kListId));
  FillList(list);
  // Checked before the first render: the height has been asked for by now, and once for all three
  // rows, since LVS_OWNERDRAWFIXED gives them one common height.
  ASSERT_EQ(1u, parent.measured.size());
  EXPECT_EQ(static_cast<UINT>(ODT_LISTVIEW), parent.measured[0].CtlType);
  EXPECT_EQ(static_cast<UINT>(kListId), parent.measured[0].CtlID);
  // Selecting row 1 is what makes it red. Both records are cleared afterwards so that only the
  // render below counts.
  list.SetItemState(1, LVIS_SELECTED, LVIS_SELECTED);
  parent.drawn.clear();
  parent.stages.clear();
  const QImage img = drawtest::RenderKept(&parent, "ownerdraw-report");
  ASSERT_EQ(3u, parent.drawn.size());
  for (UINT i = 0; i < 3; ++i) {
    const DRAWITEMSTRUCT& d = parent.drawn[i];
    EXPECT_EQ(static_cast<UINT>(ODT_LISTVIEW), d.CtlType);
    EXPECT_EQ(i, d.itemID);
    EXPECT_EQ(100u + i, d.itemData);
    EXPECT_EQ(list.m_hWnd, d.hwndItem);
    // Row 1 alone may carry the selected flag; a flag left over from one row to the next would
    // fail here for row 2.
    EXPECT_EQ(i == 1, (d.itemState & ODS_SELECTED) != 0);
    const CRect r(d.rcItem);
    EXPECT_EQ(26, r.Height());
    EXPECT_EQ(0, r.left);
    EXPECT_EQ(180, r.Width());  // every column
  }
  // Owner-drawn rows get no item stages of custom draw.
  EXPECT_EQ(std::vector<DWORD>{CDDS_PREPAINT}, parent.stages);
  const CRect r1(parent.drawn[1].rcItem);
  // x = 150 is in the third column, so the red must reach past the first cell.
  EXPECT_EQ(Q(kRed), img.pixelColor(drawtest::InTop(&list, &parent, QPoint(150, r1.CenterPoint().y))));
  const CRect r2(parent.drawn[2].rcItem);
  EXPECT_EQ(Q(kBlue), img.pixelColor(drawtest::InTop(&list, &parent, QPoint(10, r2.CenterPoint().y))));
}

// A header that draws its owner-drawn items itself, as a sorting header does.
class CSortHeader : public CHeaderCtrl {
 public:
  // Filled only once this object has taken over the header's window.
  std::vector<DRAWITEMSTRUCT> drawn;
  void DrawItem(LPDRAWITEMSTRUCT dis) override {
    drawn.push_back(*dis);
    CDC::FromHandle(dis->hDC)->FillSolidRect(&dis->rcItem, kGreen);
  }
};

TEST(CustomDrawTest, OwnerDrawnHeaderItemReachesTheSubclassedHeader) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 220, 140), nullptr, 0));
  // On the heap so that the list can be destroyed and deleted while `header` still exists, which
  // the end of the test needs.
  auto* list = new CListCtrl;
  ASSERT_TRUE(list->Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(5, 5, 215, 135), &parent, kListId));
  FillList(*list);
  CHeaderCtrl* kit = list->GetHeaderCtrl();
  ASSERT_NE(nullptr, kit);
  // Asking twice must give the same object, not a new wrapper for each call.
  EXPECT_EQ(kit, list->GetHeaderCtrl());
  EXPECT_EQ(3, kit->GetItemCount());
  CSortHeader header;
  // From here on the window's messages go to `header`, so its DrawItem override is called in place
  // of the list's own header object.
  ASSERT_TRUE(header.SubclassWindow(kit->m_hWnd));
  HDITEM hd;
  hd.mask = HDI_FORMAT | HDI_LPARAM;
  // The format is read first because SetItem replaces it as a whole. Adding the flag to the value
  // read keeps the alignment bits.
  ASSERT_TRUE(header.GetItem(1, &hd));
  hd.fmt |= HDF_OWNERDRAW;
  hd.lParam = 77;
  ASSERT_TRUE(header.SetItem(1, &hd));
  // The caller supplies the text buffer and its size. Text and width were not in the mask given to
  // SetItem, so "state" and 50 must have survived it.
  char text[16] = {};
  HDITEM read;
  read.mask = HDI_TEXT | HDI_WIDTH | HDI_FORMAT;
  read.pszText = text;
  read.cchTextMax = sizeof(text);
  ASSERT_TRUE(header.GetItem(1, &read));
  EXPECT_STREQ("state", text);
  EXPECT_EQ(50, read.cxy);
  EXPECT_TRUE(read.fmt & HDF_OWNERDRAW);
  const QImage img = drawtest::RenderKept(&parent, "ownerdraw-header");
  // One draw for three columns, since only item 1 has the owner-draw flag.
  ASSERT_EQ(1u, header.drawn.size());
  const DRAWITEMSTRUCT& d = header.drawn[0];
  EXPECT_EQ(static_cast<UINT>(ODT_HEADER), d.CtlType);
  EXPECT_EQ(1u, d.itemID);
  EXPECT_EQ(77u, d.itemData);
  EXPECT_EQ(header.m_hWnd, d.hwndItem);
  CRect expect;
  ASSERT_TRUE(header.GetItemRect(1, &expect));
  EXPECT_EQ(expect, CRect(d.rcItem));
  // The item rectangle is in the header's coordinates, so its centre is mapped through the widgets
  // into the parent, whose image is being read.
  const QPoint centre = header.GetWidget()->mapTo(parent.GetWidget(), QPoint(expect.CenterPoint().x, expect.CenterPoint().y));
  EXPECT_EQ(Q(kGreen), img.pixelColor(centre));
  // The list goes with its header.
  list->DestroyWindow();
  delete list;
  // The wrapper outlives its window and must notice that the window is gone.
  EXPECT_FALSE(header.IsWindow());
}

// Records the stages of a tree and colours its top-level items white on blue, asking for a
// post-paint stage for those alone.
class CTreeParent : public CWnd {
 public:
  CTreeParent() {
    OnNotify(kListId, NM_CUSTOMDRAW, [this](NMHDR* h, LRESULT* r) {
      auto* cd = reinterpret_cast<NMTVCUSTOMDRAW*>(h);
      // For a tree, the item field holds the item's handle instead of a row number.
      stages.push_back({cd->nmcd.dwDrawStage, cd->nmcd.dwItemSpec, cd->iLevel, cd->nmcd.lItemlParam, cd->nmcd.rc});
      if (cd->nmcd.dwDrawStage == CDDS_PREPAINT) {
        *r = CDRF_NOTIFYITEMDRAW;
      } else if (cd->nmcd.dwDrawStage == CDDS_ITEMPREPAINT && cd->iLevel == 0) {
        // Changes made to the structure are read back by the tree when the handler returns, so the
        // colours need no flag in the answer.
        cd->clrText = RGB(255, 255, 255);
        cd->clrTextBk = kBlue;
        *r = CDRF_NOTIFYPOSTPAINT;
      } else {
        *r = CDRF_DODEFAULT;
      }
    });
  }
  std::vector<Stage> stages;  // `sub` holds the level
};

TEST(CustomDrawTest, TreeItemsAreOfferedWithHandleLevelAndColours) {
  CTreeParent parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 200, 120), nullptr, 0));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(nullptr, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_LINESATROOT, CRect(0, 0, 200, 120),
                          &parent, kListId));
  HTREEITEM root = tree.InsertItem("Room hall");
  HTREEITEM child = tree.InsertItem("table 1", root);
  tree.SetItemData(root, 5);
  tree.SetItemData(child, 6);
  // A collapsed child is not drawn and would send no stage, so the root has to be open before the
  // render.
  tree.Expand(root, TVE_EXPAND);
  parent.stages.clear();
  const QImage img = drawtest::RenderKept(&parent, "customdraw-tree");
  // The root's post-paint comes before the child's prepaint: it closes the root's own row, not its
  // subtree. The child asked for none.
  const std::vector<Stage> expect = {{CDDS_PREPAINT, 0, 0, 0, {}},
                                     {CDDS_ITEMPREPAINT, reinterpret_cast<DWORD_PTR>(root), 0, 0, {}},
                                     {CDDS_ITEMPOSTPAINT, reinterpret_cast<DWORD_PTR>(root), 0, 0, {}},
                                     {CDDS_ITEMPREPAINT, reinterpret_cast<DWORD_PTR>(child), 1, 0, {}}};
  ASSERT_EQ(expect, parent.stages);
  EXPECT_EQ(5, parent.stages[1].param);
  EXPECT_EQ(6, parent.stages[3].param);
  // The root's text stands on blue, white letters in it.
  auto* view = qobject_cast<QTreeWidget*>(tree.GetWidget());
  const QRect text = view->visualItemRect(view->topLevelItem(0));
  int blue = 0, white = 0;
  for (int x = text.left(); x <= text.right(); ++x) {
    for (int y = text.top(); y <= text.bottom(); ++y) {
      const QColor c = img.pixelColor(drawtest::InTop(&tree, &parent, QPoint(x, y)));
      blue += c == Q(kBlue);
      // kBlue has a lightness of (210 + 20) / 2 = 115, so a limit of 200 counts letters and not
      // the background.
      white += c.lightness() > 200;
    }
  }
  // Letters cover part of the rectangle, so more than half of it in exact blue is enough to prove
  // the background.
  EXPECT_GT(blue, text.width() * text.height() / 2);
  EXPECT_GT(white, 10);
}

TEST(CustomDrawTest, TreeCheckBoxesAndItemHeight) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 200, 120), nullptr, 0));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(nullptr, "", WS_CHILD | WS_VISIBLE | TVS_CHECKBOXES, CRect(0, 0, 200, 120), &parent, 1));
  HTREEITEM a = tree.InsertItem("a");
  HTREEITEM b = tree.InsertItem("b");
  EXPECT_FALSE(tree.GetCheck(a));
  // State image 1 is the clear box and 2 the checked one. The macro shifts the index up by 12
  // bits, giving 0x1000 and 0x2000.
  EXPECT_EQ(INDEXTOSTATEIMAGEMASK(1), tree.GetItemState(a, TVIS_STATEIMAGEMASK));
  EXPECT_TRUE(tree.SetCheck(a));
  EXPECT_TRUE(tree.GetCheck(a));
  EXPECT_EQ(INDEXTOSTATEIMAGEMASK(2), tree.GetItemState(a, TVIS_STATEIMAGEMASK));
  // Setting the state image directly has to count as a check, just as SetCheck does.
  EXPECT_TRUE(tree.SetItemState(b, INDEXTOSTATEIMAGEMASK(2), TVIS_STATEIMAGEMASK));
  EXPECT_TRUE(tree.GetCheck(b));
  EXPECT_TRUE(tree.SetCheck(b, FALSE));
  EXPECT_FALSE(tree.GetCheck(b));
  tree.DeleteItem(b);
  EXPECT_FALSE(tree.SetCheck(b));  // a deleted item is refused
  // A checked and a clear box look different.
  tree.InsertItem("c");
  // With "b" deleted, the new item "c" is the second row and has never been checked, so rows 0 and
  // 1 show both kinds of box.
  const QImage img = drawtest::RenderKept(&parent, "tree-checkboxes");
  auto* view = qobject_cast<QTreeWidget*>(tree.GetWidget());
  const QRect ra = view->visualItemRect(view->topLevelItem(0));
  const QRect rc = view->visualItemRect(view->topLevelItem(1));
  int differ = 0;
  for (int x = 0; x < 20; ++x) {
    for (int y = 0; y < ra.height(); ++y) {
      // Compares pixels at equal offsets from the corner of each row, so the rows' different
      // positions do not matter.
      differ += img.pixelColor(drawtest::InTop(&tree, &parent, QPoint(ra.left() + x, ra.top() + y))) !=
                img.pixelColor(drawtest::InTop(&tree, &parent, QPoint(rc.left() + x, rc.top() + y)));
    }
  }
  EXPECT_GT(differ, 5);

  // A tree without TVS_CHECKBOXES refuses checks and reports no state image.
  CTreeCtrl plain;
  ASSERT_TRUE(plain.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 100, 100), &parent, 2));
  HTREEITEM p = plain.InsertItem("p");
  EXPECT_FALSE(plain.SetCheck(p));
  EXPECT_EQ(0u, plain.GetItemState(p, TVIS_STATEIMAGEMASK));
  plain.SendMessage(TVM_SETITEMHEIGHT, 30);
  EXPECT_EQ(30, plain.SendMessage(TVM_GETITEMHEIGHT));
  auto* pv = qobject_cast<QTreeWidget*>(plain.GetWidget());
  // The height must reach the widget's real row, not just be stored and returned.
  EXPECT_EQ(30, pv->visualItemRect(pv->topLevelItem(0)).height());
  // WM_SETREDRAW switches the widget's updates off and on again; leaving them off would keep the
  // tree from repainting.
  plain.SendMessage(WM_SETREDRAW, FALSE);
  EXPECT_FALSE(pv->updatesEnabled());
  plain.SendMessage(WM_SETREDRAW, TRUE);
  EXPECT_TRUE(pv->updatesEnabled());
}

TEST(CustomDrawTest, TreeColoursFromTheirMessages) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 200, 120), nullptr, 0));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 200, 120), &parent, 3));
  tree.InsertItem("WWWWWWWW");
  // The set messages return the previous colour, which is CLR_DEFAULT as long as none has been
  // set.
  EXPECT_EQ(CLR_DEFAULT, static_cast<COLORREF>(tree.SendMessage(TVM_SETBKCOLOR, 0, RGB(0, 200, 0))));
  EXPECT_EQ(RGB(0, 200, 0), static_cast<COLORREF>(tree.SendMessage(TVM_GETBKCOLOR)));
  tree.SendMessage(TVM_SETTEXTCOLOR, 0, RGB(200, 0, 0));
  EXPECT_EQ(CLR_DEFAULT, static_cast<COLORREF>(tree.SendMessage(TVM_SETLINECOLOR, 0, RGB(1, 2, 3))));
  EXPECT_EQ(RGB(1, 2, 3), tree.GetLineColor());
  const QImage img = drawtest::RenderKept(&parent, "tree-colours");
  // The point (190, 110) is near the bottom right corner, clear of the single row, so it shows
  // pure background.
  EXPECT_EQ(QColor(0, 200, 0), img.pixelColor(drawtest::InTop(&tree, &parent, QPoint(190, 110))));
  auto* view = qobject_cast<QTreeWidget*>(tree.GetWidget());
  const QRect row = view->visualItemRect(view->topLevelItem(0));
  int red = 0;
  for (int x = row.left(); x <= row.right(); ++x) {
    for (int y = row.top(); y <= row.bottom(); ++y) {
      const QColor c = img.pixelColor(drawtest::InTop(&tree, &parent, QPoint(x, y)));
      // Finds pixels that are mostly text colour. Pure text (200, 0, 0) counts; the background (0,
      // 200, 0) and an even blend (100, 100, 0) do not.
      red += c.red() > 120 && c.green() < 100;
    }
  }
  EXPECT_GT(red, 10);
  // Going back to the default must take the green out of the widget's palette again.
  tree.SetBkColor(CLR_DEFAULT);
  EXPECT_NE(QColor(0, 200, 0), view->palette().color(QPalette::Base));
}

}  // namespace
