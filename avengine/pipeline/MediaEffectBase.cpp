/*
 * Turns the format block of a media-type record into a header struct field by field. Every number
 * is put together from single bytes, so neither the block's alignment nor the machine's byte order
 * matters.
 */
#include "avengine/pipeline/MediaEffectBase.h"

namespace mevo {
namespace {

uint16_t GetLe16(const uint8_t* p) { return static_cast<uint16_t>(p[0] | p[1] << 8); }
// Low half first: the bytes 40 01 00 00 (hex) give 0x0140, which is 320.
uint32_t GetLe32(const uint8_t* p) { return GetLe16(p) | static_cast<uint32_t>(GetLe16(p + 2)) << 16; }

}  // namespace

bool ReadBitmapFormat(const CodecMediaType* record, BITMAPINFOHEADER* header) {
  constexpr uint32_t kHeaderBytes = 40;
  // All checks come before the first write, so a false return leaves the header untouched.
  if (!record || !record->format || record->formatSize < kHeaderBytes || !header) return false;
  const uint8_t* b = record->format;
  header->biSize = GetLe32(b + 0);
  header->biWidth = static_cast<LONG>(GetLe32(b + 4));
  header->biHeight = static_cast<LONG>(GetLe32(b + 8));
  header->biPlanes = GetLe16(b + 12);
  header->biBitCount = GetLe16(b + 14);
  header->biCompression = GetLe32(b + 16);
  header->biSizeImage = GetLe32(b + 20);
  header->biXPelsPerMeter = static_cast<LONG>(GetLe32(b + 24));
  header->biYPelsPerMeter = static_cast<LONG>(GetLe32(b + 28));
  header->biClrUsed = GetLe32(b + 32);
  header->biClrImportant = GetLe32(b + 36);
  return true;
}

}  // namespace mevo
