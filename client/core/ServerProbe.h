// Choosing the IM server: short UDP probes ("IMD" and a 0 byte) to every
// candidate, all sent in one burst, then answers counted for 3000 ms; the
// server with most answers wins, then the one whose latest answer came first.
// The probes run synchronously on the caller's thread (the UI thread) and keep
// no state between calls. Addresses are IPv4 in network byte order.
#pragma once

#include <vector>

#include "platform/wintypes.h"

// The UDP port the servers answer probes on.
constexpr WORD IM_PROBE_PORT = 8000;
// How long answers are counted, from the end of the burst.
constexpr DWORD PROBE_WINDOW_MS = 3000;
// Bytes read of one answer.
constexpr int PROBE_ANSWER_BUFFER = 2048;
// The passes and the wait per answer of DetectBestServer and of the sign-up wizard.
constexpr int PROBE_DEFAULT_PASSES = 20;
constexpr int PROBE_DEFAULT_WAIT_MS = 1000;

// How a probe runs.
struct ProbeSettings {
  DWORD waitMicroseconds = 0;  // longest wait for one readable answer
  DWORD waitSeconds = 0;       // always 0
  int passes = 0;              // how many times every server is probed
};

void SetProbeTimeout(ProbeSettings* settings, int passes, int waitMs);

// The best answering server of `servers`, or 0 when the list is empty, the
// probe socket cannot be made, or no probed server answered. Only answers
// from an address that was probed count.
DWORD ProbeServers(const ProbeSettings& settings, std::vector<DWORD> servers);
// `address` when it answered, else 0; 0 at once for address 0.
DWORD ProbeServerList(const ProbeSettings& settings, DWORD address);
// Probes the detected-server list kept under `programFolder` + "\config\"
// (20 passes, 1 s per answer); 0 when the list is missing or empty.
DWORD DetectBestServer(const char* programFolder);

// The port probes go to (tests point it at their responders).
void SetProbePort(WORD port);
WORD GetProbePort();
