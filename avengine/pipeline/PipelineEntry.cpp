// The pipeline's side of the session layer's seam: at library start-up the
// factory manager is made and the built-in modules register; at unload the
// pipeline's process-wide objects go again.
#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/session/PipelineSeam.h"

namespace mevo {
namespace {

void TouchPipeline() { CAVIOFactoryManager::Instance(); }

constinit const PipelineSeam kSeam{.touch = &TouchPipeline};

// Once per process, when the library is unloaded: every module record and the
// device settings accessor are freed.
__attribute__((destructor)) void OnPipelineUnload() {
  CAVIOFactoryManager::Release();
  CConfig::Release();
}

}  // namespace

const PipelineSeam* BuiltInPipeline() { return &kSeam; }

}  // namespace mevo
