// One iLBC frame as its parameters, and their packing into the 38- or 50-byte
// frame. The fields are spread over the frame in three classes of falling
// importance, each field's bits split between classes; the order is fixed by
// the format (kLayout20, kLayout30 in IlbcFrame.cpp). The last bit of a frame
// marks it empty and is always 0 here.
#pragma once

#include <cstddef>
#include <cstdint>

#include "avengine/devices/ilbc/IlbcTables.h"

namespace mevo::ilbc {

struct FrameParams {
  uint16_t lsf[6] = {};           // split codebook indices, 3 per LSF set
  uint16_t start = 0;             // start block: 1 .. subframes - 1
  uint16_t stateFirst = 0;        // 1: the scalar part opens the start block
  uint16_t scale = 0;             // start-state scale code, 0-63
  uint16_t state[kMaxStateLength] = {};  // start-state sample codes, 0-7
  // Codebook codes and gain codes: three stages per vector, first the rest of
  // the start block, then the other subframes in coding order. The codes of
  // stages 2 and 3 of the first subframe are 7-bit codes (see CodebookIndex).
  uint16_t cb[15] = {};
  uint16_t gain[15] = {};
};

// Writes `p` into `out` (mode.frameBytes bytes).
void PackFrame(const ModeInfo& mode, const FrameParams& p, uint8_t* out);
// Reads a frame of mode.frameBytes bytes; returns the empty-frame bit.
bool UnpackFrame(const ModeInfo& mode, const uint8_t* in, FrameParams* p);

// The codebook index that the 7-bit code of stage 2 or 3 of the first
// subframe stands for, and back (-1 for an index no code reaches).
int CodebookIndexOfShortCode(int code);
int ShortCodeOfCodebookIndex(int index);

}  // namespace mevo::ilbc
