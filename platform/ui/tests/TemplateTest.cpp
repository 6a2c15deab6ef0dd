// Dialog templates the kit cannot build faithfully are reported, and modal
// dialogs of the program's own are answered by the test answerer.
#include <gtest/gtest.h>

#include <QTimer>
#include <algorithm>
#include <string>

#include "platform/ui/Controls.h"
#include "platform/ui/Diagnostics.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "testing/common/WaitFor.h"

namespace {

constexpr UINT IDD_PROBE = 9301;
constexpr UINT IDD_ASK = 9302;
constexpr int IDC_FIRST = 1201;
constexpr int IDC_NAME = 1202;
constexpr int IDC_GO = 1203;

bool Reported(const std::string& part) {
  for (const std::string& d : plat::ui::KitDiagnostics()) {
    if (d.find(part) != std::string::npos) return true;
  }
  return false;
}

// Makes a modeless dialog from a one-control template and reports what the
// kit said about it.
std::vector<std::string> BuildWith(const char* className, DWORD style) {
  DlgTemplate t;
  t.id = IDD_PROBE;
  t.cx = 100;
  t.cy = 60;
  t.style = WS_POPUP | WS_CAPTION;
  t.items = {{IDC_FIRST, className, "x", 5, 5, 50, 14, style, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
  plat::ui::ClearKitDiagnostics();
  CDialog dlg;
  EXPECT_TRUE(dlg.Create(IDD_PROBE));
  dlg.DestroyWindow();
  return plat::ui::KitDiagnostics();
}

TEST(TemplateTest, UnknownClassesAndStyleBitsAreReported) {
  struct Case {
    const char* className;
    DWORD style;
    const char* expect;  // a part of the report, null: nothing to report
  } cases[] = {
      {"NoSuchClass", 0, "control class \"NoSuchClass\" (control 1201 of dialog 9301) is not supported"},
      {"Button", BS_PUSHBUTTON | 0x1000, "style 0x1000 of control 1201 (class \"Button\")"},  // BS_PUSHLIKE
      {"Button", 0x8, "style 0x0008 of control 1201"},  // BS_USERBUTTON, a type the kit lacks
      {"Edit", ES_AUTOHSCROLL | 0x0400, "style 0x0400 of control 1201 (class \"Edit\")"},  // ES_OEMCONVERT
      {"Static", 0x0012, "style 0x0012"},  // SS_ETCHEDFRAME
      {"ListBox", LBS_NOTIFY | 0x0200, "style 0x0200"},  // LBS_MULTICOLUMN
      {"SysTreeView32", TVS_HASLINES | 0x0008, "style 0x0008"},  // TVS_EDITLABELS
      {"Button", BS_AUTOCHECKBOX | WS_TABSTOP | WS_GROUP, nullptr},
      {"Edit", ES_MULTILINE | ES_WANTRETURN | ES_AUTOVSCROLL | WS_VSCROLL | WS_TABSTOP, nullptr},
      {"Static", SS_CENTER | SS_NOTIFY, nullptr},
      {"ComboBox", CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL, nullptr},
      {"SysListView32", LVS_REPORT | LVS_SINGLESEL | LVS_SHOWSELALWAYS, nullptr},
  };
  for (const Case& c : cases) {
    const auto reports = BuildWith(c.className, c.style);
    if (!c.expect) {
      EXPECT_TRUE(reports.empty()) << c.className << " " << std::hex << c.style << ": " << reports.front();
      continue;
    }
    ASSERT_EQ(1u, reports.size()) << c.className << " " << std::hex << c.style;
    EXPECT_NE(std::string::npos, reports[0].find(c.expect)) << reports[0];
  }
}

TEST(TemplateTest, UnansweredControlMessagesAreReported) {
  CDialog dlg;
  BuildWith("Edit", ES_AUTOHSCROLL);
  DlgTemplate t;
  t.id = IDD_PROBE;
  t.cx = 100;
  t.cy = 60;
  t.items = {{IDC_FIRST, "Edit", "", 5, 5, 50, 14, 0, 0}, {IDC_NAME, "SysTreeView32", "", 5, 25, 50, 30, 0, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
  ASSERT_TRUE(dlg.Create(IDD_PROBE));
  plat::ui::ClearKitDiagnostics();
  // The suite's own messages to a plain window, and messages every window
  // takes, are not the kit's business.
  dlg.SendMessage(WM_USER + 77);
  dlg.SendMessage(WM_MOUSEMOVE);
  dlg.GetDlgItem(IDC_FIRST)->SendMessage(WM_USER + 77);
  EXPECT_TRUE(plat::ui::KitDiagnostics().empty());
  dlg.GetDlgItem(IDC_FIRST)->SendMessage(0x00BB);  // EM_LINEINDEX
  dlg.GetDlgItem(IDC_NAME)->SendMessage(0x1100 + 39);  // TVM_SETITEMHEIGHT... of a tree
  EXPECT_TRUE(Reported("message 0x00BB to a \"Edit\" window is not supported"));
  EXPECT_TRUE(Reported("message 0x1127 to a \"SysTreeView32\" window is not supported"));
  dlg.DestroyWindow();
}

// A dialog of the program's own, with a handler registered through the
// message-map helper beside the dialog's OnCommand virtual.
class CAskDlg : public CDialog {
 public:
  CAskDlg() : CDialog(IDD_ASK) { OnCommand(IDC_GO, &CAskDlg::OnGo); }
  CString m_name;
  bool m_initDone = false;
  int m_goClicks = 0;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    SetDlgItemText(IDC_NAME, "初始");
    m_initDone = true;
    return TRUE;
  }
  void DoDataExchange(CDataExchange* pDX) override { DDX_Text(pDX, IDC_NAME, m_name); }
  void OnGo() { ++m_goClicks; }
};

void RegisterAskDialog() {
  DlgTemplate t;
  t.id = IDD_ASK;
  t.caption = "询问";
  t.cx = 160;
  t.cy = 60;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME;
  t.items = {{IDC_NAME, "Edit", "", 5, 5, 100, 14, ES_AUTOHSCROLL, 0},
             {IDC_GO, "Button", "走", 110, 5, 40, 14, BS_PUSHBUTTON, 0},
             {IDOK, "Button", "确定", 50, 40, 40, 14, BS_DEFPUSHBUTTON, 0},
             {IDCANCEL, "Button", "取消", 100, 40, 40, 14, BS_PUSHBUTTON, 0}};
  plat::ui::RegisterDialogTemplate(nullptr, t);
}

TEST(TemplateTest, ModalDialogIsAnsweredAfterItsInitialisation) {
  RegisterAskDialog();
  plat::ui::RecordingAnswerer answers;
  bool sawInit = false;
  CString shownText;
  answers.QueueDialog([&](CDialog* d) {
    auto* ask = static_cast<CAskDlg*>(d);
    sawInit = ask->m_initDone && ask->IsWindowVisible();
    d->GetDlgItemText(IDC_NAME, shownText);
    static_cast<CButton*>(d->GetDlgItem(IDC_GO))->Click();
    d->SetDlgItemText(IDC_NAME, "回答");
    static_cast<CButton*>(d->GetDlgItem(IDOK))->Click();
  });
  answers.QueueDialog([](CDialog* d) { d->EndDialog(IDCANCEL); });
  CAskDlg first;
  EXPECT_EQ(IDOK, first.DoModal());
  EXPECT_TRUE(sawInit);
  EXPECT_EQ(CString("初始"), shownText);
  EXPECT_EQ(1, first.m_goClicks);
  EXPECT_EQ(CString("回答"), first.m_name);  // OnOK exchanged the fields
  EXPECT_EQ(nullptr, first.m_hWnd);
  CAskDlg second;
  EXPECT_EQ(IDCANCEL, second.DoModal());
  EXPECT_TRUE(second.m_name.IsEmpty());  // Cancel exchanges nothing
  EXPECT_EQ((std::vector<UINT>{IDD_ASK, IDD_ASK}), answers.Dialogs());
}

TEST(TemplateTest, DialogWithNothingQueuedRunsAsUsual) {
  RegisterAskDialog();
  plat::ui::RecordingAnswerer answers;
  CAskDlg dlg;
  // Nothing queued: the real loop runs and the dialog ends by its own close box.
  QTimer::singleShot(0, [&] { dlg.PostMessage(WM_CLOSE); });
  EXPECT_EQ(IDCANCEL, dlg.DoModal());
  EXPECT_EQ(1u, answers.Dialogs().size());
}

}  // namespace
