// End to end, a table of four: the lobby program, under its window driver,
// takes Ann into the quick-start room "房间A" of the game doubles run in this
// process and, with its find-a-seat button, to chair 3 of its first desk,
// where Bob, Cid and Dan sit; the
// lobby's desk server starts her game host with the dice module. Her table,
// driven through its own window driver, lists the four players, sends her
// chat line as typed, opens the volume dialog from its settings button and
// leaves the desk from its close button. Her game runs with the test-pattern
// camera, sound files, its own network adapter and the STUN and relay
// doubles the lobby's server list names.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "game/lobby/tests/LudoraUnderDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;
namespace fs = std::filesystem;

namespace ludora_e2e {
namespace {

// The doubles and the audio/video servers of this test.
const char kGameAddress[] = "127.0.183.1";
const char kAVAddress[] = "127.0.183.2";
// The ports the game's engine reaches them on.
const char kStunPort[] = "7003";
const char kRelayPort[] = "7001";

// The table window's controls.
constexpr int kCloseButton = 6001;
constexpr int kSettingButton = 6002;
constexpr int kChatInput = 6008;
constexpr int kPlayerList = 6004;
constexpr int kVolumeSlider = 6022;
// A chair's video frame carries this id.
constexpr int kVideoFrame = 0xFFFF;

// The room's desks of four; Ann takes chair 3 of the first.
constexpr int kAnnChair = 3;
struct Seat {
  uint32_t uin;
  const char* name;
  uint16_t chair;
};
constexpr Seat kOthers[] = {{20002, "Bob", 0}, {20003, "Cid", 1}, {20004, "Dan", 2}};

// The room tree's find-a-seat button.
constexpr int kFindSeatButton = 265;

std::string Gbk(const std::string& utf8) {
  std::string out;
  return plat::Utf8ToGbk(utf8, out) ? out : std::string();
}

class LudoraTableOfFourTest : public LudoraUnderDriver {
 protected:
  void TearDown() override {
    table_.Close();
    // A game host still running (a failed step) goes with the test.
    for (int pid : windriver_tests::OurProcesses("Jugaro", scratch_ + "/data")) ::kill(pid, SIGKILL);
    LudoraUnderDriver::TearDown();
    stun_.reset();
    relay_.reset();
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // The STUN and relay doubles on the address the server list names.
  void StartAVServers() {
    stun_ = std::make_unique<windriver_tests::Program>(
        bin_ + "/stunrelayd", std::vector<std::string>{kAVAddress, kStunPort, "--idle", "600"},
        std::vector<std::string>{}, scratch_ + "/stun.log");
    relay_ = std::make_unique<windriver_tests::Program>(
        bin_ + "/stunrelayd", std::vector<std::string>{kAVAddress, kRelayPort, "--relay", "--idle", "600"},
        std::vector<std::string>{}, scratch_ + "/relay.log");
    ASSERT_TRUE(stun_->Started() && relay_->Started());
    // Each prints its port once it listens.
    ASSERT_TRUE(WaitFor([&] { return stun_->Output().find(kStunPort) != std::string::npos || stun_->Ended(); }, 10000));
    ASSERT_TRUE(
        WaitFor([&] { return relay_->Output().find(kRelayPort) != std::string::npos || relay_->Ended(); }, 10000));
    ASSERT_FALSE(stun_->Ended()) << stun_->Output();
    ASSERT_FALSE(relay_->Ended()) << relay_->Output();
  }

  // The dice room as "房间A": quick start, four chairs, room type 1; Ann
  // (10001) by her name; the others in their chairs, not ready.
  void StartRoom() {
    ASSERT_NO_FATAL_FAILURE(StartDoubles(kGameAddress, [](gameserver::Scenario& scenario) {
      for (gameserver::Account& a : scenario.accounts)
        if (a.uin == kOwnUin) {
          a.nickname = "Ann";
          // Her settings: seat me where a seat is found.
          a.settings.at(0) |= 0x80;
        }
      gameserver::ScenarioRoom& room = scenario.rooms.at(0);
      room.config.name = Gbk(U8(u8"房间A"));
      room.config.quickStart = 1;
      room.config.chairs = 4;
      room.config.kind = 1;
      room.players.clear();
      for (const Seat& s : kOthers) {
        gameserver::VirtualPlayer p;
        p.uin = s.uin;
        p.nickname = s.name;
        p.chair = s.chair;
        p.ready = false;
        room.players.push_back(p);
      }
    }));
  }

  // The lobby's server list names the audio/video servers; Ann's lobby,
  // and the game it starts, run with the test pattern for a camera, sound
  // files in a folder of hers, the network adapter 127.0.0.5 and a driver
  // socket of each program's own.
  void StartAnnsLobby() {
    ASSERT_NO_FATAL_FAILURE(SeedData());
    std::ofstream(scratch_ + "/data/lobby/serverlist.ini", std::ios::binary | std::ios::app)
        << "[AVServer]\r\nStunServerIP=" << kAVAddress << "\r\nRelayServerIP=" << kAVAddress << "\r\n";
    const std::string sockets = scratch_ + "/run/ann";
    fs::create_directories(sockets);
    fs::permissions(sockets, fs::perms::owner_all);
    fs::create_directories(scratch_ + "/sound/ann");
    ludoraEnv_ = {"TALVO_WINDRIVER=" + sockets + "/%p", "TALVO_CAMERA=pattern",
                  "TALVO_SOUND=wav:" + scratch_ + "/sound/ann", "TALVO_ADAPTERS=eth0=127.0.0.5/127.0.0.1"};
    ludoraSocket_ = sockets + "/Ludora";
    ASSERT_NO_FATAL_FAILURE(StartLudora());
  }

  // A room of type 1 shows no desks to click: the tree's find-a-seat
  // button takes the first free chair, chair 3 of the first desk (her
  // settings seat her where a seat is found); in a quick-start room the
  // lobby starts the game at once.
  void SitAtChairThree() {
    ASSERT_TRUE(WaitFor([&] { return !driver_.FindControl(main_, kFindSeatButton).empty(); }, 20000));
    ASSERT_TRUE(driver_.ClickItem(main_, kFindSeatButton)) << driver_.LastError();
    ASSERT_TRUE(WaitFor([&] { return Room().SeatOf(kOwnUin) == std::make_pair<uint16_t, bool>(kAnnChair, true); },
                        20000))
        << Output();
  }

  // Ann's game host, its driver connected; its table window.
  void FindAnnsTable() {
    ASSERT_TRUE(table_.Connect(scratch_ + "/run/ann/Jugaro", 60000)) << table_.LastError() << Output();
    ASSERT_TRUE(table_.Screen(1024, 768));
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const windriver::Window& w : table_.List())
            if (w.parent == "0" && w.visible && w.width > 600) tableWindow_ = w.handle;
          return !tableWindow_.empty();
        },
        30000))
        << Output();
  }

  // The rows of the table's player list.
  std::vector<std::vector<std::string>> PlayerRows(windriver::WinDriverClient& driver, const std::string& table) {
    // The list shares its id with the help button: the window of that id
    // that lists items.
    (void)table;
    std::vector<std::vector<std::string>> rows;
    for (const windriver::Window& w : driver.List())
      if (w.id == kPlayerList && driver.Items(w.handle, &rows)) return rows;
    return {};
  }

  // The shown video frames of a table, by their window's left edge.
  std::vector<windriver::Window> Frames(windriver::WinDriverClient& driver, const std::string& table) {
    std::vector<windriver::Window> frames;
    for (const windriver::Window& w : driver.List())
      if (w.parent == table && w.id == kVideoFrame && w.visible) frames.push_back(w);
    return frames;
  }

  // Every window of a program, for a failure's message.
  static std::string Windows(windriver::WinDriverClient& driver) {
    std::string out;
    for (const windriver::Window& w : driver.List())
      out += w.handle + " " + w.parent + " " + std::to_string(w.id) + (w.visible ? " 1 " : " 0 ") + w.className +
             " " + w.title + "\n";
    return out;
  }

  std::unique_ptr<windriver_tests::Program> stun_, relay_;
  windriver::WinDriverClient table_;
  std::string tableWindow_;
};

TEST_F(LudoraTableOfFourTest, AnnAtChairThreeTalksOpensTheVolumeDialogAndLeaves) {
  ASSERT_NO_FATAL_FAILURE(StartAVServers());
  ASSERT_NO_FATAL_FAILURE(StartRoom());
  ASSERT_NO_FATAL_FAILURE(StartAnnsLobby());
  ASSERT_NO_FATAL_FAILURE(EnterRoom(U8(u8"房间A")));
  ASSERT_NO_FATAL_FAILURE(SitAtChairThree());
  ASSERT_NO_FATAL_FAILURE(FindAnnsTable());

  // Her table lists the four players.
  std::vector<std::vector<std::string>> rows;
  ASSERT_TRUE(WaitFor([&] { return (rows = PlayerRows(table_, tableWindow_)).size() == 4; }, 20000)) << rows.size();
  std::set<std::string> names;
  for (const auto& row : rows)
    for (const std::string& field : row) names.insert(field);
  for (const char* name : {"Ann", "Bob", "Cid", "Dan"}) EXPECT_TRUE(names.count(name)) << name;

  // The game's name and hers in the window's title.
  std::string title;
  ASSERT_TRUE(table_.Text(tableWindow_, &title)) << table_.LastError();
  EXPECT_EQ(title, U8(u8"掷骰子 >> Ann"));

  // Every other chair has its video frame, the own one too.
  EXPECT_TRUE(WaitFor([&] { return Frames(table_, tableWindow_).size() == 4; }, 20000))
      << Frames(table_, tableWindow_).size();

  // Her chat line goes to the room once, its bytes as typed.
  // The input shares its id with the colour button: the edit of that id,
  // clicked into.
  std::string input;
  for (const windriver::Window& w : table_.List())
    if (w.id == kChatInput && w.visible && QString::fromStdString(w.className).contains("edit", Qt::CaseInsensitive))
      input = w.handle;
  ASSERT_FALSE(input.empty()) << Windows(table_);
  ASSERT_TRUE(table_.Click(input, 4, 4)) << table_.LastError();
  ASSERT_TRUE(table_.Key(input, U8(u8"你好 50%") + "{Return}")) << table_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !Room().FramesOf(0x2111).empty(); }, 20000)) << Output();
  const std::string typed = Gbk(U8(u8"你好 50%"));
  {
    const std::vector<gameserver::Frame> chats = Room().FramesOf(0x2111);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(chats[0].uin, kOwnUin);
    EXPECT_EQ(std::string(chats[0].bytes.begin() + 4, chats[0].bytes.end()), typed);
  }

  // The settings button opens the speaker volume dialog.
  ASSERT_TRUE(table_.ClickItem(tableWindow_, kSettingButton)) << table_.LastError();
  std::string volume;
  ASSERT_TRUE(WaitFor(
      [&] {
        // The slider's dialog.
        for (const windriver::Window& w : table_.List())
          if (w.id == kVolumeSlider && w.visible) volume = w.parent;
        return !volume.empty();
      },
      20000));
  {
    const std::string png = testing_support::ArtefactPath("lobby", "table_of_four_volume.png");
    ASSERT_TRUE(table_.Render(volume, png)) << table_.LastError();
    const QImage shot(QString::fromStdString(png));
    ASSERT_FALSE(shot.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
      for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 6u);
  }

  const std::string tablePng = testing_support::ArtefactPath("lobby", "table_of_four_ann.png");
  ASSERT_TRUE(table_.Render(tableWindow_, tablePng)) << table_.LastError();

  // Her close button, outside a round, leaves the desk: the game's exit
  // reaches the room once and the room stands her up.
  ASSERT_TRUE(table_.ClickItem(tableWindow_, kCloseButton)) << table_.LastError();
  ASSERT_TRUE(WaitFor([&] { return !Room().FramesOf(0x2202).empty(); }, 20000)) << Output();
  EXPECT_EQ(Room().FramesOf(0x2202).at(0).uin, kOwnUin);
  EXPECT_TRUE(WaitFor([&] { return !Room().SeatOf(kOwnUin).second; }, 10000));
}

}  // namespace
}  // namespace ludora_e2e
