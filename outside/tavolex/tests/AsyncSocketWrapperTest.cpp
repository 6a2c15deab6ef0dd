/*
 * Drives a CAsyncSocketWrapper against a plain descriptor on loopback and checks what its
 * callbacks record. Connected pairs a RecordingSocket with the accepted far end. A test writes
 * bytes to that end or calls the socket, then waits with WaitFor until the recorded values change.
 * PumpFor gives an unwanted extra callback time to show up before the counts are checked.
 * LoopingAnswerer adds the nested case, where a handler blocks in a message box while further
 * messages arrive.
 */
#include "include/tavolex/AsyncSocketWrapper.h"

#include <gtest/gtest.h>

#include <QEventLoop>
#include <csignal>
#include <chrono>
#include <functional>
#include <string>
#include <vector>

#include "outside/tavolex/tests/LoopbackPeer.h"
#include "platform/ui/MessageBox.h"
#include "testing/common/WaitFor.h"

using namespace tavolex_test;
using testing_support::PumpFor;
using testing_support::WaitFor;
namespace net = plat::net;

namespace {

// Records every callback; `onMessage` may act inside OnMessage.
class RecordingSocket : public CAsyncSocketWrapper {
 public:
  // A copy made during the callback, so a test can read it after the handler has returned. `bytes`
  // includes the four header bytes.
  struct Message {
    int size;
    uint16_t id;
    std::string bytes;
  };
  std::vector<Message> messages;
  std::vector<int> connects;
  std::vector<int> closes;
  std::vector<int> proxyFailures;
  int okToSend = 0;
  std::function<void(RecordingSocket*, const Message&)> onMessage;
  // Points to a flag outside the socket, so a test can ask whether the object is gone without
  // touching it.
  bool* deleted = nullptr;

  ~RecordingSocket() override {
    if (deleted) *deleted = true;
  }

 protected:
  // The handler runs last because it may delete this socket; no member is touched after it, and
  // `m` is a local that outlives the deletion. Such a handler also destroys the function it runs
  // in, so it must not use its captures after the delete.
  void OnMessage(msg_header* msg, int size) override {
    CAsyncSocketWrapper::OnMessage(msg, size);
    Message m{size, msg->id, std::string(reinterpret_cast<const char*>(msg), static_cast<size_t>(size))};
    messages.push_back(m);
    if (onMessage) onMessage(this, m);
  }
  void OnConnect(int error) override {
    CAsyncSocketWrapper::OnConnect(error);
    connects.push_back(error);
  }
  void OnClose(int error) override {
    CAsyncSocketWrapper::OnClose(error);
    closes.push_back(error);
  }
  void OnOkToSend() override {
    CAsyncSocketWrapper::OnOkToSend();
    ++okToSend;
  }
  void OnProxyFailed(int error) override {
    CAsyncSocketWrapper::OnProxyFailed(error);
    proxyFailures.push_back(error);
  }
};

// A socket connected to a fresh loopback listener; `peer` is the far end.
struct Connected {
  Listener listener;
  RecordingSocket* socket = new RecordingSocket;
  // -1 means there is nothing to close. A test that closes the far end itself must set this back
  // to -1, or the destructor would close the same number again.
  int peer = -1;
  bool deleted = false;

  Connected() {
    socket->deleted = &deleted;
    // EXPECT and not ASSERT, because ASSERT returns from the function, which a constructor does
    // not allow.
    EXPECT_TRUE(socket->Connect("127.0.0.1", listener.Port()));
    peer = listener.Accept();
    EXPECT_GE(peer, 0);
    // Connect only starts the connection. Waiting for OnOkToSend means a test body begins with a
    // socket that may send.
    EXPECT_TRUE(WaitFor([&] { return socket->okToSend == 1; }));
  }
  ~Connected() {
    // A handler may have deleted the socket already; the flag prevents a second delete. The socket
    // goes before the far end, so it does not see that close.
    if (!deleted) delete socket;
    if (peer >= 0) ::close(peer);
  }
};

// Answers message boxes by running a nested event loop until `until` holds,
// as a box does while a person reads it.
class LoopingAnswerer : public plat::ui::PromptAnswerer {
 public:
  // `whileShown` runs once for each box before its loop starts; `until` is asked again on each
  // pass and must be set before a box appears.
  std::function<void()> whileShown;
  std::function<bool()> until;
  int boxes = 0;
  bool metWhileShown = false;

  // The former answerer is read before this one is installed, and the destructor puts it back, so
  // these objects must end in the reverse order of their creation.
  LoopingAnswerer() : previous_(plat::ui::GetPromptAnswerer()) { plat::ui::SetPromptAnswerer(this); }
  ~LoopingAnswerer() override { plat::ui::SetPromptAnswerer(previous_); }

  int AnswerMessageBox(const plat::ui::MessageBoxRequest&) override {
    ++boxes;
    if (whileShown) whileShown();
    QEventLoop loop;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(15);
    while (!until() && std::chrono::steady_clock::now() < deadline) loop.processEvents(QEventLoop::AllEvents, 5);
    // Asked once more after the loop, so false tells a box ended by the deadline from one whose
    // condition was met.
    metWhileShown = until();
    return IDOK;
  }

 private:
  plat::ui::PromptAnswerer* previous_;
};

}  // namespace

TEST(AsyncSocketWrapper, SplitsFramesCutAnywhere) {
  Connected c;
  // 80 + 8 = 88 bytes, cut at 50 and 82. The first piece lacks 30 bytes of message one; the second
  // completes it and leaves 2 header bytes; the last brings the remaining 6.
  const std::string bytes = Frame(80, 0x1002, 0x11) + Frame(8, 0x13F6, 0x22);
  // Three pieces; the second ends inside the second message's header.
  ASSERT_TRUE(SendAll(c.peer, bytes.substr(0, 50)));
  // Waiting for exactly 50 pending bytes keeps the pieces apart; otherwise TCP could join them and
  // the cut would go untested.
  ASSERT_TRUE(WaitFor([&] { return c.socket->PendingBytes() == 50; }));
  EXPECT_TRUE(c.socket->messages.empty());
  ASSERT_TRUE(SendAll(c.peer, bytes.substr(50, 32)));
  ASSERT_TRUE(WaitFor([&] { return c.socket->messages.size() == 1 && c.socket->PendingBytes() == 2; }));
  ASSERT_TRUE(SendAll(c.peer, bytes.substr(82)));
  ASSERT_TRUE(WaitFor([&] { return c.socket->messages.size() == 2; }));
  EXPECT_EQ(c.socket->messages[0].size, 80);
  EXPECT_EQ(c.socket->messages[0].id, 0x1002);
  EXPECT_EQ(c.socket->messages[0].bytes, bytes.substr(0, 80));
  EXPECT_EQ(c.socket->messages[1].size, 8);
  EXPECT_EQ(c.socket->messages[1].bytes, bytes.substr(80));

  // A header-only message.
  ASSERT_TRUE(SendAll(c.peer, Frame(4, MSG_RS_ECHO_1)));
  ASSERT_TRUE(WaitFor([&] { return c.socket->messages.size() == 3; }));
  EXPECT_EQ(c.socket->messages[2].size, 4);
  EXPECT_EQ(c.socket->messages[2].id, MSG_RS_ECHO_1);
  EXPECT_TRUE(c.socket->closes.empty());
}

TEST(AsyncSocketWrapper, SizeBelowHeaderClosesTheConnection) {
  const uint16_t sizes[] = {2, 0, 3};
  for (uint16_t size : sizes) {
    Connected c;
    // A good message, then a bare header whose low size byte is replaced: for size 2 the bytes are
    // 02 00 01 10. The explicit length 4 is needed because the literal contains zero bytes.
    ASSERT_TRUE(SendAll(c.peer, Frame(8, 0x1001) + std::string("\x00\x00\x01\x10", 4).replace(0, 1, 1, char(size))));
    ASSERT_TRUE(WaitFor([&] { return !c.socket->closes.empty(); })) << size;
    ASSERT_EQ(c.socket->messages.size(), 1u) << size;  // the good one before it
    EXPECT_EQ(c.socket->closes, std::vector<int>{net::WSAECONNABORTED}) << size;
    EXPECT_FALSE(c.socket->IsConnected());
    // The peer sees the connection end.
    EXPECT_TRUE(WaitFor([&] {
      // recv returns 0 once the other side has closed in order; another result keeps WaitFor
      // going.
      char b;
      return ::recv(c.peer, &b, 1, 0) == 0;
    }));
  }
}

TEST(AsyncSocketWrapper, SendWritesTheHeader) {
  Connected c;
  char buf[80] = {};
  // Each body byte holds its own position, so a shifted or overwritten body would show. The header
  // stays zero for the send to fill: size 80 becomes 50 00 and id 2 becomes 02 00, low byte first.
  for (int i = 4; i < 80; ++i) buf[i] = static_cast<char>(i);
  ASSERT_TRUE(c.socket->SendMessageA(reinterpret_cast<msg_header*>(buf), 0x0002, 80));
  const std::string got = ReadBytes(c.peer, 80);
  ASSERT_EQ(got.size(), 80u);
  EXPECT_EQ(got.substr(0, 4), std::string("\x50\x00\x02\x00", 4));
  EXPECT_EQ(got.substr(4), std::string(buf + 4, 76));
}

TEST(AsyncSocketWrapper, SizesOutsideAMessageAreRefused) {
  Connected c;
  // Larger than 65536, so the refused size still lies inside the buffer. 65536 is one more than
  // the header's 16-bit size can hold, and 3 is one less than the header itself.
  std::vector<char> big(70000, 'x');
  auto* msg = reinterpret_cast<msg_header*>(big.data());
  EXPECT_FALSE(c.socket->SendMessageA(msg, 0x0016, 3));
  EXPECT_FALSE(c.socket->SendMessageA(msg, 0x0016, 65536));
  EXPECT_FALSE(c.socket->SendMessageA(msg, 0x0016, -1));
  EXPECT_FALSE(c.socket->SendMessageA(nullptr, 0x0016, 8));
  // Nothing went out: the first bytes the peer sees are the next good message.
  ASSERT_TRUE(c.socket->SendMessageA(msg, 0x03F6, 4));
  EXPECT_EQ(ReadBytes(c.peer, 4), std::string("\x04\x00\xF6\x03", 4));
  char b;
  // -1 means the connection is still open with nothing more waiting; 0 would mean it had ended.
  EXPECT_EQ(::recv(c.peer, &b, 1, 0), -1);
}

TEST(AsyncSocketWrapper, ConnectOutcomes) {
  {
    RecordingSocket s;
    // Connect succeeds even for a closed port, since the refusal is only known later and arrives
    // through OnConnect.
    ASSERT_TRUE(s.Connect("127.0.0.1", ClosedPort()));
    ASSERT_TRUE(WaitFor([&] { return !s.connects.empty(); }));
    EXPECT_EQ(s.connects, std::vector<int>{net::WSAECONNREFUSED});
    PumpFor(30);
    EXPECT_EQ(s.okToSend, 0);
    EXPECT_TRUE(s.closes.empty());
  }
  {
    Connected c;  // waits for the one OnOkToSend
    EXPECT_EQ(c.socket->connects, std::vector<int>{0});
    PumpFor(30);
    EXPECT_EQ(c.socket->okToSend, 1);
  }
  {
    RecordingSocket s;
    EXPECT_FALSE(s.Connect("no such host.invalid", 80));
    s.SetProxy(2, "127.0.0.1", 1080, "u", "p");
    // The call fails at once, yet the reason comes later through OnProxyFailed, and OnConnect is
    // not called for it.
    EXPECT_FALSE(s.Connect("127.0.0.1", 80));
    EXPECT_TRUE(s.proxyFailures.empty());  // not from inside Connect
    ASSERT_TRUE(WaitFor([&] { return !s.proxyFailures.empty(); }));
    EXPECT_EQ(s.proxyFailures, std::vector<int>{CAsyncSocketWrapper::kProxyUnsupported});
    EXPECT_TRUE(s.connects.empty());
  }
  {
    // Deleted before the notice comes: nothing is called.
    auto* s = new RecordingSocket;
    s->SetProxy(1, "127.0.0.1", 1080, "", "");
    EXPECT_FALSE(s->Connect("127.0.0.1", 80));
    // The notice is still pending at this point, so the pump afterwards lets it come due with its
    // socket gone.
    delete s;
    PumpFor(20);
  }
}

TEST(AsyncSocketWrapper, PeerCloseIsReportedOnceAndOwnCloseNever) {
  {
    Connected c;
    ::close(c.peer);
    c.peer = -1;
    ASSERT_TRUE(WaitFor([&] { return !c.socket->closes.empty(); }));
    PumpFor(30);
    // Error 0 marks an orderly end by the peer.
    EXPECT_EQ(c.socket->closes, std::vector<int>{0});
  }
  {
    Connected c;
    c.socket->Close();
    PumpFor(30);
    EXPECT_TRUE(c.socket->closes.empty());
  }
}

TEST(AsyncSocketWrapper, SendToAClosedPeerIsACloseNotASignal) {
  // Without the process-wide SIGPIPE guard: only the sends' own flag saves us.
  struct sigaction old {};
  struct sigaction dfl {};
  dfl.sa_handler = SIG_DFL;
  // With the default action a SIGPIPE would end the whole test process. The previous action is
  // kept in `old` and put back after the inner block has destroyed its sockets.
  sigaction(SIGPIPE, &dfl, &old);
  {
    Connected c;
    linger hard{1, 0};  // the peer resets
    ::setsockopt(c.peer, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
    ::close(c.peer);
    c.peer = -1;
    // No events flow here, so the send finds out first.
    char buf[64] = {};
    bool refused = false;
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // The first sends may still succeed, because the reset is noticed only when the system reports
    // it, so the loop sends until one is refused.
    while (!refused && std::chrono::steady_clock::now() < until)
      refused = !c.socket->SendMessageA(reinterpret_cast<msg_header*>(buf), 0x0016, 64);
    ASSERT_TRUE(refused);
    EXPECT_TRUE(c.socket->closes.empty());  // never from inside the send
    ASSERT_TRUE(WaitFor([&] { return !c.socket->closes.empty(); }));
    PumpFor(30);
    EXPECT_EQ(c.socket->closes.size(), 1u);
    EXPECT_FALSE(c.socket->SendMessageA(reinterpret_cast<msg_header*>(buf), 0x0016, 64));
  }
  sigaction(SIGPIPE, &old, nullptr);
}

TEST(AsyncSocketWrapper, QueuedSendsArriveWholeAndInOrder) {
  Connected c;
  int small = 4096;
  // A small send buffer makes the system take only part of the 200 * 5000 = 1,000,000 bytes, so
  // the rest has to queue in the socket.
  ASSERT_EQ(net::setsockopt(c.socket->m_hSocket, SOL_SOCKET, SO_SNDBUF, reinterpret_cast<const char*>(&small),
                            sizeof small),
            0);
  constexpr int kFrames = 200;
  constexpr int kSize = 5000;
  std::vector<char> buf(kSize);
  for (int i = 0; i < kFrames; ++i) {
    // The same buffer is refilled for each message, so queued bytes must be copies. With 200
    // messages the fill value differs in each one.
    std::fill(buf.begin() + 4, buf.end(), static_cast<char>(i));
    ASSERT_TRUE(c.socket->SendMessageA(reinterpret_cast<msg_header*>(buf.data()), static_cast<WORD>(0x2000 + i), kSize));
  }
  EXPECT_GT(c.socket->QueuedBytes(), 0u);  // the peer reads nothing yet
  const std::string got = ReadBytes(c.peer, static_cast<size_t>(kFrames) * kSize, 30000);
  ASSERT_EQ(got.size(), static_cast<size_t>(kFrames) * kSize);
  for (int i = 0; i < kFrames; ++i) {
    const std::string f = got.substr(static_cast<size_t>(i) * kSize, kSize);
    ASSERT_EQ(f.substr(0, 4), Frame(kSize, static_cast<uint16_t>(0x2000 + i)).substr(0, 4)) << i;
    // Searching from offset 4 skips the header; npos means the whole body holds this message's
    // fill value, with no bytes from a neighbour.
    ASSERT_EQ(f.find_first_not_of(static_cast<char>(i), 4), std::string::npos) << i;
  }
  EXPECT_EQ(c.socket->QueuedBytes(), 0u);
}

TEST(AsyncSocketWrapper, DeletedInTheFirstOfThreeMessagesOfOneRead) {
  Connected c;
  int calls = 0;
  // `calls` lives outside the socket, so it can be read after the delete. Messages two and three
  // were sent along with the first and must be dropped.
  c.socket->onMessage = [&](RecordingSocket* s, const RecordingSocket::Message&) {
    ++calls;
    delete s;
  };
  ASSERT_TRUE(SendAll(c.peer, Frame(8, 1) + Frame(8, 2) + Frame(8, 3)));
  ASSERT_TRUE(WaitFor([&] { return c.deleted; }));
  PumpFor(30);
  EXPECT_EQ(calls, 1);
}

TEST(AsyncSocketWrapper, ClosedInAMessageDeliversNoMore) {
  Connected c;
  // Unlike the delete test, the object lives on here, so its own records can show that messages
  // two and three were dropped and no OnClose came.
  c.socket->onMessage = [](RecordingSocket* s, const RecordingSocket::Message&) { s->Close(); };
  ASSERT_TRUE(SendAll(c.peer, Frame(8, 1) + Frame(8, 2) + Frame(8, 3)));
  ASSERT_TRUE(WaitFor([&] { return !c.socket->messages.empty(); }));
  PumpFor(30);
  EXPECT_EQ(c.socket->messages.size(), 1u);
  EXPECT_TRUE(c.socket->closes.empty());
}

TEST(AsyncSocketWrapper, NestedLoopDeliversTheNextMessagesOnce) {
  Connected c;
  LoopingAnswerer box;
  box.whileShown = [&] { ASSERT_TRUE(SendAll(c.peer, Frame(6, 2) + Frame(7, 3))); };
  // Message 1 is recorded before its handler opens the box, so three means that 2 and 3 were
  // delivered inside the nested loop.
  box.until = [&] { return c.socket->messages.size() >= 3; };
  c.socket->onMessage = [](RecordingSocket*, const RecordingSocket::Message& m) {
    if (m.id == 1) ::MessageBox(nullptr, "first", "box", MB_OK);
  };
  ASSERT_TRUE(SendAll(c.peer, Frame(5, 1)));
  ASSERT_TRUE(WaitFor([&] { return box.boxes == 1 && c.socket->messages.size() >= 3; }));
  EXPECT_TRUE(box.metWhileShown);
  // Sent after the box has closed, to show that delivery still works once the outer handler has
  // returned and that nothing is handed out twice.
  ASSERT_TRUE(SendAll(c.peer, Frame(4, 4)));
  ASSERT_TRUE(WaitFor([&] { return c.socket->messages.size() >= 4; }));
  PumpFor(30);
  std::vector<uint16_t> ids;
  for (const auto& m : c.socket->messages) ids.push_back(m.id);
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2, 3, 4}));
  EXPECT_EQ(c.socket->messages[1].size, 6);
}

TEST(AsyncSocketWrapper, DeletedInsideANestedLoop) {
  Connected c;
  LoopingAnswerer box;
  box.whileShown = [&] { ASSERT_TRUE(SendAll(c.peer, Frame(6, 2) + Frame(7, 3))); };
  // Asks the flag and not the socket, which no longer exists when the condition becomes true.
  box.until = [&] { return c.deleted; };
  std::vector<uint16_t> ids;
  c.socket->onMessage = [&](RecordingSocket* s, const RecordingSocket::Message& m) {
    ids.push_back(m.id);
    if (m.id == 1) ::MessageBox(nullptr, "first", "box", MB_OK);
    // After this delete the outer handler for message 1 resumes. It reads only `m`, a local of
    // OnMessage, so it does not touch the socket, and message 3 is not delivered.
    if (m.id == 2) delete s;  // inside the box's loop
  };
  ASSERT_TRUE(SendAll(c.peer, Frame(5, 1)));
  ASSERT_TRUE(WaitFor([&] { return c.deleted && box.boxes == 1; }));
  EXPECT_TRUE(box.metWhileShown);
  PumpFor(30);
  EXPECT_EQ(ids, (std::vector<uint16_t>{1, 2}));
}
