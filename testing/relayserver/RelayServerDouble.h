// A loopback stand-in for the relay server that carries a channel's datagrams
// when the direct path between two clients does not come up. Each channel
// registers with a create command under its relay session (the caller's
// session id) and its own and peer uins; once both channels of a session are
// registered, each gets the success with the port of the double's data
// socket, and from then on data datagrams of one are forwarded to the other
// with a sequence number of the double's own. Every sequenced datagram is
// acknowledged, keep-alives are answered, destroy unregisters. Switches make
// it refuse creates; Break ends a session from the relay's side.
//
// Impairments, seeded, apply to the data it forwards: each datagram is
// dropped, held back and sent late, sent twice, or forwarded as it is, and
// each fate is counted. While paused the double drops everything it
// receives, commands included, as a relay that has gone away would.
//
// Datagrams of the double itself carry, as the header's sender and peer, the
// receiving channel's peer and own uins, as if they came from the other side.
// It listens on 127.0.0.0/8 only. One thread of its own; every public call is
// thread-safe.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <map>
#include <mutex>
#include <random>
#include <thread>
#include <utility>
#include <vector>

namespace relayserver {

typedef std::vector<uint8_t> Bytes;

// What happens to forwarded data: fractions of 1, drawn for every datagram.
struct RelayImpairments {
  double loss = 0;          // dropped
  double holdFraction = 0;  // held back for holdMs, then sent
  int holdMs = 0;
  double duplicate = 0;     // sent twice
  uint32_t seed = 1;
};

class RelayServerDouble {
 public:
  RelayServerDouble() = default;
  ~RelayServerDouble();
  RelayServerDouble(const RelayServerDouble&) = delete;
  RelayServerDouble& operator=(const RelayServerDouble&) = delete;

  // Opens the control socket at ip:port (0: an ephemeral port) and the data
  // socket at an ephemeral port of the same address.
  bool Start(uint16_t port = 0, const char* ip = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return m_controlPort; }
  uint16_t DataPort() const { return m_dataPort; }
  std::chrono::steady_clock::time_point LastActivity();

  // Creates are answered with fail (command 6) while set.
  void SetRefuse(bool refuse);
  // Sends break (command 7) to both channels of `session` and forgets them.
  void Break(uint32_t session);
  // Impairments of the forwarded data from now on; the seed restarts the draws.
  void SetImpairments(const RelayImpairments& impairments);
  // While set, every datagram received is dropped unanswered.
  void SetPaused(bool paused);

  // Data datagrams forwarded so far (each once, held and doubled ones
  // included), and sessions whose two channels met.
  size_t Forwarded();
  // Data datagrams by fate, and datagrams dropped while paused.
  size_t Dropped();
  size_t Held();
  size_t Duplicated();
  size_t PausedDrops();
  size_t PairedSessions();
  // Commands received, in order (the command byte of each datagram).
  std::vector<uint8_t> Commands();

 private:
  struct Member {
    uint32_t peerUin = 0;
    sockaddr_in control{};
    sockaddr_in data{};  // zero until the channel sends from its data side
    uint16_t nextSeq = 0;
    bool told = false;  // success sent
  };
  typedef std::pair<uint32_t, uint32_t> Key;  // session, own uin

  void Loop();
  void Handle(int socket, const uint8_t* data, size_t len, const sockaddr_in& from);
  void SendHead(int socket, const sockaddr_in& to, uint32_t session, uint32_t ownUin, uint32_t peerUin,
                uint16_t seq, uint8_t command, const Bytes& tail);
  void TellSuccess(uint32_t session, uint32_t ownUin, Member& member);
  // Sends `datagram` to `to` from the data socket as the impairments decide.
  void ForwardImpaired(const Bytes& datagram, const sockaddr_in& to);
  // Sends the held datagrams that are due; the milliseconds until the next
  // one (-1: none held).
  int SendDue();

  struct Late {
    std::chrono::steady_clock::time_point due;
    sockaddr_in to;
    Bytes datagram;
  };
  int m_control = -1;
  int m_data = -1;
  uint16_t m_controlPort = 0;
  uint16_t m_dataPort = 0;
  std::thread m_thread;
  bool m_running = false;

  std::mutex m_mutex;
  bool m_refuse = false;
  std::map<Key, Member> m_members;
  size_t m_forwarded = 0;
  size_t m_dropped = 0;
  size_t m_held = 0;
  size_t m_duplicated = 0;
  size_t m_pausedDrops = 0;
  bool m_paused = false;
  RelayImpairments m_impair;
  std::mt19937 m_random{1};
  std::vector<Late> m_late;
  size_t m_paired = 0;
  std::vector<uint8_t> m_commands;
  std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
};

}  // namespace relayserver
