/*
 * Exercises WaitSockets on real loopback UDP sockets: which entries it marks, how it times out and
 * what ends it early. A test fills an array of entries, calls the wait, then checks the returned
 * count of marked entries and their states. A wake-up through a Waker is told by a separate flag
 * and leaves the count at 0. Unlimited waits that need outside help run in a second thread, which
 * a signal, a clock step or a closed socket must release before it can be joined.
 */
#include <gtest/gtest.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/net/Net.h"
#include "testing/common/WaitFor.h"

namespace net = plat::net;

namespace {

using Clock = std::chrono::steady_clock;
const uint32_t kLoopback = htonl(INADDR_LOOPBACK);

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Binding to port 0 lets the kernel pick a free port, which getsockname then reads back. The
// checks are EXPECT because a fatal ASSERT cannot be used in a function that returns a value.
net::SOCKET BoundUdp(uint16_t* port) {
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, 0);
  EXPECT_NE(s, net::INVALID_SOCKET);
  sockaddr_in a = net::MakeAddr(kLoopback, 0);
  EXPECT_EQ(net::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  int len = sizeof a;
  EXPECT_EQ(net::getsockname(s, reinterpret_cast<sockaddr*>(&a), &len), 0);
  *port = ntohs(a.sin_port);
  return s;
}

// A failed ASSERT here leaves only this helper; the calling test goes on.
void SendTo(net::SOCKET from, uint16_t port, const char* text) {
  sockaddr_in to = net::MakeAddr(kLoopback, port);
  ASSERT_GT(net::sendto(from, text, static_cast<int>(std::strlen(text)), 0, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
}

TEST(WaitSockets, EverySocketIsWatchedNotOnlyTheFirst64) {
  std::vector<net::SOCKET> socks(80);
  std::vector<uint16_t> ports(80);
  for (size_t i = 0; i < socks.size(); ++i) socks[i] = BoundUdp(&ports[i]);
  // Sent before the wait starts, to an entry well past the 64th, so a wait that looked only at the
  // first 64 would time out.
  SendTo(socks[0], ports[75], "late");

  std::vector<net::SocketWaitEntry> entries(socks.size());
  for (size_t i = 0; i < socks.size(); ++i) entries[i].socket = socks[i];
  // The timeout is in microseconds: 2000000 is two seconds.
  ASSERT_EQ(net::WaitSockets(entries.data(), entries.size(), nullptr, 2000000), 1);
  for (size_t i = 0; i < entries.size(); ++i)
    EXPECT_EQ(entries[i].state, i == 75 ? net::kSocketReadable : 0) << i;
  for (net::SOCKET s : socks) net::closesocket(s);
}

TEST(WaitSockets, TimesOutInMicroseconds) {
  uint16_t port = 0;
  net::SOCKET s = BoundUdp(&port);
  net::SocketWaitEntry e;
  e.socket = s;
  // Starts as true so that the check below proves the call itself wrote false.
  bool woken = true;
  const auto start = Clock::now();
  EXPECT_EQ(net::WaitSockets(&e, 1, nullptr, 20, &woken), 0);
  EXPECT_FALSE(woken);
  EXPECT_EQ(e.state, 0);
  EXPECT_LT(MsSince(start), 500);
  EXPECT_EQ(net::WaitSockets(&e, 1, nullptr, 30000), 0);  // 30 ms
  // Counted from before the first, very short wait, with one millisecond of slack below the 30
  // asked for.
  EXPECT_GE(MsSince(start), 29);
  net::closesocket(s);
}

TEST(WaitSockets, WakerEndsAnUnlimitedWaitOnceAndEarlierSignalsAreNotLost) {
  uint16_t port = 0;
  net::SOCKET s = BoundUdp(&port);
  net::Waker waker;
  ASSERT_TRUE(waker.Valid());
  net::SocketWaitEntry e;
  e.socket = s;

  // Signalled before the wait: the wait returns at once, and the signal is used up.
  waker.Signal();
  waker.Signal();
  bool woken = false;
  EXPECT_EQ(net::WaitSockets(&e, 1, &waker, -1, &woken), 0);
  EXPECT_TRUE(woken);
  // Nothing is left to wake this one, so it runs out its 1000 microseconds.
  EXPECT_EQ(net::WaitSockets(&e, 1, &waker, 1000, &woken), 0);
  EXPECT_FALSE(woken) << "two signals are one wake-up";

  std::atomic<bool> done{false};
  std::thread waiter([&] {
    bool w = false;
    net::SocketWaitEntry mine;
    mine.socket = s;
    EXPECT_EQ(net::WaitSockets(&mine, 1, &waker, -1, &w), 0);
    EXPECT_TRUE(w);
    done = true;
  });
  // It does not matter whether the waiter is already waiting: an earlier signal is kept for it.
  waker.Signal();
  EXPECT_TRUE(testing_support::WaitFor([&] { return done.load(); }, 5000));
  waiter.join();
  net::closesocket(s);
}

TEST(WaitSockets, MovingTheTestClockWakesTheWait) {
  net::Waker waker;
  plat::ScopedTestClock clock(1000);
  std::atomic<bool> done{false};
  // With no sockets and no timeout, the waker is the only thing that can end this wait.
  std::thread waiter([&] {
    bool w = false;
    EXPECT_EQ(net::WaitSockets(nullptr, 0, &waker, -1, &w), 0);
    EXPECT_TRUE(w);
    done = true;
  });
  // The waker may still hold the signal of the installation; advance until the waiter is out.
  EXPECT_TRUE(testing_support::WaitFor([&] {
    plat::TestClock::Advance(10);
    return done.load();
  }, 5000));
  waiter.join();
}

TEST(WaitSockets, SocketClosedByAnotherThreadEndsTheWait) {
  uint16_t port = 0, other = 0;
  net::SOCKET s = BoundUdp(&port);
  net::SOCKET t = BoundUdp(&other);
  // -2 marks "not returned yet"; the main thread polls for it to change.
  std::atomic<int> result{-2};
  std::vector<net::SocketWaitEntry> entries(2);
  entries[0].socket = t;
  entries[1].socket = s;
  std::atomic<long> tid{0};
  std::thread waiter([&] {
    // The kernel's thread id, needed for the /proc path below; it stays 0 until the waiter runs.
    tid = ::syscall(SYS_gettid);
    result = net::WaitSockets(entries.data(), entries.size(), nullptr, -1);
  });
  // Closed while the waiter sits in the kernel's wait.
  ASSERT_TRUE(testing_support::WaitFor([&] {
    if (tid.load() == 0) return false;
    // This file starts with the number of the system call the thread is blocked in. For a running
    // thread it holds a word instead, so the read fails and the poll goes on.
    std::ifstream f("/proc/self/task/" + std::to_string(tid.load()) + "/syscall");
    long nr = -1;
    return (f >> nr) && nr == SYS_ppoll;
  }, 10000));
  ASSERT_EQ(net::closesocket(s), 0);
  EXPECT_TRUE(testing_support::WaitFor([&] { return result.load() != -2; }, 5000));
  // The entries are plain memory written by the waiter, so they are read only after the join.
  waiter.join();
  EXPECT_EQ(result.load(), 1);
  EXPECT_EQ(entries[0].state, 0);
  EXPECT_EQ(entries[1].state, net::kSocketGone);

  // A handle that no longer exists is reported at once.
  net::SocketWaitEntry gone;
  gone.socket = s;
  EXPECT_EQ(net::WaitSockets(&gone, 1, nullptr, -1), 1);
  EXPECT_EQ(gone.state, net::kSocketGone);
  net::closesocket(t);
}

TEST(WaitSockets, PendingErrorIsReportedOnceAndTheSocketStaysUsable) {
  uint16_t port = 0, deadPort = 0, peerPort = 0;
  net::SOCKET dead = BoundUdp(&deadPort);
  // Frees the port, so a datagram sent there is answered with an ICMP port-unreachable message.
  net::closesocket(dead);
  net::SOCKET s = BoundUdp(&port);
  BOOL on = TRUE;
  DWORD ret = 0;
  // Switches on the reporting of that answer as an error of the socket.
  ASSERT_EQ(net::WSAIoctl(s, net::SIO_UDP_CONNRESET, &on, sizeof on, nullptr, 0, &ret, nullptr, nullptr), 0);
  sockaddr_in to = net::MakeAddr(kLoopback, deadPort);
  ASSERT_EQ(net::connect(s, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_EQ(net::send(s, "x", 1, 0), 1);

  net::SocketWaitEntry e;
  e.socket = s;
  ASSERT_EQ(net::WaitSockets(&e, 1, nullptr, 2000000), 1);
  EXPECT_EQ(e.state, net::kSocketFailed);
  EXPECT_EQ(e.error, net::WSAECONNRESET);
  EXPECT_EQ(net::WaitSockets(&e, 1, nullptr, 30000), 0) << "the error was cleared";

  // Still receives from its peer.
  net::SOCKET peer = BoundUdp(&peerPort);
  sockaddr_in back = net::MakeAddr(kLoopback, peerPort);
  // Connecting again moves the socket off the dead port; a connected UDP socket takes datagrams
  // only from its current peer.
  ASSERT_EQ(net::connect(s, reinterpret_cast<sockaddr*>(&back), sizeof back), 0);
  SendTo(peer, port, "hi");
  ASSERT_EQ(net::WaitSockets(&e, 1, nullptr, 2000000), 1);
  EXPECT_EQ(e.state, net::kSocketReadable);
  net::closesocket(peer);
  net::closesocket(s);
}

}  // namespace
