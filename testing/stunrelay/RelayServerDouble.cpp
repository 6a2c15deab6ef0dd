/*
 * Relays UDP datagrams on loopback from one thread, which polls a control socket, one relayed
 * socket per allocator and one peer socket per relayed socket and source. Run reads each ready
 * socket and hands the data to OnControl, OnRelayed or OnPeer; the last two pass it to Forward,
 * which decides its fate and records it. Held datagrams wait in m_pending until Run sends them.
 * The thread holds m_lock except while it polls, so setters and getters take effect between
 * passes. Start creates the control socket, wake pipe and thread; Stop joins the thread before it
 * closes any socket.
 */
#include "testing/stunrelay/RelayServerDouble.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>

#include "platform/core/Tick.h"

namespace stunrelay {

namespace {

constexpr size_t kHeader = 20;
// Expected at offset 24 of an Allocate, after the 20-byte header and a 4-byte attribute header,
// and sent back as the value of attribute 0x000F.
const char kCookie[4] = {'\x72', '\xC6', '\x4B', '\xC6'};

void Put16(std::string& out, uint16_t v) {
  out.push_back(static_cast<char>(v >> 8));
  out.push_back(static_cast<char>(v & 0xFF));
}

void Put32(std::string& out, uint32_t v) {
  Put16(out, static_cast<uint16_t>(v >> 16));
  Put16(out, static_cast<uint16_t>(v & 0xFFFF));
}

uint16_t Get16(const std::string& s, size_t at) {
  return static_cast<uint16_t>(static_cast<unsigned char>(s[at]) << 8 | static_cast<unsigned char>(s[at + 1]));
}

// Address and port fill separate bits of the low 48, so different senders never share a key. Both
// stay in network order; the key serves only for lookup.
uint64_t Key(const sockaddr_in& a) { return (uint64_t{a.sin_addr.s_addr} << 16) | a.sin_port; }

bool Same(const sockaddr_in& a, const sockaddr_in& b) {
  return a.sin_addr.s_addr == b.sin_addr.s_addr && a.sin_port == b.sin_port;
}

}  // namespace

RelayServerDouble::~RelayServerDouble() { Stop(); }

// Port 0 lets the kernel choose, and `bound` receives the result in host order. The socket must be
// non-blocking, because Run reads until recvfrom fails. On failure it returns -1 and leaves
// nothing open.
int RelayServerDouble::OpenSocket(uint16_t port, uint16_t* bound) {
  const int s = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
  if (s < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = m_ipNet;
  a.sin_port = htons(port);
  socklen_t len = sizeof a;
  if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      ::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len) != 0) {
    ::close(s);
    return -1;
  }
  if (bound) *bound = ntohs(a.sin_port);
  return s;
}

bool RelayServerDouble::Start(const char* ip, uint16_t port) {
  in_addr addr{};
  // Test equipment never listens beyond loopback.
  if (m_thread.joinable() || inet_pton(AF_INET, ip, &addr) != 1 || (ntohl(addr.s_addr) >> 24) != 127) return false;
  // Set before OpenSocket, which binds the control, relayed and peer sockets to this address.
  m_ipNet = addr.s_addr;
  {
    // A restarted double starts with a clean record.
    std::lock_guard<std::mutex> g(m_lock);
    m_allocates.clear();
    m_records.clear();
    m_replies = 0;
  }
  m_control = OpenSocket(port, &m_controlPort);
  if (m_control < 0) return false;
  if (::pipe2(m_wake, O_CLOEXEC | O_NONBLOCK) != 0) {
    ::close(m_control);
    m_control = -1;
    return false;
  }
  // Cleared before the thread exists; left true by an earlier Stop, it would end Run at once.
  m_stop = false;
  m_thread = std::thread([this] { Run(); });
  return true;
}

void RelayServerDouble::Stop() {
  if (!m_thread.joinable()) return;
  // Set before the wake byte is written. In the other order Run could drain the byte, still see
  // false and go back to a poll without a timeout.
  m_stop = true;
  const char b = 1;
  (void)!::write(m_wake[1], &b, 1);
  // Joined without m_lock, because Run needs the lock to finish its pass.
  m_thread.join();
  std::lock_guard<std::mutex> g(m_lock);
  for (auto& [key, r] : m_relayed) ::close(r.socket);
  for (auto& p : m_peers) ::close(p.socket);
  m_relayed.clear();
  m_peers.clear();
  // Held datagrams are discarded unsent; they name sockets that are now closed.
  m_pending.clear();
  ::close(m_control);
  ::close(m_wake[0]);
  ::close(m_wake[1]);
  // The allocates, records and reply count are kept, so a test can read them until the next Start.
  m_control = m_wake[0] = m_wake[1] = -1;
}

void RelayServerDouble::SetAnswer(RelayAnswer answer) {
  std::lock_guard<std::mutex> g(m_lock);
  m_answer = answer;
}

void RelayServerDouble::SetImpairments(const RelayImpairments& impairments) {
  std::lock_guard<std::mutex> g(m_lock);
  m_impair = impairments;
  // Reseeding restarts the draws, so the same seed with datagrams in the same order gives the same
  // fates.
  m_random.seed(impairments.seed);
}

std::vector<AllocateSeen> RelayServerDouble::Allocates() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_allocates;
}

size_t RelayServerDouble::ReplyCount() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_replies;
}

uint16_t RelayServerDouble::RelayedPortFor(uint16_t allocatorPort) const {
  std::lock_guard<std::mutex> g(m_lock);
  for (const auto& [key, r] : m_relayed)
    if (ntohs(r.allocator.sin_port) == allocatorPort) return r.port;
  return 0;
}

std::vector<RelayRecord> RelayServerDouble::Records() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_records;
}

std::chrono::steady_clock::time_point RelayServerDouble::LastActivity() const {
  std::lock_guard<std::mutex> g(m_lock);
  return m_lastActivity;
}

std::string RelayServerDouble::AllocateReply(const std::string& datagram, uint32_t relayedIpNet,
                                             uint16_t relayedPort) {
  // An Allocate: type 3, a length covering the rest, the cookie at 24.
  if (datagram.size() < kHeader + 8 || Get16(datagram, 0) != 0x0003 ||
      Get16(datagram, 2) != datagram.size() - kHeader || datagram.compare(24, 4, kCookie, 4) != 0)
    return std::string();
  const std::string id = datagram.substr(4, 16);
  std::string cookie;
  Put16(cookie, 0x000F);
  Put16(cookie, 4);
  cookie.append(kCookie, 4);
  std::string mapped;
  Put16(mapped, 0x0001);
  Put16(mapped, 8);
  mapped.push_back(0);
  mapped.push_back(1);
  Put16(mapped, relayedPort);
  Put32(mapped, ntohl(relayedIpNet));

  uint16_t type = 0x0103;
  std::string body;
  switch (m_answer) {
    case RelayAnswer::kSilent:
      return std::string();
    case RelayAnswer::kAllocated:
      body = cookie + mapped;
      break;
    case RelayAnswer::kCookieNotFirst:
      body = mapped + cookie;
      break;
    case RelayAnswer::kNoMapped:
      body = cookie;
      break;
    case RelayAnswer::kError: {
      type = 0x0113;
      const std::string reason = "SERVER ERROR";
      body = cookie;
      Put16(body, 0x0009);
      // The length is 4 for the code plus 12 for the text, 16 in all; as a multiple of four it
      // needs no padding.
      Put16(body, static_cast<uint16_t>(4 + reason.size()));
      // The engine writes a code as one plain number.
      Put32(body, 500);
      body += reason;
      break;
    }
  }
  std::string out;
  Put16(out, type);
  Put16(out, static_cast<uint16_t>(body.size()));
  out += id;
  out += body;
  return out;
}

// Runs with m_lock held, like OnRelayed, OnPeer and Forward, so none of them may lock it again.
void RelayServerDouble::OnControl(const std::string& data, const sockaddr_in& from) {
  // This check is looser than the one in AllocateReply: an Allocate with a wrong length or cookie
  // is still recorded and given a relayed socket, but gets no reply.
  if (data.size() < kHeader || Get16(data, 0) != 0x0003) return;
  AllocateSeen seen;
  seen.transactionId = data.substr(4, 16);
  seen.fromIp = from.sin_addr.s_addr;
  seen.fromPort = ntohs(from.sin_port);
  seen.tick = plat::TickCount();
  m_allocates.push_back(seen);
  auto it = m_relayed.find(Key(from));
  if (it == m_relayed.end()) {
    Relayed r;
    r.socket = OpenSocket(0, &r.port);
    // The relayed socket exists even when the chosen answer is an error or silence, so
    // RelayedPortFor can still report it.
    if (r.socket < 0) return;
    r.allocator = from;
    it = m_relayed.emplace(Key(from), r).first;
  }
  const std::string reply = AllocateReply(data, m_ipNet, it->second.port);
  if (reply.empty()) return;
  ::sendto(m_control, reply.data(), reply.size(), 0, reinterpret_cast<const sockaddr*>(&from), sizeof from);
  ++m_replies;
}

void RelayServerDouble::OnRelayed(Relayed& relayed, const std::string& data, const sockaddr_in& from) {
  Peer* peer = nullptr;
  for (auto& p : m_peers)
    if (p.relayed == relayed.socket && Same(p.source, from)) peer = &p;
  if (!peer) {
    Peer p;
    p.socket = OpenSocket(0, nullptr);
    if (p.socket < 0) return;
    p.relayed = relayed.socket;
    p.source = from;
    m_peers.push_back(p);
    // Taken after push_back, which may move the elements of m_peers.
    peer = &m_peers.back();
  }
  Forward(RelayDirection::kToAllocator, peer->socket, relayed.allocator, data);
}

void RelayServerDouble::OnPeer(Peer& peer, const std::string& data, const sockaddr_in& from) {
  // Only the allocator may speak through its peer socket.
  for (const auto& [key, r] : m_relayed)
    if (r.socket == peer.relayed && Same(r.allocator, from))
      Forward(RelayDirection::kFromAllocator, peer.relayed, peer.source, data);
}

void RelayServerDouble::Forward(RelayDirection direction, int socket, const sockaddr_in& to, const std::string& data) {
  RelayRecord rec;
  rec.direction = direction;
  rec.at = std::chrono::steady_clock::now();
  rec.payload = data;
  const auto first = data.empty() ? 0 : static_cast<unsigned char>(data[0]);
  // Thirteen bytes are needed because byte 12 is the last one read.
  if ((first == 2 || first == 3) && data.size() >= 13) {
    rec.media = true;
    rec.kind = first;
    rec.sequence = Get16(data, 3);
    // The upper seven bits of byte 11 are the fragment number: 0x07 gives 3.
    rec.fragment = static_cast<uint8_t>(static_cast<unsigned char>(data[11]) >> 1);
    rec.fragmentCount = static_cast<uint8_t>(data[12]);
  }
  std::uniform_real_distribution<double> draw(0.0, 1.0);
  // Always three draws, so one switch does not shift the others' sequence.
  const double lossDraw = draw(m_random), holdDraw = draw(m_random), dupDraw = draw(m_random);
  auto send = [&] {
    ::sendto(socket, data.data(), data.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  // Loss is tested before holding, and holding before duplication, so the later rates apply only
  // to what is left: loss 0.1 with holdFraction 0.2 holds about 0.9 * 0.2 = 18 % of the datagrams.
  if (lossDraw < m_impair.loss) {
    rec.fate = RelayFate::kDropped;
  } else if (holdDraw < m_impair.holdFraction) {
    rec.fate = RelayFate::kHeld;
    m_pending.push_back({rec.at + std::chrono::milliseconds(m_impair.holdMs), socket, to, data});
  } else if (dupDraw < m_impair.duplicate) {
    rec.fate = RelayFate::kDuplicated;
    send();
    send();
  } else {
    send();
  }
  // A held datagram is recorded when it arrives, not when it is released.
  m_records.push_back(std::move(rec));
}

void RelayServerDouble::Run() {
  char buf[65536];
  while (!m_stop) {
    // Rebuilt on every pass, since OnControl and OnRelayed open new sockets. A socket opened
    // during a pass is polled from the next one; `roles` has the same indexes as `fds`.
    std::vector<pollfd> fds;
    std::vector<std::pair<int, int>> roles;  // (0 control / 1 relayed / 2 peer / 3 wake, socket)
    int timeoutMs = -1;
    {
      std::lock_guard<std::mutex> g(m_lock);
      fds.push_back({m_wake[0], POLLIN, 0});
      roles.push_back({3, m_wake[0]});
      fds.push_back({m_control, POLLIN, 0});
      roles.push_back({0, m_control});
      for (auto& [key, r] : m_relayed) {
        fds.push_back({r.socket, POLLIN, 0});
        roles.push_back({1, r.socket});
      }
      for (auto& p : m_peers) {
        fds.push_back({p.socket, POLLIN, 0});
        roles.push_back({2, p.socket});
      }
      const auto now = std::chrono::steady_clock::now();
      for (const auto& p : m_pending) {
        // Rounded up: 0.4 ms left becomes 1, where rounding down to 0 would make the loop spin
        // until the datagram is due. An overdue one is clamped to 0, since a negative timeout
        // means no limit.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(p.due - now).count();
        const int left = static_cast<int>(std::max<long long>(0, ms));
        if (timeoutMs < 0 || left < timeoutMs) timeoutMs = left;
      }
    }
    ::poll(fds.data(), fds.size(), timeoutMs);
    // The lock is free during the poll so that other threads can get in. The polled sockets stay
    // open meanwhile, as Stop closes them only after the join.
    std::lock_guard<std::mutex> g(m_lock);
    const auto now = std::chrono::steady_clock::now();
    for (auto it = m_pending.begin(); it != m_pending.end();) {
      if (it->due <= now) {
        ::sendto(it->socket, it->data.data(), it->data.size(), 0, reinterpret_cast<const sockaddr*>(&it->to),
                 sizeof it->to);
        it = m_pending.erase(it);
      } else {
        ++it;
      }
    }
    for (size_t i = 0; i < fds.size(); ++i) {
      if (!(fds[i].revents & POLLIN)) continue;
      const auto [role, fd] = roles[i];
      if (role == 3) {
        while (::read(fd, buf, sizeof buf) > 0) {
        }
        continue;
      }
      for (;;) {
        sockaddr_in from{};
        socklen_t len = sizeof from;
        const ssize_t n = ::recvfrom(fd, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &len);
        // Only a negative result ends the loop, normally when the queue is empty; 0 is a valid
        // empty datagram and is handled like the others.
        if (n < 0) break;
        m_lastActivity = std::chrono::steady_clock::now();
        const std::string data(buf, static_cast<size_t>(n));
        if (role == 0) {
          OnControl(data, from);
        } else if (role == 1) {
          // OnRelayed may add to m_peers but leaves m_relayed alone, so this iteration stays
          // valid.
          for (auto& [key, r] : m_relayed)
            if (r.socket == fd) OnRelayed(r, data, from);
        } else {
          // OnRelayed may grow m_peers; find the peer by socket each time.
          for (size_t k = 0; k < m_peers.size(); ++k)
            if (m_peers[k].socket == fd) {
              Peer p = m_peers[k];
              OnPeer(p, data, from);
              break;
            }
        }
      }
    }
  }
}

}  // namespace stunrelay
