// The local networks the transports create their ports on: one Network per
// usable adapter (not the loopback, not an adapter without an address yet),
// kept by NetworkManager under the adapter's name for the engine's life.
//
// The NetworkManager is embedded in the session manager; transports call
// GetNetworks when they are created, on the thread that creates them. The
// adapter list comes from plat::net::GetAdapters, so tests decide which
// addresses an engine binds.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/net/Adapters.h"

namespace mevo {

class Network {
 public:
  Network(std::string name, uint32_t ip, uint32_t gatewayIp)
      : m_name(std::move(name)), m_ip(ip), m_gatewayIp(gatewayIp) {}

  const std::string& name() const { return m_name; }
  uint32_t ip() const { return m_ip; }  // host order
  void set_ip(uint32_t ip) { m_ip = ip; }
  uint32_t gateway_ip() const { return m_gatewayIp; }  // host order; 0: none

  // "Net[" the name up to its first blank ":" the dotted ip "]".
  std::string ToString() const;

 private:
  std::string m_name;
  uint32_t m_ip;
  uint32_t m_gatewayIp;
};

class NetworkManager {
 public:
  NetworkManager() = default;
  NetworkManager(const NetworkManager&) = delete;
  NetworkManager& operator=(const NetworkManager&) = delete;

  // Fresh networks, one per usable adapter in the order the system lists
  // them; the caller owns them.
  void CreateNetworks(std::vector<std::unique_ptr<Network>>& out);
  // The networks in use, in adapter order. The first network made for a name
  // stays in use for good and takes the adapter's current address; two
  // adapters of one name give that one network twice. The pointers stay
  // valid as long as the manager.
  void GetNetworks(std::vector<Network*>& out);

  // Makes this manager see exactly these adapters instead of the process's
  // list, so that two engines in one test process bind different addresses.
  void SetAdapters(std::vector<plat::net::Adapter> adapters);

 private:
  std::vector<plat::net::Adapter> Adapters();

  std::mutex m_lock;  // transports of different sessions may ask at once
  bool m_ownAdapters = false;
  std::vector<plat::net::Adapter> m_adapters;
  std::map<std::string, std::unique_ptr<Network>> m_networks;
};

}  // namespace mevo
