// The capture-device interface: how the capture framework drives a source of
// raw media (the wave input, the camera). A device is set up with a format,
// started on a device index and hands every full buffer or frame to the data
// callback on a thread of its own. Made by the factory manager; whoever made
// one ends it with Release.
#pragma once

#include <cstdint>

#include "avengine/devices/CodecBase.h"
#include "avengine/devices/DeviceListBlock.h"
#include "avengine/devices/ObjectBase.h"
#include "platform/wintypes.h"

namespace mevo {

// Receives captured data: (data, length, user, media kind 2 audio / 3 video,
// reserved 0). The result is not used.
typedef int (*AVCaptureDataCallback)(const char* data, int length, void* user, int mediaKind, int reserved);

class IAVCaptureBase : public IObjectBase {
 public:
  // 0 when the format is taken. Audio: `format` is the codec's raw format
  // side (CodecFormatSide), `device` unused.
  virtual int SetFormat(const void* format, const uint8_t* device) = 0;
  // Opens the device (`device` may be null) and starts capturing; 0 = success.
  virtual int Start(const int32_t* device) = 0;
  // Stops capturing and releases the stream; 0.
  virtual int Stop() = 0;
  virtual void SetDataCallback(AVCaptureDataCallback callback, void* user) = 0;
  // The devices of this kind; null when there are none.
  virtual AVDeviceListBlock* EnumDevices() = 0;
  virtual int ShowProperties(HWND parent) = 0;

  // Kept for the capture framework, which forwards calls to them; each
  // answers a fixed value.
  virtual int Reserved1() { return 1; }
  virtual int Reserved2(int32_t, int32_t, int32_t, int32_t) { return 1; }
  virtual int Reserved3() { return -1; }
  virtual int Reserved4(int32_t) { return 1; }
  virtual int Reserved5(int32_t, int32_t, int32_t, int32_t) { return 1; }
  virtual int Reserved6(int32_t, int32_t, int32_t, int32_t) { return 1; }
  virtual int Reserved7(int32_t, int32_t, int32_t, int32_t) { return 1; }

  // 1 before a format was set; else the device's record (owned by the
  // device) and 0.
  virtual int GetMediaType(int32_t ignored, CodecMediaType** out) = 0;
  // 1 before a format was set; else the bytes of one buffer or frame and 0.
  virtual int GetSampleSize(int32_t ignored, uint32_t* out) = 0;

  virtual int Reserved8(int32_t) { return 1; }
  virtual int Reserved9(int32_t) { return 1; }
  virtual int Reserved10(int32_t) { return 1; }
};

}  // namespace mevo
