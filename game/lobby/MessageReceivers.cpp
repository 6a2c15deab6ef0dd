/*
 * Routes messages by id to the receivers registered for it. Receivers find their registry through
 * g_connections, unless a room's registry is passed in, and take their entries out again in their
 * destructors because the registries hold raw pointers. A walk first collects the serials of the
 * matching entries, then looks each one up again before its call and tests a shared flag after it,
 * since a handler can change or destroy the registry. Processors can end a walk by returning TRUE;
 * notifiers cannot.
 */
#include "game/lobby/MessageReceivers.h"

#include <algorithm>

namespace {

// Not owned here; null while no connection is set, so the receivers test it first.
ILobbyConnections* g_connections = nullptr;

}  // namespace

void SetLobbyConnections(ILobbyConnections* connections) { g_connections = connections; }
ILobbyConnections* GetLobbyConnections() { return g_connections; }

// ---- CMessageProcessor ----

CMessageProcessor::CMessageProcessor() = default;
CMessageProcessor::~CMessageProcessor() { UnregisterAll(); }

// The defaults leave a message unconsumed, so a walk goes on past a processor that does not
// override them.
BOOL CMessageProcessor::OnMessage(msg_header*, int, int, int) { return FALSE; }
BOOL CMessageProcessor::OnConnectResult(BOOL) { return FALSE; }
BOOL CMessageProcessor::IsAlive() { return TRUE; }

void CMessageProcessor::RegisterMessage(WORD id) {
  CProcessorRegistry* registry = g_connections ? g_connections->GetProcessorRegistry() : nullptr;
  if (registry && registry->RegisterProcessor(id, this)) m_ids.push_back(id);
}

void CMessageProcessor::RegisterConnectEvent() {
  CProcessorRegistry* registry = g_connections ? g_connections->GetProcessorRegistry() : nullptr;
  if (registry && registry->RegisterConnectEvent(this)) m_bConnectEvent = TRUE;
}

// The ids are not cleared, so a second call, such as the destructor's after an explicit one,
// searches again, finds no entries and changes nothing.
void CMessageProcessor::UnregisterAll() {
  CProcessorRegistry* registry = g_connections ? g_connections->GetProcessorRegistry() : nullptr;
  if (!registry) return;
  if (m_bConnectEvent) {
    registry->UnregisterConnectEvent(this);
    m_bConnectEvent = FALSE;
  }
  for (WORD id : m_ids) registry->UnregisterProcessor(id, this);
}

// ---- CMessageNotifier ----

CMessageNotifier::CMessageNotifier() = default;
CMessageNotifier::~CMessageNotifier() { UnregisterAll(); }

void CMessageNotifier::OnRecievedMessage(msg_header*, int, void*, void*) {}
BOOL CMessageNotifier::IsAlive() { return TRUE; }

void CMessageNotifier::RegisterMessage(WORD id, CNotifierRegistry* room) {
  if (!room) {
    if (!g_connections) return;
    room = g_connections->GetRoomNotifierRegistry();
  }
  if (room && room->RegisterNotifier(id, this)) m_ids.push_back(id);
}

void CMessageNotifier::UnregisterAll() {
  if (!g_connections) return;
  // Asking for the registry can delete a room that is being left, so the pointer is fetched anew
  // instead of being kept from registration.
  CNotifierRegistry* room = g_connections->GetRoomNotifierRegistry();
  if (!room) return;
  for (WORD id : m_ids) room->UnregisterNotifier(id, this);
}

// ---- CProcessorRegistry ----

CProcessorRegistry::CProcessorRegistry() = default;
// A walk still on the stack holds its own share of this flag and can read it after the registry is
// gone.
CProcessorRegistry::~CProcessorRegistry() { *m_alive = false; }

BOOL CProcessorRegistry::RegisterProcessor(WORD id, CMessageProcessor* processor) {
  if (!processor) return FALSE;
  for (const auto& [serial, e] : m_entries)
    if (e.id == id && e.processor == processor) return FALSE;
  // Serials only grow and the map sorts by them. A processor that leaves and registers again
  // therefore goes to the end.
  m_entries.emplace(m_nextSerial++, Entry{id, processor});
  return TRUE;
}

void CProcessorRegistry::UnregisterProcessor(WORD id, CMessageProcessor* processor) {
  std::erase_if(m_entries, [&](const auto& kv) { return kv.second.id == id && kv.second.processor == processor; });
}

BOOL CProcessorRegistry::RegisterConnectEvent(CMessageProcessor* processor) {
  if (!processor) return FALSE;
  for (const auto& [serial, p] : m_connectEvents)
    if (p == processor) return FALSE;
  m_connectEvents.emplace(m_nextSerial++, processor);
  return TRUE;
}

void CProcessorRegistry::UnregisterConnectEvent(CMessageProcessor* processor) {
  std::erase_if(m_connectEvents, [&](const auto& kv) { return kv.second == processor; });
}

void CProcessorRegistry::Dispatch(msg_header* msg, int size, int a, int b) {
  if (!msg) return;
  // A smaller size is raised to 4, the header's length, for reading the id only; handlers get the
  // size as passed.
  const WORD id = tavolex::MsgReader(msg, size < 4 ? 4 : size).Id();
  // The walk goes by registration serials, looked up afresh before every
  // call: a handler's modal loop may unregister processors (or delete the
  // owner of this registry) in the meantime.
  std::vector<uint64_t> walk;
  for (const auto& [serial, e] : m_entries)
    if (e.id == id) walk.push_back(serial);
  std::shared_ptr<bool> alive = m_alive;
  // With serials 3, 5 and 8 collected, a handler of 3 that removes 5 makes the next lookup miss,
  // and 8 follows. A processor registered meanwhile is not in the list and waits for the next
  // message.
  for (uint64_t serial : walk) {
    auto it = m_entries.find(serial);
    if (it == m_entries.end()) continue;
    CMessageProcessor* p = it->second.processor;
    if (!p->IsAlive()) continue;
    const BOOL consumed = p->OnMessage(msg, size, a, b);
    // The flag must be tested before the loop touches m_entries again, which no longer exists if
    // the handler destroyed the registry.
    if (!*alive || consumed) return;
  }
}

void CProcessorRegistry::PostLocalNotice(WORD id, int a, int b) {
  // The message lives in this stack frame and the handlers run before the call returns, so they
  // must not keep its pointer.
  msg_header msg{4, id};
  Dispatch(&msg, 4, a, b);
}

// Follows the same rules as Dispatch on the separate connect-event list: serials are looked up
// afresh, and the flag is tested after each call.
void CProcessorRegistry::NotifyConnectResult(BOOL ready) {
  std::vector<uint64_t> walk;
  for (const auto& [serial, p] : m_connectEvents) walk.push_back(serial);
  std::shared_ptr<bool> alive = m_alive;
  for (uint64_t serial : walk) {
    auto it = m_connectEvents.find(serial);
    if (it == m_connectEvents.end()) continue;
    CMessageProcessor* p = it->second;
    if (!p->IsAlive()) continue;
    const BOOL stop = p->OnConnectResult(ready);
    if (!*alive || stop) return;
  }
}

// Counts registrations, including those of processors that are not alive and that a walk would
// skip.
size_t CProcessorRegistry::ProcessorCount(WORD id) const {
  return static_cast<size_t>(
      std::count_if(m_entries.begin(), m_entries.end(), [&](const auto& kv) { return kv.second.id == id; }));
}

// ---- CNotifierRegistry ----

CNotifierRegistry::CNotifierRegistry() = default;
CNotifierRegistry::~CNotifierRegistry() { *m_alive = false; }

BOOL CNotifierRegistry::RegisterNotifier(WORD id, CMessageNotifier* notifier) {
  if (!notifier) return FALSE;
  for (const auto& [serial, e] : m_entries)
    if (e.id == id && e.notifier == notifier) return FALSE;
  m_entries.emplace(m_nextSerial++, Entry{id, notifier});
  return TRUE;
}

void CNotifierRegistry::UnregisterNotifier(WORD id, CMessageNotifier* notifier) {
  std::erase_if(m_entries, [&](const auto& kv) { return kv.second.id == id && kv.second.notifier == notifier; });
}

// Handlers return nothing, so once the walk has begun only the registry's end stops it early; a
// removed or dead notifier is just passed over.
void CNotifierRegistry::NotifyAll(msg_header* msg, int size, void* a, void* b) {
  if (!msg) return;
  const WORD id = tavolex::MsgReader(msg, size < 4 ? 4 : size).Id();
  std::vector<uint64_t> walk;
  for (const auto& [serial, e] : m_entries)
    if (e.id == id) walk.push_back(serial);
  std::shared_ptr<bool> alive = m_alive;
  for (uint64_t serial : walk) {
    auto it = m_entries.find(serial);
    if (it == m_entries.end()) continue;
    CMessageNotifier* n = it->second.notifier;
    if (!n->IsAlive()) continue;
    n->OnRecievedMessage(msg, size, a, b);
    if (!*alive) return;
  }
}

void CNotifierRegistry::PostNotice(WORD id, void* a, void* b) {
  msg_header msg{4, id};
  NotifyAll(&msg, 4, a, b);
}

size_t CNotifierRegistry::NotifierCount(WORD id) const {
  return static_cast<size_t>(
      std::count_if(m_entries.begin(), m_entries.end(), [&](const auto& kv) { return kv.second.id == id; }));
}
