// Two clients in two processes (canalyx_e2e_peer) take a channel to each
// other: signalling and NAT notices travel through a hub of the test (the
// IM session's stand-in) and the NAT-help double; the relay double stands by.
// Directly, and with the direct path blocked by the test (every announced and
// reported port points at a socket of the test that swallows what it gets),
// through the relay; then 1,000 datagrams each way, none lost or duplicated.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <map>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "libs/udpchannel/ChannelDatagram.h"
#include "testing/common/WaitFor.h"
#include "testing/nathelp/NatHelpDouble.h"
#include "testing/relayserver/RelayServerDouble.h"

extern char** environ;

namespace {

constexpr uint32_t kCaller = 1001, kCallee = 1002;
constexpr int kCount = 1000;

int BindLoopback(uint16_t port, uint16_t* bound) {
  const int fd = ::socket(AF_INET, SOCK_DGRAM, 0);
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

// Routes the clients' frames: IM messages to their addressee (with PORT
// rewritten while blocking), notices of the NAT-help double to theirs, and
// the results back to the test.
class Hub {
 public:
  explicit Hub(uint16_t blockPort) : m_blockPort(blockPort) {
    m_fd = BindLoopback(0, &m_port);
    m_thread = std::thread([this] { Loop(); });
  }
  ~Hub() {
    m_run = false;
    m_thread.join();
    ::close(m_fd);
  }
  uint16_t Port() const { return m_port; }

  void Send(uint32_t to, const std::string& frame) {
    sockaddr_in address;
    {
      std::lock_guard<std::mutex> g(m_lock);
      auto it = m_clients.find(to);
      if (it == m_clients.end()) return;
      address = it->second;
    }
    ::sendto(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&address), sizeof address);
  }
  void Notice(uint32_t to, const nathelp::Bytes& body) { Send(to, "N" + std::string(body.begin(), body.end())); }
  std::vector<std::string> Results(uint32_t uin) {
    std::lock_guard<std::mutex> g(m_lock);
    return m_results[uin];
  }
  size_t Registered() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_clients.size();
  }

 private:
  void Loop() {
    char buffer[4096];
    while (m_run) {
      pollfd p = {m_fd, POLLIN, 0};
      if (::poll(&p, 1, 20) != 1) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(m_fd, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &len);
      if (n < 5) continue;
      const uint32_t uin = channelwire::GetBE32(reinterpret_cast<uint8_t*>(buffer) + 1);
      std::string text(buffer + 5, static_cast<size_t>(n) - 5);
      if (buffer[0] == 'R') {
        std::lock_guard<std::mutex> g(m_lock);
        m_clients[uin] = from;
      } else if (buffer[0] == 'D') {
        std::lock_guard<std::mutex> g(m_lock);
        m_results[uin == kCaller || uin == kCallee ? uin : 0].push_back(text);
      } else if (buffer[0] == 'M') {
        uint32_t sender = 0;
        {
          std::lock_guard<std::mutex> g(m_lock);
          for (const auto& [u, a] : m_clients)
            if (a.sin_port == from.sin_port) sender = u;
        }
        if (m_blockPort != 0)
          text = std::regex_replace(text, std::regex("<PORT>[0-9]+</PORT>"),
                                    "<PORT>" + std::to_string(m_blockPort) + "</PORT>");
        uint8_t number[4];
        channelwire::PutBE32(number, sender);
        Send(uin, "M" + std::string(reinterpret_cast<char*>(number), 4) + text);
      }
    }
  }

  uint16_t m_blockPort;
  int m_fd = -1;
  uint16_t m_port = 0;
  std::atomic<bool> m_run{true};
  std::thread m_thread;
  std::mutex m_lock;
  std::map<uint32_t, sockaddr_in> m_clients;
  std::map<uint32_t, std::vector<std::string>> m_results;
};

pid_t SpawnPeer(uint32_t uin, uint32_t peer, const char* role, uint16_t hub, uint16_t nat) {
  const std::string program = CANALYX_E2E_PEER;
  const std::string args[] = {program, std::to_string(uin), std::to_string(peer), role,
                              std::to_string(hub), std::to_string(nat), std::to_string(kCount)};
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

void RunCall(bool blockDirect) {
  // Everything punched toward a blocked port lands here and is never answered.
  uint16_t blockPort = 0;
  int block = -1, blockNext = -1;
  for (int attempt = 0; blockDirect && attempt < 50 && blockNext < 0; ++attempt) {
    if (block >= 0) ::close(block);
    block = BindLoopback(0, &blockPort);
    blockNext = BindLoopback(static_cast<uint16_t>(blockPort + 1), nullptr);
  }
  if (blockDirect) {
    ASSERT_GE(blockNext, 0);
  }

  relayserver::RelayServerDouble relay;
  ASSERT_TRUE(relay.Start());
  nathelp::NatHelpDouble nat;
  ASSERT_TRUE(nat.Start());
  Hub hub(blockPort);
  nat.SetSink([&hub](uint32_t to, const nathelp::Bytes& body) { hub.Notice(to, body); });
  nat.SetRelay(0x7F000001, relay.Port());
  if (blockDirect) nat.SetReportedAddress(0x7F000001, blockPort);

  const pid_t callee = SpawnPeer(kCallee, kCaller, "callee", hub.Port(), nat.Port());
  ASSERT_GT(callee, 0);
  ASSERT_TRUE(testing_support::WaitFor([&] { return hub.Registered() == 1; }, 10000));
  const pid_t caller = SpawnPeer(kCaller, kCallee, "caller", hub.Port(), nat.Port());
  ASSERT_GT(caller, 0);

  const bool done = testing_support::WaitFor(
      [&] { return !hub.Results(kCaller).empty() && !hub.Results(kCallee).empty(); }, 60000);
  hub.Send(kCaller, "Q");
  hub.Send(kCallee, "Q");
  EXPECT_TRUE(testing_support::WaitFor(
      [&] { return hub.Results(kCaller).size() == 2 && hub.Results(kCallee).size() == 2; }, 10000));
  EXPECT_EQ(Reap(caller, 10000), 0);
  EXPECT_EQ(Reap(callee, 10000), 0);
  // What the doubles saw and how far the clients came, for a failure.
  std::string trace = "nat:";
  for (const auto& c : nat.Commands()) trace += " " + std::to_string(c[3]) + "/" + std::to_string(c[14]);
  trace += " relay:";
  const std::vector<uint8_t> commands = relay.Commands();
  for (size_t i = 0; i < commands.size() && i < 40; ++i) trace += " " + std::to_string(commands[i]);
  for (uint32_t uin : {kCaller, kCallee})
    for (const auto& r : hub.Results(uin)) trace += " [" + std::to_string(uin) + " " + r + "]";
  ASSERT_TRUE(done) << trace;

  const std::string path = blockDirect ? "relay" : "direct";
  const std::string expect = path + " received=1000 distinct=1000 stray=0";
  for (uint32_t uin : {kCaller, kCallee}) {
    const auto results = hub.Results(uin);
    ASSERT_EQ(results.size(), 2u) << uin;
    EXPECT_EQ(results[0], expect) << uin;
    EXPECT_EQ(results[1], "final received=1000") << uin;  // no late duplicate either
  }
  if (blockDirect) {
    EXPECT_EQ(relay.PairedSessions(), 1u);
    EXPECT_EQ(relay.Forwarded(), 2u * kCount);
    ::close(block);
    ::close(blockNext);
  } else {
    EXPECT_EQ(relay.Commands().size(), 0u);
  }
}

TEST(ChannelTwoProcesses, EstablishDirectlyAndExchangeAThousandDatagramsEachWay) { RunCall(false); }

TEST(ChannelTwoProcesses, DirectBlockedEstablishThroughTheRelayAndExchangeAThousandEachWay) { RunCall(true); }

}  // namespace
