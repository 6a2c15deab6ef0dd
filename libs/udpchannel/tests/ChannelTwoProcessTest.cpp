// Two clients in two processes (canalyx_e2e_peer), each logged in to the IM
// server double with its NAT-help port: their signalling documents travel as
// IM messages through the double and their NAT notices as the double's
// 0x0106 packets; the relay double stands by. One call goes from CALL through
// ACCEPT to DISCONNECT; others reach the channel directly and, with the direct
// path blocked by the test (every announced and reported port points at a
// socket of the test that swallows what it gets), through the relay, then
// exchange 1,000 datagrams each way, none lost or duplicated.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "libs/udpchannel/ChannelDatagram.h"
#include "testing/common/WaitFor.h"
#include "testing/imserver/ImServerNatHelp.h"
#include "testing/relayserver/RelayServerDouble.h"

extern char** environ;

namespace {

constexpr uint32_t kCaller = 1001, kCallee = 1002;
const char kCallerPassword[] = "caller-pw";
const char kCalleePassword[] = "callee-pw";
constexpr int kCount = 1000;

int BindLoopback(uint16_t port, uint16_t* bound) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  local.sin_port = htons(port);
  socklen_t len = sizeof local;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0) {
    ::close(fd);
    return -1;
  }
  ::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
  if (bound != nullptr) *bound = ntohs(local.sin_port);
  return fd;
}

// The test's side of the peers' control frames: what each peer reported, and
// the test's word to it.
class Control {
 public:
  Control() {
    m_fd = BindLoopback(0, &m_port);
    m_thread = std::thread([this] { Loop(); });
  }
  ~Control() {
    m_run = false;
    m_thread.join();
    ::close(m_fd);
  }
  uint16_t Port() const { return m_port; }

  void Send(uint32_t to, char word) {
    sockaddr_in address;
    {
      std::lock_guard<std::mutex> g(m_lock);
      auto it = m_peers.find(to);
      if (it == m_peers.end()) return;
      address = it->second;
    }
    ::sendto(m_fd, &word, 1, 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  // The texts of the reports of that kind from uin, in order.
  std::vector<std::string> Reports(uint32_t uin, char kind) {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> out;
    for (const auto& [k, text] : m_reports[uin])
      if (k == kind) out.push_back(text);
    return out;
  }
  bool Has(uint32_t uin, char kind) { return !Reports(uin, kind).empty(); }
  std::string Trace() {
    std::lock_guard<std::mutex> g(m_lock);
    std::string all;
    for (const auto& [uin, reports] : m_reports)
      for (const auto& [k, text] : reports) all += " [" + std::to_string(uin) + " " + k + " " + text + "]";
    return all;
  }

 private:
  void Loop() {
    char buffer[2048];
    while (m_run) {
      pollfd p = {m_fd, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 5) continue;
      const uint32_t uin = channelwire::GetBE32(reinterpret_cast<uint8_t*>(buffer) + 1);
      std::lock_guard<std::mutex> g(m_lock);
      m_peers[uin] = from;
      m_reports[uin].emplace_back(buffer[0], std::string(buffer + 5, static_cast<size_t>(n) - 5));
    }
  }

  int m_fd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_run{true};
  std::thread m_thread;
  std::mutex m_lock;
  std::map<uint32_t, sockaddr_in> m_peers;
  std::map<uint32_t, std::vector<std::pair<char, std::string>>> m_reports;
};

pid_t SpawnPeer(uint16_t server, uint32_t uin, const char* password, uint32_t peer, const char* role,
                uint16_t control, int count) {
  const std::string program = CANALYX_E2E_PEER;
  const std::string args[] = {program,
                              std::to_string(server),
                              std::to_string(uin),
                              password,
                              std::to_string(peer),
                              role,
                              std::to_string(control),
                              std::to_string(count)};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit status of `pid`, waiting at most `ms`; the child is ended when it overstays.
int Reap(pid_t pid, int ms) {
  int status = 0;
  if (testing_support::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms)) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

// Both peers as processes against one IM server double with its NAT-help
// port and a relay double; the callee logs in first, so the CALL finds it.
class TwoPeers : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(relay.Start());
    server.Im().AddAccount({kCaller, kCallerPassword, "caller"});
    server.Im().AddAccount({kCallee, kCalleePassword, "callee"});
    server.NatHelp().SetRelay(0x7F000001, relay.Port());
  }
  void TearDown() override {
    // A failed test leaves no process behind.
    if (caller > 0) Reap(caller, 0);
    if (callee > 0) Reap(callee, 0);
    if (block >= 0) ::close(block);
    if (blockNext >= 0) ::close(blockNext);
  }

  // Every PORT the clients announce, and every address the NAT-help port
  // reports, names a socket of the test that never answers.
  void BlockDirectPath() {
    uint16_t port = 0;
    for (int attempt = 0; attempt < 50 && blockNext < 0; ++attempt) {
      if (block >= 0) ::close(block);
      block = BindLoopback(0, &port);
      blockNext = BindLoopback(static_cast<uint16_t>(port + 1), nullptr);  // punching tries port + 1 too
    }
    ASSERT_GE(blockNext, 0);
    const std::string replacement = "<PORT>" + std::to_string(port) + "</PORT>";
    server.Im().SetMessageRewrite([replacement](const std::string& text) {
      return std::regex_replace(text, std::regex("<PORT>[0-9]+</PORT>"), replacement);
    });
    server.NatHelp().SetReportedAddress(0x7F000001, port);
  }

  void StartPeers(int count) {
    ASSERT_TRUE(server.Start());
    callee = SpawnPeer(server.Im().Port(), kCallee, kCalleePassword, kCaller, "callee", control.Port(), count);
    ASSERT_GT(callee, 0);
    ASSERT_TRUE(testing_support::WaitFor([&] { return control.Has(kCallee, 'R'); }, 15000)) << control.Trace();
    caller = SpawnPeer(server.Im().Port(), kCaller, kCallerPassword, kCallee, "caller", control.Port(), count);
    ASSERT_GT(caller, 0);
  }

  // Ends both peers; true when both exited with 0. Their last reports are in.
  bool EndPeers() {
    control.Send(kCaller, 'Q');
    control.Send(kCallee, 'Q');
    const int callerCode = Reap(caller, 15000), calleeCode = Reap(callee, 15000);
    caller = callee = -1;
    return callerCode == 0 && calleeCode == 0 &&
           testing_support::WaitFor([&] { return control.Has(kCaller, 'S') && control.Has(kCallee, 'S'); }, 5000);
  }

  // The texts of the type-9 messages uin sent through the IM double, in order.
  std::vector<std::string> MessagesFrom(uint32_t uin) {
    std::vector<std::string> texts;
    for (const imserver::Request& r : server.Im().Requests()) {
      if (r.uin != uin || r.command != imserver::kSendMsg || r.body.empty() || r.body[0] != 9) continue;
      texts.emplace_back(r.body.begin(), r.body.end());
    }
    return texts;
  }

  void ExchangeAThousandEachWay(bool throughRelay) {
    StartPeers(kCount);
    ASSERT_TRUE(testing_support::WaitFor([&] { return control.Has(kCaller, 'E') && control.Has(kCallee, 'E'); },
                                         30000))
        << control.Trace();
    control.Send(kCaller, 'T');
    control.Send(kCallee, 'T');
    const bool done = testing_support::WaitFor(
        [&] { return control.Has(kCaller, 'D') && control.Has(kCallee, 'D'); }, 60000);
    std::string trace = "nat:";
    for (const auto& c : server.NatHelp().Commands())
      trace += " " + std::to_string(c[3]) + "/" + std::to_string(c[14]);
    trace += " relay:";
    const std::vector<uint8_t> commands = relay.Commands();
    for (size_t i = 0; i < commands.size() && i < 40; ++i) trace += " " + std::to_string(commands[i]);
    ASSERT_TRUE(done) << trace << control.Trace();
    ASSERT_TRUE(EndPeers()) << control.Trace();

    const std::string expect =
        std::string(throughRelay ? "relay" : "direct") + " received=1000 distinct=1000 stray=0";
    for (uint32_t uin : {kCaller, kCallee}) {
      EXPECT_EQ(control.Reports(uin, 'D'), std::vector<std::string>{expect}) << uin;
      // No late duplicate either.
      const std::string end = control.Reports(uin, 'S').front();
      EXPECT_EQ(end.substr(end.find(" received=")), " received=1000") << uin;
    }
    // The NAT notices reached the clients through their IM sessions.
    EXPECT_GT(server.NoticesRouted(), 0u);
    if (throughRelay) {
      EXPECT_EQ(relay.PairedSessions(), 1u);
      EXPECT_EQ(relay.Forwarded(), 2u * kCount);
    } else {
      EXPECT_EQ(relay.Commands().size(), 0u);
    }
  }

  imserver::ImServerWithNatHelp server;
  relayserver::RelayServerDouble relay;
  Control control;
  pid_t caller = -1, callee = -1;
  int block = -1, blockNext = -1;
};

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

TEST_F(TwoPeers, CallAcceptAndDisconnectTravelAsImMessagesWithTheReportsInOrder) {
  StartPeers(0);
  ASSERT_TRUE(testing_support::WaitFor([&] { return control.Has(kCaller, 'E') && control.Has(kCallee, 'E'); },
                                       30000))
      << control.Trace();
  control.Send(kCaller, 'X');
  ASSERT_TRUE(testing_support::WaitFor([&] { return control.Has(kCallee, 'G'); }, 15000)) << control.Trace();
  ASSERT_TRUE(EndPeers()) << control.Trace();

  // The callee hears of the call, then of the path, then of the end; the
  // caller, having ended the channel itself, is not told of its end.
  EXPECT_EQ(control.Reports(kCallee, 'S'), std::vector<std::string>{"OnCall,OnEstablished,OnDisconnect received=0"});
  EXPECT_EQ(control.Reports(kCaller, 'S'), std::vector<std::string>{"OnAccept,OnEstablished received=0"});

  // Every document went through the IM double as a type-9 message.
  const std::vector<std::string> fromCaller = MessagesFrom(kCaller), fromCallee = MessagesFrom(kCallee);
  ASSERT_EQ(fromCaller.size(), 3u);
  EXPECT_TRUE(Contains(fromCaller[0], "<TYPE>CALL</TYPE>")) << fromCaller[0];
  EXPECT_TRUE(Contains(fromCaller[1], "<TYPE>CONNECT</TYPE>")) << fromCaller[1];
  EXPECT_TRUE(Contains(fromCaller[2], "<TYPE>Disconnect</TYPE>")) << fromCaller[2];
  ASSERT_EQ(fromCallee.size(), 1u);
  EXPECT_TRUE(Contains(fromCallee[0], "<TYPE>ACCEPT</TYPE>")) << fromCallee[0];
  EXPECT_GT(server.NoticesRouted(), 0u);
}

TEST_F(TwoPeers, EstablishDirectlyAndExchangeAThousandDatagramsEachWay) { ExchangeAThousandEachWay(false); }

TEST_F(TwoPeers, DirectBlockedEstablishThroughTheRelayAndExchangeAThousandEachWay) {
  BlockDirectPath();
  ExchangeAThousandEachWay(true);
}

}  // namespace
