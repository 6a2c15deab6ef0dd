// Sequence parameter sets built bit by bit here, following the H.264 syntax,
// so the size reader is checked against the standard rather than itself.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "platform/media/H264Sps.h"

namespace {

using plat::media::ReadSpsSize;
using plat::media::SpsSizesFit;

// Bits are kept one per int in the order written. Nal packs a padded copy into bytes, so calling
// it leaves the writer as it was.
class BitWriter {
 public:
  // Writes the low n bits of v, highest first. With n of 0 it writes nothing, which Ue needs for
  // the value 0.
  void Bits(int n, uint64_t v) {
    for (int i = n - 1; i >= 0; --i) m_bits.push_back((v >> i) & 1);
  }
  // Unsigned Exp-Golomb code: as many zeros as v + 1 has bits after its leading one, then v + 1
  // itself. For v = 5, v + 1 is 110 in binary, len ends at 2 and the output is 00110; v = 0 gives
  // the single bit 1.
  void Ue(uint64_t v) {
    const uint64_t code = v + 1;
    int len = 0;
    while ((code >> len) > 1) ++len;
    Bits(len, 0);
    Bits(len + 1, code);
  }
  // Signed values are folded onto unsigned ones: 1 becomes 1, -1 becomes 2, 5 becomes 9, -3
  // becomes 6, and 0 stays 0.
  void Se(int64_t v) { Ue(v > 0 ? 2 * static_cast<uint64_t>(v) - 1 : static_cast<uint64_t>(-2 * v)); }
  // The NAL unit: header byte, payload with its stop bit, emulation prevention.
  std::vector<uint8_t> Nal(uint8_t header, bool stop = true) const {
    std::vector<int> bits = m_bits;
    if (stop) bits.push_back(1);
    while (bits.size() % 8) bits.push_back(0);
    std::vector<uint8_t> out{header};
    int zeros = 0;
    for (size_t i = 0; i < bits.size(); i += 8) {
      uint8_t b = 0;
      for (int k = 0; k < 8; ++k) b = static_cast<uint8_t>(b << 1 | bits[i + k]);
      // After two zero bytes a payload byte of 0 to 3 could pass for a start code or an escape, so
      // a 3 goes in between: 00 00 01 leaves as 00 00 03 01. The count restarts because the 3
      // breaks the run.
      if (zeros >= 2 && b <= 3) {
        out.push_back(3);
        zeros = 0;
      }
      out.push_back(b);
      zeros = b == 0 ? zeros + 1 : 0;
    }
    return out;
  }

 private:
  std::vector<int> m_bits;
};

// The defaults describe a baseline set of 1280 x 960: 80 and 60 macroblocks of 16 pixels. Tests
// name just the members they change, and designated initializers must keep the order of
// declaration here.
struct SpsFields {
  int profile = 66;
  bool scaling = false;     // high profiles: a scaling matrix with two lists
  int pocType = 2;
  uint64_t refFrames = 1;
  int widthMbs = 80;
  int heightUnits = 60;
  bool frameMbsOnly = true;
  int cycle = 0;            // poc type 1: offsets in the cycle
};

std::vector<uint8_t> BuildSps(const SpsFields& f) {
  BitWriter w;
  w.Bits(8, f.profile);
  w.Bits(8, 0xC0);  // constraint flags
  w.Bits(8, 30);    // level
  w.Ue(0);          // id
  // Only profile 100 gets these extra fields; a set built with another profile number has the
  // baseline layout.
  if (f.profile == 100) {
    w.Ue(1);    // 4:2:0
    w.Ue(0);    // luma depth - 8
    w.Ue(0);    // chroma depth - 8
    w.Bits(1, 0);
    w.Bits(1, f.scaling);
    if (f.scaling) {
      for (int i = 0; i < 8; ++i) {
        const bool present = i == 0 || i == 6;
        w.Bits(1, present);
        if (present) {
          const int size = i < 6 ? 16 : 64;
          // A reader stops taking deltas once the next scale becomes 0. Starting from 8, the first
          // delta makes it 16 and the later ones move it between 16 and 17, so all 16 or 64 codes
          // must be read to stay in step.
          for (int j = 0; j < size; ++j) w.Se(j == 0 ? 8 : (j % 3) - 1);  // next never 0
        }
      }
    }
  }
  w.Ue(0);  // log2 of the frame number's range - 4
  w.Ue(f.pocType);
  if (f.pocType == 0) w.Ue(2);
  if (f.pocType == 1) {
    w.Bits(1, 0);
    w.Se(-3);
    w.Se(5);
    w.Ue(f.cycle);
    // A cycle of 5 gives the offsets -2 to 2, so negative, zero and positive codes all have to be
    // skipped correctly.
    for (int i = 0; i < f.cycle; ++i) w.Se(i - 2);
  }
  w.Ue(f.refFrames);
  w.Bits(1, 0);
  // Sizes are stored less one, in macroblocks. With frameMbsOnly false a height unit covers two
  // rows of macroblocks, so 15 units mean 15 * 32 = 480 lines.
  w.Ue(f.widthMbs - 1);
  w.Ue(f.heightUnits - 1);
  w.Bits(1, f.frameMbsOnly);
  if (!f.frameMbsOnly) w.Bits(1, 0);
  w.Bits(1, 1);  // direct 8x8 inference
  w.Bits(1, 0);  // no cropping
  w.Bits(1, 0);  // no VUI
  return w.Nal(0x67);
}

TEST(H264SpsTest, SizesOfHandBuiltSets) {
  const struct {
    const char* what;
    SpsFields fields;
    int width, height;
  } cases[] = {
      {"baseline 1280 x 960", {}, 1280, 960},
      {"baseline 176 x 144", {.widthMbs = 11, .heightUnits = 9}, 176, 144},
      {"high with scaling lists", {.profile = 100, .scaling = true, .widthMbs = 20, .heightUnits = 15}, 320, 240},
      {"high without", {.profile = 100, .widthMbs = 22, .heightUnits = 18}, 352, 288},
      {"poc type 0", {.pocType = 0, .widthMbs = 40, .heightUnits = 30}, 640, 480},
      {"poc type 1 with a cycle", {.pocType = 1, .widthMbs = 10, .heightUnits = 8, .cycle = 5}, 160, 128},
      {"fields", {.widthMbs = 40, .heightUnits = 15, .frameMbsOnly = false}, 640, 480},
      // A huge reference count: runs of zero bytes that need escaping.
      {"escaped", {.refFrames = (1ull << 26) + 5, .widthMbs = 81, .heightUnits = 60}, 1296, 960},
      {"very large", {.widthMbs = 4000, .heightUnits = 3000}, 64000, 48000},
  };
  // The reader only reports sizes: even 64000 x 48000 is read successfully, and applying a limit
  // is left to SpsSizesFit.
  for (const auto& c : cases) {
    const std::vector<uint8_t> sps = BuildSps(c.fields);
    int w = 0, h = 0;
    ASSERT_TRUE(ReadSpsSize(sps.data(), sps.size(), w, h)) << c.what;
    EXPECT_EQ(w, c.width) << c.what;
    EXPECT_EQ(h, c.height) << c.what;
  }
  // The escaped set does hold an emulation-prevention byte.
  const std::vector<uint8_t> escaped = BuildSps({.refFrames = (1ull << 26) + 5});
  bool found = false;
  // Nal escapes a payload byte of 3 as well, so 00 00 03 in its output can only come from an
  // inserted byte.
  for (size_t i = 2; i < escaped.size(); ++i) found |= escaped[i - 2] == 0 && escaped[i - 1] == 0 && escaped[i] == 3;
  EXPECT_TRUE(found);
}

TEST(H264SpsTest, UnreadableSetsAreNotSizes) {
  // This set is nine bytes long and its width code starts in the sixth, so even the longest cut
  // below, six bytes, ends inside the width.
  const std::vector<uint8_t> good = BuildSps({});
  int w, h;
  // Cut anywhere before the size is complete.
  for (size_t cut = 1; cut < 7; ++cut) EXPECT_FALSE(ReadSpsSize(good.data(), cut, w, h)) << cut;
  std::vector<uint8_t> pps = good;
  pps[0] = 0x68;
  EXPECT_FALSE(ReadSpsSize(pps.data(), pps.size(), w, h));
  const std::vector<uint8_t> doubtful = BuildSps({.profile = 144});
  EXPECT_FALSE(ReadSpsSize(doubtful.data(), doubtful.size(), w, h));
  // A picture-order type that does not exist, and a code of more than 32 bits.
  const std::vector<uint8_t> poc = BuildSps({.pocType = 3});
  EXPECT_FALSE(ReadSpsSize(poc.data(), poc.size(), w, h));
  // The id code starts with five zero bytes and the seven zero bits of the 1: 47 leading zeros,
  // far more than a 32-bit value can have.
  const std::vector<uint8_t> longCode = {0x67, 66, 0xC0, 30, 0, 0, 0, 0, 0, 1, 0xFF};
  EXPECT_FALSE(ReadSpsSize(longCode.data(), longCode.size(), w, h));
  // The standard allows at most 255 offsets in the cycle, so 256 is the first count to be refused.
  const std::vector<uint8_t> longCycle = BuildSps({.pocType = 1, .cycle = 256});
  EXPECT_FALSE(ReadSpsSize(longCycle.data(), longCycle.size(), w, h));
}

std::vector<uint8_t> Packet(const std::vector<std::vector<uint8_t>>& nals) {
  std::vector<uint8_t> out;
  for (const auto& n : nals) {
    out.insert(out.end(), {0, 0, 0, 1});
    out.insert(out.end(), n.begin(), n.end());
  }
  return out;
}

std::vector<uint8_t> ThreeByteStart(const std::vector<uint8_t>& nal) {
  std::vector<uint8_t> out = {0, 0, 1};
  out.insert(out.end(), nal.begin(), nal.end());
  return out;
}

// The limit is inclusive: 1280 x 960 fits, while 81 macroblocks (1296), 61 (976) and 31 field
// units (992 lines) do not. A packet without a set fits, a set that can't be read does not, and
// the search must go on past a slice to find a later set.
TEST(H264SpsTest, PacketsFitWhenEverySetFits) {
  const std::vector<uint8_t> small = BuildSps({.widthMbs = 11, .heightUnits = 9});
  const std::vector<uint8_t> limit = BuildSps({});
  const std::vector<uint8_t> wide = BuildSps({.widthMbs = 81});
  const std::vector<uint8_t> tall = BuildSps({.heightUnits = 61});
  const std::vector<uint8_t> tallFields = BuildSps({.heightUnits = 31, .frameMbsOnly = false});
  const std::vector<uint8_t> pps = {0x68, 0xCE, 0x38, 0x80};
  const std::vector<uint8_t> slice = {0x65, 0x88, 0x84, 0x00, 0x33, 0xFF};
  const struct {
    const char* what;
    std::vector<uint8_t> packet;
    bool fits;
  } cases[] = {
      {"no set", Packet({slice}), true},
      {"small", Packet({small, pps, slice}), true},
      {"at the limit", Packet({limit, pps, slice}), true},
      {"too wide", Packet({wide, pps, slice}), false},
      {"too tall", Packet({tall, pps, slice}), false},
      {"too tall in fields", Packet({tallFields, pps, slice}), false},
      {"a second set too large", Packet({small, pps, slice, wide}), false},
      {"a cut set", Packet({std::vector<uint8_t>(small.begin(), small.begin() + 4)}), false},
      {"three-byte start code", ThreeByteStart(wide), false},
      {"empty", {}, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(SpsSizesFit(c.packet.data(), c.packet.size(), 1280, 960), c.fits) << c.what;
  }
}

}  // namespace
