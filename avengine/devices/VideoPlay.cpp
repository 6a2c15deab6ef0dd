/*
 * Passes pictures straight to a painter, with no queue or copy in between. Two atomics link the
 * controlling calls to Play: the playing flag, set by Start and cleared by Stop, and the target
 * pointer. The static factory creates the devices and puts its own address in the module record.
 */
#include "avengine/devices/VideoPlay.h"

#include <new>

#include "avengine/devices/ChannelAVShow.h"

namespace mevo {
namespace {
// Constant-initialised, so it exists before the library's start-up registers it.
constinit CVideoPlayFactory g_videoPlayFactory;
}  // namespace

int CVideoPlay::Open(const void*) { return 0; }

int CVideoPlay::Start(const PlayStartRecord*, int) {
  m_playing.store(true);
  return 0;
}

int CVideoPlay::Stop(int) {
  m_playing.store(false);
  return 0;
}

int CVideoPlay::Play(void* data, int length, int) {
  // Loaded once, so the null test and the call below use the same pointer even if SetTarget runs
  // in between.
  ChannelAVShowBase* target = m_target.load();
  if (!m_playing.load() || !target) return 0;
  target->ShowVideoFrame(data, length);
  return 1;
}

void CVideoPlay::SetTarget(intptr_t target) { m_target.store(reinterpret_cast<ChannelAVShowBase*>(target)); }

intptr_t CVideoPlay::GetTarget() { return reinterpret_cast<intptr_t>(m_target.load()); }

IAVPlayBase* CVideoPlayFactory::CreateInstance(int) { return new (std::nothrow) CVideoPlay; }

int CVideoPlayFactory::GetInfo(AVIOModule* module) {
  if (!module) return 1;
  module->key[0] = 3;
  module->key[1] = 2;
  module->key[2] = 1;
  module->revision = 1;
  module->factory = this;
  module->extra = nullptr;
  module->name = "Video Play";
  return 0;
}

int VideoPlayModuleInit(AVIOModule* module) { return g_videoPlayFactory.GetInfo(module); }

}  // namespace mevo
