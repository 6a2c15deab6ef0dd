#include "testing/roomserver/RoomServerDouble.h"

#include <cstddef>
#include <cstring>

#include "client/core/Packet.h"
#include "libs/chatroom/RoomPacketHead.h"

namespace net = plat::net;

namespace roomserver {

namespace {

constexpr uint16_t kCmdKeepAlive = 1;
constexpr uint16_t kCmdAck = 2;
constexpr uint16_t kCmdLogonRoom = 256;
constexpr int kHeaderSize = RoomPacketHead::SIZE;
constexpr uint16_t kResultWrongPassword = 12;

}  // namespace

RoomServerDouble::RoomServerDouble() : m_seen(65536, 0) {}

RoomServerDouble::~RoomServerDouble() { Stop(); }

bool RoomServerDouble::Start(uint16_t port, const char* ip) {
  if (m_running) return false;
  m_socket = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (m_socket == net::INVALID_SOCKET) return false;
  sockaddr_in address = net::MakeAddr(static_cast<uint32_t>(net::inet_addr(ip)), port);
  if (net::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    net::closesocket(m_socket);
    m_socket = net::INVALID_SOCKET;
    return false;
  }
  int length = sizeof(address);
  net::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastActivity = std::chrono::steady_clock::now();
  }
  m_running = true;
  m_thread = std::thread([this] { Loop(); });
  return true;
}

void RoomServerDouble::Stop() {
  if (!m_running) return;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_running = false;
  }
  // Closing wakes the loop's wait at once.
  net::closesocket(m_socket);
  m_thread.join();
  m_socket = net::INVALID_SOCKET;
}

std::chrono::steady_clock::time_point RoomServerDouble::LastActivity() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastActivity;
}

void RoomServerDouble::SetSwitches(const Switches& switches) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_switches = switches;
  m_random.seed(switches.seed);
}

std::vector<Bytes> RoomServerDouble::Datagrams() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_datagrams;
}

std::vector<ClientCommand> RoomServerDouble::Commands() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_commands;
}

bool RoomServerDouble::HasClient() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_hasClient;
}

ClientInfo RoomServerDouble::Client() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_client;
}

size_t RoomServerDouble::PendingNotices() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_notices.size();
}

std::vector<uint16_t> RoomServerDouble::AcknowledgedNotices() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_acked;
}

void RoomServerDouble::SendRaw(const Bytes& datagram) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (!m_hasClient) return;
  net::sendto(m_socket, reinterpret_cast<const char*>(datagram.data()), static_cast<int>(datagram.size()), 0,
              reinterpret_cast<const sockaddr*>(&m_client.address), sizeof(m_client.address));
}

void RoomServerDouble::Poke() { SendRaw(Bytes{0}); }

uint16_t RoomServerDouble::SendNotice(uint16_t command, const Bytes& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  QueueNotice(command, body);
  return m_nextNotice;
}

void RoomServerDouble::SetLogonReply(const LogonReply& reply) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_logonReply = reply;
}

std::vector<ClientCommand> RoomServerDouble::CommandsOf(uint16_t command) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<ClientCommand> out;
  for (const ClientCommand& c : m_commands)
    if (c.command == command) out.push_back(c);
  return out;
}

Bytes RoomServerDouble::LogonReplyBody(const LogonReply& reply) {
  OutPacket out;
  const auto text = [&out](const std::string& t) { out.writeString(t.c_str(), static_cast<UINT>(t.size())); };
  const auto raw64 = [&out](uint64_t v) {
    for (int i = 0; i < 8; ++i) out.writeByte(static_cast<BYTE>(v >> (8 * i)));
  };
  out.writeWord(reply.result);
  if (reply.result == 1) {
    text(reply.ownName);
    for (uint16_t v : reply.ownValues) out.writeWord(v);
    raw64(reply.money);
    raw64(reply.received);
    out.writeByte(reply.ownByte1);
    if (reply.roomType == 2) out.writeByte(reply.ownByte2);
    text(reply.roomName);
    text(reply.description);
    text(reply.advertisement);
    out.writeByte(reply.isPublic);
    out.writeByte(reply.authorisation);
    out.writeWord(reply.maxConfUsers);
    out.writeWord(reply.maxMics);
    out.writeWord(reply.roomSize);
    out.writeByte(reply.roomByte);
    if (reply.roomType == 2) {
      out.writeByte(reply.autoMic);
      out.writeWord(reply.mediaPort);
      out.writeByte(static_cast<BYTE>(reply.mediaServers.size()));
      for (const auto& server : reply.mediaServers) {
        out.writeDword(server.first);
        out.writeByte(server.second);
      }
    }
  }
  return Bytes(out.getData(), out.getData() + out.getLength());
}

std::string RoomServerDouble::LogonPassword(const Bytes& body) {
  // Texts are a big-endian length (the closing NUL counted) and the bytes.
  size_t at = 0;
  const auto text = [&body, &at](std::string* out) {
    if (at + 2 > body.size()) return false;
    const size_t length = (static_cast<size_t>(body[at]) << 8) | body[at + 1];
    at += 2;
    if (at + length > body.size()) return false;
    if (out) {
      out->assign(body.begin() + static_cast<std::ptrdiff_t>(at), body.begin() + static_cast<std::ptrdiff_t>(at + length));
      while (!out->empty() && out->back() == '\0') out->pop_back();
    }
    at += length;
    return true;
  };
  std::string password;
  if (!text(nullptr) || !text(&password)) return std::string();
  return password;
}

void RoomServerDouble::SetRoomScript(const RoomScript& script) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_script = script;
}

Bytes RoomServerDouble::MemberBytes(uint32_t user, const std::string& nick, uint16_t flags) {
  OutPacket out;
  out.writeDword(user);
  out.writeString(nick.c_str(), static_cast<UINT>(nick.size()));
  out.writeWord(1);   // face
  out.writeWord(0);   // custom face
  out.writeByte(1);   // level
  out.writeWord(0);   // rank
  for (int i = 0; i < 16; ++i) out.writeByte(0);  // money, received
  out.writeByte(0);   // richer order
  out.writeWord(flags);
  return Bytes(out.getData(), out.getData() + out.getLength());
}

void RoomServerDouble::Answer(const ClientCommand& command) {
  switch (command.command) {
    case kCmdLogonRoom:
      if (!m_logonReply.roomPassword.empty() && LogonPassword(command.body) != m_logonReply.roomPassword) {
        QueueNotice(kCmdLogonRoom, Bytes{0x00, static_cast<uint8_t>(kResultWrongPassword)});
        break;
      }
      if (m_logonReply.roomType != 0) QueueNotice(kCmdLogonRoom, LogonReplyBody(m_logonReply));
      break;
    case 259: {  // the visitor list, in parts
      const size_t total = m_script.members.size();
      const int parts = m_script.visitorParts < 1 ? 1 : m_script.visitorParts;
      size_t next = 0;
      for (int part = 0; part < parts; ++part) {
        const size_t end = total * static_cast<size_t>(part + 1) / static_cast<size_t>(parts);
        OutPacket out;
        out.writeDword(0);
        out.writeWord(static_cast<WORD>(parts));
        out.writeWord(static_cast<WORD>(part));
        out.writeWord(static_cast<WORD>(end - next));
        Bytes body(out.getData(), out.getData() + out.getLength());
        for (; next < end; ++next) body.insert(body.end(), m_script.members[next].begin(), m_script.members[next].end());
        QueueNotice(259, body);
      }
      break;
    }
    case 512: case 514: case 515: case 516: case 592: case 593: case 594: case 599:
      if (m_script.replyResult != 0)
        QueueNotice(command.command, Bytes{static_cast<uint8_t>(m_script.replyResult >> 8),
                                           static_cast<uint8_t>(m_script.replyResult)});
      break;
    case 768: {  // chat text back to the room: type, source, destination, public, time, message, room, nick
      if ((!m_script.echoChat && !m_chatPeer) || command.body.size() < 6) break;
      OutPacket out;
      out.writeByte(command.body[0]);
      out.writeDword(m_client.userId);
      out.writeData(command.body.data() + 1, 4);
      out.writeByte(command.body[5]);
      out.writeDword(0);
      Bytes body(out.getData(), out.getData() + out.getLength());
      body.insert(body.end(), command.body.begin() + 6, command.body.end());
      body.insert(body.end(), {0x00, 0x01, 0x00});  // no sender nick
      if (m_script.echoChat) QueueNotice(768, body);
      if (m_chatPeer) m_relays.emplace_back(768, body);
      break;
    }
    case 772:  // a broadcast reaches every member, its sender too, in the same fields
      QueueNotice(1794, command.body);
      if (m_chatPeer) m_relays.emplace_back(1794, command.body);
      break;
    default:
      break;
  }
}

void RoomServerDouble::QueueNotice(uint16_t command, const Bytes& body) {
  ++m_nextNotice;
  if (m_nextNotice == 0) m_nextNotice = 1;
  Notice notice;
  notice.sequence = m_nextNotice;
  notice.bytes = Header(command, notice.sequence, 0);
  notice.bytes.insert(notice.bytes.end(), body.begin(), body.end());
  m_notices.push_back(std::move(notice));
}

Bytes RoomServerDouble::Header(uint16_t command, uint16_t sequence, uint16_t ack) const {
  RoomPacketHead head;
  head.version = m_client.version;
  head.roomId = m_client.roomId;
  head.userId = m_client.userId;
  head.session = m_client.session;
  head.command = command;
  head.sequence = sequence;
  head.ackSequence = ack;
  OutPacket out;
  head.Write(out);
  return Bytes(out.getData(), out.getData() + out.getLength());
}

void RoomServerDouble::Emit(const Bytes& datagram) {
  std::uniform_int_distribution<int> percent(0, 99);
  if (percent(m_random) < m_switches.dropPercent) return;
  const int copies = percent(m_random) < m_switches.duplicatePercent ? 2 : 1;
  const auto due = std::chrono::steady_clock::now() + std::chrono::milliseconds(m_switches.delayMs);
  for (int i = 0; i < copies; ++i) m_outgoing.push_back(Outgoing{due, datagram});
}

void RoomServerDouble::Handle(const uint8_t* data, int n, const sockaddr_in& from) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_lastActivity = std::chrono::steady_clock::now();
  m_datagrams.emplace_back(data, data + n);
  if (n < kHeaderSize) return;

  UdpInPacket packet;
  packet.setData(data, static_cast<WORD>(n));
  const RoomPacketHead head = RoomPacketHead::From(packet);
  const uint32_t session = head.session;
  const uint16_t command = head.command;
  const uint16_t sequence = head.sequence;
  const uint16_t ack = head.ackSequence;

  // A new session is a new open of the client's channel: forget its numbers.
  // Notices still queued for the old session would never be acknowledged.
  if (!m_hasClient || session != m_client.session) {
    std::fill(m_seen.begin(), m_seen.end(), 0);
    m_notices.clear();
  }
  m_hasClient = true;
  m_client.address = from;
  m_client.version = head.version;
  m_client.roomId = head.roomId;
  m_client.userId = head.userId;
  m_client.session = session;

  if (command == kCmdAck) {
    // Sequence 0 is the client's hello; anything else acknowledges a notice.
    if (ack != 0 && !m_notices.empty() && m_notices.front().sent && m_notices.front().sequence == ack) {
      m_acked.push_back(ack);
      m_notices.pop_front();
    }
    return;
  }
  if (sequence == 0) return;

  if (command == kCmdKeepAlive) {
    if (m_switches.answerKeepAlive) Emit(Header(kCmdKeepAlive, 0, sequence));
  } else if (m_switches.acknowledge) {
    Emit(Header(kCmdAck, 0, sequence));
  }
  if (m_seen[sequence]) return;
  m_seen[sequence] = 1;
  m_commands.push_back(ClientCommand{command, sequence, Bytes(data + kHeaderSize, data + n)});
  Answer(m_commands.back());
}

void RoomServerDouble::Flush() {
  std::lock_guard<std::mutex> lock(m_mutex);
  const auto now = std::chrono::steady_clock::now();
  if (m_hasClient && !m_notices.empty()) {
    Notice& notice = m_notices.front();
    if (!notice.sent || now >= notice.nextSend) {
      notice.sent = true;
      notice.nextSend = now + std::chrono::milliseconds(m_switches.noticeResendMs);
      Emit(notice.bytes);
    }
  }
  while (!m_outgoing.empty() && m_outgoing.front().due <= now) {
    const Bytes& bytes = m_outgoing.front().bytes;
    net::sendto(m_socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
                reinterpret_cast<const sockaddr*>(&m_client.address), sizeof(m_client.address));
    m_outgoing.pop_front();
  }
}

void RoomServerDouble::RelayChatTo(RoomServerDouble* peer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_chatPeer = peer;
}

void RoomServerDouble::PassRelays() {
  RoomServerDouble* peer = nullptr;
  std::vector<std::pair<uint16_t, Bytes>> relays;
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    peer = m_chatPeer;
    relays.swap(m_relays);
  }
  // Outside the own lock: the peer takes its own.
  if (peer) {
    for (const auto& [command, body] : relays) peer->SendNotice(command, body);
  }
}

void RoomServerDouble::Loop() {
  uint8_t buffer[2048];
  while (true) {
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_running) break;
    }
    const int ready = net::WaitReadable(m_socket, 5);
    if (ready < 0) break;
    if (ready > 0) {
      sockaddr_in from{};
      int fromLength = sizeof(from);
      const int n = net::recvfrom(m_socket, reinterpret_cast<char*>(buffer), sizeof(buffer), 0,
                                  reinterpret_cast<sockaddr*>(&from), &fromLength);
      if (n > 0) Handle(buffer, n, from);
    }
    PassRelays();
    Flush();
  }
}

}  // namespace roomserver
