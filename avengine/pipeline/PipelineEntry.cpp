// The pipeline's side of the session layer's seam: at library start-up the
// factory manager is made and the built-in modules register; the session
// layer reaches the AVIO functions through it; at unload the pipeline's
// process-wide objects go again.
#include "avengine/devices/ChannelAVShow.h"
#include "avengine/pipeline/AVIOManager.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/session/PipelineSeam.h"

namespace mevo {
namespace {

void TouchPipeline() { CAVIOFactoryManager::Instance(); }

void* ManagerInstance() { return CAVIOManager::Instance(); }

CCaptureEnc* CreateCaptureSender(int media, int codec, int source, int flag) {
  return CAVIOManager::Instance()->CreateCaptureSender(media, codec, source, flag);
}

// The session layer keeps decode-plays as opaque pointers: always the
// CDecodePlay base, both ways.
void* CreateDecodePlay(int media, int codec, int source, int flag, ChannelAVShow* show) {
  return static_cast<void*>(AVIOCreateDecodePlay(media, codec, source, flag, show));
}

int ReleaseDecodePlay(void* play) { return AVIOReleaseDecodePlay(static_cast<CDecodePlay*>(play)); }

constinit const PipelineSeam kSeam{
    .touch = &TouchPipeline,
    .managerInstance = &ManagerInstance,
    .createCaptureSender = &CreateCaptureSender,
    .createDecodePlay = &CreateDecodePlay,
    .releaseDecodePlay = &ReleaseDecodePlay,
    .releaseSender = &AVIOReleaseSender,
    .setSendCallback = &AVIOSetSendCallback,
    .setLocalPreviewCallback = &AVIOSetLocalPreviewCallback,
    .setTestPreviewCallback = &AVIOSetTestPreviewCallback,
    .setDefaultDevice = &AVIOSetDefaultDevice,
    .uninitialize = &AVIOUninitialize,
};

// Once per process, when the library is unloaded.
__attribute__((destructor)) void OnPipelineUnload() { TeardownPipeline(); }

}  // namespace

const PipelineSeam* BuiltInPipeline() { return &kSeam; }

}  // namespace mevo
