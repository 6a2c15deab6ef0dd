/*
 * Exercises dialogs built from a registered template: the modal loop, data exchange,
 * notifications, message boxes and the refusal of bad handles or ids. The fixture registers the
 * template before each test, and CNameDlg is the dialog made from it. For modal runs a test puts
 * its steps in `onInit`, which a timer starts once the loop is running, and then checks the result
 * of DoModal and the fields left behind. Other tests create the dialog without a loop and act on
 * it directly. Message boxes are answered and recorded by a RecordingAnswerer that must exist
 * before the box opens.
 */
#include "platform/ui/Dialog.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QKeyEvent>
#include <QTimer>
#include <QWindow>
#include <filesystem>

#include "platform/ui/Controls.h"
#include "platform/ui/ListViews.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

namespace {

// These ids tie the template's items to the handlers, the data exchange and the lookups in the
// tests, so they have to agree everywhere.
constexpr UINT IDD_NAME = 9001;
constexpr int IDC_NAME = 1001;
constexpr int IDC_KIND = 1002;
constexpr int IDC_AGREE = 1003;
constexpr int IDC_TITLE = 1004;

// Has to run before a CNameDlg is created, since the dialog finds its controls by the template's
// id.
void RegisterNameDialog() {
  DlgTemplate t;
  t.id = IDD_NAME;
  t.caption = "用户登录";
  t.cx = 180;
  t.cy = 90;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {
      {IDC_TITLE, "Static", "请输入您的帐号", 7, 7, 160, 12, SS_LEFT, 0},
      {IDC_NAME, "Edit", "", 7, 22, 100, 14, ES_AUTOHSCROLL | WS_TABSTOP, WS_EX_CLIENTEDGE},
      {IDC_KIND, "ComboBox", "", 7, 40, 100, 60, CBS_DROPDOWN | WS_TABSTOP, 0},
      {IDC_AGREE, "Button", "记住密码", 110, 22, 60, 12, BS_AUTOCHECKBOX | WS_TABSTOP, 0},
      {IDOK, "Button", "登陆", 60, 70, 50, 14, BS_DEFPUSHBUTTON | WS_TABSTOP, 0},
      {IDCANCEL, "Button", "取消", 120, 70, 50, 14, BS_PUSHBUTTON | WS_TABSTOP, 0},
  };
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

class CNameDlg : public CDialog {
 public:
  CNameDlg() : CDialog(IDD_NAME) {
    OnControl(IDC_NAME, EN_CHANGE, &CNameDlg::OnNameChange);
    OnControl(IDC_KIND, CBN_SELCHANGE, &CNameDlg::OnKindChange);
  }
  CString m_name;
  int m_agree = 0;
  // -1 stands for no selection, which is how the combo box starts.
  int m_kind = -1;
  int m_nameChanges = 0;
  int m_kindChanges = 0;
  // Steps to run against the open dialog. Left empty by tests that use Create instead of DoModal.
  std::function<void(CNameDlg*)> onInit;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    auto* combo = static_cast<CComboBox*>(GetDlgItem(IDC_KIND));
    // The list has no sort style, so the entries keep this order: "Alpha" is 0 and "二号" is 1, and
    // 77 belongs to the second.
    combo->AddString("Alpha");
    combo->AddString("二号");
    combo->SetItemData(1, 77);
    // A zero timer puts the steps off until control is back in the event loop, so they act on a
    // finished dialog. With the widget as context, they are dropped if it is destroyed first.
    if (onInit) QTimer::singleShot(0, GetWidget(), [this] { onInit(this); });
    return TRUE;
  }
  // One function serves both directions, controls to fields and fields to controls, so each field
  // is bound only once.
  void DoDataExchange(CDataExchange* pDX) override {
    DDX_Text(pDX, IDC_NAME, m_name);
    DDX_Check(pDX, IDC_AGREE, m_agree);
    DDX_CBIndex(pDX, IDC_KIND, m_kind);
  }
  void OnOK() override {
    // Reads the control itself, because m_name follows the control only after a data exchange.
    CString text;
    GetDlgItemText(IDC_NAME, text);
    if (text.IsEmpty()) {
      MessageBox("密码不能为空", "提示", MB_OK);
      // Returning without the base call is what keeps the dialog open.
      return;
    }
    CDialog::OnOK();
  }
  void OnNameChange() { ++m_nameChanges; }
  void OnKindChange() { ++m_kindChanges; }
};

class DialogTest : public ::testing::Test {
 protected:
  void SetUp() override { RegisterNameDialog(); }
};

TEST_F(DialogTest, OkButtonEndsModalLoopAndFieldsStayReadable) {
  // Declared first so that the box opened by the empty name is answered at once; otherwise the
  // click inside the modal loop would wait for a user.
  plat::ui::RecordingAnswerer answers;
  CNameDlg dlg;
  dlg.onInit = [](CNameDlg* d) {
    // An empty name is refused with a message box; the dialog stays.
    static_cast<CButton*>(d->GetDlgItem(IDOK))->Click();
    d->SetDlgItemText(IDC_NAME, "张三");
    d->CheckDlgButton(IDC_AGREE, BST_CHECKED);
    auto* combo = static_cast<CComboBox*>(d->GetDlgItem(IDC_KIND));
    // An exact search ignores case but needs the whole text: "alpha" finds entry 0, while "Alp"
    // finds nothing. Starting at -1 searches from the first entry.
    EXPECT_EQ(1, combo->FindStringExact(-1, "二号"));
    EXPECT_EQ(0, combo->FindStringExact(-1, "alpha"));
    EXPECT_EQ(CB_ERR, combo->FindStringExact(-1, "Alp"));
    EXPECT_EQ(1, d->SendDlgItemMessage(IDC_KIND, CB_FINDSTRINGEXACT, static_cast<WPARAM>(-1),
                                       reinterpret_cast<LPARAM>("二号")));
    EXPECT_EQ(77u, combo->GetItemData(1));
    combo->SetCurSel(1);
    // The name is filled in by now, so this second click passes OnOK and ends the loop.
    static_cast<CButton*>(d->GetDlgItem(IDOK))->Click();
  };
  EXPECT_EQ(IDOK, dlg.DoModal());
  // The window is gone, yet the fields keep the values that were exchanged before it closed.
  EXPECT_EQ(nullptr, dlg.m_hWnd);
  EXPECT_EQ(CString("张三"), dlg.m_name);
  EXPECT_EQ(1, dlg.m_agree);
  EXPECT_EQ(1, dlg.m_kind);
  EXPECT_GE(dlg.m_nameChanges, 1);
  EXPECT_EQ(0, dlg.m_kindChanges);  // a selection made by code sends no notification
  const auto boxes = answers.MessageBoxes();
  // Exactly one box: the first click found the name empty, the second did not.
  ASSERT_EQ(1u, boxes.size());
  EXPECT_EQ(CString("密码不能为空"), boxes[0].text);
  EXPECT_EQ(CString("提示"), boxes[0].caption);
}

// Three ways to cancel, each on a new dialog. The name stays empty throughout, which only OnOK
// objects to, so a cancel must not pass through it.
TEST_F(DialogTest, EscapeAndCloseBoxReturnCancel) {
  struct Case {
    const char* what;
    std::function<void(CNameDlg*)> act;
  } cases[] = {
      {"escape in the edit",
       [](CNameDlg* d) {
         QKeyEvent press(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
         // The key goes to the edit and not to the dialog, so the edit has to let it through.
         QApplication::sendEvent(d->GetDlgItem(IDC_NAME)->GetWidget(), &press);
       }},
      {"close box", [](CNameDlg* d) { d->GetWidget()->close(); }},
      {"WM_CLOSE", [](CNameDlg* d) { d->PostMessage(WM_CLOSE); }},
  };
  for (auto& c : cases) {
    CNameDlg dlg;
    // The action runs from inside the modal loop, which it must end for DoModal to return at all.
    dlg.onInit = c.act;
    EXPECT_EQ(IDCANCEL, dlg.DoModal()) << c.what;
  }
}

TEST_F(DialogTest, EnterPressesDefaultButton) {
  CNameDlg dlg;
  dlg.onInit = [](CNameDlg* d) {
    // Without a name, OnOK would open a message box, and no answerer is set up in this test.
    d->SetDlgItemText(IDC_NAME, "x");
    QKeyEvent press(QEvent::KeyPress, Qt::Key_Return, Qt::NoModifier);
    QApplication::sendEvent(d->GetDlgItem(IDC_NAME)->GetWidget(), &press);
  };
  EXPECT_EQ(IDOK, dlg.DoModal());
  EXPECT_EQ(CString("x"), dlg.m_name);
}

TEST_F(DialogTest, UserSelectionNotifiesParent) {
  CNameDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_NAME));
  auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(IDC_KIND));
  ASSERT_NE(nullptr, combo);
  QComboBox* q = qobject_cast<QComboBox*>(combo->GetWidget());
  ASSERT_NE(nullptr, q);
  // Qt emits `activated` for a choice made by the user and not for one made by code, so emitting
  // it stands in for a click on the list.
  emit q->activated(0);
  EXPECT_EQ(1, dlg.m_kindChanges);
  dlg.DestroyWindow();
}

TEST_F(DialogTest, AnEditComboKeepsWhatWasTypedWhenTheFocusLeaves) {
  // Each typed text is near a list entry ("Alpha"): another case, its
  // beginning, the entry itself.
  for (const char* typed : {"ALPHA", "alpha", "Alph", "Alpha"}) {
    CNameDlg dlg;
    ASSERT_TRUE(dlg.Create(IDD_NAME));
    dlg.ShowWindow(SW_SHOW);
    // Focus, keys and clicks need a window that is really on screen, and showing it takes effect
    // only after some turns of the event loop.
    ASSERT_TRUE(testing_support::WaitFor([&] { return dlg.GetWidget()->windowHandle()->isExposed(); }));
    CWnd* combo = dlg.GetDlgItem(IDC_KIND);
    ASSERT_EQ("", plat::ui::UserFocus(&dlg, IDC_KIND)) << typed;
    ASSERT_EQ("", plat::ui::UserKey(combo, typed)) << typed;
    // A click on the name field takes the focus away.
    ASSERT_EQ("", plat::ui::UserClickItem(&dlg, IDC_NAME)) << typed;
    // Makes sure that the focus did move; otherwise the text below would be unchanged for the
    // wrong reason.
    ASSERT_EQ(dlg.GetDlgItem(IDC_NAME), CWnd::GetFocus()) << typed;
    CString text;
    combo->GetWindowText(text);
    // A combo that matches entries without regard to case could turn "ALPHA" into "Alpha" here, so
    // the comparison is exact.
    EXPECT_EQ(std::string(typed), text.str()) << typed;
    dlg.DestroyWindow();
  }
}

TEST_F(DialogTest, MessageBoxIsAnsweredWithoutBlocking) {
  plat::ui::RecordingAnswerer answers;
  // Covers one box only. The second call finds the queue empty and gets IDYES, the answer given to
  // a yes/no box when none is queued.
  answers.QueueAnswer(IDNO);
  EXPECT_EQ(IDNO, ::MessageBox(nullptr, "是否到服务器验证?", "密码本地验证失败", MB_YESNO));
  EXPECT_EQ(IDYES, ::MessageBox(nullptr, "again", "c", MB_YESNO));
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(2u, boxes.size());
  EXPECT_EQ(CString("是否到服务器验证?"), boxes[0].text);
  EXPECT_EQ(CString("密码本地验证失败"), boxes[0].caption);
  EXPECT_EQ(static_cast<UINT>(MB_YESNO), boxes[0].type);
}

TEST_F(DialogTest, ChineseDialogRendersVisibleText) {
  CNameDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_NAME));
  dlg.ShowWindow(SW_SHOW);
  // The process id keeps test runs that go on at the same time out of each other's directory.
  const auto dir = std::filesystem::temp_directory_path() / ("kit-render-" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  const std::string png = (dir / "dialog.png").string();
  ASSERT_TRUE(plat::ui::RenderToPng(&dlg, png.c_str()));
  QImage image(QString::fromStdString(png));
  ASSERT_FALSE(image.isNull());
  CRect r;
  dlg.GetDlgItem(IDC_TITLE)->GetWindowRect(&r);
  dlg.ScreenToClient(&r);
  // Samples the lower right end of the label, which its left-aligned text does not reach.
  const QColor background = image.pixelColor(r.left + r.Width() - 2, r.top + r.Height() - 1);
  int ink = 0;
  for (int y = r.top; y < r.bottom; ++y) {
    for (int x = r.left; x < r.right; ++x) {
      const QColor c = image.pixelColor(x, y);
      // Counts a pixel as ink when its lightness is more than 80 away from the background, whether
      // darker or lighter, so the check does not depend on the colour scheme.
      if (std::abs(c.lightness() - background.lightness()) > 80) ++ink;
    }
  }
  EXPECT_GT(ink, 30) << png;
  dlg.DestroyWindow();
  std::filesystem::remove_all(dir);
}

TEST_F(DialogTest, BadUseIsRefused) {
  // No template is registered under this id, so DoModal fails with -1 instead of opening an empty
  // dialog.
  CDialog missing(4242);
  EXPECT_EQ(-1, missing.DoModal());
  CNameDlg dlg;
  ASSERT_TRUE(dlg.Create(IDD_NAME));
  EXPECT_EQ(nullptr, dlg.GetDlgItem(31337));
  EXPECT_EQ(0, dlg.SendDlgItemMessage(31337, CB_GETCOUNT));
  CString s("keep");
  EXPECT_EQ(0, dlg.GetDlgItemText(31337, s));
  auto* combo = static_cast<CComboBox*>(dlg.GetDlgItem(IDC_KIND));
  // The combo has two entries, so 99 is past the end; -3 on the next line is below the start.
  EXPECT_EQ(CB_ERR, combo->GetLBText(99, s));
  EXPECT_EQ(CB_ERR, combo->SetItemData(-3, 1));
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 50, 50), &dlg, 77));
  HTREEITEM a = tree.InsertItem("a");
  HTREEITEM b = tree.InsertItem("b", a);
  EXPECT_EQ(a, tree.GetParentItem(b));
  // Deleting a parent takes its children along, which leaves `b` a stale handle. The calls below
  // must recognise it and refuse it, both as an item and as a parent.
  ASSERT_TRUE(tree.DeleteItem(a));
  EXPECT_FALSE(tree.SetItemText(b, "stale"));
  EXPECT_EQ(nullptr, tree.InsertItem("c", b));
  EXPECT_FALSE(tree.IsValid(b));
  dlg.DestroyWindow();
  // Destroying the dialog destroys its child windows, and the tree object must then act as one
  // without a window.
  EXPECT_EQ(nullptr, tree.m_hWnd);
  EXPECT_EQ(nullptr, tree.InsertItem("after"));
}

}  // namespace
