// End to end, the lobby's main road through the real programs: the windowed
// client, signed in to the IM server double, starts the lobby; the lobby logs
// in on the game main-server double (gameserverd), enters the dice room, takes
// chair 0 of desk 0 beside three ready virtual players and presses ready; the
// game starts the game host with the dice module, whose table shows a text
// the room sends; the table is closed, the room left, and the client's session
// ends with the lobby. Every step of the person goes through the window
// drivers' real-input verbs; the three programs each listen on their own
// driver socket ("%p").
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/ptrace.h>
#include <sys/wait.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/tests/TalvoRoomSteps.h"

using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

const char kImAddress[] = "127.0.171.1";
const char kGameAddress[] = "127.0.171.2";
// The close button of the game window's own title bar.
constexpr int kTableCloseButton = 6001;
constexpr unsigned WM_IM_CLOSESESSION_ = 1239;
constexpr int IDC_MAIN_GAME_LOBBY_ = 1006;
constexpr int IDC_MAIN_TAB_GAMES_ = 1004;
constexpr int IDC_DESK_READY_ = 250;
constexpr int IDC_TREEVIEW_EXIT_ROOM_ = 255;
// The table's chat output pane.
constexpr int IDC_CHAT_OUTPUT_ = 6005;
constexpr int IDYES_ = 6;
// The digest of "demo1" the client keeps and hands to the lobby.
const char kDigest[] = "e368b9938746fa090d6afd3628355133";
// The view's desk origin lies this far left of a cell's middle and below its top.
constexpr int kDeskOriginLeft = 120;
constexpr int kDeskOriginTop = 5;

std::string Hex(const std::string& bytes) {
  static const char kDigits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += kDigits[c >> 4];
    out += kDigits[c & 0xF];
  }
  return out;
}

// The exit code of a process that is a zombie now (the form waitpid reports
// is in /proc/PID/stat's last field); -1 while it runs or once it is gone.
int ZombieStatus(int pid) {
  const std::string stat = ReadFile("/proc/" + std::to_string(pid) + "/stat");
  const size_t paren = stat.rfind(')');
  if (paren == std::string::npos || paren + 2 >= stat.size() || stat[paren + 2] != 'Z') return -1;
  std::istringstream in(stat.substr(paren + 2));
  std::string field, last;
  while (in >> field) last = field;
  return std::stoi(last);
}

class LudoraTakesASeatTest : public TalvoRoomFixture {
 protected:
  void SetUp() override {
    TalvoRoomFixture::SetUp();
    // The lobby and the game host are the client's children and
    // grandchildren: once their parents end, they become this test's, so
    // their exit codes can be waited for.
    ::prctl(PR_SET_CHILD_SUBREAPER, 1);
  }
  void TearDown() override {
    lobby_.Close();
    table_.Close();
    for (const char* program : {"Jugaro", "Ludora"})
      for (int pid : OurProcesses(program, Data())) ::kill(pid, SIGKILL);
    games_.reset();
    TalvoRoomFixture::TearDown();
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
    ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  }
  std::string Data() const { return scratch_ + "/a/data"; }
  std::vector<int> Live(const char* program) { return OurLiveProcesses(program, Data()); }
  std::string Run() const { return scratch_ + "/a/run"; }

  // gameserverd with the dice room's scenario, moved to this test's address.
  void StartGameServers() {
    std::string scenario = ReadFile(DICE_ROOM_SCENARIO);
    for (size_t at; (at = scenario.find("127.0.0.1")) != std::string::npos;)
      scenario.replace(at, 9, kGameAddress);
    const std::string path = scratch_ + "/dice-room.ini";
    std::ofstream(path, std::ios::binary) << scenario;
    games_ = std::make_unique<Program>(bin_ + "/gameserverd",
                                       std::vector<std::string>{"--scenario", path, "--idle", "300"},
                                       std::vector<std::string>{}, scratch_ + "/gameserverd.log");
    ASSERT_TRUE(games_->Started());
    ASSERT_TRUE(WaitFor([&] { return Printed("gameserverd main listening") || games_->Ended(); }, 10000));
    ASSERT_FALSE(games_->Ended()) << "the game doubles need " << kGameAddress << ":5100\n" << games_->Output();
  }
  // A line of gameserverd's that begins with `head`; "" when none.
  std::string Line(const std::string& head) {
    std::istringstream in(games_->Output());
    for (std::string line; std::getline(in, line);)
      if (line.rfind(head, 0) == 0) return line;
    return std::string();
  }
  bool Printed(const std::string& head) { return !Line(head).empty(); }

  // The visible top-level window of that class; "" when none.
  static std::string Find(windriver::WinDriverClient& driver, const std::string& className) {
    for (const windriver::Window& w : driver.List())
      if (w.className == className && w.visible && w.parent == "0") return w.handle;
    return std::string();
  }
  static windriver::Window Window(windriver::WinDriverClient& driver, const std::string& handle) {
    for (const windriver::Window& w : driver.List())
      if (w.handle == handle) return w;
    return windriver::Window();
  }
  // Every window of the lobby, and the items of those that list any.
  std::string Trees() {
    std::string out;
    for (const windriver::Window& w : lobby_.List()) {
      out += w.handle + " " + w.parent + " " + std::to_string(w.id) + " " + (w.visible ? "1 " : "0 ") +
             std::to_string(w.width) + "x" + std::to_string(w.height) + " " + w.className + " " + w.title + "\n";
      std::vector<std::vector<std::string>> rows;
      if (!w.visible || !lobby_.Items(w.handle, &rows)) continue;
      for (const auto& row : rows) {
        out += "   item";
        for (const auto& f : row) out += " " + f;
        out += "\n";
      }
    }
    return out;
  }
  std::string Diagnosis() { return "\n--- gameserverd\n" + games_->Output() + "\n--- Talvo\n" + talvo_->Output(); }

  std::unique_ptr<Program> games_;
  windriver::WinDriverClient lobby_;
  windriver::WinDriverClient table_;
};

TEST_F(LudoraTakesASeatTest, FromTheClientIntoTheDiceRoomToATableAndBack) {
  driverName_ = "drivers/%p";
  seedExtra_ = {"--lobby", kGameAddress, "--game", U8(u8"1,掷骰子,GameDice,1,5")};
  ASSERT_NO_FATAL_FAILURE(StartGameServers());
  ASSERT_NO_FATAL_FAILURE(StartImServer(kImAddress, kImAddress, 9));
  ASSERT_NO_FATAL_FAILURE(StartTalvo(kImAddress));

  // The person opens the games tab and clicks its game lobby button: one
  // lobby starts, its start document in its environment and no password on
  // its command line.
  ASSERT_TRUE(driver_.ClickItem(main_, IDC_MAIN_TAB_GAMES_)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return driver_.ClickItem(main_, IDC_MAIN_GAME_LOBBY_); }, 10000))
      << driver_.LastError();
  // The client also starts the lobby once signed in; a second start finds
  // the first running and leaves: one lobby runs.
  ASSERT_TRUE(WaitFor([&] { return !Live("Ludora").empty(); }, 30000)) << Diagnosis();
  ASSERT_TRUE(WaitFor([&] { return Live("Ludora").size() == 1; }, 20000)) << Live("Ludora").size();
  const int lobbyPid = Live("Ludora")[0];
  const std::string environ = ReadFile("/proc/" + std::to_string(lobbyPid) + "/environ");
  EXPECT_NE(environ.find("LUDORA_START=<?xml"), std::string::npos);
  EXPECT_NE(environ.find(std::string("<PWD>") + kDigest + "</PWD>"), std::string::npos);
  const std::string cmdline = ReadFile("/proc/" + std::to_string(lobbyPid) + "/cmdline");
  EXPECT_EQ(cmdline.find("PWD"), std::string::npos) << cmdline;

  // Its 80-byte login of 10001 carries the digest the client holds.
  ASSERT_TRUE(WaitFor([&] { return Printed("frame main id=0x0002 size=80 uin=10001 "); }, 30000)) << Diagnosis();
  EXPECT_NE(Line("frame main id=0x0002 size=80 ").find(Hex(kDigest)), std::string::npos)
      << Line("frame main id=0x0002 size=80 ");

  // The lobby's own driver lists its main window.
  ASSERT_TRUE(lobby_.Connect(Run() + "/drivers/Ludora", 30000)) << lobby_.LastError() << Diagnosis();
  ASSERT_TRUE(lobby_.Screen(1024, 768));
  std::string lobbyWindow;
  ASSERT_TRUE(WaitFor([&] { return !(lobbyWindow = Find(lobby_, "QOLUDORA#32770")).empty(); }, 30000)) << Diagnosis();

  // The tree shows the game with its room; a double click on the room
  // enters it.
  std::string tree;
  std::vector<std::string> room;
  const std::string game = U8(u8"掷骰子");
  const std::string roomName = U8(u8"骰子一号房");
  // The game's item, under its group: its rooms show once it is opened.
  std::vector<std::string> gameRow;
  auto gameListed = [&] {
    for (const windriver::Window& w : lobby_.List()) {
      if (!w.visible || w.parent == "0") continue;
      std::vector<std::vector<std::string>> rows;
      if (!lobby_.Items(w.handle, &rows)) continue;
      for (const auto& row : rows)
        if (row.size() == 5 && row[0].rfind(game, 0) == 0) {
          tree = w.handle;
          gameRow = row;
          return true;
        }
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(gameListed, 30000)) << Diagnosis() << Trees();
  ASSERT_TRUE(lobby_.Mouse(tree, "double", (std::stoi(gameRow[1]) + std::stoi(gameRow[3])) / 2,
                           (std::stoi(gameRow[2]) + std::stoi(gameRow[4])) / 2))
      << lobby_.LastError();
  auto roomListed = [&] {
    for (const windriver::Window& w : lobby_.List()) {
      // The lobby's trees draw themselves and carry no class name: every
      // shown window that lists items is tried.
      if (!w.visible || w.parent == "0") continue;
      std::vector<std::vector<std::string>> rows;
      if (!lobby_.Items(w.handle, &rows)) continue;
      bool gameShown = false;
      for (const auto& row : rows) {
        gameShown |= row[0].rfind(game, 0) == 0;
        if (gameShown && row[0].rfind(roomName, 0) == 0 && row.size() == 5) {
          tree = w.handle;
          room = row;
          return true;
        }
      }
    }
    return false;
  };
  ASSERT_TRUE(WaitFor(roomListed, 30000)) << Diagnosis() << Trees();
  const int roomX = (std::stoi(room[1]) + std::stoi(room[3])) / 2;
  const int roomY = (std::stoi(room[2]) + std::stoi(room[4])) / 2;
  ASSERT_TRUE(lobby_.Mouse(tree, "double", roomX, roomY)) << lobby_.LastError();
  ASSERT_TRUE(WaitFor([&] { return Printed("frame room 1 id=0x2101 "); }, 30000)) << Diagnosis();

  // The right pane shows the room's desk view (the parent of the ready
  // button), the three players drawn at desk 0.
  std::string deskView;
  windriver::Window view;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : lobby_.List())
          if (w.id == IDC_DESK_READY_ && w.parent != "0") deskView = w.parent;
        view = Window(lobby_, deskView);
        return !deskView.empty() && view.visible;
      },
      30000))
      << Diagnosis() << Trees();

  // Chair 0 of desk 0: the module's chair rectangle placed at the desk's
  // origin in the first cell of the grid, a cell the size of the skin's desk
  // picture (a vertical bar takes its width when the grid is higher).
  void* module = ::dlopen(GAMEDICE_MODULE, RTLD_NOW | RTLD_LOCAL);
  ASSERT_NE(module, nullptr) << ::dlerror();
  struct Rect {
    int32_t left, top, right, bottom;
  };
  using ChairRectFn = Rect* (*)(uint32_t*, int);
  auto chairRect = reinterpret_cast<ChairRectFn>(::dlsym(module, "GetChairRect"));
  ASSERT_NE(chairRect, nullptr);
  uint32_t chairNumber = 0;
  const Rect chair0 = *chairRect(&chairNumber, 0);
  const QImage deskPicture(QString::fromStdString(bin_ + "/Lobby/Skins/Skin2/Table/table12.png"));
  ASSERT_FALSE(deskPicture.isNull());
  const int cellWidth = deskPicture.width(), cellHeight = deskPicture.height() + 5;
  // The skinned scroll bar lies over the grid, which spans the view.
  const int perRow = std::max(1, view.width / cellWidth);
  const int columnWidth = view.width / perRow;
  const int chairX = columnWidth / 2 - kDeskOriginLeft + (chair0.left + chair0.right) / 2;
  const int chairY = kDeskOriginTop + (chair0.top + chair0.bottom) / 2;

  // The three players sit at desk 0 and chair 0 is free: the view's render
  // differs from the empty desk below it (the first of the next row) at
  // each of their chairs only (the insides of the chairs, which the next
  // row's chairs do not reach).
  const std::string roomPng = testing_support::ArtefactPath("lobby", "ludora_road_room.png");
  // The desks are drawn once the room's lists have come.
  ASSERT_TRUE(WaitFor(
      [&] {
        if (!lobby_.Render(deskView, roomPng)) return false;
        const QImage shot(QString::fromStdString(roomPng));
        return !shot.isNull() && shot.pixel(columnWidth / 2, kDeskOriginTop + 80) != shot.pixel(1, 1);
      },
      20000))
      << lobby_.LastError();
  {
    const QImage shot(QString::fromStdString(roomPng));
    ASSERT_EQ(shot.size(), QSize(view.width, view.height));
    auto differs = [&](uint32_t chair) {
      uint32_t c = chair;
      const Rect r = *chairRect(&c, 0);
      const int x0 = columnWidth / 2 - kDeskOriginLeft;
      // A chair the view cuts off at its left edge: the part shown, and the
      // player's texts drawn right of it.
      const bool cut = x0 + r.left < 0;
      int changed = 0;
      for (int y = r.top + 6; y < r.bottom - 6; ++y)
        for (int x = cut ? -x0 : r.left + 6; x < (cut ? r.right + 30 : r.right - 6); ++x)
          changed += shot.pixel(x0 + x, kDeskOriginTop + y) != shot.pixel(x0 + x, kDeskOriginTop + cellHeight + y);
      return changed;
    };
    EXPECT_EQ(differs(0), 0);
    for (uint32_t c = 1; c < 4; ++c) EXPECT_GT(differs(c), 40) << "chair " << c;
  }

  // A click on chair 0: the 7-byte sit; after its answer the ready button
  // shows, and pressing it sends the 4-byte ready.
  ASSERT_TRUE(lobby_.Mouse(deskView, "move", chairX, chairY)) << lobby_.LastError();
  ASSERT_TRUE(lobby_.Mouse(deskView, "down", chairX, chairY)) << lobby_.LastError();
  ASSERT_TRUE(lobby_.Mouse(deskView, "up", chairX, chairY)) << lobby_.LastError();
  ASSERT_TRUE(WaitFor([&] { return Printed("frame room 1 id=0x2105 size=7 uin=10001 "); }, 20000))
      << chairX << "," << chairY << Diagnosis();
  std::string ready;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : lobby_.List())
          if (w.id == IDC_DESK_READY_ && w.parent == deskView && w.visible) ready = w.handle;
        return !ready.empty();
      },
      20000))
      << Trees();
  ASSERT_TRUE(lobby_.ClickItem(deskView, IDC_DESK_READY_)) << lobby_.LastError();
  ASSERT_TRUE(WaitFor([&] { return Printed("frame room 1 id=0x2106 size=4 uin=10001 bytes=04000621"); }, 20000))
      << Diagnosis();

  // The game starts: the game host with the dice module, whose table the
  // host's own driver lists.
  ASSERT_TRUE(WaitFor([&] { return !OurProcesses("Jugaro", Data()).empty(); }, 30000)) << Diagnosis();
  const int hostPid = OurProcesses("Jugaro", Data())[0];
  // The host is the lobby's child, which the lobby reaps: traced (with no
  // stops asked for), its end is told to this test as well, with its code.
  // Not in sanitizer builds: the leak check at the host's exit stops its
  // threads by tracing them, which fails on a process traced already; there
  // the test only sees the host end.
#if defined(__SANITIZE_ADDRESS__)
  const bool traced = false;
#else
  const bool traced = ::ptrace(PTRACE_SEIZE, hostPid, nullptr, nullptr) == 0;
#endif
  const std::string hostLine = ReadFile("/proc/" + std::to_string(hostPid) + "/cmdline");
  EXPECT_NE(hostLine.find(std::string("\0-s", 3) + bin_ + "/GameDice/GameDice.dll" + std::string("\0", 1)),
            std::string::npos)
      << hostLine;
  ASSERT_TRUE(table_.Connect(Run() + "/drivers/Jugaro", 30000)) << table_.LastError() << Diagnosis();
  ASSERT_TRUE(table_.Screen(1024, 768));
  std::string tableWindow;
  windriver::Window tableInfo;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : table_.List())
          if (w.parent == "0" && w.visible && w.width > 200) tableWindow = w.handle, tableInfo = w;
        return !tableWindow.empty();
      },
      30000))
      << Diagnosis();

  // The room sends a text of the player of chair 1 to the table: its chat
  // output shows it under his name.
  ASSERT_EQ(::kill(games_->Pid(), SIGUSR1), 0);
  ASSERT_TRUE(WaitFor([&] { return Printed("pushed 1 to 1"); }, 10000)) << Diagnosis();
  const std::string spoken = U8(u8"乙 说：祝你好运");
  std::string chatText;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : table_.List())
          if (w.id == IDC_CHAT_OUTPUT_ && table_.Text(w.handle, &chatText) && chatText.find(spoken) != std::string::npos)
            return true;
        return false;
      },
      10000))
      << chatText;
  std::string title;
  ASSERT_TRUE(table_.Text(tableWindow, &title)) << table_.LastError();
  EXPECT_EQ(title, U8(u8"掷骰子 >> 甲"));

  // What a person sees: the lobby in the room, the own name at chair 0 of
  // the first desk; the table window.
  const std::string lobbyPng = testing_support::ArtefactPath("lobby", "ludora_road_lobby_in_room.png");
  const windriver::Window lobbyInfo = Window(lobby_, lobbyWindow);
  ASSERT_TRUE(lobby_.Render(lobbyWindow, lobbyPng)) << lobby_.LastError();
  {
    const QImage shot(QString::fromStdString(lobbyPng));
    ASSERT_EQ(shot.size(), QSize(lobbyInfo.width, lobbyInfo.height));
  }
  const std::string seatedPng = testing_support::ArtefactPath("lobby", "ludora_road_room_seated.png");
  ASSERT_TRUE(lobby_.Render(deskView, seatedPng)) << lobby_.LastError();
  {
    // Beside chair 0 the own player's texts are drawn, where the empty
    // desk below it shows the background.
    const QImage shot(QString::fromStdString(seatedPng));
    const int x0 = columnWidth / 2 - kDeskOriginLeft;
    int changed = 0;
    for (int y = chair0.top + 2; y < chair0.bottom - 2; ++y)
      for (int x = chair0.right; x < chair0.right + 30; ++x)
        changed += shot.pixel(x0 + x, kDeskOriginTop + y) != shot.pixel(x0 + x, kDeskOriginTop + cellHeight + y);
    EXPECT_GT(changed, 40);
  }
  const std::string tablePng = testing_support::ArtefactPath("lobby", "ludora_road_table.png");
  ASSERT_TRUE(table_.Render(tableWindow, tablePng)) << table_.LastError();
  {
    const QImage shot(QString::fromStdString(tablePng));
    ASSERT_EQ(shot.size(), QSize(tableInfo.width, tableInfo.height));
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 7)
      for (int x = 0; x < shot.width(); x += 7) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 8u);
  }

  // The person closing the table with its title bar's close button (no
  // round runs: the players came ready) sends the game's exit, which reaches
  // the room double byte for byte; the host ends with code 0.
  ASSERT_TRUE(table_.ClickItem(tableWindow, kTableCloseButton)) << table_.LastError();
  ASSERT_TRUE(WaitFor([&] { return Printed("frame room 1 id=0x2202 size=4 uin=10001 bytes=04000222"); }, 20000))
      << Diagnosis();
  table_.Close();
  int hostStatus = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        int status = 0;
        while (traced && hostStatus < 0 && ::waitpid(hostPid, &status, WNOHANG | __WALL) == hostPid) {
          if (WIFSTOPPED(status)) {
            // A signal the host gets goes on to it.
            ::ptrace(PTRACE_CONT, hostPid, nullptr, reinterpret_cast<void*>(static_cast<intptr_t>(WSTOPSIG(status))));
          } else {
            hostStatus = status;
          }
        }
        if (hostStatus < 0 && ZombieStatus(hostPid) >= 0) hostStatus = ZombieStatus(hostPid);
        return hostStatus >= 0 || (!traced && Live("Jugaro").empty());
      },
      20000));
#if defined(__SANITIZE_ADDRESS__)
  EXPECT_TRUE(Live("Jugaro").empty());
  // Its code, when it was seen before the lobby reaped it.
  if (hostStatus >= 0) EXPECT_TRUE(WIFEXITED(hostStatus) && WEXITSTATUS(hostStatus) == 0) << hostStatus;
#else
  ASSERT_TRUE(traced) << "the host could not be traced; its code is unknown";
  EXPECT_TRUE(WIFEXITED(hostStatus) && WEXITSTATUS(hostStatus) == 0) << hostStatus;
#endif

  // Once the host is gone, the exit-room button leaves the room: the room
  // double sees its connection close.
  ASSERT_TRUE(lobby_.ClickItem(lobbyWindow, IDC_TREEVIEW_EXIT_ROOM_)) << lobby_.LastError();
  ASSERT_TRUE(WaitFor([&] { return Printed("gone room 1 uin=10001"); }, 20000)) << Diagnosis();

  // The client's session ends: it closes the lobby, which asks whether to
  // leave; the answer is yes, and both programs end with code 0.
  ASSERT_TRUE(lobby_.Command("answer box " + std::to_string(IDYES_))) << lobby_.LastError();
  ASSERT_TRUE(driver_.Post(frame_, WM_IM_CLOSESESSION_, 0, 0)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return talvo_->Ended(); }, 30000)) << Diagnosis();
  EXPECT_TRUE(WIFEXITED(talvo_->Status()) && WEXITSTATUS(talvo_->Status()) == 0) << talvo_->Status();
  int lobbyStatus = -1;
  ASSERT_TRUE(WaitFor(
      [&] {
        int status = 0;
        if (::waitpid(lobbyPid, &status, WNOHANG) == lobbyPid) lobbyStatus = status;
        return lobbyStatus >= 0 || (ZombieStatus(lobbyPid) < 0 && Live("Ludora").empty() &&
                                    !std::filesystem::exists("/proc/" + std::to_string(lobbyPid)));
      },
      30000))
      << Diagnosis();
  EXPECT_TRUE(lobbyStatus >= 0 && WIFEXITED(lobbyStatus) && WEXITSTATUS(lobbyStatus) == 0) << lobbyStatus;
  ::dlclose(module);
}

}  // namespace
