// Putting chunked video frames back together: what is delivered, when, and
// what is dropped, fed with datagrams laid out by hand.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "libs/avdevices/RoomFrameAssembly.h"

namespace {

using Bytes = std::vector<uint8_t>;

// One chunk datagram: 0 u16 0, 2 u8 0, 3 seq, 4 u8 0, 5 key, 6 u16 offset,
// 8 u32 frame length, 12 u16 chunk length, then the chunk.
Bytes Chunk(uint8_t seq, uint8_t key, uint16_t offset, uint32_t frameLength, const Bytes& chunk) {
  Bytes b{0, 0, 0, seq, 0, key, static_cast<uint8_t>(offset), static_cast<uint8_t>(offset >> 8),
          static_cast<uint8_t>(frameLength), static_cast<uint8_t>(frameLength >> 8),
          static_cast<uint8_t>(frameLength >> 16), static_cast<uint8_t>(frameLength >> 24),
          static_cast<uint8_t>(chunk.size()), static_cast<uint8_t>(chunk.size() >> 8)};
  for (uint8_t c : chunk) b.push_back(c);
  return b;
}

Bytes Fill(size_t n, uint8_t seed) {
  Bytes b(n);
  for (size_t i = 0; i < n; ++i) b[i] = static_cast<uint8_t>(seed * 31 + i);
  return b;
}

struct Delivered {
  uint8_t seq;
  uint32_t frameLength;
  Bytes data;
};

class Sink : public IRoomFrameSink {
 public:
  void OnAssembledFrame(uint8_t seq, uint32_t frameLength, const char* data, uint32_t length) override {
    const auto* p = reinterpret_cast<const uint8_t*>(data);
    frames.push_back({seq, frameLength, Bytes(p, p + length)});
  }
  std::vector<int> Sequences() const {
    std::vector<int> out;
    for (const auto& f : frames) out.push_back(f.seq);
    return out;
  }
  std::vector<Delivered> frames;
};

class RoomFrameAssemblyTest : public ::testing::Test {
 protected:
  bool Feed(const Bytes& d) {
    return assembler.AddDatagram(reinterpret_cast<const char*>(d.data()), d.size(), sink);
  }
  // A whole frame of `n` bytes in 800-byte chunks.
  void Frame(uint8_t seq, uint8_t key, size_t n) {
    const Bytes all = Fill(n, seq);
    for (size_t off = 0; off < n; off += 800) {
      const size_t len = std::min<size_t>(800, n - off);
      Feed(Chunk(seq, key, static_cast<uint16_t>(off), static_cast<uint32_t>(n),
                 Bytes(all.begin() + off, all.begin() + off + len)));
    }
  }
  CRoomFrameAssembler assembler;
  Sink sink;
};

TEST_F(RoomFrameAssemblyTest, FirstKeyFrameOneIsDeliveredWhenTheNextStarts) {
  Frame(1, 1, 1700);
  EXPECT_TRUE(sink.frames.empty());
  Frame(2, 0, 300);
  ASSERT_EQ(1u, sink.frames.size());
  EXPECT_EQ(1, sink.frames[0].seq);
  EXPECT_EQ(1700u, sink.frames[0].frameLength);
  EXPECT_EQ(Fill(1700, 1), sink.frames[0].data);
}

TEST_F(RoomFrameAssemblyTest, SequencesAfterAFreshStart) {
  // Previous frame of a fresh assembler is 0: a first frame numbered 2 or 252
  // follows a gap; the key frame after it starts delivery.
  struct Case {
    std::vector<int> sequences;
    std::vector<int> delivered;
  };
  const std::vector<Case> cases = {
      {{1, 2, 3}, {1, 2}},
      {{2, 3, 4}, {}},  // no key frame after the gap
      {{252, 253, 254, 255, 0, 1, 2}, {253, 254, 255, 0, 1}},
  };
  for (const Case& c : cases) {
    CRoomFrameAssembler fresh;
    Sink s;
    for (int seq : c.sequences) {
      const bool key = seq == c.sequences[0] || seq == 253 || seq == 1;
      const Bytes d = Chunk(static_cast<uint8_t>(seq), key ? 1 : 0, 0, 100, Fill(100, static_cast<uint8_t>(seq)));
      fresh.AddDatagram(reinterpret_cast<const char*>(d.data()), d.size(), s);
    }
    EXPECT_EQ(c.delivered, s.Sequences()) << "from " << c.sequences[0];
  }
}

TEST_F(RoomFrameAssemblyTest, LostChunkStopsDeliveryUntilAKeyChunkStartsACompleteFrame) {
  Frame(1, 1, 300);
  const Bytes two = Fill(1600, 2);
  Feed(Chunk(2, 0, 0, 1600, Bytes(two.begin(), two.begin() + 800)));  // second chunk lost
  Frame(3, 0, 300);
  Frame(4, 0, 300);
  Frame(5, 1, 300);
  Frame(6, 0, 300);
  Frame(7, 0, 300);
  EXPECT_EQ((std::vector<int>{1, 5, 6}), sink.Sequences());
}

TEST_F(RoomFrameAssemblyTest, ChunksOutOfOrderWithinAFrameAssemble) {
  Frame(1, 1, 100);
  const Bytes all = Fill(2000, 9);
  Feed(Chunk(2, 0, 1600, 2000, Bytes(all.begin() + 1600, all.end())));
  Feed(Chunk(2, 0, 0, 2000, Bytes(all.begin(), all.begin() + 800)));
  Feed(Chunk(2, 0, 800, 2000, Bytes(all.begin() + 800, all.begin() + 1600)));
  Frame(3, 0, 100);
  ASSERT_EQ(2u, sink.frames.size());
  EXPECT_EQ(all, sink.frames[1].data);
}

TEST_F(RoomFrameAssemblyTest, FrameLengthLimit) {
  Frame(1, 1, 100);
  Frame(2, 0, 100);
  // A new frame's chunk claiming 304,128 bytes changes nothing.
  Feed(Chunk(3, 1, 0, 304128, Fill(800, 3)));
  EXPECT_EQ((std::vector<int>{1}), sink.Sequences());
  EXPECT_EQ(2, assembler.CurrentSequence());
  // 304,127 starts a frame and so delivers the one before.
  Feed(Chunk(3, 1, 0, 304127, Fill(800, 3)));
  EXPECT_EQ((std::vector<int>{1, 2}), sink.Sequences());
  EXPECT_EQ(3, assembler.CurrentSequence());
}

TEST_F(RoomFrameAssemblyTest, FramesTooLongToAssembleAreLostUntilTheNextKeyFrame) {
  Frame(1, 1, 100);
  Frame(2, 1, 65536);  // complete, but offsets wrapped
  Frame(3, 0, 100);
  Frame(4, 0, 100);
  Frame(5, 1, 65535);  // the largest that fits
  Frame(6, 0, 100);
  EXPECT_EQ((std::vector<int>{1, 5}), sink.Sequences());
  EXPECT_EQ(Fill(65535, 5), sink.frames[1].data);
}

TEST_F(RoomFrameAssemblyTest, ChunkBeyondTheFrameLengthIsDropped) {
  Frame(1, 1, 100);
  Feed(Chunk(2, 0, 0, 900, Fill(800, 2)));
  Feed(Chunk(2, 0, 800, 900, Fill(200, 2)));  // 1000 > 900
  EXPECT_EQ(800u, assembler.BytesReceived());
  Frame(3, 0, 100);
  EXPECT_EQ((std::vector<int>{1}), sink.Sequences());
}

TEST_F(RoomFrameAssemblyTest, MalformedDatagramsAreDroppedWithoutReadingPastThem) {
  Frame(1, 1, 100);
  const Bytes good = Chunk(2, 1, 0, 100, Fill(100, 2));
  std::vector<Bytes> bad = {
      Bytes(good.begin(), good.begin() + 13),  // shorter than the head
      Chunk(2, 1, 0, 900, Fill(801, 2)),       // chunk above 800
      Chunk(2, 1, 0, 100, Bytes{}),            // empty chunk
  };
  Bytes cut = good;
  cut.resize(good.size() - 1);  // chunk length beyond the datagram
  bad.push_back(cut);
  for (const Bytes& d : bad) {
    // Exact-size heap copies, so ASan sees any read past the end.
    std::unique_ptr<char[]> copy(new char[d.size()]);
    std::copy(d.begin(), d.end(), copy.get());
    EXPECT_FALSE(assembler.AddDatagram(copy.get(), d.size(), sink));
  }
  EXPECT_EQ(1, assembler.CurrentSequence());
  EXPECT_TRUE(sink.frames.empty());
}

TEST_F(RoomFrameAssemblyTest, HighestOffsetWithAFullChunkStaysInTheBuffer) {
  Frame(1, 1, 100);
  Feed(Chunk(2, 1, 65535, 200000, Fill(800, 7)));
  EXPECT_EQ(800u, assembler.BytesReceived());
}

}  // namespace

// A one-to-one call's assembler: no key-frame gate, and the chunk checks on.
class CallFrameAssemblyTest : public RoomFrameAssemblyTest {
 protected:
  void SetUp() override {
    assembler.SetKeyFrameGate(false);
    assembler.SetChunkChecks(true);
  }
};

TEST_F(CallFrameAssemblyTest, EveryCompleteFrameIsHandedOnKeyOrNot) {
  Frame(1, 0, 900);
  Frame(2, 0, 100);
  Feed(Chunk(3, 0, 0, 900, Fill(800, 3)));  // frame 3 never completes
  Frame(4, 0, 50);
  Frame(5, 0, 10);
  EXPECT_EQ(sink.Sequences(), std::vector<int>({1, 2, 4}));
  EXPECT_EQ(sink.frames[0].data, Fill(900, 1));
}

TEST_F(CallFrameAssemblyTest, ARepeatedOffsetOrAnotherFrameLengthIsNotCounted) {
  const Bytes all = Fill(1601, 1);
  const Bytes first(all.begin(), all.begin() + 800), last(all.begin() + 1600, all.end());
  EXPECT_TRUE(Feed(Chunk(1, 0, 0, 1601, first)));
  Feed(Chunk(1, 0, 0, 1601, first));               // 1,600 bytes counted without the mend
  Feed(Chunk(1, 0, 800, 2000, Fill(800, 9)));      // another frame length
  Feed(Chunk(1, 0, 1600, 1601, last));
  EXPECT_EQ(assembler.BytesReceived(), 801u);
  Frame(2, 0, 10);
  Frame(3, 0, 10);
  EXPECT_EQ(sink.Sequences(), std::vector<int>({2}));
}

TEST_F(CallFrameAssemblyTest, AFrameTooLongToAssembleIsNeverHandedOn) {
  Frame(1, 1, 66000);
  Frame(2, 0, 10);
  Frame(3, 0, 10);
  EXPECT_EQ(sink.Sequences(), std::vector<int>({2}));
}
