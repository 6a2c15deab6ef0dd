// A loopback stand-in for the room media server, for tests and for trying the
// media channel by hand. It speaks the media channel's header (version 1):
// it echoes the 24-byte server probe from its probe port, answers a member's
// hello with an acknowledgement and a keep-alive with a keep-alive reply
// carrying its sequence, acknowledges other numbered packets, and hands every
// audio (770) and video (771) datagram to the other members of the same room,
// each copy carrying the receiver's session so the receiver accepts it.
//
// A member is the address a media datagram came from, with the room, user and
// session of its latest header. Headers are read and written with the room
// packet classes of Roomlink; the tests build their expected bytes by hand.
//
// One thread of its own; every public call is thread-safe. The program form
// (mediaserverd) ends by itself after an idle time.
#pragma once

#include <netinet/in.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/net/Net.h"

namespace mediaserver {

typedef std::vector<uint8_t> Bytes;

struct Switches {
  // Probes answered before the double falls silent; negative: all of them.
  int probeAnswers = -1;
  bool answerHello = true;
  bool answerKeepAlive = true;
  bool fanOut = true;
};

struct Member {
  sockaddr_in address{};
  uint32_t roomId = 0;
  uint32_t userId = 0;
  uint32_t session = 0;
};

class MediaServerDouble {
 public:
  MediaServerDouble();
  ~MediaServerDouble();
  MediaServerDouble(const MediaServerDouble&) = delete;
  MediaServerDouble& operator=(const MediaServerDouble&) = delete;

  // Listens on ip:port (port 0: an ephemeral one); only 127.0.0.0/8 is
  // accepted. False when it cannot bind.
  bool Start(uint16_t port = 0, const char* ip = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return m_port; }
  uint32_t Address() const { return m_address; }  // host order
  std::chrono::steady_clock::time_point LastActivity();

  void SetSwitches(const Switches& switches);

  // Every datagram received, as it came.
  std::vector<Bytes> Datagrams();
  // The probes received and how many were echoed.
  size_t ProbesReceived();
  size_t ProbesAnswered();
  // Audio and video datagrams received (before the fan-out), as they came.
  std::vector<Bytes> MediaReceived();
  std::vector<Member> Members();

 private:
  void Loop();
  void Handle(const uint8_t* data, int n, const sockaddr_in& from);  // m_mutex held
  void SendTo(const Bytes& bytes, const sockaddr_in& to);            // m_mutex held
  Bytes Header(const Member& member, uint16_t command, uint16_t ack) const;

  plat::net::SOCKET m_socket = plat::net::INVALID_SOCKET;
  uint16_t m_port = 0;
  uint32_t m_address = 0;
  std::thread m_thread;
  std::atomic<bool> m_running{false};

  std::mutex m_mutex;
  Switches m_switches;
  std::chrono::steady_clock::time_point m_lastActivity;
  std::vector<Bytes> m_datagrams;
  std::vector<Bytes> m_media;
  std::vector<Member> m_members;
  size_t m_probes = 0;
  size_t m_probesAnswered = 0;
};

}  // namespace mediaserver
