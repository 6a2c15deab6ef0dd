// CBitmapFile: a device-independent bitmap loaded from a .bmp file (or built
// from a BITMAPINFO and its pixel rows), kept as a drawing handle together
// with its BITMAP description. The description's pixel pointer points at
// this object's own copy of the rows, as the file had them; the handle draws
// the picture as it was when built.
//
// UI thread. The creator owns it; the handle goes with it.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/bitmapinfo.h"
#include "platform/ui/Gdi.h"

class CBitmapFile : public CGdiObject {
 public:
  CBitmapFile() = default;
  ~CBitmapFile() override;

  // A "BM" file whose header names the file's own length, with a 40-byte
  // info header and rows of 8, 16, 24 or 32 bits (BI_RGB). Anything else,
  // and any size or offset pointing past the file, gives FALSE and no bitmap.
  BOOL LoadBitmapFile(const char* path);
  // Releases the current bitmap and builds one from `info`, copying the
  // rows from `bits`. `bits` null for a bitmap with pixels: the "DIB build
  // error!" box and FALSE.
  BOOL CreateFromDIB(const BITMAPINFO* info, const void* bits);

  const BITMAP& GetBitmapDesc() const { return m_bm; }
  operator HBITMAP() const { return static_cast<HBITMAP>(m_hObject); }  // NOLINT

 protected:
  // As above, copying at most `available` bytes of `bits`.
  BOOL CreateFromDIB(const BITMAPINFO* info, const void* bits, size_t available);

 private:
  void Release();

  std::vector<BYTE> m_bits;
  BITMAP m_bm;
};
