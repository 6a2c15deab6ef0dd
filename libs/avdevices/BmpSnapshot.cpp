/*
 * Saves a picture as a BMP file: both headers are built in a 54-byte array, then the pixels follow
 * unchanged. Storing each field byte by byte, low byte first, keeps struct padding and the host's
 * byte order out of the file.
 */
#include "libs/avdevices/BmpSnapshot.h"

#include <algorithm>
#include <fstream>
#include <string>

#include "platform/sys/Path.h"

namespace {

void PutU16(unsigned char* p, uint16_t v) {
  p[0] = static_cast<unsigned char>(v);
  p[1] = static_cast<unsigned char>(v >> 8);
}

void PutU32(unsigned char* p, uint32_t v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

}  // namespace

int WriteBmpSnapshot(const char* path, const BITMAPINFOHEADER& h, const char* pixels, uint32_t bytes) {
  if (!path || !pixels) return 0;
  std::string native;
  if (!plat::NativeWritePath(path, native)) return 0;
  std::ofstream file(native, std::ios::binary | std::ios::trunc);
  if (!file) return 0;
  // Takes the smaller size, so a header that claims more than the buffer holds cannot make the
  // write read past its end.
  const uint32_t image = std::min<uint32_t>(h.biSizeImage, bytes);
  unsigned char head[54] = {};
  head[0] = 'B';
  head[1] = 'M';
  PutU32(head + 2, image + 54);
  PutU32(head + 10, 54);
  unsigned char* info = head + 14;
  PutU32(info, 40);
  PutU32(info + 4, static_cast<uint32_t>(h.biWidth));
  // A negative height, the mark of a top-down picture, keeps its two's-complement bits through the
  // cast.
  PutU32(info + 8, static_cast<uint32_t>(h.biHeight));
  PutU16(info + 12, h.biPlanes);
  PutU16(info + 14, h.biBitCount);
  PutU32(info + 16, h.biCompression);
  PutU32(info + 20, h.biSizeImage);
  PutU32(info + 24, static_cast<uint32_t>(h.biXPelsPerMeter));
  PutU32(info + 28, static_cast<uint32_t>(h.biYPelsPerMeter));
  PutU32(info + 32, h.biClrUsed);
  PutU32(info + 36, h.biClrImportant);
  file.write(reinterpret_cast<const char*>(head), sizeof(head));
  file.write(pixels, static_cast<std::streamsize>(image));
  return file.good() ? 1 : 0;
}
