// End to end, a table of four through the real programs. The game doubles run
// in this process: the room is the quick-start room "房间A" (four chairs,
// room type 1), where Bob, Cid and Dan sit as desk seats at chairs 0, 1 and
// 2, each with a game host of his own that the room double serves as his
// lobby. Then Ann's lobby program, under its window driver, logs in, enters
// the room and finds her a seat (chair 3); its desk server starts her game
// host. All four hosts run the dice module with the audio/video engine: the
// test-pattern camera, sound files, a network adapter each and the STUN and
// relay doubles the server list names. Cid's configuration gives his table
// the skin with a panel for every seat.
//
// Every table is driven through its own window driver (a socket of each
// program's own). The run: the players' lists, Ann's chat line at the other
// tables, the seats' video, a round of dice, Ann's volume dialog and her
// leaving, and the hosts' end when the room goes.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>

#include <QImage>
#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "game/lobby/tests/LudoraUnderDriver.h"
#include "platform/sys/PrivateProfile.h"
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

// The room tree's find-a-seat button.
constexpr int kFindSeatButton = 265;
// The table window's controls; some ids are shared, the kind tells them apart.
constexpr int kCloseButton = 6001;
constexpr int kSettingButton = 6002;
constexpr int kPlayerList = 6004;   // also the help button
constexpr int kChatOutput = 6005;   // also the minimize button
constexpr int kChatInput = 6008;    // also the colour button
constexpr int kVolumeSlider = 6022;
// A chair's video frame carries this id; in the default skin its title is
// "VideoRect" and the chair's place counted from the own one.
constexpr int kVideoFrame = 0xFFFF;
// A seat panel's bar button.
constexpr int kPanelBarButton = 7401;
// The dice table's "准备" area and the frame drawn around the own die while
// it may be thrown, by their colours (the desk lies elsewhere in a window
// of the panel skin).
constexpr QRgb kReadyColour = 0xFFC86E1E;
constexpr QRgb kDieFrameColour = 0xFFFFC800;

// The test pattern's bars, left to right.
constexpr QRgb kBars[8] = {0xFFFFFFFF, 0xFFFFFF00, 0xFF00FFFF, 0xFF00FF00,
                           0xFFFF00FF, 0xFFFF0000, 0xFF0000FF, 0xFF000000};

struct Player {
  uint32_t uin;
  const char* name;
  uint16_t chair;
  const char* adapter;
};
constexpr Player kAnn = {kOwnUin, "Ann", 3, "127.0.0.5"};
constexpr Player kSeats[] = {{20002, "Bob", 0, "127.0.0.2"}, {20003, "Cid", 1, "127.0.0.3"},
                             {20004, "Dan", 2, "127.0.0.4"}};
constexpr Player kAll[] = {kSeats[0], kSeats[1], kSeats[2], kAnn};
constexpr int kCid = 1;  // his index in kSeats

std::string Gbk(const std::string& utf8) {
  std::string out;
  return plat::Utf8ToGbk(utf8, out) ? out : std::string();
}

uint32_t U32At(const gameserver::Bytes& b, size_t at) {
  return b.size() < at + 4 ? 0 : b[at] | b[at + 1] << 8 | b[at + 2] << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

// The middle of the pixels of exactly that colour; nullopt when none. With
// `solid`, only of those inside an area of it at least 13 pixels across (a
// thin border of that colour does not count).
std::optional<QPoint> CentreOf(const QImage& shot, QRgb colour, bool solid = false) {
  auto is = [&](int x, int y) {
    return x >= 0 && y >= 0 && x < shot.width() && y < shot.height() &&
           (shot.pixel(x, y) & 0xFFFFFF) == (colour & 0xFFFFFF);
  };
  QRect box;
  for (int y = 0; y < shot.height(); ++y)
    for (int x = 0; x < shot.width(); ++x)
      if (is(x, y) && (!solid || (is(x - 6, y - 6) && is(x + 6, y - 6) && is(x - 6, y + 6) && is(x + 6, y + 6))))
        box |= QRect(x, y, 1, 1);
  if (box.isNull()) return std::nullopt;
  return box.center();
}

bool Near(QRgb a, QRgb b, int tolerance) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// A picture of a frame shows the test pattern: every bar's centre within 24
// of the bar's colour (below the frame number's squares at the top).
bool ShowsBars(const QImage& shot) {
  if (shot.isNull() || shot.width() < 16) return false;
  const int y = shot.height() * 3 / 5;
  for (int i = 0; i < 8; ++i)
    if (!Near(shot.pixel((2 * i + 1) * shot.width() / 16, y), kBars[i], 24)) return false;
  return true;
}

// One player's game host under its window driver.
struct Table {
  windriver::WinDriverClient driver;
  std::string window;

  std::vector<windriver::Window> List() { return driver.List(); }
  // The windows of that id (a kind of class, when given) under the table.
  std::vector<windriver::Window> WithId(int id, const char* kind = nullptr) {
    std::vector<windriver::Window> out;
    for (const windriver::Window& w : driver.List())
      if (w.id == id && w.visible &&
          (!kind || QString::fromStdString(w.className).contains(kind, Qt::CaseInsensitive)))
        out.push_back(w);
    return out;
  }
  std::vector<std::vector<std::string>> PlayerRows() {
    std::vector<std::vector<std::string>> rows;
    for (const windriver::Window& w : WithId(kPlayerList))
      if (driver.Items(w.handle, &rows)) return rows;
    return {};
  }
  std::string ChatText() {
    std::string all;
    for (const windriver::Window& w : WithId(kChatOutput)) {
      std::string text;
      if (driver.Text(w.handle, &text)) all += text;
    }
    return all;
  }
  // The show-mode frame of the chair at that place from the own chair.
  std::string FrameAt(int place) {
    for (const windriver::Window& w : WithId(kVideoFrame))
      if (w.parent == window && w.title == "VideoRect" + std::to_string(place)) return w.handle;
    return std::string();
  }
  // The frames inside the seat panels (the panels are the bar buttons'
  // parents).
  std::vector<std::string> PanelFrames() {
    std::set<std::string> panels;
    for (const windriver::Window& w : WithId(kPanelBarButton)) panels.insert(w.parent);
    std::vector<std::string> frames;
    for (const windriver::Window& w : WithId(kVideoFrame))
      if (panels.count(w.parent)) frames.push_back(w.handle);
    return frames;
  }
  QImage Render(const std::string& handle, const std::string& file) {
    const std::string png = testing_support::ArtefactPath("lobby", file);
    if (png.empty() || !driver.Render(handle, png)) return QImage();
    return QImage(QString::fromStdString(png)).convertToFormat(QImage::Format_RGB32);
  }
  // The shown top-level window of that title.
  std::string TopLevel(const std::string& title) {
    for (const windriver::Window& w : driver.List())
      if (w.parent == "0" && w.visible && w.title == title) return w.handle;
    return std::string();
  }
};

class LudoraTableOfFourTest : public LudoraUnderDriver {
 protected:
  void TearDown() override {
    for (Table& t : tables_) t.driver.Close();
    // A game host still running (a failed step) goes with the test.
    for (int pid : windriver_tests::OurProcesses("Jugaro", scratch_ + "/data")) ::kill(pid, SIGKILL);
    if (servers_) {
      Room().Stop();
      auto ended = [&] {
        for (const Player& p : kSeats)
          if (Room().DeskSeatPid(p.uin) > 0 && !Room().DeskSeatExit(p.uin)) return false;
        return true;
      };
      if (!WaitFor(ended, 10000))
        for (const Player& p : kSeats)
          if (const int pid = Room().DeskSeatPid(p.uin); pid > 0 && !Room().DeskSeatExit(p.uin)) ::kill(pid, SIGKILL);
    }
    LudoraUnderDriver::TearDown();
    stun_.reset();
    relay_.reset();
    while (::waitpid(-1, nullptr, WNOHANG) > 0) {
    }
  }

  // The STUN and relay doubles on the address the server lists name.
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

  // The dice room as "房间A": quick start, four chairs, room type 1, nobody
  // in it; Ann (10001) by her name, her settings seating her where a seat
  // is found.
  void StartRoom() {
    ASSERT_NO_FATAL_FAILURE(StartDoubles(kGameAddress, [](gameserver::Scenario& scenario) {
      for (gameserver::Account& a : scenario.accounts)
        if (a.uin == kOwnUin) {
          a.nickname = "Ann";
          a.settings.at(0) |= 0x80;
        }
      gameserver::ScenarioRoom& room = scenario.rooms.at(0);
      room.config.name = Gbk(U8(u8"房间A"));
      room.config.quickStart = 1;
      room.config.chairs = 4;
      room.config.kind = 1;
      room.players.clear();
    }));
  }

  // A data root whose server list names the audio/video servers and whose
  // player has chosen camera, sound and microphone in his settings.
  void WriteServerList(const std::string& dataRoot) {
    fs::create_directories(dataRoot + "/lobby");
    std::ofstream(dataRoot + "/lobby/serverlist.ini", std::ios::binary | std::ios::app)
        << "[AVServer]\r\nStunServerIP=" << kAVAddress << "\r\nRelayServerIP=" << kAVAddress << "\r\n";
    // The program folder's settings, which this copy takes the place of.
    const std::string config = dataRoot + "/lobby/config.ini";
    fs::copy_file(bin_ + "/Lobby/config.ini", config, fs::copy_options::overwrite_existing);
    WritePrivateProfileStringA("AVSetting", "UseVideo", "1", config.c_str());
    WritePrivateProfileStringA("AVSetting", "UseAudio", "1", config.c_str());
    WritePrivateProfileStringA("AVSetting", "UseMic", "1", config.c_str());
  }
  // A player's game environment: the test pattern for a camera, sound files
  // in a folder of his, his network adapter and a driver socket of each
  // program's own in his sockets folder.
  std::vector<std::string> GameEnvironment(const Player& p) {
    const std::string sockets = Sockets(p);
    fs::create_directories(sockets);
    fs::permissions(sockets, fs::perms::owner_all);
    const std::string sound = scratch_ + "/sound/" + p.name;
    fs::create_directories(sound);
    return {"TALVO_WINDRIVER=" + sockets + "/%p", "TALVO_CAMERA=pattern", "TALVO_SOUND=wav:" + sound,
            std::string("TALVO_ADAPTERS=eth0=") + p.adapter + "/127.0.0.1"};
  }
  std::string Sockets(const Player& p) const { return scratch_ + "/sockets/" + p.name; }

  // Bob, Cid and Dan sit down in that order, each with his game host in
  // the program folder, a data root, runtime folder and registry of his
  // own; Cid's configuration names the panel skin.
  void SeatTheOthers() {
    for (const Player& p : kSeats) {
      const std::string home = scratch_ + "/seats/" + p.name;
      for (const char* sub : {"/data", "/run", "/registry"}) fs::create_directories(home + sub);
      fs::permissions(home + "/run", fs::perms::owner_all);
      WriteServerList(home + "/data");
      gameserver::DeskSeat seat;
      seat.player.uin = p.uin;
      seat.player.nickname = p.name;
      seat.player.chair = p.chair;
      seat.player.ready = false;
      if (&p == &kSeats[kCid]) {
        seat.configPath = home + "/dice.ini";
        std::ofstream(seat.configPath, std::ios::binary)
            << "[Skin]\r\nDefaultSkin=Share/image/BaseGame/Skin1Panels/\r\n[Desk]\r\nChairsPerDesk=4\r\n";
      } else {
        seat.configPath = bin_ + "/GameDice/GameDice.ini";
      }
      seat.program = bin_ + "/Jugaro";
      seat.module = bin_ + "/GameDice/GameDice.dll";
      seat.workDir = bin_;
      seat.env = GameEnvironment(p);
      seat.env.insert(seat.env.end(), {"TALVO_DATA_ROOT=" + home + "/data", "XDG_RUNTIME_DIR=" + home + "/run",
                                       "TALVO_REGISTRY_ROOT=" + home + "/registry", "QT_QPA_PLATFORM=offscreen",
                                       windriver_tests::TalvoAsanOptions()});
      ASSERT_TRUE(Room().SeatDeskPlayer(seat)) << p.name;
    }
    for (const Player& p : kSeats)
      ASSERT_TRUE(WaitFor([&] { return Room().DeskSeatConnected(p.uin); }, 60000)) << p.name;
  }

  void StartAnnsLobby() {
    ASSERT_NO_FATAL_FAILURE(SeedData());
    WriteServerList(scratch_ + "/data");
    ludoraEnv_ = GameEnvironment(kAnn);
    ludoraSocket_ = Sockets(kAnn) + "/Ludora";
    ASSERT_NO_FATAL_FAILURE(StartLudora());
  }

  // A room of type 1 shows no desks to click: the tree's find-a-seat button
  // takes the first free chair, chair 3 of the first desk; in a quick-start
  // room the lobby starts the game at once.
  void SitAtChairThree() {
    ASSERT_TRUE(WaitFor([&] { return !driver_.FindControl(main_, kFindSeatButton).empty(); }, 20000));
    ASSERT_TRUE(driver_.ClickItem(main_, kFindSeatButton)) << driver_.LastError();
    ASSERT_TRUE(WaitFor([&] { return Room().SeatOf(kOwnUin) == std::make_pair<uint16_t, bool>(3, true); }, 20000))
        << Output();
  }

  // Every player's table, its driver connected, in chair order.
  void FindTables() {
    for (int c = 0; c < 4; ++c) {
      Table& t = tables_[c];
      ASSERT_TRUE(t.driver.Connect(Sockets(kAll[c]) + "/Jugaro", 60000)) << kAll[c].name << t.driver.LastError();
      ASSERT_TRUE(t.driver.Screen(1024, 768));
      ASSERT_TRUE(WaitFor(
          [&] {
            for (const windriver::Window& w : t.List())
              if (w.parent == "0" && w.visible && w.width > 600) t.window = w.handle;
            return !t.window.empty();
          },
          30000))
          << kAll[c].name;
    }
  }

  // Whether, in the relayed audio/video signals, the first between every
  // two players came from the higher chair.
  ::testing::AssertionResult HigherChairsSignalledFirst() {
    std::map<uint32_t, int> chairOf;
    for (const Player& p : kAll) chairOf[p.uin] = p.chair;
    std::set<std::pair<int, int>> seen;
    for (const gameserver::Frame& f : Room().FramesOf(0x2203)) {
      const uint32_t to = U32At(f.bytes, 4);
      if (!chairOf.count(f.uin) || !chairOf.count(to)) continue;
      const int from = chairOf[f.uin], toChair = chairOf[to];
      const std::pair<int, int> pair(std::min(from, toChair), std::max(from, toChair));
      if (!seen.insert(pair).second) continue;
      if (from < toChair)
        return ::testing::AssertionFailure() << "chair " << from << " signalled chair " << toChair << " first";
    }
    if (seen.size() != 6) return ::testing::AssertionFailure() << seen.size() << " pairs signalled";
    return ::testing::AssertionSuccess();
  }

  // Who has said ready to the room so far, for a failure's message.
  std::string ReadiesSent() {
    std::string out = "; ready from";
    for (const gameserver::Frame& f : Room().FramesOf(0x2201)) out += " " + std::to_string(f.uin);
    return out;
  }

  std::unique_ptr<windriver_tests::Program> stun_, relay_;
  Table tables_[4];  // by chair: Bob, Cid, Dan, Ann
};

TEST_F(LudoraTableOfFourTest, FourPlayersTalkSeeEachOtherPlayARoundAndAnnLeaves) {
  ASSERT_NO_FATAL_FAILURE(StartAVServers());
  ASSERT_NO_FATAL_FAILURE(StartRoom());
  ASSERT_NO_FATAL_FAILURE(SeatTheOthers());
  ASSERT_NO_FATAL_FAILURE(StartAnnsLobby());
  ASSERT_NO_FATAL_FAILURE(EnterRoom(U8(u8"房间A")));
  ASSERT_NO_FATAL_FAILURE(SitAtChairThree());
  ASSERT_NO_FATAL_FAILURE(FindTables());
  Table& ann = tables_[3];
  Table& cid = tables_[1];

  // ---- players: every list holds the four ----
  for (int c = 0; c < 4; ++c) {
    std::vector<std::vector<std::string>> rows;
    EXPECT_TRUE(WaitFor([&] { return (rows = tables_[c].PlayerRows()).size() == 4; }, 20000))
        << kAll[c].name << " lists " << rows.size();
    std::set<std::string> names;
    for (const auto& row : rows) names.insert(row.begin(), row.end());
    for (const Player& p : kAll) EXPECT_TRUE(names.count(p.name)) << kAll[c].name << " lacks " << p.name;
  }
  // Ann's table is titled with the game, the room and the desk (drawn in
  // its title band, which the artefact shows); its window, with her name.
  std::string title;
  ASSERT_TRUE(ann.driver.Text(ann.window, &title)) << ann.driver.LastError();
  EXPECT_EQ(title, U8(u8"掷骰子 >> Ann"));

  // ---- chat: Ann's line, typed, at the three other tables ----
  std::string input;
  for (const windriver::Window& w : ann.WithId(kChatInput, "edit")) input = w.handle;
  ASSERT_FALSE(input.empty());
  ASSERT_TRUE(ann.driver.Click(input, 4, 4)) << ann.driver.LastError();
  ASSERT_TRUE(ann.driver.Key(input, U8(u8"你好 50%") + "{Return}")) << ann.driver.LastError();
  const std::string line = U8(u8"Ann 说：你好 50%");
  for (int c = 0; c < 3; ++c)
    EXPECT_TRUE(WaitFor([&] { return tables_[c].ChatText().find(line) != std::string::npos; }, 20000))
        << kAll[c].name << ": " << tables_[c].ChatText();
  {
    std::vector<gameserver::Frame> chats;
    for (const gameserver::Frame& f : Room().FramesOf(0x2111))
      if (f.uin == kOwnUin) chats.push_back(f);
    ASSERT_EQ(chats.size(), 1u);
    EXPECT_EQ(std::string(chats[0].bytes.begin() + 4, chats[0].bytes.end()), Gbk(U8(u8"你好 50%")));
  }

  // ---- seat video within 30 s ----
  // Ann sees chairs 0, 1 and 2 (places 1, 2, 3 from hers); Bob sees chair 3
  // at place 3, Dan at place 1; Cid's panels all show a picture.
  struct Seen {
    Table* table;
    int place;
    const char* png;
  } seen[] = {{&ann, 1, "table_of_four_ann_sees_bob.png"},
              {&ann, 2, "table_of_four_ann_sees_cid.png"},
              {&ann, 3, "table_of_four_ann_sees_dan.png"},
              {&tables_[0], 3, "table_of_four_bob_sees_ann.png"},
              {&tables_[2], 1, "table_of_four_dan_sees_ann.png"}};
  for (const Seen& s : seen) {
    EXPECT_TRUE(WaitFor(
        [&] {
          const std::string frame = s.table->FrameAt(s.place);
          return !frame.empty() && ShowsBars(s.table->Render(frame, s.png));
        },
        30000))
        << s.png;
  }
  std::vector<std::string> panelFrames;
  std::set<std::string> barsInPanels;
  EXPECT_TRUE(WaitFor(
      [&] {
        panelFrames = cid.PanelFrames();
        for (size_t i = 0; i < panelFrames.size(); ++i)
          if (ShowsBars(cid.Render(panelFrames[i], "table_of_four_cid_panel_" + std::to_string(i) + ".png")))
            barsInPanels.insert(panelFrames[i]);
        return panelFrames.size() == 4 && barsInPanels.size() >= 3;
      },
      30000))
      << panelFrames.size() << " panels, " << barsInPanels.size() << " with the pattern";
  EXPECT_TRUE(HigherChairsSignalledFirst());
  ann.Render(ann.window, "table_of_four_ann.png");
  cid.Render(cid.window, "table_of_four_cid.png");

  // ---- a round ----
  // Everyone presses "准备"; once each game has all four ready notices its
  // own die is framed, and each throws it.
  for (int c = 0; c < 4; ++c) {
    Table& t = tables_[c];
    const std::optional<QPoint> ready =
        CentreOf(t.Render(t.window, "table_of_four_" + std::string(kAll[c].name) + "_before.png"), kReadyColour, true);
    ASSERT_TRUE(ready) << kAll[c].name;
    ASSERT_TRUE(t.driver.Click(t.window, ready->x(), ready->y())) << t.driver.LastError();
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const gameserver::Frame& f : Room().FramesOf(0x2201))
            if (f.uin == kAll[c].uin) return true;
          return false;
        },
        20000))
        << kAll[c].name << " at " << ready->x() << "," << ready->y() << ReadiesSent();
  }
  std::optional<QPoint> dice[4];
  for (int c = 0; c < 4; ++c)
    ASSERT_TRUE(WaitFor(
        [&] {
          return (dice[c] = CentreOf(tables_[c].Render(tables_[c].window, "table_of_four_round.png"),
                                     kDieFrameColour))
              .has_value();
        },
        20000))
        << kAll[c].name << ReadiesSent();
  for (int c = 0; c < 4; ++c)
    ASSERT_TRUE(tables_[c].driver.Click(tables_[c].window, dice[c]->x(), dice[c]->y()))
        << tables_[c].driver.LastError();
  ASSERT_TRUE(WaitFor([&] { return Room().FramesOf(0x2310).size() == 4; }, 20000)) << Room().FramesOf(0x2310).size();
  // The winner: the highest throw, the lower chair on a tie.
  int values[4] = {};
  for (const gameserver::Frame& f : Room().FramesOf(0x2310))
    for (const Player& p : kAll)
      if (p.uin == f.uin) values[p.chair] = static_cast<int>(U32At(f.bytes, 4));
  int winner = 0;
  for (int c = 1; c < 4; ++c)
    if (values[c] > values[winner]) winner = c;
  const std::string result = U8(u8"胜者：") + kAll[winner].name;
  for (int c = 0; c < 4; ++c) {
    std::string over;
    ASSERT_TRUE(WaitFor([&] { return !(over = tables_[c].TopLevel(result)).empty(); }, 20000))
        << kAll[c].name << " " << result;
    ASSERT_TRUE(tables_[c].driver.ClickItem(over, 1)) << tables_[c].driver.LastError();
    EXPECT_TRUE(WaitFor([&] { return tables_[c].TopLevel(result).empty(); }, 10000));
  }

  // ---- settings and leaving ----
  ASSERT_TRUE(ann.driver.ClickItem(ann.window, kSettingButton)) << ann.driver.LastError();
  std::string volume;
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const windriver::Window& w : ann.WithId(kVolumeSlider)) volume = w.parent;
        return !volume.empty();
      },
      20000));
  {
    const QImage shot = ann.Render(volume, "table_of_four_volume.png");
    ASSERT_FALSE(shot.isNull());
    std::set<QRgb> colours;
    for (int y = 0; y < shot.height(); y += 3)
      for (int x = 0; x < shot.width(); x += 3) colours.insert(shot.pixel(x, y));
    EXPECT_GT(colours.size(), 6u);
  }
  // Her close button, outside a round: the game's exit reaches the room.
  ASSERT_TRUE(ann.driver.ClickItem(ann.window, kCloseButton)) << ann.driver.LastError();
  ASSERT_TRUE(WaitFor(
      [&] {
        for (const gameserver::Frame& f : Room().FramesOf(0x2202))
          if (f.uin == kOwnUin) return true;
        return false;
      },
      20000))
      << Output();
  // The line " Ann 离开了。\n" (the output's text ends without the break).
  const std::string left = U8(u8" Ann 离开了。");
  for (int c = 0; c < 3; ++c) {
    Table& t = tables_[c];
    EXPECT_TRUE(WaitFor([&] { return t.ChatText().find(left) != std::string::npos; }, 20000))
        << kAll[c].name << ": " << t.ChatText();
    EXPECT_TRUE(WaitFor([&] { return t.PlayerRows().size() == 3; }, 20000)) << kAll[c].name;
  }
  EXPECT_TRUE(WaitFor([&] { return tables_[0].FrameAt(3).empty(); }, 10000));
  EXPECT_TRUE(WaitFor([&] { return tables_[2].FrameAt(1).empty(); }, 10000));
  // Cid's panel of chair 3 loses its frame: the frame gone is one that
  // showed the pattern.
  std::vector<std::string> remaining;
  EXPECT_TRUE(WaitFor([&] { return (remaining = cid.PanelFrames()).size() == 3; }, 10000)) << remaining.size();
  for (const std::string& f : panelFrames)
    if (std::find(remaining.begin(), remaining.end(), f) == remaining.end())
      EXPECT_TRUE(barsInPanels.count(f)) << "chair 3's panel showed no picture";
  // Her game host ends.
  EXPECT_TRUE(WaitFor([&] { return windriver_tests::OurLiveProcesses("Jugaro", scratch_ + "/data").empty(); }, 20000));

  // ---- the room goes: the three hosts end with 0 ----
  for (Table& t : tables_) t.driver.Close();
  Room().Stop();
  for (const Player& p : kSeats) {
    std::optional<int> code;
    EXPECT_TRUE(WaitFor([&] { return (code = Room().DeskSeatExit(p.uin)).has_value(); }, 10000)) << p.name;
    EXPECT_EQ(code.value_or(-1), 0) << p.name;
  }
}

}  // namespace
}  // namespace ludora_e2e
