/*
 * Puts bytes into the sound ring and takes them out again, checking the counts returned, both
 * indexes and the bytes themselves. The expected values fix the rules: 12,800 bytes are handed out
 * in whole chunks of 2,560, at most four per Get; a read index of -1 means empty, a write index of
 * -1 means full. The table test walks a single ring, so the order of its rows matters, while the
 * other tests start from fresh rings.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "plugins/taps/AudioOutput.h"

namespace {

using taps::CSoundBuf;

// Bytes 0, 1, 2, ... (mod 251) from `start`: every position of a put is
// recognisable.
std::vector<BYTE> Counting(size_t n, size_t start = 0) {
  std::vector<BYTE> v(n);
  // 2,560 % 251 is 50, so neighbouring chunks start with different bytes; with 256 values each
  // chunk would start alike and a misplaced one would pass.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<BYTE>((start + i) % 251);
  return v;
}

struct RingStep {
  const char* what;
  int putBytes;  // 0: a Get instead
  DWORD gets;    // bytes the Get returns
  int read, write;
};

TEST(SoundBufTest, PutsAndGetsMoveTheIndexesAsWorkedOutByHand) {
  // One ring walked through a table; indexes after each step worked out by hand.
  const RingStep steps[] = {
      {"empty ring yields nothing", 0, 0, -1, 0},
      {"1,000 bytes: read takes the old write index", 1000, 0, 0, 1000},
      {"less than a chunk waits", 0, 0, 0, 1000},
      {"2,000 more", 2000, 0, 0, 3000},
      {"one whole chunk", 0, 2560, 2560, 3000},
      {"9,000 more", 9000, 0, 2560, 12000},
      {"four chunks at most: 9,440 held, 7,680 taken", 0, 7680, 10240, 12000},
      {"3,000 more wrap past 12,800 to 2,200", 3000, 0, 10240, 2200},
      {"a chunk ends exactly at 12,800: read goes to 0", 0, 2560, 0, 2200},
      {"2,200 held: nothing", 0, 0, 0, 2200},
      {"write reaches read: full", 11000, 0, 0, -1},
      {"full ring drops everything", 500, 0, 0, -1},
      {"from a full ring one chunk stays behind", 0, 10240, 10240, 0},
      {"the last chunk empties it", 0, 2560, -1, 0},
  };
  CSoundBuf ring;
  std::vector<BYTE> out(CSoundBuf::kSize);
  for (const RingStep& s : steps) {
    if (s.putBytes) {
      auto bytes = Counting(static_cast<size_t>(s.putBytes));
      // The put of 11,000 finds only 10,600 bytes free, so its last 400 are dropped.
      ring.Put(bytes.data(), static_cast<DWORD>(bytes.size()));
    } else {
      EXPECT_EQ(ring.Get(out.data()), s.gets) << s.what;
    }
    EXPECT_EQ(ring.ReadIndex(), s.read) << s.what;
    EXPECT_EQ(ring.WriteIndex(), s.write) << s.what;
  }
}

TEST(SoundBufTest, BytesComeOutInOrderAcrossTheWrap) {
  CSoundBuf ring;
  std::vector<BYTE> out(CSoundBuf::kSize);
  auto first = Counting(12000);
  ring.Put(first.data(), 12000);
  ASSERT_EQ(ring.Get(out.data()), 10240u);
  // The stream goes on where the first put stopped.
  auto second = Counting(3000, 12000);
  // 800 bytes fill positions 12,000 to 12,799 and 2,200 go on from 0. The next Get joins the 1,760
  // bytes left of the first put to those 800.
  ring.Put(second.data(), 3000);
  ASSERT_EQ(ring.Get(out.data()), 2560u);
  for (size_t i = 0; i < 2560; ++i) ASSERT_EQ(out[i], static_cast<BYTE>((10240 + i) % 251)) << i;
  // The next chunk starts at ring position 0, where the stream's byte 12,800 lies.
  auto third = Counting(1000, 15000);
  ring.Put(third.data(), 1000);
  // 2,200 bytes of the second put and 360 of the third.
  ASSERT_EQ(ring.Get(out.data()), 2560u);
  for (size_t i = 0; i < 2560; ++i) ASSERT_EQ(out[i], static_cast<BYTE>((12800 + i) % 251)) << i;
}

TEST(SoundBufTest, TooMuchForTheRingIsCutAtItsSize) {
  CSoundBuf ring;
  auto bytes = Counting(13000);
  ring.Put(bytes.data(), 13000);
  EXPECT_EQ(ring.ReadIndex(), 0);
  EXPECT_EQ(ring.WriteIndex(), -1);
  std::vector<BYTE> out(CSoundBuf::kSize);
  EXPECT_EQ(ring.Get(out.data()), 10240u);
  EXPECT_EQ(out[10239], static_cast<BYTE>(10239 % 251));
}

TEST(SoundBufTest, DamagedIndexesResetTheRing) {
  struct Case {
    int read, write;
  } cases[] = {{-5, 3}, {0, -7}, {-2, -2}, {20000, 0}, {0, 12800}};
  for (const Case& c : cases) {
    CSoundBuf ring;
    std::vector<BYTE> out(CSoundBuf::kSize);
    ring.SetIndexesForTest(c.read, c.write);
    EXPECT_EQ(ring.Get(out.data()), 0u) << c.read << "," << c.write;
    EXPECT_EQ(ring.ReadIndex(), -1);
    EXPECT_EQ(ring.WriteIndex(), 0);
    // The Get has already repaired the ring, so Put needs the damage set again.
    ring.SetIndexesForTest(c.read, c.write);
    auto bytes = Counting(100);
    ring.Put(bytes.data(), 100);
    EXPECT_EQ(ring.ReadIndex(), 0) << c.read << "," << c.write;
    EXPECT_EQ(ring.WriteIndex(), 100);
  }
}

}  // namespace
