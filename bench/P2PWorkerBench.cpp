// Media datagrams per second carried by the P2P worker from a port's socket
// to a counting channel (wake-up, receive, routing by first byte, transport,
// session, channel), next to a bare recvfrom loop over the same datagrams in
// the same run. The counter "ratio" is the worker's speed / the bare loop's.
#include <arpa/inet.h>
#include <benchmark/benchmark.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <mutex>
#include <thread>

#include "avengine/session/P2PDataDispatcher.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/P2PSessionManager.h"
#include "avengine/session/UDPPort.h"

namespace {

using mevo::talk_base::SocketAddress;

constexpr int kBatch = 256;
// A loopback address in host byte order, hence the htonl where it goes into a sockaddr.
constexpr uint32_t kLoop2 = 0x7F000002;

// The end of the worker's path. The benchmark thread polls the count while packets arrive, so it
// is atomic; relaxed order is enough because no other data is read on the strength of it.
struct CountingChannel : mevo::P2PDataDispatcher {
  std::atomic<long> count{0};
  void OnData(mevo::P2PInPacket*, uint32_t) override { count.fetch_add(1, std::memory_order_relaxed); }
};

// The least a port needs from its owner: it hands out the session and ignores candidates. A
// message from an unknown address is passed over to the owner, so it is deleted here.
struct Transport : mevo::PortOwner {
  mevo::P2PSession* session = nullptr;
  void OnCandidateReady(mevo::Port*, mevo::Candidate*) override {}
  mevo::P2PSession* Session() override { return session; }
  void OnReceiveUnknownAddress(mevo::Port*, const SocketAddress&, mevo::StunMessage* m, const std::string&) override {
    delete m;
  }
};

void BM_WorkerToChannelVsBareReceive(benchmark::State& state) {
  // Declared first and so destroyed last: the session and the port both hold pointers into the
  // manager.
  mevo::P2PSessionManager manager{SocketAddress(), SocketAddress()};
  CountingChannel channel;
  mevo::P2PSession session(9, &manager, 1, true, &manager.queue(), &manager.sockets(), &channel);
  Transport transport;
  transport.session = &session;
  std::unique_ptr<mevo::UDPPort> port;
  {
    // The port is created and prepared under the manager's pass lock. The inner block releases it
    // before any traffic starts.
    std::lock_guard<std::mutex> pass(manager.pass_lock());
    port = std::make_unique<mevo::UDPPort>(&manager.queue(), nullptr, &transport, SocketAddress(kLoop2, 0),
                                           &manager.sockets());
    port->PrepareAddress();
  }
  sockaddr_in toPort{};
  // The port was asked for with number 0, so the address to send to is read from its first
  // candidate.
  port->candidates()[0].address().ToSockAddr(&toPort);

  const int bare = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in bareAddr{};
  bareAddr.sin_family = AF_INET;
  bareAddr.sin_addr.s_addr = htonl(kLoop2);
  socklen_t len = sizeof bareAddr;
  ::bind(bare, reinterpret_cast<sockaddr*>(&bareAddr), sizeof bareAddr);
  ::getsockname(bare, reinterpret_cast<sockaddr*>(&bareAddr), &len);
  const int sender = ::socket(AF_INET, SOCK_DGRAM, 0);

  double workerTime = 0, bareTime = 0;
  // The channel's count is never reset, so this running total grows along with it: 256 after the
  // first iteration, 512 after the second.
  long expected = 0;
  for (auto _ : state) {
    const auto t0 = std::chrono::steady_clock::now();
    long sent = expected;
    char media[200] = {2};
    // Sending pauses while more than 64 datagrams are outstanding. Without this window the socket
    // buffer could overflow, and as UDP doesn't resend, the wait for the full batch would not end.
    for (int i = 0; i < kBatch; ++i) {
      while (sent - channel.count.load() > 64) std::this_thread::yield();
      ::sendto(sender, media, sizeof media, 0, reinterpret_cast<const sockaddr*>(&toPort), sizeof toPort);
      ++sent;
    }
    expected += kBatch;
    while (channel.count.load() < expected) std::this_thread::yield();
    const auto t1 = std::chrono::steady_clock::now();

    // Unlike the channel's count this one starts anew in each iteration, which is why sent goes
    // back to 0 below.
    std::atomic<long> received{0};
    // Started before t2, so creating the thread is not charged to the bare loop.
    std::thread reader([&] {
      char buffer[1600];
      for (int i = 0; i < kBatch; ++i) {
        ::recvfrom(bare, buffer, sizeof buffer, 0, nullptr, nullptr);
        received.fetch_add(1, std::memory_order_relaxed);
      }
    });
    sent = 0;
    const auto t2 = std::chrono::steady_clock::now();
    for (int i = 0; i < kBatch; ++i) {
      while (sent - received.load() > 64) std::this_thread::yield();
      ::sendto(sender, media, sizeof media, 0, reinterpret_cast<const sockaddr*>(&bareAddr), sizeof bareAddr);
      ++sent;
    }
    // The reader returns after kBatch datagrams, so joining it waits for the last one, as the wait
    // on the channel does for the worker.
    reader.join();
    const auto t3 = std::chrono::steady_clock::now();
    workerTime += std::chrono::duration<double>(t1 - t0).count();
    bareTime += std::chrono::duration<double>(t3 - t2).count();
  }
  const double packets = static_cast<double>(state.iterations()) * kBatch;
  state.counters["worker_pkt_s"] = packets / workerTime;
  state.counters["bare_pkt_s"] = packets / bareTime;
  // Both sides carried equally many datagrams, so the times can be divided directly: 1 s bare
  // against 2 s for the worker gives 0.5.
  state.counters["ratio"] = bareTime / workerTime;
  ::close(sender);
  ::close(bare);
  std::lock_guard<std::mutex> pass(manager.pass_lock());
  // Destroys the port under the lock, while the transport, session and manager it uses still
  // exist. The lock, declared last, is released before any of them goes.
  port.reset();
}

}  // namespace

BENCHMARK(BM_WorkerToChannelVsBareReceive)->Unit(benchmark::kMicrosecond);
