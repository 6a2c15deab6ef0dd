// A loopback stand-in for the IM server's NAT-help port. Channels send it
// 16-byte NAT commands (call gate 100, accept gate 201, accept-gate return
// 202, gate status 211); it answers with peer-address notices, the body of
// the IM server's 0x0106 packet, handed to a sink that takes them to the
// client named (in a test: through the IM server double, or straight to it):
//   100 from the caller  -> 100 to the callee with the caller's address
//   201 from the callee  -> 201 to the caller with the callee's address
//   202 from the caller  -> 202 to the callee with the caller's address
//   211 with status 1    -> 211 to the sender
//   211 with status 0    -> 210 with the relay's address to both sides when a
//                           relay is set, else 211 to the sender
// Addresses are those from which the commands came, unless a test makes it
// name another (to keep two clients from finding each other directly).
//
// Byte order of the notice body: u32 uin (the other side), u32 0, u32 IPv4
// address, u16 port, all big-endian like every number of the IM protocol,
// the relay's address of notice 210 as well; then u8 the receiving channel's
// session id and u8 the code.
//
// Listens on 127.0.0.0/8 only. One thread of its own; every public call is
// thread-safe; the sink runs on that thread.
#pragma once

#include <netinet/in.h>

#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace nathelp {

typedef std::vector<uint8_t> Bytes;

// The IM server's packet that carries a notice.
constexpr uint16_t kPeerAddressNotice = 0x0106;

class NatHelpDouble {
 public:
  // (addressee's uin, notice body)
  using Sink = std::function<void(uint32_t, const Bytes&)>;

  NatHelpDouble() = default;
  ~NatHelpDouble();
  NatHelpDouble(const NatHelpDouble&) = delete;
  NatHelpDouble& operator=(const NatHelpDouble&) = delete;

  bool Start(uint16_t port = 0, const char* ip = "127.0.0.1");
  void Stop();
  uint16_t Port() const { return m_port; }

  void SetSink(Sink sink);
  // The relay server that notices 210 name (host byte order); port 0: none.
  void SetRelay(uint32_t address, uint16_t port);
  // Notices 100, 201 and 202 name this address instead of the one seen
  // (host byte order); port 0 goes back to the address seen.
  void SetReportedAddress(uint32_t address, uint16_t port);
  // Commands are received but not answered while set.
  void SetSilent(bool silent);

  // The commands received (16 bytes each), in order.
  std::vector<Bytes> Commands();

  // A notice body as the IM server writes it.
  static Bytes Notice(uint32_t uin, uint32_t address, uint16_t port, uint8_t session, uint8_t code);

 private:
  void Loop();
  void Handle(const uint8_t* data, size_t len, const sockaddr_in& from);
  void Notify(uint32_t to, const Bytes& body);

  int m_socket = -1;
  uint16_t m_port = 0;
  std::thread m_thread;
  bool m_running = false;

  std::mutex m_mutex;
  Sink m_sink;
  uint32_t m_relayAddress = 0;
  uint16_t m_relayPort = 0;
  uint32_t m_reportedAddress = 0;
  uint16_t m_reportedPort = 0;
  bool m_silent = false;
  std::vector<Bytes> m_commands;
};

}  // namespace nathelp
