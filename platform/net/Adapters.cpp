/*
 * Builds the adapter list from one of two sources: a list injected by a caller or the environment,
 * or the kernel's interface entries joined by name with its default routes. GetAdapters makes the
 * choice anew on each call and reads the system's tables only when nothing is injected. The
 * injected list and the flag beside it form one state, so GetAdapters, SetAdapterList and
 * ClearAdapterList touch both under the same lock, which is released before the slower system
 * query.
 */
#include "platform/net/Adapters.h"

#include <arpa/inet.h>
#include <linux/if_packet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <map>
#include <mutex>
#include <optional>
#include <sstream>

namespace plat::net {
namespace {

std::mutex g_lock;
// Set but empty means "no adapters at all"; nullopt means "ask the system".
std::optional<std::vector<Adapter>> g_injected;
bool g_environmentRead = false;

std::string Dotted(in_addr a) {
  char buf[INET_ADDRSTRLEN] = {};
  if (!::inet_ntop(AF_INET, &a, buf, sizeof buf)) return "0.0.0.0";
  return buf;
}

// Each interface's default route from the kernel's routing table: lines of
// "Iface Destination Gateway Flags ...", addresses in hex as they lie in
// memory (network order). The first default route of an interface wins.
std::map<std::string, std::string> DefaultGateways() {
  std::map<std::string, std::string> gateways;
  std::ifstream routes("/proc/net/route");
  std::string line;
  std::getline(routes, line);  // the heading
  while (std::getline(routes, line)) {
    std::istringstream fields(line);
    std::string iface, destination, gateway;
    unsigned flags = 0;
    if (!(fields >> iface >> destination >> gateway >> std::hex >> flags)) continue;
    constexpr unsigned kRouteUp = 0x1, kRouteGateway = 0x2;
    // Both flags must be set: 0003 passes, while 0001, a default route without a gateway, is
    // skipped.
    if (destination != "00000000" || (flags & (kRouteUp | kRouteGateway)) != (kRouteUp | kRouteGateway)) continue;
    in_addr a{};
    // No byte swap is needed: on a little-endian machine "0101A8C0" parses to 0x0101A8C0, which
    // lies in memory as C0 A8 01 01, that is 192.168.1.1.
    a.s_addr = static_cast<in_addr_t>(std::strtoul(gateway.c_str(), nullptr, 16));
    gateways.emplace(iface, Dotted(a));
  }
  return gateways;
}

std::vector<Adapter> SystemAdapters() {
  std::vector<Adapter> adapters;
  ifaddrs* list = nullptr;
  if (::getifaddrs(&list) != 0) return adapters;
  const auto gateways = DefaultGateways();
  std::map<std::string, size_t> index;
  for (ifaddrs* ifa = list; ifa; ifa = ifa->ifa_next) {
    if (!ifa->ifa_name) continue;
    // getifaddrs gives an entry per address, so a name can recur. The map keeps its position,
    // which is the size before the push below.
    auto [it, fresh] = index.emplace(ifa->ifa_name, adapters.size());
    if (fresh) {
      Adapter a;
      a.name = ifa->ifa_name;
      a.index = ::if_nametoindex(ifa->ifa_name);
      auto gw = gateways.find(a.name);
      if (gw != gateways.end()) a.gateway = gw->second;
      adapters.push_back(a);
    }
    // Taken only after the push, which may move the vector's elements.
    Adapter& a = adapters[it->second];
    if (ifa->ifa_flags & IFF_LOOPBACK) a.loopback = true;
    if (ifa->ifa_addr && ifa->ifa_addr->sa_family == AF_PACKET) {
      const auto* link = reinterpret_cast<const sockaddr_ll*>(ifa->ifa_addr);
      const size_t length = std::min<size_t>(link->sll_halen, sizeof link->sll_addr);
      a.hardwareAddress.assign(link->sll_addr, link->sll_addr + length);
      if (link->sll_ifindex > 0) a.index = static_cast<unsigned>(link->sll_ifindex);
    }
    // Only the first IPv4 address counts; an interface without one stays
    // "0.0.0.0", as an adapter not configured yet.
    if (ifa->ifa_addr && ifa->ifa_addr->sa_family == AF_INET && a.ipAddress == "0.0.0.0")
      a.ipAddress = Dotted(reinterpret_cast<const sockaddr_in*>(ifa->ifa_addr)->sin_addr);
  }
  ::freeifaddrs(list);
  return adapters;
}

}  // namespace

std::vector<Adapter> ParseAdapterList(const std::string& text) {
  std::vector<Adapter> adapters;
  std::istringstream entries(text);
  std::string entry;
  while (std::getline(entries, entry, ';')) {
    const size_t eq = entry.find('=');
    if (eq == std::string::npos) continue;
    Adapter a;
    a.name = entry.substr(0, eq);
    const std::string addresses = entry.substr(eq + 1);
    const size_t slash = addresses.find('/');
    // Without a slash the count is npos, so the whole rest becomes the address and the gateway
    // keeps its default.
    a.ipAddress = addresses.substr(0, slash);
    if (slash != std::string::npos) a.gateway = addresses.substr(slash + 1);
    adapters.push_back(a);
  }
  return adapters;
}

std::vector<Adapter> GetAdapters() {
  {
    std::lock_guard<std::mutex> lock(g_lock);
    if (!g_environmentRead) {
      // Set even when the variable is absent, so the lookup is not repeated.
      g_environmentRead = true;
      if (const char* env = std::getenv("TALVO_ADAPTERS")) g_injected = ParseAdapterList(env);
    }
    if (g_injected) return *g_injected;
  }
  return SystemAdapters();
}

void SetAdapterList(std::vector<Adapter> adapters) {
  std::lock_guard<std::mutex> lock(g_lock);
  // Without this the next GetAdapters could overwrite the list from the environment.
  g_environmentRead = true;
  g_injected = std::move(adapters);
}

void ClearAdapterList() {
  std::lock_guard<std::mutex> lock(g_lock);
  g_injected.reset();
  g_environmentRead = false;
}

}  // namespace plat::net
