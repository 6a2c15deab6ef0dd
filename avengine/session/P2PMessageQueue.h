// The work queue of the P2P worker: messages posted by sessions,
// connections, ports and STUN transactions, at once or after a delay, from
// the worker itself and from the threads that call the session manager. The
// worker takes one due message at a time with Get and calls its handler
// outside the lock, so a handler may post or clear, its own messages too.
//
// Post, PostDelayed and Clear signal the queue's waker, so the worker can
// block in its socket wait (up to DelayToNext) instead of polling. Due ticks
// are compared wrap-safe: a message is due once (int32)(now − due) >= 0, so
// a delay that runs across the wrap of the millisecond tick still waits.
//
// Any thread may post or clear; Get is called by the worker only. The
// session manager owns the queue; handlers clear their messages before they
// are destroyed. Messages still queued when the queue goes have their data
// destroyed.
#pragma once

#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "avengine/session/MessageHandler.h"
#include "platform/net/Net.h"
#include "platform/wintypes.h"

namespace mevo {

// Clear's id that matches every id.
constexpr uint32_t kAnyMessageId = 0xFFFFFFFFu;

class P2PMessageQueue {
 public:
  P2PMessageQueue() = default;
  virtual ~P2PMessageQueue();
  P2PMessageQueue(const P2PMessageQueue&) = delete;
  P2PMessageQueue& operator=(const P2PMessageQueue&) = delete;

  void Post(talk_base::MessageHandler* handler, uint32_t id, talk_base::MessageData* data = nullptr);
  // Due `delayMs` after the current tick; 0 is due at once, behind what is
  // already due.
  void PostDelayed(uint32_t delayMs, talk_base::MessageHandler* handler, uint32_t id,
                   talk_base::MessageData* data = nullptr);
  // Hands out the first due message (its data now belongs to the caller);
  // false at once when none is due.
  virtual bool Get(Message* out);
  // Discards every message of `handler` (null: any handler) with `id`
  // (kAnyMessageId: any id), destroying its data; the others keep their
  // order and due ticks.
  void Clear(talk_base::MessageHandler* handler, uint32_t id = kAnyMessageId);

  // Milliseconds until the earliest message is due: 0 when one is due now,
  // INFINITE when the queue is empty.
  DWORD DelayToNext();

  // Signalled by every Post, PostDelayed and Clear.
  plat::net::Waker& Waker() { return m_waker; }

  size_t Size();

 private:
  struct Delayed {
    DWORD due;
    uint64_t order;  // posting order, so that equal due ticks keep it
    Message message;
  };
  // The heap's order: the message due later, or posted later, sinks.
  static bool Later(const Delayed& a, const Delayed& b);
  static bool Matches(const Message& m, talk_base::MessageHandler* handler, uint32_t id);
  // Moves every delayed message due at `now` to the immediate ones.
  void TakeDue(DWORD now);

  std::mutex m_lock;
  std::deque<Message> m_immediate;
  std::vector<Delayed> m_delayed;  // a heap by Later
  uint64_t m_posted = 0;
  plat::net::Waker m_waker;
};

}  // namespace mevo
