/*
 * Checks AudioRing's position bookkeeping and its data. A table of sequences first fills and
 * drains a fresh ring in 1280-byte frames, then checks the return value and both positions after
 * each further step, as every step starts from the state the last one left. A separate test checks
 * the bytes that come back across the end of the buffer.
 */
#include "libs/avdevices/AudioRing.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Step {
  char op;  // 'w' write, 'r' read
  int bytes;
  int result;  // the frame counter after a write, the bytes read
  // Is -1 once the ring is empty; the next write sets it to where that write began.
  int readPos;
  // Is -1 while the ring is full; the next read reopens it at the old read position. With 14
  // writes and 1 read, 2560 bytes are free, so a 3000-byte write is cut to 2560 and ends at the
  // read position, 1280.
  int writePos;
};

struct Sequence {
  const char* name;
  int fillWrites;  // writes of 1,280 bytes first
  int fillReads;   // then reads of 1,280 bytes
  std::vector<Step> steps;
};

// Positions worked out by hand from the ring's rules (19,200 bytes).
const Sequence kSequences[] = {
    {"sixteen writes leave fifteen frames",
     14,
     0,
     {{'w', 1280, 15, 0, -1}, {'w', 1280, 15, 0, -1}, {'r', 19200, 0, 0, -1}, {'r', 1280, 1280, 1280, 0}}},
    {"a read beyond what is held gives nothing",
     0,
     0,
     {{'w', 1280, 1, 0, 1280}, {'r', 2560, 0, 0, 1280}, {'r', 1280, 1280, -1, 1280}, {'r', 1, 0, -1, 1280}}},
    {"a part frame is counted but cannot be read as a frame",
     0,
     0,
     {{'w', 1000, 1, 0, 1000}, {'r', 1280, 0, 0, 1000}, {'r', 1000, 1000, -1, 1000}}},
    {"a write reaching the end wraps the write position to 0",
     14,
     3,
     {{'w', 1280, 12, 3840, 0}, {'w', 2000, 13, 3840, 2000}, {'w', 2000, 14, 3840, -1}, {'r', 1280, 1280, 5120, 3840}}},
    {"an emptied ring wraps a write around the end",
     14,
     14,
     {{'w', 2560, 1, 17920, 1280}, {'r', 2560, 2560, -1, 1280}, {'w', 640, 1, 1280, 1920}}},
    {"a write longer than the room behind the read position is cut",
     14,
     1,
     {{'w', 3000, 14, 1280, -1}, {'r', 1280, 1280, 2560, 1280}}},
};

TEST(AudioRingTest, WritesAndReadsFollowThePositionsWorkedOutByHand) {
  for (const Sequence& seq : kSequences) {
    SCOPED_TRACE(seq.name);
    AudioRing ring;
    std::vector<char> frame(1280, 7);
    for (int i = 0; i < seq.fillWrites; ++i) ring.Write(frame.data(), 1280);
    // Holds the table's largest read, since Read clears the buffer even when it returns 0.
    std::vector<char> out(19200);
    for (int i = 0; i < seq.fillReads; ++i) ASSERT_EQ(ring.Read(out.data(), 1280), 1280);
    int n = 0;
    for (const Step& step : seq.steps) {
      SCOPED_TRACE(n++);
      std::vector<char> data(static_cast<size_t>(step.bytes), 3);
      const int got = step.op == 'w' ? ring.Write(data.data(), step.bytes) : ring.Read(out.data(), step.bytes);
      EXPECT_EQ(got, step.result);
      EXPECT_EQ(ring.ReadPos(), step.readPos);
      EXPECT_EQ(ring.WritePos(), step.writePos);
    }
  }
}

TEST(AudioRingTest, AWrappedFrameComesBackWhole) {
  AudioRing ring;
  std::vector<char> frame(1280, 0);
  std::vector<char> out(2560);
  // Moves both positions to 17920, 1280 bytes before the end, so the 2560-byte write below splits
  // into two halves.
  for (int i = 0; i < 14; ++i) ring.Write(frame.data(), 1280);
  for (int i = 0; i < 14; ++i) ring.Read(out.data(), 1280);
  std::vector<char> wrapped(2560);
  for (size_t i = 0; i < wrapped.size(); ++i) wrapped[i] = static_cast<char>(i * 7 + 1);
  ring.Write(wrapped.data(), 2560);
  ASSERT_EQ(ring.Read(out.data(), 2560), 2560);
  EXPECT_EQ(out, wrapped);
  EXPECT_EQ(ring.Frames(), 0);
  // The reader's buffer is cleared even when nothing can be read.
  EXPECT_EQ(ring.Read(out.data(), 100), 0);
  // The successful read left 1 here, so a 0 can only come from the failed one.
  EXPECT_EQ(out[0], 0);
}

}  // namespace
