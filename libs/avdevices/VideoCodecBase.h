// A video codec over an installed compressor picked by FourCC (Vfw.h): one
// handle compresses the local frames and decompresses the peers' frames of
// one frame format. Used by one thread at a time; its owner (a codec manager)
// deletes it.
#pragma once

#include "platform/bitmapinfo.h"
#include "platform/media/Vfw.h"

// What the codec is opened for. The two leading values are passed by the
// callers (2 and 1) and not read.
struct CodecParam {
  int nReserved1 = 0;
  int nReserved2 = 0;
  int nBitCount = 24;
  int nWidth = 0;
  int nHeight = 0;
};

class VideoCodecBase {
 public:
  // The first four characters of `fourcc` name the compressor.
  explicit VideoCodecBase(const char* fourcc);
  // Not virtual: the codecs are members, never deleted through the base.
  ~VideoCodecBase();
  VideoCodecBase(const VideoCodecBase&) = delete;
  VideoCodecBase& operator=(const VideoCodecBase&) = delete;

  // Opens the compressor for frames of `param` in both directions; false
  // (and closed) when it is missing or refuses the format.
  virtual bool InitCodec(CodecParam* param);
  virtual void DestoryCodec();
  // Codes one frame of exactly the opened image size into `out`, which holds
  // at least that many bytes. False without an open codec.
  virtual bool EncodeData(char* in, int len, char* out, int& size, int& keyFrame);
  // Decodes `len` bytes from a peer into `out`, which holds the opened image
  // size; nothing beyond that size is ever written. False for a packet that
  // gives no picture.
  virtual bool DecodeData(char* in, int len, char* out, int& size);

  bool IsOpen() const { return m_hic != nullptr; }
  const char* FourCC() const { return m_szFourCC; }

 protected:
  HIC m_hic = nullptr;
  BITMAPINFO m_bmiIn;         // uncompressed frames in
  BITMAPINFO m_bmiOut;        // their compressed format
  BITMAPINFO m_bmiDecodeIn;   // the compressed format, its size set per packet
  BITMAPINFO m_bmiDecodeOut;  // decoded frames: the uncompressed format
  COMPVARS m_compVars;
  char m_szFourCC[5] = {};
};
