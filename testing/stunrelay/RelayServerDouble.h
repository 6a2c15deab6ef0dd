// A loopback relay server double for the engine's relay port. It speaks the
// Allocate exchange the engine uses and forwards plain datagrams:
//
// - An Allocate (0x0003) from socket A gets a relayed socket R of A's own
//   (127.0.0.1, free port), answered from the control socket with 0x0103
//   {MAGIC-COOKIE, MAPPED-ADDRESS family 1 = R}; a later Allocate from the
//   same A (a retransmission or a new id) gets the same R.
// - A datagram arriving at R from a source S goes to A from a peer socket P
//   of the double's own for the pair (R, S); a datagram arriving at P from A
//   goes to S from R. Payloads are never touched. So the side that never
//   allocates reaches the allocating side through R, and is answered from P.
//
// Switches make it answer wrongly (error, silence, cookie not first, no
// MAPPED-ADDRESS); impairments (seeded loss, hold-back, duplicates) apply to
// forwarded datagrams in both directions, and every forwarded datagram's fate
// is recorded. Replies are built here byte by byte, so a fault in the
// engine's STUN code cannot hide in both ends.
//
// One thread serves every socket between Start and Stop; every member may be
// called from any thread.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace stunrelay {

enum class RelayAnswer {
  kAllocated,     // 0x0103 {MAGIC-COOKIE, MAPPED-ADDRESS}
  kError,         // 0x0113 {MAGIC-COOKIE, ERROR-CODE 500}
  kSilent,        // nothing
  kCookieNotFirst,  // 0x0103 {MAPPED-ADDRESS, MAGIC-COOKIE}
  kNoMapped,      // 0x0103 {MAGIC-COOKIE}
};

// Direction of a forwarded datagram.
enum class RelayDirection { kToAllocator, kFromAllocator };

enum class RelayFate { kForwarded, kDropped, kHeld, kDuplicated };

struct RelayImpairments {
  double loss = 0;           // probability that a datagram is dropped
  double holdFraction = 0;   // probability that a datagram is held back
  int holdMs = 0;            // how long a held datagram waits
  double duplicate = 0;      // probability that a datagram goes twice
  uint32_t seed = 1;
};

// One forwarded datagram's record; the media fields are set only when the
// first byte is 2 or 3.
struct RelayRecord {
  RelayDirection direction = RelayDirection::kToAllocator;
  RelayFate fate = RelayFate::kForwarded;
  std::chrono::steady_clock::time_point at;  // when it came in
  std::string payload;
  bool media = false;
  uint8_t kind = 0;
  uint16_t sequence = 0;
  uint8_t fragment = 0;
  uint8_t fragmentCount = 0;
};

struct AllocateSeen {
  std::string transactionId;
  uint32_t fromIp = 0;  // network order
  uint16_t fromPort = 0;
  uint32_t tick = 0;    // the process tick (test clock when installed)
};

class RelayServerDouble {
 public:
  RelayServerDouble() = default;
  ~RelayServerDouble();
  RelayServerDouble(const RelayServerDouble&) = delete;
  RelayServerDouble& operator=(const RelayServerDouble&) = delete;

  // Binds the control socket on a 127.0.0.0/8 address; false otherwise.
  // Forgets what an earlier run recorded.
  bool Start(const char* ip = "127.0.0.1", uint16_t port = 0);
  void Stop();

  uint16_t Port() const { return m_controlPort; }

  void SetAnswer(RelayAnswer answer);
  void SetImpairments(const RelayImpairments& impairments);

  std::vector<AllocateSeen> Allocates() const;
  size_t ReplyCount() const;
  // The relayed port given to the allocating socket (port, host order), 0
  // when it has none.
  uint16_t RelayedPortFor(uint16_t allocatorPort) const;
  std::vector<RelayRecord> Records() const;
  std::chrono::steady_clock::time_point LastActivity() const;

  // The control reply to one datagram; empty when none is due. Public so
  // that the bytes can be checked without sockets. `relayedPort` is the
  // address answered.
  std::string AllocateReply(const std::string& datagram, uint32_t relayedIpNet, uint16_t relayedPort);

 private:
  struct Relayed {
    int socket = -1;
    uint16_t port = 0;
    sockaddr_in allocator{};
  };
  struct Peer {
    int socket = -1;
    int relayed = -1;  // the relayed socket
    sockaddr_in source{};
  };
  struct Pending {
    std::chrono::steady_clock::time_point due;
    int socket;
    sockaddr_in to;
    std::string data;
  };

  void Run();
  void OnControl(const std::string& data, const sockaddr_in& from);
  void OnRelayed(Relayed& relayed, const std::string& data, const sockaddr_in& from);
  void OnPeer(Peer& peer, const std::string& data, const sockaddr_in& from);
  void Forward(RelayDirection direction, int socket, const sockaddr_in& to, const std::string& data);
  int OpenSocket(uint16_t port, uint16_t* bound);

  std::atomic<bool> m_stop{false};
  std::thread m_thread;
  int m_control = -1;
  int m_wake[2] = {-1, -1};
  uint16_t m_controlPort = 0;
  uint32_t m_ipNet = 0;

  mutable std::mutex m_lock;
  RelayAnswer m_answer = RelayAnswer::kAllocated;
  RelayImpairments m_impair;
  std::mt19937 m_random{1};
  std::map<uint64_t, Relayed> m_relayed;  // by allocator ip:port
  std::vector<Peer> m_peers;
  std::vector<Pending> m_pending;
  std::vector<AllocateSeen> m_allocates;
  std::vector<RelayRecord> m_records;
  size_t m_replies = 0;
  std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
};

}  // namespace stunrelay
