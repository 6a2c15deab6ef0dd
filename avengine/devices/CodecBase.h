// The codec interface of the engine: every codec object a factory makes
// (iLBC for audio, Xvid for video) offers a small fixed list of formats,
// codes whole frames, and describes its raw side as a media type record.
// An object is used by one pipeline thread at a time; whoever got it from the
// factory ends it with Release.
#pragma once

#include <cstdint>

#include "avengine/devices/ObjectBase.h"

namespace mevo {

// One side of a format: raw -> encoded for the encoder, encoded -> raw for
// the decoder.
struct CodecFormatSide {
  union {
    uint16_t channels;  // audio
    uint32_t width;     // video, pixels
  };
  union {
    uint32_t samplesPerSec;  // audio
    uint32_t height;         // video, pixels
  };
  uint16_t bitsPerSample;  // per sample or per pixel
  uint32_t inBytes;        // input bytes per frame
  uint32_t outBytes;       // output bytes per frame
  uint32_t milliseconds;   // frame duration; 0 for video
};

// A format descriptor: the encode side, the decode side, a flag byte (0).
struct CodecFormat {
  CodecFormatSide encode;
  CodecFormatSide decode;
  uint8_t flag;
};

// Format kinds of a media type record.
inline constexpr uint8_t kFormatKindBitmap = 1;
inline constexpr uint8_t kFormatKindWave = 3;
// Sizes of the format blocks: the wave format (WAVEFORMATEX layout) and the
// bitmap header (BITMAPINFOHEADER layout and four zero bytes).
inline constexpr uint32_t kWaveFormatSize = 18;
inline constexpr uint32_t kBitmapFormatSize = 44;

// The engine's media type record. The format block is little-endian bytes
// in the Windows layout; its owner is whoever filled the record.
struct CodecMediaType {
  uint8_t majorKind = 0;   // 2 audio, 3 video
  uint8_t formatKind = 0;  // kFormatKindWave or kFormatKindBitmap
  uint32_t formatSize = 0;
  uint8_t* format = nullptr;
};

class ICodecBase : public IObjectBase {
 public:
  // Four-letter codec tag: "ILBC", "XVID".
  virtual const char* GetTag() = 0;
  // 2 audio, 3 video.
  virtual uint8_t GetMediaKind() = 0;
  // 0 when set up for the current format.
  virtual int InitEncoder() = 0;
  virtual int InitDecoder() = 0;
  // 1 iLBC, 2 Xvid.
  virtual uint8_t GetCodecId() = 0;
  virtual uint8_t GetCodecVariant() = 0;
  // The selected descriptor, or null.
  virtual CodecFormat* GetCurrentFormat() = 0;
  // 0 selected; 1 for an index past the table, nothing changed.
  virtual int SelectFormat(uint32_t index) = 0;
  // The number of descriptors; -1 while the table does not exist.
  virtual int GetFormatCount() = 0;
  virtual CodecFormat* GetFormatAt(uint32_t index) = 0;
  virtual int GetEncodedFrameSize() = 0;
  virtual int GetRawFrameSize() = 0;
  // Fills the codec's own record from the current format: 0; 1 without one.
  virtual int GetMediaType(CodecMediaType** out) = 0;
  // 0 when `other` describes the same raw format as the codec's own, else 1.
  virtual int CompareMediaType(const CodecMediaType* other) = 0;
  // One frame each way; the result is the codec's own (see each codec).
  virtual int Encode(const uint8_t* in, int inLength, uint8_t* out, int* outLength, int* keyFrame) = 0;
  virtual int Decode(const uint8_t* in, int inLength, uint8_t* out, int* outLength) = 0;
};

}  // namespace mevo
