// The codec's session object over the installable compressor "XVID"
// (platform/media/Vfw.h): one compressor session for encoding and one for
// decoding, each with its input and output formats. Owned by its CCodecXvid
// and used from that codec's pipeline thread only; the destructor closes both
// sessions.
#pragma once

#include <cstdint>

#include "platform/media/Vfw.h"

namespace mevo {

class CVfwCodec {
 public:
  CVfwCodec() = default;
  virtual ~CVfwCodec();
  CVfwCodec(const CVfwCodec&) = delete;
  CVfwCodec& operator=(const CVfwCodec&) = delete;

  // Open a session for frames of width × height × bits (closing the open one
  // first): 0 when the compressor began, 1 otherwise (a bit depth other than
  // 16, 24 or 32, no compressor, or one that refuses).
  int InitEncoder(int width, int height, int bits);
  int InitDecoder(int width, int height, int bits);

  // Compresses one raw frame into `out` (room for a raw frame): 1 with the
  // coded length and the key flag (1 for a key frame) set; 0 when the
  // compressor failed, with length 0 and key flag 0, so that a caller that
  // sends without testing the result sends nothing.
  int Encode(const uint8_t* raw, uint8_t* out, int* outLength, int* keyFrame);
  // Decompresses `inLength` bytes into `out` (room for a raw frame): 1 when a
  // picture was written; the out length is the raw frame size either way.
  int Decode(int inLength, const uint8_t* in, uint8_t* out, int* outLength);

  // The open sessions and their formats, for tests.
  HIC EncoderSession() const { return m_encoder; }
  HIC DecoderSession() const { return m_decoder; }
  const BITMAPINFO& EncoderInputFormat() const { return m_encoderIn; }
  const BITMAPINFO& DecoderOutputFormat() const { return m_decoderOut; }

 private:
  int m_width = 0;
  int m_height = 0;
  HIC m_encoder = nullptr;
  HIC m_decoder = nullptr;
  BITMAPINFO m_encoderIn{};
  BITMAPINFO m_encoderOut{};
  BITMAPINFO m_decoderIn{};
  BITMAPINFO m_decoderOut{};
};

}  // namespace mevo
