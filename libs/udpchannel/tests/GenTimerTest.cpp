#include "libs/udpchannel/GenTimer.h"

#include <gtest/gtest.h>

#include <functional>
#include <mutex>
#include <stdexcept>
#include <utility>
#include <vector>

#include "platform/core/Tick.h"
#include "testing/common/WaitFor.h"

namespace {

// The timer with the highest id is called last in every pass, so when it
// fires the pass has checked every other timer already. It kills itself in
// each call; the test sets it again and then moves the clock, so each Step()
// is exactly one pass at the new time.
constexpr unsigned int kPassMarker = 0xFFFFFFFFu;

class Recorder : public ITimerHandler {
 public:
  struct Call {
    unsigned int id;
    DWORD tick;
  };

  GenTimer* timer = nullptr;
  std::function<void(unsigned int)> onCall;  // extra behaviour of a test, tick thread

  void OnTimer(unsigned int id) override {
    if (id == kPassMarker) {
      timer->KillTimer(kPassMarker);
      std::lock_guard<std::mutex> g(m_lock);
      ++m_passes;
      return;
    }
    {
      std::lock_guard<std::mutex> g(m_lock);
      m_calls.push_back({id, GetTickCount()});
    }
    if (onCall) onCall(id);
  }

  std::vector<Call> Calls() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_calls;
  }
  int Passes() {
    std::lock_guard<std::mutex> g(m_lock);
    return m_passes;
  }

 private:
  std::mutex m_lock;
  std::vector<Call> m_calls;
  int m_passes = 0;
};

class GenTimerTest : public ::testing::Test {
 protected:
  void SetUp() override { rec.timer = &timer; }

  // One pass of the timer thread after the clock moved by `ms`.
  void Step(DWORD ms) {
    int before = rec.Passes();
    timer.SetTimer(kPassMarker, 0);
    plat::TestClock::Advance(ms);
    ASSERT_TRUE(testing_support::WaitFor([&] { return rec.Passes() > before; }, 3000)) << "no pass";
  }

  std::vector<DWORD> TicksOf(unsigned int id) {
    std::vector<DWORD> out;
    for (const auto& c : rec.Calls())
      if (c.id == id) out.push_back(c.tick);
    return out;
  }

  plat::ScopedTestClock clock{100000};
  Recorder rec;
  GenTimer timer{&rec, 2};
};

// Checked every `step` ms, a 1000 ms timer fires in the first pass in which
// more than 1000 ms have passed, then again measured from that call.
struct StepCase {
  DWORD step;
  DWORD firstAt;  // ms after SetTimer
};

void PrintTo(const StepCase& c, std::ostream* os) { *os << "every " << c.step << " ms"; }

class GenTimerSteps : public GenTimerTest, public ::testing::WithParamInterface<StepCase> {};

TEST_P(GenTimerSteps, FiresOnlyAfterMoreThanItsInterval) {
  const StepCase c = GetParam();
  ASSERT_TRUE(timer.Start());
  timer.SetTimer(1, 1000);
  for (DWORD t = c.step; t <= 2 * c.firstAt; t += c.step) {
    Step(c.step);
    if (t < c.firstAt) {
      ASSERT_TRUE(TicksOf(1).empty()) << "fired at +" << t;
    }
  }
  std::vector<DWORD> ticks = TicksOf(1);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0] - 100000, c.firstAt);
  EXPECT_EQ(ticks[1] - ticks[0], c.firstAt);
}

INSTANTIATE_TEST_SUITE_P(Granularity, GenTimerSteps,
                         ::testing::Values(StepCase{333, 1332}, StepCase{250, 1250}, StepCase{500, 1500}));

TEST_F(GenTimerTest, KillInsideOnTimerStopsIt) {
  rec.onCall = [&](unsigned int id) { timer.KillTimer(id); };
  ASSERT_TRUE(timer.Start());
  timer.SetTimer(7, 1000);
  for (int i = 0; i < 12; ++i) Step(333);
  EXPECT_EQ(TicksOf(7).size(), 1u);
}

TEST_F(GenTimerTest, KeepsFiringAcrossTheTickWrap) {
  plat::TestClock::SetTick(0xFFFFFFFFu - 500);
  ASSERT_TRUE(timer.Start());
  timer.SetTimer(3, 1000);
  for (int i = 0; i < 9; ++i) Step(333);
  std::vector<DWORD> ticks = TicksOf(3);
  ASSERT_EQ(ticks.size(), 2u);
  EXPECT_EQ(ticks[0], 0xFFFFFFFFu - 500 + 1332);  // wrapped to 831
  EXPECT_EQ(ticks[1], ticks[0] + 1332);
}

TEST_F(GenTimerTest, SettingAgainRestartsTheCount) {
  ASSERT_TRUE(timer.Start());
  timer.SetTimer(1, 1000);
  Step(333);
  Step(333);
  Step(333);
  timer.SetTimer(1, 1000);  // at +999: counts anew from here
  Step(333);
  Step(333);
  Step(333);
  EXPECT_TRUE(TicksOf(1).empty());
  Step(333);
  EXPECT_EQ(TicksOf(1).size(), 1u);
}

TEST_F(GenTimerTest, TimerSetInsideOnTimerFiresInALaterPass) {
  rec.onCall = [&](unsigned int id) {
    if (id == 1) {
      timer.KillTimer(1);
      timer.SetTimer(2, 0);
    }
  };
  ASSERT_TRUE(timer.Start());
  timer.SetTimer(1, 100);
  Step(200);  // 1 fires and sets 2 (at this tick)
  EXPECT_TRUE(TicksOf(2).empty());
  Step(1);
  EXPECT_EQ(TicksOf(2).size(), 1u);
  // Killing an id that is not set changes nothing.
  timer.KillTimer(99);
  Step(1);
  EXPECT_EQ(TicksOf(2).size(), 2u);
}

TEST_F(GenTimerTest, NewIntervalSetDuringItsOwnCallIsKept) {
  rec.onCall = [&](unsigned int id) {
    if (TicksOf(id).size() == 1) timer.SetTimer(id, 5000);
  };
  ASSERT_TRUE(timer.Start());
  timer.SetTimer(4, 100);
  Step(200);  // fires and asks for 5000 ms from now on
  for (int i = 0; i < 10; ++i) Step(200);
  EXPECT_EQ(TicksOf(4).size(), 1u);
}

// The clock moves on while a call runs (here by 600 ms): the next call is
// due a period after the pass that made the call, not a period after its end.
TEST_F(GenTimerTest, TheNextPeriodCountsFromThePassNotFromTheCallsEnd) {
  rec.onCall = [&](unsigned int) {
    if (TicksOf(6).size() == 1) plat::TestClock::Advance(600);
  };
  ASSERT_TRUE(timer.Start());
  timer.SetTimer(6, 1000);
  Step(1001);  // called at +1001; the clock stands at +1601 after the call
  ASSERT_EQ(TicksOf(6).size(), 1u);
  Step(401);  // +2002: a period and a tick after the pass at +1001
  EXPECT_EQ(TicksOf(6).size(), 2u);
}

TEST_F(GenTimerTest, FailingCallEndsOnlyThatPass) {
  int failures = 0;
  rec.onCall = [&](unsigned int id) {
    if (id == 1 && failures++ == 0) throw std::runtime_error("handler failed");
  };
  ASSERT_TRUE(timer.Start());
  timer.SetTimer(1, 100);
  timer.SetTimer(2, 100);
  // First pass: 1 throws, so 2 and the pass marker are not reached.
  timer.SetTimer(kPassMarker, 0);
  plat::TestClock::Advance(200);
  ASSERT_TRUE(testing_support::WaitFor([&] { return !TicksOf(1).empty(); }));
  // The next pass goes on as usual, and the timer whose call failed was not
  // restarted by it, so it is due again at once.
  ASSERT_TRUE(testing_support::WaitFor([&] { return rec.Passes() == 1; }));
  EXPECT_EQ(TicksOf(1).size(), 2u);
  EXPECT_EQ(TicksOf(2).size(), 1u);
}

TEST_F(GenTimerTest, StopWithoutStartReturnsAndStopEndsCalls) {
  timer.Stop();  // never started
  ASSERT_TRUE(timer.Start());
  EXPECT_FALSE(timer.Start());
  timer.SetTimer(1, 10);
  Step(20);
  EXPECT_EQ(TicksOf(1).size(), 1u);
  timer.Stop();
  size_t calls = rec.Calls().size();
  plat::TestClock::Advance(1000);
  testing_support::PumpFor(30);
  EXPECT_EQ(rec.Calls().size(), calls);
  // The timers outlive Stop and fire again after another Start.
  ASSERT_TRUE(timer.Start());
  Step(20);
  EXPECT_EQ(TicksOf(1).size(), 2u);
}

}  // namespace
