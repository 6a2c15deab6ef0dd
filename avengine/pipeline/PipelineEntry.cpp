// The pipeline's side of the session layer's seam: at library start-up the
// factory manager is made and the built-in modules register.
#include "avengine/pipeline/FactoryManager.h"
#include "avengine/session/PipelineSeam.h"

namespace mevo {
namespace {

void TouchPipeline() { CAVIOFactoryManager::Instance(); }

constinit const PipelineSeam kSeam{.touch = &TouchPipeline};

}  // namespace

const PipelineSeam* BuiltInPipeline() { return &kSeam; }

}  // namespace mevo
