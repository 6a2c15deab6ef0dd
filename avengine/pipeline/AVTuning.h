// Device tuning: lists the devices of a kind (1 camera, 2 speakers, 3
// microphone) and runs the three device tests with test objects of its own,
// apart from the live senders and decode-plays: the camera preview
// (CVSourceEncode), the speaker test with the built-in sound and the
// microphone loopback (CSourceEncode into one test CADecodePlay).
//
// No lock of its own: every operation comes from the session API's thread.
// The loopback callback runs on the microphone test's process thread under
// the test lock and only reads the loopback flag and the decode-play, which
// Release drops only after that thread has ended.
#pragma once

#include <atomic>
#include <cstdint>
#include <vector>

#include "avengine/devices/DeviceListBlock.h"
#include "platform/wintypes.h"

namespace mevo {

class CADecodePlay;
class CSourceEncode;
class CVSourceEncode;

// The speaker-test sound's resource id in the engine's module.
inline constexpr UINT kTestSoundId = 101;
// Its file under the program folder.
inline constexpr const char* kTestSoundFile = "/res/mevodll/TestSound.wav";

class CAVTuning {
 public:
  static CAVTuning* Instance();
  // Stops every test, drops the test decode-play and deletes the instance;
  // the next Instance makes a new one.
  static void Release();
  // Whether an instance exists (tests).
  static bool Exists();

  virtual ~CAVTuning();

  // The devices of a kind with the stored default index in the block's
  // second word; null for another kind or when there is no device.
  AVDeviceListBlock* GetDeviceList(uint8_t kind);
  // 1 started, 0 failed.
  int StartTest(HWND levelWindow, uint8_t kind, int deviceIndex);
  // Plays the test sound over and over on the speaker of the last speaker
  // test. 1; 0 before a speaker test or without a decode-play.
  int PlayTestSound();
  // 1; 0 without a test decode-play.
  int StopSpeakerTest();
  // Kind 1 ends the camera test, kind 3 the microphone test. 1.
  int StopTest(int ignored, uint8_t kind);
  // The camera's property pages. 0 for another kind or before a camera
  // device was made.
  int ShowVideoProperties(uint8_t kind, HWND parent);

  // The test sound as loaded (empty before the first speaker test).
  const std::vector<uint8_t>& TestSound() const { return m_testSound; }

 private:
  CAVTuning() = default;
  CAVTuning(const CAVTuning&) = delete;
  CAVTuning& operator=(const CAVTuning&) = delete;

  CVSourceEncode* EnsureVideoSource();
  CSourceEncode* EnsureMicEncoder();
  CADecodePlay* EnsureDecodePlay();
  bool LoadTestSound();
  void StopVideoSource();
  void StopMicEncoder();
  static void Loopback(int* samples, int length, int, int kind, int);

  CVSourceEncode* m_videoSource = nullptr;
  CSourceEncode* m_micEncoder = nullptr;
  CADecodePlay* m_decodePlay = nullptr;
  int m_speakerIndex = -1;
  bool m_soundLoaded = false;
  std::vector<uint8_t> m_testSound;
  HWND m_levelWindow = nullptr;
  // Read by the loopback on the microphone test's thread.
  std::atomic<int> m_loopback{0};
  std::atomic<CADecodePlay*> m_loopPlay{nullptr};
};

}  // namespace mevo
