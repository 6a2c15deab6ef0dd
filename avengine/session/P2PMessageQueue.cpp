/*
 * Holds messages in two stores under one lock: a first-in, first-out deque of those ready to run
 * and a heap of delayed ones. Get moves what has fallen due from the heap to the end of the deque,
 * then hands out the front. DelayToNext tells the worker how long it may sleep, and the waker cuts
 * that sleep short when the contents change.
 */
#include "avengine/session/P2PMessageQueue.h"

#include <algorithm>

#include "platform/core/Tick.h"

namespace mevo {

namespace {

// Whether `due` has come at `now`, across the wrap of the tick.
bool IsDue(DWORD due, DWORD now) { return static_cast<int32_t>(now - due) >= 0; }

}  // namespace

P2PMessageQueue::~P2PMessageQueue() {
  for (Message& m : m_immediate) delete m.data;
  for (Delayed& d : m_delayed) delete d.message.data;
}

// The std heap functions keep the greatest element in front, so ordering by "later" puts the
// earliest message there. The signed difference holds across the wrap: due 5 against due
// 0xFFFFFFFB gives 10, so 5 is the later one.
bool P2PMessageQueue::Later(const Delayed& a, const Delayed& b) {
  const auto diff = static_cast<int32_t>(a.due - b.due);
  if (diff != 0) return diff > 0;
  return a.order > b.order;
}

bool P2PMessageQueue::Matches(const Message& m, talk_base::MessageHandler* handler, uint32_t id) {
  return (!handler || m.handler == handler) && (id == kAnyMessageId || m.id == id);
}

void P2PMessageQueue::Post(talk_base::MessageHandler* handler, uint32_t id, talk_base::MessageData* data) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_immediate.push_back(Message{handler, id, data});
  }
  m_waker.Signal();
}

// A delay above 0x80000000 ms would count as due at once in IsDue's signed test.
void P2PMessageQueue::PostDelayed(uint32_t delayMs, talk_base::MessageHandler* handler, uint32_t id,
                                  talk_base::MessageData* data) {
  {
    std::lock_guard<std::mutex> lock(m_lock);
    m_delayed.push_back(Delayed{GetTickCount() + delayMs, m_posted++, Message{handler, id, data}});
    std::push_heap(m_delayed.begin(), m_delayed.end(), Later);
  }
  m_waker.Signal();
}

// The caller must hold m_lock.
void P2PMessageQueue::TakeDue(DWORD now) {
  while (!m_delayed.empty() && IsDue(m_delayed.front().due, now)) {
    std::pop_heap(m_delayed.begin(), m_delayed.end(), Later);
    m_immediate.push_back(m_delayed.back().message);
    m_delayed.pop_back();
  }
}

bool P2PMessageQueue::Get(Message* out) {
  std::lock_guard<std::mutex> lock(m_lock);
  TakeDue(GetTickCount());
  if (m_immediate.empty()) return false;
  *out = m_immediate.front();
  m_immediate.pop_front();
  return true;
}

void P2PMessageQueue::Clear(talk_base::MessageHandler* handler, uint32_t id) {
  {
    // Data is destroyed with the lock held, so a MessageData destructor must not call the queue.
    std::lock_guard<std::mutex> lock(m_lock);
    std::deque<Message> kept;
    for (Message& m : m_immediate) {
      if (Matches(m, handler, id)) delete m.data;
      else kept.push_back(m);
    }
    m_immediate.swap(kept);
    std::vector<Delayed> keptDelayed;
    for (Delayed& d : m_delayed) {
      if (Matches(d.message, handler, id)) delete d.message.data;
      else keptDelayed.push_back(d);
    }
    m_delayed.swap(keptDelayed);
    // Filtering can break the heap order that TakeDue and DelayToNext rely on.
    std::make_heap(m_delayed.begin(), m_delayed.end(), Later);
  }
  m_waker.Signal();
}

DWORD P2PMessageQueue::DelayToNext() {
  std::lock_guard<std::mutex> lock(m_lock);
  if (!m_immediate.empty()) return 0;
  if (m_delayed.empty()) return INFINITE;
  const DWORD now = GetTickCount();
  const DWORD due = m_delayed.front().due;
  if (IsDue(due, now)) return 0;
  return due - now;
}

size_t P2PMessageQueue::Size() {
  std::lock_guard<std::mutex> lock(m_lock);
  return m_immediate.size() + m_delayed.size();
}

}  // namespace mevo
