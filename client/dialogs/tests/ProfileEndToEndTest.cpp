// The personal settings and the friend information end to end: the client
// signed in as 10001 to the IM server double opens them as the user would.
#include <QCoreApplication>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "client/app/tests/ResendClock.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/core/NuqLink.h"
#include "client/dialogs/SANewDialog.h"
#include "client/dialogs/ViewPersonDlg.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "platform/media/SoundDevices.h"
#include "platform/sys/Path.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"

namespace {

using talvo_test::ResendClock;
using talvo_test::SessionWatch;

// One address per test: ctest runs them side by side.
constexpr const char* kServer = "127.0.53.1";
constexpr const char* kFriendServer = "127.0.53.2";
constexpr const char* kPasswordServer = "127.0.53.3";
constexpr const char* kSilentServer = "127.0.53.4";
constexpr const char* kUploadServer = "127.0.53.5";
constexpr const char* kStrangerServer = "127.0.53.6";
constexpr const char* kPlayServer = "127.0.53.7";

// Adds nothing to the shared fixture but a suite name of its own. The tests share one shape: queue
// the dialog answers, run the session inside InitInstance, and let the watch's callback step it
// through `state`. The callback returns false to be called again and true when it is done. Results
// are copied into locals there and checked after ExitInstance, when the windows are gone.
class ProfileEndToEndTest : public talvo_test::TalvoFixture {};

// A person's click on a control of `wnd`.
void Click(CWnd* wnd, UINT id) { EXPECT_EQ("", plat::ui::UserClickItem(wnd, static_cast<int>(id))) << id; }
// A person's text in a box of `wnd`, replacing what it held.
void TypeInto(CWnd* wnd, UINT id, const char* text) {
  // The keys below go to whatever holds the focus, so a failed focus must stop here. ASSERT leaves
  // this helper only; the calling test goes on.
  ASSERT_EQ("", plat::ui::UserFocus(wnd, static_cast<int>(id))) << id;
  EXPECT_EQ("", plat::ui::UserKey(wnd, "{Ctrl+A}{Backspace}"));
  // UserKey reads names in braces as keys, as in the line above, so `text` should hold plain
  // characters and no braces.
  EXPECT_EQ("", plat::ui::UserKey(wnd, text)) << text;
}

// "个人设置" of the status menu, which a click on the main window's status
// button opens; the command it posts runs before this returns.
void OpenPersonalSettings(plat::ui::RecordingAnswerer& answers) {
  // Queued before the click, because the menu opens during the click and takes its answer from the
  // queue.
  answers.QueueMenuCommand(ID_PERSONAL_SETTINGS);
  EXPECT_EQ("", plat::ui::UserClickItem(g_pMainRoom, IDC_MAIN_STATUS));
  // Delivers the posted command now. Callers look for the dialog with findWindow right after this
  // returns, and would find none if the command were still waiting.
  QCoreApplication::sendPostedEvents();
}

void Render(CWnd* wnd, const std::string& file) {
  const std::string path = testing_support::ArtefactPath("dialogs", file);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(plat::ui::RenderToPng(wnd, path.c_str())) << file;
}

// Matches the whole text under any caption, among all boxes recorded so far. Once true it stays
// true, so it can't tell a second box from the first; a test that waits for a repeat uses Count.
bool Shown(const plat::ui::RecordingAnswerer& answers, const char* text) {
  for (const auto& box : answers.MessageBoxes())
    if (box.text.str() == text) return true;
  return false;
}

// Counts boxes where text and caption both match exactly. The count only grows as boxes are
// recorded, so a callback can wait for the first failure with `< 1` and for the second with `< 2`.
size_t Count(const plat::ui::RecordingAnswerer& answers, const char* text, const char* caption) {
  size_t n = 0;
  for (const auto& box : answers.MessageBoxes())
    if (box.text.str() == text && box.caption.str() == caption) ++n;
  return n;
}

std::string ItemText(CWnd* wnd, UINT id) {
  CString text;
  wnd->GetDlgItemText(static_cast<int>(id), text);
  return text.str();
}

// A control that doesn't exist counts as not visible, so a false result alone doesn't tell a
// hidden control from an absent one.
bool Visible(CWnd* wnd, UINT id) {
  CWnd* item = wnd->GetDlgItem(static_cast<int>(id));
  return item && item->IsWindowVisible();
}

TEST_F(ProfileEndToEndTest, ANewNicknameAndStockFaceReachTheServerAndTheOwnRecordOnAcknowledgement) {
  StartWorld(kServer);
  LoadSkinAndResources();
  // 10 hours online so far, as the log-in reply tells: grade 1.
  imserver::UserInfoExtras extras;
  // 10 × 3600 seconds, the first value at which the "below ten hours" text goes away; 35999 would
  // still show it.
  extras.onlineSeconds = 36000;
  // Set before the client signs in, since the log-in reply carries the value.
  server_->SetUserInfoExtras(10001, extras);
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  answers.QueueDialog([](CDialog*) {});  // the session frame runs
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  // The callback runs many times, so its progress and everything it collects live outside it,
  // captured by reference.
  int state = 0;
  CSANewDialog* dlg = nullptr;
  NuqUser stored;
  bool loaded = false;
  std::string okText, cancelText, title;
  DWORD onlineSeconds = 0;
  // Starts as the value the check below rejects, so a callback that never reaches the dialog can't
  // pass it.
  bool belowTenHoursShown = true;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
    // Being online isn't enough: the dialog is opened only after the client has also asked the
    // server for its own record.
    if (RequestsOf(imserver::kGetMyInfo).empty()) return false;
    if (state == 0) {
      OpenPersonalSettings(answers);
      dlg = dynamic_cast<CSANewDialog*>(theLink->findWindow(NW_PERSONAL_SETTINGS, 0, 0));
      // Without a dialog there is nothing to step through. Ending here leaves the collected texts
      // empty, and the checks after the session report it.
      if (!dlg) return true;
      CString text;
      dlg->GetDlgItemText(IDOK, text);
      okText = text.str();
      dlg->GetDlgItemText(IDCANCEL, text);
      cancelText = text.str();
      dlg->GetWindowText(text);
      title = text.str();
      onlineSeconds = dlg->m_basic.m_dwOnlineSeconds;
      belowTenHoursShown = Visible(&dlg->m_basic, IDC_BASIC_GRADE_NONE);
      // A second opening while one is open makes none.
      OpenPersonalSettings(answers);
      TypeInto(&dlg->m_basic, IDC_BASIC_NICKNAME, "Neo");
      // The sixth stock face, chosen with the keys in the face box.
      EXPECT_EQ("", plat::ui::UserFocus(&dlg->m_basic, IDC_BASIC_FACE));
      // Home selects entry 0 whatever the record held, and five Downs lead to index 5, the value
      // the update must carry as face=5.
      EXPECT_EQ("", plat::ui::UserKey(&dlg->m_basic, "{Home}{Down}{Down}{Down}{Down}{Down}"));
      EXPECT_EQ(5, dlg->m_basic.SendDlgItemMessage(IDC_BASIC_FACE, CB_GETCURSEL, 0, 0));
      Render(dlg, "personal-settings.png");
      Click(dlg, IDOK);
      // The acknowledgement arrives through the message loop, so the callback has to return before
      // it can come. The dialog stays open meanwhile and state 1 picks it up.
      state = 1;
      return false;
    }
    if (state == 1) {
      // The stored record is read only after the success box, since it is the acknowledgement that
      // writes the new values to it.
      if (!Shown(answers, "更改用户资料成功")) return false;
      loaded = LoadMyInfoRecord(stored);
      Click(dlg, IDCANCEL);
      return true;
    }
    return true;
  });
  // The whole session runs inside this call, both queued dialogs and the watch included. False is
  // the expected result of a session that has ended.
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  // Checked first: after a timeout the collected values are only their starting ones, and the
  // checks below would fail for that reason alone.
  ASSERT_FALSE(watch.timedOut());

  EXPECT_EQ("修改", okText);
  EXPECT_EQ("退出", cancelText);
  EXPECT_EQ("个人设置", title);
  EXPECT_EQ(36000u, onlineSeconds);
  EXPECT_FALSE(belowTenHoursShown);
  const auto updates = RequestsOf(imserver::kUpdateMyInfo);
  ASSERT_EQ(1u, updates.size());
  // The space after the name belongs to the check: a longer name such as "Neon" would not match.
  EXPECT_NE(std::string::npos, updates[0].fields.find("face=5 nickname=Neo ")) << updates[0].fields;
  // With no password typed and no picture chosen, the update must say so: password flag 0, an
  // empty digest (a space follows the equals sign at once) and customface 0.
  EXPECT_NE(std::string::npos, updates[0].fields.find(" password=0 digest= customface=0")) << updates[0].fields;
  ASSERT_TRUE(loaded);
  EXPECT_EQ("Neo", stored.nickname);
  EXPECT_EQ(5, stored.face);
}

TEST_F(ProfileEndToEndTest, FriendInformationOfAContactSavesItsOwnSettingsLocally) {
  StartWorld(kFriendServer);
  LoadSkinAndResources();
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  answers.QueueDialog([](CDialog*) {});
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  int state = 0;
  std::string okOnPage0, okOnPage3;
  size_t infoRequestsBefore = 0, infoRequestsAfter = 0;
  DWORD flagsAfter = 0;
  std::string soundAfter;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
    if (!theLink->findContact(10002, 0xFFFFFFFF)) return false;
    if (state == 0) {
      NuqContact* contact = theLink->findContact(10002, 0xFFFFFFFF);
      // 0x12 in all. Bit 4 is what the page's sound box clears further down; 0x02 is there to show
      // that saving leaves the other bits alone.
      contact->flags = 0x10 | 0x02;
      contact->soundFiles[0] = "a.wav";
      g_pMainRoom->Openers().viewPerson(10002, g_pMainRoom);
      auto* view = dynamic_cast<CViewPersonDlg*>(theLink->findWindow(NW_VIEW_PERSON, 10002, 0));
      if (!view) return true;
      CString text;
      view->GetDlgItemText(IDOK, text);
      // The same button changes its caption with the page, so it is read here and again on the
      // fourth page.
      okOnPage0 = text.str();
      Render(view, "friend-information.png");
      Click(view, IDC_PROFILE_FOURTH);
      view->GetDlgItemText(IDOK, text);
      okOnPage3 = text.str();
      Render(view, "friend-information-settings.png");
      // Custom sounds off: bit 4 goes, the files stay.
      if (view->m_custom.IsDlgButtonChecked(IDC_CUSTOM_SOUND_ON) == BST_CHECKED) Click(&view->m_custom, IDC_CUSTOM_SOUND_ON);
      // Counted just before OK, so that requests sent when the window opened don't matter. The
      // comparison then shows that saving these settings asks the server nothing.
      infoRequestsBefore = RequestsOf(imserver::kGetUserInfo).size();
      Click(view, IDOK);
      RecordList<NuqContact> records;
      // Read back from the stored records and not from `contact`, because the change has to be
      // saved and not only held in memory.
      if (LoadContactRecords(records)) {
        for (const auto& c : records)
          if (c->uin == 10002) {
            flagsAfter = c->flags;
            soundAfter = c->soundFiles[0];
          }
      }
      Click(view, IDCANCEL);
      state = 1;
      return false;
    }
    // Taken on a later call than the OK click, so that a request sent by that click would have had
    // a round to reach the server.
    infoRequestsAfter = RequestsOf(imserver::kGetUserInfo).size();
    return true;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut());

  EXPECT_EQ("更新", okOnPage0);
  EXPECT_EQ("修改", okOnPage3);
  EXPECT_EQ(infoRequestsBefore, infoRequestsAfter);
  // 0x12 without bit 4 is 0x02. The mask keeps the low five bits, so flags above them don't affect
  // the check.
  EXPECT_EQ(0x02u, flagsAfter & 0x1F);
  EXPECT_EQ("a.wav", soundAfter);
}

TEST_F(ProfileEndToEndTest, APasswordChangeIsCheckedHereAndCountsForTheAccountsNextLogIn) {
  StartWorld(kPasswordServer);
  LoadSkinAndResources();
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  answers.QueueDialog([](CDialog*) {});
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  int state = 0;
  CSANewDialog* dlg = nullptr;
  // The check expects 0, so the start value has to be something else; otherwise a callback that
  // never got this far would pass.
  size_t updatesAfterWrongOld = 99;
  bool wrongOldShown = false;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
    if (RequestsOf(imserver::kGetMyInfo).empty()) return false;
    if (state == 0) {
      OpenPersonalSettings(answers);
      dlg = dynamic_cast<CSANewDialog*>(theLink->findWindow(NW_PERSONAL_SETTINGS, 0, 0));
      if (!dlg) return true;
      // A changed nickname goes along with the wrong password, so there is something to send.
      // Still no update may leave, because a failed password check holds back the whole OK.
      TypeInto(&dlg->m_basic, IDC_BASIC_NICKNAME, "Changed");
      Click(dlg, IDC_PROFILE_FOURTH);
      CModifyAuthDlg& auth = dlg->m_auth;
      Click(&auth, IDC_AUTH_CHANGE);
      TypeInto(&auth, IDC_AUTH_OLD, "wrong");
      TypeInto(&auth, IDC_AUTH_NEW, "fresh");
      TypeInto(&auth, IDC_AUTH_CONFIRM, "fresh");
      Render(dlg, "personal-settings-security.png");
      Click(dlg, IDOK);
      // Read straight after the click without returning to the message loop: the old password is
      // compared in the client, so the box is already recorded.
      wrongOldShown = Shown(answers, "密码错误");
      updatesAfterWrongOld = RequestsOf(imserver::kUpdateMyInfo).size();
      // Trailing and leading spaces of the new password and its confirmation go.
      TypeInto(&auth, IDC_AUTH_OLD, "demo1");
      // As typed, "fresh " and " fresh" differ. They agree only once both are trimmed, and the
      // digest checked below is that of the bare "fresh".
      TypeInto(&auth, IDC_AUTH_NEW, "fresh ");
      TypeInto(&auth, IDC_AUTH_CONFIRM, " fresh");
      Click(dlg, IDOK);
      state = 1;
      return false;
    }
    if (!Shown(answers, "更改用户资料成功")) return false;
    Click(dlg, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut());

  EXPECT_TRUE(wrongOldShown);
  EXPECT_EQ(0u, updatesAfterWrongOld);
  const auto updates = RequestsOf(imserver::kUpdateMyInfo);
  ASSERT_EQ(1u, updates.size());
  EXPECT_NE(std::string::npos, updates[0].fields.find(" password=1 digest=" + imserver::ImServerDouble::Digest("fresh")))
      << updates[0].fields;
  imserver::Account account;
  // The request only shows what was sent; the account's own digest shows that the server took the
  // new password over.
  ASSERT_TRUE(server_->FindAccount(10001, &account));
  EXPECT_EQ(imserver::ImServerDouble::Digest("fresh"), account.digest);
}

TEST_F(ProfileEndToEndTest, WithoutAcknowledgementTheUpdateTimesOutAndTheRecordStays) {
  StartWorld(kSilentServer);
  LoadSkinAndResources();
  // The server takes no update: the client's resends meet silence too.
  server_->SetHandler(imserver::kUpdateMyInfo, [](imserver::Exchange& exchange) { exchange.NoAck(); });
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  answers.QueueDialog([](CDialog*) {});
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  int state = 0;
  CSANewDialog* dlg = nullptr;
  NuqUser stored;
  bool loaded = false;
  // The update's resends expire on the test clock.
  std::unique_ptr<ResendClock> clock;
  SessionWatch watch(
      app,
      [&] {
        if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
        if (RequestsOf(imserver::kGetMyInfo).empty()) return false;
        if (state == 0) {
          OpenPersonalSettings(answers);
          dlg = dynamic_cast<CSANewDialog*>(theLink->findWindow(NW_PERSONAL_SETTINGS, 0, 0));
          if (!dlg) return true;
          TypeInto(&dlg->m_basic, IDC_BASIC_NICKNAME, "Lost");
          // Made only after sign-in, so the log-in runs on normal time, and before OK, so the
          // update goes out with the test clock in place. Each resend tick goes to the main window
          // as its timer message, if the window still exists.
          clock = std::make_unique<ResendClock>([] {
            if (g_pMainRoom) g_pMainRoom->SendMessage(WM_TIMER, TIMER_RESEND, 0);
          });
          Click(dlg, IDOK);
          state = 1;
          return false;
        }
        if (!Shown(answers, "连接服务器超时，请重试")) {
          // One step per call, then back to the message loop, so that each resend is handled
          // before the clock moves on.
          clock->Step();
          return false;
        }
        clock.reset();
        loaded = LoadMyInfoRecord(stored);
        Click(dlg, IDCANCEL);
        return true;
      },
      90000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  // Needed when the watch ended before the timeout box came and the callback never dropped the
  // clock. If it did, this does nothing.
  clock.reset();
  ASSERT_FALSE(watch.timedOut());

  // Exactly one box, however many resends went unanswered.
  EXPECT_EQ(1u, Count(answers, "连接服务器超时，请重试", "对不起"));
  EXPECT_FALSE(Shown(answers, "更改用户资料成功"));
  // Only "not empty" is asked, because each resend may reach the server as a further request.
  ASSERT_FALSE(RequestsOf(imserver::kUpdateMyInfo).empty());
  // Must hold before the next check: a record that was never loaded would not be called "Lost"
  // either.
  ASSERT_TRUE(loaded);
  EXPECT_NE("Lost", stored.nickname);
}

TEST_F(ProfileEndToEndTest, AFailedFaceUploadKeepsThePictureForTheNextOkAndASuccessSendsTheRaisedFace) {
  StartWorld(kUploadServer);
  LoadSkinAndResources();
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  answers.QueueDialog([](CDialog*) {});
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  int state = 0;
  CSANewDialog* dlg = nullptr;
  std::string stem, statusAfterFailure, pendingAfterFailure, statusAfterSuccess, pendingAfterSuccess;
  size_t updatesAfterFailures = 99;
  NuqUser stored;
  bool loaded = false;
  WORD ownFaceFlags = 0;
  const std::string picture = plat::ProgramFolder() + "/face/Stage.bmp";
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
    if (RequestsOf(imserver::kGetMyInfo).empty()) return false;
    if (state == 0) {
      OpenPersonalSettings(answers);
      dlg = dynamic_cast<CSANewDialog*>(theLink->findWindow(NW_PERSONAL_SETTINGS, 0, 0));
      if (!dlg) return true;
      // The path goes straight to the page's handler, with no file dialog to answer.
      dlg->m_basic.OnPictureChosen(picture);
      stem = dlg->m_basic.m_strPendingStem;
      if (stem.empty()) return true;
      // No picture host is configured: the upload ends in failure.
      Click(dlg, IDOK);
      state = 1;
      return false;
    }
    if (state == 1) {
      // Count and not Shown, since the same box must appear a second time in state 2.
      if (Count(answers, "更改用户资料失败", "错误") < 1) return false;
      statusAfterFailure = ItemText(&dlg->m_basic, IDC_BASIC_STATUS);
      pendingAfterFailure = dlg->m_basic.m_strPendingPath;
      // The picture is still pending: OK uploads it again.
      Click(dlg, IDOK);
      state = 2;
      return false;
    }
    if (state == 2) {
      if (Count(answers, "更改用户资料失败", "错误") < 2) return false;
      // Taken before success is reported: two failed uploads must not have sent any update, as the
      // update follows a successful upload only.
      updatesAfterFailures = RequestsOf(imserver::kUpdateMyInfo).size();
      // The image host reports success.
      dlg->OnUploadFaceResult(0);
      statusAfterSuccess = ItemText(&dlg->m_basic, IDC_BASIC_STATUS);
      pendingAfterSuccess = dlg->m_basic.m_strPendingPath;
      state = 3;
      return false;
    }
    // The reported success makes the dialog send its update, and this box is the server's answer
    // to it.
    if (!Shown(answers, "更改用户资料成功")) return false;
    loaded = LoadMyInfoRecord(stored);
    ownFaceFlags = theLink->ownUser.faceFlags;
    Click(dlg, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut()) << "state " << state;

  // Customface 0: the next version is 1.
  EXPECT_EQ("10001_1", stem);
  EXPECT_EQ("上传失败!", statusAfterFailure);
  EXPECT_EQ(picture, pendingAfterFailure);
  EXPECT_EQ(0u, updatesAfterFailures);
  EXPECT_EQ("上传成功!", statusAfterSuccess);
  EXPECT_TRUE(pendingAfterSuccess.empty());
  const auto updates = RequestsOf(imserver::kUpdateMyInfo);
  ASSERT_EQ(1u, updates.size());
  // ((0 & 0xFFFE) + 2) | 1.
  EXPECT_NE(std::string::npos, updates[0].fields.find("customface=3")) << updates[0].fields;
  ASSERT_TRUE(loaded);
  // 0 + 2 = 2, and bit 0 makes it 3. By the same sum the next upload would give (3 & 0xFFFE) + 2 =
  // 4, then 5: bit 0 stays set and the value rises by 2. The link's memory, the request and the
  // server's profile must agree on it.
  EXPECT_EQ(3, ownFaceFlags);
  imserver::StoredProfile profile;
  ASSERT_TRUE(server_->FindProfile(10001, &profile));
  EXPECT_EQ(3, profile.customface);
}

TEST_F(ProfileEndToEndTest, TwoViewersOfAStrangerEachFillFromTheirOwnReply) {
  StartWorld(kStrangerServer);
  LoadSkinAndResources();
  server_->AddAccount(imserver::Account(10003, "demo3", "three"));
  // 10003 is no contact of 10001.
  imserver::Account me(10001, "demo1", "one");
  // 10003 is left out on purpose: as a contact it would not be a stranger, and state 0 stops the
  // test if it is found.
  me.contacts = {10002};
  me.contactsNamed = true;
  server_->AddAccount(me);
  server_->SetUserInfoExtras(10003, {0, 500, 0});
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  answers.QueueDialog([](CDialog*) {});
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  int state = 0;
  // The reason for an early end. `return stop = "...", true` stores the reason and ends the watch
  // in one statement; empty means the callback ran its full course.
  std::string stop;
  CViewPersonDlg* viewers[2] = {nullptr, nullptr};
  bool buttonsHidden[2] = {false, false};
  std::string nicknames[2], moneyTexts[2], moneyLines[2];
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
    if (RequestsOf(imserver::kGetMyInfo).empty()) return false;
    if (state == 0) {
      if (theLink->findContact(10003, 0xFFFFFFFF)) return stop = "a contact", true;
      // Both open, and both ask, before either reply is handled.
      g_pMainRoom->Openers().viewPerson(10003, g_pMainRoom);
      viewers[0] = dynamic_cast<CViewPersonDlg*>(theLink->findWindow(NW_VIEW_PERSON, 10003, 0));
      if (!viewers[0]) return stop = "no first viewer", true;
      g_pMainRoom->Openers().viewPerson(10003, g_pMainRoom);
      // The second viewer has a later sequence number, but not necessarily the next one. With the
      // first at 100, this tries 101 to 163 and stops at the first hit.
      for (DWORD seq = viewers[0]->seq + 1; seq < viewers[0]->seq + 64 && !viewers[1]; ++seq) {
        viewers[1] = dynamic_cast<CViewPersonDlg*>(theLink->findWindow(NW_VIEW_PERSON, 10003, seq));
      }
      if (!viewers[1] || viewers[1] == viewers[0]) return stop = "no second viewer after seq " + std::to_string(viewers[0]->seq), true;
      for (int i = 0; i < 2; ++i) {
        // A stranger's window offers none of these three buttons, which is why the viewers are
        // closed through the caption further down.
        buttonsHidden[i] = !Visible(viewers[i], IDC_PROFILE_FOURTH) && !Visible(viewers[i], IDOK) &&
                           !Visible(viewers[i], IDCANCEL);
      }
      state = 1;
      return false;
    }
    // Each is filled by the reply to its own request.
    for (CViewPersonDlg* view : viewers)
      if (ItemText(&view->m_basic, IDC_BASIC_NICKNAME) != "three") return false;
    for (int i = 0; i < 2; ++i) {
      nicknames[i] = ItemText(&viewers[i]->m_basic, IDC_BASIC_NICKNAME);
      // The text kept by the page and the line shown in its control are taken separately, because
      // they are expected to differ.
      moneyTexts[i] = viewers[i]->m_basic.m_strMoneyText;
      moneyLines[i] = ItemText(&viewers[i]->m_basic, IDC_BASIC_MONEY);
    }
    Render(viewers[1], "friend-information-stranger.png");
    // Each closed with its caption's close box.
    for (CViewPersonDlg* view : viewers) {
      const CRect box = view->CloseRect();
      EXPECT_EQ("", plat::ui::UserClickFrame(view, box.CenterPoint().x, box.CenterPoint().y));
    }
    return true;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut()) << "state " << state;
  ASSERT_TRUE(stop.empty()) << stop;

  // One request per viewer (the body starts with the number asked about).
  size_t asked = 0;
  for (const imserver::Request& r : RequestsOf(imserver::kGetUserInfo)) {
    // The number is sent high byte first: 10003 is 00 00 27 13, and 0x27 × 256 + 0x13 = 9984 + 19.
    // The size is tested first so that a short body is never indexed past its end.
    if (r.body.size() >= 4 && (r.body[0] << 24 | r.body[1] << 16 | r.body[2] << 8 | r.body[3]) == 10003) ++asked;
  }
  EXPECT_EQ(2u, asked);
  for (int i = 0; i < 2; ++i) {
    SCOPED_TRACE(i);
    EXPECT_TRUE(buttonsHidden[i]);
    EXPECT_EQ("three", nicknames[i]);
    // The money arrives after the line was written: the line keeps its text.
    EXPECT_EQ("银子:500两", moneyTexts[i]);
    EXPECT_EQ("银子:---两", moneyLines[i]);
  }
}

TEST_F(ProfileEndToEndTest, PlayPlaysTheChosenSoundBeforeItReturns) {
  StartWorld(kPlayServer);
  LoadSkinAndResources();
  const std::string sounds = scratch_ + "/sounds";
  // The folder must exist before `played` lists it, and being the test's own it holds nothing but
  // what the sound device writes.
  std::filesystem::create_directories(sounds);
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  answers.QueueDialog([](CDialog*) {});
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  // The files the WAV device wrote for the shutter sound's format.
  auto played = [&] {
    std::vector<std::string> out;
    for (const auto& entry : std::filesystem::directory_iterator(sounds)) {
      std::ifstream in(entry.path(), std::ios::binary);
      const std::vector<unsigned char> b{std::istreambuf_iterator<char>(in), {}};
      // A plain WAV header is 44 bytes long, with the sample rate at offset 24, low byte first:
      // 0x22 | 0x56 << 8 = 22050. Shorter files and sounds at other rates are passed over.
      if (b.size() >= 44 && (b[24] | b[25] << 8) == 22050) out.push_back(entry.path().string());
    }
    return out;
  };
  const std::string sound = plat::ProgramFolder() + "/sound/cap.wav";
  // The sample data alone, without the 44 header bytes, to compare with the written file measured
  // the same way.
  const auto wanted = std::filesystem::file_size(sound) - 44;
  std::vector<std::string> files;
  std::uintmax_t written = 0;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
    if (!theLink->findContact(10002, 0xFFFFFFFF)) return false;
    g_pMainRoom->Openers().viewPerson(10002, g_pMainRoom);
    auto* view = dynamic_cast<CViewPersonDlg*>(theLink->findWindow(NW_VIEW_PERSON, 10002, 0));
    if (!view) return true;
    Click(view, IDC_PROFILE_FOURTH);
    // "自定义声音" opens the sound's controls.
    if (view->m_custom.IsDlgButtonChecked(IDC_CUSTOM_SOUND_ON) != BST_CHECKED)
      Click(&view->m_custom, IDC_CUSTOM_SOUND_ON);
    TypeInto(&view->m_custom, IDC_CUSTOM_FILE, sound.c_str());
    // Switched on just before the click, so that sounds played earlier in the session leave no
    // file in the folder.
    EXPECT_TRUE(plat::media::SetSoundBackend("wav:" + sounds));
    Click(&view->m_custom, IDC_CUSTOM_PLAY);
    // Played to its end before the click returned.
    files = played();
    // Measured only when there is exactly one file. With none or several `written` stays 0, and
    // the check of the count below reports it.
    if (files.size() == 1) written = std::filesystem::file_size(files[0]) - 44;
    plat::media::SetSoundBackend("null");
    Click(view, IDCANCEL);
    return true;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut());
  ASSERT_EQ(1u, files.size());
  // Equal lengths mean the sound went out whole, neither cut short by the return of the click nor
  // played twice into the file.
  EXPECT_EQ(wanted, written);
}

}  // namespace
