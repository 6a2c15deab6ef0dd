// CVideoPlay: the video play device. It owns no window and no device: while
// started it hands every decoded picture to the channel's window painter
// (its target, a ChannelAVShow*), which paints it before Play returns, so the
// caller may free the picture at once.
//
// The video decode-play object makes it through the factory manager, sets
// the target, opens and starts it, and calls Play on the thread that decodes
// the channel's video; Start, Stop and SetTarget come from that object's
// set-up and stop paths. The target is not owned and must outlive the device.
#pragma once

#include <atomic>

#include "avengine/devices/AVPlayBase.h"
#include "avengine/pipeline/FactoryBase.h"

namespace mevo {

class ChannelAVShowBase;

class CVideoPlay : public IAVPlayBase {
 public:
  const char* GetName() override { return "CVideoPlay"; }
  // Nothing to prepare; 0.
  int Open(const void* format) override;
  // Playing from now on; 0.
  int Start(const PlayStartRecord* record, int owner) override;
  // No more pictures are painted; 0.
  int Stop(int owner) override;
  // Paints the picture on the target: 1; before Start, after Stop or
  // without a target nothing is painted: 0.
  int Play(void* data, int length, int owner) override;
  // The window painter (a ChannelAVShowBase*, the base of every painter).
  void SetTarget(intptr_t target) override;
  intptr_t GetTarget() override;
  // There are no video output devices: null.
  AVDeviceListBlock* EnumDevices() override { return nullptr; }

 private:
  std::atomic<ChannelAVShowBase*> m_target{nullptr};
  std::atomic<bool> m_playing{false};
};

class CVideoPlayFactory : public IVideoPlayFactoryBase {
 public:
  const char* GetName() override { return "CVideoPlayFactory"; }
  // A new stopped device without a target; null without memory.
  IAVPlayBase* CreateInstance(int arg) override;
  // Key 3, 2, 1, revision 1, no extra, "Video Play".
  int GetInfo(AVIOModule* module) override;
};

// The built-in module of the video play device: registers the one factory.
int VideoPlayModuleInit(AVIOModule* module);

}  // namespace mevo
