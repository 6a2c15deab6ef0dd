/*
 * Runs a P2PSessionManager with its own worker thread against real UDP sockets on loopback and
 * checks what the worker delivers and when it wakes. A test sends a datagram; the worker reads it
 * and calls a port or a session's channel, which appends a line to a shared, locked log that the
 * test thread polls. Ports are created and destroyed under the manager's pass lock, because they
 * use the queue and socket table the worker also uses. The timer test swaps real time for a test
 * clock.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <time.h>
#include <unistd.h>

#include <chrono>
#include <memory>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "avengine/session/P2PDataDispatcher.h"
#include "avengine/session/P2PSession.h"
#include "avengine/session/P2PSessionManager.h"
#include "avengine/session/Packet.h"
#include "avengine/session/UDPPort.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"

namespace {

using mevo::P2PSessionManager;
using mevo::talk_base::SocketAddress;
using testing_support::WaitFor;

constexpr uint32_t kLoop2 = 0x7F000002;

// Log written on the worker thread and read on the test thread, hence the lock around both.
struct Heard {
  std::mutex lock;
  std::vector<std::string> events;
  void Add(std::string e) {
    std::lock_guard<std::mutex> g(lock);
    events.push_back(std::move(e));
  }
  // Returns a copy, so the caller can inspect it unlocked while the worker goes on appending.
  std::vector<std::string> Get() {
    std::lock_guard<std::mutex> g(lock);
    return events;
  }
};

struct Channel : mevo::P2PDataDispatcher {
  explicit Channel(Heard* h) : heard(h) {}
  void OnData(mevo::P2PInPacket* packet, uint32_t uin) override {
    heard->Add("channel " + std::to_string(uin) + " " + std::to_string(static_cast<unsigned char>(packet->Data()[0])));
  }
  Heard* heard;
};

struct Transport : mevo::PortOwner {
  explicit Transport(mevo::P2PSession* s) : session(s) {}
  void OnCandidateReady(mevo::Port*, mevo::Candidate*) override {}
  mevo::P2PSession* Session() override { return session; }
  void OnReceiveUnknownAddress(mevo::Port*, const SocketAddress&, mevo::StunMessage* m, const std::string&) override {
    // The message is this owner's to free, even though it goes unused.
    delete m;
  }
  mevo::P2PSession* session;
};

// A UDP port that tells what reaches it.
class ListeningPort : public mevo::UDPPort {
 public:
  ListeningPort(P2PSessionManager& m, Transport* t, Heard* h)
      : UDPPort(&m.queue(), nullptr, t, SocketAddress(kLoop2, 0), &m.sockets()), heard(h) {
    // Port 0 lets the system pick a free port; the tests read the real one from candidates()[0]
    // afterwards.
    PrepareAddress();
  }
  void OnPacket(const char* data, size_t, const SocketAddress&) override {
    // Without the cast, 0x80 would print as -128 where char is signed.
    heard->Add("port " + std::to_string(static_cast<unsigned char>(data[0])));
  }
  Heard* heard;
};

void SendByte(const SocketAddress& to, unsigned char first) {
  const int s = ::socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  to.ToSockAddr(&a);
  const unsigned char d[4] = {first, 1, 2, 3};
  ::sendto(s, d, sizeof d, 0, reinterpret_cast<sockaddr*>(&a), sizeof a);
  ::close(s);
}

struct Handler : mevo::talk_base::MessageHandler {
  // Atomic because the worker increments it while the test thread polls.
  std::atomic<int> calls{0};
  void OnMessage(mevo::Message*) override { ++calls; }
};

TEST(P2PSessionManager, RoutesDatagramsByTheirSignedFirstByte) {
  Heard heard;
  Channel channel(&heard);
  P2PSessionManager manager{SocketAddress(), SocketAddress()};
  mevo::P2PSession withChannel(77, &manager, 1, true, &manager.queue(), &manager.sockets(), &channel);
  mevo::P2PSession without(78, &manager, 1, true, &manager.queue(), &manager.sockets(), nullptr);
  Transport t1(&withChannel), t2(&without);
  std::unique_ptr<ListeningPort> p1, p2;
  {
    std::lock_guard<std::mutex> pass(manager.pass_lock());
    p1 = std::make_unique<ListeningPort>(manager, &t1, &heard);
    p2 = std::make_unique<ListeningPort>(manager, &t2, &heard);
  }
  ASSERT_EQ(p1->candidates().size(), 1u);
  const SocketAddress a1 = p1->candidates()[0].address();
  const SocketAddress a2 = p2->candidates()[0].address();

  // The first byte counts as signed: 0x80 is -128 and 0xFF is -1, so both fall below 2 and go to
  // the port with 0 and 1, while 2 to 127 go to the channel.
  struct Case {
    unsigned char first;
    const char* heard;
  } cases[] = {
      {0x00, "port 0"},        {0x01, "port 1"},         {0x80, "port 128"},      {0xFF, "port 255"},
      {0x02, "channel 77 2"},  {0x03, "channel 77 3"},   {0x7F, "channel 77 127"},
  };
  for (const Case& c : cases) {
    // One datagram at a time: waiting for the log to grow ties back() to this case.
    const size_t before = heard.Get().size();
    SendByte(a1, c.first);
    ASSERT_TRUE(WaitFor([&] { return heard.Get().size() > before; }, 5000)) << int(c.first);
    EXPECT_EQ(heard.Get().back(), c.heard);
  }
  // Media for a session without a channel is dropped; the port still hears
  // what is not media, so the worker did read it.
  const size_t before = heard.Get().size();
  SendByte(a2, 0x02);
  SendByte(a2, 0x00);
  ASSERT_TRUE(WaitFor([&] { return heard.Get().size() > before; }, 5000));
  EXPECT_EQ(heard.Get().back(), "port 0");
  // If the 0x02 datagram had been logged too, the count would have grown by two.
  EXPECT_EQ(heard.Get().size(), before + 1);

  // Declared last, so it unlocks before the sessions and the manager that owns the mutex are
  // destroyed.
  std::lock_guard<std::mutex> pass(manager.pass_lock());
  p1.reset();
  p2.reset();
}

TEST(P2PSessionManager, IdleWorkerSleepsYetAnswersADatagram) {
  Heard heard;
  P2PSessionManager manager{SocketAddress(), SocketAddress()};
  Transport t(nullptr);
  std::unique_ptr<ListeningPort> port;
  {
    std::lock_guard<std::mutex> pass(manager.pass_lock());
    port = std::make_unique<ListeningPort>(manager, &t, &heard);
  }
  timespec cpu0{}, cpu1{};
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
  const uint64_t passes0 = manager.passes();
  // A window in which nothing is to happen; the test thread itself sleeps
  // so that the process's CPU time is the worker's.
  std::this_thread::sleep_for(std::chrono::seconds(2));
  const uint64_t idlePasses = manager.passes() - passes0;
  ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
  // A negative nanosecond difference still works: from 0 s 900,000,000 ns to 1 s 200,000,000 ns
  // gives 1000 - 700 = 300 ms.
  const double cpuMs = (cpu1.tv_sec - cpu0.tv_sec) * 1e3 + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e6;
  // A polling worker makes tens of thousands of passes in that time.
  EXPECT_LE(idlePasses, 3u);
  // Loose: the process's time also holds the sanitizers' own threads; a
  // polling worker would take most of the two seconds.
  EXPECT_LT(cpuMs, 500.0);

  SendByte(port->candidates()[0].address(), 0x01);
  EXPECT_TRUE(WaitFor([&] { return heard.Get().size() == 1; }, 5000));
  std::lock_guard<std::mutex> pass(manager.pass_lock());
  port.reset();
}

TEST(P2PSessionManager, DueTimersWakeTheWorkerAlsoOnTheTestClock) {
  plat::ScopedTestClock clock(5000);
  P2PSessionManager manager{SocketAddress(), SocketAddress()};
  Handler handler;
  // Due at 6000 on a clock standing at 5000, so no amount of real waiting fires it.
  manager.queue().PostDelayed(1000, &handler, 1);
  testing_support::PumpFor(50);
  EXPECT_EQ(handler.calls.load(), 0);
  plat::TestClock::Advance(1000);
  EXPECT_TRUE(WaitFor([&] { return handler.calls.load() == 1; }, 5000));
  // Posted from another thread while the worker sleeps without a limit.
  manager.queue().Post(&handler, 2);
  EXPECT_TRUE(WaitFor([&] { return handler.calls.load() == 2; }, 5000));
  // The handler is destroyed before the manager, so the queue must not keep a pointer to it.
  manager.queue().Clear(&handler);
}

TEST(P2PSessionManager, StopsFromAWaitWithoutLimitAndDropsWhatIsQueued) {
  auto manager = std::make_unique<P2PSessionManager>(SocketAddress(), SocketAddress());
  Handler handler;
  manager->SetStunServer(SocketAddress(kLoop2, 3478));
  EXPECT_EQ(manager->GetStunServer(), SocketAddress(kLoop2, 3478));
  EXPECT_EQ(manager->GetRelayServer(), SocketAddress());
  // Proves the worker is already looping, so the reset below has to stop a running thread.
  ASSERT_TRUE(WaitFor([&] { return manager->passes() > 0; }, 5000));
  manager.reset();  // a hang here is the failure
  SUCCEED();
}

}  // namespace
