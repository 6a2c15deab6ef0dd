// A loopback STUN server double for the engine's STUN port: it answers a
// classic Binding Request (type 0x0001) with a Binding Response (0x0101) of
// the same transaction id carrying MAPPED-ADDRESS family 1 = the request's
// source, and records every request with the tick at which it came. Switches
// make it misbehave the ways a real server can: stay silent, answer 500,
// answer only the Nth transmission of an id, leave MAPPED-ADDRESS out, or
// give family 2. Its replies are built here byte by byte, so a mistake in the
// engine's own STUN code cannot hide in both ends.
//
// It runs a receive thread between Start and Stop; every member may be called
// from any thread. The test or stunrelayd owns it.
#pragma once

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "testing/udpresponder/UdpResponder.h"

namespace stunrelay {

enum class Answer {
  kMapped,      // 0x0101 with MAPPED-ADDRESS family 1
  kSilent,      // nothing
  kError500,    // 0x0111 with ERROR-CODE 500
  kNoMapped,    // 0x0101 without attributes
  kFamily2,     // 0x0101 with MAPPED-ADDRESS family 2
};

struct StunRequestSeen {
  uint32_t tick = 0;          // the process tick (test clock when installed)
  std::string transactionId;  // 16 bytes
  uint16_t type = 0;
  uint32_t fromIp = 0;        // network order
  uint16_t fromPort = 0;      // host order
};

class StunServerDouble {
 public:
  StunServerDouble() = default;
  ~StunServerDouble();
  StunServerDouble(const StunServerDouble&) = delete;
  StunServerDouble& operator=(const StunServerDouble&) = delete;

  // Binds a 127.0.0.0/8 address; false otherwise or when the port is taken.
  bool Start(const char* ip = "127.0.0.1", uint16_t port = 0);
  void Stop();

  uint16_t Port() const { return m_udp.Port(); }
  uint32_t Address() const { return m_udp.Address(); }

  void SetAnswer(Answer answer);
  // Answers only the Nth transmission of each transaction id (1 = the first);
  // 0 answers every one.
  void SetAnswerTransmission(unsigned n);

  std::vector<StunRequestSeen> Requests() const;
  size_t RequestCount() const;
  // Replies it has made (each is sent right after it is made).
  size_t ReplyCount() const;
  std::chrono::steady_clock::time_point LastActivity() const;

  // The reply to one datagram from (ip, port), empty when none is due.
  // Public so that the bytes can be checked without a socket.
  std::string ReplyTo(const std::string& datagram, uint32_t fromIpNet, uint16_t fromPort);

 private:
  testing_support::UdpResponder m_udp;
  mutable std::mutex m_lock;
  Answer m_answer = Answer::kMapped;
  unsigned m_nth = 0;
  std::map<std::string, unsigned> m_transmissions;
  std::vector<StunRequestSeen> m_requests;
  size_t m_replies = 0;
  std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
};

}  // namespace stunrelay
