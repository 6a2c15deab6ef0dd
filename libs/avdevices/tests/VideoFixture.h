// What the camera and video path tests share: a settings table, an endpoint
// that keeps the video frames it is handed, windows that keep the device
// messages, and a session fixture over a test camera table.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <vector>

#include "libs/avdevices/AVIOCustomBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "libs/avdevices/AVIOInterface.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "platform/core/Tick.h"
#include "platform/media/Camera.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/SoundDevices.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace video_test {

// Answers settings from a map the test fills. A key that is absent returns 0 and leaves the
// caller's value untouched, so the caller's own default holds.
class TableHost : public IAVIOHost {
 public:
  int GetConfigInt(const char* key, int* value) override {
    auto it = values.find(key);
    // This applies only while the test has not set the key itself; an entry in the map wins.
    if (it == values.end() && std::string(key) == "WAVEDEVIN") {
      *value = 99;  // no microphone
      return 1;
    }
    if (it == values.end()) return 0;
    *value = it->second;
    return 1;
  }
  std::map<std::string, int> values;
};

// Keeps every video frame it is handed.
class VideoEndpoint : public IAVIOCustomBase {
 public:
  explicit VideoEndpoint(unsigned int id) : IAVIOCustomBase(id) {}
  // Leaves the manager before the lock and the frame list are destroyed, so no frame can be handed
  // to a dead endpoint.
  ~VideoEndpoint() override {
    if (CAVIODevManager* m = GetAVIODevManager()) m->unRegisterAVIOCustom(GetID());
  }
  int SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  // The bytes are copied, since the buffer belongs to the caller. Reporting the whole length as
  // sent is what lets a test compare the manager's byte total with the kept frames.
  int SendVideoData(unsigned int& sent, unsigned char frameNo, int keyFrame, char* data,
                    unsigned int len) override {
    std::lock_guard<std::mutex> hold(lock);
    frames.push_back({frameNo, keyFrame, std::vector<char>(data, data + len)});
    sent = len;
    return 1;
  }
  struct Frame {
    unsigned char no;
    int key;
    std::vector<char> bytes;
  };
  size_t Count() {
    std::lock_guard<std::mutex> hold(lock);
    return frames.size();
  }
  // Returns a copy made under the lock, so a test can walk it while more frames arrive.
  std::vector<Frame> Frames() {
    std::lock_guard<std::mutex> hold(lock);
    return frames;
  }

 private:
  std::mutex lock;
  std::vector<Frame> frames;
};

// Keeps the 1074 codes with their senders and counts 1076.
class DeviceWnd : public CWnd {
 public:
  // The handlers run while messages are pumped, so a test must settle before it reads errors or
  // videos. They capture this, so the window has to stay where it was built.
  DeviceWnd() {
    OnMessage(WM_AVIO_ERROR, [this](WPARAM code, LPARAM from) -> LRESULT {
      errors.push_back({code, from});
      return 0;
    });
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM) -> LRESULT {
      ++videos;
      return 0;
    });
  }
  bool Create() { return CreateEx(0, nullptr, "devices", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0) != 0; }
  std::vector<std::pair<WPARAM, LPARAM>> errors;
  int videos = 0;
};

class VideoFixture : public ::testing::Test {
 protected:
  // The sound backend and the settings table are in place before M() is first used, so the manager
  // finds them from the start. Size index 1 goes with the 176 x 144 frames below.
  void SetUp() override {
    plat::media::SetSoundBackend("null");
    SetAVIOHost(&host);
    ASSERT_TRUE(main.Create());
    M().SetMainWnd(main.GetSafeHwnd());
    M().SetVideoSize(1);
  }
  // The manager goes first, while the host and the window it was given still exist. The host
  // pointer is then cleared because the table dies with the fixture.
  void TearDown() override {
    CAVIODevManager::Release();
    SetAVIOHost(nullptr);
    plat::media::ForgetCameraTable();
    if (plat::TestClock::Installed()) plat::TestClock::Uninstall();
    plat::media::SetSoundBackend("null");
  }
  static CAVIODevManager& M() { return CAVIODevManager::getInstance(); }
  CAVIODevManagerProbe P() { return CAVIODevManagerProbe(M()); }
  static void Settle() { testing_support::PumpFor(20); }

  // Three bytes a pixel without row padding: 176 * 144 * 3 = 76,032.
  static constexpr int kW = 176, kH = 144, kImage = kW * kH * 3;
  static std::vector<char> Pattern(unsigned number) {
    std::vector<char> frame(kImage);
    plat::media::DrawTestPattern(reinterpret_cast<uint8_t*>(frame.data()), kW, kH, number);
    return frame;
  }

  TableHost host;
  DeviceWnd main;
};

}  // namespace video_test
