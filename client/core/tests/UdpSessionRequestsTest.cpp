// The client's requests as the server double receives them: command, seq,
// cipher and body, each body built here by hand from the wire layout. The
// double deciphers with the account's key, so an enciphered body is compared
// with its zero padding.
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

#include "client/core/NuqLink.h"
#include "client/core/UdpSession.h"
#include "client/core/tests/NuqLinkRecording.h"
#include "platform/core/Tick.h"
#include "platform/sys/Random.h"
#include "testing/common/WaitFor.h"
#include "testing/imserver/ImServerDouble.h"

using imserver::Bytes;
using session_test::RecordingLink;
using testing_support::WaitFor;

namespace {

constexpr DWORD kUin = 10001;
// It has 32 characters, so Str(kDigest) takes 2 + 33 = 35 bytes on the wire.
const char kDigest[] = "0123456789abcdef0123456789abcdef";

// High byte first: 0x0203 becomes 02 03.
Bytes Be16(uint16_t v) { return Bytes{static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v)}; }
Bytes Be32(uint32_t v) {
  return Bytes{static_cast<uint8_t>(v >> 24), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 8),
               static_cast<uint8_t>(v)};
}
Bytes U8(uint8_t v) { return Bytes{v}; }
// A wire string: u16 length counting the NUL, the bytes, the NUL.
Bytes Str(const std::string& s) {
  // For "hi" n is 3 and the result 00 03 68 69 00; an empty string still takes three bytes, 00 01
  // 00.
  const size_t n = s.size() + 1;
  Bytes b{static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n)};
  for (char c : s) b.push_back(static_cast<uint8_t>(c));
  b.push_back(0);
  return b;
}
Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}
// Zeros are added up to the next multiple of 8: 14 bytes become 16, while an empty body or one of
// 8 bytes stays as it is.
Bytes Padded(Bytes b) {
  while (b.size() % 8 != 0) b.push_back(0);
  return b;
}
// These three readers index into the 20-byte header without a length check, so the caller has to
// test for size() >= 20 first.
uint16_t CheckOf(const Bytes& d) { return static_cast<uint16_t>(d[18] << 8 | d[19]); }
uint16_t SeqOf(const Bytes& d) { return static_cast<uint16_t>(d[16] << 8 | d[17]); }
uint16_t CommandOf(const Bytes& d) { return static_cast<uint16_t>(d[14] << 8 | d[15]); }

// Each test starts with a session already connected to the double, so its first request carries
// seq 2.
class RequestsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(server.Start());
    server.AddAccount({kUin, "password"});
    link = std::make_unique<RecordingLink>();
    link->ownUser.uin = kUin;
    link->ownUser.passwordDigest = imserver::ImServerDouble::Digest("password");
    link->initUser("/tmp/");
    // The port and the probe have to be in place before connect(), which uses them to reach the
    // double instead of a real server.
    session().setServerPort(server.Port());
    session().setServerProbe([](const std::string&) { return DWORD{0}; });
    session().connect("127.0.0.1");
    ASSERT_TRUE(WaitFor([&] { return server.HasClient(); }));
  }
  void TearDown() override {
    // The link goes first, so that notices posted up to its end are drained here and not counted
    // by a later test.
    link.reset();
    RecordingLink::DrainPacketNotices();
  }
  UdpSession& session() { return *link->session; }
  // The request with that seq as the double kept it (deciphered).
  imserver::Request Received(WORD seq) {
    imserver::Request found;
    // EXPECT does not stop the helper: if the request never arrives, a default Request is returned
    // and the caller's comparisons run on that.
    EXPECT_TRUE(WaitFor([&] {
      for (const imserver::Request& r : server.Requests())
        if (r.seq == seq) {
          found = r;
          return true;
        }
      return false;
    })) << "seq " << seq;
    return found;
  }

  // The hooks are declared before the double and the link, so they are set before SetUp creates
  // the session and are removed last. The fixed random value makes what the session derives from
  // it repeatable.
  plat::ScopedRandHook rand{[] { return 0x1234; }};
  plat::ScopedTestClock clock;
  imserver::ImServerDouble server;
  std::unique_ptr<RecordingLink> link;
};

// One row of the request table: send makes the call on the session and returns the seq it was
// given. An empty body also means that the request is expected in clear.
struct RequestCase {
  const char* name;
  std::function<WORD(UdpSession&)> send;
  uint16_t command;
  Bytes body;  // plaintext
};

}  // namespace

TEST(VersionNumber, ReadsSixDigitsOrFallsBack) {
  // The digits are taken by position, at indexes 0, 2, 3, 5, 6 and 7: "2.13.456" gives 213456. The
  // characters between them are not checked ("1x23y456" passes) and a tail is ignored, but a short
  // text or a non-digit in a digit's place gives 100000.
  const struct {
    const char* text;
    DWORD number;
  } cases[] = {{"1.00.001", 100001}, {"2.13.456", 213456}, {"9.99.999xyz", 999999}, {"1.00.00", 100000},
               {"", 100000},         {"1.a0.001", 100000}, {"1.00.0x1", 100000},    {"1x23y456", 123456}};
  for (const auto& c : cases) EXPECT_EQ(UdpSession::versionNumber(c.text), c.number) << c.text;
  EXPECT_EQ(UdpSession::versionNumber(nullptr), 100000u);
}

TEST_F(RequestsTest, LoginIs64BytesInClearWithTheDigestFirstAndCarriesSeqTwo) {
  // Each byte of the number is different, so the expected 1, 2, ... 8 shows that it travels low
  // byte first, unlike the other integers of the body.
  const ULONGLONG machine = 0x0807060504030201ull;
  const WORD seq = session().login(kDigest, 2, 1, 0, "1.00.001", machine, "");
  EXPECT_EQ(seq, 2);
  // The address depends on the machine running the test, so it is read from the session and not
  // written as a constant.
  const DWORD local = session().getLocalIp();
  // The sizes add up to 35 + 4 + 2 + 4 + 2 + 1 + 1 + 4 + 8 + 3 = 64. The last three bytes are the
  // empty string argument.
  const Bytes expected = Cat({Str(kDigest), Be32(2), Be16(1), Be32(local), Be16(0), U8(1), U8(0), Be32(100001),
                              Bytes{1, 2, 3, 4, 5, 6, 7, 8}, Bytes{0x00, 0x01, 0x00}});
  ASSERT_EQ(expected.size(), 64u);

  // Found by its command: the client's acknowledgements of the double's
  // answers may already have followed it.
  Bytes datagram;
  ASSERT_TRUE(WaitFor([&] {
    for (const Bytes& d : server.Datagrams())
      if (d.size() >= 20 && CommandOf(d) == UDP_LOGIN) {
        datagram = d;
        return true;
      }
    return false;
  }));
  // 64 is already a multiple of 8, so the length alone would not tell a clear body from an
  // enciphered one; the check value, the plain bytes and the double's flag below do.
  ASSERT_EQ(datagram.size(), 20u + 64u);
  EXPECT_EQ(CheckOf(datagram), 0x0100);
  EXPECT_EQ(SeqOf(datagram), 2);
  EXPECT_EQ(Bytes(datagram.begin() + 20, datagram.end()), expected);
  EXPECT_FALSE(Received(seq).enciphered);

  // The first request after the log-in carries seq 3.
  EXPECT_EQ(session().getContactList(), 3);
}

TEST_F(RequestsTest, SignUpStartsANewLogInAndIsSentInClear) {
  const WORD seq = session().registerUser(kDigest, 777, "1.00.002", 0x1122334455667788ull, 42);
  EXPECT_EQ(seq, 2);
  const imserver::Request r = Received(seq);
  EXPECT_FALSE(r.enciphered);
  EXPECT_EQ(r.command, 0x0002);
  // The body is 35 + 4 + 4 + 8 + 4 = 55 bytes and is compared without Padded(), since a request in
  // clear is not filled up to a multiple of 8. The 64-bit number again goes low byte first.
  EXPECT_EQ(r.body, Cat({Str(kDigest), Be32(777), Be32(100002), Bytes{0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11},
                         Be32(42)}));
}

TEST_F(RequestsTest, EveryOtherRequestHasItsBodyAndCipher) {
  NuqUser user;
  user.face = 5;
  user.nickname = "nick";
  user.age = 30;
  user.gender = 1;
  user.country = "C";
  user.province = "P";
  user.city = "Y";
  user.email = "e@x";
  user.address = "A";
  user.zipCode = "Z";
  user.phone = "T";
  user.realName = "R";
  user.bloodType = 0x102;  // only the low byte travels
  user.school = "S";
  user.occupation = "O";
  user.homepage = "H";
  user.description = "D";
  user.userByte = 1;
  user.faceFlags = 0x0203;
  user.passwordDigest = kDigest;
  // The strings differ from each other, so two swapped fields would show. Both myInfo rows share
  // this part; after it come the user byte, a password flag, the password string and the face
  // flags. Without the password the flag is 0 and an empty string keeps the field's place.
  const Bytes profile = Cat({U8(5), Str("nick"), U8(30), U8(1), Str("C"), Str("P"), Str("Y"), Str("e@x"), Str("A"),
                             Str("Z"), Str("T"), Str("R"), U8(2), Str("S"), Str("O"), Str("H"), Str("D")});

  // The rows run in order on one session, so each gets a new seq and Received() can tell them
  // apart. Message receivers follow the text with no count before them.
  const std::vector<RequestCase> cases = {
      {"contacts", [](UdpSession& s) { return s.getContactList(); }, 0x0003, {}},
      {"status", [](UdpSession& s) { return s.changeStatus(3); }, 0x0007, Be32(3)},
      {"userInfo", [](UdpSession& s) { return s.getUserInfo(0xA0B0C0D0); }, 0x0008, Be32(0xA0B0C0D0)},
      {"myInfoNoPassword", [&](UdpSession& s) { return s.updateMyInfo(user, false); }, 0x0009,
       Cat({profile, U8(1), U8(0), Bytes{0x00, 0x01, 0x00}, Be16(0x0203)})},
      {"myInfoPassword", [&](UdpSession& s) { return s.updateMyInfo(user, true); }, 0x0009,
       Cat({profile, U8(1), U8(1), Str(kDigest), Be16(0x0203)})},
      {"getMyInfo", [](UdpSession& s) { return s.getMyInfo(); }, 0x000A, {}},
      {"message", [](UdpSession& s) { return s.sendMessage(0, "hi", {10002, 10003}); }, 0x000B,
       Cat({U8(0), Str("hi"), Be32(10002), Be32(10003)})},
      {"messageNoReceivers", [](UdpSession& s) { return s.sendMessage(9, "x", {}); }, 0x000B,
       Cat({U8(9), Str("x")})},
      {"random", [](UdpSession& s) { return s.searchRandom(); }, 0x000C, {}},
      {"searchUser", [](UdpSession& s) { return s.searchUser(10005, "n", "m", 77); }, 0x000D,
       Cat({Be32(10005), Str("n"), Str("m"), Be32(77)})},
      {"addFriend", [](UdpSession& s) { return s.addFriend(10009, "please"); }, 0x000E,
       Cat({Be32(10009), Str("please")})},
      {"deleteFriend", [](UdpSession& s) { return s.deleteFriend(10009); }, 0x000F, Be32(10009)},
      {"searchCustom", [](UdpSession& s) { return s.searchCustom("P", "C", 1, 18, 25, 2, 3, 99); }, 0x0010,
       Cat({Str("P"), Str("C"), U8(1), U8(18), U8(25), U8(2), U8(3), Be32(99)})},
      {"searchText", [](UdpSession& s) { return s.searchByText("abc", 5); }, 0x0011, Cat({Str("abc"), Be32(5)})},
      {"money", [](UdpSession& s) { return s.sendMoney(10002, 500, "gift"); }, 0x0014,
       Cat({Be32(10002), Be32(500), Str("gift")})},
      {"enterRoom", [](UdpSession& s) { return s.enterRoom(0x01020304, 2); }, 0x0015, Cat({Be32(0x01020304), U8(2)})},
      {"addRoom", [](UdpSession& s) { return s.addFavoriteRoom(7); }, 0x0016, Be32(7)},
      {"delRoom", [](UdpSession& s) { return s.removeFavoriteRoom(8); }, 0x0017, Be32(8)},
      {"webKey", [](UdpSession& s) { return s.requestWebKey(); }, 0x0600, U8(2)},
      {"webQuery", [](UdpSession& s) { return s.sendWebQuery(1); }, 0x0601, U8(1)},
  };
  for (const RequestCase& c : cases) {
    SCOPED_TRACE(c.name);
    const WORD seq = c.send(session());
    // A return of 0 means that nothing was sent, and waiting for such a seq would be pointless.
    ASSERT_NE(seq, 0);
    const imserver::Request r = Received(seq);
    EXPECT_EQ(r.command, c.command);
    EXPECT_EQ(r.enciphered, !c.body.empty());
    EXPECT_TRUE(r.checkMatches);
    EXPECT_EQ(r.body, c.body.empty() ? Bytes{} : Padded(c.body));
    if (c.body.empty()) {
      // The raw datagram is needed to see the check field. Matching by seq alone could also catch
      // a client acknowledgement with the same number, which does no harm because that carries
      // 0x0100 too.
      for (const Bytes& d : server.Datagrams()) {
        if (d.size() >= 20 && SeqOf(d) == seq) {
          EXPECT_EQ(CheckOf(d), 0x0100);
        }
      }
    }
  }
}

TEST_F(RequestsTest, ReceiversThatWouldMakeTheMessageUnencipherableAreLeftOut) {
  const std::string text(1490, 'a');  // body before receivers: 1 + 2 + 1491
  const WORD seq = session().sendMessage(0, text.c_str(), {1, 2, 3, 4, 5, 6});
  const imserver::Request r = Received(seq);
  // The body before the receivers is 1494 bytes. Four receivers make it 1510, padded to 1512; a
  // fifth would make 1514, padded to 1520, which is too long. The first four are kept in their
  // order and the message still goes out.
  EXPECT_EQ(r.body, Padded(Cat({U8(0), Str(text), Be32(1), Be32(2), Be32(3), Be32(4)})));
  EXPECT_TRUE(r.checkMatches);
}

TEST_F(RequestsTest, ContactLimitFollowsTheMemberLevel) {
  // Replaces the contact list with n new entries. The list holds raw pointers, so the old contacts
  // are deleted before it is cleared. The numbers start at 20000 and so never equal the 10002
  // being added.
  auto fill = [&](size_t n) {
    for (NuqContact* c : link->contacts) delete c;
    link->contacts.clear();
    for (size_t i = 0; i < n; ++i) {
      auto* c = new NuqContact;
      c->uin = static_cast<DWORD>(20000 + i);
      link->contacts.push_back(c);
    }
  };
  // The rows sit on both sides of each limit: level 0 may add while it has fewer than 384
  // contacts, level 1 while it has fewer than 512.
  const struct {
    BYTE level;
    size_t contacts;
    bool sent;
  } cases[] = {{0, 384, false}, {0, 383, true}, {1, 511, true}, {1, 512, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.level) + "/" + std::to_string(c.contacts));
    link->memberLevel = c.level;
    fill(c.contacts);
    const size_t before = server.DatagramCount();
    // This is the last number used, not the one to come: the counter moves before a request takes
    // its number, hence next + 1 below.
    const WORD next = session().getNextSeq();
    const WORD seq = session().addFriend(10002, "hello");
    if (c.sent) {
      EXPECT_EQ(seq, next + 1);
      EXPECT_EQ(Received(seq).command, 0x000E);
    } else {
      EXPECT_EQ(seq, 0);
      // A refused request must not use up a number.
      EXPECT_EQ(session().getNextSeq(), next);
      // A datagram sent by mistake gets time to arrive before the counts are compared.
      testing_support::PumpFor(20);
      EXPECT_EQ(server.DatagramCount(), before);
    }
  }
}

TEST_F(RequestsTest, NothingBeforeTheLogoutIsResentOrReportedAfterIt) {
  // Without acknowledgements the requests stay in the send queue, so it must be the logout that
  // clears them.
  imserver::Switches quiet;
  quiet.acknowledge = false;
  server.SetSwitches(quiet);
  const WORD a = session().getUserInfo(1);
  const WORD b = session().sendMessage(0, "x", {2});
  const WORD c = session().changeStatus(0);
  session().logout();
  ASSERT_TRUE(WaitFor([&] { return server.RequestCount() == 4; }));
  // Eight passes are more than the six after which an unanswered request would have been resent
  // five times and reported as given up.
  for (int i = 0; i < 8; ++i) {
    plat::TestClock::Advance(RESEND_INTERVAL_MS);
    session().checkSendQueue();
  }
  testing_support::PumpFor(30);
  // c + 1 is the logout itself, which is also sent just once.
  for (WORD s : {a, b, c, static_cast<WORD>(c + 1)}) EXPECT_EQ(server.Arrivals(s), 1u) << s;
  EXPECT_TRUE(link->sendErrors.empty());
  EXPECT_TRUE(session().getSendQueue().empty());
}

TEST_F(RequestsTest, LinkSendsAMessageAsItsFieldText) {
  NuqMsg msg;
  msg.type = 0;
  msg.text = "hi";
  msg.fontFace = "Arial";
  msg.fontSize = 12;
  msg.fontColor = 0x0000FF;
  msg.fontStyle = MSG_FONT_BOLD | MSG_FONT_ITALIC;
  const WORD seq = link->sendMessage(&msg, {10002});
  // The fields are joined by 0xFF, with colour and style as decimal text: 0x0000FF is "255" and
  // bold with italic is "3". Str() casts each char back to uint8_t, so 0xFF survives where char is
  // signed.
  Bytes text{'h', 'i', 0xFF, 'A', 'r', 'i', 'a', 'l', 0xFF, '1', '2', 0xFF, '2', '5', '5', 0xFF, '3'};
  EXPECT_EQ(Received(seq).body, Padded(Cat({U8(0), Str(std::string(text.begin(), text.end())), Be32(10002)})));

  NuqMsg call;
  // A message of type 9 goes out as its bare text; the font set here must not appear in the body.
  call.type = 9;
  call.text = "<x/>";
  call.fontFace = "ignored";
  const WORD seq2 = link->sendMessage(&call, {10003});
  EXPECT_EQ(Received(seq2).body, Padded(Cat({U8(9), Str("<x/>"), Be32(10003)})));
}
