/*
 * Keeps one session per uin and runs the worker loop that drives them. Each pass waits on the
 * sockets, routes at most one datagram, handles at most one queued message and then hands out the
 * candidates gathered meanwhile. m_lock guards the session map for calling threads and m_passLock
 * holds the worker's handlers off; where both are needed, m_lock comes first. The map changes
 * under both, so code inside a pass may read it with m_passLock alone and must not take m_lock.
 * The server addresses and outgoing signals have locks of their own, so a pass can reach them.
 */
#include "avengine/session/P2PSessionManager.h"

#include <arpa/inet.h>

#include <algorithm>
#include <climits>
#include <memory>
#include <new>

#include "avengine/session/CandidateSignal.h"
#include "avengine/session/P2PDataDispatcher.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/P2PSignalDispatcher.h"
#include "avengine/session/Packet.h"
#include "avengine/session/Port.h"
#include "avengine/session/Random.h"
#include "platform/core/Tick.h"

namespace mevo {

namespace {

// The socket wait for a message that is due: as short as the wait allows,
// since 0 means no limit.
constexpr int32_t kDueNowWaitUs = 1;

// Turns a message delay into a socket wait in microseconds: 5 ms gives 5000. Delays above 2147483
// ms are capped at INT32_MAX instead of overflowing; the worker then wakes early and works out the
// rest again.
int32_t WaitFor(DWORD delayMs) {
  if (delayMs == INFINITE) return 0;
  if (delayMs == 0) return kDueNowWaitUs;
  const long long us = static_cast<long long>(delayMs) * 1000;
  return us > INT32_MAX ? INT32_MAX : static_cast<int32_t>(us);
}

}  // namespace

// Null data marks a message without a source, for which CreateSession opens a session as offerer;
// a negative length counts as 0.
P2PSignalMessage::P2PSignalMessage(uint32_t uin, const char* data, int length)
    : m_uin(uin), m_hasSource(data != nullptr), m_length(length < 0 ? 0 : static_cast<uint16_t>(length)) {
  if (data) m_packet.Assign(data, m_length);
}

P2PSessionManager::P2PSessionManager(const talk_base::SocketAddress& stun, const talk_base::SocketAddress& relay)
    : m_stunServer(stun), m_relayServer(relay) {
  m_sockets.SetWaker(&m_queue.Waker());
  InitRandom(nullptr, 0);
  // Comes last because Run uses the queue, the sockets and their waker.
  Start(nullptr);
}

P2PSessionManager::~P2PSessionManager() {
  m_queue.Clear(this);
  Stop(INFINITE);
  // Done in the body, while m_queue still exists, as each session clears its messages from it.
  RemoveAllSessions();
  m_sockets.SetWaker(nullptr);
}

void P2PSessionManager::SetStunServer(const talk_base::SocketAddress& address) {
  std::lock_guard<std::mutex> lock(m_serverLock);
  m_stunServer = address;
}

void P2PSessionManager::SetRelayServer(const talk_base::SocketAddress& address) {
  std::lock_guard<std::mutex> lock(m_serverLock);
  m_relayServer = address;
}

talk_base::SocketAddress P2PSessionManager::GetStunServer() {
  std::lock_guard<std::mutex> lock(m_serverLock);
  return m_stunServer;
}

talk_base::SocketAddress P2PSessionManager::GetRelayServer() {
  std::lock_guard<std::mutex> lock(m_serverLock);
  return m_relayServer;
}

P2PSession* P2PSessionManager::LookupSession(uint32_t uin) {
  auto it = m_sessions.find(uin);
  return it == m_sessions.end() ? nullptr : it->second;
}

size_t P2PSessionManager::SessionCount() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  return m_sessions.size();
}

P2PSession* P2PSessionManager::FindSession(uint32_t uin, P2PDataDispatcher* channel, const Candidate* remote) {
  if (!m_signalDispatcher) return nullptr;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  if (P2PSession* known = LookupSession(uin)) return known;
  // A session opened without a remote candidate is the offerer and takes the current tick as its
  // generation; one opened from a candidate adopts that candidate's, so both ends carry the same
  // number.
  const uint32_t generation = remote ? remote->generation() : GetTickCount();
  std::lock_guard<std::mutex> pass(m_passLock);
  auto* session = new P2PSession(uin, this, generation, remote == nullptr, &m_queue, &m_sockets, channel);
  m_sessions.insert({uin, session});
  return session;
}

P2PSession* P2PSessionManager::CreateSession(uint32_t uin, P2PDataDispatcher* channel, P2PSignalMessage* message) {
  if (!m_signalDispatcher) return nullptr;
  if (!message || !message->has_source()) return FindSession(uin, channel, nullptr);
  // Parsed from a copy, so reading leaves the packet in the message as it was. The message stays
  // the caller's.
  P2PInPacket copy;
  copy.Assign(message->packet().Data(), static_cast<size_t>(std::max<int32_t>(message->packet().Length(), 0)));
  Candidate remote;
  ReadCandidateSignal(&copy, &remote);
  return FindSession(uin, channel, &remote);
}

void P2PSessionManager::RemoveSession(uint32_t uin) {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  auto it = m_sessions.find(uin);
  if (it == m_sessions.end()) return;
  // Keeps the worker out of the session while it is deleted. This mutex is not recursive, so a
  // handler running in a pass must not call RemoveSession.
  std::lock_guard<std::mutex> pass(m_passLock);
  P2PSession* session = it->second;
  m_sessions.erase(it);
  delete session;
}

void P2PSessionManager::RemoveAllSessions() {
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  while (!m_sessions.empty()) RemoveSession(m_sessions.begin()->first);
}

// Takes ownership of the message on every path. A candidate with a zero ip or port is dropped, yet
// the result is true. False means a null message or no session of the candidate's generation; a
// session of another generation is removed as well. With a session at 5000, a candidate carrying
// 7000 ends that session and returns false.
bool P2PSessionManager::PostSignal(P2PSignalMessage* message) {
  std::unique_ptr<P2PSignalMessage> owned(message);
  if (!message) return false;
  P2PInPacket copy;
  copy.Assign(message->packet().Data(), static_cast<size_t>(std::max<int32_t>(message->packet().Length(), 0)));
  Candidate candidate;
  ReadCandidateSignal(&copy, &candidate);
  if (candidate.address().ip() == 0 || candidate.address().port() == 0) return true;
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    P2PSession* session = LookupSession(message->uin());
    if (!session || session->generation() != candidate.generation()) {
      RemoveSession(message->uin());
      return false;
    }
  }
  m_queue.Post(this, 0, owned.release());
  return true;
}

void P2PSessionManager::OnSignalMessage(Message* message) {
  // Owned here from now on, so the early returns free the data too.
  std::unique_ptr<talk_base::MessageData> data(message->data);
  message->data = nullptr;
  auto* signal = dynamic_cast<P2PSignalMessage*>(data.get());
  if (!signal) return;
  Candidate candidate;
  signal->packet().Reset();
  if (!ReadCandidateSignal(&signal->packet(), &candidate)) return;
  if (P2PSession* session = LookupSession(signal->uin())) session->OnRemoteCandidate(candidate);
}

void P2PSessionManager::SendCandidate(P2PSession* session, const Candidate& candidate) {
  if (!session || !m_signalDispatcher) return;
  OutPacket packet;
  if (!WriteCandidateSignal(&packet, candidate)) return;
  {
    std::lock_guard<std::mutex> lock(m_outLock);
    m_outgoing.emplace_back(session->uin(),
                            std::string(reinterpret_cast<const char*>(packet.Data()), packet.Length()));
  }
  // Handed out after the pass; a call from outside a pass wakes the worker.
  m_queue.Waker().Signal();
}

void P2PSessionManager::FlushSignals() {
  std::vector<std::pair<uint32_t, std::string>> out;
  {
    std::lock_guard<std::mutex> lock(m_outLock);
    // The swap empties the list under the lock and lets SendSignal run without it, so a callback
    // can queue further candidates. With no dispatcher set, the batch taken is dropped.
    out.swap(m_outgoing);
  }
  P2PSignalDispatcher* dispatcher = m_signalDispatcher;
  if (!dispatcher) return;
  for (auto& [uin, bytes] : out) dispatcher->SendSignal(uin, bytes.data(), static_cast<int>(bytes.size()));
}

// The kind overwrites byte 0, so the caller must keep that byte free of payload. A uin of 0 sends
// to every session. Holding both locks keeps the sessions alive and the map unchanged during the
// loop.
void P2PSessionManager::SendMedia(int kind, char* data, int length, uint32_t uin) {
  if (kind == 2 && m_micMuted.load()) return;
  if (!data || length <= 0) return;
  std::lock_guard<std::recursive_mutex> lock(m_lock);
  std::lock_guard<std::mutex> pass(m_passLock);
  data[0] = static_cast<char>(kind);
  if (uin != 0) {
    if (P2PSession* session = LookupSession(uin)) session->SendMedia(kind, data, length);
    return;
  }
  for (auto& [key, session] : m_sessions) session->SendMedia(kind, data, length);
}

void P2PSessionManager::RouteDatagram(P2PInPacket* packet, int length, Port* port) {
  if (!port || length <= 0) return;
  // Read as signed, so 0x80 to 0xFF go to the port along with 0 and 1: 0x90 becomes -112. First
  // bytes from 2 to 127 go to the session's channel.
  const int8_t first = static_cast<int8_t>(packet->Data()[0]);
  if (first <= 1) {
    port->OnPacket(packet->Data(), static_cast<size_t>(length),
                   talk_base::SocketAddress(ntohl(packet->FromAddress()), ntohs(packet->FromPort())));
    return;
  }
  PortOwner* transport = port->owner();
  P2PSession* session = transport ? transport->Session() : nullptr;
  if (session && session->channel()) session->channel()->OnData(packet, session->uin());
}

void P2PSessionManager::Run(void*) {
  if (StopRequested()) return;
  // One packet for the worker's whole life; its block goes with the pool.
  P2PInPacket* packet = nullptr;
  // Without a block the worker runs on with a null packet and handles queued messages alone.
  if (void* block = m_packetPool.Alloc()) packet = new (block) P2PInPacket();
  while (!StopRequested()) Pass(packet);
  // Built by placement new in the pool's block, so the destructor is called by hand and nothing is
  // deleted.
  if (packet) packet->~P2PInPacket();
}

void P2PSessionManager::Pass(P2PInPacket* packet) {
  m_passes.fetch_add(1, std::memory_order_relaxed);
  // A message still due from the last pass makes this wait 1 microsecond, so taking one message
  // per pass does not hold up the others.
  const int32_t waitUs = WaitFor(m_queue.DelayToNext());
  if (packet) {
    Port* owner = nullptr;
    const int n = m_sockets.Receive(*packet, owner, waitUs);
    if (n > 0 && owner && !StopRequested()) {
      std::lock_guard<std::mutex> pass(m_passLock);
      // The port may have gone between the wait and the lock; a port closes
      // its socket before it goes, under this lock.
      if (m_sockets.HasOwner(owner)) RouteDatagram(packet, n, owner);
    }
    packet->Reset();
  } else {
    // A waitUs of 0 means no limit, which this call expects as -1.
    plat::net::WaitSockets(nullptr, 0, &m_queue.Waker(), waitUs > 0 ? waitUs : -1);
  }

  {
    // Taken under the lock: a handler destroyed meanwhile has cleared its
    // messages, so what Get hands out still has its handler.
    std::lock_guard<std::mutex> pass(m_passLock);
    Message message;
    if (m_queue.Get(&message)) {
      if (StopRequested()) {
        delete message.data;  // nobody takes it any more
      } else if (message.handler) {
        message.handler->OnMessage(&message);
      }
    }
  }
  // The host hears the candidates with no engine lock held: it may well
  // call back into the engine.
  if (!StopRequested()) FlushSignals();
}

}  // namespace mevo
