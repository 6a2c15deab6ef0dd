// Timing a server: the round trip of one ICMP echo, for the lobby's choice of
// server lines and room addresses and for the download dialogs' mirrors.
//
// The echo goes out on a raw ICMP socket where the process may open one, else
// on an ICMP datagram socket (what unprivileged users get where the kernel's
// ping group range allows them); where neither is permitted the probe times
// how long a TCP connect to the caller's port takes to be accepted or
// refused. Only an answer that belongs to the probe counts: an echo reply
// from the probed address with the probe's sequence (and, on a raw socket,
// its identifier); anything else is read past until the second is over.
//
// A probe object is used by one thread at a time; separate objects may run on
// separate threads. The factory is process-wide so tests can hand out probes
// with fixed latencies.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace plat::net {

// The result texts of a probe that yields no latency.
inline constexpr char kProbeUnanswered[] = "10000";  // no usable answer (the start value)
inline constexpr char kProbeTimedOut[] = "9999";     // nothing within the second
inline constexpr char kProbeSendFailed[] = "8899";
inline constexpr char kProbeShortSend[] = "8888";
inline constexpr char kProbeReceiveError[] = "7777";
inline constexpr char kProbeShortAnswer[] = "6666";

// The size of the echo request and where its send time lies.
constexpr size_t kEchoRequestSize = 44;
constexpr size_t kEchoStampOffset = 8;

class LatencyProbe {
 public:
  virtual ~LatencyProbe() = default;
  // Prepares the probe; false when no way of timing works on this machine.
  virtual bool Open() = 0;
  // The latency of `address` (dotted IPv4) in milliseconds as "%d", or one of
  // the texts above. `tcpPort` is used only by the TCP way. Blocks for at most
  // about one second of real time; the latency itself is read from the tick,
  // so under a test clock it is what the test moved the clock by.
  virtual std::string Measure(const std::string& address, uint16_t tcpPort) = 0;
  // Whether the last Measure sent anything (a failed send has no result).
  virtual bool Sent() const = 0;
};

// The ways a real probe can time a server, best first.
enum class ProbeWay { Raw, Datagram, Tcp, None };

// The real probe. `ways` limits the ways tried (tests force one).
std::unique_ptr<LatencyProbe> MakeEchoProbe(ProbeWay first = ProbeWay::Raw);
// The way an opened real probe took; None before Open or when all failed.
ProbeWay EchoProbeWay(const LatencyProbe& probe);

// What the lobby asks for a probe: the real one unless a test replaced the
// factory (null restores it).
using ProbeFactory = std::function<std::unique_ptr<LatencyProbe>()>;
void SetLatencyProbeFactory(ProbeFactory factory);
std::unique_ptr<LatencyProbe> NewLatencyProbe();

// The 44-byte echo request: type 8, code 0, the checksum, `identifier`,
// `sequence`, the send time at offset 8, 32 zero bytes.
void BuildEchoRequest(uint8_t* out, uint16_t identifier, uint16_t sequence, uint32_t sendTime);
// The Internet checksum (RFC 1071) of `size` bytes.
uint16_t InternetChecksum(const uint8_t* data, size_t size);

// The first IPv4 address of `host` as dotted text; `host` itself when it does
// not resolve.
std::string ResolveDotted(const std::string& host);

}  // namespace plat::net
