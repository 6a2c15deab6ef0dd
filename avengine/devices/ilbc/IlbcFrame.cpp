/*
 * Turns frame parameters into the packed bytes and back by walking one table of bit slices per
 * mode. Packing and unpacking go through the same walk, so both directions follow one field order.
 * The table holds no stream positions: a slice lands right after the bits of all slices before it,
 * so moving or resizing one shifts everything behind it. The last two functions are separate from
 * the walk and map the 7-bit codebook codes to and from full indices.
 */
#include "avengine/devices/ilbc/IlbcFrame.h"

#include <cstring>

namespace mevo::ilbc {
namespace {

enum Field : uint8_t { kLsf, kStart, kFirst, kScale, kState, kCb, kGain, kStateRun };

// One run of bits in stream order: `bits` bits of field[element], starting at
// bit `shift` of the value, most significant first. kStateRun stands for the
// same slice of every start-state code from `element` up to `last`.
struct Slice {
  Field field;
  uint8_t element;
  uint8_t shift;
  uint8_t bits;
  // Read only for kStateRun, where it is inclusive; the other fields leave it 0.
  uint8_t last = 0;
};

// The widths add up to 303 bits, one short of the 38 bytes. A split field appears once per part:
// cb[0] = 65 (1000001) sends its top six bits to stream bits 29-34 and its low bit to bit 226.
constexpr Slice kLayout20[] = {
    // class 1
    {kLsf, 0, 0, 6}, {kLsf, 1, 0, 7}, {kLsf, 2, 0, 7},
    {kStart, 0, 0, 2}, {kFirst, 0, 0, 1}, {kScale, 0, 0, 6},
    {kCb, 0, 1, 6}, {kGain, 0, 3, 2}, {kGain, 1, 3, 1}, {kCb, 3, 1, 7},
    {kGain, 3, 4, 1}, {kGain, 4, 3, 1}, {kGain, 6, 4, 1},
    {kStateRun, 0, 2, 1, 47},
    // class 2
    {kStateRun, 48, 2, 1, 56},
    {kGain, 1, 2, 1}, {kGain, 3, 2, 2}, {kGain, 4, 2, 1}, {kGain, 6, 3, 1}, {kGain, 7, 2, 2},
    {kStateRun, 0, 0, 2, 55},
    // class 3
    {kState, 56, 0, 2},
    {kCb, 0, 0, 1}, {kCb, 1, 0, 7}, {kCb, 2, 1, 6}, {kCb, 2, 0, 1},
    {kGain, 0, 0, 3}, {kGain, 1, 0, 2}, {kGain, 2, 0, 3},
    {kCb, 3, 0, 1}, {kCb, 4, 1, 6}, {kCb, 4, 0, 1}, {kCb, 5, 0, 7},
    {kCb, 6, 0, 8}, {kCb, 7, 0, 8}, {kCb, 8, 0, 8},
    {kGain, 3, 0, 2}, {kGain, 4, 0, 2}, {kGain, 5, 0, 3}, {kGain, 6, 0, 3}, {kGain, 7, 0, 2},
    {kGain, 8, 0, 3},
};

// Adds up to 399 bits, one short of the 50 bytes. The low bits of state codes 56 and 57 follow
// separately in class 3, since the class 2 run stops at 55.
constexpr Slice kLayout30[] = {
    // class 1
    {kLsf, 0, 0, 6}, {kLsf, 1, 0, 7}, {kLsf, 2, 0, 7},
    {kLsf, 3, 0, 6}, {kLsf, 4, 0, 7}, {kLsf, 5, 0, 7},
    {kStart, 0, 0, 3}, {kFirst, 0, 0, 1}, {kScale, 0, 0, 6},
    {kCb, 0, 3, 4}, {kGain, 0, 4, 1}, {kGain, 1, 3, 1}, {kCb, 3, 2, 6},
    {kGain, 3, 4, 1}, {kGain, 4, 3, 1},
    {kStateRun, 0, 2, 1, 47},
    // class 2
    {kStateRun, 48, 2, 1, 57},
    {kCb, 0, 1, 2}, {kGain, 0, 3, 1}, {kGain, 1, 2, 1}, {kCb, 3, 1, 1},
    {kCb, 6, 7, 1}, {kCb, 6, 1, 6}, {kCb, 9, 1, 7}, {kCb, 12, 5, 3}, {kCb, 12, 1, 4},
    {kGain, 3, 2, 2}, {kGain, 4, 1, 2}, {kGain, 6, 3, 2}, {kGain, 7, 2, 2},
    {kGain, 9, 4, 1}, {kGain, 10, 3, 1}, {kGain, 12, 4, 1}, {kGain, 13, 3, 1},
    {kStateRun, 0, 0, 2, 55},
    // class 3
    {kState, 56, 0, 2}, {kState, 57, 0, 2},
    {kCb, 0, 0, 1}, {kCb, 1, 0, 7}, {kCb, 2, 3, 4}, {kCb, 2, 0, 3},
    {kGain, 0, 0, 3}, {kGain, 1, 0, 2}, {kGain, 2, 0, 3},
    {kCb, 3, 0, 1}, {kCb, 4, 3, 4}, {kCb, 4, 0, 3}, {kCb, 5, 0, 7},
    {kCb, 6, 0, 1}, {kCb, 7, 3, 5}, {kCb, 7, 0, 3}, {kCb, 8, 0, 8},
    {kCb, 9, 0, 1}, {kCb, 10, 4, 4}, {kCb, 10, 0, 4}, {kCb, 11, 0, 8},
    {kCb, 12, 0, 1}, {kCb, 13, 5, 3}, {kCb, 13, 0, 5}, {kCb, 14, 0, 8},
    {kGain, 3, 0, 2}, {kGain, 4, 0, 1}, {kGain, 5, 0, 3}, {kGain, 6, 0, 3}, {kGain, 7, 0, 2},
    {kGain, 8, 0, 3}, {kGain, 9, 0, 4}, {kGain, 10, 2, 1}, {kGain, 10, 0, 2}, {kGain, 11, 0, 3},
    {kGain, 12, 0, 4}, {kGain, 13, 0, 3}, {kGain, 14, 0, 3},
};

// The single-valued fields ignore `element`.
uint16_t* FieldOf(FrameParams* p, Field f, int element) {
  switch (f) {
    case kLsf: return &p->lsf[element];
    case kStart: return &p->start;
    case kFirst: return &p->stateFirst;
    case kScale: return &p->scale;
    case kState:
    case kStateRun: return &p->state[element];
    case kCb: return &p->cb[element];
    case kGain: return &p->gain[element];
  }
  return nullptr;
}

// Walks the layout of `mode`, calling visit(value pointer, shift, bits) per run.
template <typename Visit>
void Walk(const ModeInfo& mode, FrameParams* p, Visit visit) {
  const bool thirty = mode.milliseconds == 30;
  const Slice* begin = thirty ? kLayout30 : kLayout20;
  const size_t count = thirty ? sizeof kLayout30 / sizeof kLayout30[0] : sizeof kLayout20 / sizeof kLayout20[0];
  for (size_t i = 0; i < count; ++i) {
    const Slice& s = begin[i];
    if (s.field == kStateRun) {
      // One visit per code, so a code's whole slice is written before the next code's begins.
      for (int e = s.element; e <= s.last; ++e) visit(FieldOf(p, kState, e), s.shift, s.bits);
    } else {
      visit(FieldOf(p, s.field, s.element), s.shift, s.bits);
    }
  }
}

}  // namespace

void PackFrame(const ModeInfo& mode, const FrameParams& params, uint8_t* out) {
  // Needed because the walk below only sets one bits and never clears any.
  std::memset(out, 0, static_cast<size_t>(mode.frameBytes));
  // Walk hands out mutable pointers because unpacking writes through them; the copy keeps `params`
  // const.
  FrameParams copy = params;
  size_t bit = 0;
  // Bits of a value above its slices are dropped silently: a scale of 64 would pack as 0.
  Walk(mode, &copy, [&](uint16_t* value, int shift, int bits) {
    for (int b = bits - 1; b >= 0; --b, ++bit) {
      // Stream bit 29 is byte 3, mask 0x80 >> 5 = 0x04.
      if ((*value >> (shift + b)) & 1) out[bit >> 3] |= static_cast<uint8_t>(0x80u >> (bit & 7));
    }
  });
  // The empty-frame bit, the frame's last, stays 0.
}

bool UnpackFrame(const ModeInfo& mode, const uint8_t* in, FrameParams* p) {
  *p = FrameParams{};
  size_t bit = 0;
  Walk(mode, p, [&](uint16_t* value, int shift, int bits) {
    for (int b = bits - 1; b >= 0; --b, ++bit) {
      // ORs each bit in, so the parts of a split field gather in one value; this relies on the
      // parameters having been zeroed first.
      if ((in[bit >> 3] >> (7 - (bit & 7))) & 1) *value = static_cast<uint16_t>(*value | 1u << (shift + b));
    }
  });
  // The walk leaves `bit` at 303 or 399, the lowest bit of the final byte.
  return (in[bit >> 3] >> (7 - (bit & 7))) & 1;
}

// Codes 0-127 reach three index ranges: 0-43, 108-171 and 236-255. Code 107 gives 171, code 108
// gives 236. The code is not range-checked.
int CodebookIndexOfShortCode(int code) {
  if (code < 44) return code;
  if (code < 108) return code + 64;
  return code + 128;
}

int ShortCodeOfCodebookIndex(int index) {
  if (index < 44) return index;
  if (index >= 108 && index < 172) return index - 64;
  if (index >= 236 && index < 256) return index - 128;
  return -1;
}

}  // namespace mevo::ilbc
