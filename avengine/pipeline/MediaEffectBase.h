// The interface of the video effects that transform uncompressed 24-bit
// pictures between the camera and the encoder. An effect is made by its
// factory (key media, 9, 1 and an effect id), configured with SetFormats and
// ended with Release by whoever got it. It keeps pointers to the caller's
// format records, which must outlive it.
#pragma once

#include <cstdint>

#include "avengine/devices/CodecBase.h"
#include "avengine/devices/ObjectBase.h"
#include "platform/bitmapinfo.h"

namespace mevo {

class IMediaEffectBase : public IObjectBase {
 public:
  // 2 convert, 3 picture effects.
  virtual uint8_t GetEffectId() = 0;
  // Both records must carry a bitmap header block. 0 or 1.
  virtual int SetFormats(const CodecMediaType* in, const CodecMediaType* out, int option) = 0;
  // One picture: *out receives the result (which the effect or the caller
  // owns, as each kind says). 0 or 1.
  virtual int Process(const uint8_t* frame, int byteCount, const uint8_t** out, unsigned* outBytes,
                      int reserved) = 0;
  virtual int Reserved(uint32_t value) = 0;
  virtual int Overlay(uint8_t* picture, const uint8_t* overlay) = 0;
  virtual int SetOverlay(int a, int b, int c, int d, int e, int f, int g) = 0;
  virtual int AddEffect(int effect, const int* parameter) = 0;
  // -1 removes every entry.
  virtual int RemoveEffect(int effect) = 0;
  // 0 with the parameter when the effect is listed, 1 when not.
  virtual int GetEffectParam(int effect, int* out) = 0;
};

// Reads the bitmap header block of a video media-type record (little-endian
// bytes in the BITMAPINFOHEADER layout). False when the record, its block or
// the header's 40 bytes are missing.
bool ReadBitmapFormat(const CodecMediaType* record, BITMAPINFOHEADER* header);

}  // namespace mevo
