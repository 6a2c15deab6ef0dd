#include "client/core/ServerProbe.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "client/core/UserDB.h"
#include "platform/core/Tick.h"
#include "platform/net/Net.h"

namespace net = plat::net;

namespace {

std::atomic<WORD> g_probePort{IM_PROBE_PORT};

const char kProbe[4] = {'I', 'M', 'D', 0};

struct ProbeResult {
  DWORD address = 0;
  BYTE answers = 0;
  DWORD lastAnswer = 0;  // ms after the start of the window
};

// Closes the probe socket on every way out.
struct SocketCloser {
  net::SOCKET s;
  ~SocketCloser() { net::closesocket(s); }
};

}  // namespace

void SetProbeTimeout(ProbeSettings* settings, int passes, int waitMs) {
  if (!settings) return;
  settings->waitMicroseconds = static_cast<DWORD>(waitMs) * 1000;
  settings->waitSeconds = 0;
  settings->passes = passes;
}

void SetProbePort(WORD port) { g_probePort.store(port); }
WORD GetProbePort() { return g_probePort.load(); }

DWORD ProbeServers(const ProbeSettings& settings, std::vector<DWORD> servers) {
  if (servers.empty()) return 0;
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, IPPROTO_UDP);
  if (s == net::INVALID_SOCKET) return 0;
  SocketCloser closer{s};
  BOOL report = FALSE;
  DWORD bytes = 0;
  if (net::WSAIoctl(s, net::SIO_UDP_CONNRESET, &report, sizeof report, nullptr, 0, &bytes, nullptr, nullptr) != 0)
    return 0;

  const WORD port = GetProbePort();
  for (int pass = 0; pass < settings.passes; ++pass) {
    for (DWORD server : servers) {
      sockaddr_in to = net::MakeAddr(server, port);
      net::sendto(s, kProbe, sizeof kProbe, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
    }
  }

  // Answers from anyone else (a spoofer racing the real servers) must not
  // steer the client to an address of their choosing.
  const std::set<DWORD> probed(servers.begin(), servers.end());
  const DWORD waitMs = settings.waitSeconds * 1000 + settings.waitMicroseconds / 1000;
  std::map<DWORD, ProbeResult> table;  // ordered by address
  // The window runs on the real clock, as the servers answer: a test clock
  // standing still must not hold the probe, and the thread that runs it, for
  // ever. The answer times are read from the tick.
  const DWORD start = GetTickCount();
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(PROBE_WINDOW_MS);
  while (std::chrono::steady_clock::now() < end) {
    int ready = net::WaitReadable(s, waitMs);
    if (ready < 0) break;
    if (ready == 0) continue;
    char buf[PROBE_ANSWER_BUFFER];
    std::memset(buf, 0, sizeof buf);
    sockaddr_in from{};
    int fromLen = sizeof from;
    int n = net::recvfrom(s, buf, sizeof buf, 0, reinterpret_cast<sockaddr*>(&from), &fromLen);
    // An answer of 3 or 4 bytes has no fifth byte: the zeroed buffer supplies it.
    if (n < 3 || buf[4] != 0) continue;
    const DWORD source = from.sin_addr.s_addr;
    if (source == 0 || !probed.count(source)) continue;
    ProbeResult& r = table[source];
    r.address = source;
    if (r.answers < 0xFF) ++r.answers;  // a flood must not wrap the count to 0
    r.lastAnswer = GetTickCount() - start;
  }

  std::vector<ProbeResult> ranked;
  for (const auto& [addr, r] : table) ranked.push_back(r);
  std::stable_sort(ranked.begin(), ranked.end(), [](const ProbeResult& a, const ProbeResult& b) {
    if (a.answers != b.answers) return a.answers > b.answers;
    return a.lastAnswer < b.lastAnswer;
  });
  return ranked.empty() ? 0 : ranked.front().address;
}

DWORD ProbeServerList(const ProbeSettings& settings, DWORD address) {
  if (address == 0) return 0;
  return ProbeServers(settings, {address});
}

DWORD DetectBestServer(const char* programFolder) {
  std::string folder = programFolder ? programFolder : "";
  while (!folder.empty() && (folder.back() == '\\' || folder.back() == '/')) folder.pop_back();
  folder += "\\config\\";

  std::vector<DWORD> servers;
  const std::string saved = GetDataFolder();
  SetDataFolder(folder.c_str());
  LoadDetectedServers(servers);
  SetDataFolder(saved.c_str());

  ProbeSettings settings;
  SetProbeTimeout(&settings, PROBE_DEFAULT_PASSES, PROBE_DEFAULT_WAIT_MS);
  return ProbeServers(settings, std::move(servers));
}
