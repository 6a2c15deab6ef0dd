/*
 * Runs a small TCP server on a loopback address that collects length-prefixed messages from one
 * client at a time and sends back whatever callers queue. Listen opens the socket and starts a
 * thread in Loop, which does the accepting, receiving and sending. Other threads reach it through
 * fields guarded by m_mutex, then write to a pipe so that its poll returns at once. Stop ends the
 * thread before closing the descriptors.
 */
#include "testing/deskhost/DeskHost.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>

namespace deskhost {

DeskHost::~DeskHost() { Stop(); }

bool DeskHost::Listen(const char* ip) {
  in_addr addr{};
  if (!ip || inet_pton(AF_INET, ip, &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127) return false;
  if (m_running) return false;
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr = addr;
  // Port 0 lets the system pick a free port; getsockname below reads back which one.
  a.sin_port = 0;
  socklen_t len = sizeof a;
  if (::bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(fd, 5) != 0 ||
      ::getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0 || ::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(fd);
    return false;
  }
  m_listener = fd;
  m_port = ntohs(a.sin_port);
  m_running = true;
  m_thread = std::thread([this] { Loop(); });
  return true;
}

void DeskHost::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running) return;
    m_running = false;
  }
  Wake();
  // The join must come before the closes, since Loop polls and reads these descriptors.
  if (m_thread.joinable()) m_thread.join();
  if (m_conn >= 0) ::close(m_conn);
  if (m_listener >= 0) ::close(m_listener);
  for (int& fd : m_wake) {
    if (fd >= 0) ::close(fd);
    fd = -1;
  }
  m_conn = m_listener = -1;
}

bool DeskHost::Connected() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_conn >= 0;
}

int DeskHost::Accepted() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_accepted;
}

std::vector<std::string> DeskHost::Messages() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_messages;
}

void DeskHost::Inject(const std::string& message) {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_out += message;
  }
  Wake();
}

void DeskHost::CloseConnection() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_closeWanted = true;
  }
  Wake();
}

void DeskHost::Wake() {
  if (m_wake[1] >= 0) {
    const char c = 1;
    // A full pipe may refuse the byte harmlessly, as the bytes already in it wake the poll.
    [[maybe_unused]] ssize_t n = ::write(m_wake[1], &c, 1);
  }
}

void DeskHost::Loop() {
  std::unique_lock<std::mutex> lock(m_mutex);
  while (m_running) {
    pollfd fds[3] = {{m_wake[0], POLLIN, 0}, {m_listener, POLLIN, 0}, {m_conn, POLLIN, 0}};
    // POLLOUT is asked for only with output pending; an idle writable socket would otherwise make
    // poll return immediately every time.
    if (m_conn >= 0 && !m_out.empty()) fds[2].events |= POLLOUT;
    lock.unlock();
    ::poll(fds, m_conn >= 0 ? 3 : 2, 1000);
    lock.lock();
    if (!m_running) break;
    char buf[4096];
    while (::read(m_wake[0], buf, sizeof buf) > 0) {
    }
    if (m_conn < 0 && (fds[1].revents & POLLIN)) {
      const int c = ::accept4(m_listener, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
      if (c >= 0) {
        m_conn = c;
        ++m_accepted;
        continue;
      }
    }
    if (m_conn < 0) continue;
    while (true) {
      const ssize_t n = ::recv(m_conn, buf, sizeof buf, 0);
      if (n > 0) {
        m_in.append(buf, static_cast<size_t>(n));
        continue;
      }
      if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
        ::close(m_conn);
        m_conn = -1;
        m_in.clear();
      }
      break;
    }
    std::vector<std::string> fresh;
    while (m_in.size() >= 4) {
      // The first two bytes give the whole message's size, low byte first, themselves included:
      // 0x0C 0x01 means 268. An incomplete message stays in m_in for the next round.
      const size_t size = static_cast<unsigned char>(m_in[0]) | (static_cast<unsigned char>(m_in[1]) << 8);
      if (size < 4 || m_in.size() < size) break;
      m_messages.push_back(m_in.substr(0, size));
      if (m_observer) fresh.push_back(m_messages.back());
      m_in.erase(0, size);
    }
    if (!fresh.empty()) {
      // The observer runs unlocked so it can call Inject or Messages without deadlock; Stop may
      // happen meanwhile, hence the second m_running check.
      lock.unlock();
      for (const std::string& m : fresh) m_observer(m);
      lock.lock();
      if (!m_running) break;
    }
    if (m_conn < 0) continue;
    while (!m_out.empty()) {
      const ssize_t n = ::send(m_conn, m_out.data(), m_out.size(), MSG_NOSIGNAL);
      if (n <= 0) break;
      m_out.erase(0, static_cast<size_t>(n));
    }
    // A requested close waits until all queued output has been handed to the socket.
    if (m_closeWanted && m_out.empty()) {
      ::close(m_conn);
      m_conn = -1;
      m_closeWanted = false;
      m_in.clear();
    }
  }
}

}  // namespace deskhost
