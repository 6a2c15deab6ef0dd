// The login against the main-server double on loopback: the request's bytes,
// every result code and what it leaves behind, repeats, a server that is not
// there; the server timing with injected latencies.
#include "game/lobby/ImLoginDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QTimer>
#include <algorithm>
#include <array>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ImMessage.h"
#include "game/lobby/LudoraDlg.h"
#include "platform/sys/Process.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/net/LatencyProbe.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WinConst.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

// 10001 is 0x2711, which the request carries low byte first as 11 27 00 00.
constexpr uint32_t kUin = 10001;
// 33 characters: the request carries the first 32.
constexpr char kPassword[] = "0123456789abcdef0123456789abcdefX";
// Eight different bytes, so a shifted or reversed copy in the request would be noticed.
constexpr BYTE kMachineId[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};
constexpr uint32_t kKey = 0x5A5A1234;

// The IM client's main window: records each document it is handed.
class ImWindow : public CWnd {
 public:
  ImWindow() {
    OnMessage(WM_COPYDATA, [this](WPARAM, LPARAM l) -> LRESULT {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      // The text is copied here because the pointer in a WM_COPYDATA message is valid only while
      // the message is handled. Reading it as a C string needs the sender to include the
      // terminating NUL.
      documents.emplace_back(static_cast<const char*>(cds->lpData));
      sizes.push_back(cds->cbData);
      // A non-zero answer tells the sender that the document was taken.
      return 1;
    });
  }
  std::vector<std::string> documents;
  std::vector<DWORD> sizes;
};

class RecordingTree : public ILoginAreaTree {
 public:
  void SetAreaName(const std::string& name) override { calls.push_back("set " + name); }
  void ApplyAreaName() override { calls.push_back("apply"); }
  // Both methods write to one list, so a test can compare the order of the calls as well as their
  // arguments.
  std::vector<std::string> calls;
};

class MainWindow : public ILoginMainWindow {
 public:
  CWnd* LoginWindow() override { return &window; }
  // Null until a test calls WithBridge, which is how the login runs without an IM client.
  CImMessage* ImBridge() override { return bridge.get(); }
  ILoginAreaTree* AreaTree() override { return &tree; }
  void SetPassword(const std::string& p) override { password = p; }
  CWnd window;
  std::unique_ptr<CImMessage> bridge;
  RecordingTree tree;
  std::string password;
};

class LoginNoticeProcessor : public CMessageProcessor {
 public:
  BOOL OnMessage(msg_header* msg, int, int, int) override {
    ids.push_back(msg->id);
    // Notes the id and returns FALSE, so it does not claim the message for itself.
    return FALSE;
  }
  std::vector<WORD> ids;
};

class ImLoginDlgTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    // The skin is a member and was built before SetUp ran, so it has to read its list again now
    // that the folders are set.
    skin_.Load();
    connection_ = std::make_unique<CCharServerConnection>();
    // The connection supplies the machine id that the request carries at bytes 49 to 56.
    connection_->SetMacAddress(kMachineId);
    accounts_ = std::make_shared<gameserver::AccountStore>();
    gameserver::Account a;
    a.uin = kUin;
    // The account stores the first 32 characters, since that is all of the password the request
    // can carry.
    a.password = std::string(kPassword).substr(0, 32);
    a.nickname = "小明";
    a.loginKey = kKey;
    accounts_->Add(a);
    // The window needs a handle before the login, which sets its title and reports the handle to
    // the IM client.
    ASSERT_TRUE(main_.window.CreateEx(0, nullptr, "lobby", WS_OVERLAPPED, CRect(0, 0, 200, 100), nullptr, 0));
  }
  // The server stops first, then the windows go, then the connection, and the scratch folder last.
  // Some tests start no double or create no IM window, hence the two checks.
  void TearDown() override {
    if (double_) double_->Stop();
    if (im_.m_hWnd) im_.DestroyWindow();
    main_.window.DestroyWindow();
    connection_.reset();
    LobbyScratch::TearDown();
  }

  // A double at `ip` named by the server list as "中国电信" (after a line
  // that is not).
  void StartDouble(const char* ip) {
    double_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    // This ASSERT leaves the helper and not the test, so the callers wrap StartDouble in
    // ASSERT_NO_FATAL_FAILURE.
    ASSERT_TRUE(double_->Start(ip));
    ServerList(ip);
  }
  // The first entry names an address where no double is started, so a login that just took the
  // first line would not reach the server.
  void ServerList(const char* ip) {
    Write("lobby/serverlist.ini", std::string("[ServerList]\r\nServer_Name_0=网通\r\nServer_Address_0=127.0.0.250\r\n") +
                                      "Server_Name_1=中国电信\r\nServer_Address_1=" + ip + "\r\n");
  }
  // Sets what the server answers: the scripted results one per login request, then `then` for the
  // requests after them. {10, 10} followed by 0 means two repeats and then a success.
  void Script(std::vector<uint8_t> results, uint8_t then, uint32_t regional = 0) {
    // Starting from a copy of the stored account keeps its password, nickname and login key. The
    // account must already have been added, as SetUp does.
    gameserver::Account a = *accounts_->Find(kUin);
    a.scriptedResults.assign(results.begin(), results.end());
    a.result = then;
    a.regional = regional;
    accounts_->Add(a);
  }
  void WithBridge() {
    // The window comes first because the bridge is built from its handle.
    ASSERT_TRUE(im_.CreateEx(0, nullptr, "im", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
    main_.bridge = std::make_unique<CImMessage>(im_.GetSafeHwnd());
  }
  INT_PTR RunLogin(CImLoginDlg& dlg) {
    // Video 1, audio 0 and user type 22; these appear in the request at bytes 8, 12 and 16.
    dlg.SetDeviceFlags(1, 0, 22);
    dlg.SetMainWindow(&main_);
    return dlg.DoModal();
  }
  std::string Title() {
    CString t;
    main_.window.GetWindowText(t);
    return std::string(t);
  }

  CHallSkin skin_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> double_;
  MainWindow main_;
  ImWindow im_;
  plat::ui::RecordingAnswerer answers_;
};

// The 80 bytes are: length at 0, message id at 2, user number at 4, video at 8, audio at 12, user
// type at 16, password at 17 to 48, machine id at 49 to 56, lobby version at 57, the expand flag
// at 59 and the expand id at 60 to 79. Numbers of more than one byte go low byte first.
TEST(LoginRequestTest, TheRequestCarriesTheFieldsAtTheirOffsets) {
  LoginRequestValues v;
  v.uin = 10001;
  v.password = kPassword;
  v.video = 1;
  v.audio = 0;
  v.userType = 22;
  std::copy(std::begin(kMachineId), std::end(kMachineId), v.machineId.begin());
  v.lobbyVersion = 7;
  v.expandUse = 0;
  v.expandId = "ignored";
  const std::array<BYTE, 80> r = CImLoginDlg::BuildLoginRequest(v);
  const Bytes expected_head = {80, 0, 0x02, 0x00, 0x11, 0x27, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0};
  EXPECT_EQ(Bytes(r.begin(), r.begin() + 16), expected_head);
  EXPECT_EQ(r[16], 22);
  // The password has 33 characters; the closing "X" does not fit the field and is dropped.
  EXPECT_EQ(std::string(r.begin() + 17, r.begin() + 49), std::string(kPassword).substr(0, 32));
  EXPECT_EQ(Bytes(r.begin() + 49, r.begin() + 57), Bytes(std::begin(kMachineId), std::end(kMachineId)));
  // The version takes two bytes, so 7 becomes 07 00.
  EXPECT_EQ(r[57], 0x07);
  EXPECT_EQ(r[58], 0x00);
  // With the expand flag at 0 the id is left out, although v.expandId holds a text.
  for (int i = 59; i < 80; ++i) EXPECT_EQ(r[i], 0) << i;

  v.password = "abc";
  v.expandUse = 1;
  v.expandId = "EXPAND-ID";
  const std::array<BYTE, 80> s = CImLoginDlg::BuildLoginRequest(v);
  // A short password is filled up with zeros: 3 characters and 29 zeros make the 32 bytes of the
  // field.
  EXPECT_EQ(std::string(s.begin() + 17, s.begin() + 49), std::string("abc") + std::string(29, '\0'));
  EXPECT_EQ(s[59], 1);
  // Nine characters and eleven zeros fill the 20 bytes up to the end of the request.
  EXPECT_EQ(std::string(s.begin() + 60, s.begin() + 80), std::string("EXPAND-ID") + std::string(11, '\0'));
}

// Follows one successful login through all its effects: the bytes the server received, the address
// picked from the list, the notice to registered processors, the player data on the connection,
// the window title and the document sent to the IM client.
TEST_F(ImLoginDlgTest, SuccessSignsInReportsToTheClientAndTellsTheLobby) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.153.11"));
  WithBridge();
  LoginNoticeProcessor notices;
  // Registered before the dialog runs, because the notice is sent during the login.
  connection_->RegisterProcessor(MSG_LOCAL_LOGIN_OK, &notices);
  CImLoginDlg dlg(kUin, kPassword, nullptr);
  EXPECT_EQ(RunLogin(dlg), IDOK);

  // The request as the double received it, against bytes built by hand; the
  // test program is stamped 1.0.0.7.
  const auto frames = double_->FramesOf(MSG_CS_LOGIN);
  // Stops the test when there is no frame, as frames[0] is read below.
  ASSERT_EQ(frames.size(), 1u);
  Bytes expected(80, 0);
  const Bytes head = {80, 0, 0x02, 0x00, 0x11, 0x27, 0, 0, 1, 0, 0, 0, 0, 0, 0, 0, 22};
  std::copy(head.begin(), head.end(), expected.begin());
  const std::string pw = std::string(kPassword).substr(0, 32);
  std::copy(pw.begin(), pw.end(), expected.begin() + 17);
  std::copy(std::begin(kMachineId), std::end(kMachineId), expected.begin() + 49);
  // Only the low version byte is set; the high one stays 0 from the initial fill.
  expected[57] = 7;
  EXPECT_EQ(frames[0].bytes, expected);
  EXPECT_EQ(dlg.GetChosenAddress(), "127.0.153.11") << "the line named 中国电信";
  // Index 1 is the list's second entry, the one StartDouble gave the server's address.
  EXPECT_EQ(connection_->m_serverLines.at(1), "127.0.153.11");

  EXPECT_EQ(notices.ids, std::vector<WORD>{MSG_LOCAL_LOGIN_OK});
  EXPECT_EQ(std::string(connection_->GetOwnPlayer()->m_info.nickname), "小明");
  // The unary plus hands the macro a copy of the value, where the bare member would be bound by
  // reference.
  EXPECT_EQ(+connection_->GetOwnPlayer()->m_info.uin, kUin);
  EXPECT_EQ(connection_->m_loginKey, kKey);
  EXPECT_EQ(Title(), kLobbyTitle);
  // This account is not regional, so the area tree is left alone.
  EXPECT_TRUE(main_.tree.calls.empty());
  // The main window gets the whole 33 characters; the cut to 32 belongs to the request.
  EXPECT_EQ(main_.password, kPassword);
  ASSERT_EQ(im_.documents.size(), 1u);
  CImMessage read;
  read.ParseXml(im_.documents[0].c_str());
  EXPECT_EQ(read.m_nCommand, 1);
  // The first parameter is the lobby window's handle written as a decimal number, which lets the
  // client address that window.
  EXPECT_EQ(read.m_param, std::to_string(reinterpret_cast<uintptr_t>(main_.window.GetSafeHwnd())));
  // The size sent counts the terminating NUL.
  EXPECT_EQ(im_.sizes[0], im_.documents[0].size() + 1);
  EXPECT_TRUE(answers_.MessageBoxes().empty());
}

TEST_F(ImLoginDlgTest, ARegionalAccountNamesTheAreaAndTheTitle) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.153.12"));
  // No scripted results, result 0 for success, and the regional flag set to 1.
  Script({}, 0, 1);
  CImLoginDlg dlg(kUin, kPassword, nullptr);
  EXPECT_EQ(RunLogin(dlg), IDOK);
  EXPECT_EQ(Title(), kRegionalTitle);
  // The name has to be set before it is applied, so the order of the two calls is part of the
  // expectation.
  EXPECT_EQ(main_.tree.calls, (std::vector<std::string>{std::string("set ") + kRegionalTitle, "apply"}));
}

TEST_F(ImLoginDlgTest, RefusalsShowTheirTextAndEndWithCancel) {
  struct Case {
    uint8_t result;
    const char* text;
    bool skinned;  // the skinned base's box has no caption of its own
  };
  const Case cases[] = {
      {1, "玩家已经登录。", true},
      {2, "用户名或密码错误。", true},
      {3, "该帐号被锁定，无法登录。请尝试登录官方网站解除自我锁定，若确定并无自我锁定，请致电联系客服。", false},
      {4, "该帐号被绑定至其他机器，无法登录。", true},
      {7, "该帐号密码输入错误三次后被锁定，无法登录。请于15分钟后重试。", false},
      {9, "您所使用IP地址段已被禁用，请重换IP地址进行登录，给您带来的不便敬请谅解。", true},
  };
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.153.13"));
  // The answerer keeps the boxes of all rounds, so each refusal has to add exactly one to the
  // number seen before.
  size_t seen = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(static_cast<int>(c.result));
    Script({}, c.result);
    CImLoginDlg dlg(kUin, kPassword, nullptr);
    EXPECT_EQ(RunLogin(dlg), IDCANCEL);
    const auto boxes = answers_.MessageBoxes();
    ASSERT_EQ(boxes.size(), seen + 1);
    EXPECT_EQ(std::string(boxes.back().text), c.text);
    // Compares two truth values: the caption must be empty exactly when the box comes from the
    // skinned base.
    EXPECT_EQ(std::string(boxes.back().caption).empty(), c.skinned) << std::string(boxes.back().caption);
    seen = boxes.size();
    EXPECT_EQ(Title(), kLobbyTitle);
    // The socket is closed: the next login connects anew.
    EXPECT_TRUE(WaitFor([&] { return double_->OpenConnections() == 0; }, 5000));
  }
}

// The same result 5 is played twice. Without a bridge the user sees a warning box; with one the
// client gets command 7 instead.
TEST_F(ImLoginDlgTest, AnOldVersionGoesToTheClientOrElseToABox) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.153.14"));
  Script({}, 5);
  {
    CImLoginDlg dlg(kUin, kPassword, nullptr);
    EXPECT_EQ(RunLogin(dlg), IDCANCEL);
    ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
    EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), "版本问题，请您重新登录");
    EXPECT_EQ(std::string(answers_.MessageBoxes()[0].caption), "Xolvane");
    // The mask 0xF0 picks the icon bits out of the box type, leaving the button bits aside.
    EXPECT_EQ(answers_.MessageBoxes()[0].type & 0xF0u, static_cast<UINT>(MB_ICONWARNING));
  }
  WithBridge();
  {
    CImLoginDlg dlg(kUin, kPassword, nullptr);
    EXPECT_EQ(RunLogin(dlg), IDCANCEL);
    // The one box counted here is left from the first half.
    EXPECT_EQ(answers_.MessageBoxes().size(), 1u) << "no second box";
    ASSERT_EQ(im_.documents.size(), 1u);
    CImMessage read;
    read.ParseXml(im_.documents[0].c_str());
    EXPECT_EQ(read.m_nCommand, 7);
    EXPECT_EQ(read.m_param, "");
  }
}

TEST_F(ImLoginDlgTest, AFailureIsShownAndLeftForTheProcessorsAfterTheDialog) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.153.15"));
  Script({}, 6);
  LoginNoticeProcessor later;
  CImLoginDlg dlg(kUin, kPassword, nullptr);
  // Registered once the dialog has registered its own: from the first turn
  // of the wait's loop.
  dlg.SetDeviceFlags(1, 0, 22);
  dlg.SetMainWindow(&main_);
  bool registered = false;
  // The queued call is run by the event loop inside DoModal, after the dialog has registered its
  // own processor. The later processor therefore stands behind the dialog's, and seeing the
  // message proves that the dialog passed it on.
  QMetaObject::invokeMethod(
      QCoreApplication::instance(),
      [&] {
        connection_->RegisterProcessor(MSG_CS_LOGIN_ACK, &later);
        registered = true;
      },
      Qt::QueuedConnection);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Without this check a call that never ran would look like a message that was held back.
  ASSERT_TRUE(registered);
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), kLoginFailedText);
  EXPECT_EQ(later.ids, std::vector<WORD>{MSG_CS_LOGIN_ACK});
}

TEST_F(ImLoginDlgTest, RepeatsLoginAsOftenAsAskedUpToTenTimes) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.153.16"));
  // The server answers 10, 10 and 0, which makes three requests and two counted repeats.
  Script({10, 10}, 0);
  {
    CImLoginDlg dlg(kUin, kPassword, nullptr);
    EXPECT_EQ(RunLogin(dlg), IDOK);
    EXPECT_EQ(double_->FramesOf(MSG_CS_LOGIN).size(), 3u);
    EXPECT_EQ(dlg.GetAttemptCount(), 2u);
    // The repeats ran in the one wait window.
    const auto shown = answers_.Dialogs();
    // One entry for the wait window shows that it stayed open across the repeats.
    EXPECT_EQ(std::count(shown.begin(), shown.end(), IDD_COMMON_WAIT), 1);
    EXPECT_EQ(std::string(connection_->GetOwnPlayer()->m_info.nickname), "小明");
    EXPECT_EQ(connection_->m_loginKey, kKey);
    EXPECT_TRUE(answers_.MessageBoxes().empty());
  }
  // For ever: ten repeats, then the eleventh 10 is a failure.
  Script({}, 10);
  // Drops the connection that the successful login left open, so the second login starts from
  // scratch.
  connection_->Close();
  // The double keeps its frames for as long as it lives; the three from the first login have to be
  // subtracted.
  const size_t before = double_->FramesOf(MSG_CS_LOGIN).size();
  CImLoginDlg dlg(kUin, kPassword, nullptr);
  EXPECT_EQ(RunLogin(dlg), IDCANCEL);
  // One first request and ten repeats.
  EXPECT_EQ(double_->FramesOf(MSG_CS_LOGIN).size() - before, 11u);
  EXPECT_EQ(dlg.GetAttemptCount(), kMaxLoginRepeats);
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), kLoginFailedText);
}

TEST_F(ImLoginDlgTest, WithNobodyListeningTheLoginEndsWithCancel) {
  // The list names an address at which this test starts no double, so the connection attempt
  // itself fails.
  ServerList("127.0.153.17");
  CImLoginDlg dlg(kUin, kPassword, nullptr);
  EXPECT_EQ(RunLogin(dlg), IDCANCEL);
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), kConnectFailedText);
}

TEST_F(ImLoginDlgTest, WithoutATelecomLineTheFirstLineServes) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.153.18"));
  // Replaces the list that StartDouble wrote. No entry bears the telecom name now, and the entry
  // with the empty name, along with its address, is not read in.
  Write("lobby/serverlist.ini",
        "[ServerList]\r\nServer_Name_0=网通\r\nServer_Address_0=127.0.153.18\r\nServer_Name_1=\r\n"
        "Server_Address_1=127.0.0.250\r\n");
  CImLoginDlg dlg(kUin, kPassword, nullptr);
  EXPECT_EQ(RunLogin(dlg), IDOK);
  EXPECT_EQ(dlg.Lines().size(), 1u) << "an empty name ends the list";
  EXPECT_EQ(dlg.GetChosenAddress(), "127.0.153.18");
}

// ---------------------------------------------------------------- timing

class FixedProbe : public plat::net::LatencyProbe {
 public:
  // Takes the latency text to report for each address; an address missing from the map counts as
  // one that could not be sent to.
  explicit FixedProbe(std::map<std::string, std::string> texts) : texts_(std::move(texts)) {}
  bool Open() override { return true; }
  std::string Measure(const std::string& address, uint16_t) override {
    auto it = texts_.find(address);
    // Sent() speaks about the latest Measure, so the flag is set anew on each call and does not
    // stay true after an earlier success.
    sent_ = it != texts_.end();
    return sent_ ? it->second : plat::net::kProbeSendFailed;
  }
  bool Sent() const override { return sent_; }

 private:
  std::map<std::string, std::string> texts_;
  bool sent_ = false;
};

class PingTest : public ::testing::Test {
 protected:
  void Latencies(std::map<std::string, std::string> texts) {
    // The map is captured by value because the factory is called after this function has returned.
    // Each call builds a fresh probe from it.
    plat::net::SetLatencyProbeFactory([texts] { return std::make_unique<FixedProbe>(texts); });
  }
  // The factory is global; passing null puts the real probe back, which the loopback test at the
  // end of this group relies on.
  void TearDown() override { plat::net::SetLatencyProbeFactory(nullptr); }
  plat::ui::RecordingAnswerer answers_;
};

// The result is keyed by the latency text, so the order is that of strings: "100" before "10000",
// then "20", then "9999". Two servers answer "20" and share one key; the first address stays and
// the fifth is dropped.
TEST_F(PingTest, ResultsAreOrderedAsTextAndEqualTextsKeepTheFirstAddress) {
  Latencies({{"127.0.0.1", "20"}, {"127.0.0.2", "100"}, {"127.0.0.3", "10000"}, {"127.0.0.4", "9999"},
             {"127.0.0.5", "20"}});
  std::map<std::string, std::string> result;
  CImLoginDlg::PingServers(std::map<int, std::string>{{0, "127.0.0.1"}, {1, "127.0.0.2"}, {2, "127.0.0.3"},
                                                      {3, "127.0.0.4"}, {4, "127.0.0.5"}},
                           result);
  std::vector<std::pair<std::string, std::string>> got(result.begin(), result.end());
  EXPECT_EQ(got, (std::vector<std::pair<std::string, std::string>>{
                     {"100", "127.0.0.2"}, {"10000", "127.0.0.3"}, {"20", "127.0.0.1"}, {"9999", "127.0.0.4"}}));

  // By name: each server its text; one no probe reached has none.
  std::map<std::string, std::string> byName;
  // In this overload the key is the server's name. The address of "b" is not in the probe's map,
  // so no entry is made for it.
  CImLoginDlg::PingServers(std::map<std::string, std::string>{{"a", "127.0.0.2"}, {"b", "127.0.0.9"}}, byName);
  EXPECT_EQ(byName, (std::map<std::string, std::string>{{"a", "100"}}));
  // Servers that cannot be reached are left out without a message box.
  EXPECT_TRUE(answers_.MessageBoxes().empty());
}

// The values sit on both sides of the limits: 29 is rated 3, 30 and 199 are rated 2, and from 200
// upwards the rating is 1.
TEST_F(PingTest, AddressesAreRatedByTheirLatency) {
  Latencies({{"127.0.0.1", "29"}, {"127.0.0.2", "30"}, {"127.0.0.3", "199"}, {"127.0.0.4", "200"},
             {"127.0.0.5", "9999"}});
  EXPECT_EQ(CImLoginDlg::PingAddress("127.0.0.1"), 3);
  EXPECT_EQ(CImLoginDlg::PingAddress("127.0.0.2"), 2);
  EXPECT_EQ(CImLoginDlg::PingAddress("127.0.0.3"), 2);
  EXPECT_EQ(CImLoginDlg::PingAddress("127.0.0.4"), 1);
  EXPECT_EQ(CImLoginDlg::PingAddress("127.0.0.5"), 1);
  // The address is unknown to the probe, which returns its send-failed text instead of a number.
  EXPECT_EQ(CImLoginDlg::PingAddress("127.0.0.6"), 1) << "a failure counts as slow";
}

TEST_F(PingTest, AProbeThatCannotOpenSaysSoAndGivesNoResults) {
  struct Closed : plat::net::LatencyProbe {
    bool Open() override { return false; }
    // Would deliver a good latency if it were asked, so the empty result shows that a probe which
    // fails to open is not used for measuring.
    std::string Measure(const std::string&, uint16_t) override { return "1"; }
    bool Sent() const override { return true; }
  };
  plat::net::SetLatencyProbeFactory([] { return std::make_unique<Closed>(); });
  std::map<std::string, std::string> byName;
  CImLoginDlg::PingServers(std::map<std::string, std::string>{{"a", "127.0.0.1"}}, byName);
  EXPECT_TRUE(byName.empty());
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), "Socket创建失败!");
}

TEST_F(PingTest, ARealProbeOfLoopbackIsAnswered) {
  // The latency is read from the tick: on a test clock that stands still an
  // answer reads "0", where a time-out or a failure has a text of its own.
  plat::ScopedTestClock clock(5000);
  std::map<std::string, std::string> result;
  CImLoginDlg::PingServers(std::map<int, std::string>{{0, "127.0.0.1"}}, result);
  // Both readings of the standing clock are 5000, so the difference, and with it the key, is "0".
  EXPECT_EQ(result, (std::map<std::string, std::string>{{"0", "127.0.0.1"}}));
}

}  // namespace

// ---------------------------------------------------------------- in the main window

namespace {

// Reuses the login fixture unchanged and gives these tests a suite name of their own. They run the
// real CLudoraDlg in place of the recording main window.
class LudoraLoginTest : public ImLoginDlgTest {};

TEST_F(LudoraLoginTest, TheMainWindowRunsTheLoginAndEndsWhenItIsRefused) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.153.21"));
  Script({}, 2);
  CLudoraDlg dlg;
  GameStartValues start;
  start.uin = kUin;
  start.password = kPassword;
  // The values have to be in place before DoModal, since the login runs from within it.
  dlg.SetStartValues(start);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), "用户名或密码错误。");
}

TEST_F(LudoraLoginTest, WithNoServerTheLobbyEnds) {
  ServerList("127.0.153.22");
  CLudoraDlg dlg;
  GameStartValues start;
  start.uin = kUin;
  dlg.SetStartValues(start);
  // No password is given, and none is needed: the connection fails before a request could be sent.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), kConnectFailedText);
}

TEST_F(LudoraLoginTest, AClientThatGoesAwayDuringTheLoginEndsTheLobby) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.153.23"));
  // With the request left unanswered the login stays in its wait, which gives the client time to
  // disappear.
  double_->SetUnanswered(MSG_CS_LOGIN);
  // The client: a process whose windows' handles carry its id.
  int client = 0;
  // Any process will do as the client; a sleep of 60 seconds outlasts the part of the test that
  // needs it alive.
  ASSERT_TRUE(plat::StartProcess("/bin/sleep", {"60"}, &client));
  CLudoraDlg dlg;
  GameStartValues start;
  start.uin = kUin;
  // The process id goes into the upper 32 bits and a 1 into the lower ones: id 4242, which is
  // 0x1092, gives 0x0000109200000001.
  start.imWindow = static_cast<uint64_t>(client) << 32 | 1;
  dlg.SetStartValues(start);
  // Runs inside the dialog's event loop. It waits for the login request to arrive before ending
  // the client, so that the client really goes away in the middle of the login.
  QTimer::singleShot(0, QCoreApplication::instance(), [&] {
    EXPECT_TRUE(WaitFor([&] { return double_->FramesOf(MSG_CS_LOGIN).size() == 1; }, 10000));
    plat::TerminateProcess(client);
    // Collects the ended child; until then the system would keep an entry under its id.
    plat::WaitForProcess(client, nullptr);
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // The lobby closes quietly: a vanished client is not reported to the user.
  EXPECT_TRUE(answers_.MessageBoxes().empty());
}

}  // namespace
