/*
 * Accepts loopback connections, cuts what arrives into frames, records them and answers by rules
 * that can be changed while it runs. One loop thread, started by Listen, does the accepting,
 * reading and writing: each round it opens or closes the listener as asked, waits, reads, then
 * flushes output and removes connections marked closing. Calls such as Push and Close only change
 * shared state under m_mutex and wake that thread. Handle tries its rules in a fixed order:
 * silence, fixed reply, relay, and last OnFrame.
 */
#include "testing/gameserver/FrameServer.h"

#include <arpa/inet.h>

namespace net = plat::net;

namespace gameserver {

namespace {

// How long a round waits when nothing is queued, and when output is stuck
// behind a full socket buffer.
constexpr long long kIdleWaitUs = 200000;
// Stuck output is simply tried again every round, so this bounds how long it waits for its next
// attempt.
constexpr long long kPendingWaitUs = 5000;

// A non-blocking listener on ipNet:port; INVALID_SOCKET when it cannot be had.
net::SOCKET OpenListener(uint32_t ipNet, uint16_t port) {
  net::SOCKET s = net::socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
  if (s == net::INVALID_SOCKET) return s;
  // A fixed port is bound again (by the next test, or after refusing) while
  // connections of the last listener still linger.
  const int on = 1;
  net::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, reinterpret_cast<const char*>(&on), sizeof(on));
  sockaddr_in sa = net::MakeAddr(ipNet, port);
  // AcceptAll accepts until the call fails, and on a blocking listener it would hang there once
  // the queue is empty.
  u_long nonBlocking = 1;
  if (net::bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof(sa)) != 0 || net::listen(s, 16) != 0 ||
      net::ioctlsocket(s, FIONBIO, &nonBlocking) != 0) {
    net::closesocket(s);
    return net::INVALID_SOCKET;
  }
  return s;
}

}  // namespace

FrameServer::FrameServer() : m_lastActivity(std::chrono::steady_clock::now()) {}

FrameServer::~FrameServer() { Stop(); }

bool FrameServer::Listen(const char* ip, uint16_t port) {
  if (m_running || !ip) return false;
  const unsigned long address = net::inet_addr(ip);
  if (address == INADDR_NONE || (ntohl(static_cast<uint32_t>(address)) >> 24) != 127) return false;
  m_listener = OpenListener(static_cast<uint32_t>(address), port);
  if (m_listener == net::INVALID_SOCKET) return false;
  sockaddr_in sa{};
  int length = sizeof(sa);
  // Port 0 lets the system choose, so the real port is read back. UpdateListener later reopens on
  // this same address and port.
  net::getsockname(m_listener, reinterpret_cast<sockaddr*>(&sa), &length);
  m_port = ntohs(sa.sin_port);
  m_address = ntohl(sa.sin_addr.s_addr);
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_lastActivity = std::chrono::steady_clock::now();
    m_wantRefuse = false;
    m_reopenFailed = false;
    // Set before the thread starts, because Loop returns as soon as it finds this false.
    m_running = true;
  }
  m_thread = std::thread([this] { Loop(); });
  return true;
}

// The lock is dropped before the join, since the loop takes it every round and the join would
// never end. Sockets are closed only after it, when no wait can still hold them. Connections
// closed here are not reported to the gone observer, and the recorded frames are kept.
void FrameServer::Stop() {
  {
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running) return;
    m_running = false;
  }
  // Frees a caller still waiting in SetRefuse, which then returns false.
  m_listenerChanged.notify_all();
  m_waker.Signal();
  m_thread.join();
  std::lock_guard<std::mutex> lock(m_mutex);
  for (auto& [id, conn] : m_conns) net::closesocket(conn->socket);
  m_conns.clear();
  if (m_listener != net::INVALID_SOCKET) net::closesocket(m_listener);
  m_listener = net::INVALID_SOCKET;
}

std::chrono::steady_clock::time_point FrameServer::LastActivity() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_lastActivity;
}

std::vector<Frame> FrameServer::Frames() {
  std::lock_guard<std::mutex> lock(m_mutex);
  return m_frames;
}

std::vector<Frame> FrameServer::FramesOf(uint16_t id) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Frame> out;
  for (const Frame& f : m_frames)
    if (f.id == id) out.push_back(f);
  return out;
}

// The observer runs on the loop thread with m_mutex held, so it must not call back into methods
// that lock it.
void FrameServer::SetGoneObserver(std::function<void(uint32_t)> observer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_goneObserver = std::move(observer);
}

// Called from Handle with m_mutex held, before any answer is queued; the same limit on calling
// back applies.
void FrameServer::SetFrameObserver(std::function<void(const Frame&)> observer) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_observer = std::move(observer);
}

void FrameServer::SetReply(uint16_t request, uint16_t replyId, const Bytes& body) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies[request] = {replyId, body};
}

void FrameServer::ClearReply(uint16_t request) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_replies.erase(request);
}

// Silence comes before a fixed reply and a relay, and both are still in place when it is lifted.
void FrameServer::SetUnanswered(uint16_t id, bool unanswered) {
  std::lock_guard<std::mutex> lock(m_mutex);
  if (unanswered)
    m_unanswered.insert(id);
  else
    m_unanswered.erase(id);
}

// Returns once the loop thread has made the change, or at once when the listener is already as
// asked. Waiting gives up m_mutex, which the loop needs to act, so this must not be called from
// the loop thread itself.
bool FrameServer::SetRefuse(bool refuse) {
  std::unique_lock<std::mutex> lock(m_mutex);
  if (!m_running) return false;
  m_wantRefuse = refuse;
  // UpdateListener does not retry after a failed reopening while this is set, so each call clears
  // it to allow one new attempt.
  m_reopenFailed = false;
  Wake();
  // The loop thread changes the listener between its waits: a socket closed
  // while a wait still holds it would go on accepting until the wait ends.
  m_listenerChanged.wait(lock, [&] {
    return !m_running || (refuse ? m_listener == net::INVALID_SOCKET
                                 : m_listener != net::INVALID_SOCKET || m_reopenFailed);
  });
  return m_running && (refuse || m_listener != net::INVALID_SOCKET);
}

void FrameServer::AddRelay(const RelayRow& row) {
  std::lock_guard<std::mutex> lock(m_mutex);
  m_relays[row.request] = row;
}

// Returns how many connections the message was queued for, not how many received it; the loop
// thread does the sending.
size_t FrameServer::Push(uint32_t uin, const Bytes& message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Conn*> to = ConnsOf(uin);
  for (Conn* c : to) Send(*c, message);
  Wake();
  return to.size();
}

size_t FrameServer::PushAll(const Bytes& message) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Conn*> to = Identified();
  for (Conn* c : to) Send(*c, message);
  Wake();
  return to.size();
}

// Only marks the connections. FlushAndReap tries to send what is already queued before it closes
// them, so a Push just before a Close still gets its attempt.
bool FrameServer::Close(uint32_t uin) {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<Conn*> to = ConnsOf(uin);
  for (Conn* c : to) c->closing = true;
  Wake();
  return !to.empty();
}

std::vector<uint32_t> FrameServer::Users() {
  std::lock_guard<std::mutex> lock(m_mutex);
  std::vector<uint32_t> out;
  for (Conn* c : Identified()) out.push_back(c->uin);
  return out;
}

size_t FrameServer::OpenConnections() {
  std::lock_guard<std::mutex> lock(m_mutex);
  size_t n = 0;
  for (const auto& [id, conn] : m_conns) n += !conn->closing;
  return n;
}

void FrameServer::Send(Conn& conn, const Bytes& message) {
  if (conn.closing) return;
  conn.out.insert(conn.out.end(), message.begin(), message.end());
}

std::vector<FrameServer::Conn*> FrameServer::Identified() {
  std::vector<Conn*> out;
  for (auto& [id, conn] : m_conns)
    if (conn->uin != 0 && !conn->closing) out.push_back(conn.get());
  return out;
}

std::vector<FrameServer::Conn*> FrameServer::ConnsOf(uint32_t uin) {
  std::vector<Conn*> out;
  // Connections that have not named a user carry uin 0, so without this check 0 would match all of
  // them.
  if (uin == 0) return out;
  for (auto& [id, conn] : m_conns)
    if (conn->uin == uin && !conn->closing) out.push_back(conn.get());
  return out;
}

FrameServer::Conn* FrameServer::FindConn(int id) {
  auto it = m_conns.find(id);
  return it == m_conns.end() || it->second->closing ? nullptr : it->second.get();
}

// Each round copies the sockets under the lock, waits without it so that other threads can call
// in, then takes it again and checks the state afresh.
void FrameServer::Loop() {
  std::vector<net::SocketWaitEntry> entries;
  std::vector<int> ids;
  while (true) {
    bool pending = false;
    {
      std::lock_guard<std::mutex> lock(m_mutex);
      if (!m_running) return;
      UpdateListener();
      // Entry 0 is the listener; while refusing it is left out.
      entries.assign(m_listener != net::INVALID_SOCKET ? 1 : 0, net::SocketWaitEntry{});
      // Runs parallel to entries, with id 0 standing for the listener, so no connection may have
      // id 0.
      ids.assign(entries.size(), 0);
      if (!entries.empty()) entries[0].socket = m_listener;
      for (auto& [id, conn] : m_conns) {
        net::SocketWaitEntry e;
        e.socket = conn->socket;
        entries.push_back(e);
        ids.push_back(id);
        pending = pending || !conn->out.empty();
      }
    }
    net::WaitSockets(entries.data(), entries.size(), &m_waker, pending ? kPendingWaitUs : kIdleWaitUs);
    std::lock_guard<std::mutex> lock(m_mutex);
    if (!m_running) return;
    for (size_t i = 0; i < entries.size(); ++i) {
      if (entries[i].state == 0) continue;
      if (ids[i] == 0) {
        if (entries[i].socket == m_listener) AcceptAll();
        continue;
      }
      auto it = m_conns.find(ids[i]);
      // Close may have marked the connection while the lock was free during the wait.
      if (it == m_conns.end() || it->second->closing) continue;
      ReadFrom(*it->second);
    }
    // Runs even when no socket was ready, because output may have been queued by Push during the
    // wait.
    FlushAndReap();
  }
}

void FrameServer::UpdateListener() {
  if (m_wantRefuse && m_listener != net::INVALID_SOCKET) {
    // Without a listener the system itself refuses every connection, and
    // those waiting to be accepted are reset.
    net::closesocket(m_listener);
    m_listener = net::INVALID_SOCKET;
    m_listenerChanged.notify_all();
  } else if (!m_wantRefuse && m_listener == net::INVALID_SOCKET && !m_reopenFailed) {
    // m_address is kept in host order while OpenListener takes network order, hence the htonl.
    m_listener = OpenListener(htonl(m_address), m_port);
    m_reopenFailed = m_listener == net::INVALID_SOCKET;
    m_listenerChanged.notify_all();
  }
}

// Empties the queue of waiting connections in one go. The new ones are not in this round's entries
// and are first read in the next.
void FrameServer::AcceptAll() {
  while (true) {
    const net::SOCKET s = net::accept(m_listener, nullptr, nullptr);
    if (s == net::INVALID_SOCKET) return;
    m_lastActivity = std::chrono::steady_clock::now();
    auto conn = std::make_unique<Conn>();
    conn->id = m_nextConn++;
    conn->socket = s;
    m_conns[conn->id] = std::move(conn);
  }
}

void FrameServer::ReadFrom(Conn& conn) {
  char buffer[8192];
  bool ended = false;
  while (true) {
    const int n = net::recv(conn.socket, buffer, sizeof(buffer), 0);
    if (n > 0) {
      conn.in.insert(conn.in.end(), buffer, buffer + n);
      continue;
    }
    // Zero means the peer closed, and an error other than would-block means the connection is
    // broken; would-block just means all has been read.
    ended = n == 0 || net::WSAGetLastError() != net::WSAEWOULDBLOCK;
    break;
  }
  // Handling one frame may mark the connection closing, and the frames after it are then left
  // unread.
  while (!conn.closing && conn.in.size() >= static_cast<size_t>(kHeaderSize)) {
    const uint16_t size = GetU16(conn.in, 0);
    // A size below the header can never be framed: the stream is lost.
    if (size < kHeaderSize) {
      conn.closing = true;
      break;
    }
    if (conn.in.size() < size) break;
    Bytes message(conn.in.begin(), conn.in.begin() + size);
    conn.in.erase(conn.in.begin(), conn.in.begin() + size);
    Handle(conn, std::move(message));
  }
  // What a peer sent right before it closed is still handled above.
  if (ended) conn.closing = true;
}

void FrameServer::Handle(Conn& conn, Bytes message) {
  Frame frame;
  frame.connection = conn.id;
  frame.size = GetU16(message, 0);
  frame.id = GetU16(message, 2);
  frame.bytes = std::move(message);
  // The first frame that names a user settles it for the connection; later frames are not asked
  // again.
  if (conn.uin == 0) conn.uin = NamedUser(frame);
  frame.uin = conn.uin;
  // Recorded before anything is queued in answer, so whoever sees the answer can already find the
  // frame.
  m_frames.push_back(frame);
  m_lastActivity = std::chrono::steady_clock::now();
  if (m_observer) m_observer(frame);
  if (m_unanswered.count(frame.id)) return;
  auto reply = m_replies.find(frame.id);
  if (reply != m_replies.end()) {
    Send(conn, Message(reply->second.first, reply->second.second));
    return;
  }
  auto relay = m_relays.find(frame.id);
  if (relay != m_relays.end()) {
    Relay(conn, frame, relay->second);
    return;
  }
  OnFrame(conn, frame);
}

// Builds the notice from the payload without its header, with the sender's number stamped in by
// the server. An 8-byte payload stays at 8 when overwritten and becomes 12 when a stamp is
// inserted; row.trailing comes on top.
void FrameServer::Relay(Conn& conn, const Frame& frame, const RelayRow& row) {
  Bytes body(frame.bytes.begin() + kHeaderSize, frame.bytes.end());
  const bool byUin = row.stamp == RelayStamp::UinOverwrite || row.stamp == RelayStamp::UinInsert ||
                     row.stamp == RelayStamp::UinOverwriteZero;
  const uint32_t stamp = byUin                                       ? conn.uin
                         : row.stamp == RelayStamp::DeskChairInsert ? DeskChairOf(conn)
                                                                    : ChairOf(conn);
  Bytes four(4);
  PutU32(four, 0, stamp);
  if (row.stamp == RelayStamp::UinOverwrite || row.stamp == RelayStamp::ChairOverwrite ||
      row.stamp == RelayStamp::UinOverwriteZero)
    PutBytes(body, 0, four);
  // Four zero bytes go in behind the stamp and push the rest of the payload back, so 8 bytes
  // become 12.
  if (row.stamp == RelayStamp::UinOverwriteZero) body.insert(body.begin() + 4, 4, 0);
  if (row.stamp == RelayStamp::UinInsert || row.stamp == RelayStamp::ChairInsert ||
      row.stamp == RelayStamp::DeskChairInsert)
    body.insert(body.begin(), four.begin(), four.end());
  body.insert(body.end(), row.trailing.begin(), row.trailing.end());
  std::vector<Conn*> targets;
  switch (row.target) {
    case RelayTarget::UinAt4:
      // Read from the original frame, because the stamp may have replaced this number in the body.
      targets = ConnsOf(GetU32(frame.bytes, 4));
      break;
    case RelayTarget::DeskWithSender:
    case RelayTarget::DeskWithoutSender:
      for (Conn* c : DeskOf(conn))
        if (row.target == RelayTarget::DeskWithSender || c != &conn) targets.push_back(c);
      break;
    case RelayTarget::Room:
      targets = RoomOf(conn);
      break;
  }
  const Bytes notice = Message(row.notice, body);
  for (Conn* c : targets) Send(*c, notice);
  // Done last, so the targets were picked while the sender still had his place.
  if (row.standUp) StandUp(conn);
}

void FrameServer::FlushAndReap() {
  for (auto& [id, conn] : m_conns) {
    while (!conn->out.empty()) {
      const int n = net::send(conn->socket, reinterpret_cast<const char*>(conn->out.data()),
                              static_cast<int>(conn->out.size()), 0);
      // A send may take only part of the buffer; what it took is removed and the rest tried at
      // once.
      if (n > 0) {
        conn->out.erase(conn->out.begin(), conn->out.begin() + n);
        continue;
      }
      // When the socket is merely full, the rest stays queued and Loop uses its shorter wait.
      // After any other error the output is dropped and the connection removed below in the same
      // call.
      if (n == net::SOCKET_ERROR && net::WSAGetLastError() != net::WSAEWOULDBLOCK) {
        conn->out.clear();
        conn->closing = true;
      }
      break;
    }
  }
  for (auto it = m_conns.begin(); it != m_conns.end();) {
    Conn& conn = *it->second;
    if (!conn.closing) {
      ++it;
      continue;
    }
    // A connection that never named a user is reported with uin 0. Both calls come before the
    // erase, while the connection still exists.
    if (m_goneObserver) m_goneObserver(conn.uin);
    OnGone(conn);
    net::closesocket(conn.socket);
    it = m_conns.erase(it);
  }
}

}  // namespace gameserver
