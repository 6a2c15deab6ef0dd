// The personal settings and the friend information end to end: the client
// signed in as 10001 to the IM server double opens them as the user would.
#include <string>
#include <vector>

#include "client/app/tests/TalvoFixture.h"
#include "client/core/NuqLink.h"
#include "client/dialogs/SANewDialog.h"
#include "client/dialogs/ViewPersonDlg.h"
#include "client/mainwnd/MainRoomIds.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"

namespace {

using talvo_test::SessionWatch;

// One address per test: ctest runs them side by side.
constexpr const char* kServer = "127.0.53.1";
constexpr const char* kFriendServer = "127.0.53.2";
constexpr const char* kPasswordServer = "127.0.53.3";

class ProfileEndToEndTest : public talvo_test::TalvoFixture {};

void Render(CWnd* wnd, const std::string& file) {
  const std::string path = testing_support::ArtefactPath("dialogs", file);
  ASSERT_FALSE(path.empty());
  EXPECT_TRUE(plat::ui::RenderToPng(wnd, path.c_str())) << file;
}

bool Shown(const plat::ui::RecordingAnswerer& answers, const char* text) {
  for (const auto& box : answers.MessageBoxes())
    if (box.text.str() == text) return true;
  return false;
}

TEST_F(ProfileEndToEndTest, ANewNicknameAndStockFaceReachTheServerAndTheOwnRecordOnAcknowledgement) {
  StartWorld(kServer);
  LoadSkinAndResources();
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  answers.QueueDialog([](CDialog*) {});  // the session frame runs
  answers.QueueDialog([](CDialog* dlg) { talvo_test::SignIn(dlg, "10001", "demo1"); });

  int state = 0;
  CSANewDialog* dlg = nullptr;
  NuqUser stored;
  bool loaded = false;
  std::string okText, cancelText, title;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
    if (RequestsOf(imserver::kGetMyInfo).empty()) return false;
    if (state == 0) {
      g_pMainRoom->SendMessage(WM_COMMAND, ID_PERSONAL_SETTINGS, 0);
      dlg = dynamic_cast<CSANewDialog*>(theLink->findWindow(NW_PERSONAL_SETTINGS, 0, 0));
      if (!dlg) return true;
      CString text;
      dlg->GetDlgItemText(IDOK, text);
      okText = text.str();
      dlg->GetDlgItemText(IDCANCEL, text);
      cancelText = text.str();
      dlg->GetWindowText(text);
      title = text.str();
      // A second opening while one is open makes none.
      g_pMainRoom->SendMessage(WM_COMMAND, ID_PERSONAL_SETTINGS, 0);
      dlg->m_basic.SetDlgItemText(IDC_BASIC_NICKNAME, "Neo");
      dlg->m_basic.SendDlgItemMessage(IDC_BASIC_FACE, CB_SETCURSEL, 5, 0);
      Render(dlg, "personal-settings.png");
      dlg->SendMessage(WM_COMMAND, IDOK, 0);
      state = 1;
      return false;
    }
    if (state == 1) {
      if (!Shown(answers, "更改用户资料成功")) return false;
      loaded = LoadMyInfoRecord(stored);
      dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
      return true;
    }
    return true;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut());

  EXPECT_EQ("修改", okText);
  EXPECT_EQ("退出", cancelText);
  EXPECT_EQ("个人设置", title);
  const auto updates = RequestsOf(imserver::kUpdateMyInfo);
  ASSERT_EQ(1u, updates.size());
  EXPECT_NE(std::string::npos, updates[0].fields.find("face=5 nickname=Neo ")) << updates[0].fields;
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
  answers.QueueDialog([](CDialog* dlg) { talvo_test::SignIn(dlg, "10001", "demo1"); });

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
      contact->flags = 0x10 | 0x02;
      contact->soundFiles[0] = "a.wav";
      g_pMainRoom->Openers().viewPerson(10002, g_pMainRoom);
      auto* view = dynamic_cast<CViewPersonDlg*>(theLink->findWindow(NW_VIEW_PERSON, 10002, 0));
      if (!view) return true;
      CString text;
      view->GetDlgItemText(IDOK, text);
      okOnPage0 = text.str();
      Render(view, "friend-information.png");
      view->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROFILE_FOURTH, BN_CLICKED), 0);
      view->GetDlgItemText(IDOK, text);
      okOnPage3 = text.str();
      Render(view, "friend-information-settings.png");
      // Custom sounds off: bit 4 goes, the files stay.
      view->m_custom.CheckDlgButton(IDC_CUSTOM_SOUND_ON, BST_UNCHECKED);
      infoRequestsBefore = RequestsOf(imserver::kGetUserInfo).size();
      view->SendMessage(WM_COMMAND, IDOK, 0);
      RecordList<NuqContact> records;
      if (LoadContactRecords(records)) {
        for (const auto& c : records)
          if (c->uin == 10002) {
            flagsAfter = c->flags;
            soundAfter = c->soundFiles[0];
          }
      }
      view->SendMessage(WM_COMMAND, IDCANCEL, 0);
      state = 1;
      return false;
    }
    infoRequestsAfter = RequestsOf(imserver::kGetUserInfo).size();
    return true;
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  ASSERT_FALSE(watch.timedOut());

  EXPECT_EQ("更新", okOnPage0);
  EXPECT_EQ("修改", okOnPage3);
  EXPECT_EQ(infoRequestsBefore, infoRequestsAfter);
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
  answers.QueueDialog([](CDialog* dlg) { talvo_test::SignIn(dlg, "10001", "demo1"); });

  int state = 0;
  CSANewDialog* dlg = nullptr;
  size_t updatesAfterWrongOld = 99;
  bool wrongOldShown = false;
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom || g_pMainRoom->ownUser.status != STATUS_ONLINE) return false;
    if (RequestsOf(imserver::kGetMyInfo).empty()) return false;
    if (state == 0) {
      g_pMainRoom->SendMessage(WM_COMMAND, ID_PERSONAL_SETTINGS, 0);
      dlg = dynamic_cast<CSANewDialog*>(theLink->findWindow(NW_PERSONAL_SETTINGS, 0, 0));
      if (!dlg) return true;
      dlg->m_basic.SetDlgItemText(IDC_BASIC_NICKNAME, "Changed");
      dlg->SendMessage(WM_COMMAND, MAKEWPARAM(IDC_PROFILE_FOURTH, BN_CLICKED), 0);
      CModifyAuthDlg& auth = dlg->m_auth;
      auth.CheckDlgButton(IDC_AUTH_CHANGE, BST_CHECKED);
      auth.SendMessage(WM_COMMAND, MAKEWPARAM(IDC_AUTH_CHANGE, BN_CLICKED), 0);
      auth.SetDlgItemText(IDC_AUTH_OLD, "wrong");
      auth.SetDlgItemText(IDC_AUTH_NEW, "fresh");
      auth.SetDlgItemText(IDC_AUTH_CONFIRM, "fresh");
      Render(dlg, "personal-settings-security.png");
      dlg->SendMessage(WM_COMMAND, IDOK, 0);
      wrongOldShown = Shown(answers, "密码错误");
      updatesAfterWrongOld = RequestsOf(imserver::kUpdateMyInfo).size();
      // Trailing and leading spaces of the new password and its confirmation go.
      auth.SetDlgItemText(IDC_AUTH_OLD, "demo1");
      auth.SetDlgItemText(IDC_AUTH_NEW, "fresh ");
      auth.SetDlgItemText(IDC_AUTH_CONFIRM, " fresh");
      dlg->SendMessage(WM_COMMAND, IDOK, 0);
      state = 1;
      return false;
    }
    if (!Shown(answers, "更改用户资料成功")) return false;
    dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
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
  ASSERT_TRUE(server_->FindAccount(10001, &account));
  EXPECT_EQ(imserver::ImServerDouble::Digest("fresh"), account.digest);
}

}  // namespace
