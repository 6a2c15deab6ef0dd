// The room connect wait dialog against the room-server double on loopback:
// the address it picks by (injected) latency, the bytes of its requests, the
// answers and their texts, the boxes answered by the test, the countdown
// ticks posted by the test, and the window as it looks while it waits.
#include "game/lobby/WaitConnectRoomDlg.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QTimer>
#include <ctime>
#include <functional>
#include <list>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/net/LatencyProbe.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Dialog.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/RoomServerDouble.h"
#include "testing/gameserver/tests/HandBytes.h"

using gameserver_test::Le;
using gameserver_test::Msg;
using gameserver_test::Raw;
using testing_support::WaitFor;

namespace {

// Two loopback addresses, so that two doubles can listen on the same port number. The room entry
// has a single port field for both addresses.
constexpr char kFirstIp[] = "127.0.213.1";
constexpr char kSecondIp[] = "127.0.213.2";
constexpr uint8_t kGame = 5;
constexpr uint8_t kRoomId = 1;
// The player all room connections here log in as. The doubles' refusals and pushed messages are
// addressed by this number.
constexpr uint32_t kOwnUin = 31001;

// Messages are compared as hex text, so a failed expectation prints readable bytes. `%02x` keeps
// the leading zero: the byte 5 becomes "05".
std::string Hex(const std::vector<uint8_t>& bytes) {
  std::string out;
  char two[4];
  for (uint8_t b : bytes) {
    std::snprintf(two, sizeof two, "%02x", b);
    out += two;
  }
  return out;
}

// Latencies by address; every address measured is remembered.
class FixedProbe : public plat::net::LatencyProbe {
 public:
  // `probed` is not owned and must outlive the probe. The fixture passes its own vector, so the
  // list is still there after the dialog has dropped the probe.
  FixedProbe(std::map<std::string, std::string> texts, std::vector<std::string>* probed)
      : texts_(std::move(texts)), probed_(probed) {}
  bool Open() override { return true; }
  // An address without an entry measures "1", so a test that doesn't care about latency can leave
  // the map empty. The port is recorded too, which shows that the probe was asked about the listed
  // one.
  std::string Measure(const std::string& address, uint16_t port) override {
    probed_->push_back(address + ":" + std::to_string(port));
    auto it = texts_.find(address);
    return it == texts_.end() ? "1" : it->second;
  }
  bool Sent() const override { return true; }

 private:
  std::map<std::string, std::string> texts_;
  std::vector<std::string>* probed_;
};

// The main window and its panes as the dialog reaches them.
class Windows : public IRoomWindows {
 public:
  // The methods from here to ShowGameResult leave no trace, so no test can tell whether they were
  // called. The ones after them write to `calls`.
  HWND MainWindow() override { return nullptr; }
  void WelcomeVipMember(BYTE, const std::string&, uint32_t, bool) override {}
  void WelcomeRichCharmPlayer(const Rank_Info*, bool, bool) override {}
  void QuitCurrentRoom() override {}
  void InsertSystemMessage(const std::string&, COLORREF) override {}
  void InsertGmMessage(const std::string&, COLORREF) override {}
  void OnBnClickedBtnCreateDesk() override {}
  void CloseMatchQueueDialog() override {}
  void ShowGameResult(CHallRoomInfo*, const GameResultRows&) override {}

  // All recording methods append to one list, so a test can check the order between different
  // calls, such as "clear" before "row 200".
  void StartMatchQueue(bool start) override { calls.push_back(start ? "queue on" : "queue off"); }
  // The login test expects 1 in the video field although this returns 7: any value but 0 or 1
  // shows that the flag is reduced before it is sent.
  UINT VideoFlag() override { return 7; }
  UINT AudioFlag() override { return 0; }
  BYTE MemberLevel() override { return 22; }
  void EnterMatchRoom(RoomRecord* room, int mode) override {
    calls.push_back("match " + std::to_string(mode));
    // Only the pointer is kept, for an identity check against the listed record. It must not be
    // used after that record is gone.
    rooms.push_back(room);
  }
  void EnterAntiCheatMatchRoom(RoomRecord* room, int mode) override {
    calls.push_back("anti " + std::to_string(mode));
    rooms.push_back(room);
  }
  void NavigateWebInMain(const std::string& address) override { calls.push_back("web " + address); }
  void DeleteAllPlayerItems() override { calls.push_back("clear"); }
  void UpdatePlayerItem(CRoomPlayer* player) override { calls.push_back("row " + std::to_string(player->m_info.uin)); }

  std::vector<std::string> calls;
  std::vector<RoomRecord*> rooms;
};

gameserver::Account Person(uint32_t uin, const std::string& name) {
  gameserver::Account a;
  a.uin = uin;
  a.password = "d47674ac2c7e54972b55dccb0338e717";
  a.name = name;
  a.nickname = name;
  return a;
}

// Each test runs the real dialog modally against a double. SetUp prepares the files, the main
// connection, the probe factory and the first double; a test then lists a room, wraps it in a room
// connection and calls DoModal. DoModal blocks, so whatever must happen during the wait is handed
// to When beforehand and runs from the dialog's own event loop. Afterwards the test reads what the
// double received, what the boxes said and what Windows recorded. These records grow through the
// whole test, so loops compare against counts taken before each pass.
class WaitConnectRoomTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    // Both files must exist before the objects below read them. Game 5 gets the name 骰子 that
    // appears in the expected texts, and the site is the start of the expected payment page
    // address.
    Write("Lobby/game.ini", "[GameInfo]\r\n0=5,骰子,Dice,1,0\r\n");
    Write("lobby/config.ini", "[Web]\r\nSite=http://127.0.0.1:8089/\r\n");
    global_ = std::make_unique<CHallGlobal>();
    global_->LoadGameInfo();
    main_ = std::make_unique<CCharServerConnection>();
    SetRoomWindows(&windows_);
    // Each probe gets a copy of `latencies_` as it is when the probe is made, so a test has to
    // fill the map before it runs the dialog. The factory holds `this`, which is why TearDown must
    // remove it.
    plat::net::SetLatencyProbeFactory([this] { return std::make_unique<FixedProbe>(latencies_, &probed_); });
    accounts_->Add(Person(kOwnUin, "own"));
    accounts_->IssueKey(kOwnUin);
    // The login message must carry this key; the login test compares it byte by byte.
    main_->m_loginKey = accounts_->IssuedKey(kOwnUin).value_or(0);
    first_ = StartDouble(kFirstIp);
  }
  void TearDown() override {
    // The timer goes first: its callbacks refer to locals of the test body, which has already
    // returned.
    poll_.reset();
    plat::net::SetLatencyProbeFactory(nullptr);
    SetRoomWindows(nullptr);
    // The tests' hooks capture their locals by reference, so they must not stay behind in the
    // shared services for the next test.
    GetLobbyServices().runMatchReSignDlg = nullptr;
    GetLobbyServices().runAntiMatchReSignDlg = nullptr;
    // The client side is taken down before the doubles stop, so the connections are closed from
    // this end.
    main_.reset();
    global_.reset();
    for (auto& d : doubles_) d->Stop();
    LobbyScratch::TearDown();
  }

  // Port 0 lets the system choose a free port; read it back with Port(). The double belongs to
  // `doubles_`, and the returned pointer stays valid when the vector grows because the vector
  // holds unique_ptrs.
  gameserver::RoomServerDouble* StartDouble(const char* ip, uint16_t port = 0) {
    gameserver::RoomConfig config;
    config.gameId = kGame;
    config.roomId = kRoomId;
    // ListRoom sets the same 2 desks and 4 chairs in the record. Keep the two in step.
    config.desks = 2;
    config.chairs = 4;
    config.scoringUnit = 3;
    doubles_.push_back(std::make_unique<gameserver::RoomServerDouble>(accounts_, config));
    EXPECT_TRUE(doubles_.back()->Start(ip, port));
    return doubles_.back().get();
  }

  // The room as the main server lists it: the first double's address and
  // port, and `second` (host order, 0: none).
  RoomRecord* ListRoom(uint32_t second, uint32_t matchId = 0) {
    Raw entry(kRoomEntrySize, 0);
    Le(entry, 0, kGame, 1);
    Le(entry, 1, kRoomId, 1);
    const uint16_t port = htons(first_->Port());
    std::memcpy(entry.data() + 2, &port, 2);
    const uint32_t a1 = htonl(first_->Address());
    const uint32_t a2 = htonl(second);
    std::memcpy(entry.data() + 4, &a1, 4);
    std::memcpy(entry.data() + 8, &a2, 4);
    gameserver_test::Text(entry, 18, "东厅");
    main_->ClearRooms();
    RoomRecord* record = main_->AddRoomFromList(entry.data());
    // The entry bytes written above carry no desk numbers, so they are set on the record directly.
    // A non-zero `matchId` makes the own login reply start the match queue; with 0 it does not.
    record->deskCount = 2;
    record->chairsPerDesk = 4;
    record->matchId = matchId;
    return record;
  }

  // A room connection for the listed room: the current one in mode 0.
  CHallRoomInfo* NewRoom(RoomRecord* record, bool current) {
    auto* room = new CHallRoomInfo(kOwnUin, record);
    if (current) {
      main_->SetRoomConnection(room);
    } else {
      // Holds one room at a time: the next call destroys the previous room, so the dialog that
      // used it must be gone by then. Loops here create the dialog inside the loop body for that
      // reason.
      spare_.reset(room);
    }
    return room;
  }

  // Runs `act` once `ready` holds, looking from the event loop every few ms.
  void When(std::function<bool()> ready, std::function<void()> act) {
    // A second call replaces the timer, so only one condition can be pending.
    poll_ = std::make_unique<QTimer>();
    poll_->setInterval(5);
    // The two functions are copied, but what they capture by reference is not: those locals must
    // live until DoModal returns. If `ready` never holds, `act` never runs and nothing reports it,
    // so some tests keep a flag to prove that it did.
    QObject::connect(poll_.get(), &QTimer::timeout, [this, ready, act] {
      if (!ready()) return;
      // Stopped before `act`, so `act` runs once even if it enters the event loop itself.
      poll_->stop();
      act();
    });
    poll_->start();
  }

  // Returns the texts of all boxes since the test began, not just those of the last dialog.
  std::vector<std::string> Texts() const {
    std::vector<std::string> texts;
    for (const auto& box : answerer_.MessageBoxes()) texts.emplace_back(std::string(box.text));
    return texts;
  }
  // Counts from the start of the double, so callers compare a difference.
  size_t LoginsAt(gameserver::RoomServerDouble* d) { return d->FramesOf(MSG_RS_LOGIN).size(); }

  plat::ui::RecordingAnswerer answerer_;
  std::unique_ptr<CHallGlobal> global_;
  std::unique_ptr<CCharServerConnection> main_;
  std::unique_ptr<CHallRoomInfo> spare_;
  Windows windows_;
  std::map<std::string, std::string> latencies_;
  std::vector<std::string> probed_;
  // Shared by all doubles of a test, so the own account and its key are known whichever address
  // the dialog picks.
  std::shared_ptr<gameserver::AccountStore> accounts_ = std::make_shared<gameserver::AccountStore>();
  std::vector<std::unique_ptr<gameserver::RoomServerDouble>> doubles_;
  // Points into `doubles_`. ListRoom takes port and address from here, so a test that wants
  // another double listed reassigns it first.
  gameserver::RoomServerDouble* first_ = nullptr;
  std::unique_ptr<QTimer> poll_;
};

// ---- connecting ----

TEST_F(WaitConnectRoomTest, TheSecondAddressIsProbedOnlyWhenTheFirstIsNotFastAndUsedOnlyWhenFaster) {
  // The listing gives both addresses one port.
  gameserver::RoomServerDouble* second = StartDouble(kSecondIp, first_->Port());
  const std::string port = ":" + std::to_string(first_->Port());
  struct Row {
    const char* first;
    const char* second;
    bool listSecond;
    bool secondProbed;
    bool secondUsed;
  };
  const Row rows[] = {
      {"25", "1", true, false, false},     // rated 3: the second is not probed
      {"100", "150", true, true, false},   // both 2: the first
      {"300", "100", true, true, true},    // 1 against 2: the second
      {"300", "1", false, false, false},   // 0.0.0.0: never probed
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(std::string(row.first) + "/" + row.second);
    // Set before the dialog exists, since the probe copies the map when it is made.
    latencies_ = {{kFirstIp, row.first}, {kSecondIp, row.second}};
    probed_.clear();
    RoomRecord* record = ListRoom(row.listSecond ? second->Address() : 0);
    CHallRoomInfo* room = NewRoom(record, true);
    // The doubles stay up through all rows, so logins are counted from here.
    const size_t atFirst = LoginsAt(first_), atSecond = LoginsAt(second);
    CWaitConnectRoomDlg dlg(room, nullptr, kConnectRoomLogin);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // The order counts: the first address is measured before the second. In the row 300/100 both
    // are probed in that order, and the login then arrives at the second double alone.
    std::vector<std::string> expected{kFirstIp + port};
    if (row.secondProbed) expected.push_back(kSecondIp + port);
    EXPECT_EQ(probed_, expected);
    EXPECT_EQ(LoginsAt(first_) - atFirst, row.secondUsed ? 0u : 1u);
    EXPECT_EQ(LoginsAt(second) - atSecond, row.secondUsed ? 1u : 0u);
  }
  EXPECT_TRUE(Texts().empty());
}

TEST_F(WaitConnectRoomTest, ARefusedPortIsNoConnection) {
  // An address of its own: no other test's double takes the port meanwhile.
  first_ = StartDouble("127.0.213.3");
  // Listed before the double starts refusing, so the record holds the port it was listening on.
  RoomRecord* record = ListRoom(0);
  ASSERT_TRUE(first_->SetRefuse(true));
  CHallRoomInfo* room = NewRoom(record, true);
  CWaitConnectRoomDlg dlg(room, nullptr, kConnectRoomLogin);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(Texts(), std::vector<std::string>{kRoomConnectFailedText});
  // Reason 0: no reply from the room server gave one. The timeout below leaves it at 0 too.
  EXPECT_EQ(dlg.GetFailureReason(), 0u);
}

TEST_F(WaitConnectRoomTest, TheMainConnectionsProxyGoesToTheRoomSocket) {
  // The socket knows no proxy of that type: the attempt fails once, with one box.
  main_->m_proxyType = 2;
  main_->m_proxyHost = "127.0.213.9";
  main_->m_proxyPort = 1080;
  // The proxy is set on the main connection alone. The room connection can fail only if the dialog
  // hands the settings on.
  CWaitConnectRoomDlg dlg(NewRoom(ListRoom(0), true), nullptr, kConnectRoomLogin);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_EQ(Texts(), std::vector<std::string>{kRoomConnectFailedText});
  // The dialog must not fall back to a direct connection, which would have succeeded here.
  EXPECT_EQ(first_->OpenConnections(), 0u);
}

// ---- the room login ----

TEST_F(WaitConnectRoomTest, TheRoomLoginEntersTheRoomAndAddsTheEnemies) {
  // Added in descending order, so the ascending rows expected below cannot come from the order of
  // adding.
  first_->AddVirtualPlayer({300, "p300", gameserver::kNoChair, false});
  first_->AddVirtualPlayer({200, "p200", gameserver::kNoChair, false});
  // The second pass has no enemies and checks that no addition is sent at all.
  for (const std::vector<uint32_t>& enemies : {std::vector<uint32_t>{7, 8}, std::vector<uint32_t>{}}) {
    SCOPED_TRACE(enemies.size());
    // A copy, because RemoveEnemy changes the list while the loop walks it.
    const std::list<uint32_t> old = main_->Enemies();
    for (uint32_t enemy : old) main_->RemoveEnemy(enemy);
    for (uint32_t enemy : enemies) main_->SetEnemy(enemy);
    windows_.calls.clear();
    const size_t logins = LoginsAt(first_);
    const size_t adds = first_->FramesOf(MSG_RS_ENEMY_ADD).size();
    CHallRoomInfo* room = NewRoom(ListRoom(0), true);
    {
      CWaitConnectRoomDlg dlg(room, nullptr, kConnectRoomLogin);
      EXPECT_EQ(dlg.DoModal(), IDOK);
      // After the wait the room must no longer refer to the dialog, which is destroyed at the end
      // of this block while the room lives on.
      EXPECT_EQ(room->GetWaitDialog(), nullptr);
      EXPECT_EQ(dlg.GetFailureReason(), 0u);
    }
    const auto frames = first_->FramesOf(MSG_RS_LOGIN);
    // Must hold before `frames.back()` is read below; the vector could otherwise be empty.
    ASSERT_EQ(frames.size(), logins + 1);
    // {23, 0x2101}, uin, video 1, audio 0, level 22, game 5, room 1, the key.
    Raw login = Msg(MSG_RS_LOGIN, 23);
    // The offsets add up to the size: a 4-byte header, three 4-byte fields, three single bytes and
    // the 4-byte key make 23.
    Le(login, 4, kOwnUin, 4);
    Le(login, 8, 1, 4);
    Le(login, 12, 0, 4);
    Le(login, 16, 22, 1);
    Le(login, 17, kGame, 1);
    Le(login, 18, kRoomId, 1);
    Le(login, 19, main_->m_loginKey, 4);
    EXPECT_EQ(Hex(frames.back().bytes), Hex(login));
    // The enemy additions went out before the close: a chat line behind them
    // finds them in.
    ASSERT_TRUE(room->SendChat("mark"));
    ASSERT_TRUE(WaitFor([&] { return !first_->FramesOf(MSG_RS_CHAT_SEND).empty(); }));
    std::vector<std::string> sent;
    const auto all = first_->FramesOf(MSG_RS_ENEMY_ADD);
    // Starting at `adds` skips the additions of the earlier pass, which the double still
    // remembers.
    for (size_t i = adds; i < all.size(); ++i) sent.push_back(Hex(all[i].bytes));
    std::vector<std::string> expected;
    for (uint32_t enemy : enemies) {
      Raw add = Msg(MSG_RS_ENEMY_ADD, 8);
      Le(add, 4, enemy, 4);
      expected.push_back(Hex(add));
    }
    EXPECT_EQ(sent, expected);
    // The player list rows, in ascending user number, after clearing it.
    EXPECT_EQ(windows_.calls, (std::vector<std::string>{"clear", "row 200", "row 300"}));
    // The value from the double's configuration, so it has come across with the login.
    EXPECT_EQ(room->m_scoringUnit, 3);
    // Closing the connection takes the own player out of the room. The wait below ends when only
    // the two virtual players are left.
    main_->DeleteRoomConnection();
    // Each row logs in anew: the double forgets the chat marks.
    ASSERT_TRUE(WaitFor([&] { return first_->PlayerCount() == 2; }));
  }
  EXPECT_TRUE(Texts().empty());
}

TEST_F(WaitConnectRoomTest, ALoginReplyForAnotherPlayerLeavesTheWaitOpen) {
  CHallRoomInfo* room = NewRoom(ListRoom(0, 44), true);
  // The double answers the login with another player's record: someone else
  // entering meanwhile.
  Raw body(185, 0);
  // Offset 3 is the result, 0 for accepted, and offset 4 the user number. 999 is not the own
  // number, so this must not count as the answer to the own login.
  Le(body, 0, kGame, 1);
  Le(body, 1, kRoomId, 1);
  Le(body, 3, 0, 1);
  Le(body, 4, 999, 4);
  first_->SetReply(MSG_RS_LOGIN, MSG_RS_LOGIN_ACK, body);
  CWaitConnectRoomDlg dlg(room, nullptr, kConnectRoomLogin);
  bool open = false;
  // Player 999 being in the room shows that the reply has been handled. Only then does an open
  // window prove that the reply did not end the wait.
  When([&] { return room->FindPlayer(999) != nullptr; },
       [&] {
         open = dlg.GetSafeHwnd() != nullptr;
         // The room's desk list, sent by hand, enters the room.
         Raw desks = Msg(MSG_RS_DESK_LIST, 4 + 2 * 2);
         // A 4-byte header and 2 bytes for each of the 2 desks. This message is what ends the wait
         // with IDOK.
         first_->Push(kOwnUin, desks);
       });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(open);
  EXPECT_EQ(dlg.GetFailed(), 0u);
  // The room is listed with match 44, so an own login reply would have put "queue on" into this
  // list, as the next test shows.
  EXPECT_EQ(windows_.calls, (std::vector<std::string>{"clear", "row 999"})) << "no match queue for another player";
}

TEST_F(WaitConnectRoomTest, TheOwnLoginReplyInAMatchRoomStartsTheQueue) {
  CHallRoomInfo* room = NewRoom(ListRoom(0, 44), true);
  CWaitConnectRoomDlg dlg(room, nullptr, kConnectRoomLogin);
  EXPECT_EQ(dlg.DoModal(), IDOK);
  ASSERT_FALSE(windows_.calls.empty());
  // Only the first call matters here: the queue starts before the player list is filled.
  EXPECT_EQ(windows_.calls.front(), "queue on");
}

// Gives a fixed day, 15 December 2026 (years count from 1900, months from 0), at the given local
// time. With `tm_isdst` at -1 mktime works out daylight saving time itself.
std::time_t LocalAt(int hour, int minute) {
  std::tm t{};
  t.tm_year = 126;
  t.tm_mon = 11;
  t.tm_mday = 15;
  t.tm_hour = hour;
  t.tm_min = minute;
  t.tm_isdst = -1;
  return std::mktime(&t);
}

TEST_F(WaitConnectRoomTest, RefusedLoginsShowTheirTextAndLeaveTheirReason) {
  using gameserver::LoginFailure;
  plat::ScopedTestClock clock(0, LocalAt(12, 0));
  struct Row {
    LoginFailure failure;
    std::vector<int> answers;
    // 0 leaves the clock where the previous row put it.
    std::time_t now;
    std::vector<std::string> texts;
    // Usually the server's result code. The exception is result 2 answered with No, which becomes
    // 7.
    uint32_t reason;
    std::vector<std::string> calls;
    // Pages opened through the shell. Pages shown in the main window appear in `calls` as "web
    // ..." instead.
    std::vector<std::string> opened;
  };
  auto plain = [](uint8_t result) {
    LoginFailure f;
    f.result = result;
    return f;
  };
  // The hours arrive as the numbers 9, 0, 18, 0 and must be shown with two digits each.
  const std::string notOpen =
      "当前比赛服务器尚未开启，本服务器开启时间09:00 ~ 18:00，开启前五分钟即可加入排队。";
  const std::string closedSince =
      "当前比赛服务器已经关闭，本服务器开启时间09:00 ~ 18:00，请注意下次比赛的时间。";
  // The hour rows walk the edges of 09:00 to 18:00. At 08:59 the text says not open yet, at 09:00
  // and at 18:00 the general closed text appears, and at 18:01 it says closed since. For the
  // questions, Yes to 8 or 13 enters with mode 0 and Yes to 9 or 14 with mode 1. The ftp address
  // shows the sign-up text but is not navigated to, and result 19 ends the wait without a box.
  const Row rows[] = {
      {plain(1), {}, 0, {kRoomFullText}, 1, {}, {}},
      {plain(2), {IDYES}, 0, {kNoSilverText}, 2, {}, {"http://127.0.0.1:8089/pay/list.htm"}},
      {plain(2), {IDNO}, 0, {kNoSilverText}, 7, {}, {}},
      {LoginFailure::InRoomElsewhere(kGame, "东厅"), {}, 0, {"你已经在骰子(东厅)里面了,请尽快加入,继续游戏"}, 5, {}, {}},
      {plain(8), {IDYES}, 0, {kSignUpFirstQuestion}, 8, {"match 0"}, {}},
      {plain(8), {IDNO}, 0, {kSignUpFirstQuestion}, 8, {}, {}},
      {plain(9), {IDYES}, 0, {kReviveQuestion}, 9, {"match 1"}, {}},
      {plain(13), {IDYES}, 0, {kSignUpFirstQuestion}, 13, {"anti 0"}, {}},
      {plain(14), {IDYES}, 0, {kAntiCheatReviveQuestion}, 14, {"anti 1"}, {}},
      {LoginFailure::Hours(10, 9, 0, 18, 0), {}, LocalAt(8, 59), {notOpen}, 10, {}, {}},
      {LoginFailure::Hours(10, 9, 0, 18, 0), {}, LocalAt(9, 0), {kClosedText}, 10, {}, {}},
      {LoginFailure::Hours(15, 9, 0, 18, 0), {}, LocalAt(18, 0), {kClosedText}, 15, {}, {}},
      {LoginFailure::Hours(15, 9, 0, 18, 0), {}, LocalAt(18, 1), {closedSince}, 15, {}, {}},
      {LoginFailure::Area(12, "华东区"), {}, 0, {"友情提示：您选择的比赛区域不对，应该选择（华东区）"}, 12, {}, {}},
      {LoginFailure::SignUpAddress("ftp://x"), {}, 0, {kSignUpPageText}, 18, {}, {}},
      {LoginFailure::SignUpAddress("http://127.0.0.1/s"), {}, 0, {kSignUpPageText}, 18, {"web http://127.0.0.1/s"}, {}},
      {plain(19), {}, 0, {}, 19, {}, {}},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(static_cast<int>(row.failure.result));
    if (row.now) plat::TestClock::SetNow(row.now);
    first_->SetLoginFailure(kOwnUin, row.failure);
    // Queued before DoModal, because the box appears, and needs its answer, while DoModal is still
    // running.
    for (int a : row.answers) answerer_.QueueAnswer(a);
    windows_.calls.clear();
    windows_.rooms.clear();
    const size_t boxes = answerer_.MessageBoxes().size();
    RoomRecord* record = ListRoom(0);
    CHallRoomInfo* room = NewRoom(record, true);
    // A new shell for each row, so its requests start out empty.
    plat::ui::RecordingShell shell;
    {
      CWaitConnectRoomDlg dlg(room, nullptr, kConnectRoomLogin);
      EXPECT_EQ(dlg.DoModal(), IDCANCEL);
      EXPECT_EQ(dlg.GetFailureReason(), row.reason);
      EXPECT_EQ(dlg.GetFailed(), 1u);
    }
    std::vector<std::string> texts = Texts();
    // Drops the boxes of earlier rows and leaves this row's own.
    texts.erase(texts.begin(), texts.begin() + static_cast<long>(boxes));
    EXPECT_EQ(texts, row.texts);
    EXPECT_EQ(windows_.calls, row.calls);
    // The very record from the list must be passed on, not a copy. In rows that enter no match the
    // loop has nothing to check.
    for (RoomRecord* r : windows_.rooms) EXPECT_EQ(r, record);
    std::vector<std::string> opened;
    for (const auto& request : shell.Requests()) opened.emplace_back(std::string(request.file));
    EXPECT_EQ(opened, row.opened);
    // Comes after the dialog's block, since the dialog works on this connection. The next row then
    // logs in on a new one.
    main_->DeleteRoomConnection();
  }
}

TEST_F(WaitConnectRoomTest, WithoutAWebSiteTheSilverPageIsNotOpened) {
  // Replaces the file written in SetUp, so the test depends on the site being read only when the
  // page is about to be opened.
  Write("lobby/config.ini", "[Web]\r\n");
  gameserver::LoginFailure f;
  f.result = 2;
  first_->SetLoginFailure(kOwnUin, f);
  answerer_.QueueAnswer(IDYES);
  plat::ui::RecordingShell shell;
  CWaitConnectRoomDlg dlg(NewRoom(ListRoom(0), true), nullptr, kConnectRoomLogin);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Yes keeps reason 2 even though no page could be opened.
  EXPECT_EQ(dlg.GetFailureReason(), 2u);
  EXPECT_TRUE(shell.Requests().empty());
}

TEST_F(WaitConnectRoomTest, ALongRoomNameIsCutAtAWholeCharacter) {
  // Result 5 with a 60-byte name and no zero: 39 ASCII bytes, then
  // double-byte characters, so that byte 40 is a lead byte.
  std::string name(39, 'a');
  while (name.size() < 60) name += "东";
  // With two-byte characters the loop ends at 39 + 11 * 2 = 61 bytes, so this cuts the last one in
  // half. The field then ends without a zero as well.
  name.resize(60);
  Raw body(5 + name.size(), 0);
  Le(body, 0, kGame, 1);
  Le(body, 1, kRoomId, 1);
  Le(body, 3, 5, 1);
  // After the result at offset 3 come the game the player is already in and, from offset 5, the
  // room name.
  Le(body, 4, kGame, 1);
  std::memcpy(body.data() + 5, name.data(), name.size());
  first_->SetReply(MSG_RS_LOGIN, MSG_RS_LOGIN_ACK, body);
  CWaitConnectRoomDlg dlg(NewRoom(ListRoom(0), true), nullptr, kConnectRoomLogin);
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  ASSERT_EQ(Texts().size(), 1u);
  // At most 40 bytes of the name are used. The 39 letters fit, but byte 40 is only the first half
  // of a character and is dropped with it.
  EXPECT_EQ(Texts()[0], "你已经在骰子(" + std::string(39, 'a') + ")里面了,请尽快加入,继续游戏");
  // The arguments are the data, the bytes available and the longest text allowed. A zero ends the
  // text early, so "cd" is not read.
  EXPECT_EQ(CWaitConnectRoomDlg::ReplyText(reinterpret_cast<const BYTE*>("ab\0cd"), 5, 40), "ab");
  const std::string two = "东东";
  // The limit of 3 falls inside the second character, so only the first is returned.
  EXPECT_EQ(CWaitConnectRoomDlg::ReplyText(reinterpret_cast<const BYTE*>(two.data()), 4, 3), "东");
}

// Ten ticks of the countdown as soon as the window is up.
class EarlyTicksDlg : public CWaitConnectRoomDlg {
 public:
  using CWaitConnectRoomDlg::CWaitConnectRoomDlg;

 protected:
  BOOL OnInitDialog() override {
    const BOOL r = CWaitConnectRoomDlg::OnInitDialog();
    // Posted rather than sent: the ticks are handled once the modal loop runs, after the base
    // class has set up the countdown.
    for (int i = 0; i < 10; ++i) PostMessage(WM_TIMER, kConnectWaitTimer, 0);
    return r;
  }
};

TEST_F(WaitConnectRoomTest, ThirtyTicksWithoutAReplyTimeOut) {
  // With the login unanswered, only the countdown can end the wait.
  first_->SetUnanswered(MSG_RS_LOGIN);
  EarlyTicksDlg dlg(NewRoom(ListRoom(0), true), nullptr, kConnectRoomLogin);
  // Stays at -1 if the callback never runs.
  int secondsAfterSend = -1;
  // The connect and the send do not start the countdown again: 20 more
  // ticks after them end the wait.
  When([&] { return LoginsAt(first_) == 1 && dlg.GetSeconds() == 20; },
       [&] {
         secondsAfterSend = dlg.GetSeconds();
         for (int i = 0; i < 20; ++i) dlg.PostMessage(WM_TIMER, kConnectWaitTimer, 0);
       });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // 30 less the 10 early ticks. Had connecting or sending restarted the countdown, it would stand
  // at 30 again and the 20 ticks posted above would not end it.
  EXPECT_EQ(secondsAfterSend, 20);
  EXPECT_EQ(Texts(), std::vector<std::string>{kConnectTimedOutText});
  EXPECT_EQ(dlg.GetFailureReason(), 0u);
}

// ---- matches ----

TEST_F(WaitConnectRoomTest, AMatchSignUpSendsTheRoomAndKeepsTheWholeAcceptance) {
  // Four different bytes, so a wrong byte order in the request would show.
  RoomRecord* record = ListRoom(0, 0x01020304);
  Raw body(292);
  // A running pattern, back to 0 after 255, so that a shifted or shortened copy of the body is
  // noticed.
  for (size_t i = 0; i < body.size(); ++i) body[i] = static_cast<uint8_t>(i);
  first_->SetMatchEnterReply(0, body);
  {
    CWaitConnectRoomDlg dlg(NewRoom(record, false), nullptr, kConnectMatchEnter);
    EXPECT_EQ(dlg.DoModal(), IDOK);
    // 8 bytes in front of the body plus its 292. The whole message is kept, header included.
    ASSERT_EQ(dlg.GetKeptReplySize(), 300u);
    // Copied while the dialog is alive, as the kept reply is reached through it.
    Raw kept(dlg.GetKeptReply(), dlg.GetKeptReply() + 300);
    EXPECT_EQ(gameserver_test::SizeOf(kept), 300);
    EXPECT_EQ(gameserver_test::IdOf(kept), MSG_RS_MATCH_ENTER_ACK);
    EXPECT_EQ(Raw(kept.begin() + 8, kept.end()), body);
  }
  const auto frames = first_->FramesOf(MSG_RS_MATCH_ENTER);
  ASSERT_EQ(frames.size(), 1u);
  // 4 header bytes, user number, match number and one byte of room number come to 13; the
  // remaining 40 hold the name.
  Raw enter = Msg(MSG_RS_MATCH_ENTER, 53);
  Le(enter, 4, kOwnUin, 4);
  Le(enter, 8, 0x01020304, 4);
  Le(enter, 12, kRoomId, 1);
  gameserver_test::Text(enter, 13, "东厅");
  EXPECT_EQ(Hex(frames[0].bytes), Hex(enter));
  EXPECT_TRUE(Texts().empty());

  const std::map<uint32_t, std::string> refusals = {
      {1, kSignedUpAlreadyText}, {3, kLeaveRoomFirstText}, {4, kSignUpClosedText}, {9, kSignUpBrokenText}};
  for (const auto& [result, text] : refusals) {
    SCOPED_TRACE(result);
    first_->SetMatchEnterReply(result, {});
    const size_t boxes = Texts().size();
    // The refusals run through the anti-cheat kind, which sends its own message id. That is why
    // the count at the end looks at MSG_RS_MATCH_ENTER_EX.
    CWaitConnectRoomDlg dlg(NewRoom(record, false), nullptr, kConnectAntiCheatMatchEnter);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    // A refusal is not kept; only an acceptance is.
    EXPECT_EQ(dlg.GetKeptReply(), nullptr);
    ASSERT_EQ(Texts().size(), boxes + 1);
    EXPECT_EQ(Texts().back(), text);
  }
  EXPECT_EQ(first_->FramesOf(MSG_RS_MATCH_ENTER_EX).size(), refusals.size());
}

TEST_F(WaitConnectRoomTest, AReviveSendsTheFirst32BytesOfThePassword) {
  RoomRecord* record = ListRoom(0, 9);
  // Longer than the 32-byte password field, and with no repeated character, so the place of the
  // cut can be seen. The part sent ends with "#$".
  const std::string typed = "0123456789abcdefghijABCDEFGHIJ#$%&()*+,-";  // 40 bytes
  ASSERT_EQ(typed.size(), 40u);
  int runs = 0;
  GetLobbyServices().runMatchReSignDlg = [&](CHallRoomInfo*, CWnd* parent, std::string& password) -> INT_PTR {
    ++runs;
    // The password dialog must be given a parent window.
    EXPECT_NE(parent, nullptr);
    password = typed;
    return IDOK;
  };
  const std::map<uint8_t, std::string> answers = {{0, kNotSignedUpText},       {1, kNoReviveNeededText},
                                                  {3, kLeaveGameRoomText},     {10, kWrongRevivePasswordText},
                                                  {11, kRevivedText},          {2, kReviveBrokenText}};
  for (const auto& [result, text] : answers) {
    SCOPED_TRACE(static_cast<int>(result));
    first_->SetReviveResult(result);
    const size_t boxes = Texts().size();
    CWaitConnectRoomDlg dlg(NewRoom(record, false), nullptr, kConnectMatchRevive);
    // Result 11 is the only one that ends with IDOK, yet it shows a box like the others.
    EXPECT_EQ(dlg.DoModal(), result == 11 ? IDOK : IDCANCEL);
    ASSERT_EQ(Texts().size(), boxes + 1);
    EXPECT_EQ(Texts().back(), text);
  }
  // The password is asked for again by each of the six dialogs; nothing typed earlier is reused.
  EXPECT_EQ(runs, 6);
  const auto frames = first_->FramesOf(MSG_RS_MATCH_REVIVE);
  ASSERT_EQ(frames.size(), 6u);
  // 4 header bytes, the 4-byte user number and the 32 password bytes.
  Raw revive = Msg(MSG_RS_MATCH_REVIVE, 40);
  Le(revive, 4, kOwnUin, 4);
  std::memcpy(revive.data() + 8, typed.data(), 32);
  EXPECT_EQ(Hex(frames[0].bytes), Hex(revive));

  // The anti-cheat revive: a short password, zero-padded.
  GetLobbyServices().runAntiMatchReSignDlg = [&](CHallRoomInfo*, CWnd*, std::string& password) -> INT_PTR {
    password = "abcde";
    return IDOK;
  };
  first_->SetReviveResult(11);
  {
    CWaitConnectRoomDlg dlg(NewRoom(record, false), nullptr, kConnectAntiCheatMatchRevive);
    EXPECT_EQ(dlg.DoModal(), IDOK);
  }
  const auto ex = first_->FramesOf(MSG_RS_MATCH_REVIVE_EX);
  ASSERT_EQ(ex.size(), 1u);
  Raw reviveEx = Msg(MSG_RS_MATCH_REVIVE_EX, 40);
  Le(reviveEx, 4, kOwnUin, 4);
  // Five letters are written and the other 27 bytes of the field stay zero. The comparison would
  // catch leftovers sent behind the short password.
  gameserver_test::Text(reviveEx, 8, "abcde");
  EXPECT_EQ(Hex(ex[0].bytes), Hex(reviveEx));
}

TEST_F(WaitConnectRoomTest, ACancelledReviveSendsNothing) {
  RoomRecord* record = ListRoom(0, 9);
  GetLobbyServices().runAntiMatchReSignDlg = [&](CHallRoomInfo*, CWnd*, std::string& password) -> INT_PTR {
    // Filled in although the dialog is cancelled: the return value has to decide, not whether
    // there is a password.
    password = "secret";
    return IDCANCEL;
  };
  CHallRoomInfo* room = NewRoom(record, false);
  {
    CWaitConnectRoomDlg dlg(room, nullptr, kConnectAntiCheatMatchRevive);
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  }
  // Whatever the room connection sent is in once a later message is.
  ASSERT_TRUE(WaitFor([&] { return first_->OpenConnections() == 1; }));
  Raw enter = Msg(MSG_RS_MATCH_ENTER, 53);
  // 14 words give 56 bytes, enough for the 53 of the message, and the alignment needed to use them
  // as a `msg_header`.
  std::vector<uint32_t> aligned(14);
  std::memcpy(aligned.data(), enter.data(), enter.size());
  // Messages on one connection arrive in order. Once this one is in, a revive request sent before
  // it would be in as well.
  ASSERT_TRUE(room->SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), MSG_RS_MATCH_ENTER, 53));
  ASSERT_TRUE(WaitFor([&] { return !first_->FramesOf(MSG_RS_MATCH_ENTER).empty(); }));
  EXPECT_TRUE(first_->FramesOf(MSG_RS_MATCH_REVIVE_EX).empty());
  EXPECT_TRUE(Texts().empty());
}

TEST_F(WaitConnectRoomTest, MatchNoticesEndTheWaitWithTheirText) {
  RoomRecord* record = ListRoom(0, 9);
  // The request gets no reply, so the notice is what ends the wait.
  first_->SetUnanswered(MSG_RS_MATCH_ENTER);
  struct Row {
    uint32_t code;
    std::string area;
    std::string text;
  };
  // 17 has a text of its own, 18 puts the area name into its text, and 5 gets the general one.
  const Row rows[] = {{17, "", kNoticeSignUpOverText}, {18, "华南区", "你应该选择的区域是：华南区"}, {5, "", kMatchBrokenText}};
  for (const Row& row : rows) {
    SCOPED_TRACE(row.code);
    const size_t entries = first_->FramesOf(MSG_RS_MATCH_ENTER).size();
    const size_t boxes = Texts().size();
    CWaitConnectRoomDlg dlg(NewRoom(record, false), nullptr, kConnectMatchEnter);
    // Waits for this row's request, so that the player is known to the double before the notice is
    // pushed to them.
    When([&] { return first_->FramesOf(MSG_RS_MATCH_ENTER).size() > entries; },
         [&] { first_->PushMatchNotice(kOwnUin, row.code, row.area); });
    EXPECT_EQ(dlg.DoModal(), IDCANCEL);
    ASSERT_EQ(Texts().size(), boxes + 1);
    EXPECT_EQ(Texts().back(), row.text);
  }
}

// ---- the window ----

TEST_F(WaitConnectRoomTest, TheWaitWindowIsTheLoadingPictureCountingFrom30) {
  // Must come before the skin is loaded and before `folder` is built, as the pictures are looked
  // up below the program folder.
  plat::SetProgramFolder("");
  CHallSkin skin;
  skin.Load();
  const std::string folder = plat::ProgramFolder() + "/Lobby/Skins/Skin2/";
  const QImage bk(QString::fromStdString(folder + "LoadingBK.bmp"));
  ASSERT_FALSE(bk.isNull());
  first_->SetUnanswered(MSG_RS_LOGIN);
  CWaitConnectRoomDlg dlg(NewRoom(ListRoom(0), true), nullptr, kConnectRoomLogin);
  // Proves at the end that the checks in the callback ran; a callback that never fired would
  // otherwise go unnoticed.
  bool looked = false;
  When([&] { return LoginsAt(first_) == 1; },
       [&] {
         CString seconds;
         dlg.GetDlgItemText(static_cast<int>(IDC_WAIT_SECONDS), seconds);
         EXPECT_EQ(std::string(seconds), "30");
         CString text;
         dlg.GetDlgItemText(static_cast<int>(IDC_WAIT_TEXT), text);
         EXPECT_EQ(std::string(text), kWaitSendingText);
         const QImage img = plat::ui::RenderToImage(&dlg);
         const std::string path = testing_support::ArtefactPath("lobby", "connect_room_wait.png");
         if (!path.empty()) img.save(QString::fromStdString(path));
         EXPECT_EQ(img.size(), bk.size());
         // The mask leaves out the alpha byte, so only the colours are compared. One point near
         // the top right corner stands for the background.
         EXPECT_EQ(img.pixel(bk.width() - 30, 30) & 0xFFFFFF, bk.pixel(bk.width() - 30, 30) & 0xFFFFFF);
         // The seconds field: dark digits on the light picture.
         const RECT field = plat::ui::DialogUnitsToPixels(225, 56, 19, 13);
         // Counts pixels instead of comparing a picture, so the check doesn't depend on how the
         // font draws the digits.
         int dark = 0;
         for (int y = field.top; y < field.bottom; ++y)
           for (int x = field.left; x < field.right; ++x) dark += img.pixelColor(x, y).lightness() < 100;
         EXPECT_GT(dark, 5);
         looked = true;
         // A person's Escape does not end it.
         EXPECT_EQ(plat::ui::UserKey(&dlg, "{Escape}"), "");
         EXPECT_TRUE(dlg.GetSafeHwnd());
         // Runs the countdown from 30 to 0, so DoModal returns without half a minute of real
         // waiting.
         for (int i = 0; i < 30; ++i) dlg.PostMessage(WM_TIMER, kConnectWaitTimer, 0);
       });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(looked);
}

}  // namespace
