// The option page host as the system preferences use it: the selectors and
// the caption, lazy pages in the frame, Escape and the close box, the
// plug-ins' pages, and OK and Cancel over the pages that were shown.
#include "client/dialogs/SAPrefsDialog.h"

#include <string>
#include <vector>

#include "client/dialogs/OptionGeneralDlg.h"
#include "client/dialogs/OptionReplyDlg.h"
#include "client/dialogs/tests/PrefsWorld.h"
#include "platform/ui/Dialog.h"
#include "testing/common/TypeInto.h"
#include "testing/common/WaitFor.h"

namespace {

using prefs_test::PrefsWorld;

constexpr UINT IDD_PROBE_PAGE = 9101;
constexpr UINT IDC_PROBE_EDIT = 9102;
// In page order: the position of a selector here is the index of the page it shows, which the
// tests rely on when they click kSelectors[i] and expect page i.
constexpr UINT kSelectors[] = {IDC_PREFS_GENERAL, IDC_PREFS_REPLY, IDC_PREFS_SOUND, IDC_PREFS_AUDIO, IDC_PREFS_VIDEO};

// Counts the ProbePage objects in existence, so a test can tell that pages it holds no pointer to
// were deleted.
int g_pagesAlive = 0;

// A page that records what the host asks of it; its transfer fails on demand.
class ProbePage : public IMOptionDlg {
 public:
  // The template is registered here, before the host can create the page's window from
  // IDD_PROBE_PAGE. A null log is allowed and means that nothing is recorded.
  ProbePage(int index, std::vector<std::string>* log, const char* caption = "探针")
      : IMOptionDlg(IDD_PROBE_PAGE, caption), index_(index), log_(log) {
    DlgTemplate t;
    t.id = IDD_PROBE_PAGE;
    t.cx = 200;
    t.cy = 100;
    t.style = WS_CHILD | DS_CONTROL;
    t.items = {{static_cast<int>(IDC_PROBE_EDIT), "Edit", "", 10, 10, 100, 14, WS_BORDER | WS_TABSTOP}};
    plat::ui::RegisterDialogTemplate(nullptr, t);
    ++g_pagesAlive;
  }
  ~ProbePage() override { --g_pagesAlive; }
  void OnOK() override { Log("ok"); }
  void OnCancel() override { Log("cancel"); }
  bool failTransfer = false;

 protected:
  // Fails only when saving. Loading the controls still works, so a page with failTransfer set can
  // be brought to the front.
  void DoDataExchange(CDataExchange* pDX) override {
    if (pDX->m_bSaveAndValidate && failTransfer) pDX->Fail();
  }

 private:
  void Log(const char* what) {
    if (log_) log_->push_back(std::string(what) + " " + std::to_string(index_));
  }
  int index_;
  std::vector<std::string>* log_;
};

// A plug-in offering a new probe page on every call, or none.
class PagePlugin : public HostAddin {
 public:
  explicit PagePlugin(bool offers) : offers_(offers) {}
  std::string GetPluginClassName() override { return offers_ ? "CLASS_PAGES" : "CLASS_NO_PAGES"; }
  // Each call makes a new page and keeps no pointer to it, so deleting it falls to the caller. A
  // plug-in without pages answers with null.
  void GetIMOptionDlg(IMOptionDlg** page) override {
    if (page) *page = offers_ ? new ProbePage(5, nullptr, "插件页") : nullptr;
  }

 private:
  bool offers_;
};

// Gives one entry for each selector, in kSelectors order, 1 for checked. Comparing the whole list
// also catches a second selector that was left checked.
std::vector<int> Checked(CWnd* dlg) {
  std::vector<int> checked;
  for (UINT id : kSelectors) checked.push_back(static_cast<int>(dlg->GetDlgItem(id)->SendMessage(BM_GETCHECK)));
  return checked;
}


class SAPrefsDialogTest : public PrefsWorld {};

TEST_F(SAPrefsDialogTest, OpeningAtTheReplyPageChecksItsSelectorAloneAndOnlyTheCloseBoxCancels) {
  std::vector<int> checked;
  std::string caption, title;
  int current = -1;
  bool escapeSwallowed = false, openAfterEscape = false, networkVisible = true;
  CRect frame, placed;
  // The callback runs while the dialog is open. It copies what it sees into locals, because the
  // controls can no longer be asked once Open has returned.
  const INT_PTR result = Open(1, [&](CSAPrefsDialog* dlg) {
    checked = Checked(dlg);
    caption = Text(dlg, IDC_HOST_CAPTION);
    CString s;
    dlg->GetWindowText(s);
    title = s.str();
    current = dlg->GetCurrentPage();
    networkVisible = dlg->GetDlgItem(IDC_PREFS_NETWORK)->IsWindowVisible();
    // Escape, pressed where the focus is on the shown page, closes nothing.
    escapeSwallowed = plat::ui::UserKey(dlg, "{Escape}").empty();
    openAfterEscape = dlg->IsWindowVisible() != FALSE;
    frame = dlg->GetFrameRect();
    CWnd* page = dlg->GetPageRecord(1)->page;
    page->GetWindowRect(&placed);
    // GetWindowRect gives screen coordinates, while the frame it is compared with is in the
    // dialog's client coordinates.
    dlg->ScreenToClient(&placed);
    // The close box of the caption, at its middle.
    const CRect box = dlg->CloseRect();
    ASSERT_FALSE(box.IsRectEmpty());
    EXPECT_EQ("", plat::ui::UserClickFrame(dlg, box.CenterPoint().x, box.CenterPoint().y));
  });
  EXPECT_EQ(IDCANCEL, result);
  EXPECT_EQ((std::vector<int>{0, 1, 0, 0, 0}), checked);
  EXPECT_EQ("回复设置", caption);
  EXPECT_EQ("系统设置(程序版本:2.0.1.8)", title);
  EXPECT_EQ(1, current);
  EXPECT_FALSE(networkVisible);
  EXPECT_TRUE(escapeSwallowed);
  EXPECT_TRUE(openAfterEscape);
  // The page sits under the banner, in the frame of the hidden control.
  EXPECT_FALSE(frame.IsRectEmpty());
  // Only the top edge differs from the frame, moved down by kPageTop to leave room for the banner.
  EXPECT_EQ(CRect(frame.left, frame.top + COptionPageHost::kPageTop, frame.right, frame.bottom), placed);
}

TEST_F(SAPrefsDialogTest, WithoutAVersionTheTitleStaysUntitledAndAStartPageOutsideThePagesShowsTheFirst) {
  title.clear();
  std::string shown;
  int current = -1;
  std::vector<int> checked;
  // Five pages have the indices 0 to 4, so a start page of 7 falls back to 0, and its selector is
  // checked to match.
  Open(7, [&](CSAPrefsDialog* dlg) {
    CString s;
    dlg->GetWindowText(s);
    shown = s.str();
    current = dlg->GetCurrentPage();
    checked = Checked(dlg);
  });
  EXPECT_EQ("Untitled", shown);
  EXPECT_EQ(0, current);
  EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0}), checked);
}

TEST_F(SAPrefsDialogTest, EachSelectorChecksItselfShowsItsPageAndPagesKeepTheirEdits) {
  const std::vector<std::string> captions = {"参数设置", "回复设置", "声音设置", "音频设置", "视频设置"};
  std::vector<std::vector<int>> checked;
  std::vector<std::string> shown;
  std::vector<int> current;
  std::string minutesBack;
  int onlineOnlyBack = -1;
  bool earlierHidden = false;
  Open(0, [&](CSAPrefsDialog* dlg) {
    // Nothing is made before it is shown.
    for (int i = 1; i < 5; ++i) EXPECT_EQ(nullptr, dlg->GetPageRecord(i)->page->GetSafeHwnd()) << i;
    CWnd* general = dlg->GetPageRecord(0)->page;
    // This edit is made before the round through the pages, so it has to survive its page being
    // hidden and shown again.
    Click(general, IDC_GENERAL_ONLINE_ONLY);
    ASSERT_EQ(BST_CHECKED, general->IsDlgButtonChecked(IDC_GENERAL_ONLINE_ONLY));
    for (int i = 0; i < 5; ++i) {
      Click(dlg, kSelectors[i]);
      checked.push_back(Checked(dlg));
      shown.push_back(Text(dlg, IDC_HOST_CAPTION));
      current.push_back(dlg->GetCurrentPage());
      Render(dlg, "prefs-page-" + std::to_string(i) + ".png");
      if (i == 1) {
        // The minutes box opens to a person once the idle box is ticked.
        CWnd* reply = dlg->GetPageRecord(1)->page;
        Click(reply, IDC_REPLY_IDLE);
        EXPECT_EQ("", testing_support::TypeInto(reply, IDC_REPLY_IDLE_MINUTES, "17"));
      }
    }
    // The loop ended on page 4, so the general page must be hidden by now.
    earlierHidden = !general->IsWindowVisible();
    Click(dlg, IDC_PREFS_REPLY);
    minutesBack = Text(dlg->GetPageRecord(1)->page, IDC_REPLY_IDLE_MINUTES);
    Click(dlg, IDC_PREFS_GENERAL);
    onlineOnlyBack = static_cast<int>(general->IsDlgButtonChecked(IDC_GENERAL_ONLINE_ONLY));
  });
  ASSERT_EQ(5u, checked.size());
  // The expected list has a single 1 at the page's own position, for example {0, 0, 1, 0, 0} for
  // page 2.
  for (int i = 0; i < 5; ++i) {
    std::vector<int> only(5, 0);
    only[static_cast<size_t>(i)] = 1;
    EXPECT_EQ(only, checked[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(captions[static_cast<size_t>(i)], shown[static_cast<size_t>(i)]) << i;
    EXPECT_EQ(i, current[static_cast<size_t>(i)]);
  }
  EXPECT_TRUE(earlierHidden);
  EXPECT_EQ("17", minutesBack);
  EXPECT_EQ(BST_CHECKED, onlineOnlyBack);
}

// The client's five pages take the indices 0 to 4, so the plug-in's page gets 5. The dialog runs
// twice, once with that page shown and once without, and the live count must drop back to zero
// both times.
TEST_F(SAPrefsDialogTest, PluginPagesFollowTheClientsAndAreDeletedAfterTheDialogShownOrNot) {
  main_->AddPlugin(new PagePlugin(false));
  main_->AddPlugin(new PagePlugin(true));
  int count = 0, current = -1, alive = 0;
  std::string caption;
  std::vector<int> checked;
  bool lateAdd = true, focused = false;
  answers_.QueueDialog([&](CDialog* d) {
    auto* dlg = dynamic_cast<CSAPrefsDialog*>(d);
    ASSERT_NE(nullptr, dlg);
    count = dlg->GetPageCount();
    alive = g_pagesAlive;
    // No selector belongs to page 5, so it is reached by message, with the index in WPARAM. The
    // check mark stays on the first selector.
    dlg->SendMessage(WM_PREFS_SELECTPAGE, 5, 0);
    current = dlg->GetCurrentPage();
    caption = Text(dlg, IDC_HOST_CAPTION);
    checked = Checked(dlg);
    ProbePage late(9, nullptr);
    // The dialog already has its window, and a page offered at this point is refused. That matters
    // here, as the page lives on the stack and is gone when the callback ends.
    lateAdd = dlg->AddPage(&late);
    CWnd* edit = dlg->GetPageRecord(5)->page->GetDlgItem(IDC_PROBE_EDIT);
    // Focus is first put on another control, so finding it in the edit box afterwards shows that
    // the message moved it.
    dlg->GetDlgItem(IDOK)->SetFocus();
    dlg->SendMessage(WM_PREFS_FOCUS, reinterpret_cast<WPARAM>(edit->GetSafeHwnd()), 0);
    // The focus need not have arrived when SendMessage returns, so the test waits up to two
    // seconds for it.
    focused = testing_support::WaitFor([edit] { return CWnd::GetFocus() == edit; }, 2000);
    Click(dlg, IDOK);
  });
  main_->ShowSettingsDialog(0);
  EXPECT_EQ(6, count);  // the one without a page added nothing
  EXPECT_EQ(1, alive);
  EXPECT_EQ(5, current);
  EXPECT_EQ("插件页", caption);
  EXPECT_EQ((std::vector<int>{1, 0, 0, 0, 0}), checked);  // the selectors stay
  EXPECT_FALSE(lateAdd);
  EXPECT_TRUE(focused);
  EXPECT_EQ(0, g_pagesAlive);

  // Never shown, cancelled: deleted all the same.
  answers_.QueueDialog([&](CDialog* d) {
    // The count is 1 although the page is never shown: the plug-in was asked for a new page when
    // the dialog was set up again.
    alive = g_pagesAlive;
    Click(d, IDCANCEL);
  });
  main_->ShowSettingsDialog(1);
  EXPECT_EQ(1, alive);
  EXPECT_EQ(0, g_pagesAlive);
}

// Page 0 is shown on opening, so it appears in every expected log without being listed under
// visit. Pages that were never shown must get neither OnOK nor OnCancel.
TEST_F(SAPrefsDialogTest, OkAndCancelReachOnlyThePagesThatWereShown) {
  struct Case {
    const char* what;
    std::vector<int> visit;  // pages shown after the first
    int failing;             // the page whose transfer fails first, or -1
    UINT press;
    INT_PTR result;
    std::vector<std::string> log;
  };
  const Case cases[] = {
      {"only the first", {}, -1, IDOK, IDOK, {"ok 0"}},
      {"first and third", {2}, -1, IDOK, IDOK, {"ok 0", "ok 2"}},
      {"cancel", {3}, -1, IDCANCEL, IDCANCEL, {"cancel 0", "cancel 3"}},
      {"a failing page", {2, 4}, 2, IDOK, IDOK, {"ok 0", "ok 2", "ok 4"}},
  };
  for (const Case& c : cases) {
    std::vector<std::string> log;
    // The test owns these pages. The log and the pages are declared before the dialog, so they are
    // destroyed after it, and the pages can still write to the log until then.
    std::vector<std::unique_ptr<ProbePage>> pages;
    CSAPrefsDialog dlg;
    for (int i = 0; i < 5; ++i) {
      pages.push_back(std::make_unique<ProbePage>(i, &log));
      ASSERT_TRUE(dlg.AddPage(pages.back().get()));
    }
    bool stayedOpen = false;
    int broughtFront = -1;
    answers_.QueueDialog([&](CDialog*) {
      for (int i : c.visit) Click(&dlg, kSelectors[i]);
      if (c.failing >= 0) {
        pages[static_cast<size_t>(c.failing)]->failTransfer = true;
        // Goes back to page 0 first, so that finding the failing page in front after OK proves
        // that the host switched to it.
        Click(&dlg, kSelectors[0]);
        Click(&dlg, IDOK);
        // An empty log shows that no page was told OK, not even page 0, whose own transfer
        // succeeds. One failing transfer holds back OnOK for all of them.
        stayedOpen = dlg.IsWindowVisible() != FALSE && log.empty();
        broughtFront = dlg.GetCurrentPage();
        pages[static_cast<size_t>(c.failing)]->failTransfer = false;
      }
      // In the failing case this is the second OK, now with the transfer repaired. The log must
      // then hold each shown page once: "ok 0", "ok 2", "ok 4".
      Click(&dlg, c.press);
    });
    EXPECT_EQ(c.result, dlg.DoModal()) << c.what;
    EXPECT_EQ(c.log, log) << c.what;
    if (c.failing >= 0) {
      EXPECT_TRUE(stayedOpen) << c.what;
      EXPECT_EQ(c.failing, broughtFront) << c.what;
    }
  }
}

}  // namespace
