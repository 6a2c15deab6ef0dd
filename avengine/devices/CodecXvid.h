// The engine's video codec: MPEG-4 frames of 160 × 120 or 320 × 240 pixels of
// 24-bit RGB (rows bottom-up), coded through the "XVID" installable
// compressor by its CVfwCodec, behind the codec interface; and the factory
// that makes it.
//
// A codec object belongs to one sender or decode-play object and is called
// from its pipeline thread only. The format table is process-wide: the first
// constructor builds it (under a lock), FreeXvidFormatTable, called by the
// AVIO manager's teardown, frees it, and the next constructor builds it again.
#pragma once

#include <cstdint>

#include "avengine/devices/CodecBase.h"
#include "avengine/devices/VfwCodec.h"
#include "avengine/pipeline/FactoryBase.h"

namespace mevo {

class CCodecXvid : public ICodecBase {
 public:
  CCodecXvid();
  ~CCodecXvid() override;
  CCodecXvid(const CCodecXvid&) = delete;
  CCodecXvid& operator=(const CCodecXvid&) = delete;

  const char* GetName() override { return "CCodecXvid"; }
  const char* GetTag() override { return "XVID"; }
  uint8_t GetMediaKind() override { return 3; }
  // 0 when the compressor began on the current format, else 1.
  int InitEncoder() override;
  int InitDecoder() override;
  uint8_t GetCodecId() override { return 2; }
  uint8_t GetCodecVariant() override { return 1; }
  CodecFormat* GetCurrentFormat() override { return m_current; }
  int SelectFormat(uint32_t index) override;
  int GetFormatCount() override;
  CodecFormat* GetFormatAt(uint32_t index) override;
  // Both a raw frame's size (57,600 or 230,400); 0 without a current format.
  int GetEncodedFrameSize() override;
  int GetRawFrameSize() override;
  int GetMediaType(CodecMediaType** out) override;
  int CompareMediaType(const CodecMediaType* other) override;
  // Codes one raw frame (width × height × 3 bytes; the in length is not
  // used) into `out`, which holds GetEncodedFrameSize bytes: 1 with the coded
  // length and the key flag; 0 when the compressor failed, length 0.
  int Encode(const uint8_t* in, int inLength, uint8_t* out, int* outLength, int* keyFrame) override;
  // Decodes one frame into `out`, which holds GetRawFrameSize bytes: 1 when
  // a picture was written. A frame of another picture size gives 0 and
  // writes nothing.
  int Decode(const uint8_t* in, int inLength, uint8_t* out, int* outLength) override;

  // The session object, for tests.
  CVfwCodec* Vfw() { return m_vfw; }

 private:
  CVfwCodec* m_vfw;
  // The selected descriptor, copied out of the process-wide table: the
  // table may be freed (library teardown) while a codec still runs.
  CodecFormat m_format{};
  CodecFormat* m_current;
  CodecMediaType m_mediaType;
  uint8_t* m_bitmapHeader;
};

// Frees the process-wide Xvid format table (every descriptor, then the list).
void FreeXvidFormatTable();

class CCodecXvidFactory : public ICodecFactoryBase {
 public:
  const char* GetName() override { return "CCodecXvidFactory"; }
  // A new codec, null when memory runs out.
  ICodecBase* CreateInstance(int arg) override;
  const char* GetTag() override { return "XVID"; }
  int GetCodecId() override { return 2; }
  // Fills the module record: key 12, 3, 1, revision 1, this factory, the
  // four descriptor bytes, name "Codec Xvid". Returns 0.
  virtual int GetInfo(AVIOModule* module);

  static CCodecXvidFactory& Instance();

 private:
  // Media kind, codec id, variant, 0.
  const uint8_t m_descriptor[4] = {3, 2, 1, 0};
};

// The built-in module entry of the factory table.
int CodecXvidModuleInit(AVIOModule* module);

}  // namespace mevo
