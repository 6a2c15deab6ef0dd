/*
 * Reads an uncompressed .bmp file, checks its headers against the file's real length and turns the
 * rows into a drawing handle. LoadBitmapFile parses the file in order (file header, info block
 * with colour table, pixels) and hands the result to the three-argument CreateFromDIB, which the
 * two-argument form also uses. Both begin by releasing the old bitmap, so a failed call leaves the
 * object empty. m_bm.bmBits points into m_bits, so the two must change together.
 */
#include "plugins/chatroom/BitmapFile.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/sys/Path.h"
#include "platform/ui/Dib.h"
#include "platform/ui/MessageBox.h"

namespace {

// Le16 gives the low byte first: 'B' is 0x42 and 'M' is 0x4D, so the value is 0x4D42, or 19778.
constexpr uint16_t kBitmapType = 19778;  // "BM"
constexpr size_t kFileHeaderSize = 14;
constexpr uint32_t kInfoHeaderSize = 40;

uint16_t Le16(const BYTE* p) { return static_cast<uint16_t>(p[0] | (p[1] << 8)); }
// The bytes are widened before the shift, because a top byte of 0x80 or more would not fit a
// signed int.
uint32_t Le32(const BYTE* p) {
  return static_cast<uint32_t>(p[0]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[2]) << 16) |
         (static_cast<uint32_t>(p[3]) << 24);
}

// A header with room for a full colour table behind it, so that whatever
// reads the table finds 256 entries (unused ones black).
struct FullBitmapInfo {
  BITMAPINFOHEADER header;
  RGBQUAD colours[256];
};

// A short read returns false, though `out` already has the full size asked for.
bool ReadExactly(std::ifstream& file, std::vector<BYTE>& out, size_t bytes) {
  out.resize(bytes);
  if (bytes == 0) return true;
  file.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(bytes));
  return static_cast<size_t>(file.gcount()) == bytes;
}

}  // namespace

CBitmapFile::~CBitmapFile() { Release(); }

// The description is reset along with the rows, or bmBits would go on pointing at cleared storage.
void CBitmapFile::Release() {
  DeleteObject();
  m_bits.clear();
  m_bm = BITMAP();
}

BOOL CBitmapFile::CreateFromDIB(const BITMAPINFO* info, const void* bits) {
  // The largest size_t removes the limit, so `bits` must hold stride times height bytes in full.
  return CreateFromDIB(info, bits, static_cast<size_t>(-1));
}

BOOL CBitmapFile::CreateFromDIB(const BITMAPINFO* info, const void* bits, size_t available) {
  Release();
  if (!info) return FALSE;
  const BITMAPINFOHEADER& h = info->bmiHeader;
  const WORD bpp = h.biBitCount;
  // A negative height means rows stored top-down and is accepted.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biWidth > 32767 || std::abs(h.biHeight) > 32767) return FALSE;
  if (h.biCompression != BI_RGB || (bpp != 8 && bpp != 16 && bpp != 24 && bpp != 32)) return FALSE;
  const size_t stride = plat::ui::DibStride(h.biWidth, bpp);
  const size_t bytes = stride * static_cast<size_t>(std::abs(h.biHeight));
  if (!bits) {
    ::MessageBox(nullptr, "DIB build error!", "warning", MB_OK);
    return FALSE;
  }
  // Zeros come first, so rows beyond `available` have a fixed value.
  m_bits.assign(bytes, 0);
  std::memcpy(m_bits.data(), bits, std::min(bytes, available));
  const QImage image = plat::ui::ImageFromDib(info, m_bits.data());
  HBITMAP handle = image.isNull() ? nullptr : plat::ui::BitmapFromImage(image);
  if (!handle) {
    m_bits.clear();
    return FALSE;
  }
  Attach(handle);
  m_bm.bmType = 0;
  m_bm.bmWidth = h.biWidth;
  // The description carries no row direction: heights of 480 and -480 both give 480.
  m_bm.bmHeight = std::abs(h.biHeight);
  m_bm.bmWidthBytes = static_cast<LONG>(stride);
  m_bm.bmPlanes = 1;
  m_bm.bmBitsPixel = bpp;
  m_bm.bmBits = m_bits.data();
  return TRUE;
}

BOOL CBitmapFile::LoadBitmapFile(const char* path) {
  Release();
  std::string native;
  if (!path || !plat::NativePath(path, native)) return FALSE;
  std::ifstream file(native, std::ios::binary);
  if (!file) return FALSE;
  file.seekg(0, std::ios::end);
  const std::streamoff length = file.tellg();
  // The header's size field has 32 bits, so a file of 4 GiB or more could never match it.
  if (length < 0 || length >= (static_cast<std::streamoff>(1) << 32)) return FALSE;
  file.seekg(0, std::ios::beg);

  std::vector<BYTE> header;
  if (!ReadExactly(file, header, kFileHeaderSize)) return FALSE;
  const uint32_t fileSize = Le32(&header[2]);
  const uint32_t pixelOffset = Le32(&header[10]);
  if (Le16(&header[0]) != kBitmapType || fileSize != static_cast<uint64_t>(length)) return FALSE;
  // The info block lies between the two headers and the pixels, inside the file.
  if (pixelOffset < kFileHeaderSize + kInfoHeaderSize || pixelOffset > fileSize) return FALSE;

  std::vector<BYTE> block;
  // The offset is at least 54 here, so the block has at least 40 bytes and the field reads below
  // stay inside it.
  if (!ReadExactly(file, block, pixelOffset - kFileHeaderSize)) return FALSE;
  if (Le32(&block[0]) != kInfoHeaderSize) return FALSE;

  FullBitmapInfo info{};
  BITMAPINFOHEADER& h = info.header;
  h.biSize = Le32(&block[0]);
  h.biWidth = static_cast<LONG>(Le32(&block[4]));
  h.biHeight = static_cast<LONG>(Le32(&block[8]));
  h.biPlanes = Le16(&block[12]);
  h.biBitCount = Le16(&block[14]);
  h.biCompression = Le32(&block[16]);
  h.biSizeImage = Le32(&block[20]);
  h.biXPelsPerMeter = static_cast<LONG>(Le32(&block[24]));
  h.biYPelsPerMeter = static_cast<LONG>(Le32(&block[28]));
  h.biClrUsed = Le32(&block[32]);
  h.biClrImportant = Le32(&block[36]);
  // The table's length comes from the gap before the pixels: an offset of 1078 gives (1064 - 40) /
  // 4 = 256 entries, an offset of 54 gives none.
  const size_t tableEntries = std::min<size_t>((block.size() - kInfoHeaderSize) / 4, 256);
  for (size_t i = 0; i < tableEntries; ++i) {
    const BYTE* e = &block[kInfoHeaderSize + 4 * i];
    info.colours[i].rgbBlue = e[0];
    info.colours[i].rgbGreen = e[1];
    info.colours[i].rgbRed = e[2];
    info.colours[i].rgbReserved = e[3];
  }

  std::vector<BYTE> pixels;
  if (!ReadExactly(file, pixels, fileSize - pixelOffset)) return FALSE;
  file.close();

  // Rows the header promises but the file does not hold: a cut-off file,
  // refused rather than shown with made-up pixels.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return FALSE;
  // Widened to 64 bits before the sign is dropped and the product taken, so a huge height cannot
  // wrap to a small need.
  const uint64_t rows = static_cast<uint64_t>(std::abs(static_cast<int64_t>(h.biHeight)));
  const uint64_t needed = static_cast<uint64_t>(plat::ui::DibStride(h.biWidth, h.biBitCount)) * rows;
  if (needed > pixels.size() || h.biSizeImage > pixels.size()) return FALSE;
  return CreateFromDIB(reinterpret_cast<const BITMAPINFO*>(&info), pixels.data(), pixels.size());
}
