/*
 * Opens one compressing and one decompressing session and passes single frames through them. Both
 * Init calls go through OpenSession, which fills the format headers kept in the object; Encode and
 * Decode hand those same headers over with each frame, so the matching Init has to succeed first.
 * The headers also carry lengths: Encode reads the coded size from its output header, and Decode
 * writes the coded size into its input header.
 */
#include "avengine/devices/VfwCodec.h"

#include <cstring>

namespace mevo {
namespace {

const DWORD kXvid = mmioFOURCC('X', 'V', 'I', 'D');

// Takes the handle by reference and leaves it null, so a second close does nothing.
void CloseSession(HIC& hic) {
  if (hic != nullptr) ICClose(hic);
  hic = nullptr;
}

// 2 for 16 bits, 3 for 24 and also for 32; 0 for any other depth.
int BytesPerPixel(int bits) {
  switch (bits) {
    case 16:
      return 2;
    case 24:
    case 32:
      return 3;
    default:
      return 0;
  }
}

void ClearFormat(BITMAPINFO& f) { std::memset(static_cast<void*>(&f), 0, sizeof f); }

// Compression and decompression calls share these two shapes, which lets OpenSession serve both
// directions.
typedef LRESULT (*GetFormatCall)(HIC, const BITMAPINFO*, BITMAPINFO*);
typedef LRESULT (*BeginCall)(HIC, const BITMAPINFO*, const BITMAPINFO*);

// Opens a session and begins it on frames of the given size: 0, or 1.
int OpenSession(HIC& hic, BITMAPINFO& in, BITMAPINFO& out, int width, int height, int bits, UINT mode,
                GetFormatCall getFormat, BeginCall begin) {
  hic = ICOpen(ICTYPE_VIDEO, kXvid, mode);
  if (hic == nullptr) return 1;
  ClearFormat(in);
  in.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  in.bmiHeader.biWidth = width;
  in.bmiHeader.biHeight = height;
  in.bmiHeader.biPlanes = 1;
  in.bmiHeader.biBitCount = static_cast<WORD>(bits);
  in.bmiHeader.biCompression = BI_RGB;
  // The raw frame size without row padding: 320 x 240 at 24 bits gives 320 * 3 * 240 = 230,400
  // bytes.
  in.bmiHeader.biSizeImage = static_cast<DWORD>(width) * static_cast<DWORD>(BytesPerPixel(bits)) *
                             static_cast<DWORD>(height);
  ClearFormat(out);
  getFormat(hic, &in, &out);  // a refused format shows at begin
  // When begin refuses, the opened handle stays in hic; the next Init or the destructor closes it.
  return begin(hic, &in, &out) == ICERR_OK ? 0 : 1;
}

}  // namespace

CVfwCodec::~CVfwCodec() {
  CloseSession(m_encoder);
  CloseSession(m_decoder);
}

int CVfwCodec::InitEncoder(int width, int height, int bits) {
  // Closing comes before the depth check, so an unsupported depth leaves no encoder session open.
  CloseSession(m_encoder);
  if (BytesPerPixel(bits) == 0) return 1;
  m_width = width;
  m_height = height;
  return OpenSession(m_encoder, m_encoderIn, m_encoderOut, width, height, bits, ICMODE_COMPRESS,
                     &ICCompressGetFormat, &ICCompressBegin);
}

int CVfwCodec::InitDecoder(int width, int height, int bits) {
  CloseSession(m_decoder);
  if (BytesPerPixel(bits) == 0) return 1;
  m_width = width;
  m_height = height;
  return OpenSession(m_decoder, m_decoderIn, m_decoderOut, width, height, bits, ICMODE_DECOMPRESS,
                     &ICDecompressGetFormat, &ICDecompressBegin);
}

int CVfwCodec::Encode(const uint8_t* raw, uint8_t* out, int* outLength, int* keyFrame) {
  DWORD flags = 0;
  // Each call passes frame number 0 and no previous picture.
  const DWORD result = ICCompress(m_encoder, 0, &m_encoderOut.bmiHeader, out, &m_encoderIn.bmiHeader,
                                  const_cast<uint8_t*>(raw), nullptr, &flags, 0, 0, 0, nullptr, nullptr);
  const bool ok = result == static_cast<DWORD>(ICERR_OK);
  if (outLength) *outLength = ok ? static_cast<int>(m_encoderOut.bmiHeader.biSizeImage) : 0;
  if (keyFrame) *keyFrame = ok && flags == AVIIF_KEYFRAME ? 1 : 0;
  return ok ? 1 : 0;
}

int CVfwCodec::Decode(int inLength, const uint8_t* in, uint8_t* out, int* outLength) {
  // A negative length would read as a huge one.
  m_decoderIn.bmiHeader.biSizeImage = inLength > 0 ? static_cast<DWORD>(inLength) : 0;
  // OpenSession left BI_RGB in this header, so the coded type is put in before the call.
  m_decoderIn.bmiHeader.biCompression = kXvid;
  const DWORD result = ICDecompress(m_decoder, 0, &m_decoderIn.bmiHeader, const_cast<uint8_t*>(in),
                                    &m_decoderOut.bmiHeader, out);
  if (outLength) *outLength = static_cast<int>(m_decoderOut.bmiHeader.biSizeImage);
  return result == static_cast<DWORD>(ICERR_OK) ? 1 : 0;
}

}  // namespace mevo
