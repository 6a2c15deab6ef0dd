// The desk view as a person uses it: clicks on chairs and the player menu
// through the kit's real input, the menu's lines read through the kit's menu
// hook, the requests checked at the room and main doubles on loopback
// against bytes built by hand, and the room notices the view answers. The
// room is a room of 10 desks of 4 chairs built from hand-made messages; the
// drawing test module "TestDesk" draws it.
#include <gtest/gtest.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <cstring>
#include <functional>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "game/lobby/AntiCheatingView.h"
#include "game/lobby/BaseGameDeskServer.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/CreateChipDeskDlg.h"
#include "game/lobby/DeskViewShows.h"
#include "game/lobby/GameCaclDlg.h"
#include "game/lobby/DeskView.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallInputDeskPassword.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/ImMessage.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/RoomWindows.h"
#include "game/lobby/tests/DeskRoomMessages.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/MainConnection.h"
#include "game/skinui/BaseHallDialog.h"
#include "include/tavolex/MessageIds.h"
#include "include/tavolex/PlayerShow.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/Menu.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

using namespace desk_room_test;
using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

// Each double is started on a loopback address of its own, so the main connection and the room
// connection cannot end up at the same listener.
constexpr char kMainIp[] = "127.0.0.211";
constexpr char kRoomIp[] = "127.0.0.212";
constexpr uint32_t kJia = 10001;  // the own player, 甲
constexpr uint32_t kYi = 10002;   // 乙
constexpr uint32_t kBing = 10003; // 丙
// The layouts the tests rely on follow from this cell size: a view 1200 pixels wide holds 1200 /
// 300 = 4 desks per row, which the redraw test needs for its neighbour numbers.
constexpr int kCellWidth = 300;
constexpr int kCellHeight = 185;

// The IM client's main window as the lobby's bridge reaches it: a window of
// the test that keeps every document handed to it.
class FakeImWindow : public CWnd {
 public:
  // The document is parsed inside the handler because the data of a WM_COPYDATA is valid only
  // while the message is being handled. What stays behind is three plain numbers per document, in
  // the order of arrival.
  FakeImWindow() {
    OnMessage(WM_COPYDATA, [this](WPARAM, LPARAM lParam) -> LRESULT {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(lParam);
      CImMessage read;
      read.ParseXml(static_cast<const char*>(cds->lpData));
      commands.push_back({read.m_nCommand, read.m_nFrom, read.m_nDestination});
      return TRUE;
    });
  }
  // Comparable as a whole, so a test can match the full list of commands and notice an extra or a
  // missing one as well as a wrong one.
  struct Command {
    int command, from, destination;
    bool operator==(const Command&) const = default;
  };
  std::vector<Command> commands;
};

// The lobby's main window as the desk view reaches it: a skinned dialog
// with the bridge to the fake IM window.
class Hall : public CBaseHallDialog, public ILoginMainWindow {
 public:
  CWnd* LoginWindow() override { return this; }
  // The pointer is borrowed: the bridge belongs to this window and is replaced when SetUp makes a
  // new one for the new IM window.
  CImMessage* ImBridge() override { return bridge.get(); }
  ILoginAreaTree* AreaTree() override { return nullptr; }
  void SetPassword(const std::string&) override {}
  std::unique_ptr<CImMessage> bridge;
};

// Keeps the room chat lines (the text of every MSG_LOCAL_CHAT_TEXT).
class ChatLines : public CMessageNotifier {
 public:
  // The text is copied, since the pointer belongs to whoever sends the notice. Lines pile up over
  // the whole test and nothing clears them, so a test that compares the full list counts from its
  // Enter.
  void OnRecievedMessage(msg_header*, int, void* a, void*) override { lines.emplace_back(static_cast<const char*>(a)); }
  std::vector<std::string> lines;
};

// Goes channel by channel because QColor's own packed value orders its channels differently from a
// COLORREF, so the two cannot be compared as numbers.
COLORREF Ref(QColor c) { return RGB(c.red(), c.green(), c.blue()); }

CPoint Centre(const RECT& r) { return CPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

// A sit request as the room server reads it.
Bytes SitBytes(uint16_t chair, uint8_t seated, const std::string* password = nullptr) {
  // Length in byte 0, message id 0x2105 low byte first, the chair in bytes 4 and 5, the seated
  // flag in byte 6. With a password a 16-byte field filled up with zeros follows, 7 + 16 = 23
  // bytes, so the password may have at most 16 bytes. SitBytes(6, 1) gives 07 00 05 21 06 00 01.
  Bytes b(password ? 23 : 7, 0);
  b[0] = static_cast<uint8_t>(b.size());
  b[2] = 0x05;
  b[3] = 0x21;
  b[4] = static_cast<uint8_t>(chair);
  b[5] = static_cast<uint8_t>(chair >> 8);
  b[6] = seated;
  if (password) std::memcpy(b.data() + 7, password->data(), password->size());
  return b;
}
Bytes UinBytes(uint16_t id, uint32_t uin) {
  // The whole request is the 4-byte header and the user number, low byte first: 10002 is 0x2712
  // and ends the frame as 12 27 00 00.
  return Bytes{8, 0, static_cast<uint8_t>(id), static_cast<uint8_t>(id >> 8), static_cast<uint8_t>(uin),
               static_cast<uint8_t>(uin >> 8), static_cast<uint8_t>(uin >> 16), static_cast<uint8_t>(uin >> 24)};
}

// A desk server that runs nothing: while one exists the own game runs.
class QuietDesk : public CBaseGameDeskServer {
 public:
  // The desk is borrowed from the room and must outlive this server. The server holds nothing
  // else, so stopping it has nothing to clean up.
  explicit QuietDesk(CHallDeskInfo* desk) : desk_(desk) {}
  void Start(int) override {}
  void Kill(BOOL) override {}
  BOOL RelayToGame(msg_header*, int) override { return TRUE; }
  CHallDeskInfo* GetDesk() override { return desk_; }
  CHallRoomInfo* GetRoom() override { return nullptr; }
  void SendPlayerSit(CRoomPlayer*, WORD) override {}
  void SendRichWelcome(const RichWelcomeRecord&) override {}
  void SendPlayerStand(CRoomPlayer*, WORD, int) override {}
  void SendWelcomeVip(BYTE, uint32_t, const std::string&) override {}
  void SendPlayerValueNotice(uint32_t, int64_t, int) override {}
  // Reports a running game from the first moment, without a game process behind it. The click
  // tests depend on this answer.
  BOOL IsGameRunning() override { return TRUE; }

 private:
  CHallDeskInfo* desk_;
};

// Starts a quiet desk server for `desk` of `room` for the scope.
struct RunningGame {
  // The factory must be in place before the desk is started, because the start is what asks it for
  // a server. Afterwards the room's GetDeskServer gives the quiet desk.
  RunningGame(CHallRoomInfo* room, int desk) : room_(room) {
    CBaseGameDeskServer::SetFactory([](CHallDeskInfo* d) { return new QuietDesk(d); });
    room_->StartGameDesk(desk);
  }
  // Stops the server while the room still exists, then takes the factory away so that later desks
  // do not get quiet servers. As a local of the test body this runs before TearDown, which the
  // room pointer needs.
  ~RunningGame() {
    room_->StopGameDesk(FALSE);
    CBaseGameDeskServer::SetFactory(nullptr);
  }
  CHallRoomInfo* room_;
};

// A test calls Enter for the doubles and the logged-in room, then OpenView for the window, then
// clicks through Menu or UserClick and reads the requests with RoomSent. Several tests call
// TearDown and SetUp themselves between cases, so both must work more than once on the same
// object; the pair ends with SetUp, so the framework's own TearDown finds a complete fixture.
class DeskViewSeatsTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder(DESKVIEW_BIN);
    // The IM window comes first because the bridge is built on its handle. A new window also means
    // an empty command list, so cases run after a second SetUp start without old commands.
    imWindow_ = std::make_unique<FakeImWindow>();
    ASSERT_TRUE(imWindow_->CreateEx(0, nullptr, "im", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    hall_.bridge = std::make_unique<CImMessage>(imWindow_->GetSafeHwnd());
    app_.m_pMainWnd = &hall_;
    global_ = std::make_unique<CHallGlobal>();
    global_->m_nHallState = kHallStateInHall;
    main_ = std::make_unique<CCharServerConnection>();
    skin_ = std::make_unique<CHallSkin>();
    // The line ties the game number of the room messages to the module name TestDesk. It has to be
    // written before LoadGameInfo reads the file, otherwise the view finds no module to draw the
    // desks.
    Write("Lobby/game.ini", "[GameInfo]\r\n0=" + std::to_string(kGame) + ",Dice,TestDesk,1,0\r\n");
    global_->LoadGameInfo();
    record_.gameId = kGame;
    record_.roomId = kRoomId;
    record_.name = "room";
    // Ten desks of four chairs give chair numbers 0 to 39, counted through the room as desk * 4 +
    // chair.
    record_.deskCount = 10;
    record_.chairsPerDesk = 4;
  }
  void TearDown() override {
    // The view goes first and the chat listener next, while the room connection they use is still
    // set. Then the connection is taken from the main connection before that is destroyed, and the
    // doubles stop last.
    view_.reset();
    chat_.UnregisterAll();
    main_->SetRoomConnection(nullptr);
    main_.reset();
    // Both servers may be missing: a test that never calls Enter, such as the password dialog's,
    // comes here with null pointers.
    if (mainServer_) mainServer_->Stop();
    if (roomServer_) roomServer_->Stop();
    global_.reset();
    skin_.reset();
    // Tests put lambdas in here that refer to their own local variables. Putting back empty
    // services keeps such a lambda from being called by a later case.
    GetLobbyServices() = LobbyServices();
    app_.m_pMainWnd = nullptr;
    LobbyScratch::TearDown();
  }

  // The main double, the room double and a room connection to it; the own
  // player 甲 (of `ownKind`), 乙 at desk 1 chair 0 (VIP when `yiVip`), 丙 at
  // desk 2 chair 0; 甲 at desk 1 chair 1 when `ownSeated`.
  void Enter(uint8_t ownKind = 0, bool ownSeated = false, uint8_t currency = 1, bool yiVip = false) {
    // An ASSERT_ leaves just the function it stands in, so the asserting steps live in EnterRoom
    // and the result is checked here. The exception then ends the test body as well, and no test
    // goes on with a null room.
    EnterRoom(ownKind, ownSeated, currency, yiVip);
    // Nothing of a test holds without its room: stop it here.
    if (HasFatalFailure()) throw std::runtime_error("the doubles or the room connection did not start");
  }
  void EnterRoom(uint8_t ownKind, bool ownSeated, uint8_t currency, bool yiVip) {
    // Both doubles work on the same account store, so an account known to one is known to the
    // other.
    accounts_ = std::make_shared<gameserver::AccountStore>();
    mainServer_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(mainServer_->Start(kMainIp));
    ASSERT_TRUE(lobbytest::ConnectMain(*main_, kMainIp));

    roomServer_ = std::make_unique<gameserver::RoomServerDouble>(accounts_);
    ASSERT_TRUE(roomServer_->Start(kRoomIp));
    // What the view sends is only recorded: the double's own answers would
    // change the room under the test.
    for (uint16_t id : {MSG_RS_SIT_CHECK, MSG_RS_READY, MSG_RS_STAND_UP, MSG_RS_CALL_PLAYER, MSG_RS_DESK_KICK,
                        MSG_RS_ASK_DESK_PASSWORD, MSG_RS_GM_KICK, MSG_RS_CHAT_SEND})
      roomServer_->SetUnanswered(id);
    // The room gets the address of the fixture's record, not a finished set of values, so a test
    // can still change the record after Enter; the match room case does so with matchId.
    room_ = new Room(kJia, &record_);
    ASSERT_TRUE(room_->Connect(kRoomIp, roomServer_->Port()));
    // A successful Connect does not yet mean that the connection stands, so the step waits before
    // the first message is delivered or sent.
    ASSERT_TRUE(WaitFor([&] { return room_->IsConnected(); }));
    main_->SetRoomConnection(room_);
    // The logins must come before the sits, because a sit message names the player by number
    // alone. Both kinds are fed in directly, so the state of the room does not depend on what the
    // double would answer.
    room_->Deliver(LoginAck(Wire(kJia, "甲", ownKind, 1000), currency));
    room_->Deliver(LoginAck(Wire(kYi, "乙", yiVip ? 2 : 0, 500), currency));
    room_->Deliver(LoginAck(Wire(kBing, "丙", 0, 500), currency));
    // Chair numbers count through the room: 4 is 1 * 4 + 0, desk 1 chair 0, and 8 is desk 2 chair
    // 0. The own player's 5 below is desk 1 chair 1, next to 乙.
    room_->Deliver(Sit(kYi, 4));
    room_->Deliver(Sit(kBing, 8));
    if (ownSeated) room_->Deliver(Sit(kJia, 5));
    // Registered after the logins and sits, so lines these may cause do not get into the list the
    // tests compare.
    chat_.RegisterMessage(MSG_LOCAL_CHAT_TEXT, room_->GetNotifierRegistry());
    // What the connection sends by itself once connected is not the view's.
    RoomSent();
  }

  // Needs the room of Enter, since the layout is made from its desks. Cell size, window,
  // initialisation and layout follow in this order; without the final RecalcLayout there would be
  // no desk rectangles for Chair to aim at. The returned pointer is good until view_ is reset.
  CDeskView* OpenView(int width = 1000, int height = 600) {
    view_ = std::make_unique<CDeskView>();
    view_->SetCellSize(kCellWidth, kCellHeight);
    EXPECT_TRUE(view_->CreateEx(0, nullptr, "desks", WS_OVERLAPPED, CRect(0, 0, width, height), nullptr, 0));
    view_->ShowWindow(SW_SHOW);
    view_->InitDeskView();
    view_->SetLayoutPending(true);
    view_->RecalcLayout();
    return view_.get();
  }

  // The centre of chair `chair` of desk `desk` in the view's client.
  CPoint Chair(int desk, int chair) { return Centre(view_->GetDeskLayouts().at(desk + 1).chairs[chair]); }

  // The frames the room double got since the last call, up to a marker chat
  // sent now: what the view sent before it, and nothing arrives later.
  std::vector<Bytes> RoomSent() {
    // The number makes each marker different, so the wait cannot be satisfied by the marker of an
    // earlier call that is still the last frame.
    const std::string marker = "mark" + std::to_string(++marks_);
    room_->SendChat(marker);
    std::vector<gameserver::Frame> frames;
    EXPECT_TRUE(WaitFor([&] {
      // The frames arrive in the order they were sent, so once the marker is last, the requests
      // before it are there too. The id is checked before the text is cut out behind the 4-byte
      // header.
      frames = roomServer_->Frames();
      return !frames.empty() && frames.back().id == MSG_RS_CHAT_SEND &&
             std::string(frames.back().bytes.begin() + 4, frames.back().bytes.end()) == marker;
    }));
    std::vector<Bytes> out;
    // Starts behind the previous marker and leaves out the new one. With seen_ at 3 and five
    // frames received, frame 3 is returned, frame 4 is the marker, and seen_ becomes 5. An empty
    // result therefore proves that nothing was sent.
    for (size_t i = seen_; i + 1 < frames.size(); ++i) out.push_back(frames[i].bytes);
    seen_ = frames.size();
    return out;
  }

  // Right-clicks the player on `chair` of `desk` and answers the menu with
  // `command` (0: none); returns the menu as shown.
  plat::ui::MenuRequest Menu(plat::ui::RecordingAnswerer& answers, int desk, int chair, UINT command = 0) {
    // The answer is queued before the click because the menu is opened and answered inside the
    // click itself. With command 0 nothing is chosen, so the menu can be looked at without
    // starting an action.
    if (command) answers.QueueMenuCommand(command);
    const size_t before = answers.Menus().size();
    const CPoint at = Chair(desk, chair);
    EXPECT_EQ(plat::ui::UserClick(view_.get(), at.x, at.y, true), "");
    EXPECT_EQ(answers.Menus().size(), before + 1);
    // The chosen command comes as a posted message.
    testing_support::PumpFor(20);
    // Returned as a copy of the menu as it was when shown, before the chosen command took effect.
    // A tick or a grayed line in it tells the state before that command.
    return answers.Menus().empty() ? plat::ui::MenuRequest() : answers.Menus().back();
  }

  // Declared first, so the application object exists before the windows below it and is destroyed
  // after them.
  CWinApp app_{"Ludora"};
  Hall hall_;
  std::unique_ptr<FakeImWindow> imWindow_;
  std::unique_ptr<CHallGlobal> global_;
  std::unique_ptr<CCharServerConnection> main_;
  std::unique_ptr<CHallSkin> skin_;
  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> mainServer_;
  std::unique_ptr<gameserver::RoomServerDouble> roomServer_;
  RoomRecord record_;
  // A plain pointer that the fixture does not delete; it is handed to the main connection in
  // EnterRoom. After TearDown it is not to be used until the next Enter sets it again.
  Room* room_ = nullptr;
  std::unique_ptr<CDeskView> view_;
  ChatLines chat_;
  // SetUp does not put this back to 0, although a new double starts with no frames. The RoomSent
  // at the end of EnterRoom brings it in line with the new double, so it must stay the last step
  // there.
  size_t seen_ = 0;
  int marks_ = 0;
};

const plat::ui::MenuEntry* Entry(const plat::ui::MenuRequest& menu, UINT id) {
  // Pop-ups and separators are passed over because their id is not that of a command. The result
  // points into the menu, so the menu must live as long as it is used; null means the item is not
  // there.
  for (const auto& e : menu.entries)
    if (e.id == id && !(e.flags & MF_POPUP) && !(e.flags & MF_SEPARATOR)) return &e;
  return nullptr;
}
// An item that is missing counts as not grayed. Where its presence matters, the tests look at its
// text or its entry as well.
bool Grayed(const plat::ui::MenuRequest& menu, UINT id) {
  const auto* e = Entry(menu, id);
  return e && (e->flags & MF_GRAYED);
}
std::string TextOf(const plat::ui::MenuRequest& menu, UINT id) {
  const auto* e = Entry(menu, id);
  return e ? std::string(e->text) : std::string("<none>");
}

// ---- clicks on chairs ----

TEST_F(DeskViewSeatsTest, AnEmptyChairSitsDown) {
  Enter();
  OpenView();
  const CPoint at = Chair(1, 2);
  ASSERT_EQ(plat::ui::UserClick(view_.get(), at.x, at.y), "");
  // Desk 1, chair 2 is number 1 * 4 + 2 = 6 in the room, and the flag 1 asks for a seat rather
  // than a place to watch.
  EXPECT_EQ(RoomSent(), std::vector<Bytes>{SitBytes(6, 1)});
}

// The stand-up request is a bare 4-byte header with id 0x2107. The double leaves it unanswered, so
// 甲 is still on the chair for the second click, and the silence then comes from the match id
// alone.
TEST_F(DeskViewSeatsTest, TheOwnChairStandsUpExceptInAMatchRoom) {
  Enter(0, true);
  OpenView();
  const CPoint own = Chair(1, 1);
  ASSERT_EQ(plat::ui::UserClick(view_.get(), own.x, own.y), "");
  EXPECT_EQ(RoomSent(), (std::vector<Bytes>{Bytes{4, 0, 0x07, 0x21}}));
  record_.matchId = 9;
  ASSERT_EQ(plat::ui::UserClick(view_.get(), own.x, own.y), "");
  EXPECT_TRUE(RoomSent().empty());
}

// The same click is made twice, with just the playing flag changed in between. The request for 乙's
// chair 4 carries seated 0, which asks to watch.
TEST_F(DeskViewSeatsTest, AnotherPlayersChairWatchesOnlyARunningGame) {
  Enter();
  OpenView();
  const CPoint yi = Chair(1, 0);
  ASSERT_EQ(plat::ui::UserClick(view_.get(), yi.x, yi.y), "");
  EXPECT_TRUE(RoomSent().empty());
  room_->GetDesk(1)->m_playing = 1;
  ASSERT_EQ(plat::ui::UserClick(view_.get(), yi.x, yi.y), "");
  EXPECT_EQ(RoomSent(), std::vector<Bytes>{SitBytes(4, 0)});
}

TEST_F(DeskViewSeatsTest, NoClickCountsWhileTheOwnGameRuns) {
  Enter();
  OpenView();
  // With desk 1 playing, both clicks below would send something: the empty chair a sit, 乙's chair
  // a request to watch. So the empty result can be put down to the own game, which runs at another
  // desk.
  room_->GetDesk(1)->m_playing = 1;
  RunningGame game(room_, 2);
  // Shows that the quiet desk was really created; otherwise the test would fail later for a reason
  // hard to see.
  ASSERT_NE(room_->GetDeskServer(), nullptr);
  for (const CPoint& at : {Chair(1, 2), Chair(1, 0)}) ASSERT_EQ(plat::ui::UserClick(view_.get(), at.x, at.y), "");
  EXPECT_TRUE(RoomSent().empty());
}

TEST_F(DeskViewSeatsTest, NoClickCountsWhileQueuedForAMatch) {
  Enter();
  OpenView();
  // The state is set after the view is open, so the view has to ask for it at the click. Both
  // chairs would send a request in the normal hall state.
  global_->m_nHallState = kHallStateInMatchQueue;
  room_->GetDesk(1)->m_playing = 1;
  for (const CPoint& at : {Chair(1, 2), Chair(1, 0)}) ASSERT_EQ(plat::ui::UserClick(view_.get(), at.x, at.y), "");
  EXPECT_TRUE(RoomSent().empty());
}

// ---- the player menu ----

TEST_F(DeskViewSeatsTest, OnOneselfTheSocialAndPresentItemsAreGrayedAndTheFiguresListed) {
  Enter(0, true);
  OpenView();
  plat::ui::RecordingAnswerer answers;
  const auto menu = Menu(answers, 1, 1);
  EXPECT_EQ(view_->GetMenuTarget(), kJia);
  EXPECT_EQ(TextOf(menu, ID_DESK_NAME), "甲(10001)");
  // The rank behind the label is left open by comparing just the start of the line; the amount of
  // silver is looked for separately.
  EXPECT_EQ(TextOf(menu, ID_DESK_MONEY).rfind("财富等级:", 0), 0u) << TextOf(menu, ID_DESK_MONEY);
  EXPECT_NE(TextOf(menu, ID_DESK_MONEY).find("银子:1000"), std::string::npos);
  EXPECT_EQ(TextOf(menu, ID_DESK_WIN_DRAW_LOST), "赢:0, 输:0, 和:0, 胜率:0.00%");
  EXPECT_EQ(TextOf(menu, ID_DESK_FLEE), "断线率:0.00%");
  EXPECT_EQ(TextOf(menu, ID_DESK_CHARM), "魅力值:0");
  EXPECT_EQ(TextOf(menu, ID_DESK_BONUS), "<none>") << "currency 1 picks the sub-menu without bonus";
  // The target is the own player, so the items that need somebody else are grayed but still
  // listed. Grayed would be false for a missing item, so this loop checks both.
  for (UINT id : {ID_DESK_ADD_FRIEND, ID_DESK_BLACKLIST, ID_DESK_INVITE, ID_DESK_CALL, ID_DESK_CHAT,
                  ID_DESK_ASK_PASSWORD, ID_DESK_PRESENT, ID_DESK_ROSE_11, ID_DESK_ROSE_22, ID_DESK_ROSE_99,
                  ID_DESK_ROSE_365, ID_DESK_EGG, ID_DESK_ROSE_MORE})
    EXPECT_TRUE(Grayed(menu, id)) << id;
  EXPECT_TRUE(Grayed(menu, ID_DESK_KICK));
  // The lines are the skin's: owner-drawn, measured by the view.
  EXPECT_TRUE(Entry(menu, ID_DESK_NAME)->flags & MF_OWNERDRAW);
}

TEST_F(DeskViewSeatsTest, CurrencyZeroPicksTheSubMenuWithoutMoney) {
  // Currency 0 goes into byte 6 of the login replies and selects the other sub-menu: the bonus
  // line is there and the money line is missing, the reverse of the case with currency 1.
  Enter(0, false, 0);
  OpenView();
  plat::ui::RecordingAnswerer answers;
  const auto menu = Menu(answers, 1, 0);
  EXPECT_EQ(TextOf(menu, ID_DESK_MONEY), "<none>");
  EXPECT_EQ(TextOf(menu, ID_DESK_BONUS).rfind("积分等级:", 0), 0u);
  EXPECT_EQ(TextOf(menu, ID_DESK_NAME), "乙(10002)");
  EXPECT_FALSE(Grayed(menu, ID_DESK_CALL));
}

TEST_F(DeskViewSeatsTest, ASecondInvitationWithinFiveSecondsIsGrayed) {
  // The invitation is made at 100000 on the test clock. At 104999 the item is still grayed and at
  // 105000 it is free again, so the limit counts as passed at exactly 5000. The menus in between
  // choose nothing and so do not start the time anew.
  plat::ScopedTestClock clock(100000);
  Enter();
  OpenView();
  plat::ui::RecordingAnswerer answers;
  plat::media::RecordingSounds sounds;
  Menu(answers, 1, 0, ID_DESK_INVITE);
  ASSERT_TRUE(WaitFor([&] { return !imWindow_->commands.empty(); }));
  // The action sound: the lobby's wave 30567, played without waiting.
  ASSERT_EQ(sounds.Requests().size(), 1u);
  EXPECT_NE(sounds.Requests()[0].target.find("res/ludora/30567.wav"), std::string::npos) << sounds.Requests()[0].target;
  EXPECT_TRUE(sounds.Requests()[0].flags & SND_ASYNC);
  EXPECT_EQ(imWindow_->commands, (std::vector<FakeImWindow::Command>{{IMMSG_INVITE, int(kJia), int(kYi)}}));
  EXPECT_EQ(chat_.lines, std::vector<std::string>{"甲 正在邀请 乙\r\n"});
  EXPECT_TRUE(Grayed(Menu(answers, 1, 0), ID_DESK_INVITE));
  plat::TestClock::Advance(4999);
  EXPECT_TRUE(Grayed(Menu(answers, 1, 0), ID_DESK_INVITE));
  plat::TestClock::Advance(1);
  EXPECT_FALSE(Grayed(Menu(answers, 1, 0), ID_DESK_INVITE));
}

TEST_F(DeskViewSeatsTest, KickLinesFollowWhoMayKickWhom) {
  struct Case {
    const char* name;
    bool firstVip;
    int desk;  // the target's desk
    bool yiVip;
    const char* text;
    bool grayed;
  };
  // The own player is a VIP at desk 1, and the target is on chair 0 of the given desk: 乙 at desk
  // 1, 丙 at desk 2. Each refused case differs from the last, allowed one in a single condition, so
  // its text can be put down to that condition.
  for (const Case& c : {Case{"not the first VIP", false, 1, false, "必须是第一个坐下的会员才能踢人", true},
                        Case{"a VIP target", true, 1, true, "不能踢会员", true},
                        Case{"another desk", true, 2, false, "只能踢跟你同一桌的玩家", true},
                        Case{"same desk", true, 1, false, "踢掉该位置上的玩家", false}}) {
    SCOPED_TRACE(c.name);
    Enter(2, true, 1, c.yiVip);
    OpenView();
    room_->m_firstVipSeated = c.firstVip;
    plat::ui::RecordingAnswerer answers;
    const auto menu = Menu(answers, c.desk, 0);
    EXPECT_EQ(TextOf(menu, ID_DESK_KICK), c.text);
    EXPECT_EQ(Grayed(menu, ID_DESK_KICK), c.grayed);
    // Enter expects a fresh fixture, so each case gets its own room, doubles and view. The SetUp
    // after the last case is undone by the framework's TearDown.
    TearDown();
    SetUp();
  }
}

TEST_F(DeskViewSeatsTest, AdministratorsGetTheirMenuAndBanThroughBothServers) {
  Enter(3);
  OpenView();
  plat::ui::RecordingAnswerer answers;
  const auto menu = Menu(answers, 1, 0, ID_DESK_GM_BAN);
  EXPECT_EQ(TextOf(menu, ID_DESK_GM_KICK), "踢掉 乙");
  EXPECT_EQ(TextOf(menu, ID_DESK_GM_BAN), "封 乙 的帐号");
  EXPECT_EQ(TextOf(menu, ID_DESK_BLACKLIST), "不受欢迎");
  // The menus' texts are the program's string resources.
  std::string text;
  ASSERT_TRUE(plat::ui::LoadStringResource(nullptr, IDS_DESK_GM_BAN, text));
  EXPECT_EQ(text, "封 %s 的帐号");
  EXPECT_EQ(RoomSent(), std::vector<Bytes>{UinBytes(MSG_RS_GM_KICK, kYi)});
  // The ban travels over the main connection, which the marker of RoomSent says nothing about, so
  // its arrival has to be waited for separately.
  ASSERT_TRUE(WaitFor([&] { return !mainServer_->FramesOf(MSG_CS_GM_BAN).empty(); }));
  EXPECT_EQ(mainServer_->FramesOf(MSG_CS_GM_BAN).front().bytes, UinBytes(MSG_CS_GM_BAN, kYi));
}

// ---- commands ----

TEST_F(DeskViewSeatsTest, BlacklistingKeepsTheLobbysEnemyListInStep) {
  Enter();
  OpenView();
  plat::ui::RecordingAnswerer answers;
  Menu(answers, 1, 0, ID_DESK_BLACKLIST);
  EXPECT_TRUE(main_->IsEnemy(kYi));
  EXPECT_EQ(chat_.lines, std::vector<std::string>{"您不欢迎 乙.\r\n"});
  // The menu shows him ticked; a second click takes him off again.
  const auto menu = Menu(answers, 1, 0, ID_DESK_BLACKLIST);
  // This is the menu as it was shown before the second click took effect, hence the tick, while
  // the list checked in the next line is already without him.
  EXPECT_TRUE(Entry(menu, ID_DESK_BLACKLIST)->flags & MF_CHECKED);
  EXPECT_FALSE(main_->IsEnemy(kYi));
  EXPECT_EQ(imWindow_->commands, (std::vector<FakeImWindow::Command>{{IMMSG_ENEMY_ADDED, int(kJia), int(kYi)},
                                                                     {IMMSG_ENEMY_REMOVED, int(kJia), int(kYi)}}));
  EXPECT_EQ(chat_.lines.back(), "您取消了设置.\r\n");
  EXPECT_TRUE(RoomSent().empty()) << "no server hears of it";
}

TEST_F(DeskViewSeatsTest, AFullBlacklistTakesNoMore) {
  Enter();
  OpenView();
  // Fills the list with 21 numbers, 50000 to 50020, none of them in the room. The add from the
  // menu is then refused with a box, and neither the list nor the IM client gets 乙.
  for (uint32_t uin = 50000; uin < 50021; ++uin) main_->SetEnemy(uin);
  plat::ui::RecordingAnswerer answers;
  Menu(answers, 1, 0, ID_DESK_BLACKLIST);
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), "您黑名单容量已满，请删除后再加");
  EXPECT_TRUE(imWindow_->commands.empty());
  EXPECT_FALSE(main_->IsEnemy(kYi));
}

TEST_F(DeskViewSeatsTest, RequestsToTheRoomCarryTheTarget) {
  Enter(0, true);
  OpenView();
  // Without this flag the kick line is grayed, as the first case of the kick test shows.
  room_->m_firstVipSeated = 1;
  plat::ui::RecordingAnswerer answers;
  Menu(answers, 1, 0, ID_DESK_CALL);
  Menu(answers, 1, 0, ID_DESK_ASK_PASSWORD);
  Menu(answers, 1, 0, ID_DESK_KICK);
  // The three requests are compared in the order they were chosen. Calling and asking also leave a
  // chat line, kicking leaves none.
  EXPECT_EQ(RoomSent(), (std::vector<Bytes>{UinBytes(MSG_RS_CALL_PLAYER, kYi), UinBytes(MSG_RS_ASK_DESK_PASSWORD, kYi),
                                            UinBytes(MSG_RS_DESK_KICK, kYi)}));
  EXPECT_EQ(chat_.lines, (std::vector<std::string>{"您正在呼叫 乙.\n", "甲 询问 乙 桌子密码.\r\n"}));
}

// ---- notices ----

TEST_F(DeskViewSeatsTest, TheOwnSeatShowsTheReadyButtonUnlessQuickStart) {
  for (DWORD quick : {0u, 1u}) {
    SCOPED_TRACE(quick);
    Enter();
    OpenView();
    // Must be set before the sit is delivered, because the view decides about the button when the
    // notice of the own seat arrives.
    room_->m_quickStart = quick;
    room_->Deliver(Sit(kJia, 5));
    CBmpButton& ready = view_->GetReadyButton();
    EXPECT_EQ(ready.IsWindowVisible() != FALSE, quick == 0);
    if (!quick) {
      CRect placed;
      ready.GetWindowRect(&placed);
      view_->ScreenToClient(&placed);
      // The window rectangle is in screen coordinates and has to be turned into client ones before
      // the comparison. The argument 1 is the chair at the desk, from 5 = 1 * 4 + 1.
      EXPECT_EQ(placed.TopLeft(), view_->GetReadyButtonPos(1));
      // A person presses it: the ready request, and it goes.
      ASSERT_EQ(plat::ui::UserClickItem(view_.get(), IDC_DESK_READY), "");
      EXPECT_FALSE(ready.IsWindowVisible());
      EXPECT_EQ(RoomSent(), (std::vector<Bytes>{Bytes{4, 0, 0x06, 0x21}}));
    }
    TearDown();
    SetUp();
  }
}

// A refused sit of result `code` for chair 6, seated.
Raw SitRefused(uint8_t code) {
  Raw m = Msg(MSG_RS_PLAYER_SIT, 22);
  // Byte 4 is the result. The tests here use 1 for a desk that wants a password, 2 and 11 for too
  // little silver, 13 for a system error, 16 where watching is not allowed, and 0 for a sit that
  // is accepted. The user number stays 0.
  m[4] = code;
  m[6] = 1;
  Le(m, 7, 6, 2);
  return m;
}

TEST_F(DeskViewSeatsTest, APasswordAnswerSitsAgainWithIt) {
  Enter();
  OpenView();
  struct Case {
    std::string typed;  // GBK
    bool sent;
  };
  // The nine characters of the second case are 18 bytes in GBK, more than the 16-byte password
  // field of the request, so no sit goes out. The limit that counts here is bytes, not characters.
  for (const Case& c : {Case{"abc", true}, Case{"一二三四五六七八九", false}}) {
    // The button is shown by hand first, so that finding it hidden afterwards proves that the
    // notice hid it.
    view_->GetReadyButton().ShowWindow(SW_SHOW);
    plat::ui::RecordingAnswerer answers;
    // Queued before the notice, because the dialog is modal and runs to its end inside NotifyRaw.
    answers.QueueDialog([&](CDialog* dlg) {
      EXPECT_EQ(plat::ui::UserFocus(dlg, IDC_INPUT_PASSWORD_EDIT), "");
      EXPECT_EQ(plat::ui::UserKey(dlg, c.typed.c_str()), "");
      EXPECT_EQ(plat::ui::UserClickItem(dlg, IDOK), "");
    });
    room_->NotifyRaw(SitRefused(1), 0, 0);
    EXPECT_EQ(answers.Dialogs(), std::vector<UINT>{IDD_INPUT_DESK_PASSWORD});
    EXPECT_FALSE(view_->GetReadyButton().IsWindowVisible());
    const std::string password = "abc";
    if (c.sent)
      EXPECT_EQ(RoomSent(), std::vector<Bytes>{SitBytes(6, 1, &password)});
    else
      EXPECT_TRUE(RoomSent().empty());
  }
}

TEST_F(DeskViewSeatsTest, RefusedSitsShowTheirTexts) {
  Enter();
  OpenView();
  struct Case {
    uint8_t code;
    std::string text;
  };
  // Codes 2 and 11 share one text, while 13 appears as a number inside its own. Every case starts
  // with the ready button shown and must end with it hidden.
  for (const Case& c : {Case{2, "对不起，您的银子不够，无法就座。"}, Case{11, "对不起，您的银子不够，无法就座。"},
                        Case{13, "加入游戏桌子时发生系统错误，错误代码13，请联系客服。"},
                        Case{16, "很抱歉,该游戏不允许旁观。"}}) {
    plat::ui::RecordingAnswerer answers;
    view_->GetReadyButton().ShowWindow(SW_SHOW);
    room_->NotifyRaw(SitRefused(c.code), 0, 0);
    ASSERT_EQ(answers.MessageBoxes().size(), 1u) << int(c.code);
    EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), c.text);
    EXPECT_FALSE(view_->GetReadyButton().IsWindowVisible());
  }
}

TEST_F(DeskViewSeatsTest, OnlyAnEightByteKickIsShown) {
  Enter(0, true);
  OpenView();
  plat::ui::RecordingAnswerer answers;
  // Carries the same user number in the same place as the accepted message below, so its length of
  // 12 is the one thing that can make the view ignore it.
  Raw longKick = Msg(MSG_RS_KICKED_FROM_DESK, 12);
  Le(longKick, 4, kYi, 4);
  room_->NotifyRaw(longKick, 0, 0);
  EXPECT_TRUE(answers.MessageBoxes().empty());
  Raw kick = Msg(MSG_RS_KICKED_FROM_DESK, 8);
  Le(kick, 4, kYi, 4);
  room_->NotifyRaw(kick, 0, 0);
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  // The desk number counts from 1 in the text: desk 1 is shown as 2. The message holds just the
  // user number; the name is found through the room's player list.
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), "第 2 桌的会员玩家 乙(10002) 把你踢出了该桌子！");
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].caption), "Xolvane - 提示");
}

TEST_F(DeskViewSeatsTest, APlayerChangeRedrawsTheDeskAndItsNeighbours) {
  Enter();
  // Four desks per row: 1200 pixels of 300-pixel cells.
  OpenView(1200, 600);
  // The neighbour below a desk is its number plus this count, so the expected lists further down
  // hold for four per row and no other width.
  ASSERT_EQ(view_->GetDesksPerRow(), 4);
  // Which desks the module was asked to draw, from its record: the last
  // number of each DrawLobbyAllDesk line is the desk index.
  Module module("TestDesk");
  ASSERT_TRUE(module.calls);
  // Clearing first leaves just the drawing this notice causes. The record can be read straight
  // after PostNotice, which means the repaint must happen inside the call.
  auto drawnDesks = [&](int desk) {
    module.clear();
    room_->PostNotice(MSG_LOCAL_DESK_PLAYER_CHANGED, reinterpret_cast<void*>(static_cast<intptr_t>(desk)));
    std::istringstream in(module.calls());
    std::vector<int> out;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("DrawLobbyAllDesk", 0) == 0) out.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    return out;
  };
  // The order is the desk itself, the one below, the one before, the one after: 0, 0 + 4, and 0 +
  // 1, with 0 - 1 left out as it is no desk. For desk 3 it is 3, 7, 2 and 4, although 4 already
  // stands at the start of the next row.
  EXPECT_EQ(drawnDesks(0), (std::vector<int>{0, 4, 1}));
  EXPECT_EQ(drawnDesks(3), (std::vector<int>{3, 7, 2, 4}));

  // Other notices and what they repaint.
  auto drawnAfter = [&](WORD id, intptr_t p1) {
    module.clear();
    room_->PostNotice(id, reinterpret_cast<void*>(p1));
    std::istringstream in(module.calls());
    std::vector<int> out;
    for (std::string line; std::getline(in, line);)
      if (line.rfind("DrawLobbyAllDesk", 0) == 0) out.push_back(std::stoi(line.substr(line.rfind(' ') + 1)));
    return out;
  };
  EXPECT_EQ(drawnAfter(MSG_LOCAL_DESK_CHANGED, 7), std::vector<int>{7});
  EXPECT_EQ(view_->GetCurrentDesk(), 7);
  // Locating 丙 (desk 2): the old current desk loses its frame, his is shown.
  EXPECT_EQ(drawnAfter(MSG_LOCAL_LOCATE_PLAYER, kBing), (std::vector<int>{7, 2}));
  EXPECT_EQ(view_->GetCurrentDesk(), 2);
  // The own player is at no desk: nothing is repainted, the frame stays drawn.
  EXPECT_TRUE(drawnAfter(MSG_LOCAL_LOCATE_PLAYER, kJia).empty());
  EXPECT_EQ(view_->GetCurrentDesk(), -1);
  EXPECT_EQ(drawnAfter(MSG_LOCAL_DESK_ITEM_CHANGED, 5), std::vector<int>{5});
  // -1 stands for no desk, and the notice must pass without any drawing.
  EXPECT_TRUE(drawnAfter(MSG_LOCAL_DESK_ITEM_CHANGED, -1).empty());
}

TEST_F(DeskViewSeatsTest, TheOwnReadyNoticeHidesTheReadyButton) {
  Enter();
  OpenView();
  room_->Deliver(Sit(kJia, 5));
  ASSERT_TRUE(view_->GetReadyButton().IsWindowVisible());
  // Another player's ready notice reaches the view too and must leave the button alone; the view
  // has to compare the user number with the own one.
  room_->Deliver(Ready(kYi));
  EXPECT_TRUE(view_->GetReadyButton().IsWindowVisible());
  room_->Deliver(Ready(kJia));
  EXPECT_FALSE(view_->GetReadyButton().IsWindowVisible());
}

// ---- the password dialog ----

TEST_F(DeskViewSeatsTest, PasswordDialogKeepsSixteenCharactersAndTakesAnEmptyField) {
  plat::ui::RecordingAnswerer answers;
  CHallInputDeskPassword dlg;
  std::string kept;
  answers.QueueDialog([&](CDialog* d) {
    EXPECT_EQ(plat::ui::UserFocus(d, IDC_INPUT_PASSWORD_EDIT), "");
    // Seventeen letters are typed and the q is dropped by the field itself, before OK, as the text
    // read back inside the dialog shows.
    EXPECT_EQ(plat::ui::UserKey(d, "abcdefghijklmnopq"), "");
    CString text;
    d->GetDlgItemText(IDC_INPUT_PASSWORD_EDIT, text);
    kept = std::string(text);
    // As shown with the default skin: its frame, the label, the field and
    // the two picture buttons inside the window.
    const QImage shot = plat::ui::RenderToImage(d);
    shot.save(QString::fromStdString(testing_support::ArtefactPath("lobby", "desk_password.png")));
    CRect window;
    d->GetWindowRect(&window);
    EXPECT_EQ(shot.size(), QSize(window.Width(), window.Height()));
    EXPECT_EQ(shot.size(), QSize(230, 112));
    EXPECT_NE(shot.pixelColor(window.Width() / 2, 3), shot.pixelColor(window.Width() / 2, 60)) << "the caption band";
    for (int id : {IDOK, IDCANCEL}) {
      CRect button;
      d->GetDlgItem(id)->GetWindowRect(&button);
      // PtInRect does not count the right and bottom edges as inside, so the last pixel of the
      // button is tested, one short of its corner.
      EXPECT_TRUE(CRect(window).PtInRect(button.TopLeft()) && CRect(window).PtInRect(CPoint(button.right - 1, button.bottom - 1)));
      d->ScreenToClient(&button);
      EXPECT_EQ(shot.pixelColor(button.left + 3, button.top + 11), QColor(60, 120, 190)) << id;
    }
    EXPECT_EQ(plat::ui::UserClickItem(d, IDOK), "");
  });
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_EQ(kept, "abcdefghijklmnop");
  EXPECT_EQ(dlg.GetPassword(), "abcdefghijklmnop");

  // An empty password is a valid answer: OK closes the dialog with IDOK and no message.
  CHallInputDeskPassword empty;
  answers.QueueDialog([&](CDialog* d) { EXPECT_EQ(plat::ui::UserClickItem(d, IDOK), ""); });
  EXPECT_EQ(empty.DoModal(), IDOK);
  EXPECT_EQ(empty.GetPassword(), "");
}

}  // namespace

// ---- the create-desk dialog ----

// A create-desk request as the room server reads it.
Bytes CreateDeskBytes(const std::string& name, uint16_t rounds, uint32_t units) {
  // The frame is 4 bytes of header, a name field of 41 bytes padded with zeros, 2 bytes of rounds
  // at 45 and 4 bytes of units at 47, together 51. Numbers go low byte first: 840000 is 0xCD140
  // and is written as 40 D1 0C 00.
  Bytes b(51, 0);
  b[0] = 51;
  b[2] = 0x2B;
  b[3] = 0x21;
  std::memcpy(b.data() + 4, name.data(), name.size());
  b[45] = static_cast<uint8_t>(rounds);
  b[46] = static_cast<uint8_t>(rounds >> 8);
  for (int i = 0; i < 4; ++i) b[47 + i] = static_cast<uint8_t>(units >> (8 * i));
  return b;
}

TEST_F(DeskViewSeatsTest, CreateDeskSendsTheRequestOrSaysWhatIsWrong) {
  Enter();
  plat::SetProgramFolder(DESKVIEW_BIN);
  const std::string twenty = "一二三四五六七八九十";  // 20 bytes
  const std::string twentyOne = twenty + "x";
  struct Case {
    std::string name;
    const char* roundsKeys;  // on the rounds list
    const char* silver;
    std::string box;  // empty: sent
    Bytes sent;
  };
  // The request carries silver in units of 50: 50 becomes 1, and 42000000 becomes 840000. 75 is no
  // whole number of units and is refused. Ten Chinese characters make exactly 20 bytes and pass;
  // one letter more is 21 and too long. {Down} picks 1 round, {End} picks 10.
  for (const Case& c : {Case{twenty, "{Down}", "50", "", CreateDeskBytes(twenty, 1, 1)},
                        Case{"ab", "{End}", "42000000", "", CreateDeskBytes("ab", 10, 840000)},
                        Case{"ab", "{Down}", "75", "温馨提示：请您输入尾数为0或5的数字", {}},
                        Case{twentyOne, "{Down}", "100", "输入的房间名称字体过长，请重新输入", {}}}) {
    SCOPED_TRACE(c.silver);
    plat::ui::RecordingAnswerer answers;
    CCreateChipDeskDlg dlg;
    answers.QueueDialog([&](CDialog* d) {
      EXPECT_EQ(plat::ui::UserFocus(d, IDC_CHIP_NAME), "");
      EXPECT_EQ(plat::ui::UserKey(d, c.name.c_str()), "");
      EXPECT_EQ(plat::ui::UserFocus(d, IDC_CHIP_ROUNDS), "");
      EXPECT_EQ(plat::ui::UserKey(d, c.roundsKeys), "");
      EXPECT_EQ(plat::ui::UserFocus(d, IDC_CHIP_SILVER), "");
      // The field may already hold an amount, so its text is selected and deleted before the new
      // one is typed.
      EXPECT_EQ(plat::ui::UserKey(d, (std::string("{Ctrl+A}{Delete}") + c.silver).c_str()), "");
      if (c.box.empty() && c.name == twenty) {
        const QImage shot = plat::ui::RenderToImage(d);
        shot.save(QString::fromStdString(testing_support::ArtefactPath("lobby", "create_chip_desk.png")));
        CRect window;
        d->GetWindowRect(&window);
        EXPECT_EQ(shot.size(), QSize(window.Width(), window.Height()));
        // The frame's skin pixels at the corner and the OK picture's face.
        EXPECT_NE(shot.pixelColor(2, 2), QColor(255, 255, 255));
        CRect ok;
        d->GetDlgItem(IDC_CHIP_OK)->GetWindowRect(&ok);
        d->ScreenToClient(&ok);
        EXPECT_EQ(shot.pixelColor(ok.left + 3, ok.top + 12), QColor(60, 120, 190));
      }
      EXPECT_EQ(plat::ui::UserClickItem(d, IDC_CHIP_OK), "");
      // A refusal leaves the dialog open.
      if (!c.box.empty()) {
        // Without this click the modal loop would go on after a refusal and DoModal would not
        // return. It is also why the result below is IDCANCEL.
        EXPECT_EQ(plat::ui::UserClickItem(d, IDC_CHIP_CANCEL), "");
      }
    });
    const INT_PTR end = dlg.DoModal();
    if (c.box.empty()) {
      EXPECT_TRUE(answers.MessageBoxes().empty());
      EXPECT_EQ(RoomSent(), std::vector<Bytes>{c.sent});
    } else {
      EXPECT_EQ(end, IDCANCEL);
      ASSERT_EQ(answers.MessageBoxes().size(), 1u);
      EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), c.box);
      EXPECT_TRUE(RoomSent().empty());
    }
  }
}

// ---- the anti-cheating view ----

class AntiCheatingViewTest : public DeskViewSeatsTest {
 protected:
  CAntiCheatingView* OpenAnti(bool ownSeated) {
    Enter(0, ownSeated);
    // The room kind is set after the login but before the view is made, so the view meets an
    // anti-cheating room from the start. OnInitialUpdate is called by hand because no frame window
    // creates this view.
    room_->m_roomKind = kAntiCheatRoomKind;
    anti_ = std::make_unique<CAntiCheatingView>();
    EXPECT_TRUE(anti_->CreateEx(0, nullptr, "anti", WS_OVERLAPPED, CRect(0, 0, 400, 500), nullptr, 0));
    anti_->ShowWindow(SW_SHOW);
    anti_->OnInitialUpdate();
    EXPECT_TRUE(anti_->LoadGameModule());
    return anti_.get();
  }
  void TearDown() override {
    // The view goes before the base class takes away the room and the connections it listens to.
    anti_.reset();
    DeskViewSeatsTest::TearDown();
  }
  Raw State(uint16_t state, uint8_t sub, size_t size = 8) {
    Raw m = Msg(MSG_RS_ANTICHEAT_STATE, size);
    // The state takes bytes 4 and 5, the sub-state byte 6. A shorter size serves to make a message
    // that is cut off; it must be at least 6 so that the state itself still fits.
    Le(m, 4, state, 2);
    if (size > 6) m[6] = sub;
    return m;
  }
  std::unique_ptr<CAntiCheatingView> anti_;
};

TEST_F(AntiCheatingViewTest, StatesMoveTheViewThroughItsPhases) {
  CAntiCheatingView* view = OpenAnti(false);
  EXPECT_EQ(view->GetTip(), "请您点击座位坐下，系统将为您速配同桌玩家。");
  // The state is valid in itself and one byte short, so a view that did not check the length would
  // go into the game here.
  room_->NotifyRaw(State(3, 0, 7), 0, 0);
  EXPECT_EQ(view->GetPhase(), kAntiPhaseStart) << "a 7-byte state is no state";
  EXPECT_EQ(view->GetTipKind(), 0);
  room_->NotifyRaw(State(3, 0), 0, 0);
  EXPECT_EQ(view->GetPhase(), kAntiPhaseInGame);
  EXPECT_EQ(view->GetTip(), "您正在游戏中……");
  EXPECT_EQ(view->GetTipKind(), kAntiTipInGame);
  EXPECT_EQ(view->GetPlaying(), 1);
  // Each step checks phase, tip and playing flag together, as state 4 has to undo what state 3
  // set: the seat tip comes back and the playing flag returns to 0.
  room_->NotifyRaw(State(4, 7), 0, 0);
  EXPECT_EQ(view->GetPhase(), kAntiPhaseChooseSeat);
  EXPECT_EQ(view->GetTip(), "请您点击座位坐下，系统将为您速配同桌玩家。");
  EXPECT_EQ(view->GetTipKind(), kAntiTipChooseSeat);
  EXPECT_EQ(view->GetPlaying(), 0);
  room_->NotifyRaw(State(1, 0), 0, 0);
  EXPECT_EQ(view->GetTip(), "系统正在速配，游戏自动开始。此时退出将按逃跑处理！");
  EXPECT_EQ(view->GetMatching(), 1);
  // The tip goes to the module as the view paints.
  Module module("TestDesk");
  module.clear();
  plat::ui::RenderToImage(view);
  EXPECT_NE(std::string(module.calls()).find("DrawAntiCheatingTip 系统正在速配，游戏自动开始。此时退出将按逃跑处理！ 4 30"),
            std::string::npos)
      << module.calls();
}

TEST_F(AntiCheatingViewTest, AClickOnAChairAsksForASeat) {
  CAntiCheatingView* view = OpenAnti(false);
  // The module's chairs in mode 1: 24 pixels square, 40 apart, at y 200.
  ASSERT_EQ(plat::ui::UserClick(view, 40 + 12, 212), "");
  // The request is a bare header with id 0x2219 and names no chair. A click on another chair
  // therefore sends the same bytes, as the last check of this test shows.
  EXPECT_EQ(RoomSent(), (std::vector<Bytes>{Bytes{4, 0, 0x19, 0x22}}));
  // The first chair covers x 0 to 23 and the second starts at 40, so 30 hits neither.
  ASSERT_EQ(plat::ui::UserClick(view, 30, 212), "");
  EXPECT_TRUE(RoomSent().empty()) << "between chairs";
  global_->m_nHallState = kHallStateInMatchQueue;
  ASSERT_EQ(plat::ui::UserClick(view, 12, 212), "");
  EXPECT_TRUE(RoomSent().empty()) << "queued for a match";
  global_->m_nHallState = kHallStateInHall;
  {
    RunningGame game(room_, 0);
    ASSERT_EQ(plat::ui::UserClick(view, 12, 212), "");
    EXPECT_TRUE(RoomSent().empty()) << "while the own game runs";
  }
  ASSERT_EQ(plat::ui::UserClick(view, 12, 212), "");
  EXPECT_EQ(RoomSent(), (std::vector<Bytes>{Bytes{4, 0, 0x19, 0x22}}));
}

TEST_F(AntiCheatingViewTest, SitResultElevenShowsTheSilverText) {
  OpenAnti(false);
  plat::ui::RecordingAnswerer answers;
  room_->NotifyRaw(SitRefused(11), 0, 0);
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers.MessageBoxes()[0].text), "对不起，您的银子不够，无法就座。");
  // Result 0 is an accepted sit in spite of the helper's name: it brings no further box and moves
  // the hall to the seated state.
  room_->NotifyRaw(SitRefused(0), 0, 0);
  EXPECT_EQ(global_->m_nHallState, kHallStateSeated);
}

TEST_F(AntiCheatingViewTest, InGameTheTwoPlayersAreDrawnAtTheirChairs) {
  CAntiCheatingView* view = OpenAnti(true);  // 乙 on chair 0, 甲 on chair 1 of desk 1
  room_->NotifyRaw(State(3, 0), 0, 0);
  // The own player wears figure background 5, drawn by the lent renderer.
  const QColor figure(200, 40, 160);
  // The figure is a single plain colour, so one pixel is enough to recognise it. The file must be
  // on disk under the number set in figure[0] before the view is painted.
  QImage bk(10, 10, QImage::Format_RGB32);
  bk.fill(figure);
  std::filesystem::create_directories(root_ / "Share/image/Show/Bk");
  ASSERT_TRUE(bk.save(QString::fromStdString((root_ / "Share/image/Show/Bk/5.png").string())));
  room_->GetOwnPlayer()->m_info.figure[0] = 5;
  CPlayerShow renderer;
  // The renderer is lent to the desk drawing as a plain pointer to a local variable, so it is
  // taken back right after the one painting that needs it.
  SetDeskPlayerShow(&renderer);
  const QImage shot = plat::ui::RenderToImage(view);
  SetDeskPlayerShow(nullptr);
  shot.save(QString::fromStdString(testing_support::ArtefactPath("lobby", "anticheat_in_game.png")));
  CRect client;
  view->GetClientRect(&client);
  EXPECT_EQ(shot.size(), QSize(client.Width(), client.Height()));
  auto at = [&](int x, int y) { return RGB(shot.pixelColor(x, y).red(), shot.pixelColor(x, y).green(), shot.pixelColor(x, y).blue()); };
  // The module's backdrop and tip, then each player's strip under his chair:
  // white for 乙, green for the own player; chair 2 is empty and undrawn.
  EXPECT_EQ(at(200, 400), testdesk::kAntiColour);
  EXPECT_EQ(at(5, 5), testdesk::kTipColour);
  // The chairs reach from y 200 to 224, so 225 lies in the strip just below them. The x values 2,
  // 42 and 82 fall under chairs 0, 1 and 2, which start at 0, 40 and 80.
  EXPECT_EQ(at(2, 224 + 1), RGB(255, 255, 255));
  EXPECT_EQ(at(40 + 2, 224 + 1), RGB(0, 255, 0));
  EXPECT_EQ(at(80 + 2, 224 + 1), testdesk::kAntiColour);
  EXPECT_EQ(at(40 + 12, 212), Ref(figure));
  EXPECT_EQ(at(40 + 12, 223), testdesk::kAntiColour) << "the figure ends 2 pixels above the chair's bottom";
  EXPECT_NE(at(80 + 2, 210), testdesk::kChairColour) << "no empty chairs while in game";
}

// ---- the game result dialog ----

TEST_F(DeskViewSeatsTest, TheResultDialogListsEachPlayersChangesAndGoesWithTheRoom) {
  Enter();
  GameResultRows rows;
  rows[kJia] = {10, 2000};
  rows[kYi] = {-10, -2000};
  ShowGameCaclDlg(room_, rows);
  CGameCaclDlg* dlg = room_->m_pGameCaclDlg;
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  // A second call for the same room replaces the rows of the open dialog, here by none, instead of
  // opening another window.
  ShowGameCaclDlg(room_, {});
  EXPECT_EQ(room_->m_pGameCaclDlg, dlg) << "one dialog per room";
  EXPECT_TRUE(dlg->GetRows().empty());
  ShowGameCaclDlg(room_, rows);
  EXPECT_EQ(dlg->GetRows().size(), 2u);
  const QImage shot = plat::ui::RenderToImage(dlg);
  shot.save(QString::fromStdString(testing_support::ArtefactPath("lobby", "game_result.png")));
  // Dark text in the header row and in each player's row.
  CRect client;
  dlg->GetClientRect(&client);
  // Leaves out the left fifth of the width and searches one row's height for any dark pixel, so
  // the check finds text without depending on the font or its exact place.
  auto darkIn = [&](int top) {
    for (int y = top; y < top + kGameCaclRowHeight; ++y)
      for (int x = client.Width() / 5; x < client.Width(); ++x)
        if (shot.pixelColor(x, y).lightness() < 60) return true;
    return false;
  };
  const int top = client.Height() / 5;
  EXPECT_TRUE(darkIn(top));
  EXPECT_TRUE(darkIn(top + kGameCaclRowHeight));
  EXPECT_TRUE(darkIn(top + 2 * kGameCaclRowHeight));
  // The rows are the header and one for each of the two players; the fourth must be empty, which
  // shows that nothing beyond the given rows is listed.
  EXPECT_FALSE(darkIn(top + 3 * kGameCaclRowHeight));
}

TEST_F(AntiCheatingViewTest, TheLoadingAnimationRunsOnItsTimer) {
  CAntiCheatingView* view = OpenAnti(false);
  // Nothing starts the animation in the lobby; a tick of its timer shows
  // the panel with the second frame, centred, 100 pixels from the top.
  ::SendMessage(view->GetSafeHwnd(), WM_TIMER, kAntiAnimationTimer, 0);
  const QImage shot = plat::ui::RenderToImage(view);
  shot.save(QString::fromStdString(testing_support::ArtefactPath("lobby", "anticheat_loading.png")));
  CRect client;
  view->GetClientRect(&client);
  // The panel is centred and its left edge lies 80 pixels before the middle. The three samples are
  // taken relative to that edge and to the top at 100, so they hold for any client width.
  const int left = client.Width() / 2 - 80;
  EXPECT_EQ(shot.pixelColor(left + 5, 100 + 5), QColor(250, 240, 210));
  EXPECT_EQ(shot.pixelColor(left + 70, 100 + 30), QColor(220, 120, 30));
  EXPECT_EQ(shot.pixelColor(left + 50, 100 + 30), QColor(200, 190, 170));
}

// ---- friends, chat, presents and the room's settings ----

// The room windows as the desk view reaches them: it asks for the lobby's
// own chat window and for the player list's selection.
class RecordingWindows : public IRoomWindows {
 public:
  // Registers itself for its own lifetime and clears the registration at the end, so no more than
  // one should exist at a time. It must be made before the first menu whose calls are to be
  // recorded.
  RecordingWindows() { SetRoomWindows(this); }
  ~RecordingWindows() override { SetRoomWindows(nullptr); }
  HWND MainWindow() override { return nullptr; }
  void WelcomeVipMember(BYTE, const std::string&, uint32_t, bool) override {}
  void WelcomeRichCharmPlayer(const Rank_Info*, bool, bool) override {}
  void QuitCurrentRoom() override {}
  void InsertSystemMessage(const std::string&, COLORREF) override {}
  void InsertGmMessage(const std::string&, COLORREF) override {}
  void OnBnClickedBtnCreateDesk() override {}
  void CloseMatchQueueDialog() override {}
  void ShowGameResult(CHallRoomInfo*, const GameResultRows&) override {}
  void SelectListPlayer(uint32_t uin) override { selected.push_back(uin); }
  void OpenFriendChat(uint32_t uin) override { chats.push_back(uin); }
  std::vector<uint32_t> selected, chats;
};

TEST_F(DeskViewSeatsTest, ChatGoesToTheImClientForFriendsAndToTheLobbyOtherwise) {
  Enter();
  OpenView();
  RecordingWindows windows;
  plat::ui::RecordingAnswerer answers;
  Menu(answers, 1, 0, ID_DESK_CHAT);
  EXPECT_EQ(windows.selected, std::vector<uint32_t>{kYi}) << "the player list follows the menu";
  EXPECT_EQ(windows.chats, std::vector<uint32_t>{kYi});
  EXPECT_TRUE(imWindow_->commands.empty());
  FriendRecord buddy;
  buddy.name = "乙";
  // The same menu item now goes the other way: the IM client gets the chat command and the lobby's
  // chat window is not opened a second time.
  main_->AddFriendToGroup(kYi, buddy, "我的好友", 0);
  const auto menu = Menu(answers, 1, 0, ID_DESK_CHAT);
  EXPECT_TRUE(Grayed(menu, ID_DESK_ADD_FRIEND)) << "already a friend";
  EXPECT_TRUE(Grayed(menu, ID_DESK_BLACKLIST));
  EXPECT_EQ(imWindow_->commands, (std::vector<FakeImWindow::Command>{{IMMSG_OPEN_CHAT, 0, int(kYi)}}));
  EXPECT_EQ(windows.chats.size(), 1u);
}

TEST_F(DeskViewSeatsTest, AddingAFriendAsksTheImClientOnceInFiveSeconds) {
  plat::ScopedTestClock clock(100000);
  Enter();
  OpenView();
  plat::ui::RecordingAnswerer answers;
  Menu(answers, 1, 0, ID_DESK_ADD_FRIEND);
  EXPECT_EQ(imWindow_->commands, (std::vector<FakeImWindow::Command>{{IMMSG_ADD_FRIEND, 0, int(kYi)}}));
  EXPECT_EQ(chat_.lines, std::vector<std::string>{"您要加 乙 为好友.\r\n"});
  EXPECT_TRUE(Grayed(Menu(answers, 1, 0), ID_DESK_ADD_FRIEND));
  // The clock has stood at 100000 since the request, so this lands exactly on the limit of 5000,
  // where the item is free again.
  plat::TestClock::Advance(5000);
  EXPECT_FALSE(Grayed(Menu(answers, 1, 0), ID_DESK_ADD_FRIEND));
}

TEST_F(DeskViewSeatsTest, PresentsAndTheRoomSettingsOpenTheServicesDialogs) {
  Enter(2);  // a VIP member gives
  OpenView();
  std::vector<std::string> opened;
  LobbyServices& services = GetLobbyServices();
  services.runPresentRose = [&](BOOL vip, UINT kind, UINT count, UINT receiver, const std::string& name, CWnd*) {
    opened.push_back("rose " + std::to_string(vip) + " " + std::to_string(kind) + " " + std::to_string(count) + " " +
                     std::to_string(receiver) + " " + name);
    // IDCANCEL ends the matter as if the person had closed the dialog, so nothing is given and the
    // next item can be tried.
    return static_cast<INT_PTR>(IDCANCEL);
  };
  services.runAskPresentNum = [&](BOOL vip, UINT kind, UINT receiver, const std::string& name, CWnd*) {
    opened.push_back("ask " + std::to_string(vip) + " " + std::to_string(kind) + " " + std::to_string(receiver) + " " +
                     name);
    return static_cast<INT_PTR>(IDCANCEL);
  };
  plat::ui::RecordingAnswerer answers;
  for (UINT id : {ID_DESK_ROSE_11, ID_DESK_ROSE_22, ID_DESK_ROSE_99, ID_DESK_ROSE_365, ID_DESK_ROSE_MORE, ID_DESK_EGG})
    Menu(answers, 1, 0, id);
  // Roses are kind 4 and the egg is kind 5. The four fixed numbers go straight to the rose dialog
  // with their count, while the open number and the egg ask for a count first. The leading 1 is
  // the own player's VIP membership.
  EXPECT_EQ(opened, (std::vector<std::string>{"rose 1 4 11 10002 乙", "rose 1 4 22 10002 乙", "rose 1 4 99 10002 乙",
                                              "rose 1 4 365 10002 乙", "ask 1 4 10002 乙", "ask 1 5 10002 乙"}));

  // The second half needs an administrator, kind 3, and so a new login. TearDown also empties the
  // services, which is why they are filled in again after this point.
  TearDown();
  SetUp();
  Enter(3);
  OpenView();
  int configs = 0;
  GetLobbyServices().runModifyRoomConfigDlg = [&](CWnd* parent) {
    EXPECT_EQ(parent, view_.get());
    ++configs;
    return static_cast<INT_PTR>(IDOK);
  };
  std::vector<std::string> gm;
  GetLobbyServices().runModifyCharServerConfigDlg = [&] {
    gm.push_back("server");
    return static_cast<INT_PTR>(IDOK);
  };
  GetLobbyServices().runSendSystemMessageDlg = [&] {
    gm.push_back("system");
    return static_cast<INT_PTR>(IDOK);
  };
  plat::ui::RecordingAnswerer admin;
  Menu(admin, 1, 0, ID_DESK_ROOM_CONFIG);
  EXPECT_EQ(configs, 1);
  Menu(admin, 1, 0, ID_DESK_SERVER_CONFIG);
  Menu(admin, 1, 0, ID_DESK_SYSTEM_MESSAGE);
  EXPECT_EQ(gm, (std::vector<std::string>{"server", "system"}));
}

TEST_F(AntiCheatingViewTest, ARightClickOnAPlayerOpensTheDeskViewsPlayerMenu) {
  CAntiCheatingView* view = OpenAnti(true);  // 乙 on chair 0, 甲 on chair 1 of desk 1
  room_->NotifyRaw(State(3, 0), 0, 0);
  plat::ui::RecordingAnswerer answers;
  answers.QueueMenuCommand(ID_DESK_CALL);
  ASSERT_EQ(plat::ui::UserClick(view, 12, 212, true), "");
  ASSERT_EQ(answers.Menus().size(), 1u);
  EXPECT_EQ(view->GetMenuTarget(), kYi);
  EXPECT_EQ(TextOf(answers.Menus()[0], ID_DESK_NAME), "乙(10002)");
  // The chosen command is posted, so messages have to be handled before the request can be looked
  // for at the room double.
  testing_support::PumpFor(20);
  EXPECT_EQ(RoomSent(), std::vector<Bytes>{UinBytes(MSG_RS_CALL_PLAYER, kYi)});
  // An empty chair opens nothing.
  ASSERT_EQ(plat::ui::UserClick(view, 80 + 12, 212, true), "");
  EXPECT_EQ(answers.Menus().size(), 1u);
}

TEST_F(DeskViewSeatsTest, MovingOverAnEmptyChairOutlinesIt) {
  Enter();
  OpenView();
  // Index 2 of the layouts is desk 1, and its chair 2 is empty after Enter.
  const RECT chair = view_->GetDeskLayouts().at(2).chairs[2];
  const CPoint at = Centre(chair);
  // The mouse comes from the view's corner: the toolkit drops a move to
  // where the pointer already is (an earlier case may have left it there).
  ASSERT_EQ(plat::ui::UserMove(view_.get(), 1, 1), "");
  // The cursor itself is also placed on the chair, in screen coordinates, so that code asking for
  // the cursor position during the move finds the same point as the mouse message.
  POINT screen{at.x, at.y};
  view_->ClientToScreen(&screen);
  ::SetCursorPos(screen.x, screen.y);
  ASSERT_EQ(plat::ui::UserMove(view_.get(), at.x, at.y), "");
  // The sample is taken on the chair's left edge, where an outline runs, and from the view's
  // off-screen picture rather than from the screen.
  EXPECT_EQ(view_->GetDeskPicture()->GetPixel(chair.left, chair.top + 5), RGB(255, 255, 255));
}

TEST_F(DeskViewSeatsTest, TheJoinButtonOfABigDeskRoomAsksForAnyChair) {
  // The game's picture of the join button.
  Write("TestDesk/TestDesk.ini", std::string("[Skin]\r\nHallJoinBtnPic=") + DESKVIEW_BIN + "/Lobby/Skins/Skin2/BtnOK.bmp\r\n");
  Enter();
  // Has to be set before the view is opened, because the layout made there decides whether the
  // join button exists.
  room_->m_bigDesk = 1;
  OpenView();
  ASSERT_EQ(plat::ui::UserClickItem(view_.get(), IDC_DESK_JOIN), "");
  // The button knows no particular chair: the request is an ordinary sit with chair number 0 and
  // the seated flag.
  EXPECT_EQ(RoomSent(), std::vector<Bytes>{SitBytes(0, 1)});
}
