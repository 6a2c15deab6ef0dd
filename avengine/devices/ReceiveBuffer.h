// What the two receive frame buffers (CILBCBuffer for audio, CXVIDBuffer for
// video) share: the thread message that carries a received packet to their
// notify thread, the test seam that builds a buffer without that thread, and
// the bookkeeping of their frame slots.
//
// The slot set lives on the buffer's notify thread (or, for a buffer built
// without it, on the test's thread) and takes no lock.
#pragma once

#include <cstdint>
#include <deque>
#include <map>

#include "platform/wintypes.h"

namespace mevo {

// wParam = packet length, lParam = the pooled block holding the packet.
constexpr UINT kMsgReceivedPacket = 1123;

// Builds a receive frame buffer (and a pack buffer's) without starting the
// notify thread: the caller runs AddPacket, GetFrame and OnTick in its place.
// Post then finds no thread to hand packets to and drops them.
struct NoNotifyThread {};

// Slots of N frames, each either free (in the queue), pending (missing
// fragments), complete (ready to play) or, briefly, none of these: a frame
// that completes under a number already complete leaves its slot out, and
// FindFreeSlot takes such slots back. Slot needs Clear().
template <class Slot, int N>
class CFrameSlotSet {
 public:
  using Map = std::map<uint32_t, int>;

  CFrameSlotSet() {
    for (int i = 0; i < N; ++i) m_free.push_back(i);
  }

  Slot& operator[](int index) { return m_slots[index]; }
  Map& Pending() { return m_pending; }
  Map& Complete() { return m_complete; }
  std::deque<int>& FreeQueue() { return m_free; }

  // The slot for a frame not yet pending, in the order of preference: a free
  // slot; the oldest complete frame's when `completeLimit` frames are
  // complete; the oldest pending frame's; a slot that FindFreeSlot finds. The
  // slot is recorded as pending under `number`. -1 when there is none.
  int SlotForNewFrame(uint32_t number, size_t completeLimit) {
    int index = -1;
    if (!m_free.empty()) {
      index = m_free.front();
      m_free.pop_front();
    } else if (m_complete.size() >= completeLimit) {
      index = m_complete.begin()->second;
      m_complete.erase(m_complete.begin());
      m_slots[index].Clear();
    } else if (!m_pending.empty()) {
      index = m_pending.begin()->second;
      m_pending.erase(m_pending.begin());
      m_slots[index].Clear();
    } else {
      index = FindFreeSlot();
    }
    if (index >= 0) m_pending[number] = index;
    return index;
  }

  // Rebuilds the free queue from every slot that holds no complete frame
  // (clearing each) and takes its front; -1 when every slot is complete.
  int FindFreeSlot() {
    m_free.clear();
    for (int i = 0; i < N; ++i) {
      bool complete = false;
      for (const auto& entry : m_complete) {
        if (entry.second == i) {
          complete = true;
          break;
        }
      }
      if (complete) continue;
      m_slots[i].Clear();
      m_free.push_back(i);
    }
    if (m_free.empty()) return -1;
    const int index = m_free.front();
    m_free.pop_front();
    return index;
  }

  // A pending frame that is now whole moves to the complete map (where an
  // entry under the same number stays as it is).
  void MarkComplete(uint32_t number) {
    const auto it = m_pending.find(number);
    if (it == m_pending.end()) return;
    const int index = it->second;
    m_pending.erase(it);
    m_complete.emplace(number, index);
  }

  // Played or discarded: the slot is cleared and queued as free.
  void ReleaseComplete(Map::iterator it) {
    m_slots[it->second].Clear();
    m_free.push_back(it->second);
    m_complete.erase(it);
  }

  void Reset() {
    m_pending.clear();
    m_complete.clear();
    m_free.clear();
  }

 private:
  Slot m_slots[N];
  Map m_pending;
  Map m_complete;
  std::deque<int> m_free;
};

}  // namespace mevo
