// The local desk server: the desk state against bytes built by hand from its
// layout, the notices it builds, the game's local requests, the listener's
// address and owner check, and end to end the real game host in its test
// mode against the room double on loopback.
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <arpa/inet.h>

#include <cstdlib>
#include <functional>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/GameDeskServer.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/RoomWindows.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "include/tavolex/DeskState.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/FileMapping.h"
#include "platform/sys/Process.h"
#include "platform/ui/MessageBox.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/RoomServerDouble.h"
#include "testing/gameserver/tests/HandBytes.h"

using gameserver_test::Le;
using gameserver_test::Msg;
using gameserver_test::Raw;
using testing_support::WaitFor;

namespace {

constexpr uint32_t kOwnUin = 30001;
constexpr uint32_t kWatcherUin = 30002;
constexpr uint32_t kSeatedUin = 30003;
// Ended() takes this exit code to mean that the process is still running, so a host that really
// exited with 259 would look alive to the tests.
constexpr int kStillActive = 259;
// 45 bytes: the state keeps the first 40.
const std::string kLongName = "A room with a name of forty-five bytes, long!";

// Ordered log of what the lobby asked its windows, bank hooks and message boxes to do. It is
// global because Windows and BoxAnswerer have no link to the fixture. SetUp clears it, and tests
// clear it again between phases so that each comparison covers one phase.
std::vector<std::string> g_events;

// A little-endian byte builder for the expected states.
struct Bytes {
  Raw b;
  Bytes& U8(uint64_t v) { return Put(v, 1); }
  Bytes& U32(uint64_t v) { return Put(v, 4); }
  Bytes& I64(int64_t v) { return Put(static_cast<uint64_t>(v), 8); }
  // Writes at offset b.size(), which appends: the fields of an expected state must therefore be
  // added in layout order, with no gaps.
  Bytes& Put(uint64_t v, int width) {
    Le(b, b.size(), v, width);
    return *this;
  }
  Bytes& Text(const std::string& t) {
    b.insert(b.end(), t.begin(), t.end());
    return *this;
  }
  // Copies the first 107 bytes of the live m_info, so the expected state checks where a player's
  // record lies and that it is unchanged, not how the record is laid out inside.
  Bytes& Record(const CRoomPlayer* p) {
    const auto* r = reinterpret_cast<const uint8_t*>(&p->m_info);
    b.insert(b.end(), r, r + 107);
    return *this;
  }
  // A listed player takes 115 bytes: the 107-byte record followed by the 8-byte token count. The
  // record of the own player in the fixed part has no tokens behind it, which is why Record stands
  // alone there.
  Bytes& Entry(const CRoomPlayer* p) { return Record(p).I64(p->m_tokens); }
};

// Two lower-case digits per byte without separators. This exact form is also what the host's
// script takes as a message and what its log prints after "recv", so changing it breaks the
// end-to-end tests as well as the failure output.
std::string Hex(const Raw& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (uint8_t c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// Stands in for the lobby's windows. Only the start and stop of the match queue is recorded; the
// other calls are accepted and dropped, so they never show up in g_events.
class Windows : public IRoomWindows {
 public:
  HWND MainWindow() override { return nullptr; }
  void WelcomeVipMember(BYTE, const std::string&, uint32_t, bool) override {}
  void WelcomeRichCharmPlayer(const Rank_Info*, bool, bool) override {}
  void QuitCurrentRoom() override {}
  void InsertSystemMessage(const std::string&, COLORREF) override {}
  void InsertGmMessage(const std::string&, COLORREF) override {}
  void OnBnClickedBtnCreateDesk() override {}
  void CloseMatchQueueDialog() override {}
  void ShowGameResult(CHallRoomInfo*, const GameResultRows&) override {}
  void StartMatchQueue(bool start) override { g_events.push_back(start ? "queue started" : "queue stopped"); }
};

// While an object of this class lives, message boxes are logged and answered with OK at once
// instead of waiting for a user. The former answerer comes back on destruction, so nested objects
// must be destroyed in reverse order.
class BoxAnswerer : public plat::ui::PromptAnswerer {
 public:
  BoxAnswerer() : previous_(plat::ui::GetPromptAnswerer()) { plat::ui::SetPromptAnswerer(this); }
  ~BoxAnswerer() override { plat::ui::SetPromptAnswerer(previous_); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    g_events.push_back("box " + std::string(r.text));
    return IDOK;
  }

 private:
  plat::ui::PromptAnswerer* previous_;
};

// The game's end of the connection, a plain loopback socket.
class RawGame {
 public:
  ~RawGame() {
    if (fd_ >= 0) ::close(fd_);
  }
  // One call per object, since a second would overwrite fd_ and leak the first socket. Success
  // only means that the kernel finished the handshake; the server may not have accepted yet, so
  // tests that need that wait for IsConnected() on the server.
  bool Connect(const char* ip, UINT port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    inet_pton(AF_INET, ip, &a.sin_addr);
    return ::connect(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  // Reads what has come; false once the peer closed.
  bool Read() {
    char buf[4096];
    while (true) {
      // Never blocks. With nothing to read recv returns -1, which counts as still open whatever
      // errno says; only an orderly close by the peer, n == 0, makes Read return false. Bytes that
      // came before the close are kept in `in`.
      const ssize_t n = ::recv(fd_, buf, sizeof buf, MSG_DONTWAIT);
      if (n > 0) {
        in.insert(in.end(), buf, buf + n);
        continue;
      }
      return !(n == 0);
    }
  }
  bool Closed() { return !Read(); }
  // Counts everything received since `in` was last cleared, not the size of one message. The
  // result of Read is ignored on purpose: bytes that arrived before a close still count.
  bool Has(size_t n) {
    Read();
    return in.size() >= n;
  }
  Raw in;

 private:
  int fd_ = -1;
};

class GameDeskServerTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    g_events.clear();
    // Gives the game table one entry, game 7 with the name Demo. The expected Demo/Demo.ini path
    // and the Demo/libDemo.so module depend on it, and a test that wants a game without an entry
    // uses id 9.
    Write("Lobby/game.ini", "[GameInfo]\n0=7,Demo,Demo,1,3\n");
    // The game's module as installed: the scripted host does not load it.
    Write("Demo/libDemo.so", "");
    global_ = std::make_unique<CHallGlobal>();
    main_ = std::make_unique<CCharServerConnection>();
    CGameDeskServer::Install(FALSE);
    SetRoomWindows(&windows_);
    LobbyServices& s = GetLobbyServices();
    // The returned pointer is only the address of one of four ints in the fixture, a distinct
    // value for consecutive dialogs. It is no real dialog and must not be dereferenced; that works
    // because the open, visible and delete hooks below never look behind it.
    s.newBankDlg = [this](BYTE option, BYTE fromGame) {
      g_events.push_back("new bank " + std::to_string(option) + " " + std::to_string(fromGame));
      return reinterpret_cast<CBankDlg*>(&banks_[nextBank_++ % 4]);
    };
    s.openBankDlg = [](CBankDlg*, UINT templateId, CWnd* parent) {
      g_events.push_back("open bank " + std::to_string(templateId) + (parent ? " parent" : " desktop"));
      return TRUE;
    };
    s.isBankDlgVisible = [this](CBankDlg*) { return bankVisible_ ? TRUE : FALSE; };
    s.deleteBankDlg = [](CBankDlg*) { g_events.push_back("delete bank"); };
    record_.gameId = 7;
    record_.roomId = 3;
    record_.name = kLongName;
    record_.deskCount = 4;
    record_.chairsPerDesk = 4;
  }
  void TearDown() override {
    // The connection goes first, while the double, the windows and the service hooks it may still
    // reach are in place.
    main_.reset();
    if (double_) double_->Stop();
    CBaseGameDeskServer::SetFactory(nullptr);
    SetRoomWindows(nullptr);
    // Drops the lambdas set in SetUp. Some of them capture this fixture and would otherwise point
    // to a destroyed object in the next test.
    GetLobbyServices() = LobbyServices();
    global_.reset();
    ::unsetenv("JUGARO_SCRIPT");
    ::unsetenv("JUGARO_LOG");
    LobbyScratch::TearDown();
  }

  // The room is built from record_, so a test that needs another gameId or matchId must change
  // record_ before this call. The raw pointer is handed to the main connection and the tests never
  // delete it.
  CHallRoomInfo* MakeRoom() {
    auto* room = new CHallRoomInfo(kOwnUin, &record_);
    main_->SetRoomConnection(room);
    return room;
  }
  CRoomPlayer* Other(CHallRoomInfo* room, uint32_t uin, const std::string& nick, int64_t tokens) {
    auto p = std::make_unique<CRoomPlayer>(uin, room);
    // Copies at most 12 bytes and adds no terminator of its own.
    std::memcpy(p->m_info.nickname, nick.data(), std::min<size_t>(nick.size(), 12));
    p->m_tokens = tokens;
    CRoomPlayer* raw = p.get();
    // The room's map owns the player and the returned pointer is only borrowed. Adding the same
    // uin twice would destroy the first player and leave earlier pointers dangling.
    room->m_players[uin] = std::move(p);
    return raw;
  }
  // The desk of the checks: desk 2 of 4 chairs, private with 5 rounds, the own
  // player in chair 1, one watcher of that chair and one player in chair 3.
  CHallDeskInfo* FillDesk(CHallRoomInfo* room) {
    CRoomPlayer* own = room->GetOwnPlayer();
    std::memcpy(own->m_info.nickname, "me", 2);
    own->m_info.silver = 1234;
    own->m_tokens = 77;
    CHallDeskInfo* desk = room->GetDesk(2);
    desk->m_private = 1;
    desk->m_minRounds = 5;
    // The second argument is the chair and the third tells a seated player (1) from a watcher (0).
    // The own player sits in chair 1 and the other one watches that chair. Chair 3 stays empty
    // here; the big-desk test fills it itself.
    desk->Seat(own, 1, 1, 0);
    desk->Seat(Other(room, kWatcherUin, "watcher", 5), 1, 0, 0);
    return desk;
  }
  // Head() has these three values built in, so a test that compares against Head() must call this
  // before it starts the desk.
  void RoomValues(CHallRoomInfo* room) {
    room->m_scoringUnit = 1;
    room->m_specialDesk = 1;
    room->m_roomValue = 0x11223344;
  }
  CGameDeskServer* Server(CHallRoomInfo* room) { return dynamic_cast<CGameDeskServer*>(room->GetDeskServer()); }
  Raw MappingOf(CGameDeskServer* server) {
    HANDLE h = server->GetMapping();
    const int fd = plat::FileMappingDescriptor(h);
    // The buffer takes the full size of the mapping, so comparing it with an expected state also
    // catches extra bytes at the end.
    Raw bytes(static_cast<size_t>(::lseek(fd, 0, SEEK_END)));
    EXPECT_EQ(::pread(fd, bytes.data(), bytes.size(), 0), static_cast<ssize_t>(bytes.size()));
    return bytes;
  }
  // The fixed part up to the configuration path.
  Bytes Head(uint8_t game, uint32_t bigDesk) {
    Bytes e;
    // These fields take 4+4+1+1+1+4+4+1+4+1 = 25 bytes. The 4-byte room value ends at 29 and the
    // 40 name bytes at 69, so the length of the configuration path lies at 69 and its text starts
    // at 73. The state test checks the name and the length at these offsets.
    e.U32(static_cast<uint32_t>(::getpid())).U32(0).U8(game).U8(3).U8(1).U32(0).U32(bigDesk).U8(0).U32(1).U8(0);
    e.U32(0x11223344).Text(kLongName.substr(0, 40));
    return e;
  }

  // ---- end to end ----
  void LinkGameHost() {
    // create_symlink throws when the link exists, so a test that calls this twice must remove the
    // link in between.
    std::filesystem::create_symlink(JUGARO_PROGRAM, root_ / "Jugaro");
  }
  void Script(const std::string& text) {
    // The host finds its script and log through the environment it inherits, so this must run
    // before the desk is started. An empty text gives a host that connects and sends nothing by
    // itself.
    Write("script.txt", text);
    ::setenv("JUGARO_SCRIPT", (root_ / "script.txt").c_str(), 1);
    ::setenv("JUGARO_LOG", (root_ / "jugaro.log").c_str(), 1);
  }
  std::string Log() { return Read("jugaro.log"); }
  // Matches whole lines only. The newline put in front lets the first line match too, and a last
  // line counts only once its newline is written, so "recv 1 ab" is not found in "recv 1 abcd" or
  // in a half-written line.
  bool Logged(const std::string& line) { return ("\n" + Log()).find("\n" + line + "\n") != std::string::npos; }
  // Enters the room of the double at `ip`, sits in chair 1 of desk 2 and has
  // the double start the desk's game together with `sameWrite`.
  CHallRoomInfo* EnterAndStart(const char* ip, const Raw& sameWrite, uint32_t matchId = 0) {
    // Runs the whole path into a game: account and key, double, connection, login, sitting down,
    // start. Each step waits for the effect of the one before it, and nullptr comes back as soon
    // as one fails or times out, so callers must check the result.
    gameserver::Account own;
    own.uin = kOwnUin;
    own.password = "d47674ac2c7e54972b55dccb0338e717";
    own.name = own.nickname = "own";
    accounts_->Add(own);
    accounts_->IssueKey(kOwnUin);
    gameserver::RoomConfig config;
    config.gameId = 7;
    config.roomId = 3;
    config.name = kLongName;
    config.desks = 4;
    config.chairs = 4;
    // Also serves as the sign of a finished login: the wait below polls the room's m_scoringUnit
    // until it turns 1.
    config.scoringUnit = 1;
    double_ = std::make_unique<gameserver::RoomServerDouble>(accounts_, config);
    if (!double_->Start(ip)) return nullptr;
    record_.matchId = matchId;
    CHallRoomInfo* room = MakeRoom();
    if (!room->Connect(ip, double_->Port()) || !WaitFor([&] { return room->IsConnected(); })) return nullptr;
    Raw login = gameserver_test::RoomLogin(kOwnUin, 7, 3, accounts_->IssuedKey(kOwnUin).value_or(0));
    // The bytes are copied into 32-bit words because a byte vector need not be aligned for
    // msg_header. The size rounds up with room to spare: 30 bytes give 30 / 4 + 2 = 9 words, or 36
    // bytes.
    std::vector<uint32_t> aligned(login.size() / 4 + 2);
    std::memcpy(aligned.data(), login.data(), login.size());
    room->SendMessageA(reinterpret_cast<msg_header*>(aligned.data()), 0x2101, static_cast<int>(login.size()));
    if (!WaitFor([&] { return room->m_scoringUnit == 1; })) return nullptr;
    // With 4 chairs per desk, 9 is desk 2, chair 1 (2 * 4 + 1). The start message below carries
    // the same 9 at offset 6.
    room->SendSitRequest(9, 1, nullptr);
    if (!WaitFor([&] { return room->GetOwnPlayer()->m_pDesk == room->GetDesk(2); })) return nullptr;
    Raw start = Msg(MSG_RS_START_GAME, 8);
    Le(start, 6, 9, 2);
    // Joined to the start message so that both leave in one push. The extra message then reaches
    // the lobby before the host can have connected and has to be held for it.
    start.insert(start.end(), sameWrite.begin(), sameWrite.end());
    double_->Push(kOwnUin, start);
    if (!WaitFor([&] { return Server(room) != nullptr && Server(room)->GetGameProcess() > 0; })) return nullptr;
    return room;
  }
  // The code is compared only after the query succeeded, so a failed query reads as not ended and
  // *code may then be stale.
  static bool Ended(int pid, int* code) { return plat::GetProcessExitCode(pid, code) && *code != kStillActive; }
  // A process that exited but was not waited for keeps its entry in /proc, so a missing entry
  // proves that the lobby collected it.
  static bool Reaped(int pid) { return !std::filesystem::exists("/proc/" + std::to_string(pid)); }

  Windows windows_;
  std::unique_ptr<CHallGlobal> global_;
  std::unique_ptr<CCharServerConnection> main_;
  RoomRecord record_;
  int banks_[4] = {};
  int nextBank_ = 0;
  bool bankVisible_ = false;
  // Held by the fixture as well as by the double, so accounts outlive a double that is stopped and
  // replaced within one test.
  std::shared_ptr<gameserver::AccountStore> accounts_ = std::make_shared<gameserver::AccountStore>();
  std::unique_ptr<gameserver::RoomServerDouble> double_;
};

// ---- the desk state ----

TEST_F(GameDeskServerTest, TheStateEqualsTheLayoutByteForByte) {
  CHallRoomInfo* room = MakeRoom();
  RoomValues(room);
  FillDesk(room);
  // No host is linked into the program folder here, so no process starts; the state and the
  // listener exist all the same and can be checked alone.
  room->StartGameDesk(2);
  CGameDeskServer* server = Server(room);
  ASSERT_NE(server, nullptr);
  ASSERT_NE(server->GetListenPort(), 0u);
  const Raw got = MappingOf(server);

  CRoomPlayer* own = room->GetOwnPlayer();
  // The game's ini file by its full path: the host may run in any folder.
  const std::string ini = (root_ / "Demo/Demo.ini").string();
  Bytes e = Head(7, 0);
  // After the path come the listener's port, desk index 2, 4 chairs, the private flag, 5 rounds
  // and the own player's record.
  e.U32(static_cast<uint32_t>(ini.size())).Text(ini).U32(server->GetListenPort()).U32(2).U32(4).U32(1).U32(5).Record(own);
  // Each chair is a seated flag, the player's entry if the flag is 1, a watcher count and that
  // many watcher entries. Empty chair 0 is thus two zeros, chair 1 has one of each, and chairs 2
  // and 3 add four more zeros.
  e.U32(0).U32(0);
  e.U32(1).Entry(own).U32(1).Entry(room->FindPlayer(kWatcherUin));
  e.U32(0).U32(0).U32(0).U32(0);
  e.U32(2);  // two players at the desk; their entries only in big-desk rooms
  EXPECT_EQ(Hex(got), Hex(e.b));
  ASSERT_GE(got.size(), 73u);
  EXPECT_EQ(std::string(got.begin() + 29, got.begin() + 69), kLongName.substr(0, 40)) << "no terminating NUL";
  // Low byte of the path's little-endian length, directly behind the 40 name bytes.
  EXPECT_EQ(got[69], static_cast<uint8_t>(ini.size()));

  tavolex::DeskState s;
  ASSERT_TRUE(tavolex::ReadDeskState(got.data(), static_cast<int>(got.size()), &s));
  EXPECT_EQ(s.lobbyProcessId, static_cast<uint32_t>(::getpid()));
  // The plus turns a byte-sized field into an int, so a failure prints a number and not a
  // character.
  EXPECT_EQ(+s.gameId, 7);
  EXPECT_EQ(+s.roomId, 3);
  EXPECT_EQ(+s.scoringUnit, 1);
  EXPECT_EQ(s.specialDesk, 1u);
  EXPECT_EQ(s.loginExtra, 0x11223344u);
  EXPECT_EQ(s.roomName, kLongName.substr(0, 40));
  EXPECT_EQ(s.configPath, ini);
  EXPECT_EQ(s.listenPort, server->GetListenPort());
  EXPECT_EQ(s.deskIndex, 2u);
  EXPECT_EQ(s.chairCount, 4u);
  EXPECT_EQ(s.privateDesk, 1u);
  EXPECT_EQ(s.minRounds, 5u);
  EXPECT_EQ(std::memcmp(s.self, &own->m_info, 107), 0);
  ASSERT_EQ(s.chairs.size(), 4u);
  EXPECT_TRUE(s.chairs[1].seated);
  EXPECT_EQ(s.chairs[1].player.tokens, 77);
  ASSERT_EQ(s.chairs[1].watchers.size(), 1u);
  EXPECT_EQ(s.chairs[1].watchers[0].tokens, 5);
  EXPECT_FALSE(s.chairs[0].seated);
  EXPECT_EQ(s.commonCount, 2u);
  EXPECT_TRUE(s.common.empty());
  EXPECT_FALSE(tavolex::ReadDeskState(got.data(), static_cast<int>(got.size()) - 1, &s)) << "cut by one byte";
  room->StopGameDesk(FALSE);
}

TEST_F(GameDeskServerTest, ABigDeskRoomListsItsPlayersAfterEmptyChairs) {
  CHallRoomInfo* room = MakeRoom();
  RoomValues(room);
  room->m_bigDesk = 1;
  CHallDeskInfo* desk = FillDesk(room);
  desk->Seat(Other(room, kSeatedUin, "third", 9), 3, 1, 0);
  room->StartGameDesk(2);
  CGameDeskServer* server = Server(room);
  ASSERT_NE(server, nullptr);
  const Raw got = MappingOf(server);
  const std::string ini = (root_ / "Demo/Demo.ini").string();
  Bytes e = Head(7, 1);
  e.U32(static_cast<uint32_t>(ini.size())).Text(ini).U32(server->GetListenPort()).U32(2).U32(4).U32(1).U32(5).Record(room->GetOwnPlayer());
  // The chairs are written as empty although players sit in chairs 1 and 3: in a big-desk room
  // they appear only in the common list that follows, whose count is then backed by entries.
  for (int c = 0; c < 4; ++c) e.U32(0).U32(0);
  e.U32(3).Entry(room->GetOwnPlayer()).Entry(room->FindPlayer(kWatcherUin)).Entry(room->FindPlayer(kSeatedUin));
  EXPECT_EQ(Hex(got), Hex(e.b));
  tavolex::DeskState s;
  ASSERT_TRUE(tavolex::ReadDeskState(got.data(), static_cast<int>(got.size()), &s));
  ASSERT_EQ(s.common.size(), 3u);
  EXPECT_EQ(s.common[2].tokens, 9);
  for (const auto& chair : s.chairs) EXPECT_TRUE(!chair.seated && chair.watchers.empty());
  EXPECT_FALSE(tavolex::ReadDeskState(got.data(), static_cast<int>(got.size()) - 1, &s)) << "cut by one byte";
  room->StopGameDesk(FALSE);
}

TEST_F(GameDeskServerTest, AGameTheTableLacksHasNoConfigurationAndNoModule) {
  LinkGameHost();
  Script("");
  // Must precede MakeRoom, which builds the room from this record.
  record_.gameId = 9;
  CHallRoomInfo* room = MakeRoom();
  RoomValues(room);
  FillDesk(room);
  room->StartGameDesk(2);
  CGameDeskServer* server = Server(room);
  ASSERT_NE(server, nullptr);
  const Raw got = MappingOf(server);
  Bytes e = Head(9, 0);
  // A missing configuration is a path length of 0 with no text, so the port follows at once. Only
  // the bytes up to the own record are compared; the chairs are covered by the test of the full
  // layout.
  e.U32(0).U32(server->GetListenPort()).U32(2).U32(4).U32(1).U32(5).Record(room->GetOwnPlayer());
  ASSERT_GE(got.size(), e.b.size());
  EXPECT_EQ(Hex(Raw(got.begin(), got.begin() + static_cast<long>(e.b.size()))), Hex(e.b));
  tavolex::DeskState s;
  ASSERT_TRUE(tavolex::ReadDeskState(got.data(), static_cast<int>(got.size()), &s));
  EXPECT_EQ(s.configPath, "");
  EXPECT_FALSE(tavolex::ReadDeskState(got.data(), static_cast<int>(got.size()) - 1, &s));
  // The host got an empty module path as an argument of its own.
  const int pid = server->GetGameProcess();
  ASSERT_GT(pid, 0);
  ASSERT_TRUE(WaitFor([&] { return Logged("module "); })) << Log();
  // Read while the host still runs, because the command line of an ended process is empty.
  std::ifstream cmdline("/proc/" + std::to_string(pid) + "/cmdline", std::ios::binary);
  std::string args((std::istreambuf_iterator<char>(cmdline)), std::istreambuf_iterator<char>());
  // The kernel separates arguments by NUL bytes, so this finds an argument that is exactly "-s"
  // followed by one that begins with "-p". The length 6 is given because the literal starts with a
  // NUL and would otherwise make an empty string.
  EXPECT_NE(args.find(std::string("\0-s\0-p", 6)), std::string::npos);
  room->StopGameDesk(TRUE);
  int code = -1;
  EXPECT_TRUE(WaitFor([&] { return Ended(pid, &code); }));
  EXPECT_EQ(code, 0);
}

// ---- starting the host ----

TEST_F(GameDeskServerTest, TheHostStartsFromTheProgramFolderOnly) {
  // A program of that name on the search path must not run.
  const auto path = root_ / "onpath";
  std::filesystem::create_directories(path);
  Write("onpath/Jugaro", "#!/bin/sh\ntouch \"" + (root_ / "ran").string() + "\"\n");
  // Without the execute permission a search of the path would pass over this script, and the test
  // would succeed for the wrong reason.
  std::filesystem::permissions(path / "Jugaro", std::filesystem::perms::owner_all);
  const std::string oldPath = std::getenv("PATH") ? std::getenv("PATH") : "";
  ::setenv("PATH", (path.string() + ":" + oldPath).c_str(), 1);
  CHallRoomInfo* room = MakeRoom();
  FillDesk(room);
  room->StartGameDesk(2);
  ::setenv("PATH", oldPath.c_str(), 1);
  CGameDeskServer* server = Server(room);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->GetGameProcess(), 0) << "no host in the program folder: nothing started";
  EXPECT_FALSE(server->IsGameRunning());
  // Calls the start directly to see its return value, which StartGameDesk does not show.
  EXPECT_FALSE(server->SpawnGame(server->GetMapping(), 10)) << "a failed start is reported";
  EXPECT_FALSE(std::filesystem::exists(root_ / "ran"));
  room->StopGameDesk(TRUE);
}

TEST_F(GameDeskServerTest, AGameWithoutItsModuleStartsNoHostAndSaysWhichGameFailed) {
  LinkGameHost();
  Script("");
  // The host itself is linked, so the missing module is the only reason left for nothing to start.
  std::filesystem::remove(root_ / "Demo/libDemo.so");
  BoxAnswerer boxes;
  CHallRoomInfo* room = MakeRoom();
  FillDesk(room);
  room->StartGameDesk(2);
  CGameDeskServer* server = Server(room);
  ASSERT_NE(server, nullptr);
  EXPECT_EQ(server->GetGameProcess(), 0);
  // The box comes once the start has returned.
  EXPECT_TRUE(g_events.empty());
  ASSERT_TRUE(WaitFor([&] { return !g_events.empty(); }));
  EXPECT_EQ(g_events, (std::vector<std::string>{"box 加载游戏失败[Demo]失败！"}));
  EXPECT_FALSE(std::filesystem::exists(root_ / "jugaro.log")) << "no host ran";
  room->StopGameDesk(TRUE);
}

// ---- the listener ----

TEST_F(GameDeskServerTest, TheListenerTakesLoopbackOnlyAndASecondConnectionReplacesTheFirst) {
  CHallRoomInfo* room = MakeRoom();
  FillDesk(room);
  room->StartGameDesk(2);
  CGameDeskServer* server = Server(room);
  ASSERT_NE(server, nullptr);
  const UINT port = server->GetListenPort();
  // On Linux every 127.x.x.x address is local, so a listener bound to all addresses would accept
  // this connection.
  RawGame elsewhere;
  EXPECT_FALSE(elsewhere.Connect("127.0.0.2", port)) << "bound to 127.0.0.1 alone";

  // Held while no game is connected, delivered on connection.
  server->SendPlayerValueNotice(5, 6, 1);
  RawGame first;
  ASSERT_TRUE(first.Connect("127.0.0.1", port));
  ASSERT_TRUE(WaitFor([&] { return first.Has(17); }));
  // Bytes 0 and 1 hold the length and 2 and 3 the id, low byte first: 0x34 is the low byte of
  // 0x3234, the value notice.
  EXPECT_EQ(first.in[2], 0x34);
  RawGame second;
  ASSERT_TRUE(second.Connect("127.0.0.1", port));
  ASSERT_TRUE(WaitFor([&] { return first.Closed(); })) << "the first connection is closed";
  server->SendPlayerValueNotice(7, 8, 2);
  ASSERT_TRUE(WaitFor([&] { return second.Has(17); }));
  // The first value starts at offset 4. Seeing 7 and not 5 also shows that the notice already
  // delivered to the first connection is not repeated to the second.
  EXPECT_EQ(second.in[4], 7);
  room->StopGameDesk(FALSE);
}

TEST(GameDeskServerOwner, TheOwnerComesFromTheLineOfThePeersSocket) {
  const std::string table =
      "  sl  local_address rem_address   st tx_queue rx_queue tr tm->when retrnsmt   uid  timeout inode\n"
      "   0: 0100007F:9C40 00000000:0000 0A 00000000:00000000 00:00000000 00000000     0        0 111 1 0\n"
      "   1: 0100007F:9C40 0100007F:D431 01 00000000:00000000 00:00000000 00000000     0        0 112 1 0\n"
      "   2: 0100007F:D431 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1001        0 113 1 0\n"
      "   3: 0200007F:D432 0100007F:9C40 01 00000000:00000000 00:00000000 00000000  1002        0 114 1 0\n";
  struct Case {
    uint32_t ip;
    uint16_t port;
    bool found;
    uint32_t uid;
  };
  const Case cases[] = {
      {0x7F000001, 0xD431, true, 1001},   // the peer's own socket, not the server's half
      {0x7F000002, 0xD432, true, 1002},   // another loopback address
      {0x7F000001, 0xD432, false, 0},     // right port, wrong address
      {0x7F000001, 0x1234, false, 0},
  };
  for (const Case& c : cases) {
    uint32_t uid = 0;
    EXPECT_EQ(CGameDeskServer::FindTcpOwner(table, c.ip, c.port, 0x7F000001, 0x9C40, &uid), c.found) << c.port;
    if (c.found) {
      EXPECT_EQ(uid, c.uid);
    }
  }
  // Lines with too few fields must end in "not found"; nothing matches, so no uid is delivered.
  EXPECT_FALSE(CGameDeskServer::FindTcpOwner("garbage\n\n1: x y", 0x7F000001, 1, 0x7F000001, 2, nullptr));
}

// ---- the notices ----

TEST_F(GameDeskServerTest, TheBuildersMessagesEqualTheLayout) {
  CHallRoomInfo* room = MakeRoom();
  FillDesk(room);
  room->StartGameDesk(2);
  CGameDeskServer* server = Server(room);
  ASSERT_NE(server, nullptr);
  RawGame game;
  ASSERT_TRUE(game.Connect("127.0.0.1", server->GetListenPort()));
  // Waits for the server to accept, so that the notices below test direct sending and not the
  // delivery of held ones.
  ASSERT_TRUE(WaitFor([&] { return server->IsConnected(); }));

  CRoomPlayer* watcher = room->FindPlayer(kWatcherUin);
  // A negative count shows that all 8 bytes carry the sign.
  watcher->m_tokens = -3;
  RichWelcomeRecord rich{};
  rich.uin = 99;
  rich.rank = 4;
  struct Case {
    const char* name;
    std::function<void()> send;
    Raw expected;
  };
  // The 107-byte record at offset 21 ends exactly at 21 + 107 = 128. Before it lie the chair at 7,
  // the uin at 9 and the tokens at 13.
  Raw sit = Msg(0x3105, 128);
  sit[6] = 0;
  Le(sit, 7, 6, 2);
  Le(sit, 9, kWatcherUin, 4);
  Le(sit, 13, static_cast<uint64_t>(-3), 8);
  std::memcpy(sit.data() + 21, &watcher->m_info, 107);
  Raw stand = Msg(0x3107, 9);
  Le(stand, 4, kWatcherUin, 4);
  Raw welcome = Msg(0x312C, 100);
  std::memcpy(welcome.data() + 4, &rich, 96);
  Raw value = Msg(0x3234, 17);
  Le(value, 4, 12345, 4);
  // Too large for 32 bits, so a value cut to 4 bytes would not match.
  Le(value, 8, static_cast<uint64_t>(-70000000000LL), 8);
  value[16] = 2;
  Raw vip = Msg(0x6518, 21);
  vip[4] = 22;
  Le(vip, 5, 4321, 4);
  gameserver_test::Text(vip, 9, "fourteen-byt");  // 12 of the 14 bytes, no NUL
  const Case cases[] = {
      {"sit", [&] { server->SendPlayerSit(watcher, 6); }, sit},
      {"stand", [&] { server->SendPlayerStand(watcher, 1, 1); }, stand},
      {"rich welcome", [&] { server->SendRichWelcome(rich); }, welcome},
      {"value", [&] { server->SendPlayerValueNotice(12345, -70000000000LL, 2); }, value},
      {"vip", [&] { server->SendWelcomeVip(22, 4321, "fourteen-bytes"); }, vip},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Clearing first keeps the messages apart; the whole buffer is compared, so stray bytes from
    // an earlier notice would fail the case.
    game.in.clear();
    c.send();
    ASSERT_TRUE(WaitFor([&] { return game.Has(c.expected.size()); }));
    EXPECT_EQ(Hex(game.in), Hex(c.expected));
  }
  room->StopGameDesk(FALSE);
}

// ---- the game's requests ----

TEST_F(GameDeskServerTest, BankRequests) {
  BoxAnswerer boxes;
  CHallRoomInfo* room = MakeRoom();
  FillDesk(room);
  room->StartGameDesk(2);
  CGameDeskServer* server = Server(room);
  ASSERT_NE(server, nullptr);
  // Hands the request straight to the message handler, without a socket. The option sits at offset
  // 8 and the flag at 9, so 10 bytes is the shortest complete request.
  auto bank = [&](size_t size, uint8_t option, uint8_t flag) {
    std::vector<uint32_t> aligned(4);
    Raw m = Msg(MSG_DESK_OPEN_BANK, size);
    if (size >= 10) {
      m[8] = option;
      m[9] = flag;
    }
    std::memcpy(aligned.data(), m.data(), m.size());
    return server->ProcessSingleMessage(reinterpret_cast<msg_header*>(aligned.data()));
  };
  EXPECT_EQ(bank(9, 0, 0), 0);
  EXPECT_TRUE(g_events.empty()) << "a 9-byte request is ignored";
  EXPECT_EQ(bank(10, 3, 1), 0);
  // With the bank visible the next request adds no event. Once it is hidden again, a request
  // deletes the old dialog before it makes a new one.
  bankVisible_ = true;
  EXPECT_EQ(bank(10, 4, 1), 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"new bank 3 1", "open bank 30510 desktop"})) << "one bank";
  bankVisible_ = false;
  g_events.clear();
  EXPECT_EQ(bank(10, 5, 0), 0);
  EXPECT_EQ(g_events, (std::vector<std::string>{"delete bank", "new bank 5 0", "open bank 30510 desktop"}));
  g_events.clear();
  room->m_testRoom = 1;
  bank(10, 0, 1);
  // m_testRoom is still set here, so the second box also shows that the training room text wins
  // when both flags are on.
  room->m_trainingRoom = 1;
  bank(10, 0, 1);
  EXPECT_EQ(g_events, (std::vector<std::string>{std::string("box ") + kBankTestRoomText,
                                                std::string("box ") + kBankTrainingRoomText}));
  g_events.clear();
  room->StopGameDesk(FALSE);
  EXPECT_EQ(g_events, std::vector<std::string>{"delete bank"}) << "the desk server's bank goes with it";
}

// ---- end to end with the real game host ----

TEST_F(GameDeskServerTest, EndToEndTheHostRelaysBothWays) {
  LinkGameHost();
  Raw chat = Msg(0x2111, 9);
  gameserver_test::Text(chat, 4, "hello");
  Raw unknown = Msg(0x2204, 6);
  unknown[4] = 0xAB;
  Raw later = Msg(0x2111, 5);
  later[4] = 0x5A;
  // The host sends two messages, waits until a 0x3111 arrives, opens a second connection and sends
  // the last message over that one.
  Script(Hex(chat) + "\n" + Hex(unknown) + "\nwait 3111\nconnect\n" + Hex(later) + "\n");
  Raw early = Msg(0x3299, 7);
  early[6] = 0x42;
  CHallRoomInfo* room = EnterAndStart("127.0.156.1", early);
  ASSERT_NE(room, nullptr);
  CGameDeskServer* server = Server(room);
  const int pid = server->GetGameProcess();
  const std::string port = std::to_string(server->GetListenPort());

  ASSERT_TRUE(WaitFor([&] { return Logged("recv 1 " + Hex(early)); })) << Log();
  const std::string log = Log();
  const size_t mapping = log.find("mapping ");
  ASSERT_NE(mapping, std::string::npos);
  EXPECT_LT(mapping, log.find("recv 1 ")) << "the message sent with the start arrives after the state";
  const std::string line = log.substr(mapping, log.find('\n', mapping) - mapping);
  EXPECT_NE(line.find(" uin=30001"), std::string::npos) << line;
  EXPECT_NE(line.find(" desk=2 "), std::string::npos) << line;
  EXPECT_NE(line.find(" port=" + port + " "), std::string::npos) << line;

  // The host sends 0x2204 after the chat message on the same connection, so once it has arrived
  // the chat must be there too and needs no wait of its own.
  ASSERT_TRUE(WaitFor([&] { return double_->FramesOf(0x2204).size() == 1; }));
  ASSERT_FALSE(double_->FramesOf(0x2111).empty());
  EXPECT_EQ(double_->FramesOf(0x2111)[0].bytes, chat);
  EXPECT_EQ(double_->FramesOf(0x2204)[0].bytes, unknown);

  Raw game = Msg(0x3111, 8);
  Le(game, 4, 0xC0FFEE, 4);
  // This message releases the script's wait and so triggers the second connection.
  double_->Push(kOwnUin, game);
  ASSERT_TRUE(WaitFor([&] { return Logged("recv 1 " + Hex(game)); })) << Log();
  ASSERT_TRUE(WaitFor([&] { return Logged("closed 1"); })) << "replaced by the second connection\n" << Log();
  ASSERT_TRUE(WaitFor([&] { return double_->FramesOf(0x2111).size() == 2; }));
  EXPECT_EQ(double_->FramesOf(0x2111)[1].bytes, later);
  Raw again = Msg(0x3111, 8);
  Le(again, 4, 0xBEEF, 4);
  double_->Push(kOwnUin, again);
  // The number in the log counts the host's connections: after the replacement, room messages must
  // arrive on the second.
  ASSERT_TRUE(WaitFor([&] { return Logged("recv 2 " + Hex(again)); })) << Log();
  EXPECT_TRUE(server->IsGameRunning());

  // Stopped without ending the host: it ends by itself once its connection goes.
  room->StopGameDesk(FALSE);
  int code = -1;
  ASSERT_TRUE(WaitFor([&] { return Ended(pid, &code); }));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(WaitFor([&] { return Reaped(pid); })) << "no zombie";
}

TEST_F(GameDeskServerTest, AHostThatEndedIsNotRunningAndLeavesNoZombie) {
  LinkGameHost();
  Script("");
  CHallRoomInfo* room = EnterAndStart("127.0.156.2", {});
  ASSERT_NE(room, nullptr);
  CGameDeskServer* server = Server(room);
  const int pid = server->GetGameProcess();
  ASSERT_TRUE(WaitFor([&] { return Logged("connected 1"); }));
  ASSERT_TRUE(WaitFor([&] { return server->IsConnected(); }));
  // Drops only the connection. The host ends by itself, and the desk server, which still exists,
  // has to notice this and collect the process without StopGameDesk.
  server->Close();
  EXPECT_TRUE(WaitFor([&] { return server->IsGameRunning() == FALSE; }));
  EXPECT_TRUE(WaitFor([&] { return Reaped(pid); })) << "no zombie";
  room->StopGameDesk(FALSE);
}

TEST_F(GameDeskServerTest, QuittingTheGameRequeuesInAMatchRoomAndEndsTheHost) {
  struct Case {
    const char* ip;
    BYTE kind;
    bool queued;
  };
  for (const Case& c : {Case{"127.0.156.3", 0, true}, Case{"127.0.156.4", 4, false}}) {
    SCOPED_TRACE(c.kind);
    g_events.clear();
    LinkGameHost();
    // The script's message is 4 bytes long with id 0x6515, low byte first. The wait holds it back
    // until the test has set the room kind and pushed a 0x3111.
    Script("wait 3111\n04001565\n");
    CHallRoomInfo* room = EnterAndStart(c.ip, {}, 1);
    ASSERT_NE(room, nullptr);
    // Set after the start but before the push, so it is in place when the game's quit message is
    // handled.
    room->m_roomKind = c.kind;
    const int pid = Server(room)->GetGameProcess();
    ASSERT_TRUE(WaitFor([&] { return Logged("connected 1"); }));
    double_->Push(kOwnUin, Msg(0x3111, 4));
    ASSERT_TRUE(WaitFor([&] { return room->GetDeskServer() == nullptr; })) << Log();
    int code = -1;
    ASSERT_TRUE(WaitFor([&] { return Ended(pid, &code); }));
    EXPECT_EQ(code, 0);
    EXPECT_TRUE(WaitFor([&] { return Reaped(pid); }));
    if (c.queued) {
      ASSERT_TRUE(WaitFor([&] { return double_->FramesOf(0x2131).size() == 1; }));
      EXPECT_EQ(double_->FramesOf(0x2131)[0].bytes, (Raw{9, 0, 0x31, 0x21, 12, 0, 0, 0, 0}));
      EXPECT_EQ(g_events, std::vector<std::string>{"queue started"});
    } else {
      // That nothing is sent cannot be waited for, so events get a fixed time to show up before
      // the check.
      testing_support::PumpFor(100);
      EXPECT_TRUE(double_->FramesOf(0x2131).empty());
      EXPECT_TRUE(g_events.empty());
    }
    // Clears the way for the next pass: the link must go because creating it again would throw,
    // and the log because an old "connected 1" would satisfy the next wait too early.
    main_->SetRoomConnection(nullptr);
    double_->Stop();
    double_.reset();
    std::filesystem::remove(root_ / "Jugaro");
    std::filesystem::remove(root_ / "jugaro.log");
  }
}

TEST_F(GameDeskServerTest, LeavingFromTheGameClosesTheRoomAndEndsTheHost) {
  LinkGameHost();
  // The same pattern as for quitting, with id 0x6516.
  Script("wait 3111\n04001665\n");
  CHallRoomInfo* room = EnterAndStart("127.0.156.5", {});
  ASSERT_NE(room, nullptr);
  // Taken now because the room goes away when the game leaves; `room` must not be used after the
  // push.
  const int pid = Server(room)->GetGameProcess();
  ASSERT_TRUE(WaitFor([&] { return Logged("connected 1"); }));
  double_->Push(kOwnUin, Msg(0x3111, 4));
  ASSERT_TRUE(WaitFor([&] { return double_->OpenConnections() == 0; })) << "the double sees the room close";
  EXPECT_EQ(main_->GetRoomConnection(), nullptr);
  int code = -1;
  ASSERT_TRUE(WaitFor([&] { return Ended(pid, &code); }));
  EXPECT_EQ(code, 0);
  EXPECT_TRUE(WaitFor([&] { return Reaped(pid); }));
}

}  // namespace
