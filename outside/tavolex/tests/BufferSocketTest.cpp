/*
 * Runs a socket class against plain POSIX sockets on loopback, checking buffering, message
 * framing, close reports and survival of a handler that deletes its own object. A recording
 * subclass passes every event to the base class and keeps what it was told, and the tests compare
 * those lists. Callbacks arrive while WaitFor or PumpFor lets events run, so a test first causes
 * something on the peer, then waits for the list to change.
 */
#include "include/tavolex/BufferSocket.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "outside/tavolex/tests/LoopbackPeer.h"
#include "testing/common/WaitFor.h"

using namespace tavolex_test;
using testing_support::PumpFor;
using testing_support::WaitFor;
namespace net = plat::net;

namespace {

class RecordingBufferSocket : public CBufferSocket {
 public:
  std::vector<std::string> messages;
  std::vector<int> accepts;
  std::vector<int> connects;
  std::vector<int> closes;
  // Answers ProcessSingleMessage; may delete the object.
  std::function<int(RecordingBufferSocket*, const std::string&)> onMessage;
  // The connection an accepting listener takes its connection into.
  CBufferSocket* acceptInto = nullptr;

 protected:
  // The message is copied and recorded before the handler runs, because the handler may delete
  // this object. After it returns, only its result is used and no member is touched.
  int ProcessSingleMessage(msg_header* msg) override {
    CBufferSocket::ProcessSingleMessage(msg);
    const std::string bytes(reinterpret_cast<const char*>(msg), msg->size);
    messages.push_back(bytes);
    return onMessage ? onMessage(this, bytes) : 0;
  }
  void OnAccept(int error) override {
    CBufferSocket::OnAccept(error);
    accepts.push_back(error);
    // With no target set, the event is only recorded and the connection is not taken.
    if (acceptInto) {
      EXPECT_TRUE(Accept(*acceptInto));
    }
  }
  void OnConnect(int error) override {
    CBufferSocket::OnConnect(error);
    connects.push_back(error);
  }
  void OnClose(int error) override {
    CBufferSocket::OnClose(error);
    closes.push_back(error);
  }
};

// Connects while the descriptor is still blocking, so success or failure is known on return; a
// non-blocking connect could report "in progress", which this would take for a failure. Returns -1
// on failure, otherwise a non-blocking descriptor the caller must close.
int ConnectTo(uint16_t port) {
  int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  a.sin_port = htons(port);
  if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    ::close(fd);
    return -1;
  }
  SetNonBlocking(fd);
  return fd;
}

}  // namespace

TEST(BufferSocket, KeepsWhatIsSentUntilAConnectionIsAcceptedAndFlushed) {
  RecordingBufferSocket listener;
  RecordingBufferSocket game;
  listener.acceptInto = &game;
  // Port 0 lets the system choose a free port, which GetSockName then reads back.
  ASSERT_TRUE(listener.Create(0, SOCK_STREAM, CBufferSocket::FD_ACCEPT, "127.0.0.1"));
  ASSERT_TRUE(listener.Listen(5));
  std::string address;
  UINT port = 0;
  ASSERT_TRUE(listener.GetSockName(address, port));
  EXPECT_EQ(address, "127.0.0.1");
  ASSERT_NE(port, 0u);

  // Sent while no game is connected: kept.
  const std::string held = Frame(9, MSG_RS_PLAYER_STAND, 7) + Frame(4, MSG_RS_ECHO_2);
  EXPECT_EQ(game.Send(held.data(), 9), 9);
  EXPECT_EQ(game.Send(held.data() + 9, 4), 4);

  const int peer = ConnectTo(static_cast<uint16_t>(port));
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(WaitFor([&] { return game.IsConnected(); }));
  EXPECT_EQ(listener.accepts, std::vector<int>{0});
  // Gives a premature send the time to show up. The recv below must then give -1, nothing waiting;
  // 0 would mean the connection had been closed.
  PumpFor(20);
  char b;
  EXPECT_EQ(::recv(peer, &b, 1, 0), -1);  // nothing before the flush

  ASSERT_TRUE(game.SendBufferedMessage(nullptr));
  EXPECT_EQ(ReadBytes(peer, held.size()), held);

  // Connected: sends go out at once; messages from the game come in whole.
  EXPECT_EQ(game.Send(held.data() + 9, 4), 4);
  EXPECT_EQ(ReadBytes(peer, 4), held.substr(9));
  const std::string in = Frame(10, MSG_DESK_OPEN_BANK, 1) + Frame(4, MSG_DESK_GAME_QUIT);
  // Three bytes are less than the four-byte header, so not even the message is complete enough to
  // size. They must stay pending until the rest arrives, which then yields two messages, of 10 and
  // 4 bytes.
  ASSERT_TRUE(SendAll(peer, in.substr(0, 3)));
  ASSERT_TRUE(WaitFor([&] { return game.PendingBytes() == 3; }));
  ASSERT_TRUE(SendAll(peer, in.substr(3)));
  ASSERT_TRUE(WaitFor([&] { return game.messages.size() == 2; }));
  EXPECT_EQ(game.messages[0], in.substr(0, 10));
  EXPECT_EQ(game.messages[1], in.substr(10));

  // A second game connection is announced again.
  listener.acceptInto = nullptr;
  const int second = ConnectTo(static_cast<uint16_t>(port));
  ASSERT_TRUE(WaitFor([&] { return listener.accepts.size() == 2; }));
  ::close(second);
  ::close(peer);
}

TEST(BufferSocket, ConnectsAndReportsThePeersClose) {
  Listener l;
  RecordingBufferSocket s;
  ASSERT_TRUE(s.Connect("127.0.0.1", l.Port()));
  const int peer = l.Accept();
  ASSERT_GE(peer, 0);
  ASSERT_TRUE(WaitFor([&] { return s.connects == std::vector<int>{0}; }));
  ASSERT_TRUE(SendAll(peer, Frame(6, 0x3234)));
  ASSERT_TRUE(WaitFor([&] { return s.messages.size() == 1; }));
  ::close(peer);
  ASSERT_TRUE(WaitFor([&] { return !s.closes.empty(); }));
  // Leaves time for a second close report, which would make the list longer than the one expected
  // entry.
  PumpFor(20);
  EXPECT_EQ(s.closes, std::vector<int>{0});
}

TEST(BufferSocket, HandlerThatDestroysItsObjectIsLeftAlone) {
  Listener l;
  auto* s = new RecordingBufferSocket;
  int calls = 0;
  s->onMessage = [&](RecordingBufferSocket* self, const std::string&) {
    // The count is raised before the delete because this closure is stored inside the object being
    // deleted.
    ++calls;
    delete self;
    return 1;
  };
  ASSERT_TRUE(s->Connect("127.0.0.1", l.Port()));
  const int peer = l.Accept();
  ASSERT_GE(peer, 0);
  // Three whole messages go out in one send, so the later two can already be buffered when the
  // first one destroys the socket. They must not be delivered: calls stays at 1.
  ASSERT_TRUE(SendAll(peer, Frame(4, MSG_DESK_FROM_GAME_6515) + Frame(4, 2) + Frame(4, 3)));
  ASSERT_TRUE(WaitFor([&] { return calls == 1; }));
  PumpFor(30);
  EXPECT_EQ(calls, 1);
  ::close(peer);
}

TEST(BufferSocket, SizeBelowHeaderClosesTheConnection) {
  Listener l;
  RecordingBufferSocket s;
  ASSERT_TRUE(s.Connect("127.0.0.1", l.Port()));
  const int peer = l.Accept();
  ASSERT_GE(peer, 0);
  // The explicit length keeps the zero byte in the string. The size field reads 2, below the four
  // bytes of the header itself, so no message may be delivered and the close carries an error
  // instead of 0.
  ASSERT_TRUE(SendAll(peer, std::string("\x02\x00\x15\x65", 4)));
  ASSERT_TRUE(WaitFor([&] { return !s.closes.empty(); }));
  EXPECT_TRUE(s.messages.empty());
  EXPECT_EQ(s.closes, std::vector<int>{net::WSAECONNABORTED});
  ::close(peer);
}
