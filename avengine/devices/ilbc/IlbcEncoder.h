// Our iLBC encoder: analysis by synthesis against the decoder's model. Per
// frame: LPC analysis and split-vector quantisation of the LSFs, choice and
// scalar quantisation of the start state, then the three-stage adaptive
// codebook search of the rest of the frame, growing outwards from the start
// state, and the packing of the parameters.
//
// The state is plain data: the codec clears it (all bytes zero) and then
// initialises it for a mode. One thread at a time per state.
#pragma once

#include <cstdint>

#include "avengine/devices/ilbc/IlbcFrame.h"

namespace mevo::ilbc {

struct EncoderState {
  int milliseconds;  // 20 or 30; 0 before EncoderInit
  // Input high-pass filter memory.
  float hpX1;
  float hpY1;
  // The last 80 samples of the filtered input, for the next frame's analysis.
  float history[80];
  // The LSF set the decoder will interpolate from (radians scaled by 8192);
  // the decoder starts from all zeros, and so do we.
  int16_t lsfOld[kLpcOrder];
  // 0 until the first frame went out (see EncodeFrame).
  int primed;
};

// Sets the state up for 20 or 30 ms frames; false for any other length.
bool EncoderInit(EncoderState* state, int milliseconds);

// Encodes one block (160 or 240 samples on the 16-bit scale) into `out`
// (38 or 50 bytes); returns the frame's byte count, 0 when not initialised.
int EncodeFrame(EncoderState* state, const float* samples, uint8_t* out);

// The same, leaving the parameters in `params` as well (tests read them).
int EncodeFrame(EncoderState* state, const float* samples, uint8_t* out, FrameParams* params);

// Linear prediction helpers, exposed for their tests. `a` has a[0] = 1.
// Converts a minimum-phase polynomial to its ten line spectral frequencies
// (radians, increasing); false when they could not all be found.
bool LpcToLsf(const float* a, float* lsf);
// Converts ten increasing line spectral frequencies (radians) back.
void LsfToLpc(const float* lsf, float* a);

}  // namespace mevo::ilbc
