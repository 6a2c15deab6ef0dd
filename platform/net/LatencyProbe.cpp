/*
 * Times a server by ICMP echo or by TCP connect and returns the result as text, either
 * milliseconds or one of the fixed failure codes. Open settles on a way by trying sockets from the
 * preferred one downwards, and Measure then dispatches on that way, so Open has to come first. The
 * echo ways keep one socket and a running sequence number for the probe's lifetime, while the TCP
 * way opens a socket per measurement. NewLatencyProbe hands out either this probe or one from a
 * replaceable process-wide factory guarded by a mutex.
 */
#include "platform/net/LatencyProbe.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <mutex>

#include "platform/core/Tick.h"

namespace plat::net {

namespace {

constexpr int kWaitMs = 1000;
constexpr uint8_t kEchoRequest = 8;
constexpr uint8_t kEchoReply = 0;

using Clock = std::chrono::steady_clock;

// The latency is read from the tick, so a test clock makes it exact; the
// waits for an answer run on the real clock, so a test clock standing still
// cannot stop a real probe.
uint32_t NowMs() { return plat::TickCount(); }

// Clamped at 0 because poll takes a negative timeout as "wait forever".
int MsLeft(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now()).count();
  return left > 0 ? static_cast<int>(left) : 0;
}

uint16_t Get16(const uint8_t* p) { return static_cast<uint16_t>(p[0] << 8 | p[1]); }

// Copied bytewise, since the stamp's place in the answer need not be aligned for a uint32_t.
uint32_t GetStamp(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

// Accepts dotted IPv4 only; a host name fails here and has to go through ResolveDotted first.
bool ToAddress(const std::string& dotted, uint16_t port, sockaddr_in& out) {
  out = sockaddr_in{};
  out.sin_family = AF_INET;
  out.sin_port = htons(port);
  return ::inet_pton(AF_INET, dotted.c_str(), &out.sin_addr) == 1;
}

class EchoProbe : public LatencyProbe {
 public:
  explicit EchoProbe(ProbeWay first) : first_(first) {}
  ~EchoProbe() override {
    if (fd_ >= 0) ::close(fd_);
  }

  bool Open() override {
    if (fd_ >= 0) return true;
    // These comparisons rely on the order of ProbeWay: starting at Datagram skips Raw, and
    // starting at None skips all three and makes Open fail.
    if (first_ <= ProbeWay::Raw) {
      fd_ = ::socket(AF_INET, SOCK_RAW | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
      if (fd_ >= 0) way_ = ProbeWay::Raw;
    }
    if (fd_ < 0 && first_ <= ProbeWay::Datagram) {
      fd_ = ::socket(AF_INET, SOCK_DGRAM | SOCK_NONBLOCK | SOCK_CLOEXEC, IPPROTO_ICMP);
      if (fd_ >= 0) way_ = ProbeWay::Datagram;
    }
    if (fd_ < 0 && first_ <= ProbeWay::Tcp) {
      // The TCP way opens a socket per measurement; it works when one can be made.
      const int test = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
      if (test >= 0) {
        ::close(test);
        // fd_ stays -1 in this way, so way_ alone records the success.
        way_ = ProbeWay::Tcp;
      }
    }
    return way_ != ProbeWay::None;
  }

  std::string Measure(const std::string& address, uint16_t tcpPort) override {
    // Cleared first, so an address that does not parse leaves Sent() false rather than showing the
    // previous measurement's value.
    sent_ = false;
    sockaddr_in to{};
    if (!ToAddress(address, tcpPort, to)) return kProbeSendFailed;
    switch (way_) {
      case ProbeWay::Raw:
      case ProbeWay::Datagram:
        return Echo(to);
      case ProbeWay::Tcp:
        return Connect(to);
      case ProbeWay::None:
        break;
    }
    return kProbeSendFailed;
  }

  bool Sent() const override { return sent_; }
  ProbeWay Way() const { return way_; }

 private:
  std::string Echo(sockaddr_in to) {
    to.sin_port = 0;
    const uint16_t identifier = static_cast<uint16_t>(::getpid() & 0xFFFF);
    // Advances with each echo and wraps from 65535 to 0. A late reply to an earlier echo on this
    // socket carries an older number and is passed over below.
    const uint16_t sequence = sequence_++;
    uint8_t request[kEchoRequestSize];
    BuildEchoRequest(request, identifier, sequence, NowMs());
    const ssize_t n = ::sendto(fd_, request, sizeof request, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    if (n < 0) return kProbeSendFailed;
    sent_ = true;
    if (n < 32) return kProbeShortSend;
    // One deadline covers the whole loop, so unrelated packets that are read and skipped cannot
    // lengthen the wait.
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    uint8_t answer[1024];
    while (true) {
      pollfd p{fd_, POLLIN, 0};
      const int ready = ::poll(&p, 1, MsLeft(deadline));
      if (ready < 0 && errno == EINTR) continue;
      if (ready < 0) return kProbeReceiveError;
      if (ready == 0) return kProbeTimedOut;
      sockaddr_in from{};
      socklen_t fromLen = sizeof from;
      const ssize_t got = ::recvfrom(fd_, answer, sizeof answer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
      if (got < 0) {
        if (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR) continue;
        return kProbeReceiveError;
      }
      if (from.sin_addr.s_addr != to.sin_addr.s_addr) continue;
      size_t at = 0;
      if (way_ == ProbeWay::Raw) {
        if (got < 1) continue;
        // A raw socket delivers the IP header too. Its low nibble counts 32-bit words: 0x45 gives
        // 5 * 4 = 20 bytes to skip. A datagram socket starts at the ICMP header, so the offset
        // stays 0.
        at = static_cast<size_t>(answer[0] & 0x0F) * 4;
      }
      // Type, code, checksum, identifier, sequence and the stamp.
      if (static_cast<size_t>(got) < at + kEchoStampOffset + 4) continue;
      const uint8_t* icmp = answer + at;
      // Probing the loopback address on a raw socket also brings in the probe's own request, of
      // type 8, which must not count as the answer.
      if (icmp[0] != kEchoReply) continue;
      // A datagram socket's kernel sets the identifier and checks it itself.
      if (way_ == ProbeWay::Raw && Get16(icmp + 4) != identifier) continue;
      if (Get16(icmp + 6) != sequence) continue;
      // Unsigned subtraction survives the tick's wrap: sent at 4294967290 and received at 10 gives
      // 16.
      const uint32_t latency = NowMs() - GetStamp(icmp + kEchoStampOffset);
      char text[16];
      std::snprintf(text, sizeof text, "%d", static_cast<int>(latency));
      return text;
    }
  }

  std::string Connect(const sockaddr_in& to) {
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return kProbeSendFailed;
    const uint32_t start = NowMs();
    const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(kWaitMs);
    std::string result = kProbeTimedOut;
    int rc = ::connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    sent_ = true;
    // errno means something only when connect failed, hence the test of rc first. A refusal
    // reported at once is as good an answer as a connection.
    bool answered = rc == 0 || errno == ECONNREFUSED;
    if (rc < 0 && errno == EINPROGRESS) {
      while (true) {
        pollfd p{fd, POLLOUT, 0};
        const int ready = ::poll(&p, 1, MsLeft(deadline));
        if (ready < 0 && errno == EINTR) continue;
        // When the deadline passes, ready is 0, answered stays false and the result remains
        // kProbeTimedOut.
        if (ready > 0) {
          int error = 0;
          socklen_t len = sizeof error;
          ::getsockopt(fd, SOL_SOCKET, SO_ERROR, &error, &len);
          // Accepted or refused: either way the server's host answered.
          answered = error == 0 || error == ECONNREFUSED;
        }
        break;
      }
    } else if (!answered) {
      // Reached when connect fails at once for a reason other than refusal, such as no route. The
      // same kind of error arriving later through SO_ERROR reads as a timeout, with sent_ still
      // true.
      result = kProbeSendFailed;
      sent_ = false;
    }
    ::close(fd);
    if (answered) {
      const uint32_t ms = NowMs() - start;
      char text[16];
      std::snprintf(text, sizeof text, "%d", static_cast<int>(ms));
      result = text;
    }
    return result;
  }

  ProbeWay first_;
  ProbeWay way_ = ProbeWay::None;
  int fd_ = -1;
  uint16_t sequence_ = 0;
  bool sent_ = false;
};

// A function-local static is built on first use, so the factory can be set even during static
// initialisation of another source file.
std::mutex& FactoryMutex() {
  static std::mutex m;
  return m;
}
ProbeFactory& Factory() {
  static ProbeFactory f;
  return f;
}

}  // namespace

uint16_t InternetChecksum(const uint8_t* data, size_t size) {
  // Sums big-endian 16-bit words, folds the carries back in and inverts: 08 00 12 34 00 01 adds up
  // to 0x1A35 and yields 0xE5CA.
  uint32_t sum = 0;
  for (size_t i = 0; i + 1 < size; i += 2) sum += static_cast<uint32_t>(data[i] << 8 | data[i + 1]);
  // An odd last byte counts as the high half of a word padded with zero, so AB adds 0xAB00.
  if (size & 1) sum += static_cast<uint32_t>(data[size - 1] << 8);
  while (sum >> 16) sum = (sum & 0xFFFF) + (sum >> 16);
  return static_cast<uint16_t>(~sum);
}

void BuildEchoRequest(uint8_t* out, uint16_t identifier, uint16_t sequence, uint32_t sendTime) {
  std::memset(out, 0, kEchoRequestSize);
  out[0] = kEchoRequest;
  out[4] = static_cast<uint8_t>(identifier >> 8);
  out[5] = static_cast<uint8_t>(identifier);
  out[6] = static_cast<uint8_t>(sequence >> 8);
  out[7] = static_cast<uint8_t>(sequence);
  // The stamp is read back only by this program, in its own byte order.
  std::memcpy(out + kEchoStampOffset, &sendTime, 4);
  // Must come last: the sum covers all the other fields, with its own two bytes still zero from
  // the memset.
  const uint16_t sum = InternetChecksum(out, kEchoRequestSize);
  out[2] = static_cast<uint8_t>(sum >> 8);
  out[3] = static_cast<uint8_t>(sum);
}

std::unique_ptr<LatencyProbe> MakeEchoProbe(ProbeWay first) { return std::make_unique<EchoProbe>(first); }

ProbeWay EchoProbeWay(const LatencyProbe& probe) {
  // Gives null for a probe of another class, such as one from a test's factory, which then reports
  // None.
  const auto* echo = dynamic_cast<const EchoProbe*>(&probe);
  return echo ? echo->Way() : ProbeWay::None;
}

void SetLatencyProbeFactory(ProbeFactory factory) {
  std::lock_guard<std::mutex> lock(FactoryMutex());
  Factory() = std::move(factory);
}

std::unique_ptr<LatencyProbe> NewLatencyProbe() {
  ProbeFactory f;
  {
    std::lock_guard<std::mutex> lock(FactoryMutex());
    // Copied under the lock but called outside it, so a factory may itself call
    // SetLatencyProbeFactory without deadlocking on this non-recursive mutex.
    f = Factory();
  }
  return f ? f() : MakeEchoProbe();
}

std::string ResolveDotted(const std::string& host) {
  in_addr direct{};
  if (::inet_pton(AF_INET, host.c_str(), &direct) == 1) return host;
  addrinfo hints{};
  hints.ai_family = AF_INET;
  addrinfo* found = nullptr;
  // The lookup may block. On failure the name comes back unchanged, and Measure would answer it
  // with kProbeSendFailed.
  if (::getaddrinfo(host.c_str(), nullptr, &hints, &found) != 0 || !found) return host;
  char text[INET_ADDRSTRLEN] = {};
  // The cast holds because the hints restrict the results to AF_INET.
  const auto* a = reinterpret_cast<const sockaddr_in*>(found->ai_addr);
  ::inet_ntop(AF_INET, &a->sin_addr, text, sizeof text);
  ::freeaddrinfo(found);
  return text;
}

}  // namespace plat::net
