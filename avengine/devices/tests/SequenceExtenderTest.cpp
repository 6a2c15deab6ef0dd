#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "avengine/devices/SequenceExtender.h"

namespace mevo {
namespace {

struct Step {
  uint16_t sequence;
  uint32_t timestamp;
  uint32_t expected;
};

struct Case {
  const char* what;
  std::vector<Step> steps;
};

// Each run starts from a fresh extender. The numbers were worked out by hand
// from the cycle of 65535.
const Case kCases[] = {
    {"steady run rises by one", {{1, 10, 1}, {2, 40, 2}, {3, 70, 3}, {4, 100, 4}}},
    // 65535 then 0: the first wrap jumps to two cycles ahead, and the next
    // frame leaves out one number.
    {"wrap",
     {{65534, 10, 65534}, {65535, 20, 65535}, {0, 30, 131070}, {1, 40, 131072}, {2, 50, 131073}}},
    // An older frame keeps its place below the newest; the newest stays.
    {"older frame", {{1, 10, 1}, {2, 20, 2}, {3, 30, 3}, {2, 20, 2}, {4, 40, 4}}},
    // An older timestamp with a higher sequence lands just below the newest.
    {"older frame numbered above the newest", {{5, 50, 5}, {6, 45, 4}, {6, 60, 6}}},
    {"older frame across the wrap", {{65535, 20, 65535}, {0, 30, 131070}, {1, 40, 131072}, {65535, 25, 131071}}},
    // The same timestamp is another fragment of the same frame.
    {"second fragment of the same frame", {{7, 70, 7}, {7, 70, 7}, {8, 80, 8}, {9, 80, 8}}},
    {"first frame at timestamp 0", {{5, 0, 5}, {6, 0, 5}, {6, 10, 6}}},
    // A sequence number repeated with a newer timestamp counts as the next cycle.
    {"repeated sequence, newer timestamp", {{3, 30, 3}, {3, 40, 65538}, {4, 50, 65540}}},
};

TEST(SequenceExtender, Table) {
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.what);
    CSequenceExtender ext;
    for (size_t i = 0; i < c.steps.size(); ++i) {
      const Step& s = c.steps[i];
      EXPECT_EQ(ext.Extend(s.sequence, s.timestamp), s.expected) << "step " << i;
    }
  }
}

// A long stream through two wraps: the number only rises, by one per frame
// except at the wraps.
TEST(SequenceExtender, LongStreamKeepsRising) {
  CSequenceExtender ext;
  uint32_t last = 0;
  uint32_t jumps = 0;
  for (uint32_t frame = 1; frame <= 3 * 65536; ++frame) {
    const uint32_t n = ext.Extend(static_cast<uint16_t>(frame), frame * 30);
    ASSERT_GT(n, last) << "frame " << frame;
    if (n != last + 1) ++jumps;
    last = n;
  }
  // The jump at each wrap, and the one number left out after the first.
  EXPECT_EQ(jumps, 4u);
}

}  // namespace
}  // namespace mevo
