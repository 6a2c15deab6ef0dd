/*
 * Passes UDP datagrams between the two users of a session on the loopback interface, and can lose,
 * hold back or duplicate them on the way. One thread polls a control and a data socket and hands
 * what it reads to Handle, which keeps a member per session and user. Payload goes on through
 * ForwardImpaired, either at once or by way of a late list that SendDue works off. Both users must
 * create the session, and the receiver must have sent something on the data socket, before payload
 * reaches it. The thread and the public calls share this state under one mutex.
 */
#include "testing/relayserver/RelayServerDouble.h"

#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>

#include "libs/udpchannel/ChannelDatagram.h"

namespace relayserver {

namespace {

// Gives -1 on failure with no descriptor left open, and sets `bound` only on success. `ipNet` is
// in network order, `port` in host order.
int OpenUdp(uint32_t ipNet, uint16_t port, uint16_t& bound) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  if (s < 0) return -1;
  // Room for bursts: every datagram through the relay brings an acknowledgement.
  const int bytes = 1 << 20;
  ::setsockopt(s, SOL_SOCKET, SO_RCVBUF, &bytes, sizeof bytes);
  ::setsockopt(s, SOL_SOCKET, SO_SNDBUF, &bytes, sizeof bytes);
  sockaddr_in local{};
  local.sin_family = AF_INET;
  local.sin_addr.s_addr = ipNet;
  local.sin_port = htons(port);
  socklen_t len = sizeof local;
  // With port 0 the system picks a free one, so the real number is read back from the socket.
  if (::bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&local), &len) != 0) {
    ::close(s);
    return -1;
  }
  bound = ntohs(local.sin_port);
  return s;
}

}  // namespace

RelayServerDouble::~RelayServerDouble() { Stop(); }

bool RelayServerDouble::Start(uint16_t port, const char* ip) {
  in_addr address{};
  if (ip == nullptr || ::inet_pton(AF_INET, ip, &address) != 1) return false;
  if ((ntohl(address.s_addr) >> 24) != 127) return false;  // loopback only
  m_control = OpenUdp(address.s_addr, port, m_controlPort);
  // A failed control socket makes this -1 too, so the one check below covers both sockets.
  m_data = m_control >= 0 ? OpenUdp(address.s_addr, 0, m_dataPort) : -1;
  if (m_data < 0) {
    if (m_control >= 0) ::close(m_control);
    m_control = -1;
    return false;
  }
  // Set before the thread exists, because Loop returns as soon as it reads false.
  m_running = true;
  m_thread = std::thread([this] { Loop(); });
  return true;
}

// A second call returns at the flag. The lock is released before the join, since Loop needs it to
// see the flag, and the sockets are closed after the join so that the thread never polls a closed
// descriptor.
void RelayServerDouble::Stop() {
  {
    std::lock_guard<std::mutex> g(m_mutex);
    if (!m_running) return;
    m_running = false;
  }
  if (m_thread.joinable()) m_thread.join();
  ::close(m_control);
  ::close(m_data);
  m_control = m_data = -1;
}

std::chrono::steady_clock::time_point RelayServerDouble::LastActivity() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_lastActivity;
}

void RelayServerDouble::SetRefuse(bool refuse) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_refuse = refuse;
}

// Counts what survived the loss draw: a held datagram at the moment it is put aside, a duplicated
// one once.
size_t RelayServerDouble::Forwarded() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_forwarded;
}

size_t RelayServerDouble::PairedSessions() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_paired;
}

size_t RelayServerDouble::Dropped() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_dropped;
}

size_t RelayServerDouble::Held() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_held;
}

size_t RelayServerDouble::Duplicated() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_duplicated;
}

size_t RelayServerDouble::PausedDrops() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_pausedDrops;
}

// Reseeding restarts the draws, so the same seed and the same order of datagrams give the same
// losses. Datagrams already held keep their due time.
void RelayServerDouble::SetImpairments(const RelayImpairments& impairments) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_impair = impairments;
  m_random.seed(impairments.seed);
}

// While paused, datagrams are still read but discarded before Handle, so they get no
// acknowledgement. Held ones still go out when due.
void RelayServerDouble::SetPaused(bool paused) {
  std::lock_guard<std::mutex> g(m_mutex);
  m_paused = paused;
}

std::vector<uint8_t> RelayServerDouble::Commands() {
  std::lock_guard<std::mutex> g(m_mutex);
  return m_commands;
}

void RelayServerDouble::Break(uint32_t session) {
  std::lock_guard<std::mutex> g(m_mutex);
  for (auto it = m_members.begin(); it != m_members.end();) {
    if (it->first.first != session) {
      ++it;
      continue;
    }
    const Member& m = it->second;
    // Port 0 means that nothing has come from this member on the data socket yet.
    const bool viaData = m.data.sin_port != 0;
    SendHead(viaData ? m_data : m_control, viaData ? m.data : m.control, session, it->first.second, m.peerUin, 0,
             RelayHead::CMD_BREAK, Bytes{0, 0});
    it = m_members.erase(it);
  }
}

void RelayServerDouble::Loop() {
  uint8_t buffer[2048];
  while (true) {
    {
      std::lock_guard<std::mutex> g(m_mutex);
      if (!m_running) return;
    }
    int wait = 50;
    {
      std::lock_guard<std::mutex> g(m_mutex);
      const int due = SendDue();
      // With nothing held SendDue gives -1 and the 50 ms stay, which also bounds how long Stop
      // waits for a quiet loop.
      if (due >= 0 && due < wait) wait = due;
    }
    pollfd fds[2] = {{m_control, POLLIN, 0}, {m_data, POLLIN, 0}};
    if (::poll(fds, 2, wait) <= 0) continue;
    for (const pollfd& p : fds) {
      if (!(p.revents & POLLIN)) continue;
      sockaddr_in from{};
      socklen_t len = sizeof from;
      const ssize_t n = ::recvfrom(p.fd, buffer, sizeof buffer, MSG_DONTWAIT, reinterpret_cast<sockaddr*>(&from), &len);
      if (n <= 0) continue;
      std::lock_guard<std::mutex> g(m_mutex);
      m_lastActivity = std::chrono::steady_clock::now();
      if (m_paused) {
        ++m_pausedDrops;
        continue;
      }
      Handle(p.fd, buffer, static_cast<size_t>(n), from);
    }
  }
}

// The two users are given as the receiver sees them: for receiver 10 with peer 20 the head carries
// ownUin 20 and peerUin 10.
void RelayServerDouble::SendHead(int socket, const sockaddr_in& to, uint32_t session, uint32_t ownUin,
                                 uint32_t peerUin, uint16_t seq, uint8_t command, const Bytes& tail) {
  // Written as from the channel's other side: its peer is the sender.
  RelayHead head;
  head.ownUin = peerUin;
  head.peerUin = ownUin;
  head.session = session;
  head.seq = seq;
  head.command = command;
  Bytes datagram(RelayHead::SIZE);
  head.Write(datagram.data());
  datagram.insert(datagram.end(), tail.begin(), tail.end());
  ::sendto(socket, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
}

// Tells a member once where the data socket is, high byte first: port 40000 (0x9C40) goes out as
// 0x9C, 0x40.
void RelayServerDouble::TellSuccess(uint32_t session, uint32_t ownUin, Member& member) {
  if (member.told) return;
  member.told = true;
  SendHead(m_control, member.control, session, ownUin, member.peerUin, 0, RelayHead::CMD_SUCCESS,
           Bytes{static_cast<uint8_t>(m_dataPort >> 8), static_cast<uint8_t>(m_dataPort)});
}

void RelayServerDouble::Handle(int socket, const uint8_t* data, size_t len, const sockaddr_in& from) {
  RelayHead head;
  if (!head.Read(data, len)) return;
  m_commands.push_back(head.command);
  // Acknowledged before the command is looked at, so even data dropped further down is confirmed
  // to its sender.
  if (head.seq != 0 && head.command != RelayHead::CMD_ACK) {
    SendHead(socket, from, head.session, head.ownUin, head.peerUin, head.seq, RelayHead::CMD_ACK, {});
  }
  const Key self(head.session, head.ownUin);
  const Key other(head.session, head.peerUin);
  switch (head.command) {
    case RelayHead::CMD_CREATE: {
      if (m_refuse) {
        SendHead(socket, from, head.session, head.ownUin, head.peerUin, 0, RelayHead::CMD_FAIL, Bytes(6, 0));
        return;
      }
      // A repeated create finds the same member, refreshes its control address and keeps `told`
      // and the data address.
      Member& m = m_members[self];
      m.peerUin = head.peerUin;
      m.control = from;
      auto partner = m_members.find(other);
      if (partner != m_members.end() && partner->second.peerUin == head.ownUin) {
        // Has to come before TellSuccess sets the flags; a create repeated after both were told is
        // not counted again.
        if (!m.told || !partner->second.told) ++m_paired;
        TellSuccess(head.session, head.ownUin, m);
        TellSuccess(head.session, head.peerUin, partner->second);
      }
      return;
    }
    case RelayHead::CMD_DESTROY:
      m_members.erase(self);
      return;
    case RelayHead::CMD_KEEPALIVE: {
      auto it = m_members.find(self);
      if (it == m_members.end()) return;
      if (socket == m_data) it->second.data = from;
      SendHead(socket, from, head.session, head.ownUin, head.peerUin, 0, RelayHead::CMD_KEEPALIVE, {});
      return;
    }
    case RelayHead::CMD_DATA: {
      auto it = m_members.find(self);
      if (it == m_members.end() || socket != m_data) return;
      // Noted before the partner is looked up, so a datagram that cannot be passed on still makes
      // its sender reachable.
      it->second.data = from;
      auto partner = m_members.find(other);
      if (partner == m_members.end() || partner->second.data.sin_port == 0) return;
      Member& to = partner->second;
      // Numbered per receiver and before the loss draw, so a lost datagram leaves a gap the
      // receiver can see.
      if (++to.nextSeq == 0) ++to.nextSeq;  // 0 is the keep-alive's
      RelayHead out = head;
      out.seq = to.nextSeq;
      Bytes datagram(len);
      out.Write(datagram.data());
      if (len > RelayHead::SIZE)
        std::memcpy(datagram.data() + RelayHead::SIZE, data + RelayHead::SIZE, len - RelayHead::SIZE);
      ForwardImpaired(datagram, to.data);
      return;
    }
    default:
      return;
  }
}

void RelayServerDouble::ForwardImpaired(const Bytes& datagram, const sockaddr_in& to) {
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  // Always three draws, so that one switch does not shift the others' sequence.
  const double lossDraw = draw(m_random), holdDraw = draw(m_random), dupDraw = draw(m_random);
  const auto send = [&] {
    ::sendto(m_data, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  if (lossDraw < m_impair.loss) {
    ++m_dropped;
    return;
  }
  ++m_forwarded;
  // Holding comes first: a datagram picked for both is held and sent once.
  if (holdDraw < m_impair.holdFraction) {
    ++m_held;
    m_late.push_back({std::chrono::steady_clock::now() + std::chrono::milliseconds(m_impair.holdMs), to, datagram});
  } else if (dupDraw < m_impair.duplicate) {
    ++m_duplicated;
    send();
    send();
  } else {
    send();
  }
}

// Needs the mutex held by the caller. Gives the milliseconds until the next held datagram is due,
// or -1 when none is left.
int RelayServerDouble::SendDue() {
  const auto now = std::chrono::steady_clock::now();
  int next = -1;
  for (auto it = m_late.begin(); it != m_late.end();) {
    if (it->due <= now) {
      ::sendto(m_data, it->datagram.data(), it->datagram.size(), 0, reinterpret_cast<const sockaddr*>(&it->to),
               sizeof it->to);
      it = m_late.erase(it);
      continue;
    }
    // Rounded up: 0.4 ms left gives 1, where 0 would make the poll return at once, over and over.
    const auto ms = std::chrono::ceil<std::chrono::milliseconds>(it->due - now).count();
    if (next < 0 || ms < next) next = static_cast<int>(ms);
    ++it;
  }
  return next;
}

}  // namespace relayserver
