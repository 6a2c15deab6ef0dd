// Fits uncompressed 24-bit pictures (blue, green, red; rows bottom-up, each
// row padded to a multiple of four bytes) of one format into another. Owned
// by a CBitmapConvert and used by the one thread that converts through it.
//
// The engine only ever converts between equal sizes (camera and sender are
// set up with the codec's picture size), so a conversion copies the frame
// into the resizer's own buffer; a pair of different sizes is refused.
#pragma once

#include <cstdint>

#include "platform/bitmapinfo.h"

namespace mevo {

class CImageResizer {
 public:
  CImageResizer() = default;
  CImageResizer(const CImageResizer&) = delete;
  CImageResizer& operator=(const CImageResizer&) = delete;
  virtual ~CImageResizer();

  // Bytes of one picture of w x h pixels with padded rows; 0 when the size is
  // not one this resizer can hold (not positive, or beyond an int's count).
  static uint32_t ImageBytes(int32_t width, int32_t height);

  // Takes both sizes, works out the fit and grows the two buffers to the
  // output picture when they are smaller (they never shrink). The formats
  // stay the caller's. A background of 0 or more is kept as three colour
  // bytes. Returns 0; 1, with nothing changed, for a missing format or a
  // size that ImageBytes refuses.
  int SetFormats(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out, int background);

  // The frame (at least InputBytes() long) converted into the fitted buffer,
  // which stays valid until the next call; *outBytes (when given) gets
  // OutputBytes(). Null when no formats are set, the sizes differ or the
  // buffers could not be allocated.
  uint8_t* Convert(const uint8_t* frame, unsigned* outBytes);

  // The bytes a frame of the input format takes; 0 before SetFormats.
  uint32_t InputBytes() const { return m_inputBytes; }
  uint32_t OutputBytes() const { return m_outputBytes; }
  uint32_t Capacity() const { return m_capacity; }
  double Scale() const { return m_scale; }
  int32_t FittedWidth() const { return m_fittedWidth; }
  int32_t FittedHeight() const { return m_fittedHeight; }
  int Background() const { return m_background; }
  const uint8_t* BackgroundBytes() const { return m_backgroundBytes; }
  const uint8_t* FittedBuffer() const { return m_fitted; }
  const uint8_t* OutputBuffer() const { return m_output; }

 private:
  int m_background = -1;
  uint8_t m_backgroundBytes[3] = {0, 0, 0};
  double m_scale = 1.0;
  int32_t m_inputWidth = 0;
  int32_t m_inputHeight = 0;
  int32_t m_outputWidth = 0;
  int32_t m_outputHeight = 0;
  int32_t m_fittedWidth = 0;
  int32_t m_fittedHeight = 0;
  uint32_t m_inputBytes = 0;
  uint32_t m_outputBytes = 0;
  uint32_t m_capacity = 0;
  uint8_t* m_fitted = nullptr;
  uint8_t* m_output = nullptr;
  const BITMAPINFOHEADER* m_inputFormat = nullptr;
  const BITMAPINFOHEADER* m_outputFormat = nullptr;
};

}  // namespace mevo
