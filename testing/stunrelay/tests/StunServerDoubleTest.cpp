/*
 * Checks the STUN double mostly by handing datagrams straight to ReplyTo, so that bytes, counts
 * and ticks can be compared without a socket or any waiting. Only the last test starts the server
 * and asks it over loopback. The datagrams are variations of one 20-byte Binding Request.
 * Requests, replies and transmissions per id add up inside a server, so each count depends on
 * starting with a fresh one.
 */
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <string>

#include "platform/core/Tick.h"
#include "testing/stunrelay/Coturn.h"
#include "testing/stunrelay/StunServerDouble.h"

namespace {

using stunrelay::Answer;
using stunrelay::StunServerDouble;

const std::string kId = "ABCDEFGHIJKLMNOP";
// The explicit length 4 is needed because the literal starts with a zero byte and would otherwise
// give an empty string.
const std::string kRequest = std::string("\x00\x01\x00\x00", 4) + kId;
const uint32_t kFrom = htonl(0x7F000002);  // 127.0.0.2

TEST(StunServerDouble, RepliesByteForByte) {
  // The length field is 12 (0x0C) for one address attribute, 0 for none and 20 (0x14) for the
  // error. kFamily2 differs from kMapped in the family byte alone.
  struct Case {
    Answer answer;
    std::string reply;
  } cases[] = {
      {Answer::kMapped, std::string("\x01\x01\x00\x0C", 4) + kId + std::string("\x00\x01\x00\x08\x00\x01\x12\x34\x7F\x00\x00\x02", 12)},
      {Answer::kFamily2, std::string("\x01\x01\x00\x0C", 4) + kId + std::string("\x00\x01\x00\x08\x00\x02\x12\x34\x7F\x00\x00\x02", 12)},
      {Answer::kNoMapped, std::string("\x01\x01\x00\x00", 4) + kId},
      {Answer::kError500, std::string("\x01\x11\x00\x14", 4) + kId + std::string("\x00\x09\x00\x10\x00\x00\x01\xF4", 8) + "SERVER ERROR"},
      {Answer::kSilent, ""},
  };
  for (const Case& c : cases) {
    StunServerDouble server;
    server.SetAnswer(c.answer);
    EXPECT_EQ(server.ReplyTo(kRequest, kFrom, 0x1234), c.reply) << static_cast<int>(c.answer);
    // A request is recorded even when the answer is silence; only the reply count tells the two
    // apart.
    EXPECT_EQ(server.RequestCount(), 1u);
    EXPECT_EQ(server.ReplyCount(), c.reply.empty() ? 0u : 1u);
  }
}

TEST(StunServerDouble, IgnoresWhatIsNoClassicBindingRequest) {
  StunServerDouble server;
  // In order: one byte short of a header, a response instead of a request, and a header that
  // claims 4 bytes which do not follow.
  const std::string notRequests[] = {
      kRequest.substr(0, 19),
      std::string("\x01\x01\x00\x00", 4) + kId,
      std::string("\x00\x01\x00\x04", 4) + kId,  // length beyond the datagram
  };
  for (const std::string& d : notRequests) EXPECT_EQ(server.ReplyTo(d, kFrom, 1), "");
  EXPECT_EQ(server.RequestCount(), 0u);
}

TEST(StunServerDouble, AnswersOnlyTheNthTransmissionAndRecordsTicks) {
  plat::ScopedTestClock clock(1000);
  StunServerDouble server;
  // With 3, the first, second and fourth sending of the id stay unanswered and only the third gets
  // a reply.
  server.SetAnswerTransmission(3);
  EXPECT_EQ(server.ReplyTo(kRequest, kFrom, 1), "");
  plat::TestClock::Advance(100);
  EXPECT_EQ(server.ReplyTo(kRequest, kFrom, 1), "");
  plat::TestClock::Advance(200);
  EXPECT_NE(server.ReplyTo(kRequest, kFrom, 1), "");
  EXPECT_EQ(server.ReplyTo(kRequest, kFrom, 1), "");
  // Another id counts on its own.
  std::string other = kRequest;
  // Changes the last byte of the id, so this is a first transmission and is not answered.
  other[19] = 'X';
  EXPECT_EQ(server.ReplyTo(other, kFrom, 1), "");
  const auto seen = server.Requests();
  // Four sendings of the first id and one of the other: unanswered ones are recorded too.
  ASSERT_EQ(seen.size(), 5u);
  EXPECT_EQ(seen[0].tick, 1000u);
  EXPECT_EQ(seen[1].tick, 1100u);
  EXPECT_EQ(seen[2].tick, 1300u);
  EXPECT_EQ(seen[0].transactionId, kId);
}

TEST(StunServerDouble, AnswersOverLoopbackOnly) {
  StunServerDouble refused;
  EXPECT_FALSE(refused.Start("10.0.0.1"));
  StunServerDouble server;
  ASSERT_TRUE(server.Start("127.0.0.1"));
  EXPECT_TRUE(stunrelay::AnswersBindingRequest(server.Port(), 5000));
  // Exactly one, so the check got its answer without sending again. It also guards the index
  // below.
  ASSERT_EQ(server.RequestCount(), 1u);
  EXPECT_EQ(server.Requests()[0].fromIp, htonl(INADDR_LOOPBACK));
}

}  // namespace
