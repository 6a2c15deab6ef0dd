// The lobby program as the IM client starts it, driven through its window
// driver: what it needs before its main window, one lobby per user, the lobby
// folder in the registry, the skin folder and Picembed's registration.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <QCoreApplication>
#include <QImage>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/ImMessage.h"
#include "game/lobby/LudoraApp.h"
#include "include/tavolex/MessageIds.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowIpc.h"
#include "testing/gameserver/MainServerDouble.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::Program;
using windriver_tests::ReadFile;

namespace {

const std::string kDocument =
    "<?xml version=\"1.0\"?>\r\n<MSG><CMD>GAMESTART</CMD><HANDLE>1</HANDLE><UIN>10001</UIN>"
    "<PWD>0123456789abcdef0123456789abcdef</PWD><VIDEO>0</VIDEO><AUDIO>0</AUDIO><ROOMTYPE>0</ROOMTYPE>"
    "<USERTYPE>1</USERTYPE></MSG>";

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

int ExitCode(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status); }

// The main-server double every lobby here signs in to; the user's password
// is the digest of the start document.
constexpr char kMainServerIp[] = "127.0.153.20";
constexpr char kDigest[] = "0123456789abcdef0123456789abcdef";

// The IM client's main window, in this process: a window of a class other
// programs find, recording the lobby's documents.
class ImClientWindow : public CWnd {
 public:
  ImClientWindow() {
    OnMessage(WM_COPYDATA, [this](WPARAM, LPARAM l) -> LRESULT {
      const auto* cds = reinterpret_cast<const COPYDATASTRUCT*>(l);
      documents.emplace_back(static_cast<const char*>(cds->lpData), strnlen(static_cast<const char*>(cds->lpData), cds->cbData));
      return 1;
    });
  }
  std::vector<std::string> documents;
};

class LudoraProgramTest : public ::testing::Test {
 protected:
  void SetUp() override {
    accounts_ = std::make_shared<gameserver::AccountStore>();
    gameserver::Account a;
    a.uin = 10001;
    a.password = kDigest;
    a.nickname = "ludora";
    accounts_->Add(a);
    main_ = std::make_unique<gameserver::MainServerDouble>(accounts_);
    ASSERT_TRUE(main_->Start(kMainServerIp));
    std::string templ = (fs::temp_directory_path() / "ludora-program-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    s_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
    for (const char* sub : {"/run", "/data", "/registry"}) fs::create_directories(s_ + sub);
    fs::permissions(s_ + "/run", fs::perms::owner_all);
    plat::SetRegistryRoot(s_ + "/registry");
    WriteFile(s_ + "/data/lobby/serverlist.ini", std::string("[ServerList]\r\nServer_Name_0=中国电信\r\nServer_Address_0=") +
                                                    kMainServerIp + "\r\n");
  }
  void TearDown() override {
    driver_.Close();
    programs_.clear();
    if (main_) main_->Stop();
    plat::SetRegistryRoot("");
    std::error_code ec;
    fs::remove_all(s_, ec);
  }

  // Started as the client starts it: the document in LUDORA_START (or none).
  Program& Start(const std::string& document, const std::vector<std::string>& args = {}) {
    std::vector<std::string> env = {"TALVO_DATA_ROOT=" + s_ + "/data", "XDG_RUNTIME_DIR=" + s_ + "/run",
                                    "TALVO_REGISTRY_ROOT=" + s_ + "/registry", "QT_QPA_PLATFORM=offscreen",
                                    "TALVO_WINDRIVER=" + s_ + "/run/driver" + std::to_string(started_)};
    env.push_back(std::string(LUDORA_START_VARIABLE) + "=" + document);
    programs_.push_back(std::make_unique<Program>(bin_ + "/Ludora", args, env,
                                                  s_ + "/ludora" + std::to_string(started_) + ".log"));
    ++started_;
    return *programs_.back();
  }

  // The lobby's main windows the driver of the `n`th program started lists
  // (the lobby's socket lies beside the one it was given).
  std::vector<windriver::Window> MainWindows(size_t n) {
    WinDriverClient driver;
    std::vector<windriver::Window> found;
    if (!driver.Connect(s_ + "/run/driver" + std::to_string(n) + ".ludora", 2000)) return found;
    for (const windriver::Window& w : driver.List())
      if (w.parent == "0" && w.className == LUDORA_WINDOW_CLASS) found.push_back(w);
    return found;
  }
  bool HasMainWindow(size_t n) { return !MainWindows(n).empty(); }

  std::string RegistryText(HKEY root, const char* key, const char* name) {
    HKEY h = nullptr;
    if (::RegOpenKeyExA(root, key, 0, KEY_READ, &h) != ERROR_SUCCESS) return "<none>";
    char value[2048] = {};
    DWORD size = sizeof value - 1;
    const LSTATUS rc = ::RegQueryValueExA(h, name, nullptr, nullptr, reinterpret_cast<BYTE*>(value), &size);
    ::RegCloseKey(h);
    return rc == ERROR_SUCCESS ? std::string(value) : "<none>";
  }

  std::shared_ptr<gameserver::AccountStore> accounts_;
  std::unique_ptr<gameserver::MainServerDouble> main_;
  std::string s_;
  std::string bin_;
  WinDriverClient driver_;
  std::vector<std::unique_ptr<Program>> programs_;
  int started_ = 0;  // numbers each program's driver socket and log
};

TEST_F(LudoraProgramTest, WithoutADocumentTheLobbyEndsAtOnceWithoutAWindow) {
  for (const std::vector<std::string>& args : {std::vector<std::string>{}, std::vector<std::string>{"-od"}}) {
    Program& p = Start("", args);
    ASSERT_TRUE(WaitFor([&] { return p.Ended(); }, 20000));
    EXPECT_EQ(ExitCode(p.Status()), 0);
  }
  // It ended before the registry and the mutex: nothing was written.
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\QOMR\\Xolvane", "Path"), "<none>");
  EXPECT_FALSE(fs::exists(s_ + "/data/system"));
}

TEST_F(LudoraProgramTest, AStartWritesTheFolderRegistersPicembedOnceAndShowsTheMainWindow) {
  Program& first = Start(kDocument);
  ASSERT_TRUE(WaitFor([&] { return HasMainWindow(0) || first.Ended(); }, 30000)) << first.Output();
  ASSERT_FALSE(first.Ended()) << first.Output();

  std::string folder;
  ASSERT_TRUE(plat::NativeToWin(bin_, folder));
  EXPECT_EQ(RegistryText(HKEY_CURRENT_USER, "Software\\QOMR\\Xolvane", "PATH"), folder);
  const std::string copy = s_ + "/data/system/libPicembed.so";
  EXPECT_EQ(RegistryText(HKEY_CLASSES_ROOT, PICEMBED_SERVER_KEY, nullptr), copy);
  ASSERT_TRUE(fs::exists(copy));
  EXPECT_EQ(ReadFile(copy), ReadFile(bin_ + "/libPicembed.so"));
  // The document came in the environment: the command line holds no digest.
  const std::string cmdline = ReadFile("/proc/" + std::to_string(first.Pid()) + "/cmdline");
  EXPECT_EQ(cmdline.find("0123456789abcdef"), std::string::npos);

  programs_.clear();
  const auto written = fs::last_write_time(copy);
  fs::permissions(copy, fs::perms::owner_read);
  Program& second = Start(kDocument);
  ASSERT_TRUE(WaitFor([&] { return HasMainWindow(1) || second.Ended(); }, 30000)) << second.Output();
  ASSERT_FALSE(second.Ended()) << second.Output();
  // Registered already: no copy made, nothing loaded.
  EXPECT_EQ(fs::last_write_time(copy), written);
  EXPECT_EQ(ReadFile("/proc/" + std::to_string(second.Pid()) + "/maps").find("libPicembed.so"), std::string::npos);
}

TEST_F(LudoraProgramTest, ASecondLobbyOfTheUserEndsAndTheFirstRunsOn) {
  Program& first = Start(kDocument);
  ASSERT_TRUE(WaitFor([&] { return HasMainWindow(0) || first.Ended(); }, 30000)) << first.Output();
  Program& second = Start(kDocument);
  ASSERT_TRUE(WaitFor([&] { return second.Ended(); }, 5000)) << second.Output();
  EXPECT_EQ(ExitCode(second.Status()), 0);
  EXPECT_FALSE(first.Ended());
  EXPECT_EQ(MainWindows(0).size(), 1u);
}

TEST_F(LudoraProgramTest, AConfiguredSkinWithoutSkinIniFallsBackAndWithoutEitherTheLobbyEndsSilently) {
  WriteFile(s_ + "/data/lobby/config.ini", "[Skin]\r\nPath=Lobby/Skins/NoSuchSkin/\r\n");
  Program& bare = Start(kDocument);
  ASSERT_TRUE(WaitFor([&] { return bare.Ended(); }, 20000)) << bare.Output();
  EXPECT_EQ(ExitCode(bare.Status()), 0);
  EXPECT_EQ(bare.Output().find("message box"), std::string::npos) << bare.Output();

  WriteFile(s_ + "/data/lobby/skin/skin1/skin.ini", ReadFile(bin_ + "/Lobby/Skins/Skin2/Skin.ini"));
  Program& fallback = Start(kDocument);
  ASSERT_TRUE(WaitFor([&] { return HasMainWindow(1) || fallback.Ended(); }, 30000)) << fallback.Output();
  EXPECT_FALSE(fallback.Ended()) << fallback.Output();
}

// The lobby beside an IM client: it signs in, tells the client with command 1
// which window is its own, and closes on the client's command 101.
TEST_F(LudoraProgramTest, TheLobbySignsInReportsItsWindowAndClosesOnTheClientsWord) {
  // The lobby finds windows of other programs in the folder of its run
  // directory: this process's window is listed there too.
  struct RunDir {
    explicit RunDir(const std::string& dir) {
      if (const char* v = std::getenv("XDG_RUNTIME_DIR")) saved = v, had = true;
      ::setenv("XDG_RUNTIME_DIR", dir.c_str(), 1);
    }
    ~RunDir() {
      if (had) ::setenv("XDG_RUNTIME_DIR", saved.c_str(), 1);
      else ::unsetenv("XDG_RUNTIME_DIR");
    }
    std::string saved;
    bool had = false;
  } runDir(s_ + "/run");
  const std::string cls = "LudoraTestImClient" + std::to_string(::getpid());
  ASSERT_NE(0, RegisterWindowClass(cls.c_str()));
  ImClientWindow im;
  ASSERT_TRUE(im.CreateEx(0, cls.c_str(), "im", WS_OVERLAPPED, CRect(0, 0, 100, 100), nullptr, 0));
  const uint64_t handle = static_cast<uint64_t>(reinterpret_cast<uintptr_t>(im.GetSafeHwnd()));
  std::string document = kDocument;
  document.replace(document.find("<HANDLE>1</HANDLE>"), 18, "<HANDLE>" + std::to_string(handle) + "</HANDLE>");

  Program& p = Start(document);
  ASSERT_TRUE(WaitFor([&] { return !im.documents.empty() || p.Ended(); }, 30000)) << p.Output();
  ASSERT_FALSE(p.Ended()) << p.Output();
  const auto frames = main_->FramesOf(MSG_CS_LOGIN);
  ASSERT_EQ(frames.size(), 1u);
  EXPECT_EQ(frames[0].bytes.size(), 80u);
  EXPECT_EQ(std::string(frames[0].bytes.begin() + 17, frames[0].bytes.begin() + 49), kDigest);

  CImMessage report;
  ASSERT_TRUE(report.ParseXml(im.documents[0].c_str()));
  EXPECT_EQ(report.m_nCommand, IMMSG_LOGIN_OK);
  const HWND lobby = reinterpret_cast<HWND>(static_cast<uintptr_t>(std::stoull(report.m_param)));
  // Asked across processes, a lobby still busy with its sign-in may not
  // answer within the kit's second: asked again until it does.
  EXPECT_TRUE(WaitFor([&] { return ::IsWindow(lobby) != FALSE; }, 20000));
  DWORD pid = 0;
  EXPECT_TRUE(WaitFor(
      [&] {
        ::GetWindowThreadProcessId(lobby, &pid);
        return pid != 0;
      },
      20000));
  EXPECT_EQ(static_cast<int>(pid), p.Pid());

  // A game host runs: the client's word closes the lobby all the same, with
  // no question.
  const std::string host = s_ + "/Jugaro";
  std::filesystem::copy_file("/bin/sleep", host);
  int hostPid = 0;
  ASSERT_TRUE(plat::StartProcess(host, {"60"}, &hostPid));
  struct Ender {
    int pid;
    ~Ender() {
      plat::TerminateProcess(pid);
      plat::WaitForProcess(pid, nullptr);
    }
  } ender{hostPid};
  // This one: a program of the same name elsewhere is no game host of the lobby's.
  ASSERT_TRUE(WaitFor([&] { return !plat::ProcessIdsOfProgram(host).empty(); }, 5000));

  const std::string close = CImMessage::BuildXml(IMMSG_CLOSE_LOBBY, 0, 0, "");
  COPYDATASTRUCT cds;
  cds.dwData = close.size() + 1;
  cds.cbData = static_cast<DWORD>(close.size() + 1);
  cds.lpData = const_cast<char*>(close.c_str());
  ::SendMessage(lobby, WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  ASSERT_TRUE(WaitFor([&] { return p.Ended(); }, 5000)) << p.Output();
  EXPECT_EQ(ExitCode(p.Status()), 0);
  im.DestroyWindow();
  EXPECT_TRUE(UnregisterClass(cls.c_str()));
}

// While the server keeps its answer the lobby shows its wait window, the
// skin's picture in size.
TEST_F(LudoraProgramTest, WhileTheServerIsSilentTheWaitWindowShows) {
  main_->SetUnanswered(MSG_CS_LOGIN);
  Program& p = Start(kDocument);
  WinDriverClient driver;
  ASSERT_TRUE(driver.Connect(s_ + "/run/driver0.ludora", 30000)) << p.Output();
  std::string wait;
  ASSERT_TRUE(WaitFor([&] {
    for (const windriver::Window& w : driver.List())
      if (w.id == 30274 && w.parent != "0") wait = w.parent;
    return !wait.empty() || p.Ended();
  }, 30000)) << p.Output();
  ASSERT_FALSE(wait.empty()) << p.Output();
  EXPECT_EQ(main_->FramesOf(MSG_CS_LOGIN).size(), 1u);
  const std::string png = s_ + "/wait.png";
  ASSERT_TRUE(driver.Render(wait, png));
  const QImage shown(QString::fromStdString(png));
  const QImage bk(QString::fromStdString(bin_ + "/Lobby/Skins/Skin2/LoadingBK.bmp"));
  ASSERT_FALSE(bk.isNull());
  EXPECT_EQ(shown.size(), bk.size());
  EXPECT_EQ(shown.pixel(bk.width() - 30, 30) & 0xFFFFFF, bk.pixel(bk.width() - 30, 30) & 0xFFFFFF);
  driver.Close();
}

// The lobby's crash handler in a program without extension in a folder with a
// dot: the dump lands in the data root under a name with the process id, the
// notice run tells the user, and the handler that was there before decides
// the end.
TEST_F(LudoraProgramTest, ACrashWritesTheDumpStartsTheNoticeAndChains) {
  fs::create_directories(s_ + "/a.b");
  const std::string child = s_ + "/a.b/lobbycrash";
  fs::copy_file(bin_ + "/ludora_crash_child", child);
  Program p(child, {"crash"},
            {"QT_QPA_PLATFORM=offscreen", "XDG_RUNTIME_DIR=" + s_ + "/run", "LD_LIBRARY_PATH=" + bin_,
             "TALVO_DATA_ROOT=" + s_ + "/a.b"},
            s_ + "/crash.log");
  ASSERT_TRUE(WaitFor([&] { return p.Ended(); }, 30000));
  EXPECT_EQ(ExitCode(p.Status()), 42) << ReadFile(s_ + "/crash.log");
  // Under the data root, named with the process id.
  const std::string dump = ReadFile(s_ + "/a.b/lobbycrash." + std::to_string(p.Pid()) + ".dmp");
  EXPECT_NE(dump.find("signal 11 SIGSEGV"), std::string::npos) << dump.substr(0, 400);
  EXPECT_NE(dump.find("threads 2\n"), std::string::npos) << dump.substr(0, 400);
  EXPECT_NE(dump.find(" crashed\n"), std::string::npos);
  EXPECT_NE(dump.find(" frozen\n"), std::string::npos);
  EXPECT_FALSE(fs::exists(s_ + "/a.dmp"));
  // The notice run shares the output; on the offscreen platform its box is
  // refused with a line that holds the text.
  EXPECT_TRUE(WaitFor([&] { return ReadFile(s_ + "/crash.log").find(std::string("message box without an answer: ") +
                                                                       "Xolvane") != std::string::npos; }, 30000))
      << ReadFile(s_ + "/crash.log");
  const std::string log = ReadFile(s_ + "/crash.log");
  EXPECT_NE(log.find("own handler\n"), std::string::npos);
  EXPECT_NE(log.find(std::string("Xolvane客户端发生问题！请联系客服寻求解决方法，联系电话") + LUDORA_HOTLINE),
            std::string::npos)
      << log;
}

}  // namespace
