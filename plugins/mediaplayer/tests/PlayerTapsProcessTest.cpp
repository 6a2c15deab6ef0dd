// The player in a process of its own plays a file of one solid colour and a
// tone through the registered taps, while this process holds both player
// inputs on a running device manager: the local picture becomes the colour,
// and the sound handed to the device library carries the tone.
#include <gtest/gtest.h>

#include <stdlib.h>

#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

#include "libs/avdevices/AVIOCustomBase.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"
#include "platform/registry/WinReg.h"
#include "platform/sys/FileMapping.h"
#include "plugins/mediaplayer/AVIOAudioInputFromPlayer.h"
#include "plugins/mediaplayer/AVIOVideoInputFromPlayer.h"
#include "plugins/mediaplayer/tests/FrameRecorder.h"
#include "plugins/taps/TapShared.h"
#include "testing/common/WaitFor.h"

namespace {

class NoMicrophoneHost : public IAVIOHost {
 public:
  int GetConfigInt(const char* key, int* value) override {
    if (std::string(key) != "WAVEDEVIN") return 0;
    *value = 99;
    return 1;
  }
};

// Registered so that the devices run; what it is sent goes nowhere.
class QuietEndpoint : public IAVIOCustomBase {
 public:
  QuietEndpoint() : IAVIOCustomBase(1) {}
  int SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
};

// Keeps a copy of every frame and hands it on to the device library.
using KeepingAudioInput = cinemontest::FrameRecorder<CAVIOAudioInputFromPlayer, true>;

int Sample(const std::vector<char>& f, size_t index) {
  return static_cast<int16_t>(static_cast<uint8_t>(f[2 * index]) | static_cast<uint8_t>(f[2 * index + 1]) << 8);
}

// Zero crossings a second of the left channel, counted inside frames that
// carry sound from end to end (a frame with silence in it is left out).
double CrossingsPerSecond(const std::vector<std::vector<char>>& frames, int* used) {
  long crossings = 0, intervals = 0;
  *used = 0;
  for (const auto& f : frames) {
    const size_t samples = f.size() / 4;
    if (samples < 2) continue;
    int peak = 0;
    for (size_t i = 0; i < samples; ++i) peak = std::max(peak, std::abs(Sample(f, 2 * i)));
    // Four silent samples in a row: padding, or the stream starting.
    bool silence = false;
    for (size_t i = 0, run = 0; i < samples && !silence; ++i) {
      run = Sample(f, 2 * i) == 0 ? run + 1 : 0;
      silence = run >= 4;
    }
    if (peak < 1000 || silence) continue;
    for (size_t i = 1; i < samples; ++i) crossings += (Sample(f, 2 * (i - 1)) < 0) != (Sample(f, 2 * i) < 0);
    intervals += static_cast<long>(samples) - 1;
    ++*used;
  }
  return intervals ? crossings * 16000.0 / intervals : 0;
}

class PlayerTapsProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    char pattern[] = "/tmp/cinemontaps-XXXXXX";
    ASSERT_NE(::mkdtemp(pattern), nullptr);
    m_dir = pattern;
    ::setenv("TALVO_REGISTRY_ROOT", m_dir.c_str(), 1);
    ::setenv("GST_REGISTRY", (m_dir + "/gst-registry.bin").c_str(), 1);
    plat::SetRegistryRoot(m_dir);
    plat::RemoveFileMapping(taps::kAudioMemName);
    plat::RemoveFileMapping(taps::kVideoMemName);
    plat::media::SetSoundBackend("null");
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Test Pattern"}});
    SetAVIOHost(&m_host);
  }
  void TearDown() override {
    CAVIODevManager::Release();
    SetAVIOHost(nullptr);
    plat::media::ForgetCameraTable();
    plat::RemoveFileMapping(taps::kAudioMemName);
    plat::RemoveFileMapping(taps::kVideoMemName);
    plat::SetRegistryRoot("");
    ::unsetenv("TALVO_REGISTRY_ROOT");
    ::unsetenv("GST_REGISTRY");
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }
  static int Regsvr32(const QStringList& args) {
    QProcess process;
    process.start(REGSVR32, args);
    if (!process.waitForStarted(10000) || !process.waitForFinished(60000)) return -1;
    return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
  }
  static CAVIODevManager& M() { return CAVIODevManager::getInstance(); }

  std::string m_dir;
  NoMicrophoneHost m_host;
};

TEST_F(PlayerTapsProcess, TheHeldInputsCarryWhatThePlayerPlays) {
  ASSERT_EQ(Regsvr32({"/s", KINEMOD_PLUGIN}), 0);
  ASSERT_EQ(Regsvr32({"/s", SONIMOD_PLUGIN}), 0);

  M().SetVideoSize(1);
  M().SetAudioCodec("SPEEXSTEREO", nullptr);
  QuietEndpoint endpoint;
  M().RegisterAVIOCustom(1, &endpoint, 9, 1, 1);
  ASSERT_EQ(M().GetStatus(), 1);
  M().SetVideoInputMode(0);
  M().SetAudioInputMode(0);
  CAVIOVideoInputFromPlayer video(&M(), "", 0, nullptr);
  ASSERT_EQ(video.InitVideoInput(), 1);
  KeepingAudioInput audio(&M(), nullptr);
  ASSERT_EQ(audio.InitAudioInput(), 1);

  // 0x30, 0x80, 0xC0: none of the camera's bars.
  const int red = 0x30, green = 0x80, blue = 0xC0;
  QProcess player;
  player.start(TAPPLAYER, {"--ogg", QString::fromStdString(m_dir + "/colour.ogg"), "--frames", "60", "--colour",
                           "3080C0"});
  ASSERT_TRUE(player.waitForStarted(10000));

  const int w = 176, h = 144;
  auto centreIsTheColour = [&] {
    unsigned len = 0;
    const char* frame = M().GetLocalVideo(len);
    if (!frame || len != static_cast<unsigned>(w * h * 3)) return false;
    const auto* p = reinterpret_cast<const uint8_t*>(frame) + ((h / 2) * w + w / 2) * 3;
    return std::abs(p[2] - red) <= 24 && std::abs(p[1] - green) <= 24 && std::abs(p[0] - blue) <= 24;
  };
  EXPECT_TRUE(testing_support::WaitFor(centreIsTheColour, 60000 * testing_support::kWaitScale));

  // Two seconds of sound (100 frames of 20 ms) that fills its frames.
  int used = 0;
  EXPECT_TRUE(testing_support::WaitFor(
      [&] {
        CrossingsPerSecond(audio.Frames(), &used);
        return used >= 100;
      },
      60000 * testing_support::kWaitScale));
  const double rate = CrossingsPerSecond(audio.Frames(), &used);
  // The player's tone is 440 Hz: two crossings a period.
  EXPECT_NEAR(rate, 880.0, 880.0 * 0.02) << used << " frames";

  ASSERT_TRUE(player.waitForFinished(120000 * testing_support::kWaitScale));
  EXPECT_EQ(player.exitCode(), 0) << player.readAllStandardError().toStdString();
  EXPECT_EQ(audio.DestroyAudioInput(), 1);
  EXPECT_EQ(video.DestroyVideoInput(), 1);
  M().unRegisterAVIOCustom(1);
}

}  // namespace
