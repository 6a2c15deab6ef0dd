// Two engines in two host processes set up a peer-to-peer media session on
// loopback: the test carries their signals as a game server would, coturn
// answers their STUN ports, and the relay double inside this process relays
// (and, in the second run, impairs) what goes through it. What reaches each
// side is read back from its played sound files and its channel window.
#include <arpa/inet.h>
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QImage>
#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/ToneWav.h"
#include "testing/common/WaitFor.h"
#include "testing/stunrelay/Coturn.h"
#include "testing/stunrelay/RelayServerDouble.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;
using testing_support::WaitFor;

constexpr uint32_t kUinA = 1001;
constexpr uint32_t kUinB = 1002;
constexpr const char* kArea = "peer_session";
constexpr size_t kWavHeader = 44;

// Two instrumented engines coding and decoding in real time on a shared
// machine fall behind: under the address sanitizer fewer pictures a second
// are asked for and a short pause of the picture is allowed; and when the
// sound device is starved so long that the player's queue passes its limit,
// the player's flow control drops blocks until the queue is short again
// (about 50 frames a time), which the sound account then allows twice.
#if defined(__SANITIZE_ADDRESS__)
constexpr int kMinShots = 40;              // of 100 asked for in 10 s
constexpr size_t kMinPictureNumbers = 20;  // 2 pictures a second
constexpr int kMaxIdleSamples = 3;
constexpr double kFlowControlAllowance = 120.0;
#else
constexpr int kMinShots = 80;
constexpr size_t kMinPictureNumbers = 45;  // 5 pictures a second, less a few
constexpr int kMaxIdleSamples = 0;
constexpr double kFlowControlAllowance = 0.0;
#endif
constexpr double kFrameSlack = 3.0;

// ---------------------------------------------------------------------------
// The signal packet, read field by field as the wire has it.

struct CandidateSeen {
  std::string protocol, name, username, password;
  uint32_t address = 0;  // host order
  uint16_t port = 0;
  int32_t preference = 0;
  uint32_t generation = 0;
  size_t size = 0;
  bool ok = false;
};

std::string AddressText(uint32_t hostOrder) {
  in_addr a{};
  a.s_addr = htonl(hostOrder);
  char text[INET_ADDRSTRLEN] = {};
  inet_ntop(AF_INET, &a, text, sizeof text);
  return text;
}

CandidateSeen ReadCandidate(const std::string& b) {
  CandidateSeen c;
  c.size = b.size();
  size_t at = 2;
  auto u16 = [&](size_t p) {
    return static_cast<unsigned>(static_cast<unsigned char>(b[p]) << 8 | static_cast<unsigned char>(b[p + 1]));
  };
  auto u32 = [&](size_t p) { return static_cast<uint32_t>(u16(p)) << 16 | u16(p + 2); };
  auto text = [&](std::string& out) {
    if (at + 2 > b.size()) return false;
    const unsigned count = u16(at);
    if (count == 0 || at + 2 + count > b.size() || b[at + 2 + count - 1] != '\0') return false;
    out.assign(b, at + 2, count - 1);
    at += 2 + count;
    return true;
  };
  if (!text(c.protocol) || !text(c.name) || !text(c.username) || !text(c.password)) return c;
  if (at + 14 > b.size()) return c;
  c.address = u32(at);
  c.port = static_cast<uint16_t>(u16(at + 4));
  c.preference = static_cast<int32_t>(u32(at + 6));
  c.generation = u32(at + 10);
  c.ok = true;
  return c;
}

bool Unhex(const std::string& hex, std::string& out) {
  if (hex.size() % 2) return false;
  out.clear();
  for (size_t i = 0; i < hex.size(); i += 2) {
    char* end = nullptr;
    const std::string two = hex.substr(i, 2);
    const long v = std::strtol(two.c_str(), &end, 16);
    if (*end) return false;
    out += static_cast<char>(v);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Sound files.

// 10 s of a loud tone; the capture plays it in a loop.
void WriteTone(const fs::path& path, double hz) { testing_support::WriteTone(path, hz, 10, 20000.0); }

struct Played {
  int number = 0;     // N of out-N.wav, 0 for none
  unsigned rate = 0;  // frames a second
  unsigned blockAlign = 0;
  std::string pcm;
};

// The newest out-N.wav of a folder (the stream opened last).
Played NewestPlayed(const fs::path& dir) {
  Played best;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(dir, ec)) {
    const std::string name = entry.path().filename().string();
    int n = 0;
    if (std::sscanf(name.c_str(), "out-%d.wav", &n) != 1 || n <= best.number) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    if (all.size() < kWavHeader) continue;
    auto le = [&](size_t at, int bytes) {
      unsigned v = 0;
      for (int i = bytes - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(all[at + i]);
      return v;
    };
    best.number = n;
    best.rate = le(24, 4);
    best.blockAlign = le(32, 2);
    best.pcm = all.substr(kWavHeader);
  }
  return best;
}

// Sign changes of the first channel in the last second.
int CrossingsOfLastSecond(const Played& p) {
  if (!p.rate || p.blockAlign < 2) return -1;
  const size_t frames = p.pcm.size() / p.blockAlign;
  if (frames < p.rate) return -1;
  int crossings = 0;
  bool last = false;
  for (size_t i = frames - p.rate; i < frames; ++i) {
    int16_t v = 0;
    std::memcpy(&v, &p.pcm[i * p.blockAlign], 2);
    const bool negative = v < 0;
    if (i > frames - p.rate && negative != last) ++crossings;
    last = negative;
  }
  return crossings;
}

// ---------------------------------------------------------------------------
// The channel window's picture: the camera pattern's eight bars and the
// frame number as sixteen 8 x 8 squares along the top.

struct Picture {
  bool loaded = false;
  bool barsMatch = false;
  int worstBar = 0;
  bool squaresClean = false;
  int number = -1;
};

Picture ReadPicture(const std::string& file) {
  Picture p;
  QImage image(QString::fromStdString(file));
  if (image.isNull() || image.width() < 320 || image.height() < 240) return p;
  p.loaded = true;
  static const int kBars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                                  {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  const int y = image.height() / 2;
  p.worstBar = 0;
  for (int bar = 0; bar < 8; ++bar) {
    const QRgb c = image.pixel(bar * 40 + 20, y);
    p.worstBar = std::max({p.worstBar, std::abs(qRed(c) - kBars[bar][0]), std::abs(qGreen(c) - kBars[bar][1]),
                           std::abs(qBlue(c) - kBars[bar][2])});
  }
  p.barsMatch = p.worstBar <= 24;
  p.squaresClean = true;
  int number = 0;
  for (int bit = 0; bit < 16; ++bit) {
    int sum = 0;
    for (int dy = 2; dy < 6; ++dy)
      for (int dx = 2; dx < 6; ++dx) sum += qGray(image.pixel(bit * 8 + dx, dy));
    const int gray = sum / 16;
    if (gray > 40 && gray < 215) p.squaresClean = false;
    number = number << 1 | (gray >= 128 ? 1 : 0);
  }
  p.number = number;
  return p;
}

// ---------------------------------------------------------------------------
// One mevohost process.

class Host {
 public:
  Host(std::string name, const std::vector<std::string>& extraEnv) : m_name(std::move(name)) {
    int in[2], out[2];
    if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) return;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, in[0], STDIN_FILENO);
    posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
    std::vector<std::string> env;
    for (char** e = environ; *e; ++e) env.emplace_back(*e);
    env.insert(env.end(), extraEnv.begin(), extraEnv.end());
    std::vector<char*> envp;
    for (std::string& e : env) envp.push_back(e.data());
    envp.push_back(nullptr);
    std::string program = MEVOHOST_PROGRAM;
    char* argv[] = {program.data(), nullptr};
    if (::posix_spawn(&m_pid, program.c_str(), &actions, nullptr, argv, envp.data()) != 0) m_pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    ::close(in[0]);
    ::close(out[1]);
    m_in = in[1];
    m_out = out[0];
    ::fcntl(m_out, F_SETFL, ::fcntl(m_out, F_GETFL) | O_NONBLOCK);
  }
  ~Host() {
    if (m_pid > 0) {
      if (m_in >= 0) Send("quit");
      CloseInput();
      if (!WaitExit(10000)) {
        ::kill(m_pid, SIGKILL);  // our own child, stuck
        int status = 0;
        ::waitpid(m_pid, &status, 0);
      }
    }
    if (m_in >= 0) ::close(m_in);
    if (m_out >= 0) ::close(m_out);
  }
  Host(const Host&) = delete;
  Host& operator=(const Host&) = delete;

  bool Started() const { return m_pid > 0; }
  const std::string& Name() const { return m_name; }
  void Send(const std::string& line) {
    const std::string text = line + "\n";
    if (m_in < 0 || ::write(m_in, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
      ADD_FAILURE() << m_name << ": cannot write " << line;
  }
  void CloseInput() {
    if (m_in >= 0) ::close(m_in);
    m_in = -1;
  }
  // New whole lines since the last call.
  std::vector<std::string> Poll() {
    char buf[8192];
    ssize_t n;
    while ((n = ::read(m_out, buf, sizeof buf)) > 0) m_partial.append(buf, static_cast<size_t>(n));
    std::vector<std::string> fresh;
    size_t at;
    while ((at = m_partial.find('\n')) != std::string::npos) {
      fresh.push_back(m_partial.substr(0, at));
      m_partial.erase(0, at + 1);
    }
    for (const std::string& line : fresh)
      if (line.rfind("signal ", 0) != 0 || line.rfind("signal true", 0) == 0 || line.rfind("signal false", 0) == 0)
        m_answers.push_back(line);
    return fresh;
  }
  // Answers (every line but the signals it sends) in order.
  const std::vector<std::string>& Answers() const { return m_answers; }
  bool Saw(const std::string& line) const {
    return std::find(m_answers.begin(), m_answers.end(), line) != m_answers.end();
  }
  // Waits for its exit; the exit status is kept.
  bool WaitExit(int ms) {
    if (m_pid <= 0) return true;
    const bool ended = WaitFor([&] { return ::waitpid(m_pid, &m_status, WNOHANG) == m_pid; }, ms);
    if (ended) m_pid = -1;
    return ended;
  }
  int ExitCode() const { return WIFEXITED(m_status) ? WEXITSTATUS(m_status) : -1; }

 private:
  std::string m_name;
  pid_t m_pid = -1;
  int m_status = -1;
  int m_in = -1;
  int m_out = -1;
  std::string m_partial;
  std::vector<std::string> m_answers;
};

// ---------------------------------------------------------------------------

struct SignalSent {
  bool fromA = false;
  bool carried = false;
  CandidateSeen candidate;
  std::string hex;
};

class PeerSession : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {}

  void SetUp() override {
    ASSERT_TRUE(stunrelay::CoturnServer::Installed()) << "coturn is missing: run scripts/install-deps";
    const std::string name = ::testing::UnitTest::GetInstance()->current_test_info()->name();
    dir = fs::path(testing_support::ArtefactFolder(kArea)) / name;
    ASSERT_FALSE(dir.empty());
    fs::remove_all(dir);
    for (const char* d : {"a/sound", "a/data", "a/registry", "b/sound", "b/data", "b/registry"})
      fs::create_directories(dir / d);
    WriteTone(dir / "a/sound/in.wav", 1000.0);
    WriteTone(dir / "b/sound/in.wav", 700.0);
    std::string error;
    ASSERT_TRUE(coturn.Start(&error)) << error;
    coturnPid = coturn.Pid();
    ASSERT_TRUE(relay.Start("127.0.0.1", 0));
    signalLog.open(dir / "signals.log");
  }

  void TearDown() override {
    // Whatever the test left running ends first; the double goes after both
    // processes have ended, coturn last.
    a.reset();
    b.reset();
    WriteRelayRecord();
    relay.Stop();
    { std::ofstream(dir / "turnserver.log") << coturn.Log(); }
    coturn.Stop();
    if (coturnPid > 0) {
      errno = 0;
      EXPECT_EQ(::kill(coturnPid, 0), -1) << "turnserver " << coturnPid << " is still there";
      EXPECT_EQ(errno, ESRCH);
    }
  }

  std::vector<std::string> Env(const char* side, const char* ip) {
    const fs::path root = dir / side;
    return {std::string("TALVO_ADAPTERS=eth0=") + ip + "/127.0.0.254",
            "TALVO_SOUND=wav:" + (root / "sound").string(),
            "TALVO_CAMERA=pattern",
            "TALVO_DATA_ROOT=" + (root / "data").string(),
            "TALVO_REGISTRY_ROOT=" + (root / "registry").string(),
            "QT_QPA_PLATFORM=offscreen"};
  }

  // Both processes started and initialised, capture running on both.
  void StartBoth() {
    a = std::make_unique<Host>("A", Env("a", "127.0.0.2"));
    b = std::make_unique<Host>("B", Env("b", "127.0.0.3"));
    ASSERT_TRUE(a->Started() && b->Started());
    const std::string init =
        "init 127.0.0.1 " + std::to_string(coturn.Port()) + " 127.0.0.1 " + std::to_string(relay.Port());
    for (Host* h : {a.get(), b.get()}) {
      ASSERT_EQ(Ask(*h, init, "init "), "init 0") << h->Name();
      ASSERT_EQ(Ask(*h, "startvideo 0", "startvideo "), "startvideo true") << h->Name();
      ASSERT_EQ(Ask(*h, "startaudio", "startaudio "), "startaudio true") << h->Name();
    }
  }

  // Carries the signals both ways, in the order printed, less the dropped
  // protocols; every packet is logged.
  void Pump() {
    for (bool fromA : {true, false}) {
      Host* from = fromA ? a.get() : b.get();
      Host* to = fromA ? b.get() : a.get();
      if (!from) continue;
      const std::string prefix = "signal " + std::to_string(fromA ? kUinB : kUinA) + " ";
      for (const std::string& line : from->Poll()) {
        if (line.rfind(prefix, 0) != 0) continue;
        SignalSent s;
        s.fromA = fromA;
        s.hex = line.substr(prefix.size());
        std::string bytes;
        if (Unhex(s.hex, bytes)) s.candidate = ReadCandidate(bytes);
        s.carried = !dropped.count(s.candidate.protocol);
        if (s.carried && to) to->Send("signal " + std::to_string(fromA ? kUinA : kUinB) + " " + s.hex);
        signalLog << (fromA ? "A->B " : "B->A ") << (s.carried ? "carried " : "dropped ") << s.candidate.protocol << " "
                  << AddressText(s.candidate.address) << ":" << s.candidate.port << " pref " << s.candidate.preference
                  << " gen " << s.candidate.generation << " " << s.candidate.size << " bytes " << s.hex << std::endl;
        carriedLog.push_back(s);
      }
    }
  }

  bool Until(const std::function<bool()>& cond, int ms) {
    return WaitFor(
        [&] {
          Pump();
          return cond();
        },
        ms);
  }
  // Pumps for `ms`.
  void Pass(int ms) {
    const auto end = Clock::now() + std::chrono::milliseconds(ms);
    Until([&] { return Clock::now() >= end; }, ms + 1000);
  }

  // Sends one command and returns its answer (the first new answer line
  // starting with `prefix`); empty after 10 s without one.
  std::string Ask(Host& h, const std::string& command, const std::string& prefix) {
    const size_t before = h.Answers().size();
    h.Send(command);
    std::string answer;
    Until(
        [&] {
          for (size_t i = before; i < h.Answers().size(); ++i)
            if (h.Answers()[i].rfind(prefix, 0) == 0) {
              answer = h.Answers()[i];
              return true;
            }
          return false;
        },
        10000);
    return answer;
  }

  Picture Shot(Host& h, uint32_t uin, const std::string& file) {
    const std::string path = (dir / file).string();
    if (Ask(h, "png " + std::to_string(uin) + " " + path, "png ") != "png true") return Picture();
    return ReadPicture(path);
  }

  bool Idle(Host& h, uint32_t uin) { return Ask(h, "idle " + std::to_string(uin), "idle ") != "idle false"; }

  std::vector<SignalSent> SignalsFrom(bool fromA) const {
    std::vector<SignalSent> out;
    for (const SignalSent& s : carriedLog)
      if (s.fromA == fromA) out.push_back(s);
    return out;
  }

  // The window shot every 100 ms for `ms` from its first picture; the frame
  // numbers read, and whether every shot showed the bars.
  struct Watch {
    std::vector<int> numbers;
    int shots = 0;
    int barsMissed = 0;
    int worstBar = 0;
    bool decreased = false;
  };

  void WriteRelayRecord() {
    std::ofstream out(dir / "relay-record.log");
    const auto records = relay.Records();
    if (records.empty()) return;
    const auto t0 = records.front().at;
    for (const auto& r : records) {
      out << std::chrono::duration_cast<std::chrono::milliseconds>(r.at - t0).count() << " "
          << (r.direction == stunrelay::RelayDirection::kToAllocator ? "to-allocator" : "from-allocator") << " "
          << (r.fate == stunrelay::RelayFate::kForwarded ? "forwarded"
              : r.fate == stunrelay::RelayFate::kDropped ? "dropped"
              : r.fate == stunrelay::RelayFate::kHeld    ? "held"
                                                         : "duplicated")
          << " " << r.payload.size();
      if (r.media)
        out << " kind " << int(r.kind) << " seq " << r.sequence << " frag " << int(r.fragment) << "/"
            << int(r.fragmentCount);
      out << "\n";
    }
  }

  // Stops everything as a host does and checks both exit cleanly.
  void EndBoth() {
    for (Host* h : {a.get(), b.get()}) {
      const uint32_t peer = h == a.get() ? kUinB : kUinA;
      EXPECT_EQ(Ask(*h, "stopvideo", "stopvideo "), "stopvideo true") << h->Name();
      EXPECT_NE(Ask(*h, "stopaudio", "stopaudio "), "") << h->Name();
      EXPECT_EQ(Ask(*h, "close " + std::to_string(peer), "close"), "close") << h->Name();
      EXPECT_NE(Ask(*h, "free", "free "), "") << h->Name();
      h->Send("quit");
      h->CloseInput();
    }
    for (Host* h : {a.get(), b.get()}) {
      EXPECT_TRUE(h->WaitExit(5000)) << h->Name() << " did not end within 5 s";
      EXPECT_EQ(h->ExitCode(), 0) << h->Name();
    }
  }

  // Shots of `h`'s window of `uin` every 100 ms for `ms`, from the first one
  // that shows the pattern.
  Watch WatchWindow(Host& h, uint32_t uin, const std::string& tag, int ms) {
    Watch w;
    Picture first;
    Until(
        [&] {
          first = Shot(h, uin, tag + "-first.png");
          return first.loaded && first.barsMatch && first.squaresClean;
        },
        20000);
    if (!first.barsMatch) return w;
    const auto start = Clock::now();
    auto next = start;
    int last = -1;
    int index = 0;
    while (Clock::now() - start < std::chrono::milliseconds(ms)) {
      Until([&] { return Clock::now() >= next; }, 1000);
      next += std::chrono::milliseconds(100);
      char name[64];
      std::snprintf(name, sizeof name, "%s-%03d.png", tag.c_str(), index++);
      const Picture p = Shot(h, uin, name);
      ++w.shots;
      w.worstBar = std::max(w.worstBar, p.worstBar);
      if (!p.barsMatch) ++w.barsMissed;
      if (p.squaresClean) {
        if (p.number < last) w.decreased = true;
        last = std::max(last, p.number);
        w.numbers.push_back(p.number);
      }
      // Every tenth shot is kept to look at, not a hundred files.
      if (index % 10 != 1) fs::remove(dir / name);
    }
    return w;
  }

  fs::path dir;
  stunrelay::CoturnServer coturn;
  pid_t coturnPid = -1;
  stunrelay::RelayServerDouble relay;
  std::unique_ptr<Host> a, b;
  std::set<std::string> dropped;
  std::vector<SignalSent> carriedLog;
  std::ofstream signalLog;
};

bool IsLoopback(uint32_t address) { return (address >> 24) == 127; }

TEST_F(PeerSession, DirectRoadCarriesBothWaysAndAChannelCanBeMadeAgain) {
  StartBoth();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Ask(*a, "offer " + std::to_string(kUinB), "offer "), "offer true");
  ASSERT_TRUE(Until([&] { return b->Saw("signal false create true"); }, 10000))
      << ::testing::PrintToString(b->Answers());

  // Both sides' pictures for 10 s, shot every 100 ms; the sound meanwhile.
  const Watch atB = WatchWindow(*b, kUinA, "b-window", 10000);
  const Watch atA = WatchWindow(*a, kUinB, "a-window", 10000);
  for (const auto& [side, w] : {std::pair{"B", &atB}, std::pair{"A", &atA}}) {
    SCOPED_TRACE(side);
    EXPECT_GE(w->shots, kMinShots);
    EXPECT_EQ(w->barsMissed, 0) << "worst bar difference " << w->worstBar;
    EXPECT_FALSE(w->decreased);
    EXPECT_GE(std::set<int>(w->numbers.begin(), w->numbers.end()).size(), kMinPictureNumbers);
  }
  const Played atBSound = NewestPlayed(dir / "b/sound");
  const Played atASound = NewestPlayed(dir / "a/sound");
  EXPECT_NEAR(CrossingsOfLastSecond(atBSound), 2000, 100) << "A's 1 kHz tone at B";
  EXPECT_NEAR(CrossingsOfLastSecond(atASound), 1400, 70) << "B's 700 Hz tone at A";

  // The carriedLog: the local and the STUN-learnt candidate from both, the
  // relayed one from the offerer only.
  std::set<uint16_t> relayedPorts;
  for (const auto& seen : relay.Allocates()) relayedPorts.insert(relay.RelayedPortFor(seen.fromPort));
  for (bool fromA : {true, false}) {
    SCOPED_TRACE(fromA ? "from A" : "from B");
    const std::vector<SignalSent> sent = SignalsFrom(fromA);
    const uint32_t own = fromA ? 0x7F000002u : 0x7F000003u;
    std::map<std::string, std::vector<CandidateSeen>> byProtocol;
    for (const SignalSent& s : sent) {
      ASSERT_TRUE(s.candidate.ok) << s.hex;
      EXPECT_TRUE(IsLoopback(s.candidate.address)) << AddressText(s.candidate.address);
      byProtocol[s.candidate.protocol].push_back(s.candidate);
    }
    ASSERT_FALSE(byProtocol["udp"].empty());
    ASSERT_FALSE(byProtocol["stunudp"].empty());
    const CandidateSeen& local = byProtocol["udp"].front();
    const CandidateSeen& stun = byProtocol["stunudp"].front();
    EXPECT_EQ(local.address, own);
    EXPECT_EQ(stun.address, own) << "coturn answered with the address it saw";
    EXPECT_NE(stun.port, local.port);
    EXPECT_EQ(stun.size, 70u);
    EXPECT_EQ(local.preference, fromA ? 11 : 10);
    EXPECT_EQ(stun.preference, fromA ? 10 : 9);
    if (fromA) {
      ASSERT_EQ(byProtocol["relayudp"].size(), 1u);
      const CandidateSeen& relayed = byProtocol["relayudp"].front();
      EXPECT_EQ(relayed.preference, 9);
      EXPECT_EQ(relayed.address, 0x7F000001u);
      EXPECT_TRUE(relayedPorts.count(relayed.port)) << relayed.port;
    } else {
      EXPECT_TRUE(byProtocol["relayudp"].empty());
    }
    for (const auto& [protocol, list] : byProtocol)
      EXPECT_TRUE(protocol == "udp" || protocol == "stunudp" || protocol == "relayudp") << protocol;
  }
  // The direct road was taken: no media went through the relay.
  for (const auto& r : relay.Records()) EXPECT_FALSE(r.media) << "kind " << int(r.kind) << " seq " << r.sequence;

  // A closes the channel: B's picture goes idle within 2 s.
  uint32_t firstGeneration = 0;
  for (const SignalSent& s : SignalsFrom(true)) firstGeneration = s.candidate.generation;
  EXPECT_EQ(Ask(*a, "close " + std::to_string(kUinB), "close"), "close");
  EXPECT_TRUE(Until([&] { return Idle(*b, kUinA); }, 2000)) << "B's window of A is still showing pictures";

  // A offers again: a new generation, which B's old session does not take;
  // the host makes the channel again and the new stream carries A's tone.
  const size_t signalsBefore = carriedLog.size();
  const size_t answersBefore = b->Answers().size();
  const int streamBefore = NewestPlayed(dir / "b/sound").number;
  ASSERT_EQ(Ask(*a, "offer " + std::to_string(kUinB), "offer "), "offer true");
  ASSERT_TRUE(Until(
      [&] {
        for (size_t i = answersBefore; i < b->Answers().size(); ++i)
          if (b->Answers()[i].rfind("signal ", 0) == 0) return true;
        return false;
      },
      10000));
  std::string firstAnswer;
  for (size_t i = answersBefore; i < b->Answers().size() && firstAnswer.empty(); ++i)
    if (b->Answers()[i].rfind("signal ", 0) == 0) firstAnswer = b->Answers()[i];
  EXPECT_EQ(firstAnswer, "signal false create true");
  ASSERT_GT(carriedLog.size(), signalsBefore);
  EXPECT_TRUE(carriedLog[signalsBefore].fromA);
  EXPECT_NE(carriedLog[signalsBefore].candidate.generation, firstGeneration);
  Played again;
  EXPECT_TRUE(Until(
      [&] {
        again = NewestPlayed(dir / "b/sound");
        return again.number > streamBefore && std::abs(CrossingsOfLastSecond(again) - 2000) <= 100;
      },
      10000))
      << "stream " << again.number << " after " << streamBefore << ", crossings " << CrossingsOfLastSecond(again);

  EndBoth();
}

// Sequence numbers as a run from the first one seen: 16-bit numbers made
// continuous by their distance from the previous one.
std::vector<long> Unwrapped(const std::vector<uint16_t>& sequence) {
  std::vector<long> out;
  long value = 0;
  for (size_t i = 0; i < sequence.size(); ++i) {
    if (i == 0) {
      value = sequence[0];
    } else {
      value += static_cast<int16_t>(static_cast<uint16_t>(sequence[i] - sequence[i - 1]));
    }
    out.push_back(value);
  }
  return out;
}

// The numbers missing between the lowest and the highest of a set.
std::vector<long> Gaps(const std::set<long>& numbers) {
  std::vector<long> gaps;
  if (numbers.empty()) return gaps;
  for (long n = *numbers.begin(); n <= *numbers.rbegin(); ++n)
    if (!numbers.count(n)) gaps.push_back(n);
  return gaps;
}

// How long after a key frame arrived its picture may take to show.
constexpr int kSettleMs = 600;

// The spans in which the receiver's picture stands on a lost video frame:
// from the arrival at the double of a frame that did not get through whole,
// to the arrival of the next key frame that did.
std::vector<std::pair<Clock::time_point, Clock::time_point>> DamagedSpans(
    const std::vector<stunrelay::RelayRecord>& records, stunrelay::RelayDirection direction) {
  struct Frame {
    Clock::time_point first, last;
    std::set<int> fragments;
    int count = 0;
    bool key = false;
    bool lost = false;
  };
  std::map<uint16_t, Frame> frames;
  std::vector<uint16_t> order;
  for (const auto& r : records) {
    if (!r.media || r.kind != 3 || r.direction != direction) continue;
    auto [it, fresh] = frames.try_emplace(r.sequence);
    Frame& f = it->second;
    if (fresh) {
      f.first = r.at;
      order.push_back(r.sequence);
    }
    f.last = r.at;
    f.count = r.fragmentCount;
    if (r.payload.size() > 11 && (static_cast<unsigned char>(r.payload[11]) & 1)) f.key = true;
    if (r.fate == stunrelay::RelayFate::kDropped) {
      f.lost = true;
    } else {
      f.fragments.insert(r.fragment);
    }
  }
  std::vector<std::pair<Clock::time_point, Clock::time_point>> spans;
  bool damaged = false;
  Clock::time_point since;
  for (uint16_t sequence : order) {
    const Frame& f = frames[sequence];
    const bool whole = !f.lost && static_cast<int>(f.fragments.size()) == f.count;
    if (!whole && !damaged) {
      damaged = true;
      since = f.first;
    } else if (whole && f.key && damaged) {
      damaged = false;
      spans.emplace_back(since, f.last);
    }
  }
  if (damaged) spans.emplace_back(since, Clock::time_point::max() - std::chrono::hours(1));
  return spans;
}

TEST_F(PeerSession, RelayAloneCarriesTheMediaThroughLossAndReordering) {
  // Only the relayed candidate is carried, so every datagram between the two
  // goes through the double, which loses 5 % and holds back another 10 % by
  // 40 ms (less than the 90 ms the audio play-out keeps), both ways.
  dropped = {"udp", "stunudp"};
  stunrelay::RelayImpairments impair;
  impair.loss = 0.05;
  impair.holdFraction = 0.10 / 0.95;  // of those not lost: 10 % of all
  impair.holdMs = 40;
  impair.seed = 20261214;
  std::cout << "relay impairment seed " << impair.seed << std::endl;
  RecordProperty("impairment_seed", std::to_string(impair.seed));
  relay.SetImpairments(impair);

  StartBoth();
  ASSERT_FALSE(HasFatalFailure());
  ASSERT_EQ(Ask(*a, "offer " + std::to_string(kUinB), "offer "), "offer true");
  ASSERT_TRUE(Until([&] { return b->Saw("signal false create true"); }, 10000))
      << ::testing::PrintToString(b->Answers());

  Picture first;
  ASSERT_TRUE(Until(
      [&] {
        first = Shot(*b, kUinA, "b-relay-first.png");
        return first.barsMatch;
      },
      20000))
      << "no picture at B through the relay";

  // 30 s under impairment, then 6 s without, sampled every 250 ms.
  struct Sample {
    Clock::time_point at;
    Picture picture;
  };
  std::vector<Sample> shots;
  int idleSamples = 0;
  const auto start = Clock::now();
  auto next = start;
  bool impaired = true;
  while (Clock::now() - start < std::chrono::seconds(36)) {
    if (impaired && Clock::now() - start >= std::chrono::seconds(30)) {
      relay.SetImpairments(stunrelay::RelayImpairments{});
      impaired = false;
    }
    Until([&] { return Clock::now() >= next; }, 1000);
    next += std::chrono::milliseconds(250);
    if (Idle(*b, kUinA)) ++idleSamples;
    char name[64];
    std::snprintf(name, sizeof name, "b-relay-%03zu.png", shots.size());
    shots.push_back({Clock::now(), Shot(*b, kUinA, name)});
    if (shots.size() % 20 != 1) fs::remove(dir / name);
  }
  EXPECT_LE(idleSamples, kMaxIdleSamples) << "of " << shots.size() << " samples";

  // A picture decoded on top of a lost one may show old squares cleanly (the
  // player ignores a gap and plays the next frame on the reference it has),
  // so order is asked only of the shots that stand on an intact stream.
  const auto damaged = DamagedSpans(relay.Records(), stunrelay::RelayDirection::kFromAllocator);
  std::ofstream sampleLog(dir / "b-relay-samples.log");
  for (const auto& [from, to] : damaged)
    sampleLog << "damaged " << std::chrono::duration_cast<std::chrono::milliseconds>(from - start).count() << " to "
              << std::chrono::duration_cast<std::chrono::milliseconds>(to - start).count() << "\n";
  int last = -1, trusted = 0;
  for (const Sample& shot : shots) {
    const bool intact = std::none_of(damaged.begin(), damaged.end(), [&](const auto& span) {
      return shot.at >= span.first && shot.at <= span.second + std::chrono::milliseconds(kSettleMs);
    });
    sampleLog << std::chrono::duration_cast<std::chrono::milliseconds>(shot.at - start).count() << " number "
              << shot.picture.number << (shot.picture.squaresClean ? " clean" : " unclear") << " bars "
              << shot.picture.worstBar << (intact ? " intact" : " damaged") << "\n";
    if (!intact || !shot.picture.squaresClean) continue;
    ++trusted;
    EXPECT_GE(shot.picture.number, last)
        << "at " << std::chrono::duration_cast<std::chrono::milliseconds>(shot.at - start).count() << " ms";
    last = std::max(last, shot.picture.number);
  }
  EXPECT_GE(trusted, 10) << "shots on an intact stream with clean squares";

  // Both sides offered their own addresses; none of them was carried.
  for (bool fromA : {true, false}) {
    std::set<std::string> held, carried;
    for (const SignalSent& sent : SignalsFrom(fromA)) (sent.carried ? carried : held).insert(sent.candidate.protocol);
    EXPECT_EQ(held, (std::set<std::string>{"stunudp", "udp"})) << (fromA ? "from A" : "from B");
    EXPECT_EQ(carried, fromA ? std::set<std::string>{"relayudp"} : std::set<std::string>{});
  }
  const Picture end = Shot(*b, kUinA, "b-relay-end.png");
  EXPECT_TRUE(end.barsMatch) << "worst bar difference " << end.worstBar;
  EXPECT_TRUE(end.squaresClean);

  // Both stop capturing; the played files stop growing.
  for (Host* h : {a.get(), b.get()}) {
    EXPECT_EQ(Ask(*h, "stopaudio", "stopaudio "), "stopaudio 0") << h->Name();
    EXPECT_EQ(Ask(*h, "stopvideo", "stopvideo "), "stopvideo true") << h->Name();
  }
  size_t lastSizes = 0;
  auto steadySince = Clock::now();
  EXPECT_TRUE(Until(
      [&] {
        const size_t sizes = NewestPlayed(dir / "a/sound").pcm.size() + NewestPlayed(dir / "b/sound").pcm.size();
        if (sizes != lastSizes) {
          lastSizes = sizes;
          steadySince = Clock::now();
        }
        return Clock::now() - steadySince >= std::chrono::milliseconds(500);
      },
      10000));

  // What the double saw, per direction and kind.
  const auto records = relay.Records();
  std::ofstream accounts(dir / "audio-accounting.log");
  for (auto direction : {stunrelay::RelayDirection::kFromAllocator, stunrelay::RelayDirection::kToAllocator}) {
    const bool toB = direction == stunrelay::RelayDirection::kFromAllocator;
    SCOPED_TRACE(toB ? "A to B" : "B to A");
    for (uint8_t kind : {uint8_t{2}, uint8_t{3}}) {
      SCOPED_TRACE(kind == 2 ? "audio" : "video");
      std::vector<uint16_t> arrived;
      std::vector<bool> delivered;
      for (const auto& r : records)
        if (r.media && r.direction == direction && r.kind == kind) {
          arrived.push_back(r.sequence);
          delivered.push_back(r.fate != stunrelay::RelayFate::kDropped);
        }
      ASSERT_GT(arrived.size(), 100u) << "media through the relay";
      const std::vector<long> numbers = Unwrapped(arrived);
      const std::set<long> all(numbers.begin(), numbers.end());
      // No gap in what reached the double: the sender kept its connection.
      EXPECT_EQ(Gaps(all), std::vector<long>{});
      if (kind != 2) continue;
      std::set<long> got;
      for (size_t i = 0; i < numbers.size(); ++i)
        if (delivered[i]) got.insert(numbers[i]);
      long isolated = 0;
      for (long n : Gaps(got))
        if (got.count(n - 1) && got.count(n + 1)) ++isolated;
      const Played played = NewestPlayed(dir / (toB ? "b/sound" : "a/sound"));
      ASSERT_GT(played.rate, 0u);
      const double frameBytes = played.rate * played.blockAlign * 0.030;
      const double frames = played.pcm.size() / frameBytes;
      const double expected = static_cast<double>(got.size()) + isolated - 3;
      accounts << (toB ? "to B: " : "to A: ") << all.size() << " arrived, " << got.size() << " delivered, " << isolated
               << " isolated gaps; played " << frames << " frames, expected " << expected << std::endl;
      EXPECT_LE(frames, expected + kFrameSlack);
      EXPECT_GE(frames, expected - kFrameSlack - kFlowControlAllowance)
          << got.size() << " delivered, " << isolated << " isolated gaps, " << all.size() - got.size()
          << " lost at the double";
    }
  }

  for (Host* h : {a.get(), b.get()}) {
    const uint32_t peer = h == a.get() ? kUinB : kUinA;
    EXPECT_EQ(Ask(*h, "close " + std::to_string(peer), "close"), "close") << h->Name();
    EXPECT_NE(Ask(*h, "free", "free "), "") << h->Name();
    h->Send("quit");
    h->CloseInput();
  }
  for (Host* h : {a.get(), b.get()}) {
    EXPECT_TRUE(h->WaitExit(5000)) << h->Name() << " did not end within 5 s";
    EXPECT_EQ(h->ExitCode(), 0) << h->Name();
  }
}

}  // namespace
