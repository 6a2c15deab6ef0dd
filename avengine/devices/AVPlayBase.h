// The play-device interface: where decoded audio and video leave the
// pipeline. The audio devices play blocks on a sound output; the video device
// paints pictures on a channel's window painter. Made by the factory manager;
// whoever made one ends it with Release.
#pragma once

#include <cstdint>

#include "avengine/devices/DeviceListBlock.h"
#include "avengine/devices/ObjectBase.h"

namespace mevo {

// What the owner hands to Start.
struct PlayStartRecord {
  // 1: a WAV file image in memory; 3: a stream of decoded blocks.
  uint8_t kind = 0;
  // Kind 1: the image's size in bytes.
  int size = 0;
  // The output device index; -1 for the system's default device.
  int device = -1;
  // Kind 1: the image; kind 3: the codec's current format.
  const void* data = nullptr;
};

class IAVPlayBase : public IObjectBase {
 public:
  // Prepares the device class (`format` may be null); 0.
  virtual int Open(const void* format) = 0;
  // Starts playing for `owner`.
  virtual int Start(const PlayStartRecord* record, int owner) = 0;
  virtual int Stop(int owner) = 0;
  // One block or picture of `length` bytes for `owner`.
  virtual int Play(void* data, int length, int owner) = 0;
  // An opaque value of the owner: the video device paints on it, so it is
  // wide enough for a pointer.
  virtual void SetTarget(intptr_t target) = 0;
  virtual intptr_t GetTarget() = 0;
  // The devices of this kind; null when there are none.
  virtual AVDeviceListBlock* EnumDevices() = 0;
};

}  // namespace mevo
