#include "avengine/pipeline/VideoEffect.h"

#include <algorithm>
#include <new>

#include "avengine/pipeline/ImageResizer.h"

namespace mevo {
namespace {

// Constant-initialised, so it exists before the library's start-up registers it.
constinit CVideoEffectFactory g_videoEffectFactory;

}  // namespace

int CVideoEffect::SetFormats(const CodecMediaType* in, const CodecMediaType* out, int) {
  BITMAPINFOHEADER inHeader;
  BITMAPINFOHEADER outHeader;
  if (!ReadBitmapFormat(in, &inHeader) || !ReadBitmapFormat(out, &outHeader)) return 1;
  // An uncompressed header may leave its image size 0: the picture's own
  // size stands in.
  size_t bytes = outHeader.biSizeImage;
  if (bytes == 0) bytes = CImageResizer::ImageBytes(outHeader.biWidth, outHeader.biHeight);
  if (bytes == 0) return 1;

  CSectionAutoLock hold(m_lock);
  try {
    std::vector<uint8_t> first(bytes);
    std::vector<uint8_t> second(bytes);
    m_work[0].swap(first);
    m_work[1].swap(second);
  } catch (const std::bad_alloc&) {
    return 1;
  }
  m_input = in;
  m_output = out;
  return 0;
}

int CVideoEffect::Process(const uint8_t* frame, int byteCount, const uint8_t** out, unsigned*, int) {
  if (!frame || byteCount <= 0 || !out) return 1;
  CSectionAutoLock hold(m_lock);
  // No effect number has a pixel operation in this engine, so listed entries
  // leave the picture as it is and it goes on in place.
  *out = frame;
  return 0;
}

int CVideoEffect::AddEffect(int effect, const int* parameter) {
  CSectionAutoLock hold(m_lock);
  try {
    m_effects.push_back(Entry{effect, parameter ? *parameter : 0});
  } catch (const std::bad_alloc&) {
    return 1;
  }
  return 0;
}

int CVideoEffect::RemoveEffect(int effect) {
  CSectionAutoLock hold(m_lock);
  if (effect == -1) {
    m_effects.clear();
  } else {
    std::erase_if(m_effects, [effect](const Entry& e) { return e.effect == effect; });
  }
  return 0;
}

int CVideoEffect::GetEffectParam(int effect, int* out) {
  CSectionAutoLock hold(m_lock);
  const auto it =
      std::find_if(m_effects.begin(), m_effects.end(), [effect](const Entry& e) { return e.effect == effect; });
  if (it == m_effects.end()) return 1;
  if (out) *out = it->parameter;
  return 0;
}

IMediaEffectBase* CVideoEffectFactory::CreateInstance(int) { return new (std::nothrow) CVideoEffect; }

int CVideoEffectFactory::GetInfo(AVIOModule* module) {
  if (!module) return 1;
  module->key[0] = 3;
  module->key[1] = 9;
  module->key[2] = 1;
  module->revision = 1;
  module->factory = this;
  module->extra = nullptr;
  module->name = "CVideoEffectFactory";
  return 0;
}

int VideoEffectModuleInit(AVIOModule* module) { return g_videoEffectFactory.GetInfo(module); }

}  // namespace mevo
