#include "avengine/session/P2PSessionManager.h"

#include <arpa/inet.h>

#include <climits>
#include <new>

#include "avengine/session/P2PDataDispatcher.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/Packet.h"
#include "avengine/session/Port.h"
#include "avengine/session/Random.h"

namespace mevo {

namespace {

// The socket wait for a message that is due: as short as the wait allows,
// since 0 means no limit.
constexpr int32_t kDueNowWaitUs = 1;

int32_t WaitFor(DWORD delayMs) {
  if (delayMs == INFINITE) return 0;
  if (delayMs == 0) return kDueNowWaitUs;
  const long long us = static_cast<long long>(delayMs) * 1000;
  return us > INT32_MAX ? INT32_MAX : static_cast<int32_t>(us);
}

}  // namespace

P2PSessionManager::P2PSessionManager(const talk_base::SocketAddress& stun, const talk_base::SocketAddress& relay)
    : m_stunServer(stun), m_relayServer(relay) {
  m_sockets.SetWaker(&m_queue.Waker());
  InitRandom(nullptr, 0);
  Start(nullptr);
}

P2PSessionManager::~P2PSessionManager() {
  m_queue.Clear(this);
  Stop(INFINITE);
  {
    std::lock_guard<std::recursive_mutex> lock(m_lock);
    std::lock_guard<std::mutex> pass(m_passLock);
    while (!m_sessions.empty()) {
      P2PSession* session = m_sessions.begin()->second;
      m_sessions.erase(m_sessions.begin());
      delete session;
    }
  }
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

void P2PSessionManager::OnSignalMessage(Message* message) {
  // The candidate it carries reaches its session once sessions take
  // candidates; until then the message is only released.
  delete message->data;
  message->data = nullptr;
}

void P2PSessionManager::RouteDatagram(P2PInPacket* packet, int length, Port* port) {
  if (!port || length <= 0) return;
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
  if (void* block = m_packetPool.Alloc()) packet = new (block) P2PInPacket();
  while (!StopRequested()) Pass(packet);
  if (packet) packet->~P2PInPacket();
}

void P2PSessionManager::Pass(P2PInPacket* packet) {
  m_passes.fetch_add(1, std::memory_order_relaxed);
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
    plat::net::WaitSockets(nullptr, 0, &m_queue.Waker(), waitUs > 0 ? waitUs : -1);
  }

  // Taken under the lock: a handler destroyed meanwhile has cleared its
  // messages, so what Get hands out still has its handler.
  std::lock_guard<std::mutex> pass(m_passLock);
  Message message;
  if (!m_queue.Get(&message)) return;
  if (StopRequested()) {
    delete message.data;  // nobody takes it any more
    return;
  }
  if (message.handler) message.handler->OnMessage(&message);
}

}  // namespace mevo
