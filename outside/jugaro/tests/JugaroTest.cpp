// The game host as the lobby starts it: its arguments one per field, the
// desk state taken from the starter's unnamed mapping (its size checked),
// the module's CreateGameDesk given the exact bytes, and its exit codes.
#include <gtest/gtest.h>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "include/tavolex/GameHostHandOver.h"
#include "platform/sys/Process.h"
#include "testing/common/WaitFor.h"
#include "testing/deskhost/DeskState.h"
#include "testing/deskhost/HostStart.h"

using testing_support::WaitFor;

namespace {

// GetProcessExitCode reports this value while the process still runs, so ExitCode keeps waiting as
// long as it sees it. No exit code under test may be 259, or a finished host would look like a
// running one.
constexpr int kStillActive = 259;

// Gives an empty string for a file that cannot be opened, so a test may poll a log the host has
// not created yet.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The loop variable is unsigned so that a byte from 0x80 up cannot become a negative index. The
// byte 0xAF gives "af", the same lower-case form the test module writes.
std::string Hex(const std::string& bytes) {
  static const char digits[] = "0123456789abcdef";
  std::string out;
  for (unsigned char c : bytes) {
    out += digits[c >> 4];
    out += digits[c & 15];
  }
  return out;
}

// A host that does not end in time fails the expectation but not the whole test run: the last code
// seen is returned, which is -1 if none was ever reported.
int ExitCode(int pid) {
  int code = -1;
  EXPECT_TRUE(WaitFor([&] { return plat::GetProcessExitCode(pid, &code) && code != kStillActive; }));
  return code;
}

// The module's name as the game table gives it ("X.dll" for libX.so).
std::string ModuleName() {
  const std::filesystem::path file(JUGARO_TEST_MODULE);
  std::string stem = file.stem().string();
  // For example "/x/libDemo.so" has the stem "libDemo", loses "lib" and comes back as
  // "/x/Demo.dll".
  if (stem.rfind("lib", 0) == 0) stem = stem.substr(3);
  return (file.parent_path() / (stem + ".dll")).string();
}

class JugaroTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Each test gets a directory of its own name, emptied first, so that a module.out left by an
    // earlier run can neither satisfy nor spoil a check.
    dir_ = std::filesystem::current_path() / "jugaro_scratch" /
           ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::filesystem::remove_all(dir_);
    std::filesystem::create_directories(dir_);
    ::setenv("JUGARO_MODULE_OUT", (dir_ / "module.out").c_str(), 1);
  }
  void TearDown() override {
    // The variables live in the test process itself and would otherwise reach the hosts started by
    // later tests.
    for (const char* v : {"JUGARO_MODULE_OUT", "JUGARO_MODULE_REFUSE", "JUGARO_SCRIPT", "JUGARO_LOG"}) ::unsetenv(v);
  }
  static std::string State() {
    deskhost::DeskDescription d;
    d.roomName = "room";
    d.configPath = "Demo/Demo.ini";
    d.listenPort = 1;
    d.self.userId = 30001;
    d.chairs.resize(4);
    return deskhost::BuildDeskState(d);
  }
  std::filesystem::path dir_;
};

TEST(GameHostArguments, OneArgumentPerFieldInOrder) {
  tavolex::GameHostHandOver h;
  h.mapping = 7;
  h.size = 364;
  h.module = "Games/My Game/Demo.dll";
  h.lobbyPid = 4242;
  h.debug = true;
  const std::vector<std::string> args = tavolex::GameHostArguments(h);
  EXPECT_EQ(args, (std::vector<std::string>{"-h7", "-n364", "-sGames/My Game/Demo.dll", "-p4242", "-d"}));
  // Parsing the list just built shows that both directions agree on every field, not only on the
  // text of the arguments.
  tavolex::GameHostHandOver back;
  ASSERT_TRUE(tavolex::ParseGameHostArguments(args, &back));
  EXPECT_EQ(back.mapping, 7);
  EXPECT_EQ(back.size, 364);
  EXPECT_EQ(back.module, "Games/My Game/Demo.dll") << "a path with blanks stays whole";
  EXPECT_EQ(back.lobbyPid, 4242);
  EXPECT_TRUE(back.debug);
  h.debug = false;
  h.module.clear();
  // An empty module still takes its place as a bare "-s"; only "-d" is dropped when debug is off,
  // which leaves four arguments.
  EXPECT_EQ(tavolex::GameHostArguments(h).size(), 4u);
  // In order: the module argument is absent, the mapping is not a number, the size is negative,
  // and there are no arguments at all.
  const std::vector<std::vector<std::string>> bad = {
      {"-h7", "-n364", "-p4242"}, {"-hx", "-n1", "-s", "-p1"}, {"-h7", "-n-1", "-s", "-p1"}, {}};
  for (const auto& a : bad) EXPECT_FALSE(tavolex::ParseGameHostArguments(a, nullptr));
}

TEST_F(JugaroTest, TheModuleGetsTheStateAndEndsTheHost) {
  const std::string state = State();
  deskhost::HostStart host;
  ASSERT_TRUE(host.Start(JUGARO_PROGRAM, state, ModuleName()));
  // Waiting for the exit comes before reading the output: the module writes its file before it
  // asks the loop to quit, so after a normal end the file is complete.
  EXPECT_EQ(ExitCode(host.Pid()), 0);
  EXPECT_EQ(ReadFile(dir_ / "module.out"), std::to_string(state.size()) + " " + Hex(state));
}

TEST_F(JugaroTest, ExitCodesOfWhatCannotRun) {
  struct Case {
    const char* name;
    int announced;  // -1: the state's size
    std::string module;
    bool refuse;
    int code;
  };
  const std::string state = State();
  // Code 2 stands for a size that does not match, tried one byte too long and one too short, 3 for
  // a module that is unnamed or cannot be found, and 4 for a CreateGameDesk that returns 0.
  const Case cases[] = {
      {"a size that differs", static_cast<int>(state.size()) + 1, ModuleName(), false, 2},
      {"a size one short", static_cast<int>(state.size()) - 1, ModuleName(), false, 2},
      {"no module", -1, "", false, 3},
      {"a module that is not there", -1, (dir_ / "Missing.dll").string(), false, 3},
      {"a module that refuses", -1, ModuleName(), true, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Must be set before the host starts, since the module looks for it in its own environment. It
    // is removed after each case so that it affects that case alone.
    if (c.refuse) ::setenv("JUGARO_MODULE_REFUSE", "1", 1);
    deskhost::HostStart host;
    ASSERT_TRUE(host.Start(JUGARO_PROGRAM, state, c.module, false, c.announced));
    EXPECT_EQ(ExitCode(host.Pid()), c.code);
    ::unsetenv("JUGARO_MODULE_REFUSE");
  }
  // The refusing module returns before it opens the file, so its absence shows that in no case did
  // a module accept the state.
  EXPECT_FALSE(std::filesystem::exists(dir_ / "module.out"));
}

TEST_F(JugaroTest, TheHostEndsWithZeroWhenAskedToEnd) {
  // Test mode against a listener that never answers: the host waits.
  const int listener = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  // The port stays 0, so the system picks a free one at bind; getsockname then tells which, and
  // the desk state passes it on.
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t len = sizeof a;
  ASSERT_EQ(::bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  // The system completes connections to a listening socket by itself, so the host gets connected
  // although accept is never called here.
  ASSERT_EQ(::listen(listener, 1), 0);
  ASSERT_EQ(::getsockname(listener, reinterpret_cast<sockaddr*>(&a), &len), 0);
  deskhost::DeskDescription d;
  d.listenPort = ntohs(a.sin_port);
  d.chairs.resize(2);
  std::ofstream(dir_ / "script") << "";
  ::setenv("JUGARO_SCRIPT", (dir_ / "script").c_str(), 1);
  ::setenv("JUGARO_LOG", (dir_ / "log").c_str(), 1);
  deskhost::HostStart host;
  // An empty module name ended with code 3 in the cases above; here JUGARO_SCRIPT is set and the
  // host runs without a module.
  ASSERT_TRUE(host.Start(JUGARO_PROGRAM, deskhost::BuildDeskState(d), ""));
  // Ending the host before it has logged its connection would test its start-up instead of its
  // waiting state.
  ASSERT_TRUE(WaitFor([&] { return ReadFile(dir_ / "log").find("connected 1") != std::string::npos; }));
  ASSERT_TRUE(plat::EndProcess(host.Pid(), 10000));
  EXPECT_EQ(ExitCode(host.Pid()), 0) << "SIGTERM ends it with 0, long before the kill";
  ::close(listener);
}

}  // namespace
