// The preferences end to end: the client signed in as 10001 to the IM server
// double opens them from the status menu's "自定义..." as the user would,
// edits the reply page and confirms or cancels. OK reaches the reply file
// and the stored option record; Cancel leaves both as they were.
#include <QCoreApplication>
#include <algorithm>
#include <string>
#include <vector>

#include "client/app/tests/TalvoFixture.h"
#include "client/core/ReplyList.h"
#include "client/dialogs/OptionReplyDlg.h"
#include "client/dialogs/SAPrefsDialog.h"
#include "client/dialogs/tests/PrefsWorld.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "platform/ui/WindowDriver.h"

namespace {

using prefs_test::FileBytes;
using talvo_test::SessionWatch;

constexpr const char* kServer = "127.0.52.1";

class PrefsEndToEndTest : public talvo_test::TalvoFixture {};

// A person's click on a control of `wnd`, and keys into its window's focus.
void Click(CWnd* wnd, UINT id) { EXPECT_EQ("", plat::ui::UserClickItem(wnd, static_cast<int>(id))) << id; }
void TypeInto(CWnd* wnd, UINT id, const char* text) {
  ASSERT_EQ("", plat::ui::UserFocus(wnd, static_cast<int>(id))) << id;
  EXPECT_EQ("", plat::ui::UserKey(wnd, "{Ctrl+A}{Backspace}"));
  EXPECT_EQ("", plat::ui::UserKey(wnd, text)) << text;
}

// The reply page's edits of both runs, typed and clicked: a second
// automatic reply and other idle minutes.
void EditReplies(CSAPrefsDialog* dlg) {
  CWnd* page = dlg->GetPageRecord(1)->page;
  // The automatic reply and the change of state when idle, switched on,
  // open their controls.
  if (page->IsDlgButtonChecked(IDC_REPLY_AUTO) != BST_CHECKED) Click(page, IDC_REPLY_AUTO);
  if (page->IsDlgButtonChecked(IDC_REPLY_IDLE) != BST_CHECKED) Click(page, IDC_REPLY_IDLE);
  Click(page, IDC_REPLY_AUTO_ADD);
  TypeInto(page, IDC_REPLY_AUTO_TEXT, "马上回来");
  TypeInto(page, IDC_REPLY_IDLE_MINUTES, "42");
}

// "自定义..." of the status menu: a click on the status button opens the
// menu, the line is picked there, and the command it posts runs.
void ChooseCustomStatus(plat::ui::RecordingAnswerer& answers) {
  answers.QueueMenuCommand(ID_AWAY_CUSTOM);
  const size_t menus = answers.Menus().size();
  EXPECT_EQ("", plat::ui::UserClickItem(g_pMainRoom, IDC_MAIN_STATUS));
  EXPECT_EQ(menus + 1, answers.Menus().size());
  QCoreApplication::sendPostedEvents();
}

TEST_F(PrefsEndToEndTest, TheStatusMenusCustomEntryEditsTheRepliesAndOnlyOkKeepsThem) {
  StartWorld(kServer);
  LoadSkinAndResources();
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  answers.QueueDialog([](CDialog*) {});  // the session frame runs
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  std::string folder, replyBefore, dbBefore, replyAfterCancel, dbAfterCancel, replyAfterOk;
  int startPage = -1;
  bool confirmed = false;
  NuqOption reloaded;
  bool loaded = false;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
    if (RequestsOf(imserver::kGetMyInfo).empty()) return false;
    if (!plat::NativePath(GetDataFolder(), folder)) return false;
    if (!folder.empty() && folder.back() != '/') folder += '/';
    SaveAutoReplies({"在开会"});
    g_pMainRoom->options.autoReplyText = "在开会";
    // What the session queued for itself is done before the files are read.
    QCoreApplication::sendPostedEvents();
    replyBefore = FileBytes(folder + "autoreply.txt");
    dbBefore = FileBytes(folder + "user.db");

    answers.QueueDialog([&](CDialog* d) {
      auto* dlg = dynamic_cast<CSAPrefsDialog*>(d);
      ASSERT_NE(nullptr, dlg);
      startPage = dlg->GetCurrentPage();
      EditReplies(dlg);
      Click(dlg, IDCANCEL);
    });
    ChooseCustomStatus(answers);
    replyAfterCancel = FileBytes(folder + "autoreply.txt");
    dbAfterCancel = FileBytes(folder + "user.db");

    answers.QueueDialog([&](CDialog* d) {
      auto* dlg = dynamic_cast<CSAPrefsDialog*>(d);
      ASSERT_NE(nullptr, dlg);
      EditReplies(dlg);
      Click(dlg, IDOK);
      confirmed = !dlg->IsWindowVisible();
    });
    ChooseCustomStatus(answers);
    replyAfterOk = FileBytes(folder + "autoreply.txt");
    loaded = LoadOptionRecord(reloaded);
    return true;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut());

  EXPECT_EQ("在开会\r\n", replyBefore);
  EXPECT_FALSE(dbBefore.empty());
  EXPECT_EQ(1, startPage);
  const std::vector<UINT> shown = answers.Dialogs();
  EXPECT_EQ(2, std::count(shown.begin(), shown.end(), IDD_PREFS));
  EXPECT_EQ(replyBefore, replyAfterCancel);
  EXPECT_EQ(dbBefore, dbAfterCancel);
  EXPECT_TRUE(confirmed);
  EXPECT_EQ("在开会\r\n马上回来\r\n", replyAfterOk);
  ASSERT_TRUE(loaded);
  EXPECT_EQ("马上回来", reloaded.autoReplyText);
  EXPECT_EQ(42u, reloaded.idleMinutes);
  EXPECT_NE(0u, reloaded.flags & OF_AUTO_REPLY);
}

}  // namespace
