/*
 * Exercises windows as their users see them: messages posted and sent from worker threads, timers,
 * handles that outlive their window, the end of a parent with its child, and the tool window
 * style. TestWnd registers two message handlers and overrides OnTimer; these record what they saw
 * in public fields, which the tests compare afterwards. Handlers run on the UI thread, which is
 * also the test's own, so a test that expects a delivery has to keep that thread turning with
 * WaitFor or PumpFor.
 */
#include "platform/ui/Wnd.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

constexpr UINT WM_TEST_SEQ = WM_USER + 100;
constexpr UINT WM_TEST_ASK = WM_USER + 101;

class TestWnd : public CWnd {
 public:
  TestWnd() {
    OnMessage(WM_TEST_SEQ, &TestWnd::OnSeq);
    OnMessage(WM_TEST_ASK, &TestWnd::OnAsk);
  }
  BOOL Make() { return CreateEx(0, nullptr, "test", WS_OVERLAPPED, CRect(0, 0, 100, 80), nullptr, 0); }

  LRESULT OnSeq(WPARAM w, LPARAM) {
    onUiThread = onUiThread && IsUiThread();
    seq.push_back(static_cast<int>(w));
    return 0;
  }
  // Packs both parameters into the reply, so a lost or swapped one shows: 4 and 2 give 42, swapped
  // they would give 24.
  LRESULT OnAsk(WPARAM w, LPARAM l) {
    askedOnUi = IsUiThread();
    handled = true;
    return static_cast<LRESULT>(w * 10 + static_cast<WPARAM>(l));
  }
  void OnTimer(UINT_PTR id) override {
    ticks.push_back({id, clock.elapsed()});
    if (killInside) KillTimer(id);
  }

  std::vector<int> seq;
  bool onUiThread = true;
  // Atomic because a sending worker reads handled as soon as SendMessage returns; seq and ticks
  // stay plain, being used on the UI thread alone.
  std::atomic<bool> askedOnUi{false};
  std::atomic<bool> handled{false};
  struct Tick {
    UINT_PTR id;
    qint64 at;
  };
  std::vector<Tick> ticks;
  QElapsedTimer clock;
  bool killInside = false;
};

TEST(WndTest, MessagesPostedFromWorkerArriveInOrderOnUiThread) {
  TestWnd w;
  ASSERT_TRUE(w.Make());
  const HWND h = w.m_hWnd;
  std::thread worker([h] {
    // A failing ASSERT_TRUE leaves only this lambda; the wait for 1000 entries then fails the test
    // itself.
    for (int i = 0; i < 1000; ++i) ASSERT_TRUE(::PostMessage(h, WM_TEST_SEQ, static_cast<WPARAM>(i), 0));
  });
  // Joining first works for posts, which do not wait for their handler: all 1000 are queued before
  // the first is handled.
  worker.join();
  ASSERT_TRUE(WaitFor([&] { return w.seq.size() == 1000; }));
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(i, w.seq[static_cast<size_t>(i)]);
  EXPECT_TRUE(w.onUiThread);
}

TEST(WndTest, SendMessageFromWorkerBlocksUntilHandled) {
  TestWnd w;
  ASSERT_TRUE(w.Make());
  const HWND h = w.m_hWnd;
  std::atomic<LRESULT> result{-1};
  std::atomic<bool> sawHandledBeforeReturn{false};
  std::thread worker([&] {
    result = ::SendMessage(h, WM_TEST_ASK, 4, 2);
    sawHandledBeforeReturn = w.handled.load();
  });
  // The wait must come before the join. The worker is held in SendMessage until this thread
  // handles the message, so joining first would block both. -1 marks "no reply yet", as the
  // handler answers 42.
  ASSERT_TRUE(WaitFor([&] { return result.load() != -1; }));
  worker.join();
  EXPECT_EQ(42, result.load());
  EXPECT_TRUE(sawHandledBeforeReturn.load());
  EXPECT_TRUE(w.askedOnUi.load());
  // On the UI thread itself the handler runs directly.
  EXPECT_EQ(13, w.SendMessage(WM_TEST_ASK, 1, 3));
}

TEST(WndTest, TimerSetTwiceUsesSecondInterval) {
  TestWnd w;
  ASSERT_TRUE(w.Make());
  w.clock.start();
  EXPECT_EQ(7u, w.SetTimer(7, 60000));
  EXPECT_EQ(7u, w.SetTimer(7, 40));
  // Three ticks within a wait far shorter than the first interval.
  ASSERT_TRUE(WaitFor([&] { return w.ticks.size() >= 3; }, 15000));
  EXPECT_EQ(7u, w.ticks[0].id);
  // The bound is 30 and not 40, so a tick that comes slightly early still passes.
  EXPECT_GE(w.ticks[0].at, 30);
  EXPECT_TRUE(w.KillTimer(7));
  // False the second time shows that setting id 7 twice left one timer and not two.
  EXPECT_FALSE(w.KillTimer(7));
}

TEST(WndTest, KillTimerInsideOnTimerStopsIt) {
  TestWnd w;
  ASSERT_TRUE(w.Make());
  w.killInside = true;
  w.clock.start();
  ASSERT_NE(0u, w.SetTimer(3, 10));
  ASSERT_TRUE(WaitFor([&] { return !w.ticks.empty(); }));
  // Many periods of 10 fit into this wait, so a timer that survived its own kill would add ticks.
  testing_support::PumpFor(150);
  EXPECT_EQ(1u, w.ticks.size());
}

TEST(WndTest, BadUseFailsWithoutCrash) {
  auto* w = new TestWnd;
  ASSERT_TRUE(w->Make());
  const HWND h = w->m_hWnd;
  EXPECT_EQ(nullptr, w->GetDlgItem(12345));
  EXPECT_EQ(nullptr, ::GetDlgItem(h, 12345));
  w->PostMessage(WM_TEST_SEQ, 1, 0);  // queued for a window that goes away first
  ASSERT_TRUE(w->DestroyWindow());
  EXPECT_EQ(nullptr, w->m_hWnd);
  EXPECT_FALSE(::IsWindow(h));
  EXPECT_FALSE(::PostMessage(h, WM_TEST_SEQ, 2, 0));
  // OnAsk would answer 11 to these parameters; 0 shows that it did not run.
  EXPECT_EQ(0, ::SendMessage(h, WM_TEST_ASK, 1, 1));
  EXPECT_EQ(0u, ::SetTimer(h, 1, 10, nullptr));
  EXPECT_EQ(0u, w->SetTimer(1, 10));
  EXPECT_FALSE(::KillTimer(h, 1));
  EXPECT_FALSE(w->DestroyWindow());
  std::atomic<bool> done{false};
  std::thread worker([&] {
    DWORD_PTR r = 99;
    EXPECT_EQ(0, ::SendMessageTimeout(h, WM_TEST_ASK, 1, 1, SMTO_NORMAL, 100, &r));
    EXPECT_FALSE(::PostMessage(h, WM_TEST_SEQ, 3, 0));
    done = true;
  });
  ASSERT_TRUE(WaitFor([&] { return done.load(); }));
  worker.join();
  // Gives the message queued before DestroyWindow its chance to arrive; seq staying empty shows it
  // was dropped with its window.
  testing_support::PumpFor(20);
  EXPECT_TRUE(w->seq.empty());
  EXPECT_EQ(nullptr, CWnd::FromHandle(h));
  delete w;
  EXPECT_FALSE(::PostMessage(nullptr, WM_TEST_SEQ, 0, 0));
}

TEST(WndTest, DestroyingParentReleasesChildren) {
  TestWnd parent;
  ASSERT_TRUE(parent.Make());
  CWnd child;
  ASSERT_TRUE(child.Create(nullptr, "c", WS_CHILD | WS_VISIBLE, CRect(1, 1, 10, 10), &parent, 55));
  EXPECT_EQ(&child, parent.GetDlgItem(55));
  EXPECT_EQ(&parent, child.GetParent());
  const HWND ch = child.m_hWnd;
  // The child object outlives its window: it is a local of the test, and only its handle is
  // cleared.
  parent.DestroyWindow();
  EXPECT_FALSE(::IsWindow(ch));
  EXPECT_EQ(nullptr, child.m_hWnd);
}

}  // namespace

namespace {

// A tool window keeps no task-bar button: the extended style, given at
// creation or added later, makes the top-level window a tool window, and a
// shown window stays shown through the change.
TEST(WndTest, ToolWindowStyleMakesAToolWindow) {
  TestWnd created;
  ASSERT_TRUE(created.CreateEx(WS_EX_TOOLWINDOW, nullptr, "tool", WS_OVERLAPPED, CRect(0, 0, 100, 80), nullptr, 0));
  EXPECT_EQ(Qt::Tool, created.GetWidget()->windowType());

  TestWnd later;
  ASSERT_TRUE(later.Make());
  later.ShowWindow(SW_SHOW);
  EXPECT_NE(Qt::Tool, later.GetWidget()->windowType());
  // The first argument names the bits to remove, the second those to add.
  EXPECT_TRUE(later.ModifyStyleEx(WS_EX_APPWINDOW, WS_EX_TOOLWINDOW));
  EXPECT_EQ(Qt::Tool, later.GetWidget()->windowType());
  EXPECT_TRUE(later.IsWindowVisible());
  EXPECT_TRUE(later.ModifyStyleEx(WS_EX_TOOLWINDOW, 0));
  EXPECT_EQ(Qt::Window, later.GetWidget()->windowType());
  later.DestroyWindow();
  created.DestroyWindow();
}

}  // namespace
