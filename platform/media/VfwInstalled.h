// What Vfw.cpp asks of an installed compressor: one object per open handle,
// used by one thread at a time, deleted when the handle closes. Calls a
// compressor does not offer answer ICERR_UNSUPPORTED (or FALSE, null).
#pragma once

#include <memory>

#include "platform/media/Vfw.h"

namespace plat::media::vfw {

class Installed {
 public:
  virtual ~Installed() = default;

  virtual LRESULT CompressGetFormat(const BITMAPINFO* in, BITMAPINFO* out) = 0;
  virtual LRESULT CompressBegin(const BITMAPINFO* /*in*/, const BITMAPINFO* /*out*/) { return ICERR_UNSUPPORTED; }
  virtual DWORD Compress(BITMAPINFOHEADER* /*outFormat*/, LPVOID /*data*/, const BITMAPINFOHEADER* /*inFormat*/,
                         LPVOID /*bits*/, DWORD* /*aviFlags*/) {
    return static_cast<DWORD>(ICERR_UNSUPPORTED);
  }
  virtual LRESULT CompressEnd() { return ICERR_UNSUPPORTED; }

  virtual BOOL SeqStart(PCOMPVARS /*pc*/, const BITMAPINFO* /*in*/) { return FALSE; }
  virtual LPVOID SeqFrame(PCOMPVARS /*pc*/, LPVOID /*bits*/, BOOL* /*key*/, LONG* /*size*/) { return nullptr; }
  virtual void SeqEnd() {}

  // Only called for a compressed input; Vfw.cpp copies an uncompressed one.
  virtual LRESULT DecompressGetFormat(const BITMAPINFO* in, BITMAPINFO* out) = 0;
  virtual LRESULT DecompressBegin(const BITMAPINFO* in, const BITMAPINFO* out) = 0;
  virtual DWORD Decompress(const BITMAPINFOHEADER* in, LPVOID data, const BITMAPINFOHEADER* out, LPVOID bits) = 0;
  virtual LRESULT DecompressEnd() = 0;
};

// The "XVID" compressor (VfwXvid.cpp).
std::unique_ptr<Installed> OpenXvid();

}  // namespace plat::media::vfw
