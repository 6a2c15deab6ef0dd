// The main window's server messages and room notices, signed in as 10001 on
// the main-server double and, where a case says so, in a room of the room
// double: the forced log-out, friend chat, text messages, the friend list,
// invitations and add-friend questions with their pop-ups, room chat lines
// and results, the player card and the game settings dialog. The services'
// windows are recording fakes; the pop-ups and the settings dialog are
// rendered under test-artefacts/lobby.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>
#include <algorithm>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/ChangeGroupName.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/GameSettingDlg.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallPopups.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/MessageHistory.h"
#include "game/lobby/ShowDeskPasswordDlg.h"
#include "game/lobby/TreeViewEx.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/SignedInWindow.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/KitInternal.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"
#include "testing/gameserver/tests/HandBytes.h"

using gameserver_test::Le;
using gameserver_test::Msg;
using gameserver_test::Raw;
using gameserver_test::Text;
using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

// Two accounts exist in every case: 10001 signs in and 10002 is the other player. Numbers such as
// 10003 and 20001 have no account; they appear just inside pushed messages and friend records.
constexpr uint32_t kUin = 10001;
constexpr uint32_t kOther = 10002;
// One string serves both the stored accounts and the start values, so the login the window sends
// fits what the double holds.
constexpr char kPassword[] = "0123456789abcdef0123456789abcdef";
constexpr BYTE kMachineId[8] = {0x11, 0x22, 0x33, 0x44, 0x55, 0x66, 0x77, 0x88};

// Picks out of the windows of this process those whose dynamic type is T or derived from it. The
// pointers are borrowed and hold only while the windows live, so the cases ask again inside each
// wait instead of keeping a list across a pump.
template <class T>
std::vector<T*> Live() {
  std::vector<T*> out;
  for (auto& [h, w] : plat::ui::detail::LocalWindows()) {
    (void)h;
    if (auto* t = dynamic_cast<T*>(w)) out.push_back(t);
  }
  return out;
}

// A later processor of the main server's messages.
class Later : public CMessageProcessor {
 public:
  BOOL OnMessage(msg_header* msg, int, int, int) override {
    // The reader starts behind the 4-byte header, yet the id comes from the header itself. One
    // entry is added per delivery, so the size of ids tells how many messages got past the main
    // window.
    ids.push_back(tavolex::MsgReader(msg, 4).Id());
    return TRUE;
  }
  std::vector<uint16_t> ids;
};

// The second argument of Msg is the length of the whole frame, header included. The sender lies at
// 4 and the text from 8 to the end without a terminator, so "hello" makes 8 + 5 = 13 bytes.
Raw FriendChat(uint32_t sender, const std::string& text) {
  Raw m = Msg(MSG_CS_FRIEND_CHAT_ACK, 8 + text.size());
  Le(m, 4, sender, 4);
  Text(m, 8, text);
  return m;
}

// Same idea as FriendChat, but the text begins only at 37: "first" makes a frame of 42 bytes.
Raw IncomingText(uint32_t sender, const std::string& text) {
  Raw m = Msg(MSG_CS_TEXT_MESSAGE_ACK, 37 + text.size());
  Le(m, 4, sender, 4);
  m[8] = 1;
  Text(m, 37, text);
  return m;
}

// A 180-byte friend record.
Raw FriendRecordBytes(uint32_t uin, const std::string& name, uint32_t kind, const std::string& group) {
  Raw r(180, 0);
  Le(r, 0, uin, 4);
  // The 11 has no meaning of its own here; the friend list case finds it again as value1, which
  // shows that offset 4 is read.
  Le(r, 4, 11, 4);
  Text(r, 16, name);
  Le(r, 132, 1, 4);
  // The friend list case passes 0 for a friend and 2 for a player who must come out as an enemy.
  Le(r, 136, kind, 4);
  // From 160 to the end of the 180 bytes there is room for a group name of 20 bytes.
  Text(r, 160, group);
  return r;
}

// The main window, with the player rows it refreshes recorded.
class RowRecordingDlg : public CLudoraDlg {
 public:
  void UpdatePlayerItem(CRoomPlayer* player) override {
    // Recorded before the base class runs, so the refresh itself still takes place. The pointers
    // belong to the room, not to this list.
    rows.push_back(player);
    CLudoraDlg::UpdatePlayerItem(player);
  }
  std::vector<CRoomPlayer*> rows;
};

std::string PlainText(CWnd& w) {
  CString text;
  w.GetWindowText(text);
  return std::string(text);
}

// Each case starts its doubles first, then builds a window on its own stack, gives it the start
// values and works inside Run's body. The window is therefore gone before TearDown takes away the
// connection and the doubles it used. StartRoom adds its room to double_, so StartDouble must come
// before it.
class LudoraDlgMessagesTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    // A fixed screen of 1100 by 760 makes the resting places of the pop-ups independent of the
    // display the tests run on. The same rectangle is given for both arguments, and TearDown takes
    // it back with nulls.
    const RECT screen{0, 0, 1100, 760};
    plat::ui::SetScreenForTests(&screen, &screen);
    skin_.Load();
    // Game 7 is the one StartRoom's room belongs to, and its name "骰子" comes back in the texts of
    // the invitation and of the password question.
    Write("Lobby/game.ini", "[GameInfo]\r\n0=7,骰子,Dice,1,3\r\n");
    connection_ = std::make_unique<CCharServerConnection>();
    connection_->SetMacAddress(kMachineId);
    // Shared, because the main-server double and the room doubles all work on the same store.
    accounts_ = std::make_shared<gameserver::AccountStore>();
    for (auto [uin, nick] : {std::pair<uint32_t, const char*>{kUin, "甲"}, {kOther, "乙"}}) {
      gameserver::Account a;
      a.uin = uin;
      a.password = kPassword;
      a.nickname = nick;
      accounts_->Add(a);
    }
    // This is a reference to the program-wide table, so the fakes below replace the services for
    // all code in the process. They capture the fixture and must not outlive it.
    LobbyServices& services = GetLobbyServices();
    services.newChatDlgForFriend = [this](CWnd*, uint32_t, const std::string& name) {
      chats_.push_back("friend " + name);
      // The address of a plain int stands in for the chat window: not null, so the main window
      // takes it for an open one, but no real object. Nothing may call through it; the other fakes
      // just take it as an argument and ignore it.
      return reinterpret_cast<CChatDlg*>(&chatToken_);
    };
    services.newChatDlgForMessage = [this](CWnd*, uint32_t uin, const std::string& name) {
      chats_.push_back("player " + std::to_string(uin) + " " + name);
      return reinterpret_cast<CChatDlg*>(&chatToken_);
    };
    services.insertChatLine = [this](CChatDlg*, uint32_t sender, const std::string& text) {
      chats_.push_back("line " + std::to_string(sender) + " " + text);
    };
    services.showChatDlg = [this](CChatDlg*, int show) { chats_.push_back("show " + std::to_string(show)); };
    services.flashChatDlg = [this](CChatDlg*) { chats_.push_back("flash"); };
    // Nothing to free, since the token is a member of the fixture.
    services.deleteChatDlg = [](CChatDlg*) {};
    // The text recorded here is the finished pop-up text, with the sender's name already put in
    // front by the main window.
    services.popFriendMessage = [this](CWnd*, uint32_t sender, const std::string& text) {
      popups_.push_back(std::to_string(sender) + " " + text);
      return reinterpret_cast<CFriendMessagePopupDlg*>(&popupToken_);
    };
  }
  void TearDown() override {
    // The cases point this at a window on their own stack, which no longer exists by now.
    app_.m_pMainWnd = nullptr;
    // Drops the fakes, which hold a pointer to this fixture, before anything else is taken down.
    GetLobbyServices() = LobbyServices{};
    // The rooms stop before the main double that lists them. A case without a room has an empty
    // list here, and double_ is null if its start was never reached.
    for (auto& room : rooms_) room->Stop();
    if (double_) double_->Stop();
    connection_.reset();
    plat::ui::SetScreenForTests(nullptr, nullptr);
    LobbyScratch::TearDown();
  }

  // The assertion inside ends just this function, so callers wrap the call in
  // ASSERT_NO_FATAL_FAILURE. Each case uses loopback addresses of its own, so no double meets the
  // listener of another case.
  void StartDouble(const char* ip) {
    double_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(double_->Start(ip));
    // The server list names this one address, which is how the window's login finds the double. It
    // must be written before the window runs.
    Write("lobby/serverlist.ini", std::string("[ServerList]\r\nServer_Name_0=a\r\nServer_Address_0=") + ip + "\r\n");
  }

  // The returned pointer is borrowed: rooms_ owns the double, and because it holds unique_ptrs the
  // pointer stays valid when another room is added.
  gameserver::RoomServerDouble* StartRoom(const char* ip) {
    gameserver::RoomConfig config;
    config.gameId = 7;
    config.roomId = 1;
    config.name = "一厅";
    config.desks = 2;
    config.chairs = 4;
    rooms_.push_back(std::make_unique<gameserver::RoomServerDouble>(accounts_, config));
    gameserver::VirtualPlayer other;
    other.uin = kOther;
    other.nickname = "乙";
    // Chairs are numbered through the whole room from 0: 4 / 4 gives desk 1 and 4 % 4 its chair 0.
    // The texts count desks from 1 and call this one "第2桌".
    other.chair = 4;  // desk 1, its first chair
    rooms_.back()->AddVirtualPlayer(other);
    // EXPECT rather than ASSERT, since ASSERT cannot be used in a function that returns a value.
    EXPECT_TRUE(rooms_.back()->Start(ip));
    double_->AddRoom(*rooms_.back());
    return rooms_.back().get();
  }

  GameStartValues Start() {
    GameStartValues s;
    s.uin = kUin;
    s.password = kPassword;
    return s;
  }

  // The last argument lets the runner close the window once the body is done. The case that closes
  // the lobby by a click calls the runner itself with false.
  INT_PTR Run(CLudoraDlg& dlg, const std::function<void(CLudoraDlg&)>& body) {
    return lobbytest::RunSignedIn(dlg, global_, body, true);
  }

  // The tree view is found through the window tree: the left view's parent has to be the splitter,
  // and its pane 1 the tree. A missing link at any step gives null, which the callers assert
  // against.
  CTreeViewEx* Pane(CLudoraDlg& d) {
    auto* splitter = dynamic_cast<CSplitterWndEx*>(d.GetLeftView() ? d.GetLeftView()->GetParent() : nullptr);
    return splitter ? dynamic_cast<CTreeViewEx*>(splitter->GetSplitterWndInfo(1)) : nullptr;
  }

  // Enters the double's room as a double click does.
  CHallRoomInfo* Enter(CLudoraDlg& d) {
    // The room is known to the client only after the main server's lists have arrived, so this
    // waits for game 7, room 1. Failures are returned as null because the callers do the
    // asserting.
    if (!WaitFor([&] { return connection_->FindRoom(7, 1) != nullptr; })) return nullptr;
    RoomRecord* record = connection_->FindRoom(7, 1);
    // Must agree with the 2 desks of 4 chairs in StartRoom's config; chair numbers are turned into
    // desks with them.
    record->deskCount = 2;
    record->chairsPerDesk = 4;
    if (!d.EnterRoom(kUin, record)) return nullptr;
    // SendMessage returns only after the view has handled the entry, so the room connection can be
    // looked up right below.
    d.GetLeftView()->SendMessage(WM_LEFTVIEW_ROOM_ENTERED, reinterpret_cast<WPARAM>(d.GetLeftView()->GetSafeHwnd()),
                                 reinterpret_cast<LPARAM>(record));
    CHallRoomInfo* room = connection_->PeekRoomConnection();
    // Waits until the other player is seated and not merely known, because the invitations and
    // password questions take the desk from him.
    if (!room || !WaitFor([&] { return room->FindPlayer(kOther) && room->FindPlayer(kOther)->m_pDesk; })) return nullptr;
    return room;
  }

  // A new copy at each call, in the order the boxes appeared, so back() is the latest one.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> texts;
    for (const auto& b : answers_.MessageBoxes()) texts.emplace_back(b.text);
    return texts;
  }

  CHallGlobal global_;
  CHallSkin skin_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> double_;
  std::vector<std::unique_ptr<gameserver::RoomServerDouble>> rooms_;
  // Message boxes and modal dialogs are answered from its queues instead of waiting for a person,
  // and each one is kept for the checks. An answer has to be queued before the step that brings up
  // its box.
  plat::ui::RecordingAnswerer answers_;
  CWinApp app_{"Ludora"};
  std::vector<std::string> chats_;
  std::vector<std::string> popups_;
  // These two only lend their addresses to the fakes; their values are never used.
  int chatToken_ = 0;
  int popupToken_ = 0;
};

}  // namespace

TEST_F(LudoraDlgMessagesTest, ALoginElsewhereAsksToRestartFirstAndTheLoginDialogHearsTheReplyToo) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.1"));
  // Works on a copy: the changed account is added again under the same number, and the double then
  // answers the login with result 6.
  gameserver::Account a = *accounts_->Find(kUin);
  a.result = 6;
  accounts_->Add(a);
  // The question is not asked while this lobby's game host runs. The program
  // runs in a process namespace of its own where the machine allows one;
  // elsewhere a game host of the same build run by hand skips the case.
  auto hostRuns = [] { return CLudoraDlg::IsProcessRunning("Jugaro.exe") != FALSE; };
  if (hostRuns()) GTEST_SKIP() << "a game host runs on this machine";
  // "No" to the restart question, so that the window goes on to the failed login.
  answers_.QueueAnswer(IDNO);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  // Run is of no use here, as nobody gets signed in; the dialog ends by itself with IDCANCEL.
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // A host that starts between the first check and the login suppresses the question. Then just
  // the login dialog's box is left, and the case is skipped instead of failing.
  if (BoxTexts().size() == 1 && hostRuns()) GTEST_SKIP() << "a game host started meanwhile";
  ASSERT_EQ(BoxTexts().size(), 2u) << (BoxTexts().empty() ? std::string() : BoxTexts()[0]);
  EXPECT_EQ(BoxTexts()[0],
            "警告：有人使用您的帐号密码登录，请妥善保管好您的密码！\r\n连接已经被服务器断开，是否需要重新启动大厅？");
  // The low four bits of the type hold the kind of buttons; the mask keeps icon and other flags
  // out of the comparison.
  EXPECT_EQ(answers_.MessageBoxes()[0].type & 0xF, static_cast<UINT>(MB_YESNO));
  EXPECT_EQ(BoxTexts()[1], "登录失败。") << "the login dialog's own word";
}

TEST_F(LudoraDlgMessagesTest, ClosingTheLobbyInARoomLeavesTheRoomBeforeItsRecordsGo) {
  // Closing is refused while this build's game host runs (a program of that
  // name elsewhere does not count), and the machine's processes are
  // everybody's.
  if (CLudoraDlg::IsProcessRunning("Jugaro.exe")) GTEST_SKIP() << "this build's game host runs on this machine";
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.15"));
  gameserver::RoomServerDouble* room = StartRoom("127.0.165.16");
  // A whole player list in one part: the other player, at no desk.
  Raw list = Msg(MSG_RS_PLAYER_LIST, 8 + kUserInfoWireSize);
  // The length field packs two things: the low two bits mark the first and last part, and the byte
  // count sits above them. A count of 100 would give 400 | 3 = 403.
  Le(list, 4, (static_cast<uint32_t>(kUserInfoWireSize) << 2) | 3, 4);
  Le(list, 8, kOther, 4);
  // The single record begins at 8, so this is its offset 98; the value there leaves the player
  // without a desk.
  Le(list, 8 + 98, 0x00FF, 2);
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  size_t boxesBefore = 0;
  // The person's click closes the window: its close is posted, and a close
  // the runner posted after the body would find the lobby closing already
  // and skip the question and the leaving.
  const INT_PTR end = lobbytest::RunSignedIn(
      dlg, global_,
      [&](CLudoraDlg& d) {
        app_.m_pMainWnd = &d;
        // Whatever stops the case before the click ends the window instead.
        struct EndOnFailure {
          CLudoraDlg& d;
          // A failed ASSERT merely returns from the body. With the runner told not to close the
          // window, the modal loop would then go on without end, so this destructor ends it on
          // every way out that follows a fatal failure.
          ~EndOnFailure() {
            if (::testing::Test::HasFatalFailure()) d.EndDialog(IDABORT);
          }
        } endOnFailure{d};
        // The entry tells that the game's module is missing here; the room
        // is entered all the same.
        ASSERT_NE(Enter(d), nullptr);
        // The room sends its list as the person closes the lobby.
        ASSERT_EQ(room->Push(kUin, list), 1u);
        // Entering has already brought up a box of its own, so the closing question is counted
        // from here.
        boxesBefore = BoxTexts().size();
        answers_.QueueAnswer(IDYES);
        // The click helpers return an empty string when they succeed and otherwise the reason,
        // which the assertion then prints.
        ASSERT_EQ(plat::ui::UserClickItem(&d, static_cast<int>(IDC_BASE_BTN_CLOSE)), "");
      },
      false);
  EXPECT_EQ(end, IDCANCEL);
  // The question, and nothing besides.
  ASSERT_EQ(BoxTexts().size(), boxesBefore + 1);
  EXPECT_EQ(BoxTexts().back(), "您是否确认退出游戏大厅？");
  // The room connection left with the window: the room hears it go, and a
  // list it sends afterwards finds nobody to read it.
  EXPECT_EQ(connection_->PeekRoomConnection(), nullptr);
  // Leaving reaches the room over the network, so it is waited for, unlike the client's own state,
  // which is checked at once.
  EXPECT_TRUE(WaitFor([&] { return room->Entrants().empty(); }));
  // Five lists with 50 ms of message handling after each give a reader left behind about a quarter
  // of a second to show itself.
  for (int i = 0; i < 5; ++i) {
    room->Push(kUin, list);
    PumpFor(50);
  }
  EXPECT_EQ(connection_->GetOwnPlayer()->m_info.uin, 0u) << "logged out";
}

TEST_F(LudoraDlgMessagesTest, FriendChatOpensTheFriendsWindowIgnoresEnemiesAndPassesStrangersOn) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.2"));
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg&) {
    FriendRecord buddy;
    buddy.name = "乙";
    connection_->AddFriendToGroup(kOther, buddy, "我的好友", 0);
    connection_->SetEnemy(10003);
    // Registered while the main window is already running, so it receives only what the window
    // does not keep for itself.
    Later later;
    later.RegisterMessage(MSG_CS_FRIEND_CHAT_ACK);

    double_->Push(kUin, FriendChat(10003, "go away"));
    // The stranger's line is sent after the enemy's on the same connection. Once it has come
    // through, the enemy's has been handled too, and the count of one proves that it was held
    // back.
    double_->Push(kUin, FriendChat(10004, "who am i"));
    ASSERT_TRUE(WaitFor([&] { return !later.ids.empty(); }));
    EXPECT_EQ(later.ids.size(), 1u) << "only the stranger's line goes on";
    EXPECT_TRUE(chats_.empty()) << "no chat window for an enemy or a stranger";

    double_->Push(kUin, FriendChat(kOther, "hello"));
    ASSERT_TRUE(WaitFor([&] { return chats_.size() == 4; }));
    // The order is part of the check: open the window, insert the line, show it, flash it. The 5
    // is SW_SHOW.
    EXPECT_EQ(chats_, (std::vector<std::string>{"friend 乙", "line 10002 hello", "show 5", "flash"}));
    EXPECT_EQ(later.ids.size(), 1u);
    // The window goes on handling messages after this body, so the processor must be out of the
    // list before it leaves the scope.
    later.UnregisterAll();
  });
}

TEST_F(LudoraDlgMessagesTest, TwoTextMessagesFromAFriendPopOnceAndWaitAsTwoLinesInTheMessageFile) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.3"));
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    FriendRecord buddy;
    buddy.name = "乙";
    connection_->AddFriendToGroup(kOther, buddy, "我的好友", 0);
    double_->Push(kUin, IncomingText(kOther, "first"));
    double_->Push(kUin, IncomingText(kOther, "second"));
    // Both messages have to be filed before the checks; the count of pending lines rises with each
    // one.
    ASSERT_TRUE(WaitFor([&] { return d.PendingLineCount(kOther) == 2; }));
    // After the first message the window holds the fake's token as its standing pop-up, so the
    // second one adds a line but asks for no further pop-up.
    EXPECT_EQ(popups_, (std::vector<std::string>{"10002 乙说:\r\n\tfirst"}));
    const std::vector<MessageHistoryRecord> file = ReadMessageHistory(kUin, kOther);
    ASSERT_EQ(file.size(), 2u);
    // Newest first.
    EXPECT_EQ(file[0].text, "second");
    EXPECT_EQ(file[1].text, "first");
    const std::string lines = std::string(d.TakePendingMessages(kOther));
    EXPECT_NE(lines.find("  乙\r\nfirst"), std::string::npos) << lines;
    EXPECT_NE(lines.find("  乙\r\nsecond"), std::string::npos) << lines;

    // The double-score state: only the latest record stays, cut to 620 bytes.
    Raw first = Msg(MSG_CS_DOUBLE_SCORE_STATE, 10);
    first[4] = 0xAA;
    Raw second = Msg(MSG_CS_DOUBLE_SCORE_STATE, 4 + 700);
    second[4] = 0xBB;
    // The record starts behind the 4-byte header, so this is its byte 619, the last of the 620
    // that are kept. The remaining 80 of the 700 must fall away.
    second[4 + 619] = 0xCC;
    double_->Push(kUin, first);
    double_->Push(kUin, second);
    // Waiting for any record would already be satisfied by the first message; the 0xBB at the
    // front belongs to the second.
    ASSERT_TRUE(WaitFor([&] { return !d.GetDoubleScoreRecord().empty() && d.GetDoubleScoreRecord()[0] == 0xBB; }));
    EXPECT_TRUE(d.GetDoubleScoreFlag());
    EXPECT_EQ(d.GetDoubleScoreRecord().size(), 620u);
    EXPECT_EQ(d.GetDoubleScoreRecord()[619], 0xCC);
  });
}

TEST_F(LudoraDlgMessagesTest, FriendsComingOnlinePopAndItemResultsShowTheirTexts) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.13"));
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg&) {
    FriendRecord buddy;
    buddy.name = "乙";
    connection_->AddFriendToGroup(kOther, buddy, "我的好友", 0);
    connection_->SetEnemy(10003);
    struct Case {
      uint32_t uin;
      const char* name;
      const char* text;
    };
    for (const Case& c : {Case{kOther, "乙", "您的好友【乙】上线了"}, Case{10003, "丙", "请注意！\n您的敌家【丙】上线了"}}) {
      Raw login = Msg(MSG_CS_FRIEND_LOGIN, 20);
      Le(login, 4, c.uin, 4);
      Text(login, 8, c.name);
      double_->Push(kUin, login);
      ASSERT_TRUE(WaitFor([&] { return Live<CFriendLoginPopupDlg>().size() == 1; }));
      CFriendLoginPopupDlg* popup = Live<CFriendLoginPopupDlg>()[0];
      EXPECT_EQ(std::string(popup->GetText()), c.text);
      // A click on the text sinks it.
      ASSERT_EQ(plat::ui::UserClickItem(popup, IDC_POPUP_LOGIN_TEXT), "");
      // The pop-up must be gone before the next round, because that round expects exactly one and
      // takes element 0.
      ASSERT_TRUE(WaitFor([&] { return Live<CFriendLoginPopupDlg>().empty(); }));
    }
    // The record was added without an online state, so the 1 comes from the login message.
    EXPECT_EQ(connection_->FindFriend(kOther)->online, 1u);

    // The score-reset item's results, and a question answered Cancel.
    struct Result {
      uint8_t code;
      const char* text;
    };
    // Code 1 stands last on purpose: the check of the buttons after the loop looks at the latest
    // box, which has to be the question.
    const Result results[] = {
        {2, "你使用的道具已经过期，请重新购买"},
        {4, "当前你的积分不小于0，不能使用负分清零道具"},
        {9, "处理积分清零发生不可知的异常，如果您重试还提示相同的消息的话，请联系客服"},
        {1, "您的物品箱内没有积分清零道具！是否立刻需要前往商城购买？"},
    };
    for (const Result& r : results) {
      if (r.code == 1) answers_.QueueAnswer(IDCANCEL);
      const size_t before = answers_.MessageBoxes().size();
      Raw use = Msg(MSG_CS_ITEM_USE_ACK, 5);
      use[4] = r.code;
      double_->Push(kUin, use);
      ASSERT_TRUE(WaitFor([&] { return answers_.MessageBoxes().size() == before + 1; }));
      EXPECT_EQ(BoxTexts().back(), r.text);
      EXPECT_EQ(answers_.MessageBoxes().back().type & MB_ICONMASK, 0u) << "no icon";
    }
    EXPECT_EQ(answers_.MessageBoxes().back().type & 0xF, static_cast<UINT>(MB_OKCANCEL));
  });
}

TEST_F(LudoraDlgMessagesTest, AFriendListInOnePartFilesBothRecordsUnderTheirGroups) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.4"));
  Raw body(4, 0);
  // The body is given without a message header: these 4 bytes of part marks, then two records of
  // 180 bytes, 364 in all.
  Le(body, 0, 3, 4);  // first and last part
  for (const Raw& r : {FriendRecordBytes(20001, "Ann", 0, "同事"), FriendRecordBytes(20002, "Bob", 2, "Enemies")})
    body.insert(body.end(), r.begin(), r.end());
  // Has to be set before the window signs in, since that is when the list is delivered.
  double_->SetFriendListParts({body});
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg&) {
    // 20002 is the second record, so when it can be found the first has been filed as well.
    ASSERT_TRUE(WaitFor([&] { return connection_->FindFriend(20002) != nullptr; }));
    ASSERT_NE(connection_->FindFriend(20001), nullptr);
    EXPECT_EQ(connection_->FindFriend(20001)->group, "同事");
    EXPECT_EQ(connection_->FindFriend(20001)->name, "Ann");
    EXPECT_EQ(connection_->FindFriend(20001)->value1, 11u);
    EXPECT_EQ(connection_->FindFriend(20002)->group, "Enemies");
    EXPECT_TRUE(connection_->IsEnemy(20002));
    EXPECT_FALSE(connection_->IsEnemy(20001));
  });
}

TEST_F(LudoraDlgMessagesTest, AddFriendAnswersAndTheGroupNameOfANewFriend) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.5"));
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    Raw ask = Msg(MSG_CS_FRIEND_ADD_ASK, 20);
    Le(ask, 4, 10003, 4);
    Text(ask, 8, "丙");
    // "No" first and "yes" second; the two answers are compared with the double's frames in just
    // this order.
    for (UINT link : {IDC_POPUP_LINK_NO, IDC_POPUP_LINK_YES}) {
      double_->Push(kUin, ask);
      ASSERT_TRUE(WaitFor([&] { return Live<CHallAddFriendAskPopupDlg>().size() == 1; }));
      CHallAddFriendAskPopupDlg* popup = Live<CHallAddFriendAskPopupDlg>()[0];
      EXPECT_EQ(std::string(popup->GetText()), "丙\r\n\t想加你为好友.");
      ASSERT_EQ(plat::ui::UserClickItem(popup, link), "");
      ASSERT_TRUE(WaitFor([&] { return Live<CHallAddFriendAskPopupDlg>().empty(); }));
    }
    ASSERT_TRUE(WaitFor([&] { return double_->FramesOf(MSG_CS_FRIEND_ADD_ANSWER).size() == 2; }));
    // The answer carries the decision at 4 and the asker's number at 8, whereas the question has
    // the number at 4. A refusal leaves the decision 0.
    Raw refuse = Msg(MSG_CS_FRIEND_ADD_ANSWER, 12);
    Le(refuse, 8, 10003, 4);
    Raw agree = refuse;
    agree[4] = 1;
    EXPECT_EQ(double_->FramesOf(MSG_CS_FRIEND_ADD_ANSWER)[0].bytes, refuse);
    EXPECT_EQ(double_->FramesOf(MSG_CS_FRIEND_ADD_ANSWER)[1].bytes, agree);
    // An answer for a window that is gone sends nothing.
    CLudoraDlg::AddFriendAnswer(10003, 1, nullptr);
    // That nothing is sent cannot be waited for, so the messages are given 100 ms before the count
    // is checked again.
    PumpFor(100);
    EXPECT_EQ(double_->FramesOf(MSG_CS_FRIEND_ADD_ANSWER).size(), 2u);

    // The friendship's setting: a group of 20 characters goes out whole,
    // without a terminator; one of 21 sends nothing.
    const std::string twenty = "abcdefghijklmnopqrst";
    for (const std::string& group : {twenty, twenty + "u"}) {
      // The group name is captured by value because the function runs later, when the pushed
      // message makes the window open its dialog.
      answers_.QueueDialog([group](CDialog* shown) {
        ASSERT_NE(dynamic_cast<CChangeGroupName*>(shown), nullptr);
        ASSERT_EQ(plat::ui::UserFocus(shown, IDC_GROUP_NAME_COMBO), "");
        // Ctrl+A selects what the box already holds, so the typed name replaces it instead of
        // being added to it.
        ASSERT_EQ(plat::ui::UserKey(shown, ("{Ctrl+A}" + group).c_str()), "");
        EXPECT_EQ(plat::ui::UserClickItem(shown, IDC_GROUP_NAME_OK), "");
      });
      Raw ack = Msg(MSG_CS_FRIEND_SETTING_ACK, 12);
      Le(ack, 4, 1, 4);
      Le(ack, 8, kOther, 4);
      const size_t dialogs = answers_.Dialogs().size();
      double_->Push(kUin, ack);
      ASSERT_TRUE(WaitFor([&] { return answers_.Dialogs().size() == dialogs + 1; }));
    }
    ASSERT_TRUE(WaitFor([&] { return !double_->FramesOf(MSG_CS_FRIEND_SETTING).empty(); }));
    // The frame for the 20 characters may be in already; the pause leaves time for a wrong second
    // one, for the 21, to arrive before the exact count is checked.
    PumpFor(200);
    ASSERT_EQ(double_->FramesOf(MSG_CS_FRIEND_SETTING).size(), 1u);
    // 4 bytes of header, 4 for the friend's number and 20 for the group. A name of 20 fills its
    // field to the last byte, which is why 21 cannot be sent.
    Raw setting = Msg(MSG_CS_FRIEND_SETTING, 28);
    Le(setting, 4, kOther, 4);
    Text(setting, 8, twenty);
    EXPECT_EQ(double_->FramesOf(MSG_CS_FRIEND_SETTING)[0].bytes, setting);
    (void)d;
  });
}

TEST_F(LudoraDlgMessagesTest, InvitationsPopByTheSettingsAndAcceptingSitsAtTheInvitersDesk) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.6"));
  gameserver::RoomServerDouble* room = StartRoom("127.0.165.7");
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    app_.m_pMainWnd = &d;
    CHallRoomInfo* entered = Enter(d);
    ASSERT_NE(entered, nullptr);
    Raw invite = Msg(MSG_RS_DESK_INVITE, 8);
    Le(invite, 4, kOther, 4);
    auto& settings = connection_->GetOwnPlayer()->m_settings.bytes;

    // From nobody; from friends only while he is none.
    for (uint8_t mode : {0x82, 0x01}) {
      // Written straight into the signed-in player's settings, which the window consults when an
      // invitation comes. The loop ends on 0x01, so the friends-only mode stays in force for the
      // rest of the case.
      settings[0] = mode;
      const size_t before = room->Frames().size();
      room->Push(kUin, invite);
      PumpFor(300);
      EXPECT_TRUE(Live<CHallInvitePopupDlg>().empty()) << int(mode);
      (void)before;
    }
    // An established friend may.
    FriendRecord buddy;
    buddy.name = "乙";
    // With the mode still at friends only, this entry alone decides that the same invitation now
    // pops.
    connection_->AddFriendToGroup(kOther, buddy, "我的好友", 0);
    room->Push(kUin, invite);
    ASSERT_TRUE(WaitFor([&] { return Live<CHallInvitePopupDlg>().size() == 1; }));
    CHallInvitePopupDlg* popup = Live<CHallInvitePopupDlg>()[0];
    EXPECT_EQ(std::string(popup->GetText()), "乙\r\n\r\n邀请你加入骰子(一厅)第2桌");
    ASSERT_TRUE(::IsWindow(popup->GetPlayerInfoWindow()));
    auto* card = dynamic_cast<CHallPlayerInfoPopDlg*>(CWnd::FromHandle(popup->GetPlayerInfoWindow()));
    ASSERT_NE(card, nullptr);
    EXPECT_NE(std::string(card->GetText()).find("断线:0.00%"), std::string::npos) << std::string(card->GetText());
    // rfind with position 0 is a test for the beginning: the card's text must start with the name
    // and the wealth line.
    EXPECT_EQ(std::string(card->GetText()).rfind("乙\r\n\r\n财富等级:", 0), 0u);

    // Both at rest, side by side: rendered as they stand on the screen.
    ASSERT_TRUE(WaitFor([&] {
      // The pop-ups move to their places after they appear. Positions and renders are comparable
      // only when both windows have reached their resting points.
      CRect a, b;
      popup->GetWindowRect(&a);
      card->GetWindowRect(&b);
      return a.TopLeft() == popup->GetRestPoint() && b.TopLeft() == card->GetRestPoint();
    }));
    // The client areas on the screen: what the renders show.
    CRect a, b;
    // A client rectangle starts at 0, 0; the conversion on the next line moves it to where it lies
    // on the screen.
    popup->GetClientRect(&a);
    popup->ClientToScreen(&a);
    card->GetClientRect(&b);
    card->ClientToScreen(&b);
    EXPECT_LE(b.right, a.left) << "the card stands beside the question";
    const QImage question = plat::ui::RenderToImage(popup);
    const QImage shown = plat::ui::RenderToImage(card);
    EXPECT_EQ(question.size(), QSize(a.Width(), a.Height()));
    EXPECT_EQ(shown.size(), QSize(b.Width(), b.Height()));
    // Wide enough from the card's left edge to the question's right edge, and as high as the
    // taller of the two.
    QImage both(a.right - b.left, std::max(a.Height(), b.Height()), QImage::Format_RGB32);
    both.fill(Qt::white);
    {
      QPainter p(&both);
      // Heights are measured from whichever window starts higher. With tops at 450 for the card
      // and 500 for the question, the card is drawn at 0 and the question at 50.
      p.drawImage(0, b.top - std::min(a.top, b.top), shown);
      p.drawImage(a.left - b.left, a.top - std::min(a.top, b.top), question);
    }
    both.save(QString::fromStdString(testing_support::ArtefactPath("lobby", "invitation_popup.png")));
    // The gradient from its top to its bottom, the links' black text.
    const QColor top = question.pixelColor(2, 1);
    const QColor bottom = question.pixelColor(2, question.height() - 2);
    EXPECT_NEAR(top.red(), 244, 3);
    EXPECT_NEAR(top.green(), 201, 4);
    EXPECT_NEAR(bottom.green(), 225, 4);
    EXPECT_NEAR(bottom.blue(), 160, 4);
    for (UINT id : {IDC_POPUP_LINK_YES, IDC_POPUP_LINK_NO, IDC_POPUP_TEXT}) {
      CRect r;
      popup->GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
      popup->ScreenToClient(&r);
      // Counts nearly black pixels. The gradient cannot add to them: red and green at the top make
      // 244 + 201 = 445, green and blue at the bottom 225 + 160 = 385, both well above 200.
      int dark = 0;
      for (int y = r.top; y < r.bottom; ++y)
        for (int x = r.left; x < r.right; ++x) {
          const QColor c = question.pixelColor(x, y);
          dark += c.red() + c.green() + c.blue() < 200;
        }
      EXPECT_GT(dark, 10) << id;
    }
    int cardDark = 0;
    for (int y = 0; y < shown.height(); ++y)
      for (int x = 0; x < shown.width(); ++x) {
        const QColor c = shown.pixelColor(x, y);
        cardDark += c.red() + c.green() + c.blue() < 200;
      }
    EXPECT_GT(cardDark, 50);

    // Accepting sits down at a free chair of the inviter's desk.
    ASSERT_EQ(plat::ui::UserClickItem(popup, IDC_POPUP_LINK_YES), "");
    ASSERT_TRUE(WaitFor([&] { return !room->FramesOf(MSG_RS_SIT_CHECK).empty(); }));
    const Raw sit = room->FramesOf(MSG_RS_SIT_CHECK)[0].bytes;
    ASSERT_EQ(sit.size(), 7u);
    // The chair is a little-endian 16-bit number behind the header. Desk 1 covers the chairs 4 to
    // 7 and 4 is the inviter's, so 5, 6 or 7 passes the two checks below.
    const uint16_t chair = static_cast<uint16_t>(sit[4] | (sit[5] << 8));
    EXPECT_EQ(chair / 4, 1) << chair;
    EXPECT_NE(chair, 4) << "his own chair is taken";
    ASSERT_TRUE(WaitFor([&] { return Live<CHallInvitePopupDlg>().empty() && Live<CHallPlayerInfoPopDlg>().empty(); }));

    // Refusing sends nothing and closes both.
    const size_t sits = room->FramesOf(MSG_RS_SIT_CHECK).size();
    room->Push(kUin, invite);
    ASSERT_TRUE(WaitFor([&] { return Live<CHallInvitePopupDlg>().size() == 1; }));
    ASSERT_EQ(plat::ui::UserClickItem(Live<CHallInvitePopupDlg>()[0], IDC_POPUP_LINK_NO), "");
    ASSERT_TRUE(WaitFor([&] { return Live<CHallInvitePopupDlg>().empty() && Live<CHallPlayerInfoPopDlg>().empty(); }));
    PumpFor(100);
    EXPECT_EQ(room->FramesOf(MSG_RS_SIT_CHECK).size(), sits);

    // Seated now, he is asked for his desk's password: "告诉密码" sends the
    // asker's number; a desk-password notice shows the password window.
    ASSERT_TRUE(WaitFor([&] { return entered->GetOwnPlayer()->m_pDesk != nullptr; }));
    Raw ask = Msg(MSG_RS_DESK_PASSWORD_ASK, 8);
    Le(ask, 4, kOther, 4);
    room->Push(kUin, ask);
    ASSERT_TRUE(WaitFor([&] { return Live<CHallAskDeskPasswordAskPopupDlg>().size() == 1; }));
    CHallAskDeskPasswordAskPopupDlg* asked = Live<CHallAskDeskPasswordAskPopupDlg>()[0];
    EXPECT_EQ(std::string(asked->GetText()), "乙\r\n\r\n向你询问骰子(一厅)第2桌的桌子密码");
    ASSERT_EQ(plat::ui::UserClickItem(asked, IDC_POPUP_LINK_YES), "");
    ASSERT_TRUE(WaitFor([&] { return !room->FramesOf(MSG_RS_SEND_DESK_PASSWORD).empty(); }));
    Raw told = Msg(MSG_RS_SEND_DESK_PASSWORD, 8);
    Le(told, 4, kOther, 4);
    EXPECT_EQ(room->FramesOf(MSG_RS_SEND_DESK_PASSWORD)[0].bytes, told);
    ASSERT_TRUE(WaitFor([&] { return Live<CHallAskDeskPasswordAskPopupDlg>().empty(); }));
    // 4 bytes of header, one for the desk counted from 0, and 16 for the password; desk 1 appears
    // in the caption as "第2桌".
    Raw notice = Msg(MSG_RS_DESK_PASSWORD_NOTICE, 21);
    notice[4] = 1;
    Text(notice, 5, "0123456789abcdef");
    room->Push(kUin, notice);
    ASSERT_TRUE(WaitFor([&] {
      auto shown = Live<CShowDeskPasswordDlg>();
      return shown.size() == 1 && shown[0]->IsWindowVisible();
    }));
    EXPECT_EQ(std::string(Live<CShowDeskPasswordDlg>()[0]->GetCaptionLine()), "第2桌的密码是:");

    // An inviter who has left his desk pops nothing.
    Raw stand = Msg(MSG_RS_PLAYER_STAND, 9);
    Le(stand, 4, kOther, 4);
    room->Push(kUin, stand);
    // The invitation goes out only after the client has taken him off his desk, so the missing
    // pop-up is due to that and not to the order of arrival.
    ASSERT_TRUE(WaitFor([&] { return entered->FindPlayer(kOther)->m_pDesk == nullptr; }));
    room->Push(kUin, invite);
    PumpFor(300);
    EXPECT_TRUE(Live<CHallInvitePopupDlg>().empty());
  });
}

TEST_F(LudoraDlgMessagesTest, RoomChatLinesOfOthersAndRefusedOwnLinesReachTheRoomChat) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.8"));
  gameserver::RoomServerDouble* room = StartRoom("127.0.165.9");
  RowRecordingDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    app_.m_pMainWnd = &d;
    CHallRoomInfo* entered = Enter(d);
    ASSERT_NE(entered, nullptr);
    CTreeViewEx* pane = Pane(d);
    ASSERT_NE(pane, nullptr);
    const std::string line = "nice game";
    Raw chat = Msg(MSG_RS_CHAT, 8 + line.size());
    Le(chat, 4, kOther, 4);
    Text(chat, 8, line);
    room->Push(kUin, chat);
    ASSERT_TRUE(WaitFor([&] { return PlainText(pane->ChatOutput()).find("nice game") != std::string::npos; }));
    const std::string out = PlainText(pane->ChatOutput());
    // The line is searched in two steps, name and number first and the text after that position,
    // so whatever stands between them does not matter.
    const size_t head = out.find("乙(10002)");
    ASSERT_NE(head, std::string::npos) << out;
    EXPECT_NE(out.find(" : nice game", head), std::string::npos) << out;

    // No sender and just a code at 8 instead of a text: this is how the room tells the player that
    // his own line was refused.
    Raw refused = Msg(MSG_RS_CHAT, 9);
    refused[8] = 5;
    room->Push(kUin, refused);
    ASSERT_TRUE(WaitFor([&] {
      return PlainText(pane->ChatOutput()).find("您当前正处于禁言状态，您的聊天信息没有被发送！") != std::string::npos;
    }));

    // The player's item value: 12 bytes change nothing, 16 set his tokens.
    CRoomPlayer* other = entered->FindPlayer(kOther);
    ASSERT_NE(other, nullptr);
    // A start value different from the message's 77 makes both outcomes visible: 3 means ignored,
    // 77 means taken over.
    other->m_tokens = 3;
    Raw item = Msg(MSG_RS_PLAYER_ITEM, 16);
    Le(item, 4, kOther, 4);
    Le(item, 8, 77, 8);
    // The cut leaves only half of the 8-byte value. The length byte is lowered as well, so the
    // header agrees with the 12 bytes handed over.
    Raw shortItem(item.begin(), item.begin() + 12);
    shortItem[0] = 12;
    // Entering the room has refreshed rows already; only those caused by the next two calls are to
    // count.
    dlg.rows.clear();
    // Handed to the window directly instead of through the double, so its effect can be checked at
    // once without waiting.
    d.OnRecievedMessage(reinterpret_cast<msg_header*>(shortItem.data()), 12, nullptr, nullptr);
    EXPECT_EQ(other->m_tokens, 3);
    EXPECT_TRUE(dlg.rows.empty());
    d.OnRecievedMessage(reinterpret_cast<msg_header*>(item.data()), 16, nullptr, nullptr);
    EXPECT_EQ(other->m_tokens, 77);
    EXPECT_EQ(dlg.rows, std::vector<CRoomPlayer*>{other}) << "his row is refreshed";
  });
}

TEST_F(LudoraDlgMessagesTest, TheSettingsDialogSavesWhatItShowsToTheMainServerOutsideARoom) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.10"));
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    CGameSettingDlg::Record record{};
    record[0] = 5;   // no such invitation mode
    record[17] = 2;  // no such address rule
    // Little-endian: 0xF4 + 0x01 * 256 = 244 + 256 = 500. The 31 is the offset in the saved
    // message, whose header takes the 4 bytes subtracted here.
    record[31 - 4] = 0xF4;  // lowest silver 500
    record[28] = 0x01;
    bool shown = false;
    answers_.QueueDialog([&](CDialog* box) {
      shown = dynamic_cast<CGameSettingDlg*>(box) != nullptr;
      // A failed ASSERT leaves just this function and not the case, so shown is checked once more
      // after DoModal.
      ASSERT_TRUE(shown);
      for (UINT id : {IDC_SET_INVITE_ALL, IDC_SET_INVITE_FRIENDS, IDC_SET_INVITE_NONE})
        EXPECT_EQ(static_cast<CButton*>(box->GetDlgItem(static_cast<int>(id)))->GetCheck(), BST_UNCHECKED) << id;
      auto* rule = static_cast<CComboBox*>(box->GetDlgItem(IDC_SET_IP_RULE));
      ASSERT_EQ(rule->GetCount(), 3);
      CString text;
      rule->GetLBText(rule->GetCurSel(), text);
      EXPECT_EQ(std::string(text), "不禁止");
      EXPECT_EQ(PlainText(*box->GetDlgItem(IDC_SET_SILVER)), "500");
      EXPECT_TRUE(box->GetDlgItem(IDC_SET_SILVER)->IsWindowEnabled()) << "no room: silver stays";

      // The dialog at its size, with the default skin.
      const QImage img = plat::ui::RenderToImage(box);
      img.save(QString::fromStdString(testing_support::ArtefactPath("lobby", "game_settings.png")));
      CRect window;
      box->GetWindowRect(&window);
      EXPECT_EQ(img.size(), QSize(window.Width(), window.Height()));
      EXPECT_EQ(window.Width(), 295);
      EXPECT_EQ(window.Height(), 390);
      // Every control inside the window with something drawn on it: text,
      // a box or a picture.
      for (CWnd* child : box->GetChildren()) {
        if (!child->IsWindowVisible()) continue;
        CRect r;
        child->GetWindowRect(&r);
        box->ScreenToClient(&r);
        EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= window.Width() && r.bottom <= window.Height())
            << child->GetDlgCtrlID();
        int marked = 0;
        for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(img.height(), static_cast<int>(r.bottom)); ++y)
          for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(img.width(), static_cast<int>(r.right)); ++x) {
            const QColor c = img.pixelColor(x, y);
            // A wider limit than for text alone: white sums to 765, so thin frames and coloured
            // pictures count as drawn too.
            marked += c.red() + c.green() + c.blue() < 600;
          }
        EXPECT_GT(marked, 3) << child->GetDlgCtrlID();
      }
      CWnd* ok = box->GetDlgItem(IDOK);
      ASSERT_NE(ok, nullptr);
      EXPECT_TRUE(ok->IsWindowVisible());

      // A person checks the rate's box, types 300 and a password of 16.
      EXPECT_TRUE(static_cast<CEdit*>(box->GetDlgItem(IDC_SET_FLEE_RATE))->GetStyle() & ES_READONLY);
      ASSERT_EQ(plat::ui::UserClickItem(box, IDC_SET_FLEE_CHECK), "");
      // The rate's field accepts typing only after its box is checked, so the click has to come
      // before the 300.
      EXPECT_FALSE(static_cast<CEdit*>(box->GetDlgItem(IDC_SET_FLEE_RATE))->GetStyle() & ES_READONLY);
      ASSERT_EQ(plat::ui::UserFocus(box, IDC_SET_FLEE_RATE), "");
      ASSERT_EQ(plat::ui::UserKey(box, "{Ctrl+A}300"), "");
      ASSERT_EQ(plat::ui::UserFocus(box, IDC_SET_PASSWORD), "");
      // Seventeen letters are typed; the saved message must carry the first 16, up to "p".
      ASSERT_EQ(plat::ui::UserKey(box, "abcdefghijklmnopq"), "");
      ASSERT_EQ(plat::ui::UserClickItem(box, IDOK), "");
    });
    CGameSettingDlg settings(&d);
    // The record is loaded before DoModal, because the checks in the queued function run as soon
    // as the dialog is up.
    settings.LoadFromRecord(record);
    EXPECT_EQ(settings.DoModal(), IDOK);
    EXPECT_TRUE(shown);
    ASSERT_TRUE(WaitFor([&] { return double_->FramesOf(MSG_CS_SAVE_SETTINGS).size() == 1; }));
    const Raw sent = double_->FramesOf(MSG_CS_SAVE_SETTINGS)[0].bytes;
    // The header's 4 bytes and the 31 of the record. Each record offset moves up by 4: the mode
    // from 0 to 4, the address rule from 17 to 21, the silver from 27 to 31.
    ASSERT_EQ(sent.size(), 35u);
    EXPECT_EQ(sent[4], 127) << "no radio checked keeps all seven bits";
    EXPECT_EQ(std::string(sent.begin() + 5, sent.begin() + 21), "abcdefghijklmnop") << "16 bytes, no terminator";
    EXPECT_EQ(sent[21], 0) << "the rule byte";
    // The typed rate is limited to 255; cutting it to its low byte would have sent 300 - 256 = 44.
    EXPECT_EQ(sent[22], 255) << "300 is more than the byte holds";
    EXPECT_EQ(gameserver_test::Rd(sent, 31, 4), 500u);
  });
}

TEST_F(LudoraDlgMessagesTest, TheSettingsButtonInAPointsRoomSendsBothMessagesToTheRoomWithoutSilver) {
  ASSERT_NO_FATAL_FAILURE(StartDouble("127.0.165.11"));
  gameserver::RoomServerDouble* room = StartRoom("127.0.165.12");
  CLudoraDlg dlg;
  dlg.SetStartValues(Start());
  Run(dlg, [&](CLudoraDlg& d) {
    app_.m_pMainWnd = &d;
    CHallRoomInfo* entered = Enter(d);
    ASSERT_NE(entered, nullptr);
    CTreeViewEx* pane = Pane(d);
    ASSERT_NE(pane, nullptr);
    // A reference into the live settings: the button's dialog is filled from them, so the 500
    // written here is what the points room has to suppress.
    auto& own = connection_->GetOwnPlayer()->m_settings.bytes;
    own[27] = 0xF4;  // lowest silver 500
    own[28] = 0x01;
    // Taken before the click, so that the later comparison shows that the main server got nothing
    // new.
    const size_t mainBefore = double_->FramesOf(MSG_CS_SAVE_SETTINGS).size();
    bool shown = false;
    answers_.QueueDialog([&](CDialog* box) {
      shown = dynamic_cast<CGameSettingDlg*>(box) != nullptr;
      ASSERT_TRUE(shown);
      EXPECT_EQ(PlainText(*box->GetDlgItem(IDC_SET_SILVER)), "0");
      EXPECT_FALSE(box->GetDlgItem(IDC_SET_SILVER)->IsWindowEnabled());
      EXPECT_EQ(static_cast<CButton*>(box->GetDlgItem(IDC_SET_INVITE_ALL))->GetCheck(), BST_CHECKED);
      ASSERT_EQ(plat::ui::UserClickItem(box, IDOK), "");
    });
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_GAMESET), "");
    EXPECT_TRUE(shown);
    ASSERT_TRUE(WaitFor([&] { return !room->FramesOf(MSG_RS_GAME_SETTINGS).empty(); }));
    // Asked without a wait: the settings go out before the blacklist message that was just waited
    // for.
    ASSERT_EQ(room->FramesOf(MSG_RS_SAVE_SETTINGS).size(), 1u);
    const Raw settings = room->FramesOf(MSG_RS_SAVE_SETTINGS)[0].bytes;
    ASSERT_EQ(settings.size(), 35u);
    EXPECT_EQ(gameserver_test::Rd(settings, 31, 4), 0u) << "no silver limit in a points room";
    // Five bytes: the header and the state of the blacklist box, 0 while it is unchecked. The
    // second round sets that byte to 1 and compares again.
    Raw blacklist = Msg(MSG_RS_GAME_SETTINGS, 5);
    EXPECT_EQ(room->FramesOf(MSG_RS_GAME_SETTINGS)[0].bytes, blacklist);
    PumpFor(100);
    EXPECT_EQ(double_->FramesOf(MSG_CS_SAVE_SETTINGS).size(), mainBefore);

    // The blacklist box toggles on a person's click and its choice goes to
    // the room; the checked radio shows its mark.
    answers_.QueueDialog([&](CDialog* box) {
      auto* blacklist = static_cast<CButton*>(box->GetDlgItem(IDC_SET_BLACKLIST));
      EXPECT_EQ(blacklist->GetCheck(), BST_UNCHECKED);
      ASSERT_EQ(plat::ui::UserClickItem(box, IDC_SET_BLACKLIST), "");
      EXPECT_EQ(blacklist->GetCheck(), BST_CHECKED);
      ASSERT_EQ(plat::ui::UserClickItem(box, IDC_SET_BLACKLIST), "");
      EXPECT_EQ(blacklist->GetCheck(), BST_UNCHECKED);
      // The third click leaves the box checked, which is the state the render shows and OK sends.
      ASSERT_EQ(plat::ui::UserClickItem(box, IDC_SET_BLACKLIST), "");
      const QImage img = plat::ui::RenderToImage(box);
      auto markOf = [&](UINT id) {
        CRect r;
        box->GetDlgItem(static_cast<int>(id))->GetWindowRect(&r);
        box->ScreenToClient(&r);
        // The middle of the 13-pixel box at the control's left.
        const int top = r.top + (r.Height() - CSkinCheckOrRadioButton::kBoxSize) / 2;
        // With 13 pixels numbered from 0 to 12, offset 6 is the middle one, where a set mark is
        // dark and an empty box is light.
        const QColor c = img.pixelColor(r.left + 6, top + 6);
        return c.red() + c.green() + c.blue() < 400;
      };
      EXPECT_TRUE(markOf(IDC_SET_INVITE_ALL));
      EXPECT_FALSE(markOf(IDC_SET_INVITE_FRIENDS));
      EXPECT_TRUE(markOf(IDC_SET_BLACKLIST));
      ASSERT_EQ(plat::ui::UserClickItem(box, IDOK), "");
    });
    ASSERT_EQ(plat::ui::UserClickItem(pane, IDC_TREEVIEW_GAMESET), "");
    ASSERT_TRUE(WaitFor([&] { return room->FramesOf(MSG_RS_GAME_SETTINGS).size() == 2; }));
    blacklist[4] = 1;
    EXPECT_EQ(room->FramesOf(MSG_RS_GAME_SETTINGS)[1].bytes, blacklist);
    // The choice is also kept on the player's own entry in the room, not just sent.
    EXPECT_EQ(entered->GetOwnPlayer()->m_gameSetting, 1u);
  });
}
