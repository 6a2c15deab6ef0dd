// The tests' own game client: a plain TCP connection that sends messages as
// given and cuts what arrives into messages by their 2-byte size, with no
// lobby or game framework code in between. A reader thread collects the
// messages; the test thread waits on them with bounded condition waits.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/gameserver/GameFrame.h"

namespace gameserver_test {

using gameserver::Bytes;

class RawGameClient {
 public:
  RawGameClient() = default;
  ~RawGameClient() { Disconnect(); }
  RawGameClient(const RawGameClient&) = delete;
  RawGameClient& operator=(const RawGameClient&) = delete;

  // `address` in host order.
  bool Connect(uint32_t address, uint16_t port) {
    m_fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (m_fd < 0) return false;
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(port);
    sa.sin_addr.s_addr = htonl(address);
    if (::connect(m_fd, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0) {
      ::close(m_fd);
      m_fd = -1;
      return false;
    }
    m_thread = std::thread([this] { Read(); });
    return true;
  }
  bool Connect(const char* dotted, uint16_t port) { return Connect(ntohl(::inet_addr(dotted)), port); }

  void Disconnect() {
    m_stop = true;
    if (m_thread.joinable()) m_thread.join();
    if (m_fd >= 0) ::close(m_fd);
    m_fd = -1;
  }

  bool Send(const Bytes& message) {
    size_t sent = 0;
    while (sent < message.size()) {
      const ssize_t n = ::send(m_fd, message.data() + sent, message.size() - sent, MSG_NOSIGNAL);
      if (n <= 0) return false;
      sent += static_cast<size_t>(n);
    }
    return true;
  }

  std::vector<Bytes> Messages() {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_messages;
  }
  std::vector<Bytes> MessagesOf(uint16_t id) {
    std::vector<Bytes> out;
    for (const Bytes& m : Messages())
      if (gameserver::GetU16(m, 2) == id) out.push_back(m);
    return out;
  }
  // Waits until `count` messages of `id` have arrived.
  bool WaitFor(uint16_t id, size_t count = 1) {
    return testing_support::WaitFor([&] { return MessagesOf(id).size() >= count; });
  }
  // Waits until `count` messages of any id have arrived.
  bool WaitForCount(size_t count) {
    return testing_support::WaitFor([&] { return Messages().size() >= count; });
  }
  bool WaitClosed() {
    return testing_support::WaitFor([&] { return m_closed.load(); });
  }
  bool Closed() const { return m_closed; }

 private:
  void Read() {
    Bytes in;
    uint8_t buffer[8192];
    while (!m_stop) {
      pollfd p{m_fd, POLLIN, 0};
      if (::poll(&p, 1, 20) <= 0) continue;
      const ssize_t n = ::recv(m_fd, buffer, sizeof(buffer), 0);
      if (n <= 0) {
        m_closed = true;
        return;
      }
      in.insert(in.end(), buffer, buffer + n);
      while (in.size() >= 4) {
        const uint16_t size = gameserver::GetU16(in, 0);
        if (size < 4) {
          m_closed = true;
          return;
        }
        if (in.size() < size) break;
        std::lock_guard<std::mutex> lock(m_mutex);
        m_messages.emplace_back(in.begin(), in.begin() + size);
        in.erase(in.begin(), in.begin() + size);
      }
    }
  }

  int m_fd = -1;
  std::thread m_thread;
  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_closed{false};
  std::mutex m_mutex;
  std::vector<Bytes> m_messages;
};

}  // namespace gameserver_test
