// The video-convert effect (effect id 2): fits each picture of the input
// format into the output format through its CBitmapConvert. Every video
// buffer pool's media process owns one; SetFormats and Process are called
// from the one thread that reads that pool, so it takes no lock. The
// converted picture lives in the effect and stays valid until the next
// Process.
#pragma once

#include "avengine/pipeline/BitmapConvert.h"
#include "avengine/pipeline/FactoryBase.h"
#include "avengine/pipeline/MediaEffectBase.h"

namespace mevo {

class CVideoConvertEffect : public IMediaEffectBase {
 public:
  CVideoConvertEffect();
  ~CVideoConvertEffect() override;

  const char* GetName() override { return "CVideoConvertEffect"; }
  uint8_t GetEffectId() override { return 2; }
  // 1 when a record, its bitmap block or the converter is missing, or the
  // converter refuses the sizes; `background` colours any border (-1 none).
  int SetFormats(const CodecMediaType* in, const CodecMediaType* out, int background) override;
  // CBitmapConvert::Convert; 1 without a converter.
  int Process(const uint8_t* frame, int byteCount, const uint8_t** out, unsigned* outBytes, int reserved) override;
  int Reserved(uint32_t) override { return 0; }
  int Overlay(uint8_t* picture, const uint8_t* overlay) override;
  int SetOverlay(int, int, int, int, int, int, int) override { return 0; }
  // The converter keeps no list of pixel effects.
  int AddEffect(int, const int*) override { return 1; }
  int RemoveEffect(int) override { return 1; }
  int GetEffectParam(int, int*) override { return 1; }

  const CBitmapConvert* Converter() const { return m_convert; }

 private:
  CBitmapConvert* m_convert;
  // The caller's records, and their headers as read when they were set.
  const CodecMediaType* m_inputRecord = nullptr;
  const CodecMediaType* m_outputRecord = nullptr;
  BITMAPINFOHEADER m_inputHeader;
  BITMAPINFOHEADER m_outputHeader;
};

class CVideoConvertEffectFactory : public IMediaEffectFactoryBase {
 public:
  constexpr CVideoConvertEffectFactory() = default;
  const char* GetName() override { return "CVideoConvertEffectFactory"; }
  // A new effect, null when memory runs out.
  IMediaEffectBase* CreateInstance(int arg) override;
  // Key 3, 9, 1, revision 1, this factory, extra "Video Convert", no name. 0.
  int GetInfo(AVIOModule* module) override;
  int GetEffectId() override { return 2; }
};

// The built-in module entry of the factory table.
int VideoConvertEffectModuleInit(AVIOModule* module);

}  // namespace mevo
