// The desk's notices and requests, against messages built by hand from their
// layouts, with a recording game window and recorded sends.
#include "game/tablebase/BaseGameDesk.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <QTest>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "game/tablebase/PresentDialogs.h"
#include "game/tablebase/tests/RecordingDeskWindow.h"
#include "game/tablebase/tests/TablekitTestUtil.h"
#include "include/tavolex/GameAskLookPopupDlg.h"
#include "platform/ui/WindowDriver.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "testing/common/WaitFor.h"
#include "testing/deskhost/DeskState.h"

using tablekit_test::Call;
using tablekit_test::RecordingDeskWindow;
using testing_support::WaitFor;

namespace {

// Puts the low byte first: Le(0x3105, 2) gives 05 31. Bits above the width are dropped, and a
// width above 8 would shift a 64-bit value too far.
std::string Le(uint64_t v, int width) {
  std::string s(width, '\0');
  for (int i = 0; i < width; ++i) s[i] = static_cast<char>((v >> (8 * i)) & 0xFF);
  return s;
}

// A whole message: {u16 size, u16 id} and the body.
std::string Msg(uint16_t id, const std::string& body) {
  // The size field counts its own header, so an empty body gives 04 00. Being two bytes wide, it
  // would wrap for a body over 65531 bytes.
  return Le(body.size() + 4, 2) + Le(id, 2) + body;
}

// Space-separated hex, so that a failed comparison of binary messages prints readably.
std::string Hex(const std::string& s) {
  static const char* d = "0123456789abcdef";
  std::string out;
  // The unsigned loop variable matters: a plain char of 0xC8 can be negative, and c >> 4 would
  // then index before the digit table.
  for (unsigned char c : s) {
    if (!out.empty()) out += ' ';
    out += d[c >> 4];
    out += d[c & 15];
  }
  return out;
}

// The room chair counts through the whole room: desk index times four plus the chair at the desk,
// so 9 is chair 1 of desk 2. Fields not set here keep the defaults of DeskPlayer.
deskhost::DeskPlayer Player(uint32_t id, const std::string& name, uint16_t roomChair, uint8_t seated) {
  deskhost::DeskPlayer p;
  p.userId = id;
  p.nickname = name;
  p.roomChair = roomChair;
  p.seated = seated;
  return p;
}

// Desk 2 of a room with four chairs: the own player (100) in chair 1, Bob
// (200) in chair 2, Wat (300) watching chair 0.
deskhost::DeskDescription Desk() {
  deskhost::DeskDescription d;
  d.roomName = "room";
  d.deskIndex = 2;
  d.chairs.resize(4);
  d.self = Player(100, "Me", 9, 1);
  // The chair gets a copy. A test that later turns the own player into a spectator must change
  // both d.self and this chair, or the description contradicts itself.
  d.chairs[1].seated = d.self;
  d.chairs[2].seated = Player(200, "Bob", 10, 1);
  d.chairs[0].watchers.push_back(Player(300, "Wat", 8, 0));
  return d;
}

// Replaces the two ends of the desk: messages come in through Feed instead of a connection, and
// outgoing ones are kept in sent. It also opens the protected player lists to the tests.
class TestDesk : public CBaseGameDesk {
 public:
  // Taken by value so that data() yields a writable buffer belonging to this call; the caller's
  // state stays untouched.
  TestDesk(std::string state) : CBaseGameDesk(state.data(), static_cast<int>(state.size())) {}
  std::vector<std::string> sent;
  std::vector<std::pair<DWORD, int>> joins;

  // Logs user id and chair instead of running the base version, which lets a test tell a reported
  // spectator from one merely put in a list.
  void OnSpecatorJoin(CGamePlayerInfo* p, int chair) override { joins.emplace_back(p->GetUserId(), chair); }
  std::vector<CGamePlayerInfo*>& Spectators(int chair) { return m_SpectatorList[chair]; }
  std::vector<CGamePlayerInfo*>& Common() { return m_CommonPlayerList; }

  void Feed(const std::string& message) {
    // The word vector aligns the header for the cast. Rounding up and adding one word leaves at
    // least four zero bytes after the message: 13 bytes get 5 words, so 7 zeros follow.
    std::vector<uint32_t> aligned((message.size() + 3) / 4 + 1, 0);
    std::memcpy(aligned.data(), message.data(), message.size());
    // The size passed is that of the message, not of the padded buffer. The buffer dies when Feed
    // returns, so work the handler posts to the queue can't rely on it.
    ProcessSingleMessage(reinterpret_cast<msg_header*>(aligned.data()), static_cast<int>(message.size()));
  }

 protected:
  // Keeps the whole message, header included, and reports it as fully sent.
  int SendToDeskServer(const void* data, int size) override {
    sent.emplace_back(static_cast<const char*>(data), size);
    return size;
  }
};

// Holds a desk bound to a recording window. The box recorder is declared before the desk and so is
// destroyed after it, which keeps it in place while the desk shuts down.
class DeskTest : public ::testing::Test {
 protected:
  // May be called again within a test to swap in another desk. The old desk then deletes its
  // window, so windowDeleted is already true and window points to the new one.
  void Make(const deskhost::DeskDescription& d) {
    desk = std::make_unique<TestDesk>(deskhost::BuildDeskState(d));
    ASSERT_TRUE(desk->IsStateValid());
    // A raw pointer because the desk takes the window over in Initialize and deletes it in its
    // destructor; a test must not delete it unless SendPlayerLeave has released it.
    window = new RecordingDeskWindow;
    window->destroyedFlag = &windowDeleted;
    desk->Initialize(window);  // no desk server listens: only the binding counts here
    // Initialize itself makes recorded calls, such as the skin path and the creation; dropping
    // them lets tests count from zero.
    window->calls.clear();
  }
  void SetUp() override { Make(Desk()); }

  // The sit notice of a player, its record built from the description.
  static std::string Sit(const deskhost::DeskPlayer& p, uint64_t second) {
    // The 64-bit amount travels as two words, low one first: 0x0000000500000007 goes out as 7,
    // then 5. The desk chair is the room chair modulo four, so 10 becomes chair 2.
    std::string body = Le(0, 1) + Le(0, 1) + Le(p.seated, 1) + Le(p.roomChair % 4, 2) + Le(p.userId, 4) +
                       Le(second & 0xFFFFFFFF, 4) + Le(second >> 32, 4) + deskhost::PlayerRecord(p);
    return Msg(0x3105, body);
  }

  plat::ui::RecordingAnswerer boxes;
  std::unique_ptr<TestDesk> desk;
  RecordingDeskWindow* window = nullptr;
  bool windowDeleted = false;
};

// Room chair 10 is Bob's chair 2. Bob keeps it, and Sam lands among its spectators although his
// record says seated.
TEST_F(DeskTest, SeatedArrivalOnATakenChairWatchesIt) {
  desk->Feed(Sit(Player(400, "Sam", 10, 1), 0x0000000500000007ull));
  CGamePlayerInfo* sam = desk->GetPlayerInfoById(400);
  ASSERT_NE(sam, nullptr);
  EXPECT_EQ(desk->GetPlayerInfoByChair(2)->GetUserId(), 200u);
  ASSERT_EQ(desk->Spectators(2).size(), 1u);
  EXPECT_EQ(desk->Spectators(2)[0], sam);
  EXPECT_EQ(desk->joins, (std::vector<std::pair<DWORD, int>>{{400, 2}}));
  EXPECT_EQ(sam->GetSecondAmount(), 0x0000000500000007ll);
  ASSERT_EQ(window->Of("Game").size(), 1u);
  EXPECT_EQ(window->Of("Game")[0].text, " Sam 进来了。\n");
  ASSERT_EQ(window->Of("List").size(), 1u);
  EXPECT_EQ(window->Of("List")[0].text, "Sam,0");
}

TEST_F(DeskTest, SeatedArrivalOnAnEmptyChairTakesIt) {
  desk->Feed(Sit(Player(400, "Sam", 11, 1), 0));
  ASSERT_NE(desk->GetPlayerInfoByChair(3), nullptr);
  EXPECT_EQ(desk->GetPlayerInfoByChair(3)->GetUserId(), 400u);
  EXPECT_TRUE(desk->joins.empty());
}

// One arrival is marked seated and the other not, and both end in the common list. Chair 3 stays
// empty and no spectator is reported.
TEST_F(DeskTest, WithTheCommonListFlagEveryArrivalGoesToTheCommonList) {
  auto d = Desk();
  d.bigDesk = 1;
  Make(d);
  desk->Feed(Sit(Player(400, "Sam", 11, 1), 0));
  desk->Feed(Sit(Player(401, "Ann", 10, 0), 0));
  ASSERT_EQ(desk->Common().size(), 2u);
  EXPECT_EQ(desk->GetPlayerInfoByChair(3), nullptr);
  EXPECT_TRUE(desk->Spectators(2).empty());
  EXPECT_TRUE(desk->joins.empty());
}

TEST_F(DeskTest, StandIsHandledOnlyWithValueAZeroOrValueBFour) {
  struct Case {
    uint8_t a, b;
    // Of the four pairs, the one refused has a set and b different from four. Either condition
    // alone is enough, as {0, 0} and {1, 4} show.
    bool handled;
  } cases[] = {{0, 0, true}, {1, 4, true}, {1, 0, false}, {0, 4, true}};
  for (const Case& c : cases) {
    auto d = Desk();
    d.matchRoom = c.a;
    d.roomKind = c.b;
    // A new desk per case brings Wat back and starts an empty call list. Wat only watches, so his
    // leaving does not dissolve the desk.
    Make(d);
    desk->Feed(Msg(0x3107, Le(300, 4) + Le(0, 1)));
    EXPECT_EQ(desk->GetPlayerInfoById(300) == nullptr, c.handled) << int(c.a) << "," << int(c.b);
    if (c.handled) {
      EXPECT_EQ(window->Of("Game").at(0).text, " Wat 离开了。\n");
      EXPECT_EQ(window->Of("ListDelete").size(), 1u);
    }
  }
}

TEST_F(DeskTest, SeatedPlayerLeavingInARoundKeepsTheDesk) {
  desk->SetInGameStart(TRUE);
  desk->Feed(Msg(0x3107, Le(200, 4) + Le(0, 1)));
  // The end of a desk arrives through the queue, so the queue must run for a while before its
  // absence proves anything.
  testing_support::PumpFor(50);
  EXPECT_FALSE(desk->IsGameEnded());
  EXPECT_TRUE(boxes.MessageBoxes().empty());
  EXPECT_NE(desk->GetPlayerInfoById(200), nullptr);
}

TEST_F(DeskTest, SeatedPlayerLeavingOutsideARoundDissolvesTheDesk) {
  desk->Feed(Msg(0x3107, Le(200, 4) + Le(0, 1)));
  // The end comes from the queue, not from inside the handler.
  EXPECT_FALSE(desk->IsGameEnded());
  auto b = boxes.MessageBoxes();
  ASSERT_EQ(b.size(), 1u);
  EXPECT_EQ(std::string(b[0].text), "玩家 Bob 离开了，本桌解散。\n");
  EXPECT_EQ(std::string(b[0].caption), "Xolvane - 提示");
  ASSERT_TRUE(WaitFor([&] { return desk->IsGameEnded(); }));
  EXPECT_EQ(window->Of("Destroy").size(), 1u);
}

// The flag drops the box but not the end, which still comes from the queue.
TEST_F(DeskTest, SilentCloseEndsWithoutABox) {
  auto d = Desk();
  d.silentClose = 1;
  Make(d);
  desk->Feed(Msg(0x3107, Le(200, 4) + Le(0, 1)));
  ASSERT_TRUE(WaitFor([&] { return desk->IsGameEnded(); }));
  EXPECT_TRUE(boxes.MessageBoxes().empty());
}

// While the game-over display flag is set, which it is from the start, the notice takes the desk
// out of its lobby start but does not end it. Here the end follows a second notice, sent after the
// flag is cleared.
TEST_F(DeskTest, DeskClosedWaitsForTheGameOverDisplay) {
  EXPECT_TRUE(desk->IsGameOverDlgShow());
  desk->Feed(Msg(0x3108, Le(0, 1) + Le(1, 1) + Le(0, 1)));
  EXPECT_FALSE(desk->IsInLobbyStart());
  testing_support::PumpFor(50);
  EXPECT_FALSE(desk->IsGameEnded());
  desk->SetGameOverDlgShow(FALSE);
  desk->Feed(Msg(0x3108, Le(0, 1) + Le(1, 1) + Le(0, 1)));
  EXPECT_TRUE(WaitFor([&] { return desk->IsGameEnded(); }));
}

// The middle field is the answer: 1 passes silently, 0 raises a box naming the player. The
// agreement is fed first so that the single box must come from the refusal.
TEST_F(DeskTest, AgreeExitShowsOnlyARefusal) {
  desk->Feed(Msg(0x3209, Le(0, 4) + Le(1, 4) + Le(200, 4)));
  EXPECT_TRUE(boxes.MessageBoxes().empty());
  desk->Feed(Msg(0x3209, Le(0, 4) + Le(0, 4) + Le(200, 4)));
  ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(boxes.MessageBoxes()[0].text), "玩家Bob不同意你的请求！");
}

// The view formats chat text, so the desk doubles each percent sign beforehand: 50% is passed as
// 50%% and shown as 50% again.
TEST_F(DeskTest, ChatTextReachesTheViewAsAFormat) {
  desk->Feed(Msg(0x3111, Le(200, 4) + "50%"));
  auto chat = window->Of("Chat:Bob");
  ASSERT_EQ(chat.size(), 1u);
  EXPECT_EQ(chat[0].format, "50%%");
  EXPECT_EQ(chat[0].text, "50%");
  EXPECT_EQ(window->Of("ShowChat").size(), 1u);
}

// The body carries the sender id, the name length, a zero field, then name and text run together.
// Passing the text as an argument to %s keeps its own %s from being read as a conversion.
TEST_F(DeskTest, LoudspeakerTextIsAnArgumentNotAFormat) {
  desk->Feed(Msg(0x3137, Le(77, 4) + Le(3, 2) + Le(0, 2) + "Kim" + "100%s"));
  auto s = window->Of("Speaker:77:Kim");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].format, "%s");
  EXPECT_EQ(s[0].text, "100%s");
}

// The length claims 500 bytes while three remain. The name takes those three, and nothing is left
// for the text.
TEST_F(DeskTest, LoudspeakerNameLongerThanTheMessageIsCut) {
  desk->Feed(Msg(0x3137, Le(77, 4) + Le(500, 2) + Le(0, 2) + "Kim"));
  auto s = window->Of("Speaker:77:Kim");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].text, "");
}

TEST_F(DeskTest, SystemTextStreamsRtfOnlyWithTheFullPrefix) {
  desk->Feed(Msg(0x3127, "{\\rtf1\\ansi\\deff0 hi}"));
  ASSERT_EQ(window->Of("Rtf").size(), 1u);
  EXPECT_EQ(window->Of("Rtf")[0].text, "{\\rtf1\\ansi\\deff0 hi}");
  // This text lacks the \deff0 part of the prefix, so it is shown as ordinary text with a line
  // break added, and its percent sign survives because the format is %s.
  desk->Feed(Msg(0x3232, "{\\rtf1\\ansi x 5%"));
  auto sys = window->Of("Sys");
  ASSERT_EQ(sys.size(), 1u);
  EXPECT_EQ(sys[0].format, "%s");
  EXPECT_EQ(sys[0].text, "{\\rtf1\\ansi x 5%\n");
  auto url = window->Of("UrlDetect");
  ASSERT_EQ(url.size(), 4u);
  // Link detection is switched on before and off after each of the two texts, hence 1, 0, 1, 0.
  EXPECT_EQ(url[0].text + url[1].text + url[2].text + url[3].text, "1010");
}

TEST_F(DeskTest, AvSignalNeedsExactlyItsLength) {
  const std::string data = "0123456789";
  // Ten bytes are announced and eight are present, so the signal is dropped rather than passed on
  // short.
  desk->Feed(Msg(0x3203, Le(200, 4) + Le(10, 4) + data.substr(0, 8)));
  EXPECT_TRUE(window->Of("Signal").empty());
  desk->Feed(Msg(0x3203, Le(200, 4) + Le(10, 4) + data));
  auto s = window->Of("Signal");
  ASSERT_EQ(s.size(), 1u);
  EXPECT_EQ(s[0].format, "200");
  EXPECT_EQ(s[0].text, data);
}

// The field is a chair number, not a user id: 2 leads to Bob, whose id is 200. The whole desk area
// is then redrawn.
TEST_F(DeskTest, ReadyNoticeCarriesAChairAndChecksIt) {
  desk->Feed(Msg(0x3201, Le(2, 4)));
  EXPECT_TRUE(desk->GetPlayerInfoById(200)->IsReady());
  EXPECT_EQ(window->Of("Game").at(0).text, "Bob已经准备。\n");
  EXPECT_EQ(window->Of("InvalidateDesk").at(0).text, "5,7,305,407");
  window->calls.clear();
  // Three ways to miss a player: 6 is past the four chairs, 0xFFFFFFFF would be -1 if read as
  // signed, and 3 is a real chair with nobody in it.
  for (uint32_t chair : {6u, 0xFFFFFFFFu, 3u}) desk->Feed(Msg(0x3201, Le(chair, 4)));
  EXPECT_TRUE(window->calls.empty());
}

TEST_F(DeskTest, NoMoneyOpensTheTopUpPageAndQuits) {
  // The process id keeps test processes running side by side out of each other's folder.
  const auto root = std::filesystem::temp_directory_path() / ("tablekit_site_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "lobby");
  std::ofstream(root / "lobby" / "config.ini") << "[Web]\r\nSite=http://127.0.0.1:8089/\r\n";
  plat::SetDataRoot(root.string());
  // Catches the request to open the page, so no browser starts during the test.
  plat::ui::RecordingShell shell;
  desk->Feed(Msg(0x312A, Le(2, 4)));
  // Restored before the first ASSERT, since a failing ASSERT leaves the test at once and later
  // tests would inherit a data root that points to this folder.
  plat::SetDataRoot("");
  std::filesystem::remove_all(root);
  ASSERT_EQ(shell.Requests().size(), 1u);
  EXPECT_EQ(std::string(shell.Requests()[0].file), "http://127.0.0.1:8089/client/pay.aspx");
  ASSERT_EQ(desk->sent.size(), 1u);
  EXPECT_EQ(Hex(desk->sent[0]), "04 00 16 65");
  ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(boxes.MessageBoxes()[0].text), "您的帐户已无银两，请充值。");
}

// Every notice shorter than its fixed part is dropped whole.
TEST_F(DeskTest, ShortNoticesAreDropped) {
  struct Case {
    uint16_t id;
    // Smallest whole message size, header included. The body is cut to fixed - 5, one byte too
    // few: for 0x3107 that is 4 bytes, a message of 8 instead of 9.
    int fixed;
  } cases[] = {{0x3105, 128}, {0x3107, 9},  {0x3111, 9},  {0x312A, 8},  {0x3137, 12}, {0x3141, 28},
               {0x3142, 12},  {0x3143, 9},  {0x3207, 8},  {0x3234, 17}, {0x6518, 21}, {0x3108, 7},
               {0x3203, 12},  {0x3208, 59}, {0x3209, 16}, {0x3127, 5}};
  for (const Case& c : cases) {
    // The short body repeats a known user id, so a read past it would act.
    std::string body;
    while (static_cast<int>(body.size()) < c.fixed - 5) body += Le(200, 4);
    // The ids were added four bytes at a time and may overshoot; 0x3108 needs 2 bytes, so one id
    // is cut in half.
    body.resize(c.fixed - 5, '\x01');
    desk->Feed(Msg(c.id, body));
    EXPECT_TRUE(window->calls.empty()) << std::hex << c.id;
    EXPECT_TRUE(desk->sent.empty()) << std::hex << c.id;
  }
  EXPECT_TRUE(boxes.MessageBoxes().empty());
}

TEST_F(DeskTest, PresentBroadcastNamesAreBoundedByTheMessage) {
  // The fifth field is the length of the giver's name, here 3 for Abc. The rest is the receiver's
  // name, which is cut to 12 characters.
  desk->Feed(Msg(0x3141, Le(7, 4) + Le(8, 4) + Le(4, 4) + Le(9, 4) + Le(3, 4) + Le(0, 4) + "AbcReceiverNameLong"));
  EXPECT_EQ(window->Of("Present").at(0).text, "4,9,7,Abc,8,ReceiverName");
  window->calls.clear();
  // A claimed length of 900 is limited to the two bytes present, which leaves an empty receiver
  // name.
  desk->Feed(Msg(0x3141, Le(7, 4) + Le(8, 4) + Le(5, 4) + Le(1, 4) + Le(900, 4) + Le(0, 4) + "Ab"));
  EXPECT_EQ(window->Of("Present").at(0).text, "5,1,7,Ab,8,");
}

TEST_F(DeskTest, ReadyIsSentOnlyWhenSeatedAndNotReady) {
  desk->SendPlayerReady();
  ASSERT_EQ(desk->sent.size(), 1u);
  EXPECT_EQ(Hex(desk->sent[0]), "04 00 01 22");
  desk->GetSelfInfo()->SetReady(TRUE);
  desk->SendPlayerReady();
  EXPECT_EQ(desk->sent.size(), 1u);
}

TEST_F(DeskTest, ReadyIsNotSentByASpectator) {
  auto d = Desk();
  // Three places must agree to make the own player a spectator: the chair is emptied, the seated
  // mark cleared, and only then the copy added to the watchers.
  d.chairs[1].seated.reset();
  d.self.seated = 0;
  d.chairs[1].watchers.push_back(d.self);
  Make(d);
  desk->SendPlayerReady();
  EXPECT_TRUE(desk->sent.empty());
}

TEST_F(DeskTest, ExitRequestCutsTheReasonToFiftyBytes) {
  desk->SendPlayeRequestExit(CString(std::string(51, 'r')));
  ASSERT_EQ(desk->sent.size(), 1u);
  // The 51 characters become 50 plus a closing zero, a body of 51 bytes and a message of 55. The
  // incoming request 0x3208 has a reason field of the same 51 bytes.
  const std::string expected = Le(55, 2) + Le(0x2208, 2) + std::string(50, 'r') + std::string(1, '\0');
  EXPECT_EQ(Hex(desk->sent[0]), Hex(expected));
}

TEST_F(DeskTest, AllowLookOnlyInARoundWhileSeated) {
  // Nothing goes out without a round, with a null desk or, further down, for the unknown id 999.
  // The line in the window accompanies the one real send; 300 is 0x12C, hence 2c 01.
  CBaseGameDesk::SendAllowLook(300, desk.get());
  CBaseGameDesk::SendAllowLook(300, nullptr);
  EXPECT_TRUE(desk->sent.empty());
  desk->SetInGameStart(TRUE);
  CBaseGameDesk::SendAllowLook(999, desk.get());
  EXPECT_TRUE(desk->sent.empty());
  CBaseGameDesk::SendAllowLook(300, desk.get());
  ASSERT_EQ(desk->sent.size(), 1u);
  EXPECT_EQ(Hex(desk->sent[0]), "08 00 16 21 2c 01 00 00");
  EXPECT_EQ(window->Of("Game").at(0).text, "你已同意玩家 Wat 看牌。\n");
}

TEST_F(DeskTest, ExitRequestIsAnsweredYesOrNo) {
  const std::string reason = "tired";
  const std::string notice = Msg(0x3208, Le(200, 4) + reason + std::string(51 - reason.size(), '\0'));
  // The answer must be queued before the notice is fed, because the box is raised and answered
  // inside the handler. Yes sends 1 in the last field, No sends 0.
  boxes.QueueAnswer(IDYES);
  desk->Feed(notice);
  boxes.QueueAnswer(IDNO);
  desk->Feed(notice);
  ASSERT_EQ(boxes.MessageBoxes().size(), 2u);
  EXPECT_EQ(std::string(boxes.MessageBoxes()[0].text), "玩家 Bob说：tired\n你是否同意其退出游戏？");
  ASSERT_EQ(desk->sent.size(), 2u);
  EXPECT_EQ(Hex(desk->sent[0]), "0c 00 09 22 c8 00 00 00 01 00 00 00");
  EXPECT_EQ(Hex(desk->sent[1]), "0c 00 09 22 c8 00 00 00 00 00 00 00");
  // The own request coming back is not answered.
  desk->Feed(Msg(0x3208, Le(100, 4) + std::string(51, '\0')));
  EXPECT_EQ(boxes.MessageBoxes().size(), 2u);
}

// The two present questions answered by a person: a count, then a password
// (or Cancel in either).
void AnswerCount(plat::ui::RecordingAnswerer& boxes, const char* count) {
  // The steps run later, when the dialog appears, and capture the bare pointer, so the text must
  // still exist then; the callers pass literals. A null count presses Cancel.
  boxes.QueueDialog([count](CDialog* shown) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
    if (!count) {
      EXPECT_EQ(plat::ui::UserClickItem(shown, IDCANCEL), "");
      return;
    }
    ASSERT_EQ(plat::ui::UserFocus(shown, IDC_PRESENT_NUM), "");
    // Selecting everything first makes the typed count replace whatever the field already holds.
    ASSERT_EQ(plat::ui::UserKey(shown, (std::string("{Ctrl+A}") + count).c_str()), "");
    EXPECT_EQ(plat::ui::UserClickItem(shown, IDOK), "");
  });
}

// Must be queued after AnswerCount, as the dialogs take their answers in order. A null password
// presses Cancel.
void AnswerPassword(plat::ui::RecordingAnswerer& boxes, const char* password) {
  boxes.QueueDialog([password](CDialog* shown) {
    ASSERT_TRUE(QTest::qWaitForWindowExposed(shown->GetWidget()));
    if (!password) {
      EXPECT_EQ(plat::ui::UserClickItem(shown, IDCANCEL), "");
      return;
    }
    ASSERT_EQ(plat::ui::UserFocus(shown, IDC_PRESENT_PASSWORD), "");
    ASSERT_EQ(plat::ui::UserKey(shown, password), "");
    EXPECT_EQ(plat::ui::UserClickItem(shown, IDOK), "");
  });
}

TEST_F(DeskTest, PresentCarriesTheDigestOfTheLowerCasedPassword) {
  ASSERT_EQ(::chdir(TABLEKIT_PROGRAM_FOLDER), 0);
  AnswerCount(boxes, "3");
  AnswerPassword(boxes, "PassWord");
  desk->SendPresentRose(200);
  ASSERT_EQ(desk->sent.size(), 1u);
  // MD5 of "password".
  const std::string expected = Le(64, 2) + Le(0x2143, 2) + Le(4, 4) + Le(3, 4) + "5f4dcc3b5aa765d61d8327deb882cf99" +
                               Le(200, 4) + "Bob" + std::string(9, '\0') + std::string(4, '\0');
  EXPECT_EQ(Hex(desk->sent[0]), Hex(expected));
  EXPECT_EQ(boxes.Dialogs(), (std::vector<UINT>{IDD_PRESENT_ASK_NUM, IDD_PRESENT_ASK_PASSWORD}));

  // Cancel in either question sends nothing.
  AnswerCount(boxes, nullptr);
  desk->SendPresentEgg(200);
  AnswerCount(boxes, "2");
  AnswerPassword(boxes, nullptr);
  desk->SendPresentEgg(200);
  EXPECT_EQ(desk->sent.size(), 1u);
  // Two dialogs for the rose, one for the egg cancelled at the count, which never reaches the
  // password, and two for the egg cancelled at the password.
  EXPECT_EQ(boxes.Dialogs().size(), 5u);
}

TEST_F(DeskTest, RoundsAreCountedAndReadyFlagsClearedAfterARound) {
  desk->Feed(Msg(0x3201, Le(2, 4)));
  desk->SetInGameStart(TRUE);
  desk->SetInGameStart(FALSE);
  desk->SetInGameStart(TRUE);
  // Starting a round counts it and ending one does not: on, off, on makes two.
  EXPECT_EQ(desk->GetRoundNum(), 2);
  desk->SetInGameStart(FALSE);
  EXPECT_FALSE(desk->GetPlayerInfoById(200)->IsReady());
}

// Notices whose effect is one line of text, by their hand-built bytes.
TEST_F(DeskTest, TextNotices) {
  // Some texts hold computed values: 3 hours at 50 give 150, and 12 rounds played leave 8 to reach
  // 20. Result 9 of 0x3143 shows the general failure text.
  struct Case {
    std::string message;
    std::string what;
    std::string text;
  } cases[] = {
      {Msg(0x3143, Le(0, 4) + Le(3, 1)), "Game", "操作失败，您的保险箱内银两不足，请尽快充值！\n"},
      {Msg(0x3143, Le(0, 4) + Le(4, 1)), "Game", "您输入的密码存在错误\n"},
      {Msg(0x3143, Le(0, 4) + Le(5, 1)), "Game", "操作失败，您输入的赠送玩家ID不存在。\n"},
      {Msg(0x3143, Le(0, 4) + Le(9, 1)), "Game", "当前道具购买系统存在问题，请联系客服人员。\n"},
      {Msg(0x3150, Le(0, 4) + Le(3, 4) + Le(50, 4)), "Sys", "你在本房间累计3小时,共计获得银两150,已存入你的保险箱内\n"},
      {Msg(0x3207, Le(1, 4)), "Sys", "您的银两已不足800两，系统自动为您在保险箱送上1000两，5级之内一天可领取5次。\n"},
      {Msg(0x3210, Le(500, 4) + Le(20, 4) + Le(1, 4)), "Sys", "你当前的对战局数已满20局,你将获得银两500,已存入你的保险箱内\n"},
      {Msg(0x3210, Le(500, 4) + Le(12, 4) + Le(0, 4)), "Sys", "你当前的对战局数为12局,你还有8局就能获得500两\n"},
      {Msg(0x3216, Le(21, 1) + Le(9, 1) + Le(0, 2)), "Sys", "你当前的双倍积分卡道具剩余时间为9"},
      {Msg(0x3112, Le(200, 4) + Le(100, 4)), "Game", "Bob正在呼叫你！\n"},
      {Msg(0x3112, Le(100, 4) + Le(200, 4)), "Game", "Me正在呼叫Bob！\n"},
      {Msg(0x3117, Le(300, 4) + Le(200, 4)), "Sys", "旁观玩家 Wat(300) 被VIP会员 Bob(200) 踢出了本桌！\n"},
      {Msg(0x3115, Le(300, 4)), "Game", "玩家Wat想要旁观你的牌。\n"},
  };
  for (const Case& c : cases) {
    window->calls.clear();
    desk->Feed(c.message);
    auto lines = window->Of(c.what);
    ASSERT_EQ(lines.size(), 1u) << c.text;
    EXPECT_EQ(lines[0].text, c.text);
  }
  EXPECT_TRUE(boxes.MessageBoxes().empty());
  // Nothing for result 1, an unknown caller, a refused relief.
  window->calls.clear();
  // Result 1 of 0x3143 is silent, caller 999 is not at the desk, and a zero in 0x3207 means no
  // relief was given.
  desk->Feed(Msg(0x3143, Le(0, 4) + Le(1, 1)));
  desk->Feed(Msg(0x3112, Le(999, 4) + Le(100, 4)));
  desk->Feed(Msg(0x3207, Le(0, 4)));
  EXPECT_TRUE(window->calls.empty());
}

TEST_F(DeskTest, WatchAskPopsTheAskAndVipKickOfTheOwnPlayerEndsTheGame) {
  desk->Feed(Msg(0x3115, Le(300, 4)));
  auto* ask = tablekit_test::FindWindowOf<CGameAskLookPopupDlg>();
  ASSERT_NE(ask, nullptr);
  EXPECT_EQ(ask->GetAskerId(), 300u);
  // The pop-up moves to its resting place after it opens; clicking earlier could miss the button.
  ASSERT_TRUE(WaitFor([&] {
    CRect r;
    ask->GetWindowRect(&r);
    return r.TopLeft() == ask->GetRestPoint();
  }));
  // Refused: nothing is sent and the pop-up goes.
  ASSERT_EQ(plat::ui::UserClickItem(ask, IDC_ASK_LOOK_REFUSE), "");
  ASSERT_TRUE(WaitFor([&] { return tablekit_test::FindWindowOf<CGameAskLookPopupDlg>() == nullptr; }));
  EXPECT_TRUE(desk->sent.empty());
  // Kicking the own player raises a box and ends the game, whereas kicking Wat in TextNotices adds
  // just a line of text.
  desk->Feed(Msg(0x3117, Le(100, 4) + Le(200, 4)));
  ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(boxes.MessageBoxes()[0].text), "你被会员Bob(200)踢出了本桌！");
  EXPECT_TRUE(WaitFor([&] { return desk->IsGameEnded(); }));
}

// Kind 23 raises the box and the unknown kind 99 does nothing, so two notices leave one box.
TEST_F(DeskTest, ItemNoticesInABox) {
  desk->Feed(Msg(0x3216, Le(23, 1) + Le(0, 3)));
  desk->Feed(Msg(0x3216, Le(99, 1) + Le(0, 3)));
  ASSERT_EQ(boxes.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(boxes.MessageBoxes()[0].text), "比赛房间不能开双倍积分卡");
}

TEST_F(DeskTest, AmountsOfAKnownPlayer) {
  // The last byte picks the amount, 1 for silver and 2 for the second one. The words are joined
  // low first: 0x12345678 and 1 make 0x112345678.
  desk->Feed(Msg(0x3234, Le(200, 4) + Le(0x12345678, 4) + Le(1, 4) + Le(1, 1)));
  desk->Feed(Msg(0x3234, Le(200, 4) + Le(9, 4) + Le(0, 4) + Le(2, 1)));
  EXPECT_EQ(desk->GetPlayerInfoById(200)->GetSilver(), 0x112345678ll);
  EXPECT_EQ(desk->GetPlayerInfoById(200)->GetSecondAmount(), 9);
  EXPECT_EQ(window->Of("List").size(), 2u);
  EXPECT_EQ(window->Of("List")[0].text, "Bob,2");
}

// On such a desk a seated player leaving outside a round frees the chair instead of dissolving the
// desk; the own player leaving still ends the game.
TEST_F(DeskTest, QuickStartDesk) {
  auto d = Desk();
  d.quickStart = 1;
  Make(d);
  desk->Feed(Sit(Player(400, "Sam", 11, 1), 0));
  EXPECT_EQ(window->Of("AVQuick").at(0).text, "3");
  // Another seated player leaving is removed; the desk stays.
  desk->Feed(Msg(0x3107, Le(200, 4) + Le(0, 1)));
  EXPECT_EQ(window->Of("PlayerShow").at(0).text, "2");
  EXPECT_EQ(desk->GetPlayerInfoById(200), nullptr);
  EXPECT_EQ(desk->GetPlayerInfoByChair(2), nullptr);
  testing_support::PumpFor(20);
  EXPECT_FALSE(desk->IsGameEnded());
  // The own player leaving ends the game, without a box.
  desk->Feed(Msg(0x3107, Le(100, 4) + Le(0, 1)));
  EXPECT_TRUE(WaitFor([&] { return desk->IsGameEnded(); }));
  EXPECT_TRUE(boxes.MessageBoxes().empty());
}

// Outside show mode the rectangle is shifted by the desk's origin 5,7, so 1,2,3,4 becomes
// 6,9,8,11; in show mode it passes unchanged. A null rectangle stands for the whole area of the
// current mode.
TEST_F(DeskTest, DeskDrawingInBothModes) {
  RECT rc{1, 2, 3, 4};
  desk->UpdateDeskDraw(&rc);
  desk->UpdateDeskDraw(nullptr);
  window->showMode = TRUE;
  desk->UpdateDeskDraw(&rc);
  desk->UpdateDeskDraw(nullptr);
  auto inv = window->Of("InvalidateDesk");
  ASSERT_EQ(inv.size(), 4u);
  EXPECT_EQ(inv[0].text, "6,9,8,11");
  EXPECT_EQ(inv[1].text, "5,7,305,407");
  EXPECT_EQ(inv[2].text, "1,2,3,4");
  EXPECT_EQ(inv[3].text, "10,20,110,220");
}

TEST_F(DeskTest, InitializeGivesTheWindowItsSkinAndCreatesIt) {
  const auto root = std::filesystem::temp_directory_path() / ("tablekit_skin_" + std::to_string(::getpid()));
  std::filesystem::create_directories(root / "games");
  std::ofstream(root / "games" / "dice.ini") << "[Skin]\r\nDefaultSkin=Share/image/Dice/Skin2/\r\n";
  plat::SetDataRoot(root.string());
  auto d = Desk();
  // The path uses a backslash, as on Windows, and must still find games/dice.ini under the data
  // root. The second desk names no file and falls back to the default skin.
  d.configPath = "games\\dice.ini";
  TestDesk withFile(deskhost::BuildDeskState(d));
  auto* w = new RecordingDeskWindow;
  // Has to run while the data root is set and the file exists, since the skin is read here.
  withFile.Initialize(w);
  TestDesk without(deskhost::BuildDeskState(Desk()));
  auto* w2 = new RecordingDeskWindow;
  without.Initialize(w2);
  plat::SetDataRoot("");
  std::filesystem::remove_all(root);
  EXPECT_EQ(w->Of("SkinPath").at(0).text, "Share/image/Dice/Skin2/");
  EXPECT_EQ(w->Of("Create").at(0).text, "6000");
  EXPECT_EQ(w2->Of("SkinPath").at(0).text, "Share/image/BaseGame/Skin1/");
}

TEST_F(DeskTest, TheDeskDeletesItsWindowUnlessLeaveClearedIt) {
  desk.reset();
  EXPECT_TRUE(windowDeleted);
  Make(Desk());
  RecordingDeskWindow* kept = window;
  bool keptDeleted = false;
  // The flag of the fixture is already true from the first window, so this one gets its own.
  kept->destroyedFlag = &keptDeleted;
  desk->SendPlayerLeave();
  EXPECT_EQ(Hex(desk->sent.at(0)), "04 00 02 22");
  EXPECT_EQ(desk->GetGameDlg(), nullptr);
  desk.reset();
  EXPECT_FALSE(keptDeleted);
  // SendPlayerLeave made the desk forget the window, so the test now owns it and must free it.
  delete kept;
}

TEST_F(DeskTest, PlainSendersByteForByte) {
  // The digits differ so that a wrong byte order would show: 0x01020304 goes out as 04 03 02 01.
  desk->SendAddFriend(0x01020304);
  desk->SendAddBlackList(200);
  desk->SendAntiCheating();
  ASSERT_EQ(desk->sent.size(), 3u);
  EXPECT_EQ(Hex(desk->sent[0]), "08 00 04 22 04 03 02 01");
  EXPECT_EQ(Hex(desk->sent[1]), "08 00 05 22 c8 00 00 00");
  EXPECT_EQ(Hex(desk->sent[2]), "04 00 20 22");
}

// The request needs both a running round and an own player who watches. The three attempts lack
// the second, then the first, then neither.
TEST_F(DeskTest, WatchRequestOnlyBySpectatorsInARound) {
  desk->SetInGameStart(TRUE);
  desk->SendPlayerAskforSpectaor();  // the own player is seated
  EXPECT_TRUE(desk->sent.empty());
  auto d = Desk();
  d.chairs[1].seated.reset();
  d.self = Player(100, "Me", 10, 0);
  d.chairs[2].watchers.push_back(d.self);
  Make(d);
  desk->SendPlayerAskforSpectaor();  // no round
  EXPECT_TRUE(desk->sent.empty());
  // The round has to be started again, because the new desk does not inherit the state of the old
  // one.
  desk->SetInGameStart(TRUE);
  desk->SendPlayerAskforSpectaor();
  ASSERT_EQ(desk->sent.size(), 1u);
  EXPECT_EQ(Hex(desk->sent[0]), "04 00 15 21");
  EXPECT_EQ(window->Of("Game").at(0).text, "你向Bob发出了旁观请求。\n");
}

TEST_F(DeskTest, WelcomesAnimationsAndMatchLeaves) {
  const std::string rich(96, 'w');
  desk->Feed(Msg(0x312C, rich));
  EXPECT_EQ(window->Of("RichWelcome").at(0).text, rich);
  // A body of 1 + 4 + 12 bytes, 21 with the header, which is exactly the minimum for 0x6518 in
  // ShortNoticesAreDropped.
  const std::string vip = Le(12, 1) + Le(200, 4) + "Bob" + std::string(9, '\0');
  desk->Feed(Msg(0x6518, vip));
  EXPECT_EQ(window->Of("VipWelcome").at(0).text, vip);
  desk->Feed(Msg(0x3142, Le(200, 4) + Le(6, 4)));
  desk->Feed(Msg(0x3142, Le(999, 4) + Le(6, 4)));
  ASSERT_EQ(window->Of("Anim").size(), 1u);
  EXPECT_EQ(window->Of("Anim")[0].text, "2,6");
  // The player is gone as soon as the call returns, while the end of the desk comes later through
  // the queue.
  desk->ProcessMatchPlayerLeave(200, 0);
  EXPECT_EQ(desk->GetPlayerInfoById(200), nullptr);
  EXPECT_TRUE(WaitFor([&] { return desk->IsGameEnded(); }));
}

// The cases sit on both sides of a limit: 360 is the first value of grade 2 and 1000 of grade 3.
// Anything from 13941840 stays at 100, and negative experience counts as grade 1.
TEST(DeskHelpers, GradeByExperience) {
  struct Case {
    int exp, grade;
  } cases[] = {{359, 1}, {360, 2}, {999, 2}, {1000, 3}, {1999, 3}, {13941839, 99}, {13941840, 100},
               {2000000000, 100}, {-1, 1}, {0, 1}};
  for (const Case& c : cases) EXPECT_EQ(CBaseGameDesk::GetGradeByExp(c.exp), c.grade) << c.exp;
}

// The first three line feeds stay, and later \r and \n are removed, so 10 characters become 8. The
// text is edited in place and the new length returned, which is why the tests use arrays and not
// literals.
TEST(DeskHelpers, DeleteEnterCharKeepsThreeLineBreaks) {
  char text[] = "a\nb\nc\nd\r\ne";
  EXPECT_EQ(CBaseGameDesk::DeleteEnterChar(text, 0, 0, 0), 8);
  EXPECT_STREQ(text, "a\nb\nc\nde");
  char many[] = "1\n2\n3\n4\n5\n6";
  CBaseGameDesk::DeleteEnterChar(many, 0, 0, 0);
  EXPECT_STREQ(many, "1\n2\n3\n456");
  char none[] = "";
  EXPECT_EQ(CBaseGameDesk::DeleteEnterChar(none, 0, 0, 0), 0);
}

TEST(DeskState, UnreadableStateGivesADeskWithoutPlayers) {
  std::string state = deskhost::BuildDeskState(Desk());
  // One missing byte makes the whole state invalid. The desk still constructs, but it has no own
  // player, finds nobody by id, and Initialize reports failure.
  state.pop_back();
  CBaseGameDesk desk(state.data(), static_cast<int>(state.size()));
  EXPECT_FALSE(desk.IsStateValid());
  EXPECT_EQ(desk.GetSelfInfo(), nullptr);
  EXPECT_EQ(desk.GetPlayerInfoById(200), nullptr);
  EXPECT_FALSE(desk.Initialize(nullptr));
}

}  // namespace
