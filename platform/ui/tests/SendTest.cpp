// Messages sent from workers to windows: a send never outlives the window or
// its sender's patience, and the UI thread waiting for the worker never
// deadlocks with it.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "platform/ui/SendFlags.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace {

using Clock = std::chrono::steady_clock;
using testing_support::PumpFor;
using testing_support::WaitFor;

constexpr UINT WM_TEST_ASK = WM_USER + 201;

// Answers with wParam + 1, so a reply tells that the handler really ran and for which message. The
// counter shows whether a withdrawn send was delivered after all, and onAsk lets a test make the
// handler slow.
class AskWnd : public CWnd {
 public:
  AskWnd() {
    OnMessage(WM_TEST_ASK, [this](WPARAM w, LPARAM) -> LRESULT {
      ++asked;
      if (onAsk) onAsk();
      return static_cast<LRESULT>(w + 1);
    });
  }
  BOOL Make() { return CreateEx(0, nullptr, "ask", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0); }
  std::atomic<int> asked{0};
  std::function<void()> onAsk;
};

long long MsSince(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - t).count();
}

// Lets a worker that just announced itself reach its blocking wait; the UI
// thread deliberately handles no events meanwhile.
void LetWorkerBlock() { std::this_thread::sleep_for(std::chrono::milliseconds(50)); }

TEST(SendTest, DestroyingTheWindowReleasesABlockedSender) {
  AskWnd w;
  ASSERT_TRUE(w.Make());
  // Copied before the worker starts, so the worker needs only the handle and does not read the
  // window object from another thread.
  const HWND h = w.m_hWnd;
  std::atomic<bool> sending{false};
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] {
    sending = true;
    result = ::SendMessage(h, WM_TEST_ASK, 5, 0);
  });
  while (!sending) std::this_thread::yield();
  LetWorkerBlock();
  const auto t0 = Clock::now();
  ASSERT_TRUE(w.DestroyWindow());
  worker.join();  // plain join: serves nothing, so only the destruction can release it
  EXPECT_LT(MsSince(t0), 1000);
  // A released send returns 0; the handler would have answered 6.
  EXPECT_EQ(0, result.load());
  // Gives a message left in the queue its chance to arrive, so the zero count below means that it
  // was dropped and not merely late.
  PumpFor(50);
  EXPECT_EQ(0, w.asked.load());
}

TEST(SendTest, JoiningTheWorkerServesItsSend) {
  AskWnd w;
  ASSERT_TRUE(w.Make());
  const HWND h = w.m_hWnd;
  std::atomic<LRESULT> result{-1};
  plat::Thread worker;
  ASSERT_TRUE(worker.Start([&] { result = ::SendMessage(h, WM_TEST_ASK, 41, 0); }));
  LetWorkerBlock();
  const auto t0 = Clock::now();
  // Unlike the plain join in the test above, this one handles sends while it waits. Otherwise each
  // thread would wait for the other until the 5000 ms ran out.
  ASSERT_TRUE(worker.Join(5000));
  EXPECT_LT(MsSince(t0), 1000);
  EXPECT_EQ(42, result.load());
  EXPECT_EQ(1, w.asked.load());
}

TEST(SendTest, WaitingForAnEventOnTheUiThreadServesSends) {
  AskWnd w;
  ASSERT_TRUE(w.Make());
  const HWND h = w.m_hWnd;
  plat::Event answered;
  std::atomic<LRESULT> result{-1};
  std::thread worker([&] {
    result = ::SendMessage(h, WM_TEST_ASK, 1, 0);
    answered.Set();
  });
  // The worker sets the event only after its send has been answered, so the wait can succeed only
  // if it serves that send on this thread.
  EXPECT_EQ(static_cast<DWORD>(WAIT_OBJECT_0), answered.Wait(5000));
  // A plain join is enough here, because the send is already over once the event is set.
  worker.join();
  EXPECT_EQ(2, result.load());
}

TEST(SendTest, StopRequestReleasesAPendingSendWhichIsNeverDelivered) {
  AskWnd w;
  ASSERT_TRUE(w.Make());
  const HWND h = w.m_hWnd;
  std::atomic<LRESULT> result{-1};
  std::atomic<bool> returned{false};
  plat::Thread worker;
  ASSERT_TRUE(worker.Start([&] {
    result = ::SendMessage(h, WM_TEST_ASK, 7, 0);
    returned = true;
  }));
  LetWorkerBlock();
  const auto t0 = Clock::now();
  // This thread handles no events until the worker is back, so the stop request alone must end the
  // send.
  worker.RequestStop();
  while (!returned && MsSince(t0) < 2000) std::this_thread::yield();  // no events handled meanwhile
  EXPECT_TRUE(returned.load());
  EXPECT_LT(MsSince(t0), 1000);
  EXPECT_EQ(0, result.load());
  EXPECT_TRUE(worker.Join(1000));
  PumpFor(50);
  EXPECT_EQ(0, w.asked.load());
}

TEST(SendTest, TimedOutSendIsWithdrawn) {
  AskWnd w;
  ASSERT_TRUE(w.Make());
  const HWND h = w.m_hWnd;
  std::atomic<BOOL> ok{TRUE};
  std::atomic<bool> returned{false};
  std::atomic<DWORD_PTR> answer{99};
  std::thread worker([&] {
    // Starts at 99 so that the 0 expected below shows that a timed-out call clears the answer.
    DWORD_PTR a = 99;
    ok = static_cast<BOOL>(::SendMessageTimeout(h, WM_TEST_ASK, 3, 0, SMTO_NORMAL, 100, &a));
    answer = a;
    returned = true;
  });
  // The UI thread stays busy (handles no events) until the worker gave up.
  const auto t0 = Clock::now();
  while (!returned && MsSince(t0) < 3000) std::this_thread::yield();
  worker.join();
  EXPECT_FALSE(ok.load());
  EXPECT_EQ(0u, answer.load());
  // The clock starts after the worker does, so slightly less than the full 100 ms may be measured.
  EXPECT_GE(MsSince(t0), 90);
  PumpFor(100);
  EXPECT_EQ(0, w.asked.load());
  // With time to spare the same send is answered.
  std::thread again([&] {
    DWORD_PTR a = 0;
    ok = static_cast<BOOL>(::SendMessageTimeout(h, WM_TEST_ASK, 3, 0, SMTO_NORMAL, 5000, &a));
    answer = a;
    returned = true;
  });
  // The handler runs on this thread, so this wait has to handle events for the count to reach 1.
  ASSERT_TRUE(WaitFor([&] { return w.asked.load() == 1; }));
  again.join();
  EXPECT_TRUE(ok.load());
  EXPECT_EQ(4u, answer.load());
}

TEST(SendTest, AStartedHandlerIsWaitedForWhenAsked) {
  AskWnd w;
  ASSERT_TRUE(w.Make());
  const HWND h = w.m_hWnd;
  std::atomic<bool> handlerDone{false};
  // At 300 ms the handler outlasts the sender's 100 ms. With SMTO_WAITIFSTARTED the sender must
  // still stay until it is done.
  w.onAsk = [&] {
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    handlerDone = true;
  };
  std::atomic<BOOL> ok{FALSE};
  std::atomic<bool> doneWhenReturned{false};
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    DWORD_PTR a = 0;
    ok = static_cast<BOOL>(::SendMessageTimeout(h, WM_TEST_ASK, 3, 0, SMTO_WAITIFSTARTED, 100, &a));
    // Read as soon as the send returns. True means that the sender did not leave while the handler
    // was running.
    doneWhenReturned = handlerDone.load();
    returned = true;
  });
  ASSERT_TRUE(WaitFor([&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(ok.load());
  EXPECT_TRUE(doneWhenReturned.load());
  // Not started in time, it is still withdrawn.
  returned = false;
  std::thread late([&] {
    DWORD_PTR a = 0;
    ok = static_cast<BOOL>(::SendMessageTimeout(h, WM_TEST_ASK, 3, 0, SMTO_WAITIFSTARTED, 100, &a));
    returned = true;
  });
  const auto t0 = Clock::now();
  while (!returned && MsSince(t0) < 3000) std::this_thread::yield();
  late.join();
  EXPECT_FALSE(ok.load());
  PumpFor(100);
  // The one call counted is from the first round; the late send added none.
  EXPECT_EQ(1, w.asked.load());
}

}  // namespace
