/*
 * Drives CMySocket over loopback UDP and checks the registry that finds sockets by handle. A test
 * creates the socket on port 0, Sender looks up the port it got and sends datagrams there, and the
 * notices arrive on the test's own thread while it sits in WaitFor or PumpFor. FakeListener
 * records them, and its two switches decide whether a notice reads the datagram and what runs
 * afterwards. The last tests call the notices directly and follow who deletes a registered socket.
 */
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "client/core/MySocket.h"
#include "platform/net/Net.h"
#include "testing/common/WaitFor.h"

namespace net = plat::net;

namespace {

class FakeListener : public SocketListener {
 public:
  CMySocket* socket = nullptr;
  // When false, the datagram stays queued, which lets a test see whether an unread one is
  // announced again.
  bool readOnNotice = true;
  std::function<void()> afterRead;
  std::vector<std::string> got;
  int notices = 0;
  std::thread::id noticeThread;
  std::vector<std::string> other;

  bool onReceive() override {
    ++notices;
    noticeThread = std::this_thread::get_id();
    if (readOnNotice) {
      char buf[64];
      int n = socket->ReceiveFrom(buf, sizeof buf, nullptr, nullptr);
      // Zero is accepted, so an empty datagram would be recorded as an empty string; only a failed
      // read is left out.
      if (n >= 0) got.emplace_back(buf, n);
    }
    // Runs after the last use of the socket, because the callback may delete it. The listener
    // itself must outlive the call.
    if (afterRead) afterRead();
    return true;
  }
  void onConnect(bool ok) override { other.push_back(ok ? "connect ok" : "connect failed"); }
  void onSend() override { other.push_back("send"); }
  void onClose() override { other.push_back("close"); }
};

// Sends datagrams to a socket from a plain loopback socket.
struct Sender {
  net::SOCKET s = net::socket(AF_INET, SOCK_DGRAM, 0);
  ~Sender() { net::closesocket(s); }
  void Send(CAsyncSocket& to, const std::string& data) {
    sockaddr_in a{};
    int len = sizeof a;
    // A failed assert returns from Send only; the calling test goes on and then times out in its
    // wait.
    ASSERT_TRUE(to.GetSockName(reinterpret_cast<sockaddr*>(&a), &len));
    // Only the port is taken from the bound name. MakeAddr gets the address in network order but
    // the port in host order, hence the ntohs.
    sockaddr_in dest = net::MakeAddr(htonl(INADDR_LOOPBACK), ntohs(a.sin_port));
    net::sendto(s, data.data(), int(data.size()), 0, reinterpret_cast<sockaddr*>(&dest), sizeof dest);
  }
};

TEST(ProbeMySocket, ReadNoticesReachTheCreatingThreadOncePerDatagram) {
  FakeListener l;
  CMySocket sock(&l);
  l.socket = &sock;
  ASSERT_TRUE(sock.Create(0, SOCK_DGRAM, FD_READ | FD_CONNECT | FD_CLOSE, "127.0.0.1"));
  Sender s;
  s.Send(sock, "one");
  s.Send(sock, "two");
  s.Send(sock, "three");
  ASSERT_TRUE(testing_support::WaitFor([&] { return l.got.size() == 3; }));
  EXPECT_EQ(l.got, (std::vector<std::string>{"one", "two", "three"}));
  EXPECT_EQ(l.noticeThread, std::this_thread::get_id());
  // Keeps pumping after the third datagram so that a surplus notice would have time to show up in
  // the count.
  testing_support::PumpFor(30);
  EXPECT_EQ(l.notices, 3);  // no empty notices
}

TEST(ProbeMySocket, UnreadDatagramGivesOneNoticeUntilRead) {
  FakeListener l;
  l.readOnNotice = false;
  CMySocket sock(&l);
  l.socket = &sock;
  ASSERT_TRUE(sock.Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
  Sender s;
  s.Send(sock, "a");
  s.Send(sock, "b");
  ASSERT_TRUE(testing_support::WaitFor([&] { return l.notices == 1; }));
  testing_support::PumpFor(30);
  EXPECT_EQ(l.notices, 1);
  char buf[8];
  ASSERT_EQ(sock.ReceiveFrom(buf, sizeof buf, nullptr, nullptr), 1);
  // One datagram is still there: reading re-armed the notice.
  EXPECT_TRUE(testing_support::WaitFor([&] { return l.notices == 2; }));
}

TEST(ProbeMySocket, ListenerMayDeleteTheSocketInItsNotice) {
  FakeListener l;
  auto* sock = new CMySocket(&l);
  l.socket = sock;
  ASSERT_TRUE(sock->Create(0, SOCK_DGRAM, FD_READ, "127.0.0.1"));
  ASSERT_TRUE(RegisterSocket(sock));
  // Copied now because the lambda and the last check need the handle after the socket object is
  // gone.
  net::SOCKET h = sock->m_hSocket;
  l.afterRead = [&] { delete UnregisterSocket(h); };
  Sender s;
  // Both datagrams go out before the first wait, since the first notice deletes the socket that
  // Send asks for its port. The second must then cause no notice.
  s.Send(*sock, "x");
  s.Send(*sock, "y");
  ASSERT_TRUE(testing_support::WaitFor([&] { return l.notices == 1; }));
  testing_support::PumpFor(30);
  EXPECT_EQ(l.notices, 1);
  EXPECT_EQ(FindSocket(h), nullptr);
}

TEST(ProbeMySocket, CreateRefusesASecondOpenAndStreamSockets) {
  CMySocket sock;
  ASSERT_TRUE(sock.Create(0, SOCK_DGRAM, FD_READ));
  net::SOCKET h = sock.m_hSocket;
  EXPECT_FALSE(sock.Create(0, SOCK_DGRAM, FD_READ));
  // The refused call must leave the open handle in place, not close or replace it.
  EXPECT_EQ(sock.m_hSocket, h);
  CMySocket stream;
  EXPECT_FALSE(stream.Create(0, SOCK_STREAM, FD_READ));
  CMySocket badName;
  EXPECT_FALSE(badName.Create(0, SOCK_DGRAM, FD_READ, "no such host!"));
  EXPECT_EQ(badName.m_hSocket, net::INVALID_SOCKET);
}

// Exposes the notices so the forwarding table can be checked.
class OpenSocket : public CMySocket {
 public:
  using CMySocket::CMySocket;
  using CMySocket::OnClose;
  using CMySocket::OnConnect;
  using CMySocket::OnReceive;
  using CMySocket::OnSend;
};

TEST(ProbeMySocket, NoticesForwardToTheListener) {
  FakeListener l;
  l.readOnNotice = false;
  OpenSocket sock(&l);
  sock.OnConnect(0);
  // Error 0 reaches the listener as true and a nonzero one as false. The other notices drop their
  // code, so 5, 7 and 3 leave no trace in what is recorded.
  sock.OnConnect(10061);
  sock.OnSend(5);
  sock.OnClose(7);
  sock.OnReceive(3);
  EXPECT_EQ(l.other, (std::vector<std::string>{"connect ok", "connect failed", "send", "close"}));
  EXPECT_EQ(l.notices, 1);
  OpenSocket silent(nullptr);
  silent.OnReceive(0);  // no listener: nothing happens
}

// Counts its deletions, to see what the registry deletes.
class CountedSocket : public CMySocket {
 public:
  explicit CountedSocket(int* deleted) : m_deleted(deleted) {}
  ~CountedSocket() override { ++*m_deleted; }

 private:
  int* m_deleted;
};

TEST(ProbeMySocket, RegistryKeysByHandleAndDeletesAll) {
  int deleted = 0;
  auto* a = new CountedSocket(&deleted);
  auto* b = new CountedSocket(&deleted);
  // Lives on the stack, so the registry must not hold it: DeleteAllSockets would delete it. Its
  // own deletion is counted only after the last check.
  CountedSocket closed(&deleted);
  ASSERT_TRUE(a->Create(0, SOCK_DGRAM, FD_READ));
  ASSERT_TRUE(b->Create(0, SOCK_DGRAM, FD_READ));
  // It was not created, so it has no handle to be filed under.
  EXPECT_FALSE(RegisterSocket(&closed));
  EXPECT_FALSE(RegisterSocket(nullptr));
  ASSERT_TRUE(RegisterSocket(a));
  EXPECT_FALSE(RegisterSocket(a));
  ASSERT_TRUE(RegisterSocket(b));
  EXPECT_EQ(FindSocket(a->m_hSocket), a);

  // The session's reconnect: take the old socket out and delete it.
  net::SOCKET ha = a->m_hSocket;
  // Unregistering hands the socket back without deleting it; the caller now owns it, and a second
  // call finds nothing.
  EXPECT_EQ(UnregisterSocket(ha), a);
  EXPECT_EQ(UnregisterSocket(ha), nullptr);
  delete a;
  EXPECT_EQ(deleted, 1);

  net::SOCKET hb = b->m_hSocket;
  DeleteAllSockets();
  // One deletion by the test for a, plus one by the registry for b.
  EXPECT_EQ(deleted, 2);
  EXPECT_EQ(FindSocket(hb), nullptr);
  DeleteAllSockets();  // empty: nothing
  EXPECT_EQ(deleted, 2);
}

}  // namespace
