// A gift from end to end: the room server double runs as roomserverd, the
// headless roomclient B sits in room 5 as its own process, and A's chooser
// gives B three gifts over A's real room connection. Both hear the gift
// notice; A's copy, handed to the stage and the chooser as the room window
// hands it, plays as a heading, a row of three and the total, and shows A's
// money after the gift.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QProcess>
#include <QTemporaryDir>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/GiftSelectDlg.h"
#include "plugins/chatroom/GiftStage.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "plugins/chatroom/tests/TestRoomWindow.h"
#include "testing/common/WaitFor.h"
#include "testing/roomclient/PrintingListener.h"
#include "testing/roomclient/RoomClient.h"

#if defined(__SANITIZE_ADDRESS__)
// The AddressSanitizer runtime calls this by name before main, so it needs C linkage. The option
// turns off the check that a sized delete names the size that was allocated; the sanitizer's other
// checks are left as they are.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// The initializer runs before main, so the flag is in the environment before Qt WebEngine starts
// and reads it. Chromium then renders pages inside the test's own process. A value set outside is
// kept.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using namespace IMPTPChat;
using chatviews_test::S;
using testing_support::WaitFor;

// These numbers appear again as text in the arguments of the two programs, in 801:10000:50 and
// 902, so a change here has to be made there too.
constexpr DWORD kA = 801;
constexpr DWORD kB = 902;
constexpr DWORD kRoom = 5;

using Room = textchat_test::TestRoomWindow<>;

// A's side of the host, with the balance in plain fields. It starts from 10000 and 50, the figures
// the server is given for 801, so chooser and server agree on what A can spend.
class GiftHost : public chatviews_test::ViewsHost {
 public:
  // Names go by gift index, not by id: gift 1000002 has index 1 and so shows as gift1.
  CString GetListItemText(int code) override {
    CString name;
    name.Format("gift%d", code);
    return name;
  }
  ULONGLONG GetMyMoney() override { return money; }
  void SetMyMoney(ULONGLONG v) override { money = v; }
  void SetMyReceived(ULONGLONG v) override { received = v; }
  ULONGLONG GetMyReceived() override { return received; }
  uint64_t money = 10000;
  uint64_t received = 50;
};

// A's gift notices as the connection reports them.
class GiftReports : public roomclient::PrintingListener {
 public:
  GiftReports() : roomclient::PrintingListener([](const std::string&) {}) {}
  struct Report {
    DWORD src, dst, gift, amount;
    ULONGLONG money, received;
  };
  // Keeps the notice instead of printing it, as the base method is not called. The lock keeps the
  // vector whole if the connection calls from another thread than the one polling Reports().
  void OnRcvUseGift(DWORD, DWORD src, DWORD dst, DWORD gift, DWORD amount, ULONGLONG money,
                    ULONGLONG received) override {
    std::lock_guard<std::mutex> lock(mu);
    reports.push_back({src, dst, gift, amount, money, received});
  }
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> lock(mu);
    return reports;
  }

 private:
  std::mutex mu;
  std::vector<Report> reports;
};

// The stage with its lines kept on their way to the log.
class KeepingStage : public CGiftShowDlg {
 public:
  using CGiftShowDlg::OnTimer;
  std::vector<ChatLogItem> lines;

 protected:
  // The copy comes first because the item is handed over with the call and must not be read after
  // it.
  void Post(ChatLogItem* item) override {
    lines.push_back(*item);
    CGiftShowDlg::Post(item);
  }
};

// A program of the build beside this test, with its output kept.
class Program {
 public:
  // Starting does not wait, and a program that can't be started raises nothing here: it shows up
  // later, when a wait for its output runs out.
  Program(const char* name, const QStringList& args) {
    m_process.start(QCoreApplication::applicationDirPath() + "/" + name, args);
  }
  // Asks with a quit line on standard input, then terminates, then kills, waiting up to three
  // seconds after each, so a stuck program holds up the test for about nine seconds at most.
  ~Program() {
    if (m_process.state() == QProcess::NotRunning) return;
    m_process.write("quit\n");
    if (!m_process.waitForFinished(3000)) {
      m_process.terminate();
      if (!m_process.waitForFinished(3000)) m_process.kill();
    }
    m_process.waitForFinished(3000);
  }
  // Reading drains the process's buffer, so new text is added to what came before and a search
  // still finds lines printed earlier.
  const std::string& Out() {
    m_out += m_process.readAllStandardOutput().toStdString();
    return m_out;
  }
  bool Printed(const std::string& part) { return Out().find(part) != std::string::npos; }

 private:
  QProcess m_process;
  std::string m_out;
};

class GiftEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    ASSERT_TRUE(QDir(dir_.path()).mkpath(QString::number(kA)));
    host_.SetRootDir(dir_.path().toStdString() + "/");
    IMContact me;
    me.number = kA;
    me.nickname = "A";
    host_.SetMyInfo(me);
    ASSERT_TRUE(module_.Loaded());
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  // Runs after a failed SetUp or a half-done test too, hence the null checks. Chooser and stage go
  // before the room window they were created in, then A's connection, then B, then the server. The
  // shared pictures are released once no window is left to draw them.
  void TearDown() override {
    chooser_.reset();
    if (stage_ && stage_->GetSafeHwnd()) stage_->DestroyWindow();
    stage_.reset();
    if (room_) room_->Close();
    room_.reset();
    if (clientA_) {
      clientA_->Command("quit");
      clientA_.reset();
    }
    // The manager was given the address of a fixture member, so it has to let go of it before the
    // fixture dies.
    ConnectionManager::Instance()->UnRegistListen(&reports_);
    clientB_.reset();
    server_.reset();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }

  QTemporaryDir dir_;
  GiftHost host_;
  chatviews_test::PluginModule module_{kA};
  chatviews_test::Prompts prompts_;
  std::unique_ptr<Program> server_, clientB_;
  // Its print callback writes to linesA_, which is declared later and so destroyed earlier;
  // TearDown therefore resets the client while the lines still exist.
  std::unique_ptr<roomclient::RoomClient> clientA_;
  std::vector<std::string> linesA_;
  GiftReports reports_;
  std::unique_ptr<Room> room_;
  std::unique_ptr<KeepingStage> stage_;
  std::unique_ptr<CGiftSelectDlg> chooser_;
};

TEST_F(GiftEndToEnd, AGiftToBReachesBothAndPlaysOnAsStage) {
  // The double, as its program, with both balances.
  server_ = std::make_unique<Program>(
      "roomserverd", QStringList{"0", "--idle", "60", "--type", "2", "--balance", "801:10000:50", "--balance",
                                 "902:0:0"});
  unsigned port = 0;
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string& out = server_->Out();
        const size_t at = out.find("listening on 127.0.0.1:");
        // The line must have its end before the number is read: output arrives in pieces, and
        // 54321 cut after two digits would pass for port 54.
        if (at == std::string::npos || out.find('\n', at) == std::string::npos) return false;
        // 23 is the length of the text searched for, so the number starts right after the colon.
        port = static_cast<unsigned>(std::stoul(out.substr(at + 23)));
        return true;
      },
      10000));
  const QString address = QString("127.0.0.1:%1").arg(port);

  clientB_ = std::make_unique<Program>("roomclient", QStringList{"--server", address, "--room", "5", "--type", "2",
                                                                  "--uin", "902", "--nick", "B"});
  // B has to be in the room before A gives, or nobody would be there to hear the second notice.
  ASSERT_TRUE(WaitFor([&] { return clientB_->Printed("status=2"); }, 10000));

  roomclient::Options options;
  options.host = "127.0.0.1";
  options.port = port;
  options.room = kRoom;
  options.type = 2;
  options.uin = kA;
  options.digest = "0123456789abcdef0123456789abcdef";
  options.nick = "A";
  clientA_ = std::make_unique<roomclient::RoomClient>(
      options, [this](const std::string& l) { linesA_.push_back(l); }, [](const std::string&) {});
  ASSERT_TRUE(clientA_->Start());
  // Registering after Start loses nothing the test needs, since the first gift notice can't come
  // before the click on the give button.
  ConnectionManager::Instance()->RegistListen(&reports_);
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const std::string& l : linesA_)
          if (l.find("OnConnectionStatus") == 0 && l.find("status=2") != std::string::npos) return true;
        return false;
      },
      10000));

  // A's room window with its stage and chooser.
  room_ = std::make_unique<Room>(kRoom, ROOM_TYPE_LARGE, kA);
  room_->AddMember(kA, "A");
  room_->AddMember(kB, "B");
  // With pictures 32 wide, (400 - 80) / (32 + 12) gives 7 to a row, so three gifts fit in a single
  // row. The sizes are listed by gift index, 30 in all.
  room_->stageWidth = 400;
  room_->giftSizes.assign(30, CSize(32, 60));
  ASSERT_TRUE(room_->Open(640, 420));
  ASSERT_TRUE(WaitFor([&] { return room_->pane.m_PublicLog.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
  ASSERT_TRUE(WaitFor([&] { return room_->pane.m_SecondLog.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
  stage_ = std::make_unique<KeepingStage>();
  stage_->m_hRoomWnd = room_->GetSafeHwnd();
  stage_->m_dwRoomId = kRoom;
  ASSERT_TRUE(stage_->Create(room_.get()));
  ASSERT_TRUE(WaitFor([&] { return stage_->m_Log.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
  chooser_ = std::make_unique<CGiftSelectDlg>();
  chooser_->m_dwRoomId = kRoom;
  ASSERT_TRUE(chooser_->Create(room_.get()));
  chooser_->MoveWindow(0, 0, 200, 295);  // the place a large room gives it
  chooser_->ShowWindow(SW_SHOW);

  // A gives B three of the second gift (1000 each): a click on its cell in
  // the grid, then on the give button.
  chooser_->SendMessage(WM_GIFT_SETRECEIVER, 1, kB);
  CGiftGridDlg& grid = chooser_->m_AllGift;
  // Five pixels past the first cell's width lies in the second column of the top row, which is
  // index 1. The driver's calls give back an empty string when the step worked, so a failure shows
  // its reason.
  ASSERT_EQ("", plat::ui::UserMove(&grid, grid.CellWidth() + 5, 5));
  ASSERT_EQ("", plat::ui::UserClick(&grid, grid.CellWidth() + 5, 5));
  // The count typed into its box over what it holds.
  ASSERT_EQ("", plat::ui::UserClickItem(chooser_.get(), IDC_GIFT_COUNT));
  ASSERT_EQ("", plat::ui::UserKey(chooser_->GetDlgItem(IDC_GIFT_COUNT), "{Ctrl+A}3"));
  ASSERT_EQ("", plat::ui::UserClickItem(chooser_.get(), IDC_GIFT_GIVE));
  // A refused gift would have put up a message box; none here means the chooser accepted receiver,
  // count and balance.
  EXPECT_TRUE(prompts_.boxes.empty());

  ASSERT_TRUE(WaitFor([&] { return !reports_.Reports().empty(); }, 10000));
  // Taken by value, because the vector it comes from is a temporary that is gone after this
  // statement.
  const GiftReports::Report a = reports_.Reports().front();
  EXPECT_EQ(a.src, kA);
  EXPECT_EQ(a.dst, kB);
  EXPECT_EQ(a.gift, 1000002u);
  EXPECT_EQ(a.amount, 3u);
  // 10000 less 3 gifts at 1000 each. What A has received stays at 50, since giving does not touch
  // it.
  EXPECT_EQ(a.money, 7000u);
  EXPECT_EQ(a.received, 50u);
  ASSERT_TRUE(WaitFor([&] { return clientB_->Printed("OnRcvUseGift"); }, 10000));
  // B's notice carries B's own balances: money is still 0, and received has grown from 0 to 2100,
  // which is 70 percent of the 3000 spent.
  EXPECT_TRUE(clientB_->Printed("OnRcvUseGift roomId=5 srcUser=801 dstUser=902 gift=1000002 amount=3 moneyLeft=0 "
                                "receivedLeft=2100"))
      << clientB_->Out();

  // What the room window does with the notice of a large room.
  stage_->QueueGiftAnimation(a.src, a.dst, a.gift, a.amount);
  chooser_->ShowBalance(a.money, a.received);
  host_.SetMyMoney(a.money);
  host_.SetMyReceived(a.received);
  // Here the stage's own timer plays the gift. Three pictures are below the 40 of a step, so
  // heading, row and total come together and the queue is empty after one tick.
  ASSERT_TRUE(WaitFor([&] { return stage_->m_Pending.empty(); }, 5000));
  ASSERT_EQ(stage_->lines.size(), 3u);
  EXPECT_EQ(S(stage_->lines[0].text), "你送给B--gift1:");
  EXPECT_EQ(stage_->lines[1].kind, CHATLOG_GIFT_PICTURES);
  EXPECT_EQ(stage_->lines[1].pictureCount, 3);
  EXPECT_EQ(S(stage_->lines[2].text), "你送给B总共3个gift1");
  CString money;
  chooser_->GetDlgItemText(IDC_GIFT_MONEY, money);
  EXPECT_EQ(S(money), "7000虚拟币");
}

}  // namespace
