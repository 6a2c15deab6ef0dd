// The device-independent bitmap format records (BITMAPINFOHEADER, RGBQUAD,
// BITMAPINFO) on their own, without the window kit, for code that only
// describes frames: the video codecs and the device library. Pixel rows are
// 4-byte aligned, bottom-up for a positive height and top-down for a negative
// one.
#pragma once

#include "platform/wintypes.h"

#define BI_RGB 0
#define BI_BITFIELDS 3
#define DIB_RGB_COLORS 0
#define DIB_PAL_COLORS 1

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

static_assert(sizeof(BITMAPINFOHEADER) == 40, "the header is 40 bytes on every system");
static_assert(sizeof(BITMAPINFO) == 44, "header and one colour entry");
