/*
 * Builds the audio and video capture set-ups on demand, one node each, seeded with the stored
 * default device, and hands out the same pointer on later calls.
 */
#include "avengine/pipeline/SourceSetting.h"

#include "avengine/pipeline/Config.h"

namespace mevo {
namespace {

// Stored default device kinds.
constexpr uint8_t kDefaultCamera = 1;
constexpr uint8_t kDefaultMicrophone = 3;

// Capture modes of the engine's two nodes.
constexpr uint8_t kMicrophoneMode = 2;
constexpr uint8_t kCameraMode = 3;

// An index that GetDefaultDevice leaves untouched stays -1 and comes out of the cast as 255.
uint8_t StoredDevice(uint8_t kind) {
  int stored = -1;
  CConfig::Instance()->GetDefaultDevice(kind, &stored);
  return static_cast<uint8_t>(stored);
}

}  // namespace

CSourceSetting& CSourceSetting::Instance() {
  static CSourceSetting instance;
  return instance;
}

CSourceSetting::~CSourceSetting() = default;

CCaptureInitData* CSourceSetting::GetInitData(uint8_t kind) {
  // Held across the check and the build, so two senders asking at once get the same set-up.
  std::lock_guard<std::mutex> hold(m_lock);
  if (kind == kMediaAudio) {
    if (!m_audio) {
      auto setup = std::make_unique<CAudioCaptureInitData>();
      auto* node = new CCaptureAudioDataNode;
      node->nodeId = 0;
      node->captureMode = kMicrophoneMode;
      node->deviceIndex = StoredDevice(kDefaultMicrophone);
      setup->Add(node);
      // Stored only once its node is in place, so a non-null member is always a finished set-up.
      m_audio = std::move(setup);
    }
    return m_audio.get();
  }
  if (kind == kMediaVideo) {
    if (!m_video) {
      auto setup = std::make_unique<CVideoCaptureInitData>();
      auto* node = new CCaptureVideoDataNode;
      node->nodeId = 0;
      node->captureMode = kCameraMode;
      node->deviceIndex = StoredDevice(kDefaultCamera);
      setup->Add(node);
      m_video = std::move(setup);
    }
    return m_video.get();
  }
  return nullptr;
}

}  // namespace mevo
