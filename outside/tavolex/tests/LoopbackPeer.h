// The far end of a game socket in the tests: plain POSIX sockets on
// 127.0.0.1 (ports the system picks), so the sockets under test are checked
// against code they share nothing with. Reads never block the UI thread.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>
#include <string>
#include <vector>

#include "include/tavolex/MessageIds.h"
#include "testing/common/WaitFor.h"

namespace tavolex_test {

// A whole message {size, id} with `body` bytes of value `fill`, built by hand.
inline std::string Frame(uint16_t size, uint16_t id, unsigned char fill = 0) {
  std::string f(size < 4 ? 4 : size, static_cast<char>(fill));
  f[0] = static_cast<char>(size & 0xFF);
  f[1] = static_cast<char>(size >> 8);
  f[2] = static_cast<char>(id & 0xFF);
  f[3] = static_cast<char>(id >> 8);
  return f;
}

inline void SetNonBlocking(int fd) { ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK); }

class Listener {
 public:
  Listener() {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, 5);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
    SetNonBlocking(fd_);
  }
  ~Listener() {
    if (fd_ >= 0) ::close(fd_);
  }
  uint16_t Port() const { return port_; }
  // Waits (events flowing) for a connection; -1 when none came.
  int Accept() {
    int c = -1;
    testing_support::WaitFor([&] {
      c = ::accept4(fd_, nullptr, nullptr, SOCK_CLOEXEC);
      return c >= 0;
    });
    if (c >= 0) SetNonBlocking(c);
    return c;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
};

// A port nobody listens on (bound, then closed).
inline uint16_t ClosedPort() {
  Listener l;
  return l.Port();
}

// Sends all of `bytes` on a non-blocking descriptor, events flowing meanwhile.
inline bool SendAll(int fd, const std::string& bytes) {
  size_t done = 0;
  return testing_support::WaitFor([&] {
    while (done < bytes.size()) {
      ssize_t n = ::send(fd, bytes.data() + done, bytes.size() - done, MSG_NOSIGNAL);
      if (n <= 0) return false;
      done += static_cast<size_t>(n);
    }
    return true;
  });
}

// Reads until `want` bytes came (events flowing meanwhile); what came.
inline std::string ReadBytes(int fd, size_t want, int timeoutMs = 15000) {
  std::string got;
  testing_support::WaitFor(
      [&] {
        char buf[65536];
        while (got.size() < want) {
          ssize_t n = ::recv(fd, buf, sizeof buf, 0);
          if (n <= 0) break;
          got.append(buf, static_cast<size_t>(n));
        }
        return got.size() >= want;
      },
      timeoutMs);
  return got;
}

}  // namespace tavolex_test
