#include "avengine/pipeline/VideoConvertEffect.h"

#include <new>

namespace mevo {
namespace {

// Constant-initialised, so it exists before the library's start-up registers it.
constinit CVideoConvertEffectFactory g_videoConvertEffectFactory;

constexpr char kDisplayName[] = "Video Convert";

}  // namespace

CVideoConvertEffect::CVideoConvertEffect() : m_convert(new (std::nothrow) CBitmapConvert) {}

CVideoConvertEffect::~CVideoConvertEffect() { delete m_convert; }

int CVideoConvertEffect::SetFormats(const CodecMediaType* in, const CodecMediaType* out, int background) {
  if (!m_convert) return 1;
  BITMAPINFOHEADER inHeader;
  BITMAPINFOHEADER outHeader;
  if (!ReadBitmapFormat(in, &inHeader) || !ReadBitmapFormat(out, &outHeader)) return 1;
  // Refused sizes leave the effect as it was.
  if (CImageResizer::ImageBytes(inHeader.biWidth, inHeader.biHeight) == 0 ||
      CImageResizer::ImageBytes(outHeader.biWidth, outHeader.biHeight) == 0) {
    return 1;
  }
  m_inputRecord = in;
  m_outputRecord = out;
  m_inputHeader = inHeader;
  m_outputHeader = outHeader;
  return m_convert->SetFormats(&m_inputHeader, &m_outputHeader, background);
}

int CVideoConvertEffect::Process(const uint8_t* frame, int byteCount, const uint8_t** out, unsigned* outBytes,
                                 int) {
  if (!m_convert || !out) return 1;
  uint8_t* converted = nullptr;
  if (m_convert->Convert(frame, byteCount, &converted, outBytes) != 0) return 1;
  *out = converted;
  return 0;
}

// The converter lays no picture of its own over another: a call with both
// pictures is accepted and leaves them as they are.
int CVideoConvertEffect::Overlay(uint8_t* picture, const uint8_t* overlay) {
  return picture && overlay ? 0 : 1;
}

IMediaEffectBase* CVideoConvertEffectFactory::CreateInstance(int) {
  auto* effect = new (std::nothrow) CVideoConvertEffect;
  if (effect && !effect->Converter()) {
    delete effect;
    return nullptr;
  }
  return effect;
}

int CVideoConvertEffectFactory::GetInfo(AVIOModule* module) {
  if (!module) return 1;
  module->key[0] = 3;
  module->key[1] = 9;
  module->key[2] = 1;
  module->revision = 1;
  module->factory = this;
  module->extra = kDisplayName;
  module->name.clear();
  return 0;
}

int VideoConvertEffectModuleInit(AVIOModule* module) { return g_videoConvertEffectFactory.GetInfo(module); }

}  // namespace mevo
