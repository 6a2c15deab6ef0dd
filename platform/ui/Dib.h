// Device-independent bitmaps (BITMAPINFO and its pixel rows) as decoders and
// cameras hand them over, the stretch modes of a device context, and the
// device capabilities a context reports. Pixel rows are 4-byte aligned,
// bottom-up for a positive height and top-down for a negative one.
#pragma once

#include <QImage>

#include "platform/bitmapinfo.h"
#include "platform/wintypes.h"

#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// GetDeviceCaps.
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define LOGPIXELSX 88
#define LOGPIXELSY 90

namespace plat::ui {
// The picture of a DIB with 8 (palette), 16 (5-5-5), 24 or 32 bits per pixel,
// BI_RGB, top row first; a null image for anything else.
QImage ImageFromDib(const BITMAPINFO* info, const void* bits);
// Bytes per row of a DIB.
inline size_t DibStride(LONG width, WORD bitCount) {
  return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
}
}  // namespace plat::ui
