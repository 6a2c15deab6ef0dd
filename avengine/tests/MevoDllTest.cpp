#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "avengine/session/MevoLibApi.h"
#include "platform/sys/Module.h"
#include "testing/common/WaitFor.h"

extern char** environ;

namespace {

TEST(MevoDll, LoadsByItsNameAndHandsOutOneManager) {
  HMODULE engine = LoadLibraryA("MevoDll.dll");
  ASSERT_NE(engine, nullptr) << plat::LastLoadError();
  auto get = reinterpret_cast<GetMevoSessionManagerFunc>(GetProcAddress(engine, "GetMevoSessionManager"));
  auto release = reinterpret_cast<FreeMevoSessionManagerFunc>(GetProcAddress(engine, "FreeMevoSessionManager"));
  ASSERT_NE(get, nullptr);
  ASSERT_NE(release, nullptr);
  // Nothing else of the engine can be looked up.
  EXPECT_EQ(GetProcAddress(engine, "_ZN4mevo14SessionManagerEv"), nullptr);
  EXPECT_EQ(GetProcAddress(engine, "_ZN4mevo18CreateRandomStringB5cxx11Ej"), nullptr);

  MevoLibApiImpl* manager = get();
  ASSERT_NE(manager, nullptr);
  EXPECT_EQ(get(), manager);
  AVServerAddress stun{"127.0.0.1", 3478}, relay{"127.0.0.1", 3479};
  // The pipeline is in the engine: initialisation finds its manager.
  EXPECT_EQ(manager->Initialize(&stun, &relay, nullptr, nullptr), 0);
  EXPECT_NE(release(), 0);
  EXPECT_EQ(release(), 0);
  EXPECT_TRUE(FreeLibrary(engine));
}

// Every defined symbol of the library's dynamic table, demangled.
std::vector<std::string> DynamicSymbols() {
  const std::string command = std::string("nm -D --defined-only -C '") + MEVODLL_FILE + "'";
  FILE* pipe = ::popen(command.c_str(), "r");
  std::vector<std::string> names;
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // "<address> <type> <name>"
    const size_t first = text.find(' ');
    const size_t second = first == std::string::npos ? first : text.find(' ', first + 1);
    if (second != std::string::npos) names.push_back(text.substr(second + 1));
  }
  ::pclose(pipe);
  return names;
}

TEST(MevoDll, DynamicTableHoldsOnlyTheExportsAndTheInterface) {
  const std::vector<std::string> names = DynamicSymbols();
  ASSERT_FALSE(names.empty());
  std::set<std::string> found;
  for (const std::string& name : names) {
    const bool allowed = name == "GetMevoSessionManager" || name == "FreeMevoSessionManager" ||
                         name.rfind("MevoLibApiImpl::", 0) == 0 || name == "vtable for MevoLibApiImpl" ||
                         name == "typeinfo for MevoLibApiImpl" || name == "typeinfo name for MevoLibApiImpl" ||
                         // A standard-library constant an unoptimised build emits as a GNU unique
                         // symbol, which stays global whatever the version script says.
                         name == "std::piecewise_construct";
    EXPECT_TRUE(allowed) << "exported: " << name;
    found.insert(name);
  }
  EXPECT_TRUE(found.count("GetMevoSessionManager"));
  EXPECT_TRUE(found.count("FreeMevoSessionManager"));
  EXPECT_TRUE(found.count("MevoLibApiImpl::MevoLibApiImpl()"));
  EXPECT_TRUE(found.count("MevoLibApiImpl::MevoLibApiImpl(MevoLibApiImpl const&)"));
  EXPECT_TRUE(found.count("MevoLibApiImpl::operator=(MevoLibApiImpl const&)"));
  EXPECT_TRUE(found.count("vtable for MevoLibApiImpl"));
}

// Runs the headless host with `input` on its standard input; returns its exit
// code (-1 when it did not end within the time-out) and its output lines.
int RunHost(const std::string& input, std::vector<std::string>& lines) {
  int in[2], out[2];
  if (::pipe(in) != 0 || ::pipe(out) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, in[1]);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::string program = MEVOHOST_PROGRAM;
  char* argv[] = {program.data(), nullptr};
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv, environ);
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  if (rc != 0) {
    ::close(in[1]);
    ::close(out[0]);
    return -1;
  }
  const ssize_t written = ::write(in[1], input.data(), input.size());
  ::close(in[1]);
  int status = 0;
  const bool ended = written == static_cast<ssize_t>(input.size()) &&
                     testing_support::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 20000);
  if (!ended) {
    ::kill(pid, SIGKILL);  // our own child, stuck
    ::waitpid(pid, &status, 0);
  }
  std::string text;
  char buf[512];
  ssize_t n;
  while ((n = ::read(out[0], buf, sizeof buf)) > 0) text.append(buf, static_cast<size_t>(n));
  ::close(out[0]);
  std::istringstream stream(text);
  std::string line;
  lines.clear();
  while (std::getline(stream, line)) lines.push_back(line);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST(MevoHost, DrivesTheEngineLineByLine) {
  std::vector<std::string> lines;
  const int code = RunHost(
      "get\n"
      "get\n"
      "free\n"
      "free\n"
      "get\n"
      "offer 5\n"
      "init 127.0.0.1 3478 127.0.0.1 3479\n"
      "offer 5 small\n"
      "bogus\n"
      "quit\n",
      lines);
  EXPECT_EQ(code, 0);
  // The offer's signals come on the engine's own thread, in between.
  std::erase_if(lines, [](const std::string& line) { return line.rfind("signal ", 0) == 0; });
  ASSERT_EQ(lines.size(), 9u) << ::testing::PrintToString(lines);
  ASSERT_EQ(lines[0].rfind("get 0x", 0), 0u) << lines[0];
  EXPECT_EQ(lines[1], lines[0]) << "one session manager";
  EXPECT_NE(lines[2], "free 0");
  EXPECT_EQ(lines[2].rfind("free ", 0), 0u);
  EXPECT_EQ(lines[3], "free 0");
  EXPECT_EQ(lines[4].rfind("get 0x", 0), 0u);
  EXPECT_EQ(lines[5], "offer false");
  EXPECT_EQ(lines[6], "init 0") << "the pipeline is in the engine";
  EXPECT_EQ(lines[7], "offer true");
  EXPECT_EQ(lines[8], "error unknown command bogus");
}

TEST(MevoHost, EndOfInputEndsItCleanly) {
  std::vector<std::string> lines;
  EXPECT_EQ(RunHost("get\n", lines), 0);
  ASSERT_EQ(lines.size(), 1u);
}

}  // namespace
