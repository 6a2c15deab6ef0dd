// A loopback UDP peer for protocol tests: it binds a port of 127.0.0.N,
// records every datagram it receives with its source, and answers with
// scripted replies, either from a handler or from a queue of replies.
//
// It runs one receive thread of its own between Start and Stop (or the
// destructor). The handler runs on that thread; every other member may be
// called from any thread. The test that makes it owns and deletes it.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/net/Net.h"

namespace testing_support {

struct ReceivedDatagram {
  sockaddr_in from{};
  std::string data;
};

class UdpResponder {
 public:
  // The replies to one datagram, each sent back to its source in order; an
  // empty list sends nothing.
  using Handler = std::function<std::vector<std::string>(const ReceivedDatagram&)>;

  UdpResponder();
  ~UdpResponder();
  UdpResponder(const UdpResponder&) = delete;
  UdpResponder& operator=(const UdpResponder&) = delete;

  // Binds `ip` (dotted text; only 127.0.0.0/8 is accepted) and `port` (0: an
  // ephemeral one) and starts the receive thread. False when the address is
  // not a loopback address, the port cannot be bound, or it already runs.
  bool Start(const char* ip = "127.0.0.1", uint16_t port = 0);
  // Ends the thread and closes the port; recorded datagrams stay readable.
  void Stop();
  bool Running() const;

  uint16_t Port() const;      // host byte order; 0 while stopped
  uint32_t Address() const;   // network byte order
  sockaddr_in Endpoint() const;

  // The handler answers every datagram; without one, each datagram takes the
  // oldest queued reply, if any.
  void SetHandler(Handler handler);
  void QueueReply(std::string reply);

  // Sends a datagram of its own, e.g. an unsolicited one. The result of sendto.
  int SendTo(const sockaddr_in& to, const std::string& data);

  std::vector<ReceivedDatagram> Received() const;
  size_t ReceivedCount() const;
  void ClearReceived();

 private:
  void Run();

  mutable std::mutex lock_;
  plat::net::SOCKET socket_ = 0;
  sockaddr_in endpoint_{};
  Handler handler_;
  std::deque<std::string> queued_;
  std::vector<ReceivedDatagram> received_;
  std::thread thread_;
};

}  // namespace testing_support
