/*
 * Answers NAT commands on a loopback UDP socket and hands the resulting notices to a sink. Start
 * binds the socket and launches a thread whose Loop polls, receives and passes datagrams to
 * Handle, which parses, records and answers them through Notice and Notify. The setters and
 * Commands share m_mutex with that thread, so settings can change while it runs. Stop clears
 * m_running, joins the thread and closes the socket last, because Loop still uses the descriptor
 * until it ends.
 */
#include "testing/nathelp/NatHelpDouble.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <utility>

#include "libs/udpchannel/ChannelDatagram.h"

namespace nathelp {

NatHelpDouble::~NatHelpDouble() { Stop(); }

bool NatHelpDouble::Start(uint16_t port, const char* ip) {
  in_addr address{};
  if (ip == nullptr || ::inet_pton(AF_INET, ip, &address) != 1) return false;
  if ((ntohl(address.s_addr) >> 24) != 127) return false;  // loopback only
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return false;
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr = address;
  local.sin_port = htons(port);
  socklen_t len = sizeof local;
  // With port 0 the kernel picks a free port, so the bound address is read back for Port() to
  // report.
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
    ::close(s);
    return false;
  }
  m_socket = s;
  m_port = ntohs(local.sin_port);
  m_running = true;
  m_thread = std::thread([this] { Loop(); });
  return true;
}

void NatHelpDouble::Stop() {
  {
    std::lock_guard<std::mutex> g(m_mutex);
    // Makes a second call harmless, such as the destructor's after an explicit Stop.
    if (!m_running) return;
    m_running = false;
  }
  // Joined without the mutex, since Loop needs it to see that m_running is false.
  if (m_thread.joinable()) m_thread.join();
  ::close(m_socket);
  m_socket = -1;
}

void NatHelpDouble::SetSink(Sink sink) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_sink = std::move(sink);
}

void NatHelpDouble::SetRelay(uint32_t address, uint16_t port) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_relayAddress = address;
  m_relayPort = port;
}

void NatHelpDouble::SetReportedAddress(uint32_t address, uint16_t port) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_reportedAddress = address;
  m_reportedPort = port;
}

void NatHelpDouble::SetSilent(bool silent) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_silent = silent;
}

std::vector<Bytes> NatHelpDouble::Commands() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_commands;
}

Bytes NatHelpDouble::Notice(uint32_t uin, uint32_t address, uint16_t port, uint8_t session, uint8_t code) {
  Bytes body(16);
  channelwire::PutBE32(body.data(), uin);
  channelwire::PutBE32(body.data() + 4, 0);
  channelwire::PutBE32(body.data() + 8, address);
  channelwire::PutBE16(body.data() + 12, port);
  body[14] = session;
  body[15] = code;
  return body;
}

void NatHelpDouble::Loop() {
  uint8_t buffer[2048];
  while (true) {
    {
      std::lock_guard<std::mutex> g(m_mutex);
      if (!m_running) return;
    }
    pollfd p = {m_socket, POLLIN, 0};
    // The 50 ms limit bounds how long an idle thread takes to notice Stop; a time-out or error
    // goes back to that check.
    if (::poll(&p, 1, 50) <= 0) continue;
    sockaddr_in from{};
    socklen_t len = sizeof from;
    const ssize_t n = ::recvfrom(m_socket, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
    if (n > 0) Handle(buffer, static_cast<size_t>(n), from);
  }
}

void NatHelpDouble::Notify(uint32_t to, const Bytes& body) {
  Sink sink;
  {
    std::lock_guard<std::mutex> g(m_mutex);
    // Copied so that the sink runs without the lock and may itself call the setters or Commands.
    sink = m_sink;
  }
  if (sink) sink(to, body);
}

void NatHelpDouble::Handle(const uint8_t* data, size_t len, const sockaddr_in& from) {
  NAT_CMD cmd;
  if (!cmd.Read(data, len)) return;
  uint32_t address = ntohl(from.sin_addr.s_addr);
  uint16_t port = ntohs(from.sin_port);
  uint32_t relayAddress = 0;
  uint16_t relayPort = 0;
  {
    std::lock_guard<std::mutex> g(m_mutex);
    // Recorded before the silent check, so Commands shows unanswered commands too; those that Read
    // rejects are left out.
    m_commands.emplace_back(data, data + len);
    if (m_silent) return;
    if (m_reportedPort != 0) {
      address = m_reportedAddress;
      port = m_reportedPort;
    }
    relayAddress = m_relayAddress;
    relayPort = m_relayPort;
  }
  switch (cmd.command) {
    case NAT_CMD::CALL_GATE:
    case NAT_CMD::ACCEPT_GATE:
    case NAT_CMD::ACCEPT_GATE_RET:
      // The peer is told about the sender, with the peer's own session: 100 calling 200 makes a
      // notice to 200 that names 100.
      Notify(cmd.peerUin, Notice(cmd.ownUin, address, port, cmd.peerSession, cmd.command));
      break;
    case NAT_CMD::GATE_STATUS:
      if (cmd.status == 0 && relayPort != 0) {
        Notify(cmd.ownUin, Notice(cmd.peerUin, relayAddress, relayPort, cmd.ownSession, NAT_CMD::RELAY_ADDRESS));
        Notify(cmd.peerUin, Notice(cmd.ownUin, relayAddress, relayPort, cmd.peerSession, NAT_CMD::RELAY_ADDRESS));
      } else {
        Notify(cmd.ownUin, Notice(cmd.peerUin, 0, 0, cmd.ownSession, NAT_CMD::GATE_STATUS));
      }
      break;
    default:
      break;
  }
}

}  // namespace nathelp
