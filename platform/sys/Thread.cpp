#include "platform/sys/Thread.h"

#include "platform/sys/WaitService.h"

#include <sys/timerfd.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <system_error>
#include <thread>
#include <unordered_map>

namespace plat {
namespace {

// A full queue refuses further posts, as a Windows thread queue does, so a
// thread that stopped reading cannot make its poster eat all memory.
constexpr size_t kQueueLimit = 10000;

using Clock = std::chrono::steady_clock;

struct Queue {
  std::mutex mutex;
  std::condition_variable cond;
  std::deque<ThreadMessage> messages;

  // A thread on timer wakes sleeps in a read of this timer (steady clock,
  // which is CLOCK_MONOTONIC here) instead of on `cond`; -1 otherwise. The
  // fields below are guarded by `mutex`.
  int timer = -1;
  // The reader is asleep on the timer, or about to be.
  bool sleeping = false;
  // When the timer fires; max while it is not set.
  Clock::time_point firesAt = Clock::time_point::max();

  ~Queue() {
    if (timer >= 0) ::close(timer);
  }

  // Mutex held. Sets the timer to fire at `when` (at once when that has
  // passed); max unsets it.
  void SetTimer(Clock::time_point when) {
    itimerspec setting{};
    if (when != Clock::time_point::max()) {
      const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(when.time_since_epoch()).count();
      // All zero would unset it.
      const long long at = ns > 0 ? ns : 1;
      setting.it_value.tv_sec = static_cast<time_t>(at / 1000000000);
      setting.it_value.tv_nsec = static_cast<long>(at % 1000000000);
    }
    ::timerfd_settime(timer, TFD_TIMER_ABSTIME, &setting, nullptr);
    firesAt = when;
  }

  // Mutex held, after a message was queued: a sleeping reader wakes no later
  // than `by`.
  void WakeBy(Clock::time_point by) {
    if (sleeping && firesAt > by) SetTimer(by);
  }
};

struct Registry {
  std::mutex mutex;
  std::unordered_map<DWORD, std::shared_ptr<Queue>> queues;
};

// Never destroyed: threads may still post while the process shuts down.
Registry& Queues() {
  static auto* registry = new Registry;
  return *registry;
}

std::atomic<DWORD> g_nextId{1};

DWORD NewThreadId() {
  DWORD id;
  do {
    id = g_nextId.fetch_add(1, std::memory_order_relaxed);
  } while (id == 0);
  return id;
}

void Register(DWORD id, const std::shared_ptr<Queue>& queue) {
  std::lock_guard<std::mutex> lock(Queues().mutex);
  Queues().queues[id] = queue;
}

void Unregister(DWORD id) {
  std::lock_guard<std::mutex> lock(Queues().mutex);
  Queues().queues.erase(id);
}

std::shared_ptr<Queue> Find(DWORD id) {
  std::lock_guard<std::mutex> lock(Queues().mutex);
  auto it = Queues().queues.find(id);
  return it == Queues().queues.end() ? nullptr : it->second;
}

// The calling thread's queue; it leaves the registry when the thread ends.
struct QueueHolder {
  DWORD id = 0;
  std::shared_ptr<Queue> queue;
  ~QueueHolder() {
    if (queue) Unregister(id);
  }
};

thread_local DWORD t_id = 0;
thread_local QueueHolder t_queue;
thread_local const std::atomic<bool>* t_stop = nullptr;

Queue& CurrentQueue() {
  if (!t_queue.queue) {
    t_queue.id = GetCurrentThreadId();
    t_queue.queue = std::make_shared<Queue>();
    Register(t_queue.id, t_queue.queue);
  }
  return *t_queue.queue;
}

}  // namespace

DWORD GetCurrentThreadId() {
  if (t_id == 0) t_id = NewThreadId();
  return t_id;
}

namespace {

// Queues the message; the reader wakes no later than `within` after now.
bool Post(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam, Clock::duration within) {
  std::shared_ptr<Queue> queue = Find(threadId);
  if (!queue) return false;
  const Clock::time_point now = Clock::now();
  {
    std::lock_guard<std::mutex> lock(queue->mutex);
    if (queue->messages.size() >= kQueueLimit) return false;
    queue->messages.push_back(ThreadMessage{message, wParam, lParam, now});
    if (queue->timer >= 0) {
      queue->WakeBy(now + within);
      return true;
    }
  }
  queue->cond.notify_one();
  return true;
}

// The calling thread's wait on its timer until a message is queued or
// `deadline` (max: none) passes. Lock held on entry and return.
bool SleepOnTimer(Queue& queue, std::unique_lock<std::mutex>& lock, Clock::time_point deadline) {
  while (queue.messages.empty()) {
    if (deadline != Clock::time_point::max() && Clock::now() >= deadline) return false;
    // The timer may still be set for a wake that is no longer wanted, or
    // have fired unread: setting it again forgets both.
    if (queue.firesAt != deadline) queue.SetTimer(deadline);
    queue.sleeping = true;
    lock.unlock();
    uint64_t fired = 0;
    const ssize_t got = ::read(queue.timer, &fired, sizeof fired);
    lock.lock();
    queue.sleeping = false;
    // It fired (a read ends no other way but by a signal): nothing is set.
    // A poster may have set it again just before this thread took the lock;
    // that wake then comes as a spare one, which this loop sleeps through.
    if (got == static_cast<ssize_t>(sizeof fired) && queue.firesAt <= Clock::now()) {
      queue.firesAt = Clock::time_point::max();
    } else if (got < 0 && errno != EINTR) {
      // The timer failed: wait as other threads do from now on.
      ::close(queue.timer);
      queue.timer = -1;
      queue.firesAt = Clock::time_point::max();
      if (deadline == Clock::time_point::max()) {
        queue.cond.wait(lock, [&queue] { return !queue.messages.empty(); });
        return true;
      }
      return queue.cond.wait_until(lock, deadline, [&queue] { return !queue.messages.empty(); });
    }
  }
  return true;
}

}  // namespace

bool PostThreadMessage(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam) {
  return Post(threadId, message, wParam, lParam, Clock::duration::zero());
}

bool PostThreadMessageWithin(DWORD threadId, UINT message, WPARAM wParam, LPARAM lParam, DWORD withinMs) {
  return Post(threadId, message, wParam, lParam, std::chrono::milliseconds(withinMs));
}

bool UseTimerWakes() {
  Queue& queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  if (queue.timer >= 0) return true;
  queue.timer = ::timerfd_create(CLOCK_MONOTONIC, TFD_CLOEXEC);
  return queue.timer >= 0;
}

void EnsureMessageQueue() { CurrentQueue(); }

int GetMessage(ThreadMessage& msg, DWORD ms) {
  Queue& queue = CurrentQueue();
  std::unique_lock<std::mutex> lock(queue.mutex);
  if (queue.timer >= 0) {
    const Clock::time_point deadline = ms == INFINITE ? Clock::time_point::max() : Clock::now() + std::chrono::milliseconds(ms);
    if (!SleepOnTimer(queue, lock, deadline)) return kGetMessageTimeout;
    msg = queue.messages.front();
    queue.messages.pop_front();
    return msg.message == WM_QUIT ? kGetMessageQuit : kGetMessageOk;
  }
  auto ready = [&queue] { return !queue.messages.empty(); };
  if (ms == INFINITE) {
    queue.cond.wait(lock, ready);
  } else if (!queue.cond.wait_for(lock, std::chrono::milliseconds(ms), ready)) {
    return kGetMessageTimeout;
  }
  msg = queue.messages.front();
  queue.messages.pop_front();
  return msg.message == WM_QUIT ? kGetMessageQuit : kGetMessageOk;
}

bool PeekMessage(ThreadMessage& msg, bool remove) {
  Queue& queue = CurrentQueue();
  std::lock_guard<std::mutex> lock(queue.mutex);
  if (queue.messages.empty()) return false;
  msg = queue.messages.front();
  if (remove) queue.messages.pop_front();
  return true;
}

bool CurrentThreadStopRequested() { return t_stop && t_stop->load(std::memory_order_acquire); }

// ---- Thread ----

// Shared by the owner and the running thread, so either may go first.
struct Thread::State {
  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::condition_variable cond;
  bool started = false;
  bool done = false;
  bool detached = false;
  DWORD id = 0;
  std::thread thread;
};

Thread::Thread() : m_state(std::make_shared<State>()) {}

Thread::~Thread() {
  if (!m_state->started || m_state->detached) return;
  if (m_state->id == GetCurrentThreadId()) {
    // The thread deletes its own owner: it cannot wait for itself.
    Detach();
    return;
  }
  RequestStop();
  PostQuit();
  Join(INFINITE);
}

bool Thread::Start(std::function<void()> body) {
  if (!body) return false;
  if (m_state->started) {
    // A finished or given-up thread makes room for a new one; a running one
    // stays the only one.
    if (!m_state->detached) {
      std::lock_guard<std::mutex> lock(m_state->mutex);
      if (!m_state->done) return false;
    }
    if (m_state->thread.joinable()) m_state->thread.join();
    m_state = std::make_shared<State>();
  }
  auto state = m_state;
  state->id = NewThreadId();
  auto queue = std::make_shared<Queue>();
  // Registered before the thread runs, so a message posted right after Start
  // is never lost.
  Register(state->id, queue);
  // Marked started before the body can run, so the body sees itself as started
  // (a Join from inside it must refuse, not report "nothing started").
  state->started = true;
  try {
    state->thread = std::thread([state, queue, body = std::move(body)] {
      t_id = state->id;
      t_queue.id = state->id;
      t_queue.queue = queue;
      t_stop = &state->stop;
      body();
      t_stop = nullptr;
      Unregister(state->id);
      t_queue.queue.reset();
      {
        std::lock_guard<std::mutex> lock(state->mutex);
        state->done = true;
      }
      state->cond.notify_all();
    });
  } catch (const std::system_error&) {
    Unregister(state->id);
    state->id = 0;
    state->started = false;
    return false;
  }
  return true;
}

void Thread::RequestStop() { m_state->stop.store(true, std::memory_order_release); }

bool Thread::StopRequested() const { return m_state->stop.load(std::memory_order_acquire); }

bool Thread::PostMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  if (!m_state->started) return false;
  return PostThreadMessage(m_state->id, message, wParam, lParam);
}

bool Thread::Join(DWORD ms) {
  State& s = *m_state;
  if (!s.started) return true;
  if (s.id == GetCurrentThreadId()) return false;  // would wait for ever
  {
    std::unique_lock<std::mutex> lock(s.mutex);
    // On the windows' thread the wait keeps serving messages sent to windows,
    // which the body may be blocked on.
    if (!WaitServed(s.cond, lock, ms, [&s] { return s.done; })) return false;
  }
  // The body has returned; what remains of the thread is its exit.
  if (s.thread.joinable()) s.thread.join();
  return true;
}

void Thread::Detach() {
  if (m_state->thread.joinable()) m_state->thread.detach();
  if (m_state->started) m_state->detached = true;
}

bool Thread::Running() const {
  std::lock_guard<std::mutex> lock(m_state->mutex);
  return m_state->started && !m_state->done;
}

DWORD Thread::Id() const { return m_state->id; }

}  // namespace plat
