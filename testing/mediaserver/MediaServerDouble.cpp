/*
 * Binds a loopback UDP socket and answers media channel datagrams on one background thread. Start
 * launches Loop, which passes each non-empty datagram to Handle; Handle records it, keeps the
 * member list up to date, then replies or relays through SendTo. The lock is held for the whole of
 * Handle, so the getters that copy records under it see a datagram's effects complete or not at
 * all. Records and counters survive Stop and a later Start.
 */
#include "testing/mediaserver/MediaServerDouble.h"

#include <algorithm>

#include "client/core/Packet.h"
#include "libs/chatroom/RoomPacketHead.h"

namespace net = plat::net;

namespace mediaserver {

namespace {

constexpr uint16_t kMediaVersion = 1;
constexpr uint16_t kCmdKeepAlive = 1;
constexpr uint16_t kCmdAck = 2;
constexpr uint16_t kCmdProbe = 3;
constexpr uint16_t kCmdAudio = 770;
constexpr uint16_t kCmdVideo = 771;
constexpr int kHeaderSize = RoomPacketHead::SIZE;
constexpr int kProbeSize = 24;
constexpr int kReceiveSize = 65536;  // whatever a client sends, it is seen whole

bool SameAddress(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

MediaServerDouble::MediaServerDouble() = default;

MediaServerDouble::~MediaServerDouble() { Stop(); }

bool MediaServerDouble::Start(uint16_t port, const char* ip) {
  if (m_running) return false;
  const unsigned long ipNet = net::inet_addr(ip);
  if (ipNet == INADDR_NONE || (ntohl(static_cast<uint32_t>(ipNet)) >> 24) != 127) return false;
  m_socket = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (m_socket == net::INVALID_SOCKET) return false;
  sockaddr_in address = net::MakeAddr(static_cast<uint32_t>(ipNet), port);
  if (net::bind(m_socket, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0) {
    net::closesocket(m_socket);
    m_socket = net::INVALID_SOCKET;
    return false;
  }
  // With port 0 the system picks the port at bind, so it has to be read back from the socket.
  int length = sizeof(address);
  net::getsockname(m_socket, reinterpret_cast<sockaddr*>(&address), &length);
  m_port = ntohs(address.sin_port);
  m_address = ntohl(static_cast<uint32_t>(ipNet));
  {
    // The idle clock starts here, so a caller gets the full idle time even when no datagram comes.
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastActivity = std::chrono::steady_clock::now();
  }
  // Set before the thread starts; Loop could otherwise find it false and return at once.
  m_running = true;
  m_thread = std::thread([this] { Loop(); });
  return true;
}

void MediaServerDouble::Stop() {
  if (!m_running) return;
  m_running = false;
  // Closing wakes the loop's wait at once.
  net::closesocket(m_socket);
  // Loop reads m_socket without the lock, so the handle is reset only after the thread has ended.
  m_thread.join();
  m_socket = net::INVALID_SOCKET;
}

std::chrono::steady_clock::time_point MediaServerDouble::LastActivity() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastActivity;
}

// The counters are not reset, so probeAnswers limits the total echoed so far, not just the echoes
// after this call.
void MediaServerDouble::SetSwitches(const Switches& switches) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_switches = switches;
}

std::vector<Bytes> MediaServerDouble::Datagrams() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_datagrams;
}

size_t MediaServerDouble::ProbesReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_probes;
}

size_t MediaServerDouble::ProbesAnswered() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_probesAnswered;
}

std::vector<Bytes> MediaServerDouble::MediaReceived() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_media;
}

std::vector<Member> MediaServerDouble::Members() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_members;
}

void MediaServerDouble::Loop() {
  std::vector<char> buffer(kReceiveSize);
  while (m_running) {
    const int ready = net::WaitReadable(m_socket, 200);
    if (ready < 0) break;  // closed by Stop
    if (ready == 0) continue;
    sockaddr_in from{};
    int fromLength = sizeof(from);
    const int n = net::recvfrom(m_socket, buffer.data(), kReceiveSize, 0, reinterpret_cast<sockaddr*>(&from),
                                &fromLength);
    if (n <= 0) continue;
    std::lock_guard<std::mutex> lock(m_mutex);
    Handle(reinterpret_cast<const uint8_t*>(buffer.data()), n, from);
  }
}

void MediaServerDouble::SendTo(const Bytes& bytes, const sockaddr_in& to) {
  net::sendto(m_socket, reinterpret_cast<const char*>(bytes.data()), static_cast<int>(bytes.size()), 0,
              reinterpret_cast<const sockaddr*>(&to), sizeof(to));
}

// Replies go out with sequence 0; the number being answered travels in ack.
Bytes MediaServerDouble::Header(const Member& member, uint16_t command, uint16_t ack) const {
  RoomPacketHead head;
  head.version = kMediaVersion;
  head.roomId = member.roomId;
  head.userId = member.userId;
  head.session = member.session;
  head.command = command;
  head.sequence = 0;
  head.ackSequence = ack;
  OutPacket out;
  head.Write(out);
  return Bytes(out.getData(), out.getData() + out.getLength());
}

void MediaServerDouble::Handle(const uint8_t* data, int n, const sockaddr_in& from) {
  m_lastActivity = std::chrono::steady_clock::now();
  m_datagrams.emplace_back(data, data + n);
  if (n < kHeaderSize) {
    // A probe is the only short thing a client sends; anything else is noise.
    return;
  }
  UdpInPacket packet;
  // Only the header is read from this packet; recording and relaying use data, so they keep the
  // full length.
  packet.setData(data, static_cast<WORD>(std::min(n, static_cast<int>(PACKET_CAPACITY))));
  const RoomPacketHead head = RoomPacketHead::From(packet);

  // Comes before the version check, since a probe can read as version 0, and before the member
  // lookup, so probing alone makes no member.
  if (head.command == kCmdProbe && n <= kProbeSize) {
    ++m_probes;
    // With probeAnswers 2, the first two probes find 0 and 1 answered and are echoed; the third
    // finds 2 and is only counted.
    if (m_switches.probeAnswers < 0 || m_probesAnswered < static_cast<size_t>(m_switches.probeAnswers)) {
      ++m_probesAnswered;
      SendTo(Bytes(data, data + n), from);
    }
    return;
  }
  if (head.version != kMediaVersion) return;

  auto it = std::find_if(m_members.begin(), m_members.end(),
                         [&](const Member& m) { return SameAddress(m.address, from); });
  if (it == m_members.end()) it = m_members.insert(m_members.end(), Member{from, 0, 0, 0});
  it->roomId = head.roomId;
  it->userId = head.userId;
  it->session = head.session;
  const Member sender = *it;

  if (head.command == kCmdAck) {
    // Ack number 0 marks a hello; an acknowledgement of any other number gets no reply.
    if (head.ackSequence == 0 && m_switches.answerHello) SendTo(Header(sender, kCmdAck, 0), from);
    return;
  }
  if (head.command == kCmdAudio || head.command == kCmdVideo) {
    // Numbered media is neither relayed nor acknowledged, though m_datagrams already holds it.
    if (head.sequence != 0) return;
    m_media.emplace_back(data, data + n);
    if (!m_switches.fanOut) return;
    for (const Member& member : m_members) {
      if (SameAddress(member.address, from) || member.roomId != sender.roomId) continue;
      // The sender's header and body as they came, with the receiver's
      // session: a member drops datagrams of any other session.
      Bytes copy(data, data + n);
      copy[0] = 0;
      copy[1] = kMediaVersion;
      // The session is big-endian at offsets 10 to 13: 0x1234 becomes 00 00 12 34.
      copy[10] = static_cast<uint8_t>(member.session >> 24);
      copy[11] = static_cast<uint8_t>(member.session >> 16);
      copy[12] = static_cast<uint8_t>(member.session >> 8);
      copy[13] = static_cast<uint8_t>(member.session);
      SendTo(copy, member.address);
    }
    return;
  }
  if (head.sequence == 0) return;
  if (head.command == kCmdKeepAlive) {
    if (m_switches.answerKeepAlive) SendTo(Header(sender, kCmdKeepAlive, head.sequence), from);
  } else {
    SendTo(Header(sender, kCmdAck, head.sequence), from);
  }
}

}  // namespace mediaserver
