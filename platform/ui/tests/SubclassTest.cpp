/*
 * Checks that a dialog still hears from its controls after member objects have taken over their
 * windows. The template creates the controls, OnInitDialog attaches the members by control ID, and
 * the handlers set up in the constructor count what arrives. The test then acts on each member or
 * its Qt widget and reads the counters.
 */
#include <gtest/gtest.h>

#include <QListWidget>
#include <QTreeWidget>

#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/ListViews.h"

namespace {

constexpr UINT IDD_SUB = 9401;
constexpr int IDC_GO = 1401;
constexpr int IDC_LIST = 1402;
constexpr int IDC_NAME = 1403;
constexpr int IDC_VIEW = 1404;

// Controls taken over by objects of the program's own classes keep reporting
// to the dialog: the kit's placeholder objects are gone by then.
class CSubDlg : public CDialog {
 public:
  CSubDlg() : CDialog(IDD_SUB) {
    // Handlers are keyed by control ID, not by object, so they can be registered before any
    // control exists.
    OnControl(IDC_GO, BN_CLICKED, [this] { ++clicks; });
    OnControl(IDC_LIST, LBN_SELCHANGE, [this] { ++selChanges; });
    OnControl(IDC_NAME, EN_CHANGE, [this] { ++edits; });
    OnNotify(IDC_VIEW, NM_CLICK, [this](NMHDR*, LRESULT*) { ++viewClicks; });
  }
  int clicks = 0, selChanges = 0, edits = 0, viewClicks = 0;
  CButton go;
  CListBox list;
  CEdit name;
  CListCtrl view;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    go.SubclassDlgItem(IDC_GO, this);
    list.SubclassDlgItem(IDC_LIST, this);
    name.SubclassDlgItem(IDC_NAME, this);
    view.SubclassDlgItem(IDC_VIEW, this);
    return TRUE;
  }
};

TEST(SubclassTest, SubclassedControlsStillNotifyTheirDialog) {
  DlgTemplate t;
  t.id = IDD_SUB;
  t.caption = "sub";
  t.cx = 200;
  t.cy = 150;
  t.style = WS_POPUP | WS_CAPTION;
  // LBS_NOTIFY matters here: a list box without that style does not send LBN_SELCHANGE to its
  // parent.
  t.items = {{IDC_GO, "Button", "Go", 5, 5, 40, 14, BS_PUSHBUTTON, 0},
             {IDC_LIST, "ListBox", "", 5, 25, 80, 50, LBS_NOTIFY, 0},
             {IDC_NAME, "Edit", "", 90, 5, 80, 14, 0, 0},
             {IDC_VIEW, "SysListView32", "", 90, 25, 100, 60, LVS_REPORT, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
  CSubDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_SUB));
  ASSERT_TRUE(dlg.go.IsWindow());
  dlg.go.Click();
  EXPECT_EQ(1, dlg.clicks);
  dlg.list.AddString("one");
  auto* lw = qobject_cast<QListWidget*>(dlg.list.GetWidget());
  // Emitting the signal stands in for a mouse click; item 0 exists because of the AddString above.
  emit lw->itemClicked(lw->item(0));
  EXPECT_EQ(1, dlg.selChanges);
  dlg.name.SetWindowText("abc");
  // Only a lower bound: the number of EN_CHANGE reports per text change is left open.
  EXPECT_GE(dlg.edits, 1);
  dlg.view.InsertColumn(0, "c", LVCFMT_LEFT, 50);
  dlg.view.InsertItem(0, "item");
  auto* tw = qobject_cast<QTreeWidget*>(dlg.view.GetWidget());
  emit tw->itemClicked(tw->topLevelItem(0), 0);
  EXPECT_EQ(1, dlg.viewClicks);
  dlg.DestroyWindow();
}

}  // namespace
