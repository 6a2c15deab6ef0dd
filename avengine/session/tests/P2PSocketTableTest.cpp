/*
 * Exercises the socket table over real UDP sockets on loopback, with made-up pointers as the
 * owning ports. The tests hold Receive to a small contract: a positive result is a datagram's byte
 * count, 0 means the time ran out or the waker fired, and -1 means an error or a socket that went
 * away. Its timeout is in microseconds, and 0 waits without limit while the table holds a socket.
 * Where a wait has to be ended from outside, Receive runs on a second thread and publishes its
 * result through an atomic that starts at -2, a value outside that contract.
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

#include "avengine/session/P2PSocketTable.h"
#include "testing/common/WaitFor.h"

namespace net = plat::net;

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::WaitFor;

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Ports are only compared here, never used.
// Waits until thread `tid` of this process sits in the kernel's ppoll, that
// is inside the socket wait.
bool InPoll(long tid) {
  return WaitFor([tid] {
    std::ifstream f("/proc/self/task/" + std::to_string(tid) + "/syscall");
    // While the thread runs, the file holds a word instead of a number, so the extraction fails
    // and the polling goes on. The stream is tested before nr because a failed extraction
    // overwrites the -1 with 0.
    long nr = -1;
    return (f >> nr) && nr == SYS_ppoll;
  }, 10000);
}

// Distinct non-null values for n above 0, such as 0x2000 for 2; they must never be dereferenced.
mevo::Port* FakePort(int n) { return reinterpret_cast<mevo::Port*>(static_cast<uintptr_t>(0x1000 * n)); }

// Tests open with port 0 and learn the kernel's choice here, in host order. If the query fails,
// the zeroed address makes the result 0.
uint16_t LocalPort(int socket) {
  sockaddr_in a{};
  int len = sizeof a;
  EXPECT_EQ(net::getsockname(static_cast<net::SOCKET>(socket), reinterpret_cast<sockaddr*>(&a), &len), 0);
  return ntohs(a.sin_port);
}

// A plain sender on 127.0.0.1.
class Sender {
 public:
  // The socket is not bound, so it has no port until the first sendto makes the kernel pick one;
  // call Port after To.
  Sender() : m_socket(net::socket(AF_INET, SOCK_DGRAM, 0)) {}
  ~Sender() { net::closesocket(m_socket); }
  void To(uint16_t port, const char* text) {
    sockaddr_in to = net::MakeAddr(htonl(INADDR_LOOPBACK), port);
    // The terminating NUL is not sent, so "first" travels as 5 bytes. A failed ASSERT leaves this
    // method but not the calling test.
    ASSERT_EQ(net::sendto(m_socket, text, static_cast<int>(std::strlen(text)), 0, reinterpret_cast<sockaddr*>(&to),
                          sizeof to),
              static_cast<int>(std::strlen(text)));
  }
  uint16_t Port() { return LocalPort(static_cast<int>(m_socket)); }

 private:
  net::SOCKET m_socket;
};

TEST(P2PSocketTable, OpenBindsOrFailsCleanly) {
  mevo::P2PSocketTable table;
  const int s = table.Open(FakePort(1), "127.0.0.1", 0);
  ASSERT_GE(s, 0);
  EXPECT_NE(LocalPort(s), 0);
  EXPECT_EQ(table.OwnerOf(s), FakePort(1));
  // The same port again, and an address that is not this machine's.
  EXPECT_EQ(table.Open(FakePort(2), "127.0.0.1", LocalPort(s)), -1);
  EXPECT_EQ(table.Open(FakePort(2), "not dotted", 0), -1);
  // Neither failed Open left an entry behind.
  EXPECT_EQ(table.Size(), 1u);
}

TEST(P2PSocketTable, ReadableSocketsAreServedSmallerHandleFirst) {
  mevo::P2PSocketTable table;
  const int s1 = table.Open(FakePort(1), "127.0.0.1", 0);
  const int s2 = table.Open(FakePort(2), "127.0.0.1", 0);
  ASSERT_LT(s1, s2);
  Sender sender;
  // Sent in the opposite order, so serving by arrival would yield "second" first.
  sender.To(LocalPort(s2), "second");
  sender.To(LocalPort(s1), "first");
  // Both queued before the first receive.
  ASSERT_TRUE(WaitFor([&] {
    u_long n1 = 0, n2 = 0;
    net::ioctlsocket(static_cast<net::SOCKET>(s1), FIONREAD, &n1);
    net::ioctlsocket(static_cast<net::SOCKET>(s2), FIONREAD, &n2);
    // With one datagram still under way, Receive could rightly return the other and the order
    // would prove nothing.
    return n1 > 0 && n2 > 0;
  }));

  mevo::P2PInPacket packet;
  mevo::Port* owner = nullptr;
  ASSERT_EQ(table.Receive(packet, owner, 1000000), 5);
  EXPECT_EQ(owner, FakePort(1));
  EXPECT_EQ(std::string(packet.Data(), 5), "first");
  EXPECT_EQ(packet.FromAddress(), htonl(INADDR_LOOPBACK)) << "network order as received";
  EXPECT_EQ(packet.FromPort(), htons(sender.Port()));
  EXPECT_EQ(packet.CursorOffset(), 0u);

  ASSERT_EQ(table.Receive(packet, owner, 1000000), 6);
  EXPECT_EQ(owner, FakePort(2));
  EXPECT_EQ(std::string(packet.Data(), 6), "second");
}

TEST(P2PSocketTable, TimeOutsAndTheEmptyTable) {
  mevo::P2PSocketTable table;
  mevo::P2PInPacket packet;
  // Starts non-null so the later check shows that Receive itself clears it.
  mevo::Port* owner = FakePort(9);
  // An empty table has nothing to wait on, yet its caller's loop must not
  // spin: it sleeps a moment (no less than a millisecond, which no machine's
  // pace can shorten), and returns (within a condition wait, not a time).
  auto start = Clock::now();
  std::atomic<int> got{-2};
  std::thread receiver([&] { got = table.Receive(packet, owner, 0); });
  const bool returned = WaitFor([&] { return got.load() != -2; });
  const long long took = MsSince(start);
  if (!returned) receiver.detach();  // the test fails; the wait never ends
  ASSERT_TRUE(returned) << "empty: no unlimited wait";
  receiver.join();
  EXPECT_EQ(got.load(), -1);
  EXPECT_GE(took, 1);
  EXPECT_EQ(owner, nullptr);

  table.Open(FakePort(1), "127.0.0.1", 0);
  start = Clock::now();
  EXPECT_EQ(table.Receive(packet, owner, 20000), 0);
  EXPECT_GE(MsSince(start), 19);
  EXPECT_EQ(packet.Length(), 0) << "untouched";
}

TEST(P2PSocketTable, WakerEndsAnUnlimitedWait) {
  mevo::P2PSocketTable table;
  net::Waker waker;
  table.SetWaker(&waker);
  table.Open(FakePort(1), "127.0.0.1", 0);
  std::atomic<int> result{-2};
  std::thread worker([&] {
    mevo::P2PInPacket packet;
    mevo::Port* owner = nullptr;
    result = table.Receive(packet, owner, 0);
  });
  // Nothing guarantees that the worker is already waiting, so a signal raised early has to be kept
  // and end the wait that follows.
  waker.Signal();
  EXPECT_TRUE(WaitFor([&] { return result.load() != -2; }, 5000));
  worker.join();
  EXPECT_EQ(result.load(), 0);
}

TEST(P2PSocketTable, SocketClosedByAnotherThreadDuringAWaitEndsIt) {
  mevo::P2PSocketTable table;
  const int s1 = table.Open(FakePort(1), "127.0.0.1", 0);
  const int s2 = table.Open(FakePort(2), "127.0.0.1", 0);
  std::atomic<int> result{-2};
  mevo::Port* owner = FakePort(7);
  std::atomic<long> tid{0};
  std::thread worker([&] {
    tid = ::syscall(SYS_gettid);
    mevo::P2PInPacket packet;
    result = table.Receive(packet, owner, 0);
  });
  ASSERT_TRUE(WaitFor([&] { return tid.load() != 0; }));
  // Closing before the worker waits would leave a table with one quiet socket, and its unlimited
  // wait would not end.
  ASSERT_TRUE(InPoll(tid));
  table.Close(FakePort(2));
  EXPECT_TRUE(WaitFor([&] { return result.load() != -2; }, 5000));
  worker.join();
  EXPECT_EQ(result.load(), -1);
  EXPECT_EQ(owner, nullptr);
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(table.OwnerOf(s1), FakePort(1));
  EXPECT_EQ(table.OwnerOf(s2), nullptr);
}

TEST(P2PSocketTable, HandleClosedBehindTheTablesBackLeavesIt) {
  mevo::P2PSocketTable table;
  const int s = table.Open(FakePort(1), "127.0.0.1", 0);
  const int keep = table.Open(FakePort(2), "127.0.0.1", 0);
  net::closesocket(static_cast<net::SOCKET>(s));
  mevo::P2PInPacket packet;
  mevo::Port* owner = nullptr;
  // The unlimited wait must end on the stale handle and drop its entry; otherwise the quiet second
  // socket would hold it for good.
  EXPECT_EQ(table.Receive(packet, owner, 0), -1);
  EXPECT_EQ(table.Size(), 1u);
  EXPECT_EQ(table.OwnerOf(keep), FakePort(2));
}

TEST(P2PSocketTable, PendingErrorIsClearedAndTheSocketStays) {
  mevo::P2PSocketTable table;
  const int s = table.Open(FakePort(1), "127.0.0.1", 0);
  // A port nobody listens on answers with port-unreachable; asked for, the
  // error is pending on the socket.
  const int dead = table.Open(FakePort(3), "127.0.0.1", 0);
  // Opening and then closing a socket yields a port number that nobody is bound to.
  const uint16_t deadPort = LocalPort(dead);
  table.CloseSocket(dead);
  BOOL on = TRUE;
  DWORD ret = 0;
  const auto hs = static_cast<net::SOCKET>(s);
  ASSERT_EQ(net::WSAIoctl(hs, net::SIO_UDP_CONNRESET, &on, sizeof on, nullptr, 0, &ret, nullptr, nullptr), 0);
  sockaddr_in to = net::MakeAddr(htonl(INADDR_LOOPBACK), deadPort);
  // Linux reports port-unreachable to a UDP socket once it is connected to the peer; send needs
  // the connection too.
  ASSERT_EQ(net::connect(hs, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_EQ(net::send(hs, "x", 1, 0), 1);

  mevo::P2PInPacket packet;
  mevo::Port* owner = nullptr;
  EXPECT_EQ(table.Receive(packet, owner, 2000000), -1);
  EXPECT_EQ(owner, FakePort(1));
  EXPECT_EQ(table.Size(), 1u) << "the port stays";
  EXPECT_EQ(table.Receive(packet, owner, 20000), 0) << "and the error is gone";
}

TEST(P2PSocketTable, CloseTakesTheFirstSocketOfTheOwnerOnly) {
  mevo::P2PSocketTable table;
  const int a1 = table.Open(FakePort(1), "127.0.0.1", 0);
  const int b = table.Open(FakePort(2), "127.0.0.1", 0);
  const int a2 = table.Open(FakePort(1), "127.0.0.1", 0);
  table.Close(FakePort(5));  // owns nothing
  EXPECT_EQ(table.Size(), 3u);
  // Port 1 owns a1 and a2; the older a1 goes and a2 stays.
  table.Close(FakePort(1));
  EXPECT_EQ(table.OwnerOf(a1), nullptr);
  EXPECT_EQ(table.OwnerOf(a2), FakePort(1));
  EXPECT_EQ(net::NativeDescriptor(static_cast<net::SOCKET>(a1)), -1) << "closed";
  table.CloseSocket(a2);
  EXPECT_EQ(table.OwnerOf(a2), nullptr);
  table.CloseSocket(a2);  // not there any more: nothing happens
  // A null owner empties the whole table: b, the last one left, is closed as well.
  table.Close(nullptr);
  EXPECT_EQ(table.Size(), 0u);
  EXPECT_EQ(net::NativeDescriptor(static_cast<net::SOCKET>(b)), -1);
}

}  // namespace
