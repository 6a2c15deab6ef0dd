// A video picture saved as a BMP file: "BM", the file size, the pixels'
// offset 54, the 40-byte picture header, then the pixels as they are.
#pragma once

#include <cstdint>

#include "platform/bitmapinfo.h"

// Writes `bytes` pixels (at most the header's image size) to the file named
// by `path` (a program path, mapped to the native one). 1 once written, 0 when
// the path is missing, cannot be mapped or the file cannot be written.
int WriteBmpSnapshot(const char* path, const BITMAPINFOHEADER& header, const char* pixels, uint32_t bytes);
