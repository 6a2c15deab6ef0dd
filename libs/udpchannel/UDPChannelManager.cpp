#include "libs/udpchannel/UDPChannelManager.h"

#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <system_error>
#include <thread>

#include "libs/udpchannel/ChannelCustom.h"
#include "libs/udpchannel/ChannelSignalXml.h"
#include "libs/udpchannel/CustomFactory.h"
#include "libs/udpchannel/IMUdpSocket.h"
#include "libs/udpchannel/UDPChannel.h"

namespace {

// Guards the making and deleting of the singleton.
std::mutex& InstanceLock() {
  static std::mutex lock;
  return lock;
}

// Holds the manager lock for a scope.
class ManagerLock {
 public:
  explicit ManagerLock(plat::NamedMutex& mutex) : m_mutex(mutex) { m_mutex.Lock(INFINITE); }
  ~ManagerLock() { m_mutex.Unlock(); }
  ManagerLock(const ManagerLock&) = delete;
  ManagerLock& operator=(const ManagerLock&) = delete;

 private:
  plat::NamedMutex& m_mutex;
};

constexpr unsigned int kHighestPort = 65535;

// Channels that their endpoint let go of on one of the channels' own threads.
// Each is deleted on a thread of its own, which waits for the channel's
// receive and timer threads to finish their pass; the manager's Release waits
// until all of them are gone, so no thread of the library outlives it.
class EndedChannels {
 public:
  static EndedChannels& Get() {
    // Never destroyed: a deleting thread may still be finishing at exit.
    static auto* ended = new EndedChannels;
    return *ended;
  }

  void Delete(CUDPChannel* channel) {
    {
      std::lock_guard<std::mutex> g(m_lock);
      ++m_pending;
    }
    try {
      std::thread([this, channel] {
        delete channel;
        std::lock_guard<std::mutex> g(m_lock);
        --m_pending;
        m_done.notify_all();
      }).detach();
    } catch (const std::system_error&) {
      // No thread to delete it on: the channel is left as it is, which is
      // safer than freeing it under its own running threads.
      std::lock_guard<std::mutex> g(m_lock);
      --m_pending;
    }
  }

  void WaitUntilGone() {
    std::unique_lock<std::mutex> g(m_lock);
    m_done.wait(g, [this] { return m_pending == 0; });
  }

 private:
  std::mutex m_lock;
  std::condition_variable m_done;
  int m_pending = 0;
};

}  // namespace

const unsigned int CUDPChannelManager::m_nextport = 3636;
CUDPChannelManager* CUDPChannelManager::instance = nullptr;

CUDPChannelManager& CUDPChannelManager::getInstance() {
  std::lock_guard<std::mutex> guard(InstanceLock());
  if (instance == nullptr) instance = new CUDPChannelManager();
  return *instance;
}

void CUDPChannelManager::Release() {
  EndedChannels::Get().WaitUntilGone();
  std::lock_guard<std::mutex> guard(InstanceLock());
  delete instance;  // deletes the factories
  instance = nullptr;
}

CUDPChannelManager::CUDPChannelManager() : m_mutex("UDPChannelManager") {}

CUDPChannelManager::~CUDPChannelManager() {
  for (auto& entry : m_factories) delete entry.second;
  m_factories.clear();
}

int CUDPChannelManager::Lock(unsigned long ms) {
  const DWORD r = m_mutex.Lock(static_cast<DWORD>(ms));
  return (r == WAIT_OBJECT_0 || r == WAIT_ABANDONED) ? 1 : 0;
}

int CUDPChannelManager::Unlock(unsigned long) { return m_mutex.Unlock() ? 1 : 0; }

void CUDPChannelManager::RegisterCustomFactory(const char* service, CCustomFactory* factory) {
  if (service == nullptr || factory == nullptr) return;
  CCustomFactory*& slot = m_factories[service];
  if (slot != factory) delete slot;
  slot = factory;
}

std::string CUDPChannelManager::MakeKey(const char* service, unsigned long peerUin) {
  char number[16];
  std::snprintf(number, sizeof number, "%d", static_cast<int>(static_cast<uint32_t>(peerUin)));
  return std::string(service != nullptr ? service : "") + number;
}

CUDPChannel* CUDPChannelManager::FindChannel(const std::string& key) {
  ManagerLock lock(m_mutex);
  auto it = m_channels.find(key);
  return it != m_channels.end() ? it->second : nullptr;
}

IMUdpSocket* CUDPChannelManager::MakeChannelSocket(int& port) {
  auto* socket = new IMUdpSocket();
  if (m_beginPort >= LOWEST_RANGE_PORT) {
    for (unsigned long p = m_beginPort; p <= m_endPort && p <= kHighestPort; ++p) {
      if (socket->Create(static_cast<unsigned int>(p), nullptr)) {
        port = static_cast<int>(p);
        return socket;
      }
    }
  }
  // The fallback search has no end of its own; it stops at the last port.
  for (unsigned int p = m_nextport; p <= kHighestPort; ++p) {
    if (socket->Create(p, nullptr)) {
      port = static_cast<int>(p);
      return socket;
    }
  }
  delete socket;
  return nullptr;
}

CUDPChannel* CUDPChannelManager::creatUDPChannel(const char* service, unsigned int peerUin,
                                                 unsigned char msgType) {
  if (service == nullptr) return nullptr;
  auto factoryIt = m_factories.find(service);
  if (factoryIt == m_factories.end() || factoryIt->second == nullptr) return nullptr;
  CChannelCustom* custom = factoryIt->second->CreateCustom(peerUin);
  if (custom == nullptr) return nullptr;

  // The slot is reserved at once, so two channels made at the same time on
  // different threads never share a session id.
  unsigned char sessionId = NO_SESSION;
  {
    ManagerLock lock(m_mutex);
    if (GenSeesionID(sessionId)) m_sessions[sessionId].inUse = true;
  }
  int port = 0;
  IMUdpSocket* socket = sessionId != NO_SESSION ? MakeChannelSocket(port) : nullptr;
  if (socket == nullptr) {
    if (sessionId != NO_SESSION) {
      ManagerLock lock(m_mutex);
      m_sessions[sessionId] = SessionSlot();
    }
    // The endpoint stays the service's (its factory may have kept it): it is
    // left unattached, never deleted here.
    return nullptr;
  }

  auto* channel = new CUDPChannel(this, service, port, socket, custom, peerUin, sessionId, msgType);
  channel->Start();
  channel->SetState(CUDPChannel::STATE_IDLE);
  custom->SetChannel(channel);

  const std::string key = MakeKey(service, peerUin);
  ManagerLock lock(m_mutex);
  m_channels.emplace(key, channel);  // an existing entry stays
  m_sessions[sessionId].channel = channel;
  m_sessions[sessionId].inUse = true;
  return channel;
}

void CUDPChannelManager::deleteUDPChannel(CUDPChannel* channel) {
  if (channel == nullptr) return;
  const std::string key = MakeKey(channel->getServiceName(), channel->getDestUin());
  {
    ManagerLock lock(m_mutex);
    // Only the channel's own entry: a second channel of the same service and
    // peer was never entered, and deleting it must not cut off the first.
    auto it = m_channels.find(key);
    if (it != m_channels.end() && it->second == channel) m_channels.erase(it);
    const unsigned char id = channel->GetSessionID();
    // Only the channel's own slot: after a Release the slot may belong to another.
    if (id != NO_SESSION && m_sessions[id].channel == channel) m_sessions[id] = SessionSlot();
  }
  if (channel->OnOwnThread() || channel->ReportingHere()) {
    // The endpoint let go from a report on the channel's receive or timer
    // thread, or from a signalling report on the thread that handed the
    // message over, which is still inside the channel: it is deleted once
    // that thread has finished its pass.
    channel->DetachEndpoint();
    EndedChannels::Get().Delete(channel);
    return;
  }
  delete channel;
}

void CUDPChannelManager::HandleXMLMessage(unsigned long peerUin, CMarkup& xml) {
  xml.ResetPos();
  if (!xml.FindElem(ChannelSignalXml::kRoot)) return;
  const std::string service = xml.GetAttrib(ChannelSignalXml::kVender);
  const std::string key = MakeKey(service.c_str(), peerUin);

  {
    ManagerLock lock(m_mutex);
    auto it = m_channels.find(key);
    if (it != m_channels.end()) {
      CUDPChannel* channel = it->second;
      // The key text alone could be matched by another service and sender
      // ("IPVOICE1" from 23 as "IPVOICE" from 123): only the channel's own
      // peer and service are heard.
      if (channel->getDestUin() != peerUin || service != channel->getServiceName()) return;
      std::string type;
      if (ChannelSignalXml::FindType(xml, type) && type == ChannelSignalXml::kCall) {
        channel->ResetForCall();
      }
      channel->HandleXMLMessage(static_cast<unsigned int>(peerUin), xml);
      return;
    }
  }

  std::string type;
  if (!ChannelSignalXml::FindType(xml, type) || type != ChannelSignalXml::kCall) return;
  if (peerUin > 0xFFFFFFFFul) return;
  CUDPChannel* channel = creatUDPChannel(service.c_str(), static_cast<unsigned int>(peerUin), SIGNAL_MSG_TYPE);
  if (channel == nullptr) return;
  ManagerLock lock(m_mutex);
  channel->HandleXMLMessage(static_cast<unsigned int>(peerUin), xml);
}

void CUDPChannelManager::HandleNATMessage(unsigned long peerUin, unsigned char sessionId,
                                          unsigned long address, unsigned short port,
                                          unsigned char code) {
  ManagerLock lock(m_mutex);
  CUDPChannel* channel = GetSessionHash(sessionId);
  if (channel != nullptr) channel->HandleNATMessage(peerUin, sessionId, address, port, code);
}

void CUDPChannelManager::FixRelaySetting(unsigned long address, unsigned short port,
                                         unsigned char sessionId) {
  // Under the lock, as the NAT notices: a channel being deleted on another
  // thread leaves its slot under the lock first.
  ManagerLock lock(m_mutex);
  CUDPChannel* channel = GetSessionHash(sessionId);
  if (channel != nullptr) channel->ConnectRelayServer(address, port);
}

int CUDPChannelManager::GenSeesionID(unsigned char& id) {
  for (int i = 0; i < SESSION_SLOTS; ++i) {
    if (m_sessions[i].channel == nullptr && !m_sessions[i].inUse) {
      id = static_cast<unsigned char>(i);
      return 1;
    }
  }
  return 0;
}

int CUDPChannelManager::PutSessionHash(unsigned char id, CUDPChannel* channel) {
  if (id == NO_SESSION) return 0;
  SessionSlot& slot = m_sessions[id];
  if (slot.channel != nullptr || slot.inUse) return 0;
  slot.channel = channel;
  slot.inUse = true;
  return 1;
}

CUDPChannel* CUDPChannelManager::GetSessionHash(unsigned char id) {
  if (id == NO_SESSION) return nullptr;
  return m_sessions[id].inUse ? m_sessions[id].channel : nullptr;
}

void CUDPChannelManager::ClearSessionHash(unsigned char id) {
  if (id == NO_SESSION) return;
  m_sessions[id] = SessionSlot();
}
