// The give-money dialog end to end: the client signed in as 10001 against
// the IM server double, another client (testing/imclient) as 10002. The
// amount checks stop in the dialog; a transfer leaves as one request with
// the password's digest, and both sides hear of it.
#include "client/dialogs/SendMoneyDlg.h"

#include <QProcess>

#include "client/app/tests/TalvoFixture.h"
#include "client/dialogs/tests/MainRoomWorld.h"
#include "client/mainwnd/tests/SessionWatch.h"

namespace {

using dialogs_test::CloseNoticeBoxes;
using talvo_test::SessionWatch;
using testing_support::WaitFor;

// Loopback address of the server double; the test and the second client must use the same one, or
// phase 1 never sees two log-ins.
constexpr const char* kServer = "127.0.59.1";
const char kCaption[] = "赠送虚拟币";

// testing/imclient as its own process; what it printed so far.
class OtherClient {
 public:
  // Returns without waiting for the process to come up; the test learns that the client is ready
  // from the server's count of log-ins. The arguments go as a list, so no shell quoting is
  // involved.
  OtherClient(uint32_t uin, const std::string& password, const std::string& dataDir) {
    const std::string program = QCoreApplication::applicationDirPath().toStdString() + "/imclient";
    m_process.start(QString::fromStdString(program),
                    {"--server", QString::fromStdString(std::string(kServer) + ":8000"), "--uin",
                     QString::number(uin), "--password", QString::fromStdString(password), "--data",
                     QString::fromStdString(dataDir)});
  }
  // The client is still running when the test ends, so it is killed and given up to five seconds
  // to go before QProcess is destroyed.
  ~OtherClient() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  // Each read takes only the output that is new since the last one, so it is appended: a search
  // still matches a line that arrived in two pieces.
  const std::string& Printed() {
    m_printed += m_process.readAllStandardOutput().toStdString();
    return m_printed;
  }

 private:
  QProcess m_process;
  std::string m_printed;
};

// The request body as the client writes it: receiver, amount (big-endian)
// and the digest text with its length and NUL.
imserver::Bytes MoneyBody(uint32_t receiver, uint32_t amount, const std::string& digest) {
  imserver::Bytes b;
  for (uint32_t v : {receiver, amount}) {
    // Highest byte first: 10002 is written as 00 00 27 12 and 500 as 00 00 01 F4.
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  }
  b.push_back(0);
  // The count includes the closing NUL, so a digest of 32 characters is announced as 33.
  b.push_back(static_cast<uint8_t>(digest.size() + 1));
  b.insert(b.end(), digest.begin(), digest.end());
  b.push_back(0);
  return b;
}

class SendMoneyDlgTest : public talvo_test::TalvoFixture {
 protected:
  // The dialog opened as the main window opens it, for 10002 with `balance`.
  static CWnd* Open(ULONGLONG balance) {
    // The balance goes in through the main room because ShowSendMoneyDialog takes only the
    // receiver. The window is then found by its title, so an earlier dialog has to be closed first
    // or the search could return that one.
    g_pMainRoom->balance = balance;
    g_pMainRoom->ShowSendMoneyDialog(10002, "demo2");
    HWND h = ::FindWindow(nullptr, kCaption);
    return h ? CWnd::FromHandle(h) : nullptr;
  }
  // The person types the amount and the password into their boxes and
  // clicks OK.
  static void Give(CWnd* dlg, const char* amount, const char* password) {
    const std::pair<UINT, const char*> boxes[] = {{IDC_MONEY_AMOUNT, amount}, {IDC_MONEY_PASSWORD, password}};
    for (const auto& [id, text] : boxes) {
      ASSERT_EQ("", plat::ui::UserFocus(dlg, static_cast<int>(id))) << id;
      // The box is emptied before typing, so an empty `text` leaves it empty and text already
      // there does not run into the new amount.
      ASSERT_EQ("", plat::ui::UserKey(dlg, (std::string("{Ctrl+A}{Backspace}") + text).c_str())) << id;
    }
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK)) << "IDOK";
  }
  static std::string Text(CWnd* dlg, UINT id) {
    CString s;
    dlg->GetDlgItemText(id, s);
    return s.str();
  }
};

// InitInstance runs the whole session, so the script lives in the watch's callback as a state
// machine. It is polled again and again: false means wait for the next poll, true ends the script,
// and `phase` remembers the step. The callback mostly collects what it saw, and the expectations
// are checked after the session has ended.
TEST_F(SendMoneyDlgTest, ChecksTheAmountThenSendsOneTransferAndBothSidesHearOfIt) {
  StartWorld(kServer);
  imserver::Account me(10001, "demo1", "one");
  // Exactly the amount of the second transfer, so the balance must end at zero.
  me.balance = 500;
  server_->AddAccount(me);
  LoadSkinAndResources();
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  // Both answers must be queued before InitInstance, in the order in which the dialogs appear.
  answers.QueueDialog([](CDialog*) {});  // the session frame runs
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });

  std::unique_ptr<OtherClient> other;
  int phase = 0;
  struct Refusal {
    ULONGLONG balance;
    const char* amount;
    std::string notice;
  };
  // 501 is one more than the balance. 4294967296 is 2^32, one more than the request's four-byte
  // amount can hold; its balance of 5000000000 keeps the "more than you own" check from refusing
  // it first.
  const Refusal refusals[] = {
      {500, "0", "赠与金额不能等于0!"},
      {500, "", "赠与金额不能等于0!"},
      {500, "501", "赠与金额不能大于你拥有的虚拟币"},
      {5000000000ull, "4294967296", "赠与金额过大!"},
  };
  std::vector<std::string> refusalNotices;
  bool refusalsStayedOpen = true;
  std::vector<std::string> wrongPasswordNotices, givenNotices;
  std::string shown[3];
  SessionWatch watch(app, [&] {
    if (!g_pMainRoom) return false;
    switch (phase) {
      case 0:
        if (g_pMainRoom->ownUser.status != STATUS_ONLINE || RequestsOf(imserver::kGetMyInfo).empty()) return false;
        other = std::make_unique<OtherClient>(10002, "demo2", scratch_ + "/other");
        phase = 1;
        return false;
      case 1: {
        // The receiver must be signed in before any transfer, as the last phase waits for it to
        // print the news.
        if (server_->LoggedIn().size() != 2) return false;
        for (const Refusal& r : refusals) {
          CWnd* dlg = Open(r.balance);
          if (!dlg) {
            ADD_FAILURE() << "no dialog";
            return true;
          }
          Give(dlg, r.amount, "demo1");
          refusalsStayedOpen = refusalsStayedOpen && dlg->IsWindow();
          for (const std::string& t : CloseNoticeBoxes()) refusalNotices.push_back(t);
          // Closed before the next round, so that Open finds the new dialog by its title.
          dlg->DestroyWindow();
        }
        // A transfer with no password at all still goes, as the digest of
        // nothing; the server refuses it.
        CWnd* dlg = Open(500);
        CString caption;
        dlg->GetWindowText(caption);
        shown[0] = caption.str();
        shown[1] = Text(dlg, IDC_MONEY_BALANCE);
        shown[2] = Text(dlg, IDC_MONEY_RECEIVER);
        Give(dlg, "1", "");
        // The server's answer can arrive only after the callback returns, so the next phase picks
        // it up.
        phase = 2;
        return false;
      }
      case 2: {
        // Exactly one request also proves that the four refused amounts sent nothing: any extra
        // one would keep this phase waiting until the watch times out.
        if (RequestsOf(imserver::kSendMoney).size() != 1 || CMsgDlg::LiveCount() == 0) return false;
        wrongPasswordNotices = CloseNoticeBoxes();
        CWnd* dlg = Open(500);
        // Filled directly for the picture only; Give clears both boxes and types them again.
        dlg->SetDlgItemText(IDC_MONEY_AMOUNT, "500");
        dlg->SetDlgItemText(IDC_MONEY_PASSWORD, "demo1");
        dialogs_test::RenderDialog(dlg, "send-money.png");
        Give(dlg, "500", "demo1");
        phase = 3;
        return false;
      }
      default: {
        if (RequestsOf(imserver::kSendMoney).size() != 2 || CMsgDlg::LiveCount() == 0) return false;
        // The other process prints in its own time, so its line is awaited along with the notice
        // box.
        if (other->Printed().find("onRecvMoney") == std::string::npos) return false;
        givenNotices = CloseNoticeBoxes();
        return true;
      }
    }
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  // On a timeout the phase number tells which step never came about.
  ASSERT_FALSE(watch.timedOut()) << "phase " << phase;

  std::vector<std::string> expectedRefusals;
  for (const Refusal& r : refusals) expectedRefusals.push_back(r.notice);
  // Comparing whole lists checks the order too, and that each refusal raised exactly one notice.
  EXPECT_EQ(expectedRefusals, refusalNotices);
  EXPECT_TRUE(refusalsStayedOpen);
  EXPECT_EQ("赠送虚拟币", shown[0]);
  EXPECT_EQ("你现在有500虚拟币", shown[1]);
  EXPECT_EQ("赠与用户demo2(10002)", shown[2]);

  const std::vector<imserver::Request> sent = RequestsOf(imserver::kSendMoney);
  ASSERT_EQ(2u, sent.size());
  const struct {
    uint32_t amount;
    std::string digest;
  } expected[] = {{1, "d41d8cd98f00b204e9800998ecf8427e"}, {500, imserver::ImServerDouble::Digest("demo1")}};
  // Only the start of each body is compared. The size assertion before it keeps the range from
  // running past the end of a short request.
  for (size_t i = 0; i < 2; ++i) {
    const imserver::Bytes body = MoneyBody(10002, expected[i].amount, expected[i].digest);
    ASSERT_GE(sent[i].body.size(), body.size());
    EXPECT_EQ(body, imserver::Bytes(sent[i].body.begin(), sent[i].body.begin() + body.size())) << i;
  }
  EXPECT_EQ(std::vector<std::string>{"wrong transfer password"}, wrongPasswordNotices);
  EXPECT_EQ(std::vector<std::string>{"你向用户10002赠送500虚拟币成功,手续费为0!"}, givenNotices);
  EXPECT_NE(std::string::npos, other->Printed().find("onRecvMoney sender=10001 amount=500 value=500"))
      << other->Printed();
  // 500 - 500 leaves 0, which also shows that the refused transfer of 1 took nothing.
  EXPECT_EQ(0u, server_->Balance(10001));
  EXPECT_EQ(500u, server_->Balance(10002));
  const std::string log = server_->RequestLog();
  const std::string logPath = testing_support::ArtefactPath("dialogs", "send-money-requests.txt");
  if (FILE* f = std::fopen(logPath.c_str(), "w")) {
    std::fwrite(log.data(), 1, log.size(), f);
    std::fclose(f);
  }
}

}  // namespace

namespace {

// 3000000000 does not fit a signed 32-bit integer and would show as -1294967296 if formatted as
// one. The dialog is built directly, with no sign-in, since only its receiver text matters.
TEST_F(SendMoneyDlgTest, AReceiverAbove2147483647IsNamedByItsOwnNumber) {
  StartWorld(nullptr);
  LoadSkinAndResources();
  auto* dlg = new CSendMoneyDlg(500, 0, 3000000000u, CString("demo3"), nullptr);
  ASSERT_NE(nullptr, dlg->GetSafeHwnd());
  EXPECT_EQ("赠与用户demo3(3000000000)", Text(dlg, IDC_MONEY_RECEIVER));
  dlg->DestroyWindow();  // the dialog deletes itself
}

}  // namespace
