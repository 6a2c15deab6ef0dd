// The sign-up wizard: the basic page's checks on their own, then the whole
// path headless through the client's frame and main window against the IM
// server double: the log-in dialog's "免费注册", the wizard, the request, the
// outcome on the submission page and the first log-in of the new account.
#include <gtest/gtest.h>

#include <QImage>
#include <arpa/inet.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/app/tests/ResendClock.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/core/AccountList.h"
#include "client/core/MD5.h"
#include "client/core/UdpSession.h"
#include "client/core/UserDB.h"
#include "client/dialogs/LoginDlg.h"
#include "client/dialogs/RegWizardDlg.h"
#include "client/mainwnd/HostLookup.h"
#include "client/mainwnd/HostServices.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/tests/SessionWatch.h"
#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using talvo_test::LetTheFrameRun;
using talvo_test::SessionWatch;

namespace {

// Eight Chinese characters: 16 bytes in the program's text.
const char kNick8[] = "一二三四五六七八";
const char kNick9[] = "一二三四五六七八九";

std::string ItemText(CWnd* page, int id) {
  CString text;
  page->GetDlgItemText(id, text);
  return text.str();
}

struct Form {
  const char* nickname;
  const char* age;
  int gender;
  const char* password;
  const char* repeat;
};

// Fills the basic page as a person does: each box typed into, each list
// chosen with the keys (the place lists come from their files).
void TypeForm(CDialog* page, const Form& f) {
  for (auto [id, text] : {std::pair<int, const char*>{IDC_REG_NICKNAME, f.nickname}, {IDC_REG_AGE, f.age},
                          {IDC_REG_PASSWORD, f.password}, {IDC_REG_PASSWORD2, f.repeat}}) {
    ASSERT_EQ(plat::ui::UserFocus(page, id), "") << id;
    EXPECT_EQ(plat::ui::UserKey(page, "{Ctrl+A}{Backspace}"), "");
    EXPECT_EQ(plat::ui::UserKey(page, text), "") << id;
  }
  for (auto [id, index] : {std::pair<int, int>{IDC_REG_GENDER, f.gender}, {IDC_REG_COUNTRY, 0},
                           {IDC_REG_PROVINCE, 0}, {IDC_REG_CITY, 0}}) {
    ASSERT_EQ(plat::ui::UserFocus(page, id), "") << id;
    // The first entry, then down the list to the one wanted.
    EXPECT_EQ(plat::ui::UserKey(page, "{Home}"), "");
    for (int i = 0; i < index; ++i) EXPECT_EQ(plat::ui::UserKey(page, "{Down}"), "");
    EXPECT_EQ(static_cast<CComboBox*>(page->GetDlgItem(id))->GetCurSel(), index) << id;
  }
}

// A person's click on a button of the wizard.
void Press(CDialog* dlg, int id, bool twice = false) {
  EXPECT_EQ(plat::ui::UserClickItem(dlg, id, false, twice), "") << id;
}

// Texts of the program are GBK; failures read better in UTF-8.
std::string Utf8(const std::string& gbk) {
  std::string out;
  return plat::GbkToUtf8(gbk, out) ? out : gbk;
}

class RegWizardTest : public talvo_test::TalvoFixture {
 protected:
  void TearDown() override {
    CHostLookup::SetResolver(nullptr);
    plat::SetProgramFolder("");
    TalvoFixture::TearDown();
  }
  // A program folder of our own (its config\ too, for partner.cfg).
  void UseProgramFolder() {
    talvo_test::BuildProgramFolder(scratch_ + "/prog", {"config"});
    std::filesystem::create_directories(scratch_ + "/prog/config");
    plat::SetProgramFolder(scratch_ + "/prog");
  }
  void WritePartner(const std::string& body) {
    std::ofstream(scratch_ + "/prog/config/partner.cfg") << body;
  }
};

// The sign-up server's name resolves to the double; any other to nothing.
std::string g_serverIp;
int TestResolver(const std::string& host, std::vector<DWORD>& out) {
  if (host != "im.signup.test") return 1;
  out.push_back(static_cast<DWORD>(::inet_addr(g_serverIp.c_str())));
  return 0;
}

void Render(CWnd* wnd, const char* name) {
  const QImage image = plat::ui::RenderToImage(wnd);
  ASSERT_FALSE(image.isNull()) << name;
  EXPECT_TRUE(image.save(QString::fromStdString(testing_support::ArtefactPath("signup", name)))) << name;
}

}  // namespace

TEST_F(RegWizardTest, BasicPageChecksInOrder) {
  StartWorld(nullptr);
  UseProgramFolder();
  LoadSkinAndResources();
  CTalvoApp app;
  app.m_strPath = plat::ProgramFolder() + "\\";
  CRegWizardDlg::RegisterResources();
  CDialog host;
  ASSERT_TRUE(host.Create(IDD_REG_WIZARD, nullptr));
  CRegBasicDlg page;
  ASSERT_TRUE(page.Create(IDD_REG_BASIC, &host));
  host.ShowWindow(SW_SHOW);
  page.ShowWindow(SW_SHOW);

  const std::string password25 = "abcdefghij0123456789KLMNO";
  struct Row {
    Form form;
    const char* refusal;  // null: accepted
  } rows[] = {
      {{kNick8, "20", 1, "secret1", "secret1"}, nullptr},
      {{kNick9, "20", 1, "secret1", "secret1"}, "用户名太长"},
      {{"nick", "20", 1, "AbCdEf", "AbCdEf"}, "密码过于简单"},
      {{"nick", "20", 1, "123456", "123456"}, "密码过于简单"},
      {{"", "20", 1, "123456", "123456"}, "基本资料中的信息必须填写"},
      {{"nick", "", 1, "secret1", "secret1"}, "基本资料中的信息必须填写"},
      {{"nick", "20", 1, "12345", "12345"}, "密码要多于6位"},
      {{"nick", "20", 1, "654321", "654321"}, nullptr},
      {{"samesame", "20", 1, "samesame", "samesame"}, "密码不能和昵称一样"},
      {{"SameSame", "20", 1, "samesame", "samesame"}, nullptr},
      {{"nick", "20", 0, "secret1", "secret1"}, "基本资料中的信息必须填写"},
      // The gender check follows the password checks.
      {{"nick", "20", 0, "abcdef", "abcdef"}, "密码过于简单"},
      {{"nick", "20", 1, "secret1", "secret2"}, "密码不匹配"},
      {{"nick", "300", 1, "secret1", "secret1"}, nullptr},
      {{"nick", "20", 1, password25.c_str(), password25.c_str()}, nullptr},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(Utf8(row.form.nickname) + "/" + row.form.password);
    plat::ui::RecordingAnswerer answers;
    page.m_bDone = FALSE;
    TypeForm(&page, row.form);
    const int result = page.CheckData();
    const auto boxes = answers.MessageBoxes();
    if (!row.refusal) {
      EXPECT_EQ(result, 0);
      EXPECT_TRUE(page.m_bDone);
      EXPECT_TRUE(boxes.empty());
      continue;
    }
    EXPECT_EQ(result, -1);
    EXPECT_FALSE(page.m_bDone);
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(Utf8(boxes[0].text.str()), Utf8(row.refusal));
    EXPECT_EQ(Utf8(boxes[0].caption.str()), Utf8("错误"));
    EXPECT_EQ(boxes[0].type & 0xF, static_cast<UINT>(MB_OK));
  }
  // The last accepted rows: the digest covers the first 20 characters only.
  EXPECT_EQ(page.m_strDigest, ::imserver::ImServerDouble::Digest(password25.substr(0, 20)));
  EXPECT_EQ(page.m_strDigest.size(), 32u);
  TypeForm(&page, {"nick", "300", 1, "secret1", "secret1"});
  ASSERT_EQ(page.CheckData(), 0);
  EXPECT_EQ(page.m_nAge, 300);
  EXPECT_EQ(page.m_nAge & 0xFF, 44);
  page.DestroyWindow();
  host.DestroyWindow();
}

namespace {

CRegWizardDlg* AsWizard(CDialog* dlg) { return dynamic_cast<CRegWizardDlg*>(dlg); }

// The log-in dialog's "免费注册".
void QueueSignUpChoice(plat::ui::RecordingAnswerer& answers) {
  answers.QueueDialog([](CDialog* dlg) { Press(dlg, IDC_LOGIN_SIGNUP); });
}

}  // namespace

TEST_F(RegWizardTest, SignUpEndToEndThenLogsInWithTheNewNumber) {
  StartWorld("127.0.57.1");
  g_serverIp = "127.0.57.1";
  CHostLookup::SetResolver(&TestResolver);
  UseProgramFolder();
  WritePartner("[INFO]\nID=17\nNAME=Lumo\n");
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  LetTheFrameRun(answers);
  QueueSignUpChoice(answers);
  CRegWizardDlg* wizard = nullptr;
  std::string title, agreement;
  answers.QueueDialog([&](CDialog* dlg) {
    wizard = AsWizard(dlg);
    ASSERT_NE(wizard, nullptr);
    CString text;
    wizard->GetWindowText(text);
    title = text.str();
    auto* link = dynamic_cast<CQVHyperLink*>(wizard->GetDlgItem(IDC_REG_AGREEMENT));
    ASSERT_NE(link, nullptr);
    agreement = link->GetURL().str();
    EXPECT_FALSE(wizard->GetDlgItem(IDC_REG_PREV)->IsWindowEnabled());
    // The server is named by host; the main window looks it up.
    theLink->options.serverHost = "im.signup.test";
    TypeForm(&wizard->BasicPage(), {kNick8, "300", 1, "secret99", "secret99"});
    Render(wizard, "basic-page.png");
    // Twice, as an impatient user would.
    Press(wizard, IDC_REG_NEXT, true);
  });
  int phase = 0;
  std::string detail, nextText;
  bool cancelEnabled = true;
  SessionWatch watch(app, [&] {
    switch (phase) {
      case 0: {
        if (!wizard || !wizard->m_bFinished) return false;
        CRegFinishDlg& page = wizard->FinishPage();
        detail = ItemText(&page, IDC_REG_DETAIL);
        nextText = ItemText(wizard, IDC_REG_NEXT);
        cancelEnabled = wizard->GetDlgItem(IDCANCEL)->IsWindowEnabled();
        EXPECT_EQ(ItemText(&page, IDC_REG_STATUS), "完成");
        EXPECT_FALSE(page.Animating());
        Render(wizard, "submission-done.png");
        Press(wizard, IDC_REG_NEXT);
        wizard = nullptr;
        phase = 1;
        return false;
      }
      case 1: {
        const auto in = server_->LoggedIn();
        return std::find(in.begin(), in.end(), 20001u) != in.end();
      }
    }
    return false;
  }, 90000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  EXPECT_FALSE(watch.timedOut()) << "phase " << phase << "\n" << server_->RequestLog();
  std::ofstream(testing_support::ArtefactPath("signup", "requests-success.txt")) << server_->RequestLog();

  EXPECT_EQ(Utf8(title), Utf8("注册(合作伙伴Lumo)"));
  EXPECT_EQ(agreement, "http://" + hostsvc::ServiceHost() + "/coowork/index-3.htm");
  EXPECT_EQ(Utf8(detail), Utf8("您的ID号是20001，按完成以完成注册。"));
  EXPECT_EQ(Utf8(nextText), Utf8("完成"));
  EXPECT_FALSE(cancelEnabled);

  const auto signUps = RequestsOf(imserver::kNewUserRequest);
  ASSERT_EQ(signUps.size(), 1u) << server_->RequestLog();
  EXPECT_FALSE(signUps[0].enciphered);
  // Digest, referrer, the version number, the machine id, the partner id,
  // built here from the request table rather than the client's writer.
  const std::string digest = imserver::ImServerDouble::Digest("secret99");
  imserver::Bytes expected = {0x00, 0x21};
  expected.insert(expected.end(), digest.begin(), digest.end());
  expected.push_back(0);
  for (int i = 0; i < 4; ++i) expected.push_back(0);  // referrer
  const DWORD version = UdpSession::versionNumber(app.Version().c_str());
  for (int shift : {24, 16, 8, 0}) expected.push_back(static_cast<uint8_t>(version >> shift));
  for (DWORD half : {app.m_machineId[0], app.m_machineId[1]})
    for (int shift : {0, 8, 16, 24}) expected.push_back(static_cast<uint8_t>(half >> shift));
  for (uint8_t b : {0, 0, 0, 17}) expected.push_back(b);
  ASSERT_GE(signUps[0].body.size(), expected.size());
  EXPECT_EQ(imserver::Bytes(signUps[0].body.begin(), signUps[0].body.begin() + static_cast<long>(expected.size())),
            expected);
  EXPECT_NE(signUps[0].fields.find("partner=17"), std::string::npos);

  // The new account is first on this computer, its records saved.
  std::vector<uint32_t> accounts;
  LoadRecentAccounts(accounts);
  ASSERT_FALSE(accounts.empty());
  EXPECT_EQ(accounts.front(), 20001u);
  SetDataFolder((root_ + "/20001/").c_str());
  NuqUser me;
  ASSERT_TRUE(LoadMyInfoRecord(me));
  EXPECT_EQ(me.uin, 20001u);
  EXPECT_EQ(me.passwordDigest, digest);
  EXPECT_EQ(me.nickname, std::string(kNick8));
  EXPECT_EQ(me.age, 44);
  EXPECT_EQ(me.gender, 1);
  EXPECT_EQ(me.homepage, "http://");
  NuqOption options;
  EXPECT_TRUE(LoadOptionRecord(options));
  const auto logins = RequestsOf(imserver::kLogin);
  ASSERT_FALSE(logins.empty());
  EXPECT_EQ(logins.back().uin, 20001u);
  EXPECT_EQ(imserver::Bytes(logins.back().body.begin(), logins.back().body.begin() + 35), LoginBodyStart("secret99"));
}
// Refusals, an unknown host and a server that never answers, one wizard
// after the other in one session: each ends on the submission page with the
// reason, and the face animation of each run goes on from where the one
// before stopped. The silent server is given up only after every resend.
TEST_F(RegWizardTest, FailuresShowTheirReasonAndTheAnimationCarriesOn) {
  StartWorld("127.0.57.2");
  g_serverIp = "127.0.57.2";
  CHostLookup::SetResolver(&TestResolver);
  UseProgramFolder();  // no partner.cfg
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  struct Case {
    const char* host;
    bool answer;
    uint16_t refusal;
    std::string expected;
  };
  std::vector<Case> cases = {
      {"im.signup.test", true, 1, ""},
      {"im.signup.test", true, 3, "服务器错误，请稍侯重试"},
      {"nowhere.signup.test", true, 0, "超时，请重试或返回"},
      {"im.signup.test", false, 0, "超时，请重试或返回"},
  };
  LetTheFrameRun(answers);
  CRegWizardDlg* wizard = nullptr;
  size_t run = 0;
  std::vector<std::string> details, statuses;
  std::vector<int> facesAtStart, facesAtEnd;
  unsigned silentArrivals = 0;
  // The silent server's resends expire on the test clock.
  std::unique_ptr<talvo_test::ResendClock> clock;
  for (size_t i = 0; i < cases.size(); ++i) {
    QueueSignUpChoice(answers);
    answers.QueueDialog([&, i](CDialog* dlg) {
      wizard = AsWizard(dlg);
      ASSERT_NE(wizard, nullptr);
      imserver::Switches s;
      s.answerNewUser = cases[i].answer;
      s.newUserRefusal = cases[i].refusal;
      server_->SetSwitches(s);
      theLink->options.serverHost = cases[i].host;
      facesAtStart.push_back(CRegFinishDlg::NextFace());
      TypeForm(&wizard->BasicPage(), {"nick", "30", 2, "secret99", "secret99"});
      Press(wizard, IDC_REG_NEXT);
    });
  }
  // The last prompt is cancelled: the session ends.
  answers.QueueDialog([](CDialog* dlg) { dlg->EndDialog(IDCANCEL); });
  SessionWatch watch(app, [&] {
    if (!wizard) return run == cases.size();
    CRegFinishDlg& page = wizard->FinishPage();
    if (ItemText(&page, IDC_REG_STATUS) != "失败") {
      // Only once the request is out: the server detection before it times
      // its answers on the tick and would wait for a clock that stands.
      if (!cases[run].answer && !clock && wizard->RequestSeq() != 0) {
        clock = std::make_unique<talvo_test::ResendClock>([] {
          if (g_pMainRoom) g_pMainRoom->SendMessage(WM_TIMER, TIMER_RESEND, 0);
        });
      }
      if (clock) clock->Step();
      return false;
    }
    clock.reset();
    statuses.push_back(ItemText(&page, IDC_REG_STATUS));
    details.push_back(ItemText(&page, IDC_REG_DETAIL));
    EXPECT_FALSE(page.Animating());
    EXPECT_FALSE(wizard->GetDlgItem(IDC_REG_NEXT)->IsWindowEnabled());
    facesAtEnd.push_back(CRegFinishDlg::NextFace());
    if (run == 0) Render(wizard, "submission-outdated.png");
    if (!cases[run].answer) {
      silentArrivals = server_->Arrivals(static_cast<uint16_t>(wizard->RequestSeq()));
      Render(wizard, "submission-timeout.png");
    }
    Press(wizard, IDCANCEL);
    wizard = nullptr;
    ++run;
    return false;
  }, 150000);
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  clock.reset();
  EXPECT_FALSE(watch.timedOut()) << "run " << run << "\n" << server_->RequestLog();
  std::ofstream(testing_support::ArtefactPath("signup", "requests-failures.txt")) << server_->RequestLog();

  ASSERT_EQ(details.size(), cases.size());
  cases[0].expected = std::string("Xolva已经升级,请到http://") + hostsvc::ServiceHost() + "下载!";
  for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(Utf8(details[i]), Utf8(cases[i].expected)) << i;
  for (size_t i = 1; i < cases.size(); ++i) EXPECT_EQ(facesAtStart[i], facesAtEnd[i - 1]) << i;
  EXPECT_EQ(silentArrivals, 1 + SEND_MAX_RESENDS);
  for (const imserver::Request& r : RequestsOf(imserver::kNewUserRequest))
    EXPECT_NE(r.fields.find("partner=0"), std::string::npos) << r.fields;
  // No account number was taken over.
  std::vector<uint32_t> accounts;
  LoadRecentAccounts(accounts);
  EXPECT_TRUE(accounts.empty());
}
