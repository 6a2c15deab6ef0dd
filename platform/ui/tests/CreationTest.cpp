// Windows made and moved as the desktop does it: the order of the first
// messages of a window and of a dialog from its template, the background
// erase before each paint, WM_SIZE of a hidden child, moving a control to
// another parent, radio groups, row heights of plain lists, and the kit's
// file loaders reading paths written with backslashes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QDir>
#include <QImage>
#include <QListWidget>
#include <QTemporaryDir>
#include <string>
#include <vector>

#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"

namespace {

constexpr UINT IDD_ORDER = 9301;
constexpr int IDC_FIELD = 1301;

void RegisterOrderDialog() {
  DlgTemplate t;
  t.id = IDD_ORDER;
  t.caption = "order";
  t.cx = 120;
  t.cy = 60;
  t.style = WS_POPUP | WS_CAPTION;
  t.items = {{IDC_FIELD, "Edit", "", 7, 7, 100, 14, ES_AUTOHSCROLL, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

// Notes its first messages, and whether its control existed at each.
class COrderDlg : public CDialog {
 public:
  explicit COrderDlg(bool refuse = false) : CDialog(IDD_ORDER), m_refuse(refuse) {}
  std::vector<std::string> seen;

 protected:
  void PreSubclassWindow() override { seen.push_back(GetDlgItem(IDC_FIELD) ? "subclass+field" : "subclass"); }
  int OnCreate() override {
    seen.push_back(GetDlgItem(IDC_FIELD) ? "create+field" : "create");
    return m_refuse ? -1 : CDialog::OnCreate();
  }
  BOOL OnInitDialog() override {
    seen.push_back(GetDlgItem(IDC_FIELD) ? "init+field" : "init");
    return CDialog::OnInitDialog();
  }

 private:
  bool m_refuse;
};

TEST(CreationTest, DialogFromTemplateHearsCreateBeforeItsControlsAndInitDialog) {
  RegisterOrderDialog();
  COrderDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_ORDER));
  EXPECT_EQ((std::vector<std::string>{"subclass", "create", "init+field"}), dlg.seen);
  dlg.DestroyWindow();

  COrderDlg refused(true);
  EXPECT_FALSE(refused.Create(IDD_ORDER));
  EXPECT_EQ((std::vector<std::string>{"subclass", "create"}), refused.seen);
  EXPECT_FALSE(refused.IsWindow());
}

class COrderWnd : public CWnd {
 public:
  std::vector<std::string> seen;

 protected:
  void PreSubclassWindow() override {
    CString text;
    GetWindowText(text);
    seen.push_back("subclass:" + std::string(text.GetString()));
  }
  int OnCreate() override {
    seen.push_back("create");
    return CWnd::OnCreate();
  }
};

TEST(CreationTest, CreateRunsPreSubclassWindowOnTheNewWindowBeforeCreate) {
  COrderWnd wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "named", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  EXPECT_EQ((std::vector<std::string>{"subclass:named", "create"}), wnd.seen);
}

constexpr COLORREF kErase = RGB(200, 30, 30);
constexpr COLORREF kPaint = RGB(30, 30, 200);

// Erases to red, paints a blue square; notes the order.
class CErasing : public CWnd {
 public:
  std::vector<char> order;
  BOOL answer = TRUE;

 protected:
  BOOL OnEraseBkgnd(CDC* pDC) override {
    order.push_back('e');
    CRect r;
    GetClientRect(&r);
    pDC->FillSolidRect(&r, kErase);
    return answer;
  }
  void OnPaint() override {
    order.push_back('p');
    CPaintDC dc(this);
    CRect square(10, 10, 30, 30);
    dc.FillSolidRect(&square, kPaint);
  }
};

QColor Q(COLORREF c) { return QColor(GetRValue(c), GetGValue(c), GetBValue(c)); }

TEST(CreationTest, EachPaintErasesFirstUnlessTheInvalidationSaidNot) {
  CErasing wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "e", WS_OVERLAPPED, CRect(0, 0, 80, 60), nullptr, 0));
  wnd.order.clear();
  const QImage img = plat::ui::RenderToImage(&wnd);
  EXPECT_EQ((std::vector<char>{'e', 'p'}), wnd.order);
  EXPECT_EQ(Q(kErase), img.pixelColor(50, 40));
  EXPECT_EQ(Q(kPaint), img.pixelColor(20, 20));

  // Invalidate(FALSE) leaves the erase out of the next paint only.
  wnd.order.clear();
  wnd.Invalidate(FALSE);
  plat::ui::RenderToImage(&wnd);
  EXPECT_EQ((std::vector<char>{'p'}), wnd.order);
  wnd.order.clear();
  plat::ui::RenderToImage(&wnd);
  EXPECT_EQ((std::vector<char>{'e', 'p'}), wnd.order);
  // An invalidation that erases wins over one that does not.
  wnd.order.clear();
  wnd.Invalidate(FALSE);
  wnd.InvalidateRect(nullptr, TRUE);
  plat::ui::RenderToImage(&wnd);
  EXPECT_EQ((std::vector<char>{'e', 'p'}), wnd.order);
}

// Notes every WM_SIZE.
class CSized : public CWnd {
 public:
  std::vector<std::pair<int, int>> sizes;

 protected:
  void OnSize(UINT, int cx, int cy) override { sizes.emplace_back(cx, cy); }
};

TEST(CreationTest, HiddenChildMovedHearsItsNewSizeOnce) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 200, 150), nullptr, 0));
  parent.ShowWindow(SW_SHOW);
  CSized child;
  ASSERT_TRUE(child.Create(nullptr, "", WS_CHILD, CRect(0, 0, 20, 20), &parent, 77));
  child.sizes.clear();
  child.MoveWindow(5, 5, 60, 40);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{60, 40}}), child.sizes);
  child.SetWindowPos(nullptr, 0, 0, 70, 45, SWP_NOMOVE | SWP_NOZORDER);
  EXPECT_EQ((std::vector<std::pair<int, int>>{{60, 40}, {70, 45}}), child.sizes);
  // Shown at that size: nothing new to tell.
  child.ShowWindow(SW_SHOW);
  QApplication::processEvents();
  EXPECT_EQ(2u, child.sizes.size());
  // A shown child is told as before.
  child.MoveWindow(5, 5, 80, 50);
  EXPECT_EQ(std::make_pair(80, 50), child.sizes.back());
  EXPECT_EQ(3u, child.sizes.size());
}

// Notes the commands and notifications its children send.
class CHolder : public CWnd {
 public:
  std::vector<std::pair<UINT, UINT>> commands;  // (id, code)
  std::vector<std::pair<UINT, UINT>> notes;     // (id, code)

 protected:
  BOOL OnCommand(WPARAM wParam, LPARAM) override {
    commands.emplace_back(LOWORD(wParam), HIWORD(wParam));
    return TRUE;
  }
  BOOL OnNotify(WPARAM, LPARAM lParam, LRESULT*) override {
    const auto* h = reinterpret_cast<NMHDR*>(lParam);
    notes.emplace_back(static_cast<UINT>(h->idFrom), h->code);
    return TRUE;
  }
};

TEST(CreationTest, ControlMovedToAnotherParentTalksToIt) {
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "t", WS_OVERLAPPED, CRect(0, 0, 320, 200), nullptr, 0));
  CHolder first, second;
  ASSERT_TRUE(first.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 150, 200), &top, 1));
  ASSERT_TRUE(second.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(160, 0, 320, 200), &top, 2));
  CButton button;
  ASSERT_TRUE(button.Create(nullptr, "go", WS_CHILD | WS_VISIBLE | BS_PUSHBUTTON, CRect(10, 10, 90, 40), &first, 501));
  CListCtrl list;
  ASSERT_TRUE(list.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LVS_REPORT, CRect(10, 60, 140, 180), &first, 502));
  list.InsertColumn(0, "name", LVCFMT_LEFT, 100);
  list.InsertItem(0, "row");
  top.ShowWindow(SW_SHOW);

  EXPECT_EQ(&first, button.SetParent(&second));
  EXPECT_EQ(&first, list.SetParent(&second));
  EXPECT_EQ(&second, button.GetParent());
  EXPECT_EQ(&button, second.GetDlgItem(501));
  EXPECT_EQ(nullptr, first.GetDlgItem(501));
  // The same place in the new parent.
  CRect r;
  button.GetWindowRect(&r);
  second.ScreenToClient(&r);
  EXPECT_EQ(CRect(10, 10, 90, 40), r);
  EXPECT_TRUE(button.IsWindowVisible());
  // A window cannot go under its own child.
  EXPECT_EQ(nullptr, second.SetParent(&button));

  ASSERT_EQ("", plat::ui::UserClick(&button, 20, 12));
  CRect item;
  ASSERT_TRUE(list.GetItemRect(0, &item, LVIR_BOUNDS));
  ASSERT_EQ("", plat::ui::UserClick(&list, item.left + 5, item.CenterPoint().y));
  EXPECT_TRUE(first.commands.empty());
  EXPECT_TRUE(first.notes.empty());
  EXPECT_EQ((std::vector<std::pair<UINT, UINT>>{{501, BN_CLICKED}}), second.commands);
  bool clicked = false;
  for (const auto& n : second.notes) clicked |= n == std::make_pair(502u, static_cast<UINT>(NM_CLICK));
  EXPECT_TRUE(clicked);
}

TEST(CreationTest, CheckRadioButtonChecksOneOfTheRangeAndClearsTheRest) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 200, 150), nullptr, 0));
  CButton radios[4];
  for (int i = 0; i < 4; ++i) {
    ASSERT_TRUE(radios[i].Create(nullptr, "r", WS_CHILD | WS_VISIBLE | BS_AUTORADIOBUTTON | (i == 0 ? WS_GROUP : 0),
                                 CRect(5, 5 + 25 * i, 100, 25 + 25 * i), &parent, 601 + i));
  }
  parent.CheckDlgButton(604, BST_CHECKED);  // outside the range: left alone
  parent.CheckRadioButton(601, 603, 602);
  EXPECT_EQ(0u, parent.IsDlgButtonChecked(601));
  EXPECT_EQ(1u, parent.IsDlgButtonChecked(602));
  EXPECT_EQ(0u, parent.IsDlgButtonChecked(603));
  EXPECT_EQ(1u, parent.IsDlgButtonChecked(604));
  parent.CheckRadioButton(601, 603, 603);
  EXPECT_EQ(0u, parent.IsDlgButtonChecked(602));
  EXPECT_EQ(1u, parent.IsDlgButtonChecked(603));
}

TEST(CreationTest, PlainListRowsTakeTheHeightGivenDrawnAndHitAlike) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 160, 200), nullptr, 0));
  CListBox box;
  ASSERT_TRUE(box.Create(nullptr, "", WS_CHILD | WS_VISIBLE | LBS_NOTIFY, CRect(0, 0, 150, 190), &parent, 701));
  ASSERT_EQ(0, box.SetItemHeight(0, 30));
  for (const char* s : {"WWWW", "WWWW", "WWWW"}) box.AddString(s);
  parent.ShowWindow(SW_SHOW);
  EXPECT_EQ(30, box.GetItemHeight(0));
  CRect r;
  ASSERT_NE(LB_ERR, box.GetItemRect(1, &r));
  EXPECT_EQ(30, r.Height());
  EXPECT_EQ(30, r.top - [&] { CRect f; box.GetItemRect(0, &f); return f.top; }());
  BOOL outside = TRUE;
  EXPECT_EQ(2u, box.ItemFromPoint(CPoint(10, r.top + 45), outside));
  EXPECT_FALSE(outside);

  // The rows are drawn that tall: ink in the middle of each row, none
  // between them.
  const QImage img = plat::ui::RenderToImage(&parent);
  auto* view = qobject_cast<QListWidget*>(box.GetWidget());
  ASSERT_NE(nullptr, view);
  auto ink = [&](int top, int bottom) {
    int n = 0;
    for (int y = top; y < bottom; ++y) {
      for (int x = 0; x < 60; ++x) {
        n += img.pixelColor(view->viewport()->mapTo(parent.GetWidget(), QPoint(x, y))).lightness() < 110;
      }
    }
    return n;
  };
  const int row1 = r.top;
  EXPECT_GT(ink(row1 + 8, row1 + 22), 5);      // row 1's text, centred
  EXPECT_EQ(0, ink(row1 - 5, row1 + 5));       // the seam of rows 0 and 1
  EXPECT_EQ(0, ink(row1 + 25, row1 + 35));     // the seam of rows 1 and 2

  // A person's click lands on the row drawn there.
  ASSERT_EQ("", plat::ui::UserClick(&box, 10, r.top + 45));
  EXPECT_EQ(2, box.GetCurSel());
}

TEST(CreationTest, FileLoadersReadPathsWrittenWithBackslashes) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  // A folder whose name's second byte is 0x5C in the system's encoding.
  const std::string gbkName("\x81\x5C", 2);
  const QString folderName = plat::GbkToQString(gbkName);
  ASSERT_TRUE(QDir(dir.path()).mkpath(QStringLiteral("pics/") + folderName));
  QImage pic(6, 4, QImage::Format_RGB32);
  pic.fill(QColor(10, 200, 30));
  ASSERT_TRUE(pic.save(dir.path() + QStringLiteral("/pics/") + folderName + QStringLiteral("/a.png")));

  const std::string root = dir.path().toStdString();
  const std::string absolute = root + "\\pics\\" + gbkName + "\\a.png";
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.LoadFromFile(absolute.c_str()));
  BITMAP bm{};
  bitmap.GetBitmap(&bm);
  EXPECT_EQ(6, bm.bmWidth);

  // Rooted without a folder: under the data root.
  const std::string oldRoot = plat::DataRoot();
  plat::SetDataRoot(root);
  const std::string rooted = "\\pics\\" + gbkName + "\\a.png";
  HANDLE h = LoadImage(nullptr, rooted.c_str(), IMAGE_BITMAP, 0, 0, LR_LOADFROMFILE);
  plat::SetDataRoot(oldRoot);
  ASSERT_NE(nullptr, h);
  DeleteObject(static_cast<HGDIOBJ>(h));

  // Relative: from the working folder, as before.
  const QString cwd = QDir::currentPath();
  ASSERT_TRUE(QDir::setCurrent(dir.path()));
  CBitmap relative;
  const std::string rel = "pics\\" + gbkName + "\\a.png";
  const BOOL loaded = relative.LoadFromFile(rel.c_str());
  QDir::setCurrent(cwd);
  EXPECT_TRUE(loaded);
}

}  // namespace

// A list that notes the right-button presses it hears.
class CRightCountList : public CListBox {
 public:
  int presses = 0;

 protected:
  void OnRButtonDown(UINT nFlags, CPoint point) override {
    ++presses;
    CListBox::OnRButtonDown(nFlags, point);
  }
};

// A right press is the window's to handle (a menu of the row under it): the
// list itself neither selects nor scrolls for it, so the menu's command acts on
// the row chosen before, even when the row pressed is cut by the list's foot.
TEST(CreationTest, ARightPressOnAListRowCutByItsFootNeitherSelectsNorScrolls) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "p", WS_OVERLAPPED, CRect(0, 0, 160, 120), nullptr, 0));
  CRightCountList box;
  ASSERT_TRUE(box.Create(nullptr, "", WS_CHILD | WS_VISIBLE | WS_VSCROLL | LBS_NOTIFY, CRect(0, 0, 150, 100), &parent, 702));
  ASSERT_EQ(0, box.SetItemHeight(0, 30));
  for (int i = 0; i < 10; ++i) box.AddString(("row " + std::to_string(i)).c_str());
  parent.ShowWindow(SW_SHOW);
  box.SetCurSel(0);
  CRect client, cut;
  box.GetClientRect(&client);
  ASSERT_NE(LB_ERR, box.GetItemRect(3, &cut));
  ASSERT_LT(cut.top, client.bottom);
  ASSERT_GT(cut.bottom, client.bottom) << "row 3 must be cut by the list's foot";

  ASSERT_EQ("", plat::ui::UserClick(&box, 20, cut.top + 3, /*right=*/true));
  EXPECT_EQ(1, box.presses);
  EXPECT_EQ(0, box.GetCurSel());
  EXPECT_EQ(0, box.GetTopIndex());

  // The left button still selects as before.
  ASSERT_EQ("", plat::ui::UserClick(&box, 20, cut.top + 3));
  EXPECT_EQ(3, box.GetCurSel());
}
