/*
 * Tests the engine as other programs meet it: as a loaded library, through its symbol table, and
 * inside a headless host program run as a child process. The library tests look up the two
 * exported functions and list the dynamic symbols. The host tests write commands to the child's
 * standard input and compare the lines it prints. The last test runs two hosts at once, passes the
 * signals each prints on to the other, and judges what arrives by B's sound file and saved window
 * images.
 */
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <fcntl.h>

#include <QImage>
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "avengine/session/MevoLibApi.h"
#include "platform/sys/Module.h"
#include "testing/common/ToneWav.h"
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
  // Calls to get are not counted: after two of them a single release below ends the manager, and
  // the second release finds nothing and returns 0. The library is unloaded last, since the
  // function pointers lead into it.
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
  // An empty list stands for failure; the caller asserts that it is not empty.
  if (!pipe) return names;
  char line[1024];
  while (std::fgets(line, sizeof line, pipe)) {
    std::string text(line);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
    // "<address> <type> <name>"
    const size_t first = text.find(' ');
    // Only the first two spaces separate fields, because demangled names may hold spaces:
    // "0000000000001234 V vtable for MevoLibApiImpl" yields "vtable for MevoLibApiImpl".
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
    // rfind with position 0 is a prefix test, which admits every member of the interface class.
    // The loop catches symbols that should not be there; the counts after it catch those that are
    // missing.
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
  // The child must not keep the parent's ends: holding in[1] itself, it would never see the end of
  // its input. For the same reason the parent closes its copy of out[1] after the spawn, or its
  // read loop would never end.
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
  // The whole input is written before anything is read, and output is read only after the child
  // has ended, so each must fit into its pipe's buffer.
  const ssize_t written = ::write(in[1], input.data(), input.size());
  ::close(in[1]);
  int status = 0;
  // WNOHANG makes waitpid return 0 while the child runs and its pid once it is reaped, with status
  // filled in. A short write skips the wait, and the child is killed.
  const bool ended = written == static_cast<ssize_t>(input.size()) &&
                     testing_support::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 60000);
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
  // Ten commands give nine lines, because quit prints nothing. The offer before init is refused,
  // and the third get shows that a manager can be had again after free.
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
  // No quit here: RunHost closes the pipe after the input, and that alone has to end the host with
  // code 0.
  EXPECT_EQ(RunHost("get\n", lines), 0);
  ASSERT_EQ(lines.size(), 1u);
}

namespace two_hosts {

namespace fs = std::filesystem;

constexpr uint32_t kUinA = 1;
constexpr uint32_t kUinB = 2;

// One mevohost with its own environment; lines are read as they come.
class HostProcess {
 public:
  HostProcess(const std::string& name, const std::vector<std::string>& extraEnv) : m_name(name) {
    int in[2], out[2];
    if (::pipe(in) != 0 || ::pipe(out) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, in[1]);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    // These pointers lead into the strings of env, so env must be complete before they are taken
    // and must not change until the spawn.
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = MEVOHOST_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    const int rc = ::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    // A failed spawn leaves the pid unspecified; -1 keeps Started false and the destructor from
    // waiting. The pipe ends are stored even then, for the destructor to close. Reading is made
    // non-blocking next, so that Poll returns at once when nothing is there.
    if (rc != 0) m_pid = -1;
    ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
  }
  // Asks the host to quit, then closes its input. A host that has not ended within ten seconds is
  // killed, and either way it is reaped.
  ~HostProcess() {
    Send("quit");
    if (m_in >= 0) ::close(m_in);
    int status = 0;
    if (m_pid > 0 && !testing_support::WaitFor([&] { return ::waitpid(m_pid, &status, WNOHANG) == m_pid; }, 10000)) {
      ::kill(m_pid, SIGKILL);  // our own child, stuck
      ::waitpid(m_pid, &status, 0);
    }
    if (m_out >= 0) ::close(m_out);
  }
  bool Started() const { return m_pid > 0; }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (m_in >= 0 && ::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
      ADD_FAILURE() << m_name << ": cannot write " << line;
    }
  }
  // Reads what is there; new whole lines go to `lines`.
  std::vector<std::string> Poll() {
    // Fresh lines are handed out once. Relay is the only caller, because signals polled elsewhere
    // would not reach the other host.
    char buf[4096];
    ssize_t n;
    while ((n = ::read(m_out, buf, sizeof buf)) > 0) m_partial.append(buf, static_cast<size_t>(n));
    std::vector<std::string> fresh;
    size_t at;
    // An unfinished line waits in m_partial: "offer tr" now and "ue" with its newline at the next
    // call give one line, "offer true".
    while ((at = m_partial.find('\n')) != std::string::npos) {
      fresh.push_back(m_partial.substr(0, at));
      m_partial.erase(0, at + 1);
    }
    m_lines.insert(m_lines.end(), fresh.begin(), fresh.end());
    return fresh;
  }
  // Searches the whole history, so an answer seen earlier matches again; callers that repeat a
  // command also compare the number of lines.
  bool Saw(const std::string& line) const {
    return std::find(m_lines.begin(), m_lines.end(), line) != m_lines.end();
  }
  const std::vector<std::string>& Lines() const { return m_lines; }

 private:
  std::string m_name;
  pid_t m_pid = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_partial;
  std::vector<std::string> m_lines;
};

using testing_support::LargestPlayed;
using testing_support::WriteTone;
using testing_support::ZeroCrossingsOfLastSecond;

class TwoHosts : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps parallel runs apart, and leftovers under the same name are cleared
    // first. The pictures go to pngDir, which TearDown does not remove.
    root = fs::path(::testing::TempDir()) / ("mevo_two_hosts_" + std::to_string(::getpid()));
    fs::remove_all(root);
    for (const char* d : {"a", "b", "reg-a", "reg-b"}) fs::create_directories(root / d);
    WriteTone(root / "a" / "in.wav");
    pngDir = fs::path(MEVODLL_PNG_DIR);
    fs::create_directories(pngDir);
  }
  void TearDown() override { fs::remove_all(root); }

  // Gives each host its own adapter address, sound folder and registry root, so that the two do
  // not mix on one machine. The offscreen platform lets Qt draw without a display.
  std::vector<std::string> Env(const char* adapter, const char* dir, const char* reg) {
    return {std::string("TALVO_ADAPTERS=eth0=") + adapter + "/127.0.0.1", "TALVO_SOUND=wav:" + (root / dir).string(),
            "TALVO_CAMERA=pattern", "TALVO_REGISTRY_ROOT=" + (root / reg).string(), "QT_QPA_PLATFORM=offscreen"};
  }

  // Carries the signals each host prints to the other until `done`.
  bool Relay(HostProcess& a, HostProcess& b, const std::function<bool()>& done, int timeoutMs) {
    // The number changes from recipient to sender on the way: A's "signal 2 X" reaches B as
    // "signal 1 X". Both prefixes are nine characters long, hence substr(9). `done` is asked after
    // the new lines of both hosts have been recorded.
    return testing_support::WaitFor(
        [&] {
          for (const std::string& line : a.Poll()) {
            if (line.rfind("signal 2 ", 0) == 0) b.Send("signal 1 " + line.substr(9));
          }
          for (const std::string& line : b.Poll()) {
            if (line.rfind("signal 1 ", 0) == 0) a.Send("signal 2 " + line.substr(9));
          }
          return done();
        },
        timeoutMs);
  }

  // B's window as a PNG under the build folder, read back.
  QImage Shot(HostProcess& a, HostProcess& b, const std::string& name) {
    const std::string file = (pngDir / name).string();
    // Without this a picture from an earlier call could be read back. If no new one is written,
    // the result is a null image, which the callers check for.
    fs::remove(file);
    const size_t before = b.Lines().size();
    b.Send("png 1 " + file);
    Relay(a, b, [&] { return b.Lines().size() > before && b.Saw("png true"); }, 5000);
    return QImage(QString::fromStdString(file));
  }

  // Whether B's played sound comes to a stop: its length holds through a
  // quiet window of relaying (what was already on its way plays out first),
  // tried until `timeoutMs` has passed. A sound that goes on never passes.
  bool BStopsGrowing(HostProcess& a, HostProcess& b, int timeoutMs) {
    return Relay(a, b, [&] {
      const size_t before = LargestPlayed(root / "b").size();
      // The condition is never true, so this relays for the full 300 ms before the size is
      // compared.
      Relay(a, b, [] { return false; }, 300);
      return LargestPlayed(root / "b").size() == before;
    }, timeoutMs);
  }
  bool BGrows(HostProcess& a, HostProcess& b, int timeoutMs) {
    const size_t before = LargestPlayed(root / "b").size();
    return Relay(a, b, [&] { return LargestPlayed(root / "b").size() > before + 8000; }, timeoutMs);
  }

  fs::path root;
  fs::path pngDir;
};

// Tolerance around (0, 128, 255): red 0 to 15, green 113 to 143, blue 240 to 255.
bool IsBlue(QRgb c) { return qRed(c) < 16 && std::abs(qGreen(c) - 128) < 16 && qBlue(c) > 239; }

TEST_F(TwoHosts, PlayersHearAndSeeEachOtherAndMutesStopTheSound) {
  // Both hosts are locals, so they have ended before TearDown deletes the folders they use.
  HostProcess a("A", Env("127.0.0.2", "a", "reg-a"));
  HostProcess b("B", Env("127.0.0.3", "b", "reg-b"));
  ASSERT_TRUE(a.Started() && b.Started());
  a.Send("init - 0 - 0");
  b.Send("init - 0 - 0");
  a.Send("startaudio");
  a.Send("offer 2");
  ASSERT_TRUE(Relay(a, b, [&] { return a.Saw("offer true") && b.Saw("signal false create true"); }, 10000))
      << ::testing::PrintToString(a.Lines()) << ::testing::PrintToString(b.Lines());
  EXPECT_TRUE(a.Saw("startaudio true"));
  // The tone arrives: B's speaker file grows; B's window shows its own
  // picture of the idle player.
  ASSERT_TRUE(BGrows(a, b, 15000)) << ::testing::PrintToString(b.Lines());
  // A second after the channel was made without a picture it is idle.
  QImage idle;
  EXPECT_TRUE(Relay(a, b, [&] {
    idle = Shot(a, b, "two_hosts_idle.png");
    return !idle.isNull() && IsBlue(idle.pixel(idle.width() / 2, idle.height() / 2));
  }, 10000)) << ::testing::PrintToString(b.Lines());
  EXPECT_TRUE(std::any_of(b.Lines().begin(), b.Lines().end(),
                          [](const std::string& line) { return line.rfind("draw 1 0 0 ", 0) == 0; }));

  a.Send("startvideo");
  ASSERT_TRUE(Relay(a, b, [&] { return a.Saw("startvideo true"); }, 5000));
  QImage bars;
  EXPECT_TRUE(Relay(a, b, [&] {
    // The sender's first pictures may be black, before the camera's come.
    bars = Shot(a, b, "two_hosts_bars.png");
    return !bars.isNull() && qGray(bars.pixel(bars.width() / 16, bars.height() / 2)) > 200;
  }, 10000));
  if (!bars.isNull()) {
    // The pattern's first bar is white, its last black.
    const int y = bars.height() / 2;
    EXPECT_GT(qGray(bars.pixel(bars.width() / 16, y)), 200);
    EXPECT_LT(qGray(bars.pixel(bars.width() - bars.width() / 16, y)), 40);
  }
  ASSERT_TRUE(BGrows(a, b, 15000));
  const int crossings = ZeroCrossingsOfLastSecond(LargestPlayed(root / "b"));
  // A tone crosses zero twice a cycle, so 2000 crossings in a second are 1000 Hz; the tolerance
  // admits 950 to 1050 Hz.
  EXPECT_NEAR(crossings, 2000, 100);

  // A's muted microphone: B's sound stops, its pictures go on.
  a.Send("mutemic 1");
  EXPECT_TRUE(BStopsGrowing(a, b, 15000));
  const size_t lines = b.Lines().size();
  b.Send("idle 1");
  // Waits for either answer, so that a wrong one ends the wait at once and the check below
  // decides. Not idle means that pictures still arrive while the sound is muted.
  Relay(a, b, [&] { return b.Lines().size() > lines && (b.Saw("idle false") || b.Saw("idle true")); }, 3000);
  EXPECT_TRUE(b.Saw("idle false"));
  a.Send("mutemic 0");
  // Sound must flow again before the channel is muted, otherwise the next stop would prove
  // nothing.
  EXPECT_TRUE(BGrows(a, b, 15000));
  // B's muted channel: the same.
  b.Send("mutechan 1 1");
  EXPECT_TRUE(BStopsGrowing(a, b, 15000));
  EXPECT_TRUE(b.Saw("mutechan 0"));
}

}  // namespace two_hosts

}  // namespace
