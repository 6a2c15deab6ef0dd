/*
 * Codes and decodes video frames through one Video for Windows compressor. InitCodec fills in the
 * formats, opens the handle and starts both directions; EncodeData and DecodeData then work on
 * that handle until DestoryCodec ends them. A null m_hic means closed, and both data calls refuse
 * to run in that state.
 */
#include "libs/avdevices/VideoCodecBase.h"

#include <cstring>

namespace {

// The largest frame the installed compressor is asked for; it keeps its
// frames near this size.
constexpr LONG kDesiredFrameBytes = 2000;

DWORD FourCCOf(const char* text) {
  return mmioFOURCC(text[0], text[1], text[2], text[3]);
}

}  // namespace

VideoCodecBase::VideoCodecBase(const char* fourcc) {
  // A shorter name is padded with zero bytes and a null one leaves the array zeroed, so FourCCOf
  // can read four characters in each case.
  if (fourcc != nullptr) std::strncpy(m_szFourCC, fourcc, 4);
  m_szFourCC[4] = '\0';
}

VideoCodecBase::~VideoCodecBase() { VideoCodecBase::DestoryCodec(); }

bool VideoCodecBase::InitCodec(CodecParam* param) {
  if (param == nullptr) return false;
  m_compVars = COMPVARS();
  m_compVars.cbSize = 64;
  m_compVars.dwFlags = ICMF_COMPVARS_VALID;
  m_compVars.fccType = ICTYPE_VIDEO;
  m_compVars.fccHandler = FourCCOf(m_szFourCC);
  // In Video for Windows these three are the key-frame interval in frames, the data rate in
  // kilobytes per second and the quality on a scale up to 10000.
  m_compVars.lKey = 10;
  m_compVars.lDataRate = 6;
  m_compVars.lQ = 1000;

  m_bmiIn = BITMAPINFO();
  m_bmiIn.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
  m_bmiIn.bmiHeader.biWidth = param->nWidth;
  m_bmiIn.bmiHeader.biHeight = param->nHeight;
  m_bmiIn.bmiHeader.biPlanes = 1;
  m_bmiIn.bmiHeader.biBitCount = static_cast<WORD>(param->nBitCount);
  m_bmiIn.bmiHeader.biCompression = BI_RGB;
  // For 176 x 144 at 24 bits this is 3 * 144 * 176 = 76032 bytes, without row padding. EncodeData
  // accepts exactly this length.
  m_bmiIn.bmiHeader.biSizeImage =
      static_cast<DWORD>(param->nBitCount / 8) * static_cast<DWORD>(param->nHeight) * static_cast<DWORD>(param->nWidth);

  DestoryCodec();
  m_hic = ICOpen(ICTYPE_VIDEO, FourCCOf(m_szFourCC), ICMODE_FASTDECOMPRESS);
  if (m_hic == nullptr) return false;

  const LRESULT format = ICCompressGetFormat(m_hic, &m_bmiIn, &m_bmiOut);
  // Decoding runs the other way round: the compressor's output format is the input here, so these
  // copies must follow ICCompressGetFormat.
  m_bmiDecodeIn = m_bmiOut;
  m_bmiDecodeOut = m_bmiIn;

  // One handle serves both directions.
  m_compVars.hic = m_hic;
  if (ICSeqCompressFrameStart(&m_compVars, &m_bmiIn) && format == ICERR_OK &&
      ICDecompressBegin(m_hic, &m_bmiDecodeIn, &m_bmiDecodeOut) == ICERR_OK) {
    return true;
  }
  DestoryCodec();
  return false;
}

void VideoCodecBase::DestoryCodec() {
  if (m_hic == nullptr) return;
  ICDecompressEnd(m_hic);
  ICSeqCompressFrameEnd(&m_compVars);
  // Frees the sequence and closes the handle it holds, which is ours.
  ICCompressorFree(&m_compVars);
  ICClose(m_hic);
  m_hic = nullptr;
}

bool VideoCodecBase::EncodeData(char* in, int len, char* out, int& size, int& keyFrame) {
  if (in == nullptr || out == nullptr || m_hic == nullptr) return false;
  // The compressor reads a whole frame: a shorter buffer would be read past.
  if (len < 0 || static_cast<DWORD>(len) != m_bmiIn.bmiHeader.biSizeImage) return false;
  BOOL key = FALSE;
  // Goes in as the wanted size and comes back as the real size of the coded frame.
  LONG bytes = kDesiredFrameBytes;
  const void* coded = ICSeqCompressFrame(&m_compVars, 0, in, &key, &bytes);
  if (coded == nullptr || bytes <= 0) return false;
  std::memcpy(out, coded, static_cast<size_t>(bytes));
  size = bytes;
  keyFrame = key ? 1 : 0;
  return true;
}

bool VideoCodecBase::DecodeData(char* in, int len, char* out, int& size) {
  if (in == nullptr || out == nullptr || m_hic == nullptr || len < 0) return false;
  m_bmiDecodeIn.bmiHeader.biSizeImage = static_cast<DWORD>(len);
  if (ICDecompress(m_hic, 0, &m_bmiDecodeIn.bmiHeader, in, &m_bmiDecodeOut.bmiHeader, out) !=
      static_cast<DWORD>(ICERR_OK)) {
    return false;
  }
  // Read from the output format, so it is the size of the picture and not of the packet.
  size = static_cast<int>(m_bmiDecodeOut.bmiHeader.biSizeImage);
  return true;
}
