// The engine's speech codec: iLBC in 20 or 30 ms frames of 8 kHz 16-bit mono
// PCM, behind the codec interface, and the factory that makes it. Our own
// encoder (ilbc/IlbcEncoder.h) and libavcodec's decoder do the coding.
//
// A codec object belongs to one sender or decode-play object and is called
// from its pipeline thread only. The format table is process-wide: the first
// constructor builds it (under a lock), FreeILBCFormatTable, called by the
// AVIO manager's teardown, frees it, and the next constructor builds it again.
#pragma once

#include <cstdint>

#include "avengine/devices/CodecBase.h"
#include "avengine/pipeline/FactoryBase.h"

namespace mevo {

struct ILBCState;

class CCodecILBC : public ICodecBase {
 public:
  CCodecILBC();
  ~CCodecILBC() override;
  CCodecILBC(const CCodecILBC&) = delete;
  CCodecILBC& operator=(const CCodecILBC&) = delete;

  const char* GetName() override { return "CCodecILBC"; }
  const char* GetTag() override { return "ILBC"; }
  uint8_t GetMediaKind() override { return 2; }
  int InitEncoder() override;
  int InitDecoder() override;
  uint8_t GetCodecId() override { return 1; }
  uint8_t GetCodecVariant() override { return 1; }
  CodecFormat* GetCurrentFormat() override { return m_current; }
  int SelectFormat(uint32_t index) override;
  int GetFormatCount() override;
  CodecFormat* GetFormatAt(uint32_t index) override;
  int GetEncodedFrameSize() override;
  int GetRawFrameSize() override;
  int GetMediaType(CodecMediaType** out) override;
  int CompareMediaType(const CodecMediaType* other) override;
  // Encodes one block (the encoder's block length of 16-bit samples); the
  // input length and the key flag are not used. Always 0; a codec whose
  // encoder is not ready sets the output length to 0.
  int Encode(const uint8_t* in, int inLength, uint8_t* out, int* outLength, int* keyFrame) override;
  // Decodes one frame: at most `inLength` bytes are read, a shorter frame is
  // completed with zero bytes; a frame the decoder refuses gives silence.
  // Writes the block length times 2 bytes. Always 0; a codec whose decoder is
  // not ready sets the output length to 0.
  int Decode(const uint8_t* in, int inLength, uint8_t* out, int* outLength) override;

 private:
  ILBCState* m_state;
  // The selected descriptor, copied out of the process-wide table: the
  // table may be freed (library teardown) while a codec still runs.
  CodecFormat m_format{};
  CodecFormat* m_current;
  CodecMediaType m_mediaType;
  uint8_t* m_waveFormat;
};

// Frees the process-wide iLBC format table (every descriptor, then the list).
void FreeILBCFormatTable();

// A PCM sample exactly as a float (no scaling).
inline float SampleToFloat(int16_t sample) { return static_cast<float>(sample); }
// A decoded float as a sample: clipped to the 16-bit range, then truncated
// toward zero.
inline int16_t FloatToSample(float value) {
  if (!(value == value)) return 0;
  if (value < -32768.0f) return -32768;
  if (value > 32767.0f) return 32767;
  return static_cast<int16_t>(value);
}

class CCodecILBCFactory : public ICodecFactoryBase {
 public:
  const char* GetName() override { return "CCodecILBCFactory"; }
  // A new codec, null when memory runs out.
  ICodecBase* CreateInstance(int arg) override;
  const char* GetTag() override { return "ILBC"; }
  int GetCodecId() override { return 1; }
  // Fills the module record: key 12, 3, 1, revision 1, this factory, the
  // four descriptor bytes, name "Codec ILBC". Returns 0.
  virtual int GetInfo(AVIOModule* module);

  static CCodecILBCFactory& Instance();

 private:
  // Media kind, codec id, variant, frame milliseconds.
  const uint8_t m_descriptor[4] = {2, 1, 1, 30};
};

// The built-in module entry of the factory table.
int CodecILBCModuleInit(AVIOModule* module);

}  // namespace mevo
