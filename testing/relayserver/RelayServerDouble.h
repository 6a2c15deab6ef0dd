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
#include <thread>
#include <utility>
#include <vector>

namespace relayserver {

typedef std::vector<uint8_t> Bytes;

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

  // Data datagrams forwarded so far, and sessions whose two channels met.
  size_t Forwarded();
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
  size_t m_paired = 0;
  std::vector<uint8_t> m_commands;
  std::chrono::steady_clock::time_point m_lastActivity = std::chrono::steady_clock::now();
};

}  // namespace relayserver
