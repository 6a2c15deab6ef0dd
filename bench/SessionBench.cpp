// Server packets per second carried by the IM session from its socket to a
// link callback (receive, accept rules, acknowledgement, duplicate filter,
// hand-over through the link's locked queue and its notice, dispatch,
// parse, callback), next to a bare recvfrom loop over the same datagrams.
// The counter "ratio" is the session's speed / the bare loop's speed.
#include <benchmark/benchmark.h>

#include <QCoreApplication>
#include <chrono>
#include <vector>

#include "client/core/NuqLink.h"
#include "client/core/tests/NuqLinkRecording.h"
#include "platform/net/Net.h"
#include "platform/sys/Thread.h"

namespace net = plat::net;

namespace {

constexpr int kBatch = 256;

class CountingLink : public session_test::RecordingLink {
 public:
  void onServerList(const std::vector<DWORD>&) override { ++lists; }
  long lists = 0;
};

sockaddr_in Loopback(uint16_t port) { return net::MakeAddr(net::inet_addr("127.0.0.1"), port); }

net::SOCKET Bound() {
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a = Loopback(0);
  net::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a);
  return s;
}

uint16_t PortOf(net::SOCKET s) {
  sockaddr_in a{};
  int len = sizeof a;
  net::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len);
  return ntohs(a.sin_port);
}

// A keep-alive reply with a server seq: acknowledged, handed over, and parsed
// into one server-list callback.
std::vector<uint8_t> KeepAliveReply(uint32_t session, uint16_t seq) {
  auto be16 = [](std::vector<uint8_t>& b, uint16_t v) {
    b.push_back(static_cast<uint8_t>(v >> 8));
    b.push_back(static_cast<uint8_t>(v));
  };
  std::vector<uint8_t> b;
  be16(b, 1);
  b.insert(b.end(), 8, 0);  // reserved, uin
  be16(b, static_cast<uint16_t>(session >> 16));
  be16(b, static_cast<uint16_t>(session));
  be16(b, 0x0006);
  be16(b, seq);
  be16(b, 0);
  b.insert(b.end(), {0, 0, 0, 5, 10, 0, 0, 1});  // online count, one server
  return b;
}

void SendBatch(net::SOCKET from, uint16_t toPort, uint32_t session, uint16_t& seq) {
  sockaddr_in to = Loopback(toPort);
  for (int i = 0; i < kBatch; ++i) {
    if (++seq == 0) ++seq;
    const std::vector<uint8_t> d = KeepAliveReply(session, seq);
    net::sendto(from, reinterpret_cast<const char*>(d.data()), static_cast<int>(d.size()), 0,
                reinterpret_cast<sockaddr*>(&to), sizeof to);
  }
}

void BM_SessionToLinkVsBareReceive(benchmark::State& state) {
  static int argc = 1;
  static char name[] = "session_bench";
  static char* argv[] = {name, nullptr};
  static QCoreApplication app(argc, argv);

  net::SOCKET server = Bound();  // plays the IM server
  CountingLink link;
  link.session->setServerPort(PortOf(server));
  link.session->connect("127.0.0.1");
  const uint16_t clientPort = link.session->getLocalPort();
  const uint32_t session = link.session->getSessionId();

  net::SOCKET bare = Bound();
  const uint16_t barePort = PortOf(bare);

  uint16_t seq = 0, bareSeq = 0;
  double sessionTime = 0, bareTime = 0;
  char buffer[4096];
  plat::ThreadMessage msg;
  for (auto _ : state) {
    SendBatch(server, clientPort, session, seq);
    const auto t0 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      link.session->onReceive();
      // The main window's side: one notice, one packet.
      while (plat::PeekMessage(msg, true))
        if (msg.message == WM_IM_PACKETQUEUED) link.processNextPacket();
    }
    const auto t1 = std::chrono::steady_clock::now();

    SendBatch(server, barePort, session, bareSeq);
    const auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      sockaddr_in from{};
      int fromLen = sizeof from;
      benchmark::DoNotOptimize(
          net::recvfrom(bare, buffer, sizeof buffer, 0, reinterpret_cast<sockaddr*>(&from), &fromLen));
    }
    const auto t3 = std::chrono::steady_clock::now();
    sessionTime += std::chrono::duration<double>(t1 - t0).count();
    bareTime += std::chrono::duration<double>(t3 - t2).count();

    // Drain the acknowledgements the session sent back.
    u_long waiting = 0;
    while (net::WaitReadable(server, 0) == 1 && net::ioctlsocket(server, FIONREAD, &waiting) == 0 && waiting)
      net::recvfrom(server, buffer, sizeof buffer, 0, nullptr, nullptr);
  }
  const double packets = static_cast<double>(state.iterations()) * kBatch;
  if (link.lists != static_cast<long>(packets)) state.SkipWithError("not every packet reached the link");
  state.counters["session_pkt_s"] = packets / sessionTime;
  state.counters["bare_pkt_s"] = packets / bareTime;
  state.counters["ratio"] = bareTime / sessionTime;
  net::closesocket(bare);
  net::closesocket(server);
}

}  // namespace

BENCHMARK(BM_SessionToLinkVsBareReceive)->Unit(benchmark::kMicrosecond);
