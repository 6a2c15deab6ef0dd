#include "game/lobby/HallRoomInfo.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "game/lobby/BaseGameDeskServer.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/MessageIds.h"
#include "platform/core/Tick.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/RoomServerDouble.h"
#include "testing/gameserver/tests/HandBytes.h"

using gameserver_test::Le;
using gameserver_test::Msg;
using gameserver_test::Raw;
using testing_support::WaitFor;

namespace {

// Each networked test has an address of its own.
constexpr char kEchoIp[] = "127.0.154.1";
constexpr char kCloseIp[] = "127.0.154.2";
constexpr char kRefusedIp[] = "127.0.154.3";
constexpr char kExitIp[] = "127.0.154.4";
constexpr char kSitIp[] = "127.0.154.5";
constexpr char kSendIp[] = "127.0.154.6";
constexpr char kAutoIp[] = "127.0.154.7";
constexpr char kKeepIp[] = "127.0.154.8";
constexpr char kSettingsIp[] = "127.0.154.9";

// The game.ini entries written in the level table tests begin with this same 5, so the two have to
// change together.
constexpr uint8_t kGame = 5;
constexpr uint8_t kRoomId = 3;
constexpr uint32_t kOwnUin = 20001;
// SetUp registers a template under this number, and StandInWait is built from it.
constexpr UINT kWaitTemplate = 9154;

// One list for all recorders, so entries from different objects can be compared in order. It
// outlives a single test, which is why SetUp empties it and tests clear it again before the step
// they measure.
std::vector<std::string>& Events() {
  static std::vector<std::string> events;
  return events;
}

// Whether the room socket was closed when a desk server was last stopped.
bool& SocketClosedAtKill() {
  // Written by StandInDeskServer::Kill and not reset between tests, so it means something only
  // after a Kill in the same test.
  static bool closed = false;
  return closed;
}

// A room connection whose dispatch table tests can fill, and which tells
// when it is deleted.
class TestRoom : public CHallRoomInfo {
 public:
  using CHallRoomInfo::CHallRoomInfo;
  // A derived destructor body runs before the base class is torn down, so this entry comes ahead
  // of anything the base destructor causes, such as stopping a running game.
  ~TestRoom() override { Events().push_back("room deleted"); }

  // Calls the dispatch directly, so a test needs neither a socket nor a server to bring a message
  // in.
  void Deliver(const Raw& bytes) {
    // Aligned like the socket's own copy.
    std::vector<uint32_t> aligned((bytes.size() + 3) / 4);
    std::memcpy(aligned.data(), bytes.data(), bytes.size());
    // The exact byte count goes along, not the rounded one: 9 bytes are held in (9 + 3) / 4 = 3
    // words, 12 bytes, yet the notifiers have to be told 9.
    OnMessage(reinterpret_cast<msg_header*>(aligned.data()), static_cast<int>(bytes.size()));
  }
  // The cast turns a TestRoom member pointer into the handler type that the registration takes.
  // That holds because the handler is registered with this same object, which really is a
  // TestRoom.
  void Handle(WORD id, BOOL (TestRoom::*handler)(msg_header*, int)) {
    RegisterHandler(id, static_cast<Handler>(handler));
  }
  BOOL Accept(msg_header*, int) {
    // Copies the receive time as it stands while the handler runs. Reading m_lastReceive after the
    // delivery could not show which of the two came first.
    seenTick = m_lastReceive;
    Events().push_back("handled");
    return TRUE;
  }
  DWORD seenTick = 0;
  BOOL Reject(msg_header*, int) {
    Events().push_back("handled");
    return FALSE;
  }
  BOOL Leave(msg_header*, int) {
    // ExitRoom deletes this object, so nothing after it may touch a member; a constant is all that
    // can be returned.
    ExitRoom();
    return FALSE;
  }
  // A handler that leaves and still asks for delivery: the dispatch must not
  // touch the deleted object.
  BOOL LeaveAndDeliver(msg_header*, int) {
    ExitRoom();
    return TRUE;
  }
};

// Logs its name to the shared list for order, and keeps id, size and first argument for exact
// checks. Local notifications carry plain numbers such as a desk index in the pointer argument,
// hence the conversion to an integer.
class RecordingNotifier : public CMessageNotifier {
 public:
  explicit RecordingNotifier(std::string name) : name_(std::move(name)) {}
  void OnRecievedMessage(msg_header* msg, int size, void* a, void*) override {
    // Values are copied out instead of keeping msg, because the buffer made in Deliver is gone
    // once the call returns.
    got.push_back({msg->id, size, reinterpret_cast<intptr_t>(a)});
    Events().push_back(name_);
  }
  // Tests clear the flag to play a window that has closed while it is still registered.
  BOOL IsAlive() override { return alive ? TRUE : FALSE; }

  struct Got {
    WORD id;
    int size;
    intptr_t p1;
  };
  std::vector<Got> got;
  bool alive = true;

 private:
  std::string name_;
};

class RecordingProcessor : public CMessageProcessor {
 public:
  BOOL OnMessage(msg_header* msg, int, int a, int b) override {
    Events().push_back("processor " + std::to_string(msg->id) + " " + std::to_string(a) + " " + std::to_string(b));
    // Runs after the entry above is logged, so whatever the callback logs follows the processor's
    // own entry.
    if (onMessage) onMessage();
    return FALSE;
  }
  std::function<void()> onMessage;
};

// The desk server as the room connection sees it, recording what it is asked.
class StandInDeskServer : public CBaseGameDeskServer {
 public:
  // The desk index goes into the log, so a test sees which desk a new game was started for.
  explicit StandInDeskServer(CHallDeskInfo* desk) : desk_(desk) {
    Events().push_back("new " + std::to_string(desk->m_index));
  }
  ~StandInDeskServer() override { Events().push_back("deleted"); }
  void Start(int unused) override { Events().push_back("start " + std::to_string(unused)); }
  // The room is reached through desk_, so the socket is looked at before desk_ is cleared. A
  // server can be killed once; afterwards GetDesk returns null.
  void Kill(BOOL terminate) override {
    // Leaving the room closes the room socket before the game is stopped.
    SocketClosedAtKill() = desk_->m_pRoom->m_hSocket == plat::net::INVALID_SOCKET;
    Events().push_back("kill " + std::to_string(terminate));
    desk_ = nullptr;
  }
  BOOL RelayToGame(msg_header* msg, int size) override {
    // The bytes are copied for a comparison after delivery, when the message buffer no longer
    // exists.
    relayed.assign(reinterpret_cast<uint8_t*>(msg), reinterpret_cast<uint8_t*>(msg) + size);
    return TRUE;
  }
  CHallDeskInfo* GetDesk() override { return desk_; }
  CHallRoomInfo* GetRoom() override { return nullptr; }
  void SendPlayerSit(CRoomPlayer*, WORD) override {}
  void SendRichWelcome(const RichWelcomeRecord&) override {}
  void SendPlayerStand(CRoomPlayer*, WORD, int) override {}
  void SendWelcomeVip(BYTE, uint32_t, const std::string&) override {}
  void SendPlayerValueNotice(uint32_t, int64_t, int) override {}
  // StartGameDesk decides by this answer whether a game for the same desk is kept or replaced.
  BOOL IsGameRunning() override { return running ? TRUE : FALSE; }

  Raw relayed;
  bool running = true;

 private:
  // Not owned: desks belong to the room.
  CHallDeskInfo* desk_;
};

// The connect wait dialog as the room connection reaches it: its send step
// logs in, its failure flag is set by the test.
class StandInWait : public CDialog, public IRoomConnectWait {
 public:
  StandInWait(CHallRoomInfo* room, uint32_t key) : CDialog(kWaitTemplate), room_(room), key_(key) {}

  // In the echo test nothing else logs in, so the connection itself has to call this once it is
  // connected. Enter uses no wait dialog and calls it by hand.
  void SendStep() override {
    Raw login = gameserver_test::RoomLogin(room_->GetOwnPlayer()->m_info.uin, kGame, kRoomId, key_);
    std::vector<uint32_t> aligned((login.size() + 3) / 4);
    std::memcpy(aligned.data(), login.data(), login.size());
    room_->SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), MSG_RS_LOGIN, static_cast<int>(login.size()));
  }
  BOOL LoginFailed() override {
    // Counts the questions, so a test that expects no message box still has something to wait for.
    ++asked;
    return failed ? TRUE : FALSE;
  }
  CDialog* WaitWindow() override { return this; }

  std::function<void(StandInWait*)> onInit;
  std::function<void(StandInWait*)> onTick;
  bool failed = false;
  int asked = 0;
  // Starts at -1, which is neither TRUE nor FALSE, so a dialog that was never destroyed cannot
  // pass for one whose timer was stopped.
  BOOL timer103Left = -1;

 protected:
  BOOL OnInitDialog() override {
    CDialog::OnInitDialog();
    // Only the existence of this timer matters: OnTimer ignores it, and OnDestroy looks whether it
    // is still there. The 10 ms timer below drives onTick.
    SetTimer(kConnectWaitTimer, 60000);
    SetTimer(1, 10);
    // Comes after both timers are set, so a connect that fails inside the callback already finds
    // the wait timer to stop.
    if (onInit) onInit(this);
    return TRUE;
  }
  void OnTimer(UINT_PTR id) override {
    if (id == 1 && onTick) onTick(this);
  }
  void OnDestroy() override {
    // Still set here unless the connection stopped it.
    timer103Left = KillTimer(kConnectWaitTimer);
    CDialog::OnDestroy();
  }

 private:
  CHallRoomInfo* room_;
  uint32_t key_;
};

gameserver::Account Person(uint32_t uin, const std::string& name) {
  gameserver::Account a;
  a.uin = uin;
  a.password = "d47674ac2c7e54972b55dccb0338e717";
  a.name = name;
  a.nickname = name;
  return a;
}

std::vector<std::string> MessageTexts(const plat::ui::RecordingAnswerer& answerer) {
  std::vector<std::string> texts;
  for (const auto& box : answerer.MessageBoxes()) texts.emplace_back(std::string(box.text));
  return texts;
}

class HallRoomInfoTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    // Entries of an earlier test in the same process would otherwise still be in the static list.
    Events().clear();
    DlgTemplate wait;
    wait.id = kWaitTemplate;
    wait.caption = "wait";
    wait.cx = 120;
    wait.cy = 40;
    plat::ui::RegisterDialogTemplate(nullptr, wait);
    // The room gets its desk servers from this factory and deletes them when it stops them.
    // lastServer_ merely remembers the newest one and must not be used after that server was
    // replaced or stopped.
    CBaseGameDeskServer::SetFactory([this](CHallDeskInfo* desk) {
      auto* server = new StandInDeskServer(desk);
      lastServer_ = server;
      return server;
    });
    main_ = std::make_unique<CCharServerConnection>();
    // Three desks of four chairs make chairs 0 to 11, with desk 1 holding 4 to 7. A test that
    // wants another size changes the record before it starts the double or makes the room.
    record_.gameId = kGame;
    record_.roomId = kRoomId;
    record_.name = "room";
    record_.deskCount = 3;
    record_.chairsPerDesk = 4;
  }
  void TearDown() override {
    // The connection goes first, while the factory and the double are still there for a room it
    // may hold.
    main_.reset();
    // The factory captures this fixture, so it has to be removed before the fixture is destroyed.
    CBaseGameDeskServer::SetFactory(nullptr);
    // Null in tests that did not call StartDouble.
    if (double_) double_->Stop();
    LobbyScratch::TearDown();
  }

  // A room connection made the current one.
  TestRoom* MakeRoom() {
    auto* room = new TestRoom(kOwnUin, &record_);
    // From here the main connection owns the room: setting null there deletes it. The returned
    // pointer is for looking only and dangles once the room is left.
    main_->SetRoomConnection(room);
    return room;
  }
  void StartDouble(const char* ip) {
    // Account and key have to exist before anyone logs in, since Key() reads back the key issued
    // here.
    accounts_->Add(Person(kOwnUin, "own"));
    accounts_->IssueKey(kOwnUin);
    gameserver::RoomConfig config;
    config.gameId = kGame;
    config.roomId = kRoomId;
    config.desks = record_.deskCount;
    config.chairs = record_.chairsPerDesk;
    double_ = std::make_unique<gameserver::RoomServerDouble>(accounts_, config);
    // ASSERT_TRUE returns from the function it stands in, so this helper has to stay void, and a
    // failure here does not by itself end the calling test.
    ASSERT_TRUE(double_->Start(ip));
  }
  bool Entered() {
    for (uint32_t uin : double_->Entrants())
      if (uin == kOwnUin) return true;
    return false;
  }
  // Connected and logged in to the double, without a wait dialog.
  // Returns once the room handled the desk list, the last message of
  // entering: the players and the own values the test sets afterwards are
  // not replaced by the entering's own.
  void Enter(TestRoom* room, const char* ip) {
    // Never shown and not set as the room's wait dialog; it is here just to build and send the
    // login.
    StandInWait login(room, Key());
    class : public CMessageNotifier {
     public:
      void OnRecievedMessage(msg_header*, int, void*, void*) override { seen = true; }
      BOOL IsAlive() override { return TRUE; }
      bool seen = false;
    } desks;
    // Registered before the connect, so the desk list cannot arrive unseen.
    room->RegisterNotifier(MSG_RS_DESK_LIST, &desks);
    ASSERT_TRUE(room->Connect(ip, double_->Port()));
    // The login is sent by hand and needs an established connection, so this wait comes first.
    ASSERT_TRUE(WaitFor([&] { return room->IsConnected(); }));
    login.SendStep();
    ASSERT_TRUE(WaitFor([&] { return Entered() && desks.seen; }));
    // The notifier is a local object; left registered, it would be a dangling pointer in the room
    // after this function returns.
    room->UnregisterNotifier(MSG_RS_DESK_LIST, &desks);
  }
  uint32_t Key() { return accounts_->IssuedKey(kOwnUin).value_or(0); }
  // The frames of `id` the double has, after a chat line sent behind them
  // arrived: whatever was sent before it is in.
  std::vector<Raw> FramesUpTo(TestRoom* room, uint16_t id) {
    // Static, so the texts run mark1, mark2 and so on across calls, and the marker of an earlier
    // call cannot end the wait.
    static int marker = 0;
    const std::string text = "mark" + std::to_string(++marker);
    EXPECT_TRUE(room->SendChat(text));
    EXPECT_TRUE(WaitFor([&] {
      // A chat frame is a 4-byte header followed by the bare text, so the comparison starts at
      // byte 4.
      for (const auto& f : double_->FramesOf(MSG_RS_CHAT_SEND))
        if (std::string(f.bytes.begin() + 4, f.bytes.end()) == text) return true;
      return false;
    }));
    std::vector<Raw> out;
    for (const auto& f : double_->FramesOf(id)) out.push_back(f.bytes);
    return out;
  }
  // A player of the room seated in a chair.
  CRoomPlayer* Seat(TestRoom* room, uint32_t uin, const std::string& name, int desk, int chair) {
    // Zero filled, so a seated player has 0 points and no special kind unless the test sets them
    // afterwards.
    Raw wire(kUserInfoWireSize, 0);
    Le(wire, 0, uin, 4);
    gameserver_test::Text(wire, 4, name);
    gameserver_test::Text(wire, 16, name);
    auto player = std::make_unique<CRoomPlayer>(wire.data(), nullptr, room);
    // Taken before the move, which hands the player to the room's map. The map owns it, and the
    // returned pointer lives no longer than the room.
    CRoomPlayer* p = player.get();
    room->m_players[uin] = std::move(player);
    // Changes the local desk only; the double is not told. The desk must exist, since GetDesk
    // returns null outside the range.
    room->GetDesk(desk)->Seat(p, chair, 1, 0);
    return p;
  }

  // Takes the place of the user for message boxes. A yes/no question without a queued answer is
  // answered Yes, as the sit request test shows.
  plat::ui::RecordingAnswerer answerer_;
  std::unique_ptr<CCharServerConnection> main_;
  RoomRecord record_;
  std::shared_ptr<gameserver::AccountStore> accounts_ = std::make_shared<gameserver::AccountStore>();
  std::unique_ptr<gameserver::RoomServerDouble> double_;
  StandInDeskServer* lastServer_ = nullptr;
};

// ---- dispatch ----

TEST_F(HallRoomInfoTest, DispatchHandsAcceptedMessagesToLiveNotifiersOnly) {
  plat::ScopedTestClock clock(123456);
  TestRoom* room = MakeRoom();
  // Three ids for three paths: 0x3105 is accepted, 0x3106 is refused by its handler, and 0x3107
  // has no handler at all.
  room->Handle(0x3105, &TestRoom::Accept);
  room->Handle(0x3106, &TestRoom::Reject);
  RecordingNotifier first("first"), second("second"), closed("closed");
  for (WORD id : {0x3105, 0x3106, 0x3107}) {
    EXPECT_TRUE(room->RegisterNotifier(id, &first));
    EXPECT_TRUE(room->RegisterNotifier(id, &closed));
    EXPECT_TRUE(room->RegisterNotifier(id, &second));
  }
  // Closed after registering, so it is still on the lists and has to be skipped at delivery.
  closed.alive = false;
  EXPECT_FALSE(room->RegisterNotifier(0x3105, &first)) << "the same pair twice";

  Raw accepted = Msg(0x3105, 9);
  room->Deliver(accepted);
  EXPECT_EQ(Events(), (std::vector<std::string>{"handled", "first", "second"}));
  ASSERT_EQ(first.got.size(), 1u) << "a pair registered twice delivers once";
  EXPECT_EQ(first.got[0].size, 9);
  EXPECT_EQ(room->seenTick, 123456u) << "the receive time is taken before the handler runs";

  Events().clear();
  room->Deliver(Msg(0x3106, 4));
  EXPECT_EQ(Events(), std::vector<std::string>{"handled"}) << "FALSE reaches no notifier";

  Events().clear();
  room->Deliver(Msg(0x3107, 6));
  EXPECT_TRUE(Events().empty()) << "no handler and no game: dropped";
  // The clock stood at 123456, so the second delivery is stamped 123456 + 50 = 123506.
  plat::TestClock::Advance(50);
  room->Deliver(Msg(0x3107, 6));
  EXPECT_EQ(room->m_lastReceive, 123506u) << "also for a message nobody handles";
  EXPECT_TRUE(closed.got.empty());
}

TEST_F(HallRoomInfoTest, MessagesWithoutHandlerGoToTheRunningGameUnchanged) {
  TestRoom* room = MakeRoom();
  RecordingNotifier n("n");
  room->RegisterNotifier(0x3111, &n);
  room->StartGameDesk(1);
  ASSERT_NE(lastServer_, nullptr);
  Raw message = Msg(0x3111, 11);
  // Fills the payload behind the 4-byte header with A4 to AA, all different, so a moved or changed
  // byte shows in the comparison.
  for (int i = 4; i < 11; ++i) message[i] = static_cast<uint8_t>(0xA0 + i);
  room->Deliver(message);
  EXPECT_EQ(lastServer_->relayed, message);
  EXPECT_TRUE(n.got.empty()) << "notifiers never see messages without a handler";
}

TEST_F(HallRoomInfoTest, ANotifierThatLeavesTheRoomEndsTheDelivery) {
  TestRoom* room = MakeRoom();
  room->Handle(0x3120, &TestRoom::Accept);
  class Leaving : public RecordingNotifier {
   public:
    Leaving() : RecordingNotifier("leaving") {}
    void OnRecievedMessage(msg_header* msg, int size, void* a, void* b) override {
      RecordingNotifier::OnRecievedMessage(msg, size, a, b);
      // As a kick answered in a message box does.
      g_pCharServerConnection->GetRoomConnection()->ExitRoom();
    }
  } leaving;
  RecordingNotifier after("after");
  // Notifiers are served in the order they registered. The leaving one has to come first,
  // otherwise the second would be served before the room is gone.
  room->RegisterNotifier(0x3120, &leaving);
  room->RegisterNotifier(0x3120, &after);
  Events().clear();
  room->Deliver(Msg(0x3120, 4));
  EXPECT_EQ(Events(), (std::vector<std::string>{"handled", "leaving", "room deleted"}));
  EXPECT_EQ(main_->GetRoomConnection(), nullptr);
}

TEST_F(HallRoomInfoTest, NotifyPassesTheSizeOfTheMessagesHeader) {
  TestRoom* room = MakeRoom();
  RecordingNotifier n("n");
  room->RegisterNotifier(0x3120, &n);
  Raw m = Msg(0x3120, 12);
  std::vector<uint32_t> aligned(3);
  std::memcpy(aligned.data(), m.data(), m.size());
  // No size is passed here, so the 12 the notifier gets can only come from the length field that
  // Msg wrote into the header.
  room->Notify(reinterpret_cast<msg_header*>(aligned.data()), reinterpret_cast<void*>(7), nullptr);
  ASSERT_EQ(n.got.size(), 1u);
  EXPECT_EQ(n.got[0].size, 12);
  EXPECT_EQ(n.got[0].p1, 7);
}

TEST_F(HallRoomInfoTest, AHandlerThatLeavesTheRoomLeavesNothingBehindToTouch) {
  for (auto handler : {&TestRoom::Leave, &TestRoom::LeaveAndDeliver}) {
    Events().clear();
    TestRoom* room = MakeRoom();
    room->Handle(0x3120, handler);
    RecordingNotifier n("notified");
    room->RegisterNotifier(0x3120, &n);
    room->Deliver(Msg(0x3120, 4));
    EXPECT_EQ(main_->GetRoomConnection(), nullptr);
    // These two handlers log nothing themselves. A "notified" entry would mean that the dispatch
    // went on with a deleted room, which the second handler invites by returning TRUE.
    EXPECT_EQ(Events(), std::vector<std::string>{"room deleted"});
  }
}

// ---- against the room double ----

TEST_F(HallRoomInfoTest, EchoProbesAreAnsweredAtOnceAlsoWhileTheWaitDialogRuns) {
  StartDouble(kEchoIp);
  TestRoom* room = MakeRoom();
  RecordingNotifier echoNotified("echo");
  // Registered for all four probe ids to prove that a probe reaches no notifier.
  for (WORD id = MSG_RS_ECHO_1; id <= MSG_RS_ECHO_4; ++id) room->RegisterNotifier(id, &echoNotified);
  StandInWait wait(room, Key());
  room->SetWaitDialog(&wait);
  bool probed = false;
  // Connecting from within the dialog puts connect, login and probes under the dialog's own
  // message loop, the situation under test.
  wait.onInit = [&](StandInWait*) { room->Connect(kEchoIp, double_->Port()); };
  int ticks = 0;
  wait.onTick = [&](StandInWait* w) {
    // Ticks keep coming every 10 ms, so the flag holds the probes to one round, sent once the
    // login has gone through.
    if (!probed && Entered()) {
      for (int n = 1; n <= 4; ++n) double_->SendEcho(n, kOwnUin);
      probed = true;
    }
    // A bound for a broken build, not a measure.
    if (double_->EchoAnswers().size() >= 4 || ++ticks > 3000 * testing_support::kWaitScale) w->EndDialog(IDOK);
  };
  // The tick bound ends the dialog with IDOK too, so this line alone does not prove the answers;
  // the list compared below does. 3000 ticks of 10 ms are about 30 seconds, times the scale.
  EXPECT_EQ(wait.DoModal(), IDOK);
  // The room holds a pointer to this local dialog and has to drop it before the dialog goes out of
  // scope.
  room->SetWaitDialog(nullptr);
  const std::vector<std::pair<uint32_t, uint16_t>> expected = {
      {kOwnUin, 0x2123}, {kOwnUin, 0x2124}, {kOwnUin, 0x2125}, {kOwnUin, 0x2126}};
  EXPECT_EQ(double_->EchoAnswers(), expected);
  EXPECT_TRUE(echoNotified.got.empty()) << "probes are answered, not delivered";

  // Once more without a dialog running. Probe n is answered with 0x2122 + n, so probe 3 gives
  // 0x2125.
  double_->SendEcho(3, kOwnUin);
  ASSERT_TRUE(WaitFor([&] { return double_->EchoAnswers().size() == 5; }));
  EXPECT_EQ(double_->EchoAnswers()[4], std::make_pair(kOwnUin, uint16_t{0x2125}));
  // An answer is a bare header: length 4, then the id 0x2123 with its low byte first.
  for (const auto& f : double_->FramesOf(0x2123)) EXPECT_EQ(f.bytes, Raw({4, 0, 0x23, 0x21}));
  EXPECT_TRUE(answerer_.MessageBoxes().empty());
}

TEST_F(HallRoomInfoTest, ACloseByTheServerTellsThePlayerAndKeepsTheRoom) {
  StartDouble(kCloseIp);
  struct Case {
    bool withWait;
    bool failed;
    const char* text;  // null: no box
  };
  const Case cases[] = {
      {false, false, kRoomServerClosedText},
      {true, false, kRoomConnectionLostText},
      {true, true, nullptr},
  };
  for (const Case& c : cases) {
    // One recorder per case, so boxes from the case before are not counted.
    plat::ui::RecordingAnswerer answerer;
    TestRoom* room = MakeRoom();
    Enter(room, kCloseIp);
    StandInWait wait(room, Key());
    wait.failed = c.failed;
    // The dialog is not run here; the room merely asks it whether the login has already failed. If
    // it has, no second message is shown.
    if (c.withWait) room->SetWaitDialog(&wait);
    ASSERT_TRUE(double_->Close(kOwnUin));
    if (c.text) {
      ASSERT_TRUE(WaitFor([&] { return !answerer.MessageBoxes().empty(); }));
      EXPECT_EQ(MessageTexts(answerer), std::vector<std::string>{c.text});
    } else {
      // With no box to wait for, the room's question to the dialog marks the moment the close was
      // handled.
      ASSERT_TRUE(WaitFor([&] { return wait.asked > 0; }));
      EXPECT_TRUE(answerer.MessageBoxes().empty());
    }
    EXPECT_EQ(main_->GetRoomConnection(), room) << "the room stays current";
    room->SetWaitDialog(nullptr);
    // Waits until the double has forgotten the player. Otherwise Entered() in the next case could
    // be satisfied by the old entry before the new login arrived.
    ASSERT_TRUE(WaitFor([&] { return double_->Entrants().empty(); }));
  }
}

TEST_F(HallRoomInfoTest, AFailedConnectEndsTheWaitDialogWithCancel) {
  StartDouble(kRefusedIp);
  const uint16_t port = double_->Port();
  ASSERT_TRUE(double_->SetRefuse(true));
  for (bool proxy : {false, true}) {
    plat::ui::RecordingAnswerer answerer;
    TestRoom* room = MakeRoom();
    // A proxy the socket cannot use fails the attempt the same way.
    if (proxy) room->SetProxy(1, "127.0.0.1", 1080, "", "");
    StandInWait wait(room, Key());
    room->SetWaitDialog(&wait);
    wait.onInit = [&](StandInWait*) { room->Connect(kRefusedIp, port); };
    int ticks = 0;
    wait.onTick = [&](StandInWait* w) {
      // A bound for a broken build, not a measure.
      if (++ticks > 3000 * testing_support::kWaitScale) w->EndDialog(IDOK);
    };
    // The tick bound ends the dialog with IDOK, so IDCANCEL can only come from the connection.
    EXPECT_EQ(wait.DoModal(), IDCANCEL) << proxy;
    EXPECT_EQ(wait.timer103Left, FALSE) << "the connection stopped the wait timer";
    EXPECT_EQ(MessageTexts(answerer), std::vector<std::string>{kRoomConnectFailedText});
    room->SetWaitDialog(nullptr);
    EXPECT_EQ(main_->GetRoomConnection(), room);
  }
}

TEST_F(HallRoomInfoTest, ExitRoomClosesStopsTheGameTellsTheLobbyAndDeletesTheRoom) {
  StartDouble(kExitIp);
  TestRoom* room = MakeRoom();
  Enter(room, kExitIp);
  room->StartGameDesk(0);
  RecordingProcessor processor;
  // Asks for the current room while the message is being handled: listeners must still find the
  // room then, and it is deleted only afterwards.
  processor.onMessage = [&] {
    Events().push_back(main_->GetRoomConnection() == room ? "still current" : "gone");
  };
  processor.RegisterMessage(MSG_LOCAL_ROOM_EXITED);
  Events().clear();
  // Makes sure the socket was open before leaving; without this the closed flag at the kill would
  // prove nothing.
  ASSERT_NE(room->m_hSocket, plat::net::INVALID_SOCKET);
  room->ExitRoom();
  EXPECT_TRUE(SocketClosedAtKill()) << "closed before the game is stopped";
  // The sequence is the rule: game stopped and deleted, lobby told, room deleted. The 1283 equals
  // kGame * 256 + kRoomId, 5 * 256 + 3.
  EXPECT_EQ(Events(), (std::vector<std::string>{"kill 1", "deleted",
                                                "processor " + std::to_string(MSG_LOCAL_ROOM_EXITED) + " 1283 0",
                                                "still current", "room deleted"}));
  EXPECT_EQ(main_->GetRoomConnection(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return double_->OpenConnections() == 0; })) << "the double sees the close";
}

TEST_F(HallRoomInfoTest, ARoomThatIsNoLongerKeptIsLeftOnceByGetRoomConnection) {
  StartDouble(kKeepIp);
  TestRoom* room = MakeRoom();
  Enter(room, kKeepIp);
  RecordingProcessor processor;
  processor.RegisterMessage(MSG_LOCAL_ROOM_EXITED);
  EXPECT_EQ(main_->GetRoomConnection(), room);
  // Clearing m_keep does nothing at once; the next GetRoomConnection call leaves the room and
  // returns null. No game was started, so no kill is logged.
  room->m_keep = 0;
  Events().clear();
  EXPECT_EQ(main_->GetRoomConnection(), nullptr);
  EXPECT_EQ(Events(), (std::vector<std::string>{"processor " + std::to_string(MSG_LOCAL_ROOM_EXITED) + " 1283 0",
                                                "room deleted"}));
  EXPECT_EQ(main_->GetRoomConnection(), nullptr);
  EXPECT_TRUE(WaitFor([&] { return double_->OpenConnections() == 0; }));
  // Registering a notifier now finds no room.
  RecordingNotifier n("n");
  n.RegisterMessage(0x3105);
  EXPECT_TRUE(n.m_ids.empty());
}

TEST_F(HallRoomInfoTest, NotifiersRegisterWithTheCurrentRoom) {
  TestRoom* room = MakeRoom();
  RecordingNotifier n("n");
  n.RegisterMessage(0x3105);
  EXPECT_EQ(room->GetNotifierRegistry()->NotifierCount(0x3105), 1u);
}

TEST_F(HallRoomInfoTest, SettingsGoThroughTheCurrentRoom) {
  StartDouble(kSettingsIp);
  TestRoom* room = MakeRoom();
  Enter(room, kSettingsIp);
  BYTE settings[31];
  for (int i = 0; i < 31; ++i) settings[i] = static_cast<BYTE>(i + 1);
  EXPECT_TRUE(main_->SendSettings(settings));
  // 35 bytes are the 4-byte header plus the 31 settings bytes, whose values 1 to 31 all differ, so
  // a shift by one would show.
  Raw expected = Msg(0x2109, 35);
  std::memcpy(&expected[4], settings, 31);
  EXPECT_EQ(FramesUpTo(room, 0x2109), std::vector<Raw>{expected});
}

// ---- seats ----

TEST_F(HallRoomInfoTest, SitRequestsAreSentByteExactAfterTheEnemyQuestion) {
  StartDouble(kSitIp);
  TestRoom* room = MakeRoom();
  Enter(room, kSitIp);
  // Desk 1 (chairs 4-7) has an enemy in chair 2 and a friend in chair 0.
  Seat(room, 30001, "friendly", 1, 0);
  Seat(room, 30002, "enemyname", 1, 2);
  // Enemies are kept by the main connection and not by the room, by account number.
  main_->SetEnemy(30002);

  const BYTE password[16] = {'p', 'a', 's', 's', 'w', 'o', 'r', 'd', '1', '2', '3', '4', '5', '6', '7', '8'};
  // Chairs are numbered through the whole room: with four per desk, 5 is chair 1 of desk 1, where
  // the enemy sits.
  room->SendSitRequest(5, 1, password);
  const std::string question = "enemyname在您黑名单中，是否和其同桌游戏";
  ASSERT_EQ(MessageTexts(answerer_), std::vector<std::string>{question}) << "the account name, not the nickname";
  EXPECT_EQ(answerer_.MessageBoxes()[0].type & 0xF, static_cast<UINT>(MB_YESNO));
  // 23 bytes: header 4, chair number 2, sit flag 1, password 16.
  Raw withPassword = Msg(0x2105, 23);
  Le(withPassword, 4, 5, 2);
  withPassword[6] = 1;
  std::memcpy(&withPassword[7], password, 16);
  EXPECT_EQ(FramesUpTo(room, MSG_RS_SIT_CHECK), std::vector<Raw>{withPassword}) << "answered Yes: sent";

  answerer_.QueueAnswer(IDNO);
  room->SendSitRequest(6, 1, nullptr);
  EXPECT_EQ(answerer_.MessageBoxes().size(), 2u);
  // FramesUpTo waits for a marker sent behind the request, so a count still at 1 means nothing was
  // sent, not that it is still on the way.
  EXPECT_EQ(FramesUpTo(room, MSG_RS_SIT_CHECK).size(), 1u) << "answered No: nothing sent";

  // Chair 0, a watch request and a desk without enemies ask nothing.
  room->SendSitRequest(0, 1, nullptr);
  room->SendSitRequest(6, 0, nullptr);
  room->SendSitRequest(9, 1, nullptr);
  EXPECT_EQ(answerer_.MessageBoxes().size(), 2u);
  // Without a password the frame ends after the flag, at 4 + 2 + 1 = 7 bytes. The fourth frame in
  // the list is the earlier one with the password, at index 0.
  const Raw expected[] = {{7, 0, 0x05, 0x21, 0, 0, 1}, {7, 0, 0x05, 0x21, 6, 0, 0}, {7, 0, 0x05, 0x21, 9, 0, 1}};
  const std::vector<Raw> frames = FramesUpTo(room, MSG_RS_SIT_CHECK);
  ASSERT_EQ(frames.size(), 4u);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(frames[static_cast<size_t>(i) + 1], expected[i]) << i;
}

TEST_F(HallRoomInfoTest, ChangeSeatWalksTheDesksFromAfterTheLastOneFound) {
  record_.chairsPerDesk = 2;
  struct Case {
    const char* what;
    int from;
    std::vector<int> fullDesks;
    int playingDesk;  // -1: none
    int ownDesk;      // -1: none
    int found;        // -1: none
  };
  // The search starts at the desk after `from` and wraps around. With desks 0 to 2, from 1 and
  // desk 2 full, it tries 2, then finds 0. When every desk is full the remembered desk goes back
  // to -1.
  const Case cases[] = {
      {"from none: desk 0 first", -1, {}, -1, -1, 0},
      {"after desk 1: desk 2", 1, {}, -1, -1, 2},
      {"after desk 2: wraps to 0", 2, {}, -1, -1, 0},
      {"after desk 1, desk 2 full: wraps to 0", 1, {2}, -1, -1, 0},
      {"a playing desk is skipped", -1, {}, 0, -1, 1},
      {"the own desk counts though full", -1, {0, 1}, -1, 1, 1},
      {"all full", 1, {0, 1, 2}, -1, -1, -1},
  };
  for (const Case& c : cases) {
    TestRoom* room = MakeRoom();
    uint32_t uin = 40000;
    for (int d : c.fullDesks)
      for (int chair = 0; chair < 2; ++chair) Seat(room, ++uin, "p", d, chair);
    if (c.playingDesk >= 0) room->GetDesk(c.playingDesk)->m_playing = 1;
    // Sets the pointer without taking a chair, so the desk stays full of others and counts purely
    // because it is the own one.
    if (c.ownDesk >= 0) room->GetOwnPlayer()->m_pDesk = room->GetDesk(c.ownDesk);
    room->m_autoSeatDesk = c.from;
    RecordingNotifier n("n");
    room->RegisterNotifier(MSG_LOCAL_DESK_PLAYER_CHANGED, &n);
    room->RegisterNotifier(MSG_LOCAL_DESK_CHANGED, &n);

    EXPECT_EQ(room->ChangeSeat(), c.found >= 0 ? TRUE : FALSE) << c.what;
    EXPECT_EQ(room->m_autoSeatDesk, c.found) << c.what;
    // The desk left behind is announced in any case, even when it is -1; a second message follows
    // only when a new desk was found.
    ASSERT_EQ(n.got.size(), c.found >= 0 ? 2u : 1u) << c.what;
    EXPECT_EQ(n.got[0].id, MSG_LOCAL_DESK_PLAYER_CHANGED);
    EXPECT_EQ(n.got[0].p1, c.from) << c.what;
    if (c.found >= 0) {
      EXPECT_EQ(n.got[1].id, MSG_LOCAL_DESK_CHANGED);
      EXPECT_EQ(n.got[1].p1, c.found) << c.what;
    }
    // Set by hand above, so it is taken back by hand before the room and its desks are deleted.
    room->GetOwnPlayer()->m_pDesk = nullptr;
    main_->SetRoomConnection(nullptr);
  }
}

TEST_F(HallRoomInfoTest, ChangeSeatWithTheAutomaticSeatFlagSendsTheSitRequest) {
  record_.chairsPerDesk = 2;
  StartDouble(kAutoIp);
  TestRoom* room = MakeRoom();
  Enter(room, kAutoIp);
  Seat(room, 30001, "other", 1, 0)->m_info.points = 10;
  // The search starts after desk 0, so desk 1 with one free chair is the first candidate.
  room->m_autoSeatDesk = 0;
  EXPECT_TRUE(room->ChangeSeat());
  const std::vector<Raw> none = FramesUpTo(room, MSG_RS_SIT_CHECK);
  EXPECT_TRUE(none.empty()) << "without the flag only the desk is chosen";

  room->GetOwnPlayer()->m_settings.bytes[0] = 0x80;
  // Put back because the call before moved it to 1; from there the search would begin at desk 2.
  room->m_autoSeatDesk = 0;
  EXPECT_TRUE(room->ChangeSeat());
  EXPECT_EQ(room->m_autoSeatDesk, 1);
  // Chair 0 of desk 1 is taken, leaving chair 1. With two chairs per desk that is number 2 * 1 + 1
  // = 3 in the frame.
  EXPECT_EQ(FramesUpTo(room, MSG_RS_SIT_CHECK), std::vector<Raw>({{7, 0, 0x05, 0x21, 3, 0, 1}}))
      << "chair 2 x 1 + 1";

  // The own filter refuses desk 1 (the lowest points accepted, bytes 23-26
  // of the settings, are above the other player's): the desk is still
  // chosen, nothing is sent.
  auto& settings = room->GetOwnPlayer()->m_settings.bytes;
  // A minimum of 100 against the other player's 10 points.
  settings[23] = 100;
  room->m_autoSeatDesk = 0;
  EXPECT_TRUE(room->ChangeSeat());
  EXPECT_EQ(room->m_autoSeatDesk, 1);
  // Still the one frame of the step before.
  EXPECT_EQ(FramesUpTo(room, MSG_RS_SIT_CHECK).size(), 1u);
}

// ---- players, desks, level tables ----

TEST_F(HallRoomInfoTest, PlayersDesksAndTheAdministrator) {
  TestRoom* room = MakeRoom();
  EXPECT_EQ(room->GetDeskCount(), 3);
  EXPECT_EQ(room->FindPlayer(kOwnUin), room->GetOwnPlayer()) << "the own player is not in the map";
  EXPECT_TRUE(room->m_players.empty());
  CRoomPlayer* other = Seat(room, 30001, "other", 2, 3);
  EXPECT_EQ(room->FindPlayer(30001), other);
  EXPECT_EQ(room->FindPlayer(30002), nullptr);
  EXPECT_EQ(room->FindPlayerByName("other"), other);
  EXPECT_EQ(room->GetDesk(2)->m_index, 2u);
  EXPECT_EQ(room->GetDesk(2)->m_chairs, 4u);
  EXPECT_EQ(room->GetDesk(3), nullptr);
  EXPECT_EQ(room->GetDesk(-1), nullptr);
  EXPECT_EQ(room->m_autoSeatDesk, -1);
  EXPECT_FALSE(room->CheckDesk(3, FALSE)) << "no such desk";
  EXPECT_TRUE(room->CheckDesk(2, FALSE));
  EXPECT_FALSE(room->TrySeatAtDesk(3, FALSE));
  EXPECT_FALSE(room->TrySeatAtDesk(-1, FALSE));
  EXPECT_TRUE(room->TrySeatAtDesk(2, FALSE)) << "chairs 0-2 are free";
  // The own player has no desk yet, so nobody can be at it. Once seated at desk 2 as well, the
  // same question is answered with yes.
  EXPECT_FALSE(room->IsAtOwnDesk(30001));
  room->GetDesk(2)->Seat(room->GetOwnPlayer(), 0, 1, 0);
  EXPECT_TRUE(room->IsAtOwnDesk(30001));
  EXPECT_FALSE(room->IsSelfGm());
  room->GetOwnPlayer()->m_info.userKind = 3;
  EXPECT_TRUE(room->IsSelfGm());
  // The user kind stays 3, so the refusal below comes from the number 0 alone.
  room->GetOwnPlayer()->m_info.uin = 0;
  EXPECT_FALSE(room->IsSelfGm()) << "nobody signed in";
}

TEST_F(HallRoomInfoTest, LevelTablesComeFromTheGamesIniWithDefaultsForAnEmptyOne) {
  auto defaultTitle = [](const LevelMapEntry* steps) { return CHelperMisc::GetDefaultLevelTitle(steps[0].stringId); };
  {
    // No game table: no ini, both tables are the defaults.
    TestRoom* room = MakeRoom();
    EXPECT_EQ(room->m_moneyLevels.size(), static_cast<size_t>(CHelperMisc::GetDefaultMoneyMapSize()));
    EXPECT_EQ(room->m_bonusLevels.size(), static_cast<size_t>(CHelperMisc::GetDefaultBonusMapSize()));
    EXPECT_EQ(room->GetMoneyLevelString(CHelperMisc::GetDefaultMoneyMap()[0].threshold),
              defaultTitle(CHelperMisc::GetDefaultMoneyMap()));
  }
  // Both files have to be written before the CHallGlobal and the room are made, because the room
  // has its level tables as soon as it is constructed.
  Write("Lobby/game.ini", "[GameInfo]\n0=5,Cards,Cards,1,1\n");
  Write("Cards/Cards.ini",
        "[MoneyMap]\n0=0,0,新手\n1=100,0,小富\n2=100,0,大富\n3=\n4=900,0,never\n"
        "[BonusMap]\n0=junk\n");
  CHallGlobal global;
  TestRoom* room = MakeRoom();
  EXPECT_EQ(room->m_moneyLevels.size(), 2u) << "read up to the first empty value";
  // The title is that of the highest threshold reached: 50 lies between 0 and 100 and gets the one
  // for 0.
  EXPECT_EQ(room->GetMoneyLevelString(50), "新手");
  EXPECT_EQ(room->GetMoneyLevelString(100), "小富") << "the first title of a threshold stays";
  // The unreadable entry still counts as an entry, so the table has size 1 and is not replaced by
  // the defaults.
  EXPECT_EQ(room->m_bonusLevels, (std::map<int32_t, std::string>{{0, ""}})) << "an unreadable value is threshold 0";
}

TEST_F(HallRoomInfoTest, AnEmptySectionGetsTheDefaultTable) {
  Write("Lobby/game.ini", "[GameInfo]\n0=5,Cards,Cards,1,1\n");
  // The bonus section is empty from its first value on, so nothing is read. Each table falls back
  // by itself: the money levels still come from the file.
  Write("Cards/Cards.ini", "[MoneyMap]\n0=0,0,新手\n1=100,0,小富\n[BonusMap]\n0=\n");
  CHallGlobal global;
  TestRoom* room = MakeRoom();
  EXPECT_EQ(room->m_moneyLevels.size(), 2u);
  EXPECT_EQ(room->m_bonusLevels.size(), static_cast<size_t>(CHelperMisc::GetDefaultBonusMapSize()));
  const LevelMapEntry* steps = CHelperMisc::GetDefaultBonusMap();
  EXPECT_EQ(room->GetBonusLevelString(static_cast<int32_t>(steps[0].threshold)),
            CHelperMisc::GetDefaultLevelTitle(steps[0].stringId));
}

// ---- the running game ----

TEST_F(HallRoomInfoTest, StartGameDeskKeepsARunningGameAndReplacesAnEndedOne) {
  TestRoom* room = MakeRoom();
  room->StartGameDesk(1);
  StandInDeskServer* first = lastServer_;
  room->StartGameDesk(1);
  EXPECT_EQ(Events(), (std::vector<std::string>{"new 1", "start 0"})) << "the game still runs";
  EXPECT_EQ(room->GetDeskServer(), first);

  first->running = false;
  Events().clear();
  room->StartGameDesk(1);
  // The old server is stopped and deleted before the new one is created, so two games do not run
  // side by side.
  EXPECT_EQ(Events(), (std::vector<std::string>{"kill 1", "deleted", "new 1", "start 0"}));
  // Not compared with `first`, which is deleted by now: the new server may well lie at the same
  // address.
  EXPECT_NE(room->GetDeskServer(), nullptr);

  Events().clear();
  // Another desk replaces the game although the current one still runs.
  room->StartGameDesk(2);
  EXPECT_EQ(Events(), (std::vector<std::string>{"kill 1", "deleted", "new 2", "start 0"}));

  Events().clear();
  room->StartGameDesk(3);
  EXPECT_TRUE(Events().empty()) << "a chair beyond the desks starts nothing";

  // The game for desk 2 survived the refused start, which is why there is still one to stop. The
  // argument is passed on to Kill as it is.
  room->StopGameDesk(FALSE);
  EXPECT_EQ(Events(), (std::vector<std::string>{"kill 0", "deleted"}));
  EXPECT_EQ(room->GetDeskServer(), nullptr);

  room->StartGameDesk(0);
  Events().clear();
  main_->SetRoomConnection(nullptr);
  // The room's entry comes first because TestRoom's destructor body runs before the base class
  // stops the game, and that stop passes 0 where replacing a game passes 1.
  EXPECT_EQ(Events(), (std::vector<std::string>{"room deleted", "kill 0", "deleted"}))
      << "deleting the room leaves the game running";
}

// ---- senders ----

TEST_F(HallRoomInfoTest, SendersPutTheirFieldsAtTheirOffsets) {
  StartDouble(kSendIp);
  TestRoom* room = MakeRoom();
  Enter(room, kSendIp);
  BYTE digest[32];
  for (int i = 0; i < 32; ++i) digest[i] = static_cast<BYTE>('a' + i % 26);
  BYTE extra[14];
  for (int i = 0; i < 14; ++i) extra[i] = static_cast<BYTE>(0xE0 + i);

  EXPECT_TRUE(room->SendChat("你好"));
  EXPECT_TRUE(room->SendItemBuy(0x01020304, 5, digest));
  EXPECT_TRUE(room->SendItemPresent(7, 11, digest, 0xAABBCCDD));
  EXPECT_TRUE(room->SendPresentRose(1, 2, digest, 3, extra));

  // Length 8 is the header plus two GBK characters of two bytes each; no terminating zero is sent.
  const Raw chat = {8, 0, 0x0A, 0x21, 0xC4, 0xE3, 0xBA, 0xC3};
  // 44 = header 4 + two numbers of 4 + digest 32. The present adds one number for 48, and the rose
  // adds 14 extra bytes to that for 62.
  Raw buy = Msg(0x2134, 44);
  Le(buy, 4, 0x01020304, 4);
  Le(buy, 8, 5, 4);
  std::memcpy(&buy[12], digest, 32);
  Raw present = Msg(0x2135, 48);
  Le(present, 4, 7, 4);
  Le(present, 8, 11, 4);
  std::memcpy(&present[12], digest, 32);
  Le(present, 44, 0xAABBCCDD, 4);
  Raw rose = Msg(0x2138, 62);
  Le(rose, 4, 1, 4);
  Le(rose, 8, 2, 4);
  std::memcpy(&rose[12], digest, 32);
  Le(rose, 44, 3, 4);
  std::memcpy(&rose[48], extra, 14);

  // The rose was sent last on the same connection, so once it is there the three frames before it
  // are in too.
  ASSERT_TRUE(WaitFor([&] { return !double_->FramesOf(0x2138).empty(); }));
  auto only = [&](uint16_t id) {
    const auto frames = double_->FramesOf(id);
    // Anything but exactly one frame gives an empty result, so a message sent twice fails the
    // comparison just as a missing one does.
    return frames.size() == 1 ? frames[0].bytes : Raw();
  };
  EXPECT_EQ(double_->FramesOf(0x210A).at(0).bytes, chat);
  EXPECT_EQ(only(0x2134), buy);
  EXPECT_EQ(only(0x2135), present);
  EXPECT_EQ(only(0x2138), rose);
}

}  // namespace
