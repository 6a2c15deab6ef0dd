// The lobby program as a person uses it, for end-to-end tests: the dice
// room's game doubles run in the test's own process (so a test configures
// their answers, pushes messages and reads what they recorded), Ludora is
// started directly with its start document in its environment, signed in as
// 10001 on the main double and driven through its window driver; EnterRoom
// takes it into the dice room with real double clicks on the tree. A test of
// two lobbies starts a second LudoraProcess (its own folders, environment
// and driver) beside the first, signed in as another user.
//
// A test program using it links ludoraapp, windriver_client,
// gameserver_double and Qt6::Gui, defines DICE_ROOM_SCENARIO (the scenario
// file), depends on Ludora, GameDice, Tableskin, lobby_files and
// lobbyface_files, and holds RESOURCE_LOCK ludora_processes (see
// ludora_room_e2e_tests in game/lobby/CMakeLists.txt). Message boxes are
// answered by the driver (its first button unless a test queued an answer
// with "answer box ID"); Boxes() lists what they said.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <functional>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/LudoraApp.h"
#include "game/lobby/LudoraDlg.h"
#include "platform/core/GbkText.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/Scenario.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"

namespace ludora_e2e {

// The driver speaks UTF-8.
inline std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

constexpr unsigned kWmCommand = 0x0111;
// The desk view's ready button: its parent is the desk view of the room.
constexpr int kDeskReadyButton = 250;
// The scenario's account and room.
constexpr uint32_t kOwnUin = 10001;
inline constexpr char kOwnDigest[] = "e368b9938746fa090d6afd3628355133";
inline const std::string kGameName = U8(u8"掷骰子");
inline const std::string kRoomName = U8(u8"骰子一号房");

// One Ludora process under its driver, with its data root, runtime folder
// and registry below `root`, and what a test asks of its windows.
struct LudoraProcess {
  std::string root;
  std::unique_ptr<windriver_tests::Program> program;
  windriver::WinDriverClient driver;
  std::string main;      // Ludora's main window
  std::string deskView;  // the room's desk view, after EnterRoom

  // The visible top-level window of that class (and title, when given); ""
  // when none.
  std::string FindTop(const std::string& className, const std::string& title = std::string()) {
    for (const windriver::Window& w : driver.List())
      if (w.parent == "0" && w.visible && (className.empty() || w.className == className) &&
          (title.empty() || w.title == title))
        return w.handle;
    return std::string();
  }
  windriver::Window WindowOf(const std::string& handle) {
    for (const windriver::Window& w : driver.List())
      if (w.handle == handle) return w;
    return windriver::Window();
  }
  std::string TextOf(const std::string& handle) {
    std::string text;
    return driver.Text(handle, &text) ? text : std::string();
  }
  // The window rendered at its shown size to test-artefacts/lobby/`file`; a
  // null image when that fails.
  QImage Render(const std::string& handle, const std::string& file) {
    const std::string png = testing_support::ArtefactPath("lobby", file);
    if (png.empty() || !driver.Render(handle, png)) return QImage();
    return QImage(QString::fromStdString(png));
  }
  // The message boxes Ludora asked so far (caption, text).
  std::vector<std::pair<std::string, std::string>> Boxes() {
    std::vector<std::pair<std::string, std::string>> boxes;
    driver.Boxes(&boxes);
    return boxes;
  }
  std::string Output() const {
    return program ? "\n--- Ludora " + root + "\n" + program->Output() : std::string();
  }

  // A shown item whose text begins with `text` in a shown tree (below an
  // item beginning with `under`, when given): its tree and its row (text,
  // left, top, right, bottom).
  bool FindTreeItem(const std::string& text, const std::string& under, std::string* tree,
                    std::vector<std::string>* found) {
    for (const windriver::Window& w : driver.List()) {
      // The lobby's trees draw themselves: every shown child that lists
      // items is tried.
      if (!w.visible || w.parent == "0") continue;
      std::vector<std::vector<std::string>> rows;
      if (!driver.Items(w.handle, &rows)) continue;
      bool below = under.empty();
      for (const auto& row : rows) {
        if (row.size() != 5) continue;
        below |= row[0].rfind(under, 0) == 0;
        if (below && row[0].rfind(text, 0) == 0) {
          *tree = w.handle;
          *found = row;
          return true;
        }
      }
    }
    return false;
  }
  bool DoubleClickItem(const std::string& tree, const std::vector<std::string>& row) {
    return driver.Mouse(tree, "double", (std::stoi(row[1]) + std::stoi(row[3])) / 2,
                        (std::stoi(row[2]) + std::stoi(row[4])) / 2);
  }
};

class LudoraUnderDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "ludora-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
    PrepareRoot(first_, scratch_);
  }
  void TearDown() override {
    EndLudora(first_);
    if (servers_) servers_->Stop();
    servers_.reset();
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
  }

  // A process's folders below `root` (a second Ludora takes a sub-folder of
  // the scratch folder).
  void PrepareRoot(LudoraProcess& p, const std::string& root) {
    p.root = root;
    for (const char* sub : {"/run", "/data", "/registry"}) std::filesystem::create_directories(root + sub);
    std::filesystem::permissions(root + "/run", std::filesystem::perms::owner_all);
  }
  void EndLudora(LudoraProcess& p) {
    p.driver.Close();
    p.program.reset();
  }

  // The dice room's doubles in this process, moved to `address` (the main
  // double on its fixed port, the room on an ephemeral one). `adjust`, when
  // given, changes the scenario before they start (more rooms, say).
  void StartDoubles(const std::string& address,
                    const std::function<void(gameserver::Scenario&)>& adjust = nullptr) {
    gameserver::Scenario scenario;
    std::string error;
    ASSERT_TRUE(gameserver::LoadScenario(DICE_ROOM_SCENARIO, scenario, error)) << error;
    scenario.mainAddress = address;
    for (gameserver::ScenarioRoom& room : scenario.rooms) room.address = address;
    if (adjust) adjust(scenario);
    servers_ = std::make_unique<gameserver::GameServers>();
    ASSERT_TRUE(servers_->Start(scenario, error)) << error;
    address_ = address;
  }
  gameserver::MainServerDouble& Main() { return servers_->Main(); }
  gameserver::RoomServerDouble& Room() { return *servers_->Rooms().at(0); }

  // The data root as the client seeds it for the lobby: the server list
  // naming the doubles' address (and `moreServerList`, further sections),
  // and the dice game's [GameInfo] line (the module itself is installed in
  // the program folder by the build).
  void SeedData() { SeedData(first_); }
  void SeedData(const LudoraProcess& p, const std::string& moreServerList = std::string()) {
    ASSERT_FALSE(address_.empty()) << "StartDoubles first";
    ASSERT_TRUE(std::filesystem::exists(bin_ + "/GameDice/GameDice.ini")) << "GameDice is not installed";
    const std::string folder = p.root + "/data/lobby";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/serverlist.ini", std::ios::binary)
        << "[ServerList]\r\nServer_Name_0=loopback\r\nServer_Address_0=" << address_ << "\r\n" << moreServerList;
    std::string game;
    ASSERT_TRUE(plat::Utf8ToGbk("1," + kGameName + ",GameDice,1,5", game));
    std::ofstream(folder + "/game.ini", std::ios::binary) << "[GameInfo]\r\n0=" << game << "\r\n";
  }

  // Ludora started as the client starts it (in its program folder, or in
  // ludoraFolder_ when set, its start document in the environment), its
  // driver connected; returns once its main window shows and the main double
  // counts the login. `environment` adds variables or replaces the ones given
  // here.
  void StartLudora() { StartLudora(first_, kOwnUin, kOwnDigest, ludoraEnv_, ludoraSocket_); }
  void StartLudora(LudoraProcess& p, uint32_t uin, const std::string& digest,
                   const std::vector<std::string>& environment = {}, const std::string& socket = {}) {
    const std::string document =
        std::string("<?xml version=\"1.0\"?>\r\n<MSG><CMD>GAMESTART</CMD><HANDLE>1</HANDLE><UIN>") +
        std::to_string(uin) + "</UIN><PWD>" + digest +
        "</PWD><VIDEO>0</VIDEO><AUDIO>0</AUDIO><ROOMTYPE>0</ROOMTYPE><USERTYPE>1</USERTYPE></MSG>";
    std::vector<std::string> env{"TALVO_DATA_ROOT=" + p.root + "/data", "XDG_RUNTIME_DIR=" + p.root + "/run",
                                 "TALVO_REGISTRY_ROOT=" + p.root + "/registry", "QT_QPA_PLATFORM=offscreen",
                                 "TALVO_SOUND=null", "TALVO_WINDRIVER=" + p.root + "/run/driver",
                                 windriver_tests::TalvoAsanOptions(),
                                 std::string(LUDORA_START_VARIABLE) + "=" + document};
    for (const std::string& more : environment) {
      const std::string key = more.substr(0, more.find('=') + 1);
      std::erase_if(env, [&](const std::string& e) { return e.rfind(key, 0) == 0; });
      env.push_back(more);
    }
    const size_t before = Main().LoggedIn();
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(ludoraFolder_.empty() ? bin_ : ludoraFolder_);
    p.program = std::make_unique<windriver_tests::Program>(bin_ + "/Ludora", std::vector<std::string>{}, env,
                                                           p.root + "/ludora.log");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(p.program->Started());
    ASSERT_TRUE(p.driver.Connect(socket.empty() ? p.root + "/run/driver.ludora" : socket, 30000))
        << p.driver.LastError() << p.Output();
    ASSERT_TRUE(p.driver.Screen(1024, 768)) << p.driver.LastError();
    ASSERT_TRUE(testing_support::WaitFor([&] { return !(p.main = p.FindTop(LUDORA_WINDOW_CLASS)).empty(); }, 30000))
        << p.Output();
    ASSERT_TRUE(testing_support::WaitFor([&] { return Main().LoggedIn() == before + 1; }, 30000)) << p.Output();
  }

  // Into the dice room as a person goes: a double click on the game's item
  // in the tree, then one on the room's; returns once the room double has
  // the user's room login and the desk view shows. p.deskView is that view.
  void EnterRoom(const std::string& roomName = kRoomName) { EnterRoom(first_, kOwnUin, roomName); }
  void EnterRoom(LudoraProcess& p, uint32_t uin, const std::string& roomName = kRoomName) {
    std::string tree;
    std::vector<std::string> row;
    ASSERT_TRUE(testing_support::WaitFor([&] { return p.FindTreeItem(kGameName, "", &tree, &row); }, 30000))
        << p.Output();
    ASSERT_TRUE(p.DoubleClickItem(tree, row)) << p.driver.LastError();
    ASSERT_TRUE(
        testing_support::WaitFor([&] { return p.FindTreeItem(roomName, kGameName, &tree, &row); }, 30000))
        << p.Output();
    ASSERT_TRUE(p.DoubleClickItem(tree, row)) << p.driver.LastError();
    ASSERT_TRUE(testing_support::WaitFor(
        [&] {
          for (const auto& f : Room().FramesOf(0x2101))
            if (f.uin == uin) return true;
          return false;
        },
        30000))
        << p.Output();
    ASSERT_TRUE(testing_support::WaitFor(
        [&] {
          for (const windriver::Window& w : p.driver.List())
            if (w.id == kDeskReadyButton && w.parent != "0") p.deskView = w.parent;
          return !p.deskView.empty() && p.WindowOf(p.deskView).visible;
        },
        30000))
        << p.Output();
  }

  // The first Ludora's windows, as the tests of one Ludora ask for them.
  std::string FindTop(const std::string& className, const std::string& title = std::string()) {
    return first_.FindTop(className, title);
  }
  windriver::Window WindowOf(const std::string& handle) { return first_.WindowOf(handle); }
  std::string TextOf(const std::string& handle) { return first_.TextOf(handle); }
  QImage Render(const std::string& handle, const std::string& file) { return first_.Render(handle, file); }
  std::vector<std::pair<std::string, std::string>> Boxes() { return first_.Boxes(); }
  std::string Output() const { return first_.Output(); }
  bool FindTreeItem(const std::string& text, const std::string& under, std::string* tree,
                    std::vector<std::string>* found) {
    return first_.FindTreeItem(text, under, tree, found);
  }
  bool DoubleClickItem(const std::string& tree, const std::vector<std::string>& row) {
    return first_.DoubleClickItem(tree, row);
  }

  // Before StartLudora: more environment for Ludora (and the games it
  // starts), an entry replacing the default of its name; the socket its
  // driver listens on when TALVO_WINDRIVER is set here.
  std::vector<std::string> ludoraEnv_;
  std::string ludoraSocket_;
  // Before StartLudora: the current folder it starts in; empty for its
  // program folder.
  std::string ludoraFolder_;

  std::unique_ptr<gameserver::GameServers> servers_;
  LudoraProcess first_;
  std::unique_ptr<windriver_tests::Program>& lobby_ = first_.program;
  windriver::WinDriverClient& driver_ = first_.driver;
  std::string scratch_, bin_, address_;
  std::string& main_ = first_.main;          // Ludora's main window
  std::string& deskView_ = first_.deskView;  // the room's desk view, after EnterRoom
};

}  // namespace ludora_e2e
