/*
 * Turns the adapter list, the system's or a fixed one, into Network objects and merges them by
 * name into a map that outlives each call.
 */
#include "avengine/session/Network.h"

#include "avengine/session/SocketAddress.h"
#include "platform/net/Adapters.h"

namespace mevo {

std::string Network::ToString() const {
  // Without a blank, find gives npos and substr keeps the whole name.
  return "Net[" + m_name.substr(0, m_name.find(' ')) + ":" + talk_base::SocketAddress::IPToString(m_ip) + "]";
}

void NetworkManager::SetAdapters(std::vector<plat::net::Adapter> adapters) {
  std::lock_guard<std::mutex> lock(m_lock);
  // A flag, so that an empty list also replaces the system's and yields no networks.
  m_ownAdapters = true;
  m_adapters = std::move(adapters);
}

std::vector<plat::net::Adapter> NetworkManager::Adapters() {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    if (m_ownAdapters) return m_adapters;
  }
  return plat::net::GetAdapters();
}

void NetworkManager::CreateNetworks(std::vector<std::unique_ptr<Network>>& out) {
  for (const plat::net::Adapter& a : Adapters()) {
    if (a.loopback) continue;
    if (a.ipAddress == "0.0.0.0") continue;  // not configured yet
    out.push_back(std::make_unique<Network>(a.name, talk_base::ResolveHostname(a.ipAddress, true),
                                            talk_base::ResolveHostname(a.gateway, true)));
  }
}

void NetworkManager::GetNetworks(std::vector<Network*>& out) {
  std::vector<std::unique_ptr<Network>> fresh;
  CreateNetworks(fresh);
  // Locked only after CreateNetworks, which takes this non-recursive mutex through Adapters.
  std::lock_guard<std::mutex> lock(m_lock);
  for (auto& net : fresh) {
    auto it = m_networks.find(net->name());
    if (it == m_networks.end()) {
      it = m_networks.emplace(net->name(), std::move(net)).first;
    } else {
      // Updated in place because earlier callers hold this pointer; the fresh duplicate dies on
      // return.
      it->second->set_ip(net->ip());
    }
    out.push_back(it->second.get());
  }
}

}  // namespace mevo
