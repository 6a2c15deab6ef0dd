// Turns the 16-bit sequence number of received frames into a 32-bit number
// that keeps rising across the wrap, telling frames apart by their timestamps:
// a later timestamp is a newer frame, an earlier one an older frame, the same
// one another fragment of the last frame.
//
// The cycle counts 65535 numbers, not 65536: the senders' peers count that
// way, so both ends must. In a steady stream the number rises by one per
// frame; at a wrap it jumps ahead, which the play-out treats as a gap (and at
// the very first wrap one number is skipped, which audio fills with one zero
// frame).
//
// One per receive frame buffer, used only on its notify thread.
#pragma once

#include <cstdint>

namespace mevo {

class CSequenceExtender {
 public:
  static constexpr uint32_t kCycle = 65535;

  uint32_t Extend(uint16_t sequence, uint32_t timestamp);

  uint32_t Cycle() const { return m_cycle; }
  uint32_t LastNumber() const { return m_lastNumber; }
  uint32_t LastTimestamp() const { return m_lastTimestamp; }

 private:
  uint32_t m_cycle = 0;
  uint32_t m_lastNumber = 0;
  uint32_t m_lastTimestamp = 0;
};

}  // namespace mevo
