// The engine's one description of what its senders capture: one microphone
// for audio, one camera for video, each a set-up with a single node. Both
// set-ups are made on first use (the stored device choice is not read while
// the library loads) and then kept for the life of the process, so the
// pointers that senders keep stay valid. A node's device index only seeds its
// source: the source reads the stored choice again whenever it opens its
// device.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>

#include "avengine/pipeline/CaptureData.h"

namespace mevo {

class CSourceSetting {
 public:
  static CSourceSetting& Instance();

  virtual ~CSourceSetting();
  CSourceSetting(const CSourceSetting&) = delete;
  CSourceSetting& operator=(const CSourceSetting&) = delete;

  // Kind 2: the microphone set-up; kind 3: the camera set-up; other kinds
  // null. The caller does not free it.
  CCaptureInitData* GetInitData(uint8_t kind);

 private:
  CSourceSetting() = default;

  std::mutex m_lock;
  std::unique_ptr<CAudioCaptureInitData> m_audio;
  std::unique_ptr<CVideoCaptureInitData> m_video;
};

}  // namespace mevo
