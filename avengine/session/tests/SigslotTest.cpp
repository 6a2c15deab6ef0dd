/*
 * Checks how a signal calls its targets: in connection order, with the arguments passed on, and
 * what happens when the list of targets changes during an emission or when either side is
 * destroyed first. Targets write their calls to a shared Log, which is declared before them
 * because they keep a reference to it, and most tests compare that log with the expected sequence.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "avengine/session/Sigslot.h"

namespace {

using Signal = mevo::sigslot::signal3<const void*, unsigned, int*>;

struct Log {
  std::vector<std::string> calls;
};

class Target : public mevo::sigslot::has_slots {
 public:
  Target(std::string name, Log& log) : m_name(std::move(name)), m_log(log) {}
  void OnPacket(const void* data, unsigned size, int* extra) {
    // A null `extra` is logged as -1. The size bounds the text, so target a called with xy, 2 and
    // a pointer to 7 logs a:xy:7.
    m_log.calls.push_back(m_name + ":" + std::string(static_cast<const char*>(data), size) + ":" +
                          std::to_string(extra ? *extra : -1));
    // Runs after the call is logged, so a target that disconnects itself still shows in the log.
    if (onCall) onCall();
  }
  std::function<void()> onCall;

 private:
  std::string m_name;
  Log& m_log;
};

TEST(Sigslot, TargetsAreCalledInConnectionOrderWithTheArguments) {
  Log log;
  Target a("a", log), b("b", log);
  Signal sig;
  sig.connect(&a, &Target::OnPacket);
  sig.connect(&b, &Target::OnPacket);
  int seven = 7;
  sig.emit("xy", 2, &seven);
  sig("z", 1, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:xy:7", "b:xy:7", "a:z:-1", "b:z:-1"}));
}

TEST(Sigslot, TargetDisconnectingItselfDuringEmissionLeavesTheOthersCalledInOrder) {
  Log log;
  Target a("a", log), b("b", log), c("c", log);
  Signal sig;
  sig.connect(&a, &Target::OnPacket);
  sig.connect(&b, &Target::OnPacket);
  sig.connect(&c, &Target::OnPacket);
  b.onCall = [&] { sig.disconnect(&b); };
  sig.emit("1", 1, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:1:-1", "b:1:-1", "c:1:-1"}));
  log.calls.clear();
  // The second emission shows that the removal lasts beyond the one it happened in; two of the
  // three connections remain.
  sig.emit("2", 1, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:2:-1", "c:2:-1"}));
  EXPECT_EQ(sig.connection_count(), 2u);
}

TEST(Sigslot, SlotDisconnectingOrDestroyingTheNextTargetSkipsIt) {
  Log log;
  Target a("a", log), c("c", log);
  auto b = std::make_unique<Target>("b", log);
  Signal sig;
  sig.connect(&a, &Target::OnPacket);
  sig.connect(b.get(), &Target::OnPacket);
  sig.connect(&c, &Target::OnPacket);
  // Destroying b disconnects it while the signal is still calling a, so the emission must not go
  // on to a pointer to b it had stored.
  a.onCall = [&] { b.reset(); };
  sig.emit("1", 1, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:1:-1", "c:1:-1"}));
}

TEST(Sigslot, SameTargetConnectedTwiceIsCalledTwice) {
  Log log;
  Target a("a", log);
  Signal sig;
  sig.connect(&a, &Target::OnPacket);
  sig.connect(&a, &Target::OnPacket);
  sig.emit("x", 1, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:x:-1", "a:x:-1"}));
}

TEST(Sigslot, DestroyedTargetIsNotCalledAndDestroyedSignalIsForgotten) {
  Log log;
  Target a("a", log);
  Signal sig;
  {
    // Connected ahead of `a`, so a call to it would come first in the log.
    Target gone("gone", log);
    sig.connect(&gone, &Target::OnPacket);
    sig.connect(&a, &Target::OnPacket);
  }
  sig.emit("x", 1, nullptr);
  EXPECT_EQ(log.calls, (std::vector<std::string>{"a:x:-1"}));
  {
    // A signal that goes first leaves its targets nothing to disconnect from.
    auto shortLived = std::make_unique<Signal>();
    shortLived->connect(&a, &Target::OnPacket);
    shortLived.reset();
  }
  // `a` is destroyed after `sig` here, and after the short-lived signal:
  // ASan would see a disconnect reaching a freed signal.
}

TEST(Sigslot, CopiedTargetIsConnectedWhereTheOriginalIs) {
  Log log;
  Target a("a", log);
  Signal sig;
  sig.connect(&a, &Target::OnPacket);
  Target copy(a);  // same name, same log: called twice now
  sig.emit("x", 1, nullptr);
  EXPECT_EQ(log.calls.size(), 2u);
  EXPECT_EQ(sig.connection_count(), 2u);
}

}  // namespace
