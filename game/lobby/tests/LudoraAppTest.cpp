// The lobby's start-up pieces in this process: the start document and the
// flags as the main window gets them, and the restart question with its
// answers (the restarted lobby is the real program, found by its data root).
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <thread>

#include "game/lobby/HallGlobal.h"
#include "game/lobby/LudoraApp.h"
#include "include/tavolex/MessageIds.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "platform/ui/MessageBox.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/windriver/tests/TalvoProgram.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;

namespace {

std::string Doc(const std::string& children) { return "<?xml version=\"1.0\"?>\r\n<MSG>" + children + "</MSG>"; }

TEST(LudoraStartValuesTest, TheMainWindowGetsTheConvertedValues) {
  struct Case {
    std::string userType;
    BYTE mapped;
  };
  // The user type is cut to a byte before it is mapped: 260 becomes 4, which has no mapping and
  // stays, while 258 becomes 2 and so gives 22 like "2".
  for (const Case& c : std::vector<Case>{{"1", 12}, {"2", 22}, {"3", 32}, {"5", 5}, {"260", 4}, {"258", 22}}) {
    CLudoraApp app;
    app.SetStartDocument(Doc("<CMD>GAMESTART</CMD><HANDLE>8589934597</HANDLE><UIN>10001</UIN><PWD>0123abcd</PWD>"
                             "<VIDEO>1</VIDEO><AUDIO>0</AUDIO><ROOMTYPE>1</ROOMTYPE><USERTYPE>" +
                             c.userType + "</USERTYPE>"));
    CLudoraDlg dlg;
    app.GiveStartValues(&dlg);
    EXPECT_EQ(dlg.GetUserType(), c.mapped) << c.userType;
    EXPECT_EQ(dlg.GetCmd(), 0) << "the text is no number";
    // Above 32 bits: the process id rides there in the kit's handles.
    EXPECT_EQ(dlg.GetImWindow(), 8589934597ull);
    EXPECT_EQ(dlg.GetUin(), 10001u);
    EXPECT_EQ(dlg.GetPassword(), "0123abcd");
    EXPECT_EQ(dlg.GetVideo(), 1u);
    EXPECT_EQ(dlg.GetAudio(), 0u);
    EXPECT_EQ(dlg.GetRoomType(), 1);
  }
}

// The last element replaces the earlier one as a whole. Fields are not merged, so the CMD of 3 in
// the first element does not survive into the result.
TEST(LudoraStartValuesTest, TheLastMsgElementStandsAndNoneGivesZeros) {
  const GameStartValues two = ReadGameStartCommandLine(
      "<?xml version=\"1.0\"?><MSG><UIN>7</UIN><PWD>first</PWD><USERTYPE>1</USERTYPE><CMD>3</CMD></MSG>"
      "<MSG><UIN>8</UIN><PWD>second</PWD><USERTYPE>2</USERTYPE><HANDLE>42</HANDLE></MSG>");
  EXPECT_EQ(two.uin, 8u);
  EXPECT_EQ(two.password, "second");
  EXPECT_EQ(two.userType, 22);
  EXPECT_EQ(two.imWindow, 42u);
  EXPECT_EQ(two.cmd, 0) << "the second element has no CMD";

  // A foreign root, a broken tag and an unclosed MSG all end in the same zero values; a caller
  // sees no separate error.
  for (const std::string& doc : {std::string("<OTHER><UIN>9</UIN></OTHER>"), std::string("<"), std::string("<MSG>")}) {
    const GameStartValues none = ReadGameStartCommandLine(doc);
    EXPECT_EQ(none.uin, 0u) << doc;
    EXPECT_EQ(none.imWindow, 0u) << doc;
    EXPECT_TRUE(none.password.empty()) << doc;
    EXPECT_EQ(none.userType, 0) << doc;
  }
}

TEST(LudoraStartValuesTest, FlagsSetTheDebugAndInProcessFlags) {
  struct Case {
    std::vector<std::string> args;
    BOOL debug;
    BOOL inProcess;
  };
  // The two flags match differently: "-odx" sets nothing, while "-isx" still counts as in-process.
  // A later "-os" or "-od" takes back an earlier "-is". A dash or slash is required, and a
  // document before the flag does no harm.
  const std::vector<Case> cases = {
      {{"-od"}, TRUE, FALSE},         {{"-odx"}, FALSE, FALSE},       {{"-isx"}, FALSE, TRUE},
      {{"-is", "-os"}, FALSE, FALSE}, {{"/is"}, FALSE, TRUE},         {{"-is", "-od"}, TRUE, FALSE},
      {{"is"}, FALSE, FALSE},         {{"<MSG/>", "-is"}, FALSE, TRUE}, {{"-d", "-id3", "-desk2"}, FALSE, FALSE},
  };
  for (const Case& c : cases) {
    CLudoraApp app;
    app.ParseFlags(c.args);
    EXPECT_EQ(app.m_bDebugLaunch, c.debug) << c.args[0];
    EXPECT_EQ(app.m_bInProcess, c.inProcess) << c.args[0];
  }
  // This parser reads numbers glued to the option name. The desk is kept as a byte, so 260 gives
  // 4, while the process id keeps its full width: 70000 would be 4464 in 16 bits.
  CCommandLineInfoApp info;
  info.ParseCommandLine({"-d", "-id3", "-desk260", "-pid70000"});
  EXPECT_TRUE(info.m_bDebug);
  EXPECT_EQ(info.m_id, 3);
  EXPECT_EQ(info.m_desk, 4);
  EXPECT_EQ(info.m_pid, 70000u);
}

TEST(LudoraStartValuesTest, TheEnvironmentGoesBeforeTheCommandLine) {
  CLudoraApp app;
  char prog[] = "Ludora", flag[] = "-od", doc[] = "<MSG><UIN>1</UIN></MSG>";
  char* argv[] = {prog, flag, doc};
  app.SetArguments(3, argv);
  ::unsetenv(LUDORA_START_VARIABLE);
  EXPECT_EQ(app.StartDocument(), doc);
  ::setenv(LUDORA_START_VARIABLE, "<MSG><UIN>2</UIN></MSG>", 1);
  EXPECT_EQ(app.StartDocument(), "<MSG><UIN>2</UIN></MSG>");
  ::unsetenv(LUDORA_START_VARIABLE);
  // With a count of 2 the document in argv[2] is out of reach, and the flag that is now last must
  // not be taken for a document.
  app.SetArguments(2, argv);
  EXPECT_EQ(app.StartDocument(), "");
}

// A top-level window that counts the WM_CLOSE it gets.
class CloseCounter : public CWnd {
 public:
  // WM_CLOSE ends here and does not reach the base class, so the window outlives the close and a
  // test can go on checking the count.
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_CLOSE) {
      ++closes;
      return 0;
    }
    return CWnd::WindowProc(message, wParam, lParam);
  }
  int closes = 0;
};

// Whether another thread (of this or another process) could take the lobby's
// mutex (of the data root in use) now.
bool MutexFree() {
  bool free = false;
  // A mutex can be taken again by the thread that already owns it, so a try from the test's own
  // thread would succeed even while the lobby holds it. The join makes sure the result is written
  // before it is read.
  std::thread([&] {
    plat::NamedMutex m(LudoraInstanceMutexName());
    const DWORD r = m.Lock(0);
    // An abandoned mutex, whose owner ended without unlocking, is still handed to the waiter. It
    // therefore counts as free and has to be unlocked like a normal one.
    free = r == WAIT_OBJECT_0 || r == WAIT_ABANDONED;
    if (free) m.Unlock();
  }).join();
  return free;
}

// Gives each test its own folder tree, registry, main window, hall state and main server, because
// answering yes starts a real second process. What that process needs reaches it through the
// environment and the files under the data root.
class LudoraRestartTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "ludora-restart-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    s_ = templ;
    for (const char* sub : {"/run", "/data", "/registry", "/bin"}) fs::create_directories(s_ + sub);
    // The XDG rules want the runtime folder to be accessible to its owner only.
    fs::permissions(s_ + "/run", fs::perms::owner_all);
    // The restarted lobby inherits these.
    saved_ = {Env("TALVO_DATA_ROOT"), Env("XDG_RUNTIME_DIR"), Env("TALVO_REGISTRY_ROOT")};
    ::setenv("TALVO_DATA_ROOT", (s_ + "/data").c_str(), 1);
    ::setenv("XDG_RUNTIME_DIR", (s_ + "/run").c_str(), 1);
    ::setenv("TALVO_REGISTRY_ROOT", (s_ + "/registry").c_str(), 1);
    // The variable set above serves the child process; this call points the running test process
    // at the same registry folder.
    plat::SetRegistryRoot(s_ + "/registry");
    window_.CreateEx(0, nullptr, "lobby", WS_POPUP, CRect(0, 0, 50, 50), nullptr, 0);
    app_.m_pMainWnd = &window_;
    global_ = std::make_unique<CHallGlobal>();
    global_->m_nHallState = kHallStateInHall;
    app_.SetStartDocument("<MSG><UIN>10001</UIN><PWD>digest</PWD></MSG>");
    // A restarted lobby signs in: its main server takes the connection and
    // keeps the answer, so the lobby stays in its login wait.
    server_ = std::make_unique<gameserver::MainServerDouble>(std::make_shared<gameserver::AccountStore>());
    server_->SetUnanswered(MSG_CS_LOGIN);
    ASSERT_TRUE(server_->Start("127.0.153.40"));
    fs::create_directories(s_ + "/data/lobby");
    // The list must name the address the server double was started on, or the restarted lobby
    // would not find it.
    std::ofstream(s_ + "/data/lobby/serverlist.ini", std::ios::binary)
        << "[ServerList]\r\nServer_Name_0=line\r\nServer_Address_0=127.0.153.40\r\n";
  }
  void TearDown() override {
    // The restarted lobby goes first, while its server and folders still exist. Matching by this
    // test's data root spares lobbies that belong to someone else.
    for (int pid : windriver_tests::OurProcesses("Ludora", s_ + "/data")) ::kill(pid, SIGKILL);
    if (server_) server_->Stop();
    if (jugaro_ > 0) {
      plat::TerminateProcess(jugaro_);
      plat::WaitForProcess(jugaro_, nullptr);
    }
    // app_ is a member and outlives this function, so its pointer is cleared before the window
    // goes.
    app_.m_pMainWnd = nullptr;
    window_.DestroyWindow();
    global_.reset();
    plat::SetRegistryRoot("");
    plat::SetProgramFolder("");
    const char* names[] = {"TALVO_DATA_ROOT", "XDG_RUNTIME_DIR", "TALVO_REGISTRY_ROOT"};
    // The names stand in the order in which SetUp filled saved_. A variable that was unset before
    // is removed again, not left behind as an empty one.
    for (int i = 0; i < 3; ++i) {
      if (saved_[i].first) ::setenv(names[i], saved_[i].second.c_str(), 1);
      else ::unsetenv(names[i]);
    }
    // With an error code the removal does not throw, so leftovers in the folder cannot fail the
    // test.
    std::error_code ec;
    fs::remove_all(s_, ec);
  }
  static std::pair<bool, std::string> Env(const char* name) {
    const char* v = std::getenv(name);
    return {v != nullptr, v ? v : ""};
  }
  // A game host of this lobby's: a process of the program "Jugaro" in the
  // lobby's folder (for this test, s_/bin). Elsewhere (`folder`), a program
  // of that name only.
  void StartJugaro(const std::string& folder = "/bin") {
    // The program folder is s_/bin even when the copy goes elsewhere; that difference is what
    // tells a game host from a mere namesake.
    plat::SetProgramFolder(s_ + "/bin");
    fs::create_directories(s_ + folder);
    // A copy of sleep gives a harmless process with the right program path. Its argument keeps it
    // alive for 60 seconds, and TearDown ends it sooner.
    fs::copy_file("/bin/sleep", s_ + folder + "/Jugaro");
    ASSERT_TRUE(plat::StartProcess(s_ + folder + "/Jugaro", {"60"}, &jugaro_));
    // The new process may not show under its program path at once, so the test waits until the
    // lookup finds it.
    ASSERT_TRUE(WaitFor([this, folder] { return !plat::ProcessIdsOfProgram(s_ + folder + "/Jugaro").empty(); }));
  }

  std::string s_;
  std::vector<std::pair<bool, std::string>> saved_;
  CLudoraApp app_;
  CloseCounter window_;
  std::unique_ptr<CHallGlobal> global_;
  // Zero means that no host was started, and TearDown then has nothing to end.
  int jugaro_ = 0;
  std::unique_ptr<gameserver::MainServerDouble> server_;
};

TEST_F(LudoraRestartTest, AnEmptyTextClosesWithoutAQuestion) {
  ASSERT_TRUE(app_.TakeInstanceMutex());
  plat::ui::RecordingAnswerer answers;
  // The second argument keeps the lobby open when the answer is no; the third allows the restart
  // while a game runs. With an empty text neither matters here: the lobby closes, gives up the
  // mutex and starts no successor.
  CLudoraApp::AskRestartHall("", FALSE, TRUE);
  EXPECT_TRUE(answers.MessageBoxes().empty());
  EXPECT_TRUE(WaitFor([&] { return window_.closes == 1; }));
  EXPECT_EQ(global_->m_nHallState, kHallStateClosing);
  EXPECT_TRUE(MutexFree());
  EXPECT_TRUE(windriver_tests::OurProcesses("Ludora", s_ + "/data").empty());
}

TEST_F(LudoraRestartTest, NoWithStayOnNoKeepsTheLobby) {
  ASSERT_TRUE(app_.TakeInstanceMutex());
  plat::ui::RecordingAnswerer answers;
  answers.QueueAnswer(IDNO);
  CLudoraApp::AskRestartHall("restart?", TRUE, TRUE);
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(answers.MessageBoxes()[0].text.str(), "restart?");
  EXPECT_EQ(answers.MessageBoxes()[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  // Pumps messages for a moment so that a close still in the queue would be counted before the
  // check for none.
  testing_support::PumpFor(50);
  EXPECT_EQ(window_.closes, 0);
  EXPECT_FALSE(MutexFree());
  EXPECT_EQ(app_.m_restartMessage, "restart?");

  // The same answer without staying on no closes the lobby and frees the mutex, but starts no new
  // one.
  answers.QueueAnswer(IDNO);
  CLudoraApp::AskRestartHall("restart?", FALSE, TRUE);
  EXPECT_TRUE(WaitFor([&] { return window_.closes == 1; }));
  EXPECT_TRUE(MutexFree());
  EXPECT_TRUE(windriver_tests::OurProcesses("Ludora", s_ + "/data").empty());
}

TEST_F(LudoraRestartTest, YesStartsANewLobbyThatHoldsTheMutex) {
  ASSERT_TRUE(app_.TakeInstanceMutex());
  plat::ui::RecordingAnswerer answers;
  answers.QueueAnswer(IDYES);
  CLudoraApp::AskRestartHall("restart?", FALSE, TRUE);
  EXPECT_TRUE(WaitFor([&] { return window_.closes == 1; }));
  EXPECT_EQ(global_->m_nHallState, kHallStateClosing);
  // The new lobby got the start document and took the mutex this one left.
  ASSERT_TRUE(WaitFor([&] { return windriver_tests::OurProcesses("Ludora", s_ + "/data").size() == 1; }, 30000));
  // The process appears before it has taken the mutex, hence a second wait. This lobby has let go
  // of it by then, so a mutex that is not free belongs to the new one.
  EXPECT_TRUE(WaitFor([] { return !MutexFree(); }, 30000));
  const int pid = windriver_tests::OurProcesses("Ludora", s_ + "/data")[0];
  const std::string cmdline = windriver_tests::ReadFile("/proc/" + std::to_string(pid) + "/cmdline");
  // Other processes can usually read a command line, so the start document with its password
  // digest must not travel there.
  EXPECT_EQ(cmdline.find("PWD"), std::string::npos);
}

TEST_F(LudoraRestartTest, ARunningGameRefusesWhenNotAllowed) {
  ASSERT_TRUE(app_.TakeInstanceMutex());
  StartJugaro();
  plat::ui::RecordingAnswerer answers;
  CLudoraApp::AskRestartHall("restart?", FALSE, FALSE);
  // The single box is the refusal itself; the restart question is not asked, and window, state and
  // mutex stay as they were.
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(answers.MessageBoxes()[0].text.str(), "请关闭游戏窗口后重试。");
  testing_support::PumpFor(50);
  EXPECT_EQ(window_.closes, 0);
  EXPECT_EQ(global_->m_nHallState, kHallStateInHall);
  EXPECT_FALSE(MutexFree());

  // Allowed while a game runs, but there is no room to leave: nothing happens.
  CLudoraApp::AskRestartHall("restart?", FALSE, TRUE);
  // The count is still 1, so this call showed neither the refusal nor the question.
  EXPECT_EQ(answers.MessageBoxes().size(), 1u);
  bool left = false;
  // The callback reports that the room was left, which lets the question come up despite the
  // running game.
  CLudoraApp::SetLeaveRoom([&] { return left = true; });
  answers.QueueAnswer(IDNO);
  CLudoraApp::AskRestartHall("restart?", FALSE, TRUE);
  // The callback refers to a local variable and is held outside this test, so it is taken out
  // before the test ends.
  CLudoraApp::SetLeaveRoom(nullptr);
  EXPECT_TRUE(left);
  EXPECT_EQ(answers.MessageBoxes().size(), 2u);
  EXPECT_TRUE(WaitFor([&] { return window_.closes == 1; }));
}

TEST_F(LudoraRestartTest, AProgramNamedLikeTheGameHostElsewhereIsNoRunningGame) {
  ASSERT_TRUE(app_.TakeInstanceMutex());
  StartJugaro("/elsewhere");
  plat::ui::RecordingAnswerer answers;
  answers.QueueAnswer(IDNO);
  // Running games are not allowed here, so a host found by name alone would bring the refusal
  // instead of the question.
  CLudoraApp::AskRestartHall("restart?", TRUE, FALSE);
  ASSERT_EQ(answers.MessageBoxes().size(), 1u);
  EXPECT_EQ(answers.MessageBoxes()[0].text.str(), "restart?");
  EXPECT_EQ(window_.closes, 0);
  EXPECT_FALSE(MutexFree());
}

TEST_F(LudoraRestartTest, PicembedIsRegisteredAgainWhenItsFileIsGoneAndNotWithoutTheLibrary) {
  // Kept to check at the end that an empty program folder setting brings back the one in use now.
  const std::string bin = plat::ProgramFolder();
  plat::SetDataRoot(s_ + "/data");
  // Registered, but the file it names is gone: registered anew.
  HKEY key = nullptr;
  ASSERT_EQ(::RegCreateKeyExA(HKEY_CLASSES_ROOT, PICEMBED_SERVER_KEY, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  const std::string gone = s_ + "/gone/libPicembed.so";
  ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(gone.c_str()),
                   static_cast<DWORD>(gone.size() + 1));
  ::RegCloseKey(key);
  {
    CLudoraApp app;
    EXPECT_TRUE(app.RegisterPicembed());
    app.ExitInstance();
  }
  char value[1024] = {};
  // One byte is held back, so the zeroed buffer stays terminated whatever the query writes.
  DWORD size = sizeof value - 1;
  ASSERT_EQ(::RegOpenKeyExA(HKEY_CLASSES_ROOT, PICEMBED_SERVER_KEY, 0, KEY_READ, &key), ERROR_SUCCESS);
  ::RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
  ::RegCloseKey(key);
  // The stale path has been replaced by one in the system folder under the data root.
  EXPECT_EQ(std::string(value), s_ + "/data/system/libPicembed.so");

  // Not registered and no library beside the program: refused.
  ASSERT_EQ(::RegDeleteKeyA(HKEY_CLASSES_ROOT, PICEMBED_SERVER_KEY), ERROR_SUCCESS);
  // This bin folder was created empty, so there is no library to register from.
  plat::SetProgramFolder(s_ + "/bin");
  {
    CLudoraApp app;
    EXPECT_FALSE(app.RegisterPicembed());
  }
  // TearDown resets the program folder but not the data root, so the test puts that back itself.
  plat::SetProgramFolder("");
  plat::SetDataRoot("");
  EXPECT_EQ(plat::ProgramFolder(), bin);
}

}  // namespace
