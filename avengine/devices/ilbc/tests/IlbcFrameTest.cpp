// The frame packing against bit positions worked out by hand from the
// format's field order, and the small decoder rules the encoder mirrors.
#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "avengine/devices/ilbc/IlbcFrame.h"
#include "avengine/devices/ilbc/IlbcTables.h"

namespace mevo::ilbc {
namespace {

// Codebook code widths per vector slot, and gain code widths per stage.
const int kCbBits20[9] = {7, 7, 7, 8, 7, 7, 8, 8, 8};
const int kCbBits30[15] = {7, 7, 7, 8, 7, 7, 8, 8, 8, 8, 8, 8, 8, 8, 8};
const int kGainBits[3] = {5, 4, 3};

int Vectors(const ModeInfo& mode) { return mode.milliseconds == 30 ? 15 : 9; }

// Every field at its largest value.
FrameParams AllOnes(const ModeInfo& mode) {
  FrameParams p;
  const int lsfBits[3] = {6, 7, 7};
  for (int s = 0; s < mode.lsfSets * 3; ++s) p.lsf[s] = static_cast<uint16_t>((1 << lsfBits[s % 3]) - 1);
  p.start = static_cast<uint16_t>((1 << mode.startBits) - 1);
  p.stateFirst = 1;
  p.scale = 63;
  for (int i = 0; i < mode.stateLength; ++i) p.state[i] = 7;
  const int* cbBits = mode.milliseconds == 30 ? kCbBits30 : kCbBits20;
  for (int v = 0; v < Vectors(mode); ++v) {
    p.cb[v] = static_cast<uint16_t>((1 << cbBits[v]) - 1);
    p.gain[v] = static_cast<uint16_t>((1 << kGainBits[v % 3]) - 1);
  }
  return p;
}

bool Same(const ModeInfo& mode, const FrameParams& a, const FrameParams& b) {
  for (int i = 0; i < mode.lsfSets * 3; ++i) {
    if (a.lsf[i] != b.lsf[i]) return false;
  }
  for (int i = 0; i < mode.stateLength; ++i) {
    if (a.state[i] != b.state[i]) return false;
  }
  for (int i = 0; i < Vectors(mode); ++i) {
    if (a.cb[i] != b.cb[i] || a.gain[i] != b.gain[i]) return false;
  }
  return a.start == b.start && a.stateFirst == b.stateFirst && a.scale == b.scale;
}

// Fields at their largest fill every bit but the last (the empty-frame bit):
// no gap, no overlap, and the sizes 304 and 400 bits add up.
TEST(IlbcFrameTest, LargestFieldsFillAllButTheLastBit) {
  for (const ModeInfo* mode : {&kMode20, &kMode30}) {
    SCOPED_TRACE(mode->milliseconds);
    std::vector<uint8_t> out(static_cast<size_t>(mode->frameBytes), 0x55);
    PackFrame(*mode, AllOnes(*mode), out.data());
    for (int i = 0; i + 1 < mode->frameBytes; ++i) EXPECT_EQ(out[i], 0xFF) << "byte " << i;
    EXPECT_EQ(out[mode->frameBytes - 1], 0xFE);
  }
}

struct Placed {
  const ModeInfo* mode;
  const char* what;
  void (*set)(FrameParams*);
  std::vector<std::pair<int, uint8_t>> bytes;  // the only nonzero bytes
};

// One field set, its bits where the layout puts them. Positions counted by
// hand from the field order: 20 ms class 1 holds the LSF codes (20 bits),
// start (2), first (1), scale (6), the top bits of cb[0], gains and cb[3]
// (19 in all), then the top bit of state codes 0-47 from bit 48; class 2 starts
// at bit 96, the low bits of the state codes at 112, class 3 at 224. 30 ms:
// LSF codes 40 bits, class 2 at 112, low state bits at 160, class 3 at 272.
const Placed kPlaced[] = {
    {&kMode20, "lsf0", [](FrameParams* p) { p->lsf[0] = 0x2A; }, {{0, 0xA8}}},
    {&kMode20, "start", [](FrameParams* p) { p->start = 3; }, {{2, 0x0C}}},
    {&kMode20, "cb0", [](FrameParams* p) { p->cb[0] = 65; }, {{3, 0x04}, {28, 0x20}}},
    {&kMode20, "state0", [](FrameParams* p) { p->state[0] = 7; }, {{6, 0x80}, {14, 0xC0}}},
    {&kMode20, "state56", [](FrameParams* p) { p->state[56] = 6; }, {{13, 0x80}, {28, 0x80}}},
    {&kMode20, "gain8", [](FrameParams* p) { p->gain[8] = 5; }, {{37, 0x0A}}},
    {&kMode30, "lsf5", [](FrameParams* p) { p->lsf[5] = 1; }, {{4, 0x01}}},
    {&kMode30, "start", [](FrameParams* p) { p->start = 5; }, {{5, 0xA0}}},
    {&kMode30, "gain14", [](FrameParams* p) { p->gain[14] = 7; }, {{49, 0x0E}}},
    {&kMode30, "cb6", [](FrameParams* p) { p->cb[6] = 0x81; }, {{15, 0x01}, {39, 0x20}}},
};

TEST(IlbcFrameTest, FieldsLandWhereTheLayoutPutsThem) {
  for (const Placed& c : kPlaced) {
    SCOPED_TRACE(c.what);
    FrameParams p;
    c.set(&p);
    std::vector<uint8_t> out(static_cast<size_t>(c.mode->frameBytes));
    PackFrame(*c.mode, p, out.data());
    std::vector<uint8_t> want(out.size(), 0);
    for (const auto& [at, value] : c.bytes) want[static_cast<size_t>(at)] = value;
    EXPECT_EQ(out, want);
    FrameParams back;
    EXPECT_FALSE(UnpackFrame(*c.mode, out.data(), &back));
    EXPECT_TRUE(Same(*c.mode, p, back));
  }
}

TEST(IlbcFrameTest, RandomParametersSurviveTheRoundTrip) {
  std::mt19937 rng(7);
  for (const ModeInfo* mode : {&kMode20, &kMode30}) {
    const FrameParams ones = AllOnes(*mode);
    for (int round = 0; round < 200; ++round) {
      FrameParams p;
      auto pick = [&](uint16_t limit) { return static_cast<uint16_t>(rng() % (limit + 1u)); };
      for (int i = 0; i < mode->lsfSets * 3; ++i) p.lsf[i] = pick(ones.lsf[i]);
      p.start = pick(ones.start);
      p.stateFirst = pick(1);
      p.scale = pick(63);
      for (int i = 0; i < mode->stateLength; ++i) p.state[i] = pick(7);
      for (int i = 0; i < Vectors(*mode); ++i) {
        p.cb[i] = pick(ones.cb[i]);
        p.gain[i] = pick(ones.gain[i]);
      }
      std::vector<uint8_t> out(static_cast<size_t>(mode->frameBytes));
      PackFrame(*mode, p, out.data());
      FrameParams back;
      EXPECT_FALSE(UnpackFrame(*mode, out.data(), &back));
      ASSERT_TRUE(Same(*mode, p, back)) << mode->milliseconds << " ms, round " << round;
    }
  }
}

TEST(IlbcFrameTest, EmptyFrameBitIsTheLast) {
  std::vector<uint8_t> frame(50, 0);
  FrameParams p;
  frame[49] = 0x01;
  EXPECT_TRUE(UnpackFrame(kMode30, frame.data(), &p));
  frame[49] = 0;
  frame[37] = 0x01;
  EXPECT_TRUE(UnpackFrame(kMode20, frame.data(), &p));
}

TEST(IlbcFrameTest, ShortCodesOfTheFirstSubframe) {
  const int pairs[][2] = {{0, 0}, {43, 43}, {44, 108}, {107, 171}, {108, 236}, {127, 255}};
  for (const auto& pair : pairs) {
    EXPECT_EQ(CodebookIndexOfShortCode(pair[0]), pair[1]);
    EXPECT_EQ(ShortCodeOfCodebookIndex(pair[1]), pair[0]);
  }
  for (const int unreachable : {44, 107, 172, 235}) EXPECT_EQ(ShortCodeOfCodebookIndex(unreachable), -1);
}

TEST(IlbcFrameTest, DecoderLevelsAndGains) {
  // Scale code 0 (the smallest), 37 (first of the middle range), 63 (largest).
  const int scale0[8] = {-4, -2, -1, 0, 0, 1, 3, 4};
  const int scale37[8] = {-255, -149, -77, -21, 30, 91, 167, 273};
  const int scale63[8] = {-5225, -3058, -1587, -435, 624, 1868, 3422, 5595};
  for (int l = 0; l < 8; ++l) {
    EXPECT_EQ(StateLevel(0, l), scale0[l]);
    EXPECT_EQ(StateLevel(37, l), scale37[l]);
    EXPECT_EQ(StateLevel(63, l), scale63[l]);
  }
  EXPECT_EQ(StageGain(0, 31, 16384), 19661);
  // A tiny previous gain is floored at 0.1.
  EXPECT_EQ(StageGain(1, 0, 100), -1720);
  EXPECT_EQ(StageGain(1, 0, -100), -1720);
  // A negative previous gain scales by its size.
  EXPECT_EQ(StageGain(2, 0, -20000), -20000);
  EXPECT_EQ(StageGain(2, 4, 5000), 1250);
}

}  // namespace
}  // namespace mevo::ilbc
