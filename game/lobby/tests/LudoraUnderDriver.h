// The lobby program as a person uses it, for end-to-end tests: the dice
// room's game doubles run in the test's own process (so a test configures
// their answers, pushes messages and reads what they recorded), Ludora is
// started directly with its start document in its environment, signed in as
// 10001 on the main double and driven through its window driver; EnterRoom
// takes it into the dice room with real double clicks on the tree.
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

class LudoraUnderDriver : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "ludora-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
    for (const char* sub : {"/run", "/data", "/registry"}) std::filesystem::create_directories(scratch_ + sub);
    std::filesystem::permissions(scratch_ + "/run", std::filesystem::perms::owner_all);
  }
  void TearDown() override {
    driver_.Close();
    lobby_.reset();
    if (servers_) servers_->Stop();
    servers_.reset();
    std::error_code ec;
    std::filesystem::remove_all(scratch_, ec);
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
  // naming the doubles' address and the dice game's [GameInfo] line (the
  // module itself is installed in the program folder by the build).
  void SeedData() {
    ASSERT_FALSE(address_.empty()) << "StartDoubles first";
    ASSERT_TRUE(std::filesystem::exists(bin_ + "/GameDice/GameDice.ini")) << "GameDice is not installed";
    const std::string folder = scratch_ + "/data/lobby";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/serverlist.ini", std::ios::binary)
        << "[ServerList]\r\nServer_Name_0=loopback\r\nServer_Address_0=" << address_ << "\r\n";
    std::string game;
    ASSERT_TRUE(plat::Utf8ToGbk("1," + kGameName + ",GameDice,1,5", game));
    std::ofstream(folder + "/game.ini", std::ios::binary) << "[GameInfo]\r\n0=" << game << "\r\n";
  }

  // Ludora started as the client starts it (in its program folder, its start
  // document in the environment), its driver connected; returns once its
  // main window shows and the main double counts the login.
  void StartLudora() {
    const std::string document =
        std::string("<?xml version=\"1.0\"?>\r\n<MSG><CMD>GAMESTART</CMD><HANDLE>1</HANDLE><UIN>") +
        std::to_string(kOwnUin) + "</UIN><PWD>" + kOwnDigest +
        "</PWD><VIDEO>0</VIDEO><AUDIO>0</AUDIO><ROOMTYPE>0</ROOMTYPE><USERTYPE>1</USERTYPE></MSG>";
    const std::filesystem::path cwd = std::filesystem::current_path();
    std::filesystem::current_path(bin_);
    std::vector<std::string> env;
    // A test's own entry (ludoraEnv_) takes the place of the default of its name.
    auto named = [&](const std::string& entry) {
      for (const std::string& mine : ludoraEnv_)
        if (mine.compare(0, mine.find('=') + 1, entry, 0, entry.find('=') + 1) == 0) return true;
      return false;
    };
    for (const std::string& entry :
         {"TALVO_DATA_ROOT=" + scratch_ + "/data", "XDG_RUNTIME_DIR=" + scratch_ + "/run",
          "TALVO_REGISTRY_ROOT=" + scratch_ + "/registry", std::string("QT_QPA_PLATFORM=offscreen"),
          std::string("TALVO_SOUND=null"), "TALVO_WINDRIVER=" + scratch_ + "/run/driver",
          windriver_tests::TalvoAsanOptions(), std::string(LUDORA_START_VARIABLE) + "=" + document})
      if (!named(entry)) env.push_back(entry);
    env.insert(env.end(), ludoraEnv_.begin(), ludoraEnv_.end());
    lobby_ = std::make_unique<windriver_tests::Program>(bin_ + "/Ludora", std::vector<std::string>{}, env,
                                                        scratch_ + "/ludora.log");
    std::filesystem::current_path(cwd);
    ASSERT_TRUE(lobby_->Started());
    const std::string socket = ludoraSocket_.empty() ? scratch_ + "/run/driver.ludora" : ludoraSocket_;
    ASSERT_TRUE(driver_.Connect(socket, 30000)) << driver_.LastError() << Output();
    ASSERT_TRUE(driver_.Screen(1024, 768)) << driver_.LastError() << Output();
    ASSERT_TRUE(testing_support::WaitFor([&] { return !(main_ = FindTop(LUDORA_WINDOW_CLASS)).empty(); }, 30000))
        << Output();
    ASSERT_TRUE(testing_support::WaitFor([&] { return Main().LoggedIn() == 1; }, 30000)) << Output();
  }

  // Into the dice room (or the room of that name) as a person goes: a
  // double click on the game's item in the tree, then one on the room's;
  // returns once the room double has the room login and the desk view
  // shows. deskView_ is that view.
  void EnterRoom(const std::string& roomName = kRoomName) {
    std::string tree;
    std::vector<std::string> row;
    ASSERT_TRUE(testing_support::WaitFor([&] { return FindTreeItem(kGameName, "", &tree, &row); }, 30000))
        << Output();
    ASSERT_TRUE(DoubleClickItem(tree, row)) << driver_.LastError();
    ASSERT_TRUE(testing_support::WaitFor([&] { return FindTreeItem(roomName, kGameName, &tree, &row); }, 30000))
        << Output();
    ASSERT_TRUE(DoubleClickItem(tree, row)) << driver_.LastError();
    ASSERT_TRUE(testing_support::WaitFor([&] { return !Room().FramesOf(0x2101).empty(); }, 30000)) << Output();
    ASSERT_TRUE(testing_support::WaitFor(
        [&] {
          for (const windriver::Window& w : driver_.List())
            if (w.id == kDeskReadyButton && w.parent != "0") deskView_ = w.parent;
          return !deskView_.empty() && WindowOf(deskView_).visible;
        },
        30000))
        << Output();
  }

  // The visible top-level window of that class (and title, when given); ""
  // when none.
  std::string FindTop(const std::string& className, const std::string& title = std::string()) {
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0" && w.visible && (className.empty() || w.className == className) &&
          (title.empty() || w.title == title))
        return w.handle;
    return std::string();
  }
  windriver::Window WindowOf(const std::string& handle) {
    for (const windriver::Window& w : driver_.List())
      if (w.handle == handle) return w;
    return windriver::Window();
  }
  std::string TextOf(const std::string& handle) {
    std::string text;
    return driver_.Text(handle, &text) ? text : std::string();
  }
  // The window rendered at its shown size to test-artefacts/lobby/`file`; a
  // null image when that fails.
  QImage Render(const std::string& handle, const std::string& file) {
    const std::string png = testing_support::ArtefactPath("lobby", file);
    if (png.empty() || !driver_.Render(handle, png)) return QImage();
    return QImage(QString::fromStdString(png));
  }
  // The message boxes Ludora asked so far (caption, text).
  std::vector<std::pair<std::string, std::string>> Boxes() {
    std::vector<std::pair<std::string, std::string>> boxes;
    driver_.Boxes(&boxes);
    return boxes;
  }
  std::string Output() const { return lobby_ ? "\n--- Ludora\n" + lobby_->Output() : std::string(); }

  // A shown item whose text begins with `text` in a shown tree (below an
  // item beginning with `under`, when given): its tree and its row (text,
  // left, top, right, bottom).
  bool FindTreeItem(const std::string& text, const std::string& under, std::string* tree,
                    std::vector<std::string>* found) {
    for (const windriver::Window& w : driver_.List()) {
      // The lobby's trees draw themselves: every shown child that lists
      // items is tried.
      if (!w.visible || w.parent == "0") continue;
      std::vector<std::vector<std::string>> rows;
      if (!driver_.Items(w.handle, &rows)) continue;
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
    return driver_.Mouse(tree, "double", (std::stoi(row[1]) + std::stoi(row[3])) / 2,
                         (std::stoi(row[2]) + std::stoi(row[4])) / 2);
  }

  // Before StartLudora: more environment for Ludora (and the games it
  // starts), an entry replacing the default of its name; the socket its
  // driver listens on when TALVO_WINDRIVER is set here.
  std::vector<std::string> ludoraEnv_;
  std::string ludoraSocket_;
  std::unique_ptr<gameserver::GameServers> servers_;
  std::unique_ptr<windriver_tests::Program> lobby_;
  windriver::WinDriverClient driver_;
  std::string scratch_, bin_, address_;
  std::string main_;      // Ludora's main window
  std::string deskView_;  // the room's desk view, after EnterRoom
};

}  // namespace ludora_e2e
