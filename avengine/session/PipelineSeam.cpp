/*
 * Resolves the seam afresh on every call, so a later bind takes effect at the next Pipeline()
 * call, while references handed out earlier keep pointing to the earlier table.
 */
#include "avengine/session/PipelineSeam.h"

#include <atomic>

namespace mevo {
namespace {

const PipelineSeam kEmpty{};
std::atomic<const PipelineSeam*> g_bound{nullptr};

}  // namespace

__attribute__((weak)) const PipelineSeam* BuiltInPipeline() { return nullptr; }

const PipelineSeam& Pipeline() {
  if (const PipelineSeam* bound = g_bound.load(std::memory_order_acquire)) return *bound;
  if (const PipelineSeam* builtIn = BuiltInPipeline()) return *builtIn;
  return kEmpty;
}

// The release store pairs with the acquire load in Pipeline(): a thread that sees the pointer also
// sees the fields written before binding.
void BindPipeline(const PipelineSeam* seam) { g_bound.store(seam, std::memory_order_release); }

}  // namespace mevo
