// The processor interface of the plug-in's picture chain: each processor
// names the size it makes of a picture and turns one 32-bit picture into
// another. CEnBitmap::ProcessImage runs a chain of them over a bitmap.
//
// Pixels are 32-bit in the byte order blue, green, red, and a fourth byte
// without colour; pictures are top-down, rows packed without gaps. A
// processor is used by one thread at a time; whoever builds the chain owns it.
#pragma once

#include "platform/wintypes.h"

struct RGBX32 {
  BYTE blue = 0;
  BYTE green = 0;
  BYTE red = 0;
  BYTE spare = 0;
};
static_assert(sizeof(RGBX32) == 4, "pixels are packed four bytes each");

class C32BitImageProcessor {
 public:
  C32BitImageProcessor() = default;
  virtual ~C32BitImageProcessor() = default;
  C32BitImageProcessor(const C32BitImageProcessor&) = delete;
  C32BitImageProcessor& operator=(const C32BitImageProcessor&) = delete;

  // The size this processor makes of a width x height picture; by default the
  // same size.
  virtual void CalcDestSize(SIZE* out, int width, int height);
  // Writes the processed picture to dst; by default copies dstWidth x
  // dstHeight pixels.
  virtual BOOL ProcessPixels(const RGBX32* src, int srcWidth, int srcHeight, RGBX32* dst, int dstWidth,
                             int dstHeight);
};
