/*
 * Turns a start request and the peer's candidates into transports, and the connections these
 * report into one best route for media. Start and OnRemoteCandidate just post messages; OnMessage
 * then creates transports, runs ping rounds, sorts or deletes. A state change of a live connection
 * leads to a sort, which picks the best and posts the deletion of those it no longer needs. m_lock
 * guards m_best alone; the connection and transport lists have no lock and rely on the worker
 * being their one user while it runs.
 */
#include "avengine/session/P2PSession.h"

#include <algorithm>

#include "avengine/session/MevoLog.h"
#include "avengine/session/Network.h"
#include "avengine/session/P2PDataDispatcher.h"
#include "avengine/session/P2PMessageQueue.h"
#include "avengine/session/P2PSessionManager.h"
#include "avengine/session/P2PTransport.h"
#include "avengine/session/Port.h"
#include "platform/core/Tick.h"

namespace mevo {

P2PSession::P2PSession(uint32_t uin, P2PSessionManager* manager, uint32_t generation, bool offerer,
                       P2PMessageQueue* queue, P2PSocketTable* sockets, P2PDataDispatcher* channel)
    : m_uin(uin),
      m_offerer(offerer),
      m_generation(generation),
      m_manager(manager),
      m_sockets(sockets),
      m_queue(queue),
      m_channel(channel) {
  if (m_channel) m_channel->OnClose(true, m_uin);
}

P2PSession::~P2PSession() {
  // Goes first: queued events name this session as handler and hold raw pointers to connections
  // deleted below.
  if (m_queue) m_queue->Clear(this);
  // Waits for a SendMedia in progress and switches the channel's audio mode off, so it has to come
  // while connections and channel still exist.
  SwitchBestConnectionTo(nullptr);
  for (Connection* c : m_connections) {
    if (auto* t = dynamic_cast<P2PTransport*>(c->port()->owner())) t->OnConnectionDestroyed(c);
    delete c;
  }
  m_connections.clear();
  // Transports go after the connections, whose port and port owner the loop above still asks.
  for (auto& [name, transport] : m_transports) delete transport;
  m_transports.clear();
  if (m_channel) m_channel->OnClose(false, m_uin);
  m_channel = nullptr;
}

Connection* P2PSession::best() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_best;
}

void P2PSession::Start() {
  if (m_queue) m_queue->Post(this, kMsgStartConnect, new StartConnectEvent());
}

void P2PSession::OnRemoteCandidate(const Candidate& remote) {
  auto* event = new StartConnectEvent();
  // The protocol doubles as the transport name that ConnectTransport looks up.
  event->name = remote.protocol();
  event->candidate = remote;
  event->hasCandidate = true;
  if (m_queue) {
    m_queue->PostDelayed(kRemoteCandidateDelayMs, this, kMsgStartConnect, event);
  } else {
    delete event;
  }
}

void P2PSession::SendCandidate(Candidate& local) {
  // A manager that receives the candidate compares this generation with its own session's in
  // PostSignal and removes the session on a mismatch.
  local.set_generation(m_generation);
  if (m_manager) m_manager->SendCandidate(this, local);
}

void P2PSession::SendMedia(int kind, char* data, int length) {
  if (!data || length <= 0) return;
  // Held through Send, so DestroyConnection, which must first get through SwitchBestConnectionTo,
  // cannot delete the connection in use.
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_best) return;
  data[0] = static_cast<char>(kind);
  m_best->Send(data, static_cast<size_t>(length));
}

P2PTransport* P2PSession::FindTransport(const std::string& name) {
  auto it = m_transports.find(name);
  return it == m_transports.end() ? nullptr : it->second;
}

// Call this only when FindTransport finds none: insert keeps an existing entry and would leave the
// new transport without an owner.
P2PTransport* P2PSession::CreateTransport(const std::string& name) {
  if (!m_manager) return nullptr;
  P2PTransport* t = nullptr;
  if (name == kTransportNames[0]) {
    t = new P2PUDPTransport(this, &m_manager->networks());
  } else if (name == kTransportNames[1]) {
    t = new P2PSTUNTransport(this, &m_manager->networks(), m_manager->GetStunServer());
  } else if (name == kTransportNames[2]) {
    t = new P2PRelayTransport(this, &m_manager->networks(), m_manager->GetRelayServer());
  } else {
    return nullptr;
  }
  t->set_offerer(m_offerer);
  if (m_offerer) t->set_preference(t->preference() + 1);
  m_transports.insert({name, t});
  return t;
}

void P2PSession::ConnectTransport(const std::string& name, const Candidate* remote) {
  if (P2PTransport* t = FindTransport(name)) {
    if (remote) t->OnRemoteCandidate(*remote);
    return;
  }
  P2PTransport* t = CreateTransport(name);
  if (!t) return;
  // Done once per transport, before its first remote candidate; later candidates take the early
  // return above.
  t->PrepareAddresses();
  if (remote) t->OnRemoteCandidate(*remote);
}

void P2PSession::SwitchBestConnectionTo(Connection* connection) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_best = connection;
  }
  if (MevoLogOn())
    MevoLog("dst uin = %lu  SwitchBestConnectionTo %d\n", static_cast<unsigned long>(m_uin),
            static_cast<int>(reinterpret_cast<uintptr_t>(connection)));
  if (m_channel) m_channel->SetAudioMode(connection != nullptr, m_uin);
}

void P2PSession::OnConnectionCreated(Connection* connection) {
  if (!connection) return;
  if (std::find(m_connections.begin(), m_connections.end(), connection) != m_connections.end()) return;
  m_connections.push_back(connection);
  if (m_queue) m_queue->Post(this, kMsgPingTimer);
}

void P2PSession::DestroyConnection(Connection* connection) {
  // Takes the connection away from SendMedia before it is deleted. Up to the list lookup the
  // pointer is merely compared, so one that is not in the list is never dereferenced.
  if (connection == best()) SwitchBestConnectionTo(nullptr);
  auto it = std::find(m_connections.begin(), m_connections.end(), connection);
  if (it == m_connections.end()) return;
  m_connections.erase(it);
  // A later ping from that address makes a fresh connection.
  if (auto* t = dynamic_cast<P2PTransport*>(connection->port()->owner())) t->OnConnectionDestroyed(connection);
  delete connection;
}

void P2PSession::PostDelete(Connection* connection) {
  // One pending deletion per connection: a second one could otherwise meet
  // a new connection made at the freed address.
  if (!m_queue || !m_deleting.insert(connection).second) return;
  m_queue->Post(this, kMsgDelete, new DeleteEvent(connection));
}

// Posts the work instead of doing it, so the caller can go on using the connection and the list
// after this returns.
void P2PSession::OnConnectionStateChange(Port*, Connection* connection) {
  if (!m_queue) return;
  if (connection->IsDead()) {
    PostDelete(connection);
  } else {
    m_queue->Post(this, kMsgSort);
  }
}

void P2PSession::OnMessage(Message* message) {
  switch (message->id) {
    case kMsgPingTimer:
      OnPingTimer();
      break;
    case kMsgSort:
      SortConnections();
      break;
    case kMsgDelete:
      if (auto* event = dynamic_cast<DeleteEvent*>(message->data)) {
        // Forgotten before the delete, so that a new connection at the same address can be posted
        // for deletion in its turn.
        m_deleting.erase(event->connection);
        DestroyConnection(event->connection);
      }
      break;
    case kMsgStartConnect:
      if (auto* event = dynamic_cast<StartConnectEvent*>(message->data)) {
        if (event->hasCandidate) {
          ConnectTransport(event->name, &event->candidate);
        } else {
          for (const char* name : kTransportNames) ConnectTransport(name, nullptr);
        }
      }
      break;
    default:
      break;
  }
  delete message->data;
  message->data = nullptr;
}

RankKey P2PSession::KeyOf(const Connection* c) {
  const uint32_t local = static_cast<uint32_t>(c->LocalCandidate().preference());
  const uint32_t remote = static_cast<uint32_t>(c->remote_candidate().preference());
  return RankKey{c->write_state(), local * remote, c->rtt()};
}

// With equal write states, product 12 goes before product 6 whatever their rtts; rtt decides only
// between equal products.
bool P2PSession::RanksBefore(const RankKey& a, const RankKey& b) {
  if (a.write != b.write) return a.write < b.write;
  if (a.product != b.product) return a.product > b.product;
  return a.rtt < b.rtt;
}

// With equal write states and products and a current rtt of 50, a candidate at 60 switches and one
// at 61 does not.
bool P2PSession::ShouldSwitchKeys(const RankKey& current, const RankKey& candidate) {
  if (candidate.write != current.write) return candidate.write < current.write;
  if (candidate.product != current.product) return candidate.product > current.product;
  return candidate.rtt <= current.rtt + kSwitchRttSlackMs;
}

// Two nulls are equal and do not switch. A single null does, so an emptied list drops the best
// connection and a first connection takes over at once.
bool P2PSession::ShouldSwitch(Connection* current, Connection* candidate) {
  if (current == candidate) return false;
  if (!current || !candidate) return true;
  return ShouldSwitchKeys(KeyOf(current), KeyOf(candidate));
}

void P2PSession::SortConnections() {
  const uint32_t now = GetTickCount();
  // Timeouts are brought up to date first because the write state leads the ranking. The loop
  // walks a copy, so a change to m_connections during CheckTimeouts cannot invalidate it.
  for (Connection* c : std::vector<Connection*>(m_connections)) c->CheckTimeouts(now);

  std::vector<Network*> networks;
  for (Connection* c : m_connections) {
    Network* n = c->port()->network();
    if (std::find(networks.begin(), networks.end(), n) == networks.end()) networks.push_back(n);
  }

  std::stable_sort(m_connections.begin(), m_connections.end(),
                   [](const Connection* a, const Connection* b) { return RanksBefore(KeyOf(a), KeyOf(b)); });

  Connection* top = m_connections.empty() ? nullptr : m_connections.front();
  Connection* current = best();
  if (ShouldSwitch(current, top)) {
    SwitchBestConnectionTo(top);
    current = top;
  }

  for (Network* n : networks) {
    Connection* chosen = nullptr;
    if (current && current->port()->network() == n) {
      chosen = current;
    } else {
      for (Connection* c : m_connections) {
        if (c->port()->network() == n) {
          chosen = c;
          break;
        }
      }
    }
    // As long as a network's chosen connection is not writable, its rivals are kept as
    // alternatives.
    if (!chosen || chosen->write_state() != Connection::WRITE_WRITABLE) continue;
    const uint32_t product = KeyOf(chosen).product;
    for (Connection* c : m_connections) {
      // A rival with a higher product stays, since it would outrank the chosen one as soon as it
      // is writable too: with 6 chosen, 4 and another 6 go and 12 stays.
      if (c != chosen && c->port()->network() == n && KeyOf(c).product <= product) PostDelete(c);
    }
  }
}

void P2PSession::OnPingTimer() {
  const uint32_t now = GetTickCount();
  for (Connection* c : std::vector<Connection*>(m_connections)) c->CheckTimeouts(now);
  // Leaves a single timer pending, however many new connections have posted a round of their own.
  if (m_queue) m_queue->Clear(this, kMsgPingTimer);
  if (Connection* c = FindNextPingableConnection(now)) c->SendPing(now);
  if (m_queue) m_queue->PostDelayed(m_writableMode ? kPingIntervalWritableMs : kPingIntervalMs, this, kMsgPingTimer);
}

// A round sends at most one ping, so a writable best connection takes precedence once its last
// ping is 900 ms old. With rounds 480 ms apart and the best pinged at 0, the round at 480 goes to
// the connection that has waited longest and the one at 960 to the best again. Null when nothing
// is pingable.
Connection* P2PSession::FindNextPingableConnection(uint32_t now) {
  Connection* current = best();
  if (current && current->write_state() == Connection::WRITE_WRITABLE &&
      now - current->last_ping_sent() >= kBestPingAgeMs) {
    return current;
  }
  Connection* oldest = nullptr;
  for (Connection* c : m_connections) {
    const bool pingable = m_writableMode ? c->write_state() != Connection::WRITE_TIMEOUT
                                         : !(c->write_state() == Connection::WRITE_TIMEOUT &&
                                             c->read_state() == Connection::READ_TIMEOUT);
    if (!pingable) continue;
    if (!oldest || c->last_ping_sent() < oldest->last_ping_sent()) oldest = c;
  }
  return oldest;
}

}  // namespace mevo
