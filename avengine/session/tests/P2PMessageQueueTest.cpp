/*
 * Checks the worker's message queue: the order of immediate and delayed messages, removal,
 * ownership of message data, and waking a waiting thread. Most tests run on a test clock and move
 * it by hand, so due times are exact and nothing sleeps. Data belongs to the queue until Get hands
 * the message out, and from then on to the taker. The data objects log their own destruction,
 * which makes that handover visible.
 */
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "avengine/session/P2PMessageQueue.h"
#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"

namespace {

using mevo::Message;
using mevo::P2PMessageQueue;

// Handlers serve only as identities here; the tests take messages with Get and never dispatch
// them.
struct Handler : mevo::talk_base::MessageHandler {
  void OnMessage(Message*) override {}
};

// Payload that records its own destruction.
struct Data : mevo::talk_base::MessageData {
  Data(std::string n, std::vector<std::string>& log) : name(std::move(n)), destroyed(log) {}
  ~Data() override { destroyed.push_back(name); }
  std::string name;
  std::vector<std::string>& destroyed;
};

// Takes every due message: "<handler letter><id>".
std::vector<std::string> Drain(P2PMessageQueue& q, Handler& h1, std::vector<std::string>* names = nullptr) {
  std::vector<std::string> out;
  Message m;
  while (q.Get(&m)) {
    // A handler other than h1 prints as G, so with handlers h and g the text names both the
    // receiver and the id.
    out.push_back(std::string(m.handler == &h1 ? "H" : "G") + std::to_string(m.id));
    if (names && m.data) names->push_back(static_cast<Data*>(m.data)->name);
    delete m.data;
  }
  return out;
}

using V = std::vector<std::string>;

TEST(P2PMessageQueue, OrderOfImmediateAndDelayedMessages) {
  plat::ScopedTestClock clock(1000);
  Handler h;
  {
    P2PMessageQueue q;
    q.Post(&h, 1);  // A
    q.Post(&h, 2);  // B
    EXPECT_EQ(Drain(q, h), (V{"H1", "H2"}));
  }
  {
    P2PMessageQueue q;
    q.Post(&h, 1);
    q.PostDelayed(0, &h, 2);
    EXPECT_EQ(Drain(q, h), (V{"H1", "H2"})) << "delay 0 after A comes after A";
  }
  {
    P2PMessageQueue q;
    q.PostDelayed(100, &h, 1);
    q.PostDelayed(50, &h, 2);
    EXPECT_EQ(q.DelayToNext(), 50u);
    // One tick short of the 50 that the nearer message waits, so nothing may come out yet.
    plat::TestClock::Advance(49);
    EXPECT_TRUE(Drain(q, h).empty());
    plat::TestClock::Advance(1);
    EXPECT_EQ(Drain(q, h), (V{"H2"}));
    // 50 of the 100 ticks have passed, so the first message posted has 50 left.
    EXPECT_EQ(q.DelayToNext(), 50u);
    plat::TestClock::Advance(50);
    EXPECT_EQ(q.DelayToNext(), 0u);
    EXPECT_EQ(Drain(q, h), (V{"H1"}));
    EXPECT_EQ(q.DelayToNext(), INFINITE);
  }
  {
    // Equal due ticks keep their posting order.
    P2PMessageQueue q;
    for (uint32_t id = 0; id < 20; ++id) q.PostDelayed(10, &h, id);
    plat::TestClock::Advance(10);
    const V got = Drain(q, h);
    ASSERT_EQ(got.size(), 20u);
    for (uint32_t id = 0; id < 20; ++id) EXPECT_EQ(got[id], "H" + std::to_string(id));
  }
}

TEST(P2PMessageQueue, GetIsFalseAtOnceOnAnEmptyOrUndueQueue) {
  plat::ScopedTestClock clock(0);
  P2PMessageQueue q;
  Handler h;
  Message m;
  EXPECT_FALSE(q.Get(&m));
  q.PostDelayed(1, &h, 1);
  // Refusing a message that is not yet due must leave it queued, as the size below confirms.
  EXPECT_FALSE(q.Get(&m));
  EXPECT_EQ(q.Size(), 1u);
}

TEST(P2PMessageQueue, ClearDropsExactlyItsMessagesAndDestroysTheirData) {
  plat::ScopedTestClock clock(0);
  Handler h, g;
  std::vector<std::string> destroyed;
  struct Case {
    mevo::talk_base::MessageHandler* handler;
    uint32_t id;
    V destroyedWant;
    V left;  // in the order Get hands them out once all are due
  };
  // A null handler matches every handler, and kAnyMessageId every id. In the first case all three
  // messages of h go, the immediate ones before the delayed one, and g keeps G2 and G1 followed by
  // its delayed G2.
  const Case cases[] = {
      {&h, mevo::kAnyMessageId, {"h1", "h2", "h2d"}, {"G2", "G1", "G2"}},
      {nullptr, 2, {"h2", "g2", "h2d", "g2d"}, {"H1", "G1"}},
      {&g, 1, {"g1"}, {"H1", "H2", "G2", "H2", "G2"}},
  };
  for (const Case& c : cases) {
    destroyed.clear();
    std::vector<std::string> keptNames;
    {
      P2PMessageQueue q;
      q.Post(&h, 1, new Data("h1", destroyed));
      q.Post(&h, 2, new Data("h2", destroyed));
      q.Post(&g, 2, new Data("g2", destroyed));
      q.Post(&g, 1, new Data("g1", destroyed));
      q.PostDelayed(5, &h, 2, new Data("h2d", destroyed));
      q.PostDelayed(6, &g, 2, new Data("g2d", destroyed));
      q.Clear(c.handler, c.id);
      EXPECT_EQ(destroyed, c.destroyedWant);
      // Ten ticks cover both delays, 5 and 6, so whatever survived the removal can be drained.
      plat::TestClock::Advance(10);
      destroyed.clear();
      EXPECT_EQ(Drain(q, h, &keptNames), c.left);
      // Drain deletes what it takes, so the log grows by exactly one name per message handed out.
      EXPECT_TRUE(destroyed.size() == c.left.size()) << "handed-out data is the taker's";
    }
    // The queue of this case is already gone, so no pending due time sees the clock go back.
    plat::TestClock::SetTick(0);
  }
}

TEST(P2PMessageQueue, MessagesLeftAtDestructionHaveTheirDataDestroyed) {
  plat::ScopedTestClock clock(0);
  Handler h;
  std::vector<std::string> destroyed;
  {
    P2PMessageQueue q;
    q.Post(&h, 1, new Data("now", destroyed));
    q.PostDelayed(1000, &h, 2, new Data("later", destroyed));
  }
  // Only the number is checked, so the order in which a dying queue destroys its data stays open.
  EXPECT_EQ(destroyed.size(), 2u);
}

TEST(P2PMessageQueue, DelayAcrossTheWrapOfTheTickStillWaits) {
  plat::ScopedTestClock clock(0xFFFFFF00u);
  P2PMessageQueue q;
  Handler h;
  // 0xFFFFFF00 + 0x200 wraps past 32 bits to 0x100. A plain "due <= now" would call that due at
  // once, so the queue has to judge by the wrapped difference.
  q.PostDelayed(0x200, &h, 7);  // due at 0x100
  plat::TestClock::SetTick(0xFFFFFFF0u);
  Message m;
  EXPECT_FALSE(q.Get(&m));
  // 0x100 − 0xFFFFFFF0 wraps to 0x110, which is the true wait of 272 ticks.
  EXPECT_EQ(q.DelayToNext(), 0x110u);
  plat::TestClock::SetTick(0xFFu);
  EXPECT_FALSE(q.Get(&m));
  plat::TestClock::SetTick(0x100u);
  ASSERT_TRUE(q.Get(&m));
  EXPECT_EQ(m.id, 7u);

  // Ordering across the wrap: due 0xFFFFFFF0 before due 0x10.
  plat::TestClock::SetTick(0xFFFFFFE0u);
  // The later message is posted first and has the smaller due number, so sorting by plain value or
  // by posting order would both give the wrong result.
  q.PostDelayed(0x30, &h, 2);  // 0x10
  q.PostDelayed(0x10, &h, 1);  // 0xFFFFFFF0
  plat::TestClock::SetTick(0x10u);
  EXPECT_EQ(Drain(q, h), (V{"H1", "H2"}));
}

TEST(P2PMessageQueue, PostWakesAThreadWaitingOnTheWaker) {
  P2PMessageQueue q;
  Handler h;
  std::atomic<bool> woke{false};
  std::thread worker([&] {
    bool woken = false;
    // No sockets are passed, so it is the waker that should end this wait. The result goes through
    // a local and then the atomic, because the test thread polls it meanwhile.
    plat::net::WaitSockets(nullptr, 0, &q.Waker(), -1, &woken);
    woke = woken;
  });
  // This may run before the worker has begun to wait, so a wake given early must not be lost.
  q.Post(&h, 1);
  EXPECT_TRUE(testing_support::WaitFor([&] { return woke.load(); }, 5000));
  worker.join();
  Message m;
  // Waking only signals; the message itself stays in the queue until someone takes it.
  ASSERT_TRUE(q.Get(&m));
}

}  // namespace
