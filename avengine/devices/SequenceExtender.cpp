#include "avengine/devices/SequenceExtender.h"

namespace mevo {

// All arithmetic is unsigned 32-bit, as the peers compute it.
uint32_t CSequenceExtender::Extend(uint16_t sequence, uint32_t timestamp) {
  uint32_t candidate = m_cycle * kCycle + sequence + (m_cycle != 0 ? 1 : 0);

  if (timestamp > m_lastTimestamp) {
    // A newer frame: never numbered at or below the last one.
    if (candidate <= m_lastNumber) {
      const uint32_t c1 = m_lastNumber / kCycle;
      const uint32_t c2 = candidate / kCycle;
      candidate += (c1 - c2) * kCycle;
      m_cycle = c1;
      if (candidate <= m_lastNumber) {
        candidate += kCycle;
        m_cycle = c1 + 1;
      }
    }
    m_lastNumber = candidate;
    m_lastTimestamp = timestamp;
    return candidate;
  }

  if (timestamp < m_lastTimestamp) {
    // An older frame: placed at or below the last number; the last number
    // and timestamp stay.
    if (candidate < m_lastNumber) return candidate;
    const uint32_t c1 = m_lastNumber / kCycle;
    const uint32_t c2 = candidate / kCycle;
    m_cycle = c1;
    candidate += (c1 - c2) * kCycle;
    if (candidate < m_lastNumber) return candidate;
    return candidate >= kCycle ? candidate - kCycle : m_lastNumber - 1;
  }

  // Another fragment of the last frame.
  if (m_lastNumber == 0) {
    m_lastNumber = candidate;
    m_lastTimestamp = timestamp;
  }
  return m_lastNumber;
}

}  // namespace mevo
