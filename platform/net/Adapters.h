// The machine's network adapters as the IP helper lists them: per interface
// its name, its index, its hardware address, whether it is the loopback, its
// first IPv4 address and its first gateway (the interface's default route),
// as dotted texts, "0.0.0.0" where there is none.
//
// The list can be replaced, so that engines under test see only loopback
// addresses and never bind the machine's own: SetAdapterList from a test, or
// the environment variable TALVO_ADAPTERS, read once per process, in the form
// "name=ip/gateway;name=ip/gateway" (an empty value: no adapters at all; a
// missing "/gateway" gives "0.0.0.0"). Adapters of that form are never
// loopback and have index 0 and no hardware address; a list given to
// SetAdapterList carries whatever its entries say.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace plat::net {

struct Adapter {
  std::string name;
  bool loopback = false;
  std::string ipAddress = "0.0.0.0";
  std::string gateway = "0.0.0.0";
  unsigned index = 0;  // the system's interface index, from 1
  // The link-layer address (6 bytes for Ethernet); empty when it has none.
  std::vector<uint8_t> hardwareAddress{};
};

// The adapters in the order the system reports them (or the injected list).
// Thread-safe; reads the system's tables each time.
std::vector<Adapter> GetAdapters();

// Replaces the list for the whole process until ClearAdapterList.
void SetAdapterList(std::vector<Adapter> adapters);
// Back to TALVO_ADAPTERS when it is set, else to the system's adapters.
void ClearAdapterList();

// Reads the TALVO_ADAPTERS form; entries without "=" are skipped.
std::vector<Adapter> ParseAdapterList(const std::string& text);

}  // namespace plat::net
