/*
 * Binds a loopback UDP socket and serves it from one thread, which stores incoming datagrams and
 * sends back scripted answers. Start publishes the socket and launches Run; Stop closes the
 * socket, then joins the thread. lock_ guards the state shared by Run and the callers, and it is
 * released before a join, a send or a handler call. A socket_ of 0 is the mark for stopped.
 */
#include "testing/udpresponder/UdpResponder.h"

#include <utility>

namespace net = plat::net;

namespace testing_support {

UdpResponder::UdpResponder() = default;

// Destroying a joinable std::thread ends the program, and Run uses the members, so the thread must
// be gone first.
UdpResponder::~UdpResponder() { Stop(); }

bool UdpResponder::Start(const char* ip, uint16_t port) {
  std::lock_guard<std::mutex> g(lock_);
  if (socket_ != 0) return false;
  unsigned long addr = net::inet_addr(ip);
  // Tests talk to loopback addresses only.
  if (addr == INADDR_NONE || (ntohl(static_cast<uint32_t>(addr)) >> 24) != 127) return false;
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == net::INVALID_SOCKET) return false;
  sockaddr_in a = net::MakeAddr(static_cast<uint32_t>(addr), port);
  int len = sizeof a;
  // getsockname overwrites `a`, so a requested port 0 turns into the port really bound.
  if (net::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      net::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    net::closesocket(s);
    return false;
  }
  socket_ = s;
  endpoint_ = a;
  // Run first takes lock_, which is still held here, so it cannot read socket_ before Start has
  // set it.
  thread_ = std::thread(&UdpResponder::Run, this);
  return true;
}

void UdpResponder::Stop() {
  std::thread t;
  {
    std::lock_guard<std::mutex> g(lock_);
    if (socket_ == 0) return;
    // Closing wakes the receive blocked in Run.
    net::closesocket(socket_);
    socket_ = 0;
    endpoint_ = sockaddr_in{};
    // The thread is joined after the lock is released; Run needs lock_ to record a datagram, so
    // joining under it could deadlock.
    t = std::move(thread_);
  }
  if (t.joinable()) t.join();
}

bool UdpResponder::Running() const {
  std::lock_guard<std::mutex> g(lock_);
  return socket_ != 0;
}

uint16_t UdpResponder::Port() const {
  std::lock_guard<std::mutex> g(lock_);
  return ntohs(endpoint_.sin_port);
}

uint32_t UdpResponder::Address() const {
  std::lock_guard<std::mutex> g(lock_);
  return endpoint_.sin_addr.s_addr;
}

sockaddr_in UdpResponder::Endpoint() const {
  std::lock_guard<std::mutex> g(lock_);
  return endpoint_;
}

void UdpResponder::SetHandler(Handler handler) {
  std::lock_guard<std::mutex> g(lock_);
  handler_ = std::move(handler);
}

void UdpResponder::QueueReply(std::string reply) {
  std::lock_guard<std::mutex> g(lock_);
  queued_.push_back(std::move(reply));
}

int UdpResponder::SendTo(const sockaddr_in& to, const std::string& data) {
  net::SOCKET s;
  {
    std::lock_guard<std::mutex> g(lock_);
    s = socket_;
  }
  if (s == 0) return net::SOCKET_ERROR;
  return net::sendto(s, data.data(), static_cast<int>(data.size()), 0, reinterpret_cast<const sockaddr*>(&to),
                     sizeof to);
}

std::vector<ReceivedDatagram> UdpResponder::Received() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_;
}

size_t UdpResponder::ReceivedCount() const {
  std::lock_guard<std::mutex> g(lock_);
  return received_.size();
}

void UdpResponder::ClearReceived() {
  std::lock_guard<std::mutex> g(lock_);
  received_.clear();
}

void UdpResponder::Run() {
  net::SOCKET s;
  {
    std::lock_guard<std::mutex> g(lock_);
    s = socket_;
  }
  // Larger than the biggest IPv4 UDP payload (65507 bytes), so no datagram is truncated.
  std::vector<char> buf(65536);
  while (true) {
    ReceivedDatagram d;
    int fromLen = sizeof d.from;
    int n = net::recvfrom(s, buf.data(), static_cast<int>(buf.size()), 0, reinterpret_cast<sockaddr*>(&d.from),
                          &fromLen);
    if (n < 0) {
      if (net::WSAGetLastError() == net::WSAEINTR || net::WSAGetLastError() == net::WSAENOTSOCK) return;
      continue;
    }
    // A length of 0 is a valid empty datagram and is recorded too.
    d.data.assign(buf.data(), static_cast<size_t>(n));
    Handler handler;
    std::vector<std::string> replies;
    {
      std::lock_guard<std::mutex> g(lock_);
      // Recorded before any reply goes out, so a client holding its answer finds the datagram in
      // Received.
      received_.push_back(d);
      if (handler_) {
        handler = handler_;
      } else if (!queued_.empty()) {
        replies.push_back(std::move(queued_.front()));
        queued_.pop_front();
      }
    }
    // The handler runs without the lock so it may use this object.
    if (handler) replies = handler(d);
    for (const std::string& r : replies)
      net::sendto(s, r.data(), static_cast<int>(r.size()), 0, reinterpret_cast<const sockaddr*>(&d.from),
                  sizeof d.from);
  }
}

}  // namespace testing_support
