// Pixel helpers of the channel video window: reading a bitmap as 32-bit
// pixels, writing such pixels back, and blending an overlay picture into them.
//
// Pixels are 32-bit values with blue in the lowest byte, then green, then red,
// and a zero top byte, in bottom-up row order (the last row of the picture
// first), as a 32-bit device-independent bitmap holds them. Positions given to
// BlendOverlay are top-down: (0, 0) is the top-left pixel. Any thread, on
// buffers and bitmaps the caller alone uses.
#pragma once

#include <cstdint>
#include <memory>

#include "platform/ui/Gdi.h"
#include "platform/wintypes.h"

namespace mevo {

// The overlay colours never drawn by BlendOverlay: teal is the overlays'
// background, olive the same three bytes in the opposite order.
constexpr uint32_t kOverlayTeal = 0x00008080u;   // red 0, green 128, blue 128
constexpr uint32_t kOverlayOlive = 0x00808000u;  // red 128, green 128, blue 0

// Reads `bitmap` into a new width x height buffer of bottom-up 32-bit pixels
// (pixels outside the bitmap read as 0) and stores the number of lines read in
// `linesRead` (may be null). Null when there is no bitmap or no memory for the
// buffer. `dc` is the context the bitmap is read through; the kit's bitmaps
// need none, so it may be null.
std::unique_ptr<uint32_t[]> ReadBitmapPixels(HDC dc, HBITMAP bitmap, int width, int height, int* linesRead);

// Writes the first `lines` bottom-up lines of a width x height picture of
// 32-bit pixels back into `bitmap` (as far as the bitmap reaches); returns the
// number of lines written.
int WriteBitmapPixels(HDC dc, HBITMAP bitmap, int width, int height, const void* pixels, int lines);

// Blends the overlay (overlayWidth x overlayHeight) into the width x height
// picture with its top-left pixel at (x, y): every overlay pixel that is not
// the key (the overlay's own top-left pixel), olive or teal, and that falls
// inside the picture, becomes (overlay * weight + picture * (255 - weight)) /
// 255 in each colour byte, with a zero top byte. Nothing happens when either
// buffer is missing.
void BlendOverlay(uint32_t* pixels, int width, int height, const uint32_t* overlay, int overlayWidth,
                  int overlayHeight, int x, int y, int weight);

}  // namespace mevo
