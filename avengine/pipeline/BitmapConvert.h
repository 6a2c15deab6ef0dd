// Brings an uncompressed 24-bit picture of one format to another through its
// own CImageResizer. Made and owned by a video-convert effect, configured once
// per format pair and then used frame by frame on the one thread that reads
// the effect's pool.
#pragma once

#include <cstdint>

#include "avengine/pipeline/ImageResizer.h"
#include "platform/bitmapinfo.h"

namespace mevo {

class CBitmapConvert {
 public:
  CBitmapConvert();
  CBitmapConvert(const CBitmapConvert&) = delete;
  CBitmapConvert& operator=(const CBitmapConvert&) = delete;
  virtual ~CBitmapConvert();

  // Keeps both formats (the caller's; they must outlive this object) and
  // hands them to the resizer. 0; 1 when the resizer refuses them or there
  // is no resizer.
  int SetFormats(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out, int background);

  // Converts one frame of `byteCount` bytes: *out points into the resizer's
  // buffer until the next conversion, *outBytes (when given) is its length.
  // 0 converted; 1 for a null frame or out pointer, no bytes, a frame shorter
  // than its format's picture or a conversion the resizer cannot make.
  int Convert(const uint8_t* frame, int byteCount, uint8_t** out, unsigned* outBytes);

  // Null only when memory ran out at construction.
  const CImageResizer* Resizer() const { return m_resizer; }

 private:
  CImageResizer* m_resizer;
  const BITMAPINFOHEADER* m_inputFormat = nullptr;
  const BITMAPINFOHEADER* m_outputFormat = nullptr;
};

}  // namespace mevo
