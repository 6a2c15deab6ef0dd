// Two clients in two processes (talvo_ptpvideo_peer), contacts of each other
// on the IM server double: the caller calls for "SALLIVO" with AUTOLINK 1,
// the callee's endpoint answers by itself, and once the link is up each side's
// plug-in window registers its endpoint with the device manager, whose
// pattern camera and WAV-file microphone feed it; each window receives the
// other's pictures, decoded, in order, and audio levels. The caller's
// DISCONNECT ends the callee's link. Once directly, once with the direct path
// blocked, through the relay double.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include "libs/udpchannel/ChannelDatagram.h"
#include "platform/media/WavFile.h"
#include "testing/common/WaitFor.h"
#include "testing/imserver/ImServerNatHelp.h"
#include "testing/relayserver/RelayServerDouble.h"

extern char** environ;

namespace {

using testing_support::WaitFor;

constexpr uint32_t kCaller = 2001, kCallee = 2002;
const char kCallerPassword[] = "caller-pw";
const char kCalleePassword[] = "callee-pw";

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

// The test's side of the peers' control frames.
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
  std::vector<std::string> Reports(uint32_t uin, char kind) {
    std::lock_guard<std::mutex> g(m_lock);
    std::vector<std::string> out;
    for (const auto& [k, text] : m_reports[uin])
      if (k == kind) out.push_back(text);
    return out;
  }
  bool Has(uint32_t uin, char kind, const std::string& text = std::string()) {
    for (const std::string& r : Reports(uin, kind))
      if (text.empty() || r == text) return true;
    return false;
  }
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

// Three seconds of a 1 kHz tone, 16 kHz stereo 16-bit: the microphone.
void WriteTone(const std::string& path) {
  plat::media::PcmFormat format;
  format.channels = 2;
  format.rate = 16000;
  format.bits = 16;
  const int samples = 3 * 16000;
  std::vector<BYTE> bytes = plat::media::WavHeader(format, static_cast<uint32_t>(samples) * 4);
  for (int i = 0; i < samples; ++i) {
    const auto v = static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * 1000 * i / 16000.0));
    for (int c = 0; c < 2; ++c) {
      bytes.push_back(static_cast<BYTE>(v & 0xFF));
      bytes.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

pid_t SpawnPeer(uint16_t server, uint32_t uin, const char* password, uint32_t peer, const char* role,
                uint16_t control, const std::string& folder) {
  const std::string program = PTPVIDEO_PEER;
  const std::string args[] = {program, std::to_string(server), std::to_string(uin), password,
                              std::to_string(peer), role, std::to_string(control), folder};
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

int Reap(pid_t pid, int ms) {
  int status = 0;
  if (WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms)) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

class PtpVideoTwoProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/ptpvideo_XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    root = pattern;
    for (uint32_t uin : {kCaller, kCallee}) {
      const std::string folder = Folder(uin);
      std::filesystem::create_directories(folder);
      WriteTone(folder + "/in.wav");
    }
    ASSERT_TRUE(relay.Start());
    imserver::Account caller{kCaller, kCallerPassword, "caller"};
    caller.contacts = {kCallee};
    imserver::Account callee{kCallee, kCalleePassword, "callee"};
    callee.contacts = {kCaller};
    server.Im().AddAccount(caller);
    server.Im().AddAccount(callee);
    server.NatHelp().SetRelay(0x7F000001, relay.Port());
  }
  void TearDown() override {
    if (callerPid > 0) Reap(callerPid, 0);
    if (calleePid > 0) Reap(calleePid, 0);
    if (block >= 0) ::close(block);
    if (blockNext >= 0) ::close(blockNext);
    std::error_code ec;
    std::filesystem::remove_all(root, ec);
  }
  std::string Folder(uint32_t uin) const { return root + "/" + std::to_string(uin); }

  // Every announced port and every reported address names a socket of the
  // test that swallows what it gets.
  void BlockDirectPath() {
    uint16_t port = 0;
    for (int attempt = 0; attempt < 50 && blockNext < 0; ++attempt) {
      if (block >= 0) ::close(block);
      block = BindLoopback(0, &port);
      blockNext = BindLoopback(static_cast<uint16_t>(port + 1), nullptr);
    }
    ASSERT_GE(blockNext, 0);
    const std::string replacement = "<PORT>" + std::to_string(port) + "</PORT>";
    server.Im().SetMessageRewrite([replacement](const std::string& text) {
      return std::regex_replace(text, std::regex("<PORT>[0-9]+</PORT>"), replacement);
    });
    server.NatHelp().SetReportedAddress(0x7F000001, port);
  }

  void RunCall(bool throughRelay) {
    ASSERT_TRUE(server.Start());
    calleePid = SpawnPeer(server.Im().Port(), kCallee, kCalleePassword, kCaller, "callee", control.Port(),
                          Folder(kCallee));
    ASSERT_GT(calleePid, 0);
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCallee, 'R'); }, 20000)) << control.Trace();
    callerPid = SpawnPeer(server.Im().Port(), kCaller, kCallerPassword, kCallee, "caller", control.Port(),
                          Folder(kCaller));
    ASSERT_GT(callerPid, 0);

    // The callee answered by itself, both links came up.
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCallee, 'C', "1"); }, 20000)) << control.Trace();
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCaller, 'C', "5") && control.Has(kCallee, 'C', "5"); }, 40000))
        << control.Trace();
    // Pictures and sound both ways.
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCaller, 'F') && control.Has(kCallee, 'F'); }, 40000))
        << control.Trace();
    control.Send(kCaller, 'X');
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCallee, 'C', "6"); }, 20000)) << control.Trace();
    control.Send(kCaller, 'Q');
    control.Send(kCallee, 'Q');
    EXPECT_EQ(Reap(callerPid, 20000), 0);
    EXPECT_EQ(Reap(calleePid, 20000), 0);
    callerPid = calleePid = -1;
    ASSERT_TRUE(WaitFor([&] { return control.Has(kCaller, 'S') && control.Has(kCallee, 'S'); }, 5000))
        << control.Trace();

    if (std::getenv("PTP_TRACE")) std::fprintf(stderr, "%s\n", control.Trace().c_str());
    for (uint32_t uin : {kCaller, kCallee}) {
      SCOPED_TRACE(uin);
      const std::string summary = control.Reports(uin, 'S').front();
      std::smatch m;
      ASSERT_TRUE(std::regex_search(summary, m,
                                    std::regex("frames=([0-9]+) levels=1 outOfOrder=0 wrongSize=0")))
          << summary;
      EXPECT_GE(std::stoi(m[1].str()), 20) << summary;
    }
    // The callee heard of the answer, the link and its end; the relay's
    // progress texts come as code 8 in between.
    std::string calleeCodes = control.Reports(kCallee, 'S').front();
    calleeCodes = calleeCodes.substr(6, calleeCodes.find(' ') - 6);
    EXPECT_EQ(std::regex_replace(calleeCodes, std::regex(",8"), ""), "1,5,6") << calleeCodes;
    if (throughRelay) {
      EXPECT_EQ(relay.PairedSessions(), 1u);
      EXPECT_GT(relay.Forwarded(), 40u);
    } else {
      EXPECT_EQ(relay.Commands().size(), 0u);
    }
  }

  std::string root;
  imserver::ImServerWithNatHelp server;
  relayserver::RelayServerDouble relay;
  Control control;
  pid_t callerPid = -1, calleePid = -1;
  int block = -1, blockNext = -1;
};

TEST_F(PtpVideoTwoProcess, AContactsAutomaticCallCarriesPicturesAndSoundBothWaysDirectly) { RunCall(false); }

TEST_F(PtpVideoTwoProcess, WithTheDirectPathBlockedTheCallGoesThroughTheRelay) {
  BlockDirectPath();
  RunCall(true);
}

}  // namespace
