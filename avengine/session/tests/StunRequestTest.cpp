/*
 * Drives STUN requests through their manager on a simulated clock and checks when they are sent,
 * which replies end them and who deletes them. The tests hand heap-allocated requests to a
 * StunRequestManager, which queues their transmissions on a P2PMessageQueue; RunUntil plays the
 * worker that empties that queue and moves the clock. Transmissions come back through
 * SignalSendPacket and outcomes through the TestRequest overrides, both into one Record. A request
 * is deleted once it has succeeded, failed or timed out, so an id needed later is copied
 * beforehand.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

#include "avengine/session/StunRequest.h"
#include "avengine/session/tests/StunHex.h"
#include "platform/core/Tick.h"

namespace {

using mevo::Message;
using mevo::P2PMessageQueue;
using mevo::StunMessage;
using mevo::StunRequest;
using mevo::StunRequestManager;
using stun_test::Hex;

// What the owner of a manager and the requests saw.
struct Record : mevo::sigslot::has_slots {
  std::vector<DWORD> sentAt;
  std::vector<std::string> sentBytes;
  std::vector<std::string> events;  // "success", "error", "timeout <tick>", "destroyed"
  void OnSend(const void* data, unsigned size, StunRequest*) {
    sentAt.push_back(GetTickCount());
    sentBytes.emplace_back(static_cast<const char*>(data), size);
  }
};

// Writes its outcome into the Record, the destructor included, so the order of events shows that
// the callback comes before deletion. The Record must outlive the request.
class TestRequest : public StunRequest {
 public:
  TestRequest(Record& r, int type) : m_record(r), m_type(type) {}
  TestRequest(Record& r, StunMessage* m) : StunRequest(m), m_record(r), m_type(-1) {}
  ~TestRequest() override { m_record.events.push_back("destroyed"); }
  // Zero and the -1 of the message constructor both leave the type as it is.
  void BuildRequest(StunMessage* m) override {
    if (m_type > 0) m->SetType(static_cast<uint16_t>(m_type));
  }
  void OnSuccessResponse(StunMessage*) override { m_record.events.push_back("success"); }
  void OnErrorResponse(StunMessage*) override { m_record.events.push_back("error"); }
  void OnTimedOut() override { m_record.events.push_back("timeout " + std::to_string(GetTickCount())); }

 private:
  Record& m_record;
  int m_type;
};

// The worker's part: hands out every due message, moving the test clock to
// each next due tick, up to `until`.
void RunUntil(P2PMessageQueue& q, DWORD until) {
  while (true) {
    Message m;
    while (q.Get(&m)) m.handler->OnMessage(&m);
    const DWORD next = q.DelayToNext();
    const DWORD now = GetTickCount();
    // Unsigned arithmetic: `until` must not lie before now, or the difference wraps and the clock
    // runs past it. A message due exactly at `until` still runs: at 7900 with a delay of 1600 and
    // `until` 9500, 1600 < 1600 is false, so the clock advances and the loop delivers it.
    if (next == INFINITE || until - now < next) {
      plat::TestClock::SetTick(until);
      while (q.Get(&m)) m.handler->OnMessage(&m);
      return;
    }
    plat::TestClock::Advance(next);
  }
}

// A bare 20-byte STUN header: two bytes of type, a zero length and the 16-byte id. Type 0x0101
// becomes the bytes 01 01 00 00 in front of the id.
std::string Reply(uint16_t type, const std::string& id) {
  char head[5];
  std::snprintf(head, sizeof head, "%04x", type);
  return Hex(std::string(head) + "0000") + id;
}

class StunRequestTest : public ::testing::Test {
 protected:
  // Members are destroyed in reverse order, so the manager goes first, while the queue it points
  // to and the Record its requests write to still exist.
  plat::ScopedTestClock clock{0};
  P2PMessageQueue queue;
  Record record;
  StunRequestManager manager{&queue};
  void SetUp() override { manager.SignalSendPacket.connect(&record, &Record::OnSend); }
};

TEST_F(StunRequestTest, UnansweredRequestSendsNineTimesThenTimesOut) {
  auto* r = new TestRequest(record, mevo::STUN_BINDING_REQUEST);
  const std::string id = r->id();
  EXPECT_EQ(id.size(), 16u);
  manager.Send(r);
  RunUntil(queue, 20000);
  // The gaps double from 100 up to 1600 and then stay there: 100, 200, 400, 800, then 1600 each.
  // The timeout comes one more gap after the ninth send, 7900 + 1600 = 9500.
  EXPECT_EQ(record.sentAt, (std::vector<DWORD>{0, 100, 300, 700, 1500, 3100, 4700, 6300, 7900}));
  EXPECT_EQ(record.events, (std::vector<std::string>{"timeout 9500", "destroyed"}));
  EXPECT_FALSE(manager.HasTransaction(id));
  EXPECT_EQ(queue.Size(), 0u);
  // Each transmission is the Binding Request with the id.
  EXPECT_EQ(record.sentBytes[0], Reply(0x0001, id));
  EXPECT_EQ(record.sentBytes[8], record.sentBytes[0]);
}

TEST_F(StunRequestTest, SuccessAfterTheFourthSendEndsItOnce) {
  auto* r = new TestRequest(record, mevo::STUN_BINDING_REQUEST);
  const std::string id = r->id();
  manager.Send(r);
  RunUntil(queue, 700);
  ASSERT_EQ(record.sentAt.size(), 4u);
  // The reply arrives at 730, between the fourth send at 700 and the fifth that would be due at
  // 1500.
  plat::TestClock::Advance(30);
  const std::string reply = Reply(0x0101, id);
  EXPECT_TRUE(manager.HandleReply(reply.data(), reply.size()));
  EXPECT_EQ(record.events, (std::vector<std::string>{"success", "destroyed"}));
  EXPECT_FALSE(manager.HandleReply(reply.data(), reply.size())) << "a second copy";
  RunUntil(queue, 20000);
  EXPECT_EQ(record.sentAt.size(), 4u) << "no more transmissions";
  EXPECT_EQ(record.events.size(), 2u);
}

TEST_F(StunRequestTest, RepliesThatDoNotFitLeaveTheRequestPending) {
  auto* r = new TestRequest(record, mevo::STUN_BINDING_REQUEST);
  const std::string id = r->id();
  manager.Send(r);
  RunUntil(queue, 0);
  const std::string allocate = Reply(0x0103, id);
  EXPECT_FALSE(manager.HandleReply(allocate.data(), allocate.size())) << "an Allocate Response answers no binding";
  const std::string shortOne = allocate.substr(0, 19);
  EXPECT_FALSE(manager.HandleReply(shortOne.data(), shortOne.size()));
  // The known id, but the message does not parse (declared length past the end).
  const std::string broken = Hex("0101 0004") + id;
  EXPECT_FALSE(manager.HandleReply(broken.data(), broken.size()));
  const std::string unknown = Reply(0x0101, "ZZZZZZZZZZZZZZZZ");
  EXPECT_FALSE(manager.HandleReply(unknown.data(), unknown.size()));
  EXPECT_TRUE(manager.HasTransaction(id));
  RunUntil(queue, 20000);
  EXPECT_EQ(record.sentAt.size(), 9u) << "retransmitted to the end";
  EXPECT_EQ(record.events, (std::vector<std::string>{"timeout 9500", "destroyed"}));
}

TEST_F(StunRequestTest, RequestWithoutATypeTakesBindingReplies) {
  auto* a = new TestRequest(record, 0);
  auto* b = new TestRequest(record, 0);
  const std::string ida = a->id(), idb = b->id();
  manager.Send(a);
  manager.Send(b);
  RunUntil(queue, 0);
  // Read before a reply is handled, since a matching reply deletes the request. The type is still
  // 0 after sending, yet both binding reply types match.
  EXPECT_EQ(a->type(), 0);
  const std::string success = Reply(0x0101, ida), error = Reply(0x0111, idb);
  EXPECT_TRUE(manager.HandleReply(success.data(), success.size()));
  EXPECT_TRUE(manager.HandleReply(error.data(), error.size()));
  EXPECT_EQ(record.events, (std::vector<std::string>{"success", "destroyed", "error", "destroyed"}));
}

TEST_F(StunRequestTest, AllocateRequestTakesItsOwnReplyTypes) {
  auto* m = new StunMessage();
  m->SetType(mevo::STUN_ALLOCATE_REQUEST);
  m->SetTransactionID("0123456789abcdef");
  auto* r = new TestRequest(record, m);
  EXPECT_EQ(r->id(), "0123456789abcdef");
  manager.Send(r);
  RunUntil(queue, 0);
  const std::string binding = Reply(0x0111, r->id());
  EXPECT_FALSE(manager.HandleReply(binding.data(), binding.size()));
  const std::string error = Reply(0x0113, r->id());
  EXPECT_TRUE(manager.HandleReply(error.data(), error.size()));
  EXPECT_EQ(record.events, (std::vector<std::string>{"error", "destroyed"}));
}

TEST_F(StunRequestTest, DestroyedRequestLeavesTableAndQueue) {
  auto* r = new TestRequest(record, mevo::STUN_BINDING_REQUEST);
  const std::string id = r->id();
  // The id is entered at once although the first send is due only at 500. Deletion has to withdraw
  // both the table entry and the queued message, whose handler pointer would otherwise dangle.
  manager.SendAfter(r, 500);
  EXPECT_TRUE(manager.HasTransaction(id));
  delete r;
  EXPECT_FALSE(manager.HasTransaction(id));
  EXPECT_EQ(queue.Size(), 0u);
  RunUntil(queue, 20000);
  EXPECT_TRUE(record.sentAt.empty());
}

TEST_F(StunRequestTest, ForgottenRequestsNeitherSendNorMatch) {
  auto* a = new TestRequest(record, mevo::STUN_BINDING_REQUEST);
  auto* b = new TestRequest(record, mevo::STUN_BINDING_REQUEST);
  manager.Send(a);
  manager.Send(b);
  RunUntil(queue, 100);
  EXPECT_EQ(record.sentAt.size(), 4u);
  manager.ForgetAll();
  const std::string reply = Reply(0x0101, a->id());
  EXPECT_FALSE(manager.HandleReply(reply.data(), reply.size()));
  RunUntil(queue, 20000);
  EXPECT_EQ(record.sentAt.size(), 4u);
  EXPECT_TRUE(record.events.empty()) << "not destroyed";
  // ForgetAll leaves the requests to the caller, unlike the manager's destructor, so the test
  // deletes them.
  delete a;
  delete b;
}

TEST(StunRequestManager, DestructionDestroysPendingRequests) {
  plat::ScopedTestClock clock(0);
  P2PMessageQueue queue;
  Record record;
  {
    // The queue is never pumped, so both requests are still pending when the manager goes out of
    // scope; its destructor has to delete them and clear their queued messages.
    StunRequestManager manager(&queue);
    manager.Send(new TestRequest(record, mevo::STUN_BINDING_REQUEST));
    manager.SendAfter(new TestRequest(record, mevo::STUN_BINDING_REQUEST), 100);
  }
  EXPECT_EQ(record.events, (std::vector<std::string>{"destroyed", "destroyed"}));
  EXPECT_EQ(queue.Size(), 0u);
}

}  // namespace
