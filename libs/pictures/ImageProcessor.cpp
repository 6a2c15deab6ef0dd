/*
 * Makes a processor that overrides nothing an identity step: same size, same pixels.
 */
#include "libs/pictures/ImageProcessor.h"

#include <cstring>

void C32BitImageProcessor::CalcDestSize(SIZE* out, int width, int height) {
  if (!out) return;
  out->cx = width;
  out->cy = height;
}

BOOL C32BitImageProcessor::ProcessPixels(const RGBX32* src, int, int, RGBX32* dst, int dstWidth, int dstHeight) {
  // The destination alone sets the byte count, so src must hold at least that many pixels.
  if (src && dst && dstWidth > 0 && dstHeight > 0)
    std::memcpy(dst, src, static_cast<size_t>(dstWidth) * static_cast<size_t>(dstHeight) * sizeof(RGBX32));
  return TRUE;
}
