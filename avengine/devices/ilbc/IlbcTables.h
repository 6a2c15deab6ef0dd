// The constant data of the iLBC bit stream: LSF split codebooks, gain and
// start-state quantiser tables, the codebook interpolation filter, and the
// frame geometry of the two modes. Shared by the encoder and its tests; the
// decoder on the other end (libavcodec) holds the same numbers.
#pragma once

#include <cstdint>

namespace mevo::ilbc {

inline constexpr int kLpcOrder = 10;
inline constexpr int kSubframe = 40;         // samples per subframe
inline constexpr int kStateBlock = 80;       // the two subframes holding the start state
inline constexpr int kCodebookMemory = 147;  // adaptive codebook memory of a full subframe
inline constexpr int kStateMemory = 85;      // memory when coding the rest of the start block
inline constexpr int kStages = 3;            // codebook stages per vector
inline constexpr int kMaxSubframes = 6;
inline constexpr int kMaxBlock = 240;
inline constexpr int kMaxStateLength = 58;

// The geometry of one frame mode.
struct ModeInfo {
  int milliseconds;
  int blockSamples;  // 160 or 240
  int frameBytes;    // 38 or 50
  int subframes;     // 4 or 6
  int lsfSets;       // 1 or 2
  int stateLength;   // samples of the start state coded sample by sample: 57 or 58
  int startBits;     // bits of the start block number: 2 or 3
};

inline constexpr ModeInfo kMode20 = {20, 160, 38, 4, 1, 57, 2};
inline constexpr ModeInfo kMode30 = {30, 240, 50, 6, 2, 58, 3};

// LSF split vector quantiser.
inline constexpr int kLsfSplits = 3;
inline constexpr int kLsfSplitDim[kLsfSplits] = {3, 3, 4};
inline constexpr int kLsfSplitSize[kLsfSplits] = {64, 128, 128};
inline constexpr int kLsfCodebookLength = 64 * 3 + 128 * 3 + 128 * 4;
extern const int16_t kLsfCodebook[kLsfCodebookLength];

// Decoded LSFs closer than this are pushed apart by kLsfPush each, and kept
// inside [kLsfMin, kLsfMax] (radians scaled by 8192).
inline constexpr int kLsfMinGap = 319;
inline constexpr int kLsfPush = 160;
inline constexpr int kLsfMin = 82;
inline constexpr int kLsfMax = 25723;

// Interpolation weights (scaled by 16384) of the older LSF set per subframe.
// 20 ms: previous frame's set against this frame's. 30 ms: subframe 0 mixes
// the previous frame's set with this frame's first; the others mix the first
// set with the second.
inline constexpr int16_t kLsfWeight20[4] = {12288, 8192, 4096, 0};
inline constexpr int16_t kLsfWeight30[6] = {8192, 16384, 10923, 5461, 0, 0};

extern const int16_t kGainStage1[33];
extern const int16_t kGainStage2[17];
extern const int16_t kGainStage3[9];
// Codes per stage: 5, 4 and 3 bits.
inline constexpr int kGainLevels[kStages] = {32, 16, 8};
// A stage's gain is scaled by the previous stage's, but by no less than this
// (0.1 scaled by 16384).
inline constexpr int kGainScaleFloor = 1638;

extern const int16_t kStateLevels[8];
extern const int16_t kStateScale[64];

extern const int16_t kCodebookFilter[8];
// Cross-fade weights (scaled by 32768) where an augmented vector repeats.
inline constexpr int16_t kAugmentFade[4] = {6554, 13107, 19661, 26214};

// The decoder's value of start-state sample code `level` (0-7) under scale
// code `scale` (0-63).
inline int StateLevel(int scale, int level) {
  const int32_t product = static_cast<int32_t>(kStateScale[scale]) * kStateLevels[level];
  if (scale < 37) return (product + (1 << 21)) >> 22;
  if (scale < 59) return (product + (1 << 18)) >> 19;
  return (product + (1 << 16)) >> 17;
}

// The decoder's gain of `stage` for `code`, given the previous stage's gain
// (16384 for the first stage), both scaled by 16384.
inline int StageGain(int stage, int code, int previous) {
  static const int16_t* const tables[kStages] = {kGainStage1, kGainStage2, kGainStage3};
  const int scale = previous < 0 ? -previous : previous;
  return ((scale > kGainScaleFloor ? scale : kGainScaleFloor) * tables[stage][code] + 8192) >> 14;
}

}  // namespace mevo::ilbc
