// The picture-effect stage (effect id 3): an ordered list of pixel effects
// run over every picture the video compositor composes. The engine lists no
// effect, so every picture passes through unchanged and is handed back in
// place. Made once by the compositor and used from its push thread; its lock
// serialises processing with changes to the list.
#pragma once

#include <vector>

#include "avengine/devices/SectionLock.h"
#include "avengine/pipeline/FactoryBase.h"
#include "avengine/pipeline/MediaEffectBase.h"

namespace mevo {

class CVideoEffect : public IMediaEffectBase {
 public:
  CVideoEffect() = default;
  ~CVideoEffect() override = default;

  const char* GetName() override { return "CVideoEffect"; }
  uint8_t GetEffectId() override { return 3; }
  // Keeps both records and sizes the work buffers to the output picture;
  // the option is not used. 1 when a record or its bitmap block is missing
  // or the buffers cannot be had.
  int SetFormats(const CodecMediaType* in, const CodecMediaType* out, int option) override;
  // Runs the listed effects over the picture. With nothing that changes
  // pixels, *out is the frame itself and *outBytes is left alone. 1 for a
  // null frame or out pointer or no bytes.
  int Process(const uint8_t* frame, int byteCount, const uint8_t** out, unsigned* outBytes, int reserved) override;
  int Reserved(uint32_t) override { return 0; }
  // This stage lays no overlays.
  int Overlay(uint8_t*, const uint8_t*) override { return 1; }
  int SetOverlay(int, int, int, int, int, int, int) override { return 1; }
  // Appends an entry (effect number and its parameter, 0 when none). 0.
  int AddEffect(int effect, const int* parameter) override;
  // Drops the entries of that number, or all for -1. 0.
  int RemoveEffect(int effect) override;
  int GetEffectParam(int effect, int* out) override;

  size_t WorkBufferBytes() const { return m_work[0].size(); }

 private:
  struct Entry {
    int effect;
    int parameter;
  };

  CSectionLock m_lock;
  const CodecMediaType* m_input = nullptr;
  const CodecMediaType* m_output = nullptr;
  std::vector<uint8_t> m_work[2];
  std::vector<Entry> m_effects;
};

class CVideoEffectFactory : public IMediaEffectFactoryBase {
 public:
  constexpr CVideoEffectFactory() = default;
  const char* GetName() override { return "CVideoEffectFactory"; }
  // A new effect, null when memory runs out.
  IMediaEffectBase* CreateInstance(int arg) override;
  // Key 3, 9, 1, revision 1, this factory, no extra, name
  // "CVideoEffectFactory". 0.
  int GetInfo(AVIOModule* module) override;
  int GetEffectId() override { return 3; }
};

// The built-in module entry of the factory table.
int VideoEffectModuleInit(AVIOModule* module);

}  // namespace mevo
