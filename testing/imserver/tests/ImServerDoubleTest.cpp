// The IM server double on its own, spoken to with hand-built datagrams.
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>

#include "client/core/Cipher.h"
#include "platform/net/Net.h"
#include "testing/imserver/ImServerDouble.h"

namespace net = plat::net;
using imserver::Bytes;

namespace {

// Polls every 2 ms on the calling thread. Used wherever a test must see the double's state change,
// since datagrams are handled some time after Send returns.
bool WaitUntil(const std::function<bool()>& cond, int ms = 3000) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (std::chrono::steady_clock::now() < end) {
    if (cond()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  // One last look after the deadline, so a condition that came true during the final sleep still
  // counts.
  return cond();
}

// A client socket on 127.0.0.1 with a bounded receive.
class Client {
 public:
  // Binding to port 0 lets the system pick a free port, so several clients in one test have
  // distinct addresses and the double can tell them apart.
  explicit Client(uint16_t serverPort) : m_server(net::MakeAddr(net::inet_addr("127.0.0.1"), serverPort)) {
    m_socket = net::socket(AF_INET, SOCK_DGRAM, 0);
    sockaddr_in local = net::MakeAddr(net::inet_addr("127.0.0.1"), 0);
    net::bind(m_socket, reinterpret_cast<sockaddr*>(&local), sizeof local);
  }
  ~Client() { net::closesocket(m_socket); }
  void Send(const Bytes& b) {
    net::sendto(m_socket, reinterpret_cast<const char*>(b.data()), static_cast<int>(b.size()), 0,
                reinterpret_cast<sockaddr*>(&m_server), sizeof m_server);
  }
  // The next datagram, or empty after the time-out.
  Bytes Receive(int ms = 2000) {
    // Empty bytes stand for a time-out, a failed receive and a zero-length datagram alike. Loops
    // that read until empty rely on this to end.
    if (net::WaitReadable(m_socket, ms) != 1) return Bytes();
    char buf[2048];
    const int n = net::recvfrom(m_socket, buf, sizeof buf, 0, nullptr, nullptr);
    return n > 0 ? Bytes(buf, buf + n) : Bytes();
  }

 private:
  net::SOCKET m_socket;
  sockaddr_in m_server;
};

// Header of a client request (version 1, reserved 0, uin, session, command, seq, check).
Bytes Request(uint32_t uin, uint32_t session, uint16_t command, uint16_t seq, uint16_t check) {
  // Twenty bytes, each number high byte first: version at 0, reserved at 2, uin at 6, session at
  // 10, command at 14, seq at 16, check at 18. A body starts at offset 20, which is the offset the
  // tests below cut at. Uin 10001 becomes 00 00 27 11.
  return Bytes{0x00, 0x01, 0, 0, 0, 0,
               static_cast<uint8_t>(uin >> 24), static_cast<uint8_t>(uin >> 16), static_cast<uint8_t>(uin >> 8),
               static_cast<uint8_t>(uin), static_cast<uint8_t>(session >> 24), static_cast<uint8_t>(session >> 16),
               static_cast<uint8_t>(session >> 8), static_cast<uint8_t>(session), static_cast<uint8_t>(command >> 8),
               static_cast<uint8_t>(command), static_cast<uint8_t>(seq >> 8), static_cast<uint8_t>(seq),
               static_cast<uint8_t>(check >> 8), static_cast<uint8_t>(check)};
}

}  // namespace

TEST(ImServerDouble, AnswersTheProbeAndAcknowledgesThroughTheCheckField) {
  imserver::ImServerDouble server;
  ASSERT_TRUE(server.Start());
  Client client(server.Port());

  client.Send(Bytes{'I', 'M', 'D', 0});
  EXPECT_EQ(client.Receive(), (Bytes{'I', 'M', 'D', 0}));

  // Request 7 of session 0x1234, command 0x0003 with an empty body.
  client.Send(Request(10001, 0x1234, 0x0003, 7, 0x0100));
  // The session comes back at offset 10, the command is 0x0001, the datagram's own seq is 0, and
  // the last two bytes name request 7 as the one acknowledged.
  const Bytes ack{0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0x00, 0x00, 0x12, 0x34, 0x00, 0x01, 0x00, 0x00, 0x00, 0x07};
  EXPECT_EQ(client.Receive(), ack);
  // The same request again: acknowledged again, kept once.
  client.Send(Request(10001, 0x1234, 0x0003, 7, 0x0100));
  EXPECT_EQ(client.Receive(), ack);
  // RequestCount counts distinct requests while Arrivals counts every copy of a sequence number,
  // so one request sent twice gives 1 and 2.
  EXPECT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Arrivals(7), 2u);
  EXPECT_EQ(server.Client().sessionId, 0x1234u);
}

// A sign-up the double is told to ignore stays unanswered through the
// client's resends; once answering again, a repeat of it is served.
TEST(ImServerDouble, SilentSignUpStaysSilentThroughRepeats) {
  imserver::ImServerDouble server;
  imserver::Switches s;
  s.answerNewUser = false;
  server.SetSwitches(s);
  ASSERT_TRUE(server.Start());
  Client client(server.Port());

  // Sign-up 5 of session 0x99 in clear: digest "ab" (length with its zero),
  // referrer, version, machine id, partner.
  Bytes request = Request(0, 0x99, 0x0002, 5, 0x0100);
  // The length 3 covers 'a', 'b' and the closing zero. With the 20 zero bytes that follow, the
  // body is 25 bytes, not a multiple of 8, so it is read as clear text.
  for (uint8_t b : Bytes{0x00, 0x03, 'a', 'b', 0x00}) request.push_back(b);
  request.insert(request.end(), 20, 0);
  for (unsigned sent = 1; sent <= 3; ++sent) {
    client.Send(request);
    // Waiting for the arrival first proves the double has the datagram, so the 200 ms of quiet
    // after it is a refusal to answer and not a late delivery.
    ASSERT_TRUE(WaitUntil([&] { return server.Arrivals(5) == sent; }));
    EXPECT_TRUE(client.Receive(200).empty()) << "arrival " << sent;
  }

  s.answerNewUser = true;
  // The switches are changed while the double is running, and the very next copy of the request
  // must already follow them.
  server.SetSwitches(s);
  client.Send(request);
  const Bytes reply = client.Receive();
  // A 20-byte header and a 6-byte body.
  ASSERT_EQ(reply.size(), 26u);
  EXPECT_EQ(Bytes(reply.begin() + 14, reply.begin() + 16), (Bytes{0x00, 0x02}));  // the sign-up reply
  // Starts at the check field: 00 05 names sign-up 5 as the request answered, and the rest is the
  // body.
  EXPECT_EQ(Bytes(reply.begin() + 18, reply.end()), (Bytes{0x00, 0x05, 0x00, 0x00, 0x4E, 0x21, 0x00, 0x00}));
  // Four copies arrived but they remain one request. Recognising a repeat must therefore not keep
  // the double from answering one it had left unanswered.
  EXPECT_EQ(server.RequestCount(), 1u);
}

TEST(ImServerDouble, DeciphersBodiesWithTheAccountKey) {
  imserver::ImServerDouble server;
  server.AddAccount({10001, "password"});
  ASSERT_TRUE(server.Start());
  Client client(server.Port());

  // Body 00 00 00 02 (u32 2), check word r = 3 and B[3] = 0x02, enciphered
  // under the first 8 digest characters of "password": "5f4dcc3b".
  BYTE block[8] = {0, 0, 0, 2, 0, 0, 0, 0};
  DesKeySchedule schedule;
  const BYTE key[8] = {'5', 'f', '4', 'd', 'c', 'c', '3', 'b'};
  desInit();
  desSetKey(schedule, key);
  desEncryptBlock(block, schedule);
  // The check word lets the receiver verify its deciphering: the high byte is an index into the
  // clear body and the low byte the value there. 0x0302 says that byte 3 is 0x02.
  Bytes datagram = Request(10001, 9, 0x0007, 2, 0x0302);
  // The cipher works on blocks of 8 bytes, so the 4-byte value travels with four zero bytes of
  // padding.
  datagram.insert(datagram.end(), block, block + 8);
  client.Send(datagram);
  // Any answer will do here; it is awaited so that the request has been handled before the list is
  // read.
  ASSERT_FALSE(client.Receive().empty());

  const auto requests = server.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_TRUE(requests[0].enciphered);
  EXPECT_TRUE(requests[0].checkMatches);
  // The recorded body keeps the padding, so it is 8 bytes long and not 4.
  EXPECT_EQ(requests[0].body, (Bytes{0, 0, 0, 2, 0, 0, 0, 0}));
}

TEST(ImServerDouble, ResendsNoticesUntilAcknowledged) {
  imserver::ImServerDouble server;
  imserver::Switches s;
  // Short enough that a second copy arrives well inside the 2 s that Receive waits.
  s.resendMs = 20;
  server.SetSwitches(s);
  ASSERT_TRUE(server.Start());
  Client client(server.Port());
  client.Send(Request(0, 0x55, 0x0001, 0, 0x0100));  // connect probe
  // The double learns a client's address and session from what it receives, so a notice can be
  // sent only after the probe has got there.
  ASSERT_TRUE(WaitUntil([&] { return server.HasClient(); }));

  // Notices carry the double's own numbering, which starts at 1, independent of the sequence
  // numbers clients use.
  const uint16_t seq = server.SendNotice(0x0777, Bytes{0xAB});
  const Bytes expected{0x00, 0x01, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x55, 0x07, 0x77, 0x00, 0x01, 0x00, 0x00, 0xAB};
  EXPECT_EQ(seq, 1);
  EXPECT_EQ(client.Receive(), expected);
  EXPECT_EQ(client.Receive(), expected);  // not acknowledged yet: again
  // The client acknowledges with command 0x0001 and the notice's number in the seq field, whereas
  // the double's own acknowledgements carry the number in the check field. The same command with
  // seq 0 was the connect probe above.
  client.Send(Request(0, 0x55, 0x0001, 1, 0x0100));
  ASSERT_TRUE(WaitUntil([&] { return server.PendingNotices() == 0; }));
  // The notice went out at least twice, yet its acknowledgement is listed once.
  EXPECT_EQ(server.AcknowledgedNotices(), std::vector<uint16_t>{1});
}

TEST(ImServerDouble, DropAndDuplicateSwitchesShapeItsTraffic) {
  struct Case {
    int drop;
    int dup;
    int minReplies;
    int maxReplies;
  };
  // 100 requests each; the shares are seeded, so bounds are loose but exact
  // extremes are exact.
  const Case cases[] = {{0, 0, 100, 100}, {100, 0, 0, 0}, {0, 100, 200, 200}, {20, 0, 65, 95}, {0, 30, 115, 145}};
  // Each request draws one acknowledgement when nothing interferes. Dropping 20 percent leaves
  // about 80 of 100, allowed 65 to 95; duplicating 30 percent gives about 130, allowed 115 to 145.
  // Duplicating all gives exactly 200. A fresh double per case keeps the counts and the random
  // sequence apart.
  for (const Case& c : cases) {
    imserver::ImServerDouble server;
    imserver::Switches s;
    s.dropPercent = c.drop;
    s.duplicatePercent = c.dup;
    server.SetSwitches(s);
    ASSERT_TRUE(server.Start());
    Client client(server.Port());
    // Distinct sequence numbers, so that no request is taken for a repeat of another.
    for (uint16_t seq = 1; seq <= 100; ++seq) client.Send(Request(1, 77, 0x0003, seq, 0x0100));
    // The count has to reach 100 in the full-drop case too, so it includes datagrams whose answers
    // are dropped. Waiting here keeps the count of replies from starting too early.
    ASSERT_TRUE(WaitUntil([&] { return server.DatagramCount() == 100; }));
    int replies = 0;
    while (!client.Receive(100).empty()) ++replies;
    EXPECT_GE(replies, c.minReplies) << c.drop << "/" << c.dup;
    EXPECT_LE(replies, c.maxReplies) << c.drop << "/" << c.dup;
  }
}

TEST(ImServerDouble, DelaySwitchHoldsItsDatagramsBack) {
  imserver::ImServerDouble server;
  imserver::Switches s;
  s.delayMs = 300;
  server.SetSwitches(s);
  ASSERT_TRUE(server.Start());
  Client client(server.Port());
  // Taken before the send, so the measured time cannot come out shorter than the hold itself.
  const auto start = std::chrono::steady_clock::now();
  client.Send(Request(1, 77, 0x0003, 1, 0x0100));
  ASSERT_FALSE(client.Receive(3000).empty());
  // Only the lower bound is exact; the upper one is the 3 s Receive above, which leaves room for a
  // slow machine.
  EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(300));
}

namespace {

// A log-in request: digest text (u16 length with its NUL) and the status.
Bytes LoginRequest(uint32_t uin, uint32_t session, uint16_t seq, const std::string& password, uint32_t status) {
  Bytes b = Request(uin, session, 0x0004, seq, 0x0100);
  const std::string digest = imserver::ImServerDouble::Digest(password);
  b.push_back(0);
  // The high length byte is fixed at zero, so the digest text plus its NUL must fit in 255 bytes.
  b.push_back(static_cast<uint8_t>(digest.size() + 1));
  b.insert(b.end(), digest.begin(), digest.end());
  b.push_back(0);
  // Shifts of 24, 16, 8 and 0 put the status out high byte first.
  for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(status >> shift));
  return b;
}

// Nothing comes twice within a test, so a quiet spell ends the traffic.
imserver::Switches NoResends() {
  imserver::Switches s;
  // A minute is longer than any single wait in these tests. With a shorter interval,
  // unacknowledged notices would keep coming and Drain might not end.
  s.resendMs = 60000;
  return s;
}

// Reads the command at offset 14. Anything shorter than a header gives 0, which matches none of
// the commands looked for here.
uint16_t CommandOf(const Bytes& datagram) {
  return datagram.size() >= 20 ? static_cast<uint16_t>(datagram[14] << 8 | datagram[15]) : 0;
}

// The datagrams a client gets within `ms`, in order.
std::vector<Bytes> Drain(Client& client, int ms) {
  // The time is the quiet spell that ends the reading, not a total: each datagram starts a new
  // wait. A call therefore lasts at least `ms` beyond the last arrival, even if everything wanted
  // came at once.
  std::vector<Bytes> got;
  for (Bytes b = client.Receive(ms); !b.empty(); b = client.Receive(ms)) got.push_back(b);
  return got;
}

}  // namespace

// The friend logs in first with the status under test, then the account that has it as a contact.
// Contact 10003 never logs in, so the list must hold one record at most. An invisible friend
// counts as logged in for the double but must not appear in the list.
TEST(ImServerDouble, SendsTheOnlineContactsUnaskedAfterALogIn) {
  struct Case {
    const char* name;
    uint32_t friendStatus;
    bool listed;
  };
  const Case cases[] = {{"online friend", 0, true}, {"away friend", 2, true}, {"invisible friend", 3, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imserver::ImServerDouble server;
    server.SetSwitches(NoResends());
    imserver::Account me(10001, "pw1");
    me.contacts = {10002, 10003};
    me.contactsNamed = true;
    server.AddAccount(me);
    server.AddAccount({10002, "pw2"});
    server.AddAccount({10003, "pw3"});
    ASSERT_TRUE(server.Start());

    Client friendClient(server.Port());
    friendClient.Send(LoginRequest(10002, 0x22, 1, "pw2", c.friendStatus));
    ASSERT_TRUE(WaitUntil([&] { return server.LoggedIn().size() == 1; }));
    // Read while the friend is the only client that has spoken, before the second log-in can
    // change what Client() returns.
    const imserver::ClientInfo friendInfo = server.Client();

    Client client(server.Port());
    client.Send(LoginRequest(10001, 0x11, 1, "pw1", 0));
    const std::vector<Bytes> got = Drain(client, 300);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(CommandOf(got[0]), 0x0004);  // the log-in reply comes first
    const Bytes* list = nullptr;
    // `list` points into `got`, which must stay alive and unchanged until the comparisons are
    // done.
    for (const Bytes& b : got)
      if (CommandOf(b) == 0x0102) list = &b;
    if (!c.listed) {
      EXPECT_EQ(list, nullptr);
      continue;
    }
    ASSERT_NE(list, nullptr);
    // The port is held in network order; it is converted here and then written out high byte first
    // by hand, so the expected bytes are the same on any machine.
    const uint16_t port = ntohs(friendInfo.address.sin_port);
    Bytes body{0x00, 0x01,                                    // one record
               0x00, 0x00, 0x27, 0x12,                        // 10002
               0x00, 0x00, 0x00, static_cast<uint8_t>(c.friendStatus),
               0x7F, 0x00, 0x00, 0x01,                        // its address
               static_cast<uint8_t>(port >> 8), static_cast<uint8_t>(port)};
    // Seventeen zero bytes fill the remaining fields of the record, making a body of 33 bytes: 2
    // for the count, 14 filled above and 17 here.
    body.insert(body.end(), 4 + 3 + 4 + 4 + 2, 0);
    EXPECT_EQ(Bytes(list->begin() + 20, list->end()), body);
  }
}

// One run covers both cases: the refused contact must get no list itself, and must not count as
// online for the account that names it.
TEST(ImServerDouble, NoOnlineListWhenNoContactIsOnlineOrTheLogInFails) {
  imserver::ImServerDouble server;
  server.SetSwitches(NoResends());
  imserver::Account me(10001, "pw1");
  me.contacts = {10002};
  me.contactsNamed = true;
  server.AddAccount(me);
  server.AddAccount({10002, "pw2"});
  ASSERT_TRUE(server.Start());
  Client other(server.Port());
  other.Send(LoginRequest(10002, 0x22, 1, "wrong", 0));  // refused: not online
  // A refused log-in never shows up in LoggedIn, so the wait is on the number of requests instead.
  ASSERT_TRUE(WaitUntil([&] { return server.RequestCount() == 1; }));
  Client client(server.Port());
  client.Send(LoginRequest(10001, 0x11, 1, "pw1", 0));
  for (const Bytes& b : Drain(client, 300)) EXPECT_NE(CommandOf(b), 0x0102);
  for (const Bytes& b : Drain(other, 50)) EXPECT_NE(CommandOf(b), 0x0102);
}

TEST(ImServerDouble, OnlineListAtLogInCanBeSwitchedOff) {
  imserver::ImServerDouble server;
  imserver::Switches s = NoResends();
  // The rest of the set-up would produce a list, as the contact is named and online, so its
  // absence comes from this switch alone.
  s.onlineListAtLogin = false;
  server.SetSwitches(s);
  imserver::Account me(10001, "pw1");
  me.contacts = {10002};
  me.contactsNamed = true;
  server.AddAccount(me);
  server.AddAccount({10002, "pw2"});
  ASSERT_TRUE(server.Start());
  Client other(server.Port());
  other.Send(LoginRequest(10002, 0x22, 1, "pw2", 0));
  ASSERT_TRUE(WaitUntil([&] { return server.LoggedIn().size() == 1; }));
  Client client(server.Port());
  client.Send(LoginRequest(10001, 0x11, 1, "pw1", 0));
  for (const Bytes& b : Drain(client, 300)) EXPECT_NE(CommandOf(b), 0x0102);
}

namespace {

// A transfer request: receiver, amount, the transfer password's digest text.
Bytes MoneyRequest(uint32_t uin, uint32_t session, uint16_t seq, uint32_t receiver, uint32_t amount,
                   const std::string& password) {
  // Receiver and amount follow each other as u32 values, high byte first; the password goes as
  // digest text, laid out as in a log-in.
  Bytes b = Request(uin, session, 0x0014, seq, 0x0100);
  for (uint32_t v : {receiver, amount}) {
    for (int shift = 24; shift >= 0; shift -= 8) b.push_back(static_cast<uint8_t>(v >> shift));
  }
  const std::string digest = imserver::ImServerDouble::Digest(password);
  b.push_back(0);
  b.push_back(static_cast<uint8_t>(digest.size() + 1));
  b.insert(b.end(), digest.begin(), digest.end());
  b.push_back(0);
  return b;
}

// Returns the first match in arrival order, or null. The pointer refers into `got`, so the vector
// has to be a named one that outlives it.
const Bytes* Find(const std::vector<Bytes>& got, uint16_t command) {
  for (const Bytes& b : got) {
    if (CommandOf(b) == command) return &b;
  }
  return nullptr;
}

}  // namespace

TEST(ImServerDouble, MoneyMovesOnlyWithTheTransferPasswordAndEnoughBalance) {
  // The unit name in GBK, and the reply's tail after its text.
  const Bytes unit = {0x00, 0x07, 0xD0, 0xE9, 0xC4, 0xE2, 0xB1, 0xD2, 0x00};
  // The expected unit text above is a length of 7 followed by six bytes of text and the NUL. Each
  // case starts with 500 on the sender's side and 7 on the receiver's.
  struct Case {
    const char* name;
    std::string transferPassword;  // empty: the log-in password
    std::string typed;
    uint32_t amount;
    uint16_t result;
    uint64_t senderAfter;
  } cases[] = {
      {"whole balance", "", "pw1", 500, 0, 0},
      {"own transfer password", "give", "give", 120, 0, 380},
      {"log-in password where another is set", "give", "pw1", 120, 1, 500},
      {"one too many", "", "pw1", 501, 2, 500},
  };
  // Result 0 means paid, 1 a wrong transfer password and 2 too little money. Exactly 500 of 500
  // passes and leaves 0, while 501 is refused and leaves 500. Once a transfer password is set, the
  // log-in password no longer serves.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    imserver::ImServerDouble server;
    server.SetSwitches(NoResends());
    imserver::Account me(10001, "pw1");
    me.balance = 500;
    me.transferPassword = c.transferPassword;
    server.AddAccount(me);
    imserver::Account other(10002, "pw2");
    other.balance = 7;
    server.AddAccount(other);
    ASSERT_TRUE(server.Start());
    // The receiver is logged in before the transfer so that there is a client to hear the notice.
    Client receiver(server.Port());
    receiver.Send(LoginRequest(10002, 0x22, 1, "pw2", 0));
    ASSERT_TRUE(WaitUntil([&] { return server.LoggedIn().size() == 1; }));
    Client sender(server.Port());
    sender.Send(LoginRequest(10001, 0x11, 1, "pw1", 0));
    ASSERT_TRUE(WaitUntil([&] { return server.LoggedIn().size() == 2; }));
    // Clears the log-in replies from both sockets, so what is read later belongs to the transfer.
    Drain(sender, 100);
    Drain(receiver, 100);

    sender.Send(MoneyRequest(10001, 0x11, 2, 10002, c.amount, c.typed));
    const std::vector<Bytes> got = Drain(sender, 300);
    const Bytes* reply = Find(got, 0x0014);
    ASSERT_NE(nullptr, reply);
    Bytes body(reply->begin() + 20, reply->end());
    ASSERT_GE(body.size(), 2u);
    EXPECT_EQ(c.result, static_cast<uint16_t>(body[0] << 8 | body[1]));
    const size_t textLength = static_cast<size_t>(body[2] << 8 | body[3]);
    // Result, text length, the text with its NUL, then receiver, amount and fee at 4 bytes each
    // and the 8-byte balance. A refusal may carry another text, so only the length is checked in
    // general.
    ASSERT_EQ(body.size(), 2 + 2 + textLength + 12 + 8);
    if (c.result == 0) {
      EXPECT_EQ(unit, Bytes(body.begin() + 2, body.begin() + 11));
    }
    Bytes tail = {0x00, 0x00, 0x27, 0x12,                                        // 10002
                  static_cast<uint8_t>(c.amount >> 24), static_cast<uint8_t>(c.amount >> 16),
                  static_cast<uint8_t>(c.amount >> 8), static_cast<uint8_t>(c.amount),
                  0x00, 0x00, 0x00, 0x00};                                       // no fee
    // The balance is the one field sent low byte first: 380 is 0x017C and goes out as 7C 01
    // followed by six zeros.
    for (int i = 0; i < 8; ++i) tail.push_back(static_cast<uint8_t>(c.senderAfter >> (8 * i)));
    EXPECT_EQ(tail, Bytes(body.end() - 20, body.end()));
    EXPECT_EQ(c.senderAfter, server.Balance(10001));

    const std::vector<Bytes> heard = Drain(receiver, 200);
    const Bytes* notice = Find(heard, 0x010B);
    // A refused transfer must leave no trace on the other side: no notice, and the balance still
    // 7.
    if (c.result != 0) {
      EXPECT_EQ(nullptr, notice);
      EXPECT_EQ(7u, server.Balance(10002));
      continue;
    }
    ASSERT_NE(nullptr, notice);
    // What the receiver holds afterwards, 507 in the first case and 127 in the second. The notice
    // gives it as a u32, high byte first, after the sender's uin and the amount.
    const uint32_t now = 7 + c.amount;
    const Bytes expected = {0x00, 0x00, 0x27, 0x11,
                            static_cast<uint8_t>(c.amount >> 24), static_cast<uint8_t>(c.amount >> 16),
                            static_cast<uint8_t>(c.amount >> 8), static_cast<uint8_t>(c.amount),
                            static_cast<uint8_t>(now >> 24), static_cast<uint8_t>(now >> 16),
                            static_cast<uint8_t>(now >> 8), static_cast<uint8_t>(now)};
    EXPECT_EQ(expected, Bytes(notice->begin() + 20, notice->end()));
    EXPECT_EQ(now, server.Balance(10002));
  }
}

namespace {

// The length counts the closing NUL: "Neo" becomes 00 04 4E 65 6F 00, and an empty text 00 01 00.
void PutText(Bytes& b, const std::string& s) {
  b.push_back(static_cast<uint8_t>((s.size() + 1) >> 8));
  b.push_back(static_cast<uint8_t>(s.size() + 1));
  b.insert(b.end(), s.begin(), s.end());
  b.push_back(0);
}

// An own-profile update in clear (its length kept off a multiple of 8, so
// the double takes it as it is): face 5, "Neo", age 30, gender 1, country
// "CN", the other texts empty, blood type 2, then the rule, the password
// flag, the digest and the face value.
Bytes UpdateRequest(uint32_t uin, uint32_t session, uint16_t seq, uint8_t authMode, bool password,
                    const std::string& digest, uint16_t customface) {
  Bytes b = Request(uin, session, 0x0009, seq, 0x0100);
  b.push_back(5);
  PutText(b, "Neo");
  b.push_back(30);
  b.push_back(1);
  PutText(b, "CN");
  for (int i = 0; i < 7; ++i) PutText(b, "");
  b.push_back(2);
  for (int i = 0; i < 4; ++i) PutText(b, "");
  b.push_back(authMode);
  b.push_back(password ? 1 : 0);
  // Takes the digest ready-made, not the password, so the caller can look for the same text in the
  // log.
  PutText(b, digest);
  b.push_back(static_cast<uint8_t>(customface >> 8));
  b.push_back(static_cast<uint8_t>(customface));
  // The 20 header bytes do not count. A body of 88 bytes would get one more zero and go as 89; the
  // extra byte lies behind the last field.
  if ((b.size() - 20) % 8 == 0) b.push_back(0);
  return b;
}

// The result is the first u16 of the log-in reply's body. 0xFFFF means no such reply came.
// Everything else that arrives meanwhile is read and thrown away.
uint16_t LoginResult(Client& client) {
  for (const Bytes& b : Drain(client, 200))
    if (CommandOf(b) == 0x0004 && b.size() >= 22) return static_cast<uint16_t>(b[20] << 8 | b[21]);
  return 0xFFFF;
}

}  // namespace

TEST(ImServerDouble, KeepsTheProfileAnAccountSendsAndItsNewPasswordCountsFromTheNextLogIn) {
  imserver::ImServerDouble server;
  server.SetSwitches(NoResends());
  server.AddAccount({10001, "pw1", "Old"});
  server.AddAccount({10002, "pw2"});
  imserver::UserInfoExtras extras;
  extras.onlineSeconds = 36000;
  extras.money = 0x0102030405ull;
  extras.memberLevel = 4;
  server.SetUserInfoExtras(10001, extras);
  std::vector<std::string> lines;
  // The listener is called while the double handles requests, possibly on another thread than the
  // test's, so both sides take this lock.
  std::mutex linesMutex;
  server.SetRequestListener([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(linesMutex);
    lines.push_back(line);
  });
  ASSERT_TRUE(server.Start());

  Client me(server.Port());
  me.Send(LoginRequest(10001, 0x11, 1, "pw1", 0));
  ASSERT_EQ(LoginResult(me), 0);
  const std::string newDigest = imserver::ImServerDouble::Digest("fresh");
  me.Send(UpdateRequest(10001, 0x11, 2, 2, true, newDigest, 6));
  // With a null target FindProfile only tells whether a profile is stored, which is enough to wait
  // on; the copy is fetched below.
  ASSERT_TRUE(WaitUntil([&] { return server.FindProfile(10001, nullptr); }));
  imserver::StoredProfile stored;
  ASSERT_TRUE(server.FindProfile(10001, &stored));
  EXPECT_EQ(stored.face, 5);
  EXPECT_EQ(stored.nickname, "Neo");
  EXPECT_EQ(stored.country, "CN");
  EXPECT_EQ(stored.bloodType, 2);
  EXPECT_EQ(stored.authMode, 2);
  EXPECT_EQ(stored.customface, 6);
  // The log writes the command in decimal, and the fields in the order they were sent.
  EXPECT_NE(server.RequestLog().find("command 9 seq 2 uin 10001 face=5 nickname=Neo age=30 gender=1 country=CN"),
            std::string::npos)
      << server.RequestLog();
  {
    std::lock_guard<std::mutex> lock(linesMutex);
    // One line for the log-in and one for the update, so lines[1] is the update.
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_NE(lines[1].find(" auth=2 password=1 digest=" + newDigest + " customface=6"), std::string::npos) << lines[1];
  }

  // Another user's request for the profile: the stored fields, the online
  // time, the money (given) and the face value.
  Client other(server.Port());
  other.Send(LoginRequest(10002, 0x22, 1, "pw2", 0));
  ASSERT_EQ(LoginResult(other), 0);
  Bytes ask = Request(10002, 0x22, 0x0008, 2, 0x0100);
  // 0x2711 is 10001, the user whose profile is asked for.
  for (uint8_t v : {0x00, 0x00, 0x27, 0x11}) ask.push_back(v);
  other.Send(ask);
  const std::vector<Bytes> got = Drain(other, 300);
  const Bytes* info = Find(got, 0x0008);
  ASSERT_NE(nullptr, info);
  const Bytes body(info->begin() + 20, info->end());
  const Bytes head = {0x00, 0x00, 0x27, 0x11, 5, 0x00, 0x04, 'N', 'e', 'o', 0};
  EXPECT_EQ(head, Bytes(body.begin(), body.begin() + head.size()));
  // 0x8CA0 is 36000 seconds, high byte first. The money follows as 8 bytes, low byte first, then
  // 01 for "given" and the face value 6.
  const Bytes tail = {0x00, 0x00, 0x8C, 0xA0, 0x05, 0x04, 0x03, 0x02, 0x01, 0x00, 0x00, 0x00, 0x01, 0x00, 0x06};
  EXPECT_EQ(tail, Bytes(body.end() - tail.size(), body.end()));

  // The running session still talks with its old key; a new log-in needs the
  // new password and carries the member level and the face value.
  Client stale(server.Port());
  // A new session with the old password is refused, so the change is already in force for log-ins
  // although the first session goes on.
  stale.Send(LoginRequest(10001, 0x33, 1, "pw1", 0));
  EXPECT_EQ(LoginResult(stale), imserver::kLoginWrongPassword);
  Client fresh(server.Port());
  fresh.Send(LoginRequest(10001, 0x44, 1, "fresh", 0));
  const std::vector<Bytes> login = Drain(fresh, 300);
  const Bytes* reply = Find(login, 0x0004);
  ASSERT_NE(nullptr, reply);
  ASSERT_GT(reply->size(), 27u);
  EXPECT_EQ((*reply)[21], 0);
  // Offsets 20 and 21 hold the result and 22 to 25 the address, which puts the member level at 26.
  EXPECT_EQ((*reply)[26], 4);  // member level after result and address
}

namespace {

// An entry request for (room, type), its body enciphered under the first 8
// digest characters of "password" ("5f4dcc3b"); the check word names byte 3.
Bytes EnterRoomRequest(uint32_t uin, uint32_t session, uint16_t seq, uint32_t room, uint8_t type) {
  BYTE block[8] = {static_cast<BYTE>(room >> 24), static_cast<BYTE>(room >> 16), static_cast<BYTE>(room >> 8),
                   static_cast<BYTE>(room), type, 0, 0, 0};
  // Must be worked out before the block is enciphered, because desEncryptBlock overwrites it in
  // place. Room 5 gives 0x0305.
  const uint16_t check = static_cast<uint16_t>(0x0300 | block[3]);
  DesKeySchedule schedule;
  const BYTE key[8] = {'5', 'f', '4', 'd', 'c', 'c', '3', 'b'};
  desInit();
  desSetKey(schedule, key);
  desEncryptBlock(block, schedule);
  Bytes datagram = Request(uin, session, 0x0015, seq, check);
  datagram.insert(datagram.end(), block, block + 8);
  return datagram;
}

// For an answer from the double this is the sequence number of the request it answers; a datagram
// shorter than a header gives 0.
uint16_t CheckOf(const Bytes& datagram) {
  return datagram.size() >= 20 ? static_cast<uint16_t>(datagram[18] << 8 | datagram[19]) : 0;
}

}  // namespace

// With rooms given, each log-in is followed by the room list, and entering
// a room is granted with its room server; the bytes are laid out by hand.
TEST(ImServerDouble, NamesItsRoomsAfterEachLogInAndGrantsTheirEntry) {
  imserver::ImServerDouble server;
  server.SetSwitches(NoResends());
  server.AddAccount({10001, "password"});
  imserver::Room hall;
  hall.id = 5;
  hall.type = 2;
  hall.serverIp = 0x7F000005;  // 127.0.0.5
  hall.serverPort = 9000;
  hall.name = "\xB4\xF3\xCC\xFC";  // two GBK characters
  server.AddRoom(hall);
  imserver::Room small;
  small.id = 0x01020304;
  small.type = 1;
  small.serverIp = 0x7F000006;
  small.serverPort = 9001;
  small.name = "R";
  server.AddRoom(small);
  ASSERT_TRUE(server.Start());

  // u16 count; per room u32 id, u16 type, string name (u16 length with its NUL).
  const Bytes roomList{0x00, 0x02,
                       0x00, 0x00, 0x00, 0x05, 0x00, 0x02, 0x00, 0x05, 0xB4, 0xF3, 0xCC, 0xFC, 0x00,
                       0x01, 0x02, 0x03, 0x04, 0x00, 0x01, 0x00, 0x02, 'R', 0x00};
  // Twice, from two sessions: each log-in gets the list.
  for (uint32_t session : {0x11u, 0x12u}) {
    SCOPED_TRACE(session);
    Client client(server.Port());
    client.Send(LoginRequest(10001, session, 1, "password", 0));
    const std::vector<Bytes> got = Drain(client, 300);
    ASSERT_FALSE(got.empty());
    EXPECT_EQ(CommandOf(got[0]), 0x0004);
    const Bytes* list = Find(got, 0x0110);
    ASSERT_NE(list, nullptr);
    // Rooms are listed in the order they were added, not by id, and the server addresses are left
    // out; a client learns those only from a grant.
    EXPECT_EQ(Bytes(list->begin() + 20, list->end()), roomList);
    EXPECT_NE(Bytes(list->begin() + 16, list->begin() + 18), (Bytes{0, 0}));  // numbered: the client acknowledges it

    // Room 5 entered as type 2: u32 room id, u16 room type, u32 address, u16 port.
    client.Send(EnterRoomRequest(10001, session, 2, 5, 2));
    const std::vector<Bytes> grant = Drain(client, 300);
    const Bytes* reply = Find(grant, 0x0015);
    ASSERT_NE(reply, nullptr);
    EXPECT_EQ(CheckOf(*reply), 2);  // answers request 2
    // 0x2328 is port 9000, and the address is the one given for the hall, 127.0.0.5.
    EXPECT_EQ(Bytes(reply->begin() + 20, reply->end()),
              (Bytes{0x00, 0x00, 0x00, 0x05, 0x00, 0x02, 0x7F, 0x00, 0x00, 0x05, 0x23, 0x28}));

    // A room the double does not know is only acknowledged.
    client.Send(EnterRoomRequest(10001, session, 3, 6, 2));
    const std::vector<Bytes> unknown = Drain(client, 300);
    EXPECT_EQ(Find(unknown, 0x0015), nullptr);
    // Command 0x0001 is the bare acknowledgement; its check field names request 3.
    ASSERT_NE(Find(unknown, 0x0001), nullptr);
    EXPECT_EQ(CheckOf(*Find(unknown, 0x0001)), 3);
  }
  // Command 21 is 0x0015. The room and type appear as clear numbers, so the body was deciphered
  // with the account's key.
  EXPECT_NE(server.RequestLog().find("command 21 seq 2 uin 10001 room=5 type=2"), std::string::npos)
      << server.RequestLog();

  // Not signed in: no grant, and no list either.
  Client stranger(server.Port());
  // Account 10001 has logged in from other sessions, but 0x77 never did, and that must not be
  // enough.
  stranger.Send(EnterRoomRequest(10001, 0x77, 1, 5, 2));
  const std::vector<Bytes> refused = Drain(stranger, 300);
  EXPECT_EQ(Find(refused, 0x0015), nullptr);
  EXPECT_EQ(Find(refused, 0x0110), nullptr);
}

// Without rooms a log-in draws no room list at all.
TEST(ImServerDouble, SendsNoRoomListWithoutRooms) {
  imserver::ImServerDouble server;
  server.SetSwitches(NoResends());
  server.AddAccount({10001, "pw1"});
  ASSERT_TRUE(server.Start());
  Client client(server.Port());
  client.Send(LoginRequest(10001, 0x11, 1, "pw1", 0));
  const std::vector<Bytes> got = Drain(client, 300);
  // Finding the log-in reply first shows that the log-in went through, so the missing list means
  // something.
  ASSERT_NE(Find(got, 0x0004), nullptr);
  EXPECT_EQ(Find(got, 0x0110), nullptr);
}
