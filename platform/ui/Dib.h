// Device-independent bitmaps (BITMAPINFO and its pixel rows) as decoders and
// cameras hand them over, the stretch modes of a device context, and the
// device capabilities a context reports. Pixel rows are 4-byte aligned,
// bottom-up for a positive height and top-down for a negative one.
#pragma once

#include <QImage>

#include "platform/wintypes.h"

#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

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

struct BITMAPINFOHEADER {
  DWORD biSize = 40;
  LONG biWidth = 0;
  LONG biHeight = 0;
  WORD biPlanes = 1;
  WORD biBitCount = 0;
  DWORD biCompression = BI_RGB;
  DWORD biSizeImage = 0;
  LONG biXPelsPerMeter = 0;
  LONG biYPelsPerMeter = 0;
  DWORD biClrUsed = 0;
  DWORD biClrImportant = 0;
};
typedef BITMAPINFOHEADER* LPBITMAPINFOHEADER;

struct RGBQUAD {
  BYTE rgbBlue = 0;
  BYTE rgbGreen = 0;
  BYTE rgbRed = 0;
  BYTE rgbReserved = 0;
};

// The colour table follows the header in memory (8-bit pictures: up to 256
// entries, as many as biClrUsed says, 0 meaning all).
struct BITMAPINFO {
  BITMAPINFOHEADER bmiHeader;
  RGBQUAD bmiColors[1];
};
typedef BITMAPINFO* LPBITMAPINFO;

namespace plat::ui {
// The picture of a DIB with 8 (palette), 16 (5-5-5), 24 or 32 bits per pixel,
// BI_RGB, top row first; a null image for anything else.
QImage ImageFromDib(const BITMAPINFO* info, const void* bits);
// Bytes per row of a DIB.
inline size_t DibStride(LONG width, WORD bitCount) {
  return ((static_cast<size_t>(width) * bitCount + 31) / 32) * 4;
}
}  // namespace plat::ui
