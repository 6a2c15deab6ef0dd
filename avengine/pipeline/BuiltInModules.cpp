#include "avengine/pipeline/BuiltInModules.h"

#include <initializer_list>

#include "avengine/devices/CodecILBC.h"
#include "avengine/devices/CodecXvid.h"
#include "avengine/devices/PackBuffer.h"
#include "avengine/devices/Rtp.h"
#include "avengine/devices/VideoCaptureDx.h"
#include "avengine/devices/VideoPlay.h"
#include "avengine/devices/WaveCapture.h"
#include "avengine/devices/WavePollPlay.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/pipeline/VideoConvertEffect.h"
#include "avengine/pipeline/VideoEffect.h"

namespace mevo {

// The one list of built-in modules. Lookups that share a key take the first
// match in registration order, so the order matters: the iLBC codec, pack
// buffer and header factories come before the Xvid ones under the same keys,
// and the convert effect before the pixel effect. Nothing depends on the ids
// a row gets, only on this order. Kept in one file, rather than registered by
// static constructors spread over several files, whose order is unspecified.
//
// The full order, each row added here with its factory:
//   Codec ILBC, ILBC Packbuffer, ILBC rtp, Codec Xvid, Xvid Packbuffer,
//   Xvid Rtp, Wave Capture, Wave Poll Play, video Capture, Video Play,
//   the convert effect, the pixel effect.
void RegisterBuiltInModules(CAVIOFactoryManagerBase& manager) {
  static constexpr std::initializer_list<AVIOModuleInit> kModules = {
      &CodecILBCModuleInit,
      &PackBufferILBCModuleInit,
      &RtpILBCModuleInit,
      &CodecXvidModuleInit,
      &PackBufferXvidModuleInit,
      &RtpXvidModuleInit,
      &WaveCaptureModuleInit,
      &WavePollPlayModuleInit,
      &VideoCaptureDxModuleInit,
      &VideoPlayModuleInit,
      &VideoConvertEffectModuleInit,
      &VideoEffectModuleInit,
  };
  for (const AVIOModuleInit init : kModules) manager.RegisterModule(init);
}

}  // namespace mevo
