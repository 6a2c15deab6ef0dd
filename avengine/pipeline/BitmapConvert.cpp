#include "avengine/pipeline/BitmapConvert.h"

#include <new>

namespace mevo {

// Effects are made by factories that report a failed allocation as null, so
// nothing here throws; a missing resizer fails every conversion instead.
CBitmapConvert::CBitmapConvert() : m_resizer(new (std::nothrow) CImageResizer) {}

CBitmapConvert::~CBitmapConvert() { delete m_resizer; }

int CBitmapConvert::SetFormats(const BITMAPINFOHEADER* in, const BITMAPINFOHEADER* out, int background) {
  if (!m_resizer) return 1;
  m_inputFormat = in;
  m_outputFormat = out;
  return m_resizer->SetFormats(in, out, background);
}

int CBitmapConvert::Convert(const uint8_t* frame, int byteCount, uint8_t** out, unsigned* outBytes) {
  if (!frame || !out || byteCount <= 0) return 1;
  if (!m_resizer) return 1;
  // A short frame would be read past its end.
  if (static_cast<uint32_t>(byteCount) < m_resizer->InputBytes()) return 1;
  uint8_t* converted = m_resizer->Convert(frame, outBytes);
  if (!converted) return 1;
  *out = converted;
  return 0;
}

}  // namespace mevo
