// Test equipment shared by the two-process tests of the peer-to-peer media
// links: the peers' control frames (each 'K' uin [text]) to and from the
// test, the microphone file, the pattern camera's frame number, and spawning
// and reaping the peer programs.
#pragma once

#include <arpa/inet.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <map>
#include <mutex>
#include <numbers>
#include <string>
#include <thread>
#include <vector>

#include "libs/udpchannel/ChannelDatagram.h"
#include "platform/media/WavFile.h"
#include "testing/common/WaitFor.h"

extern char** environ;

namespace peermedia {

inline int BindLoopback(uint16_t port, uint16_t* bound) {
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

// The peer's side: reports to the test's control port.
class Reporter {
 public:
  Reporter(uint32_t uin, uint16_t controlPort) : m_uin(uin) {
    m_fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK, 0);
    m_to.sin_family = AF_INET;
    m_to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    m_to.sin_port = htons(controlPort);
  }
  ~Reporter() { ::close(m_fd); }
  void Report(char kind, const std::string& text = std::string()) {
    std::string frame(1, kind);
    uint8_t number[4];
    channelwire::PutBE32(number, m_uin);
    frame.append(reinterpret_cast<char*>(number), 4);
    frame += text;
    ::sendto(m_fd, frame.data(), frame.size(), 0, reinterpret_cast<sockaddr*>(&m_to), sizeof m_to);
  }
  // The test's word, 0 when none waits.
  char Word() {
    char buffer[64];
    const ssize_t n = ::recv(m_fd, buffer, sizeof buffer, 0);
    return n >= 1 ? buffer[0] : 0;
  }

 private:
  uint32_t m_uin;
  int m_fd = -1;
  sockaddr_in m_to{};
};

// The test's side: what each peer reported, and the test's word to it.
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

// `seconds` of a tone of `hertz`, 16 kHz stereo 16-bit, with a faint hiss
// as a microphone has: a microphone's file. Without the hiss a tone whose
// period is a whole number of samples (1,000 Hz is 16) keeps the speech
// coder's pitch predictor locked, and a decoder that joins the stream late
// (every call drops its first packets) never settles and plays noise.
inline void WriteTone(const std::string& path, int seconds, double hertz) {
  plat::media::PcmFormat format;
  format.channels = 2;
  format.rate = 16000;
  format.bits = 16;
  const int samples = seconds * 16000;
  std::vector<BYTE> bytes = plat::media::WavHeader(format, static_cast<uint32_t>(samples) * 4);
  uint32_t hiss = 20261215;
  for (int i = 0; i < samples; ++i) {
    hiss = hiss * 1664525u + 1013904223u;
    const int noise = static_cast<int>(hiss >> 16) % 801 - 400;
    const auto v =
        static_cast<int16_t>(10000 * std::sin(2 * std::numbers::pi * hertz * i / 16000.0) + noise);
    for (int c = 0; c < 2; ++c) {
      bytes.push_back(static_cast<BYTE>(v & 0xFF));
      bytes.push_back(static_cast<BYTE>((v >> 8) & 0xFF));
    }
  }
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The pattern camera's number: its sixteen squares along the top edge, most
// significant bit first, of a bottom-up 24-bit picture.
inline unsigned PatternNumber(const char* pixels, int width, int height) {
  unsigned number = 0;
  const int row = height - 4;
  for (int bit = 0; bit < 16; ++bit) {
    const size_t at = (static_cast<size_t>(row) * width + static_cast<size_t>(bit * 8 + 4)) * 3;
    const int grey = (static_cast<unsigned char>(pixels[at]) + static_cast<unsigned char>(pixels[at + 1]) +
                      static_cast<unsigned char>(pixels[at + 2])) / 3;
    number = (number << 1) | (grey > 128 ? 1u : 0u);
  }
  return number;
}

inline pid_t Spawn(const std::vector<std::string>& args) {
  std::vector<char*> argv;
  for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, args[0].c_str(), nullptr, nullptr, argv.data(), environ) != 0) return -1;
  return pid;
}

// The exit status of `pid`, waiting at most `ms`; the child is ended when it
// overstays.
inline int Reap(pid_t pid, int ms) {
  int status = 0;
  if (testing_support::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, ms)) {
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  }
  ::kill(pid, SIGKILL);
  ::waitpid(pid, &status, 0);
  return -1;
}

}  // namespace peermedia
