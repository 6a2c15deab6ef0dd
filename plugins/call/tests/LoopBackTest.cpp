// The loop-back test endpoint against the device library with the test
// pattern camera, a WAV-file microphone and a silent speaker: the user's own
// picture and sound come back through the coders into the receive window.
#include "plugins/call/AVIODemoCustom.h"

#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/avdevices/AVIODevManager.h"
#include "libs/avdevices/AVIOHost.h"
#include "libs/avdevices/tests/DevManagerProbe.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "platform/media/Camera.h"
#include "platform/media/H264.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/WavFile.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/Wnd.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::PumpFor;
using testing_support::WaitFor;

// Each test puts a CAVIODemoCustom on its own stack and runs it against the process-wide
// CAVIODevManager, after the fixture has installed the globals it depends on: the own number, the
// settings, the sound backend, the camera table and a window. Pictures and sound notices reach
// RemoteWnd as window messages; its handlers copy what they need under a mutex and the tests poll
// the counts with WaitFor. The probe shows what is registered with the manager meanwhile. The
// endpoint is gone before TearDown undoes the globals, so nothing is taken away from under a
// running one.
constexpr unsigned kOwnUin = 270510;

class Me : public IMBase {
 public:
  // Fills in the number alone; the other fields of the contact keep what the caller had in them.
  void GetMyInfo(IMContact* out) override { out->number = kOwnUin; }
};

class Settings : public IAVIOHost {
 public:
  // Returns 1 when the key is known; otherwise 0, with the caller's value left untouched.
  int GetConfigInt(const char* key, int* value) override {
    auto it = values.find(key);
    if (it == values.end()) return 0;
    *value = it->second;
    return 1;
  }
  std::map<std::string, int> values{{"WAVEDEVIN", 0}, {"WAVEDEVOUT", 0}, {"VIDEOINDEX", 0}};
};

// Capture from the WAV-file device, playback into the null device.
class MicrophoneOnly : public plat::media::SoundBackend {
 public:
  explicit MicrophoneOnly(const std::string& folder)
      : in_(plat::media::MakeWavBackend(folder)), out_(plat::media::MakeNullBackend()) {}
  UINT Count(plat::media::Direction dir) override { return Of(dir).Count(dir); }
  bool Name(plat::media::Direction dir, UINT index, std::string& name) override {
    return Of(dir).Name(dir, index, name);
  }
  MMRESULT Open(plat::media::Direction dir, UINT index, const plat::media::PcmFormat& format, bool queryOnly,
                std::unique_ptr<plat::media::SoundStream>& stream) override {
    return Of(dir).Open(dir, index, format, queryOnly, stream);
  }

 private:
  // The direction is passed on unchanged by the callers; whatever is not kIn ends at the silent
  // backend.
  plat::media::SoundBackend& Of(plat::media::Direction dir) {
    return dir == plat::media::Direction::kIn ? *in_ : *out_;
  }
  std::shared_ptr<plat::media::SoundBackend> in_, out_;
};

// The receive windows of the "my video" window, as far as the test looks:
// each decoded picture is kept and painted, each sound level's sender kept.
class RemoteWnd : public CWnd {
 public:
  RemoteWnd() {
    // The message carries the endpoint as an IAVIOCustomBase pointer, so it has to be cast back to
    // that base and not to the derived class.
    OnMessage(WM_AVIO_VIDEO, [this](WPARAM, LPARAM from) -> LRESULT {
      auto* endpoint = reinterpret_cast<IAVIOCustomBase*>(from);
      unsigned len = 0;
      const char* pixels = endpoint->GetRemoteVideo(len);
      std::lock_guard<std::mutex> hold(lock);
      info = *endpoint->GetBitampInfo();
      // A copy, so that painting and the test's checks do not depend on how long the endpoint
      // keeps its buffer.
      frame.assign(pixels, pixels + len);
      // Raised after the picture is stored and still under the lock: whoever sees the new count
      // and then takes the lock finds a complete picture. Being atomic, it can be polled without
      // the lock.
      ++frames;
      Invalidate();
      return 1;
    });
    OnMessage(WM_AVIO_AUDIO, [this](WPARAM, LPARAM from) -> LRESULT {
      std::lock_guard<std::mutex> hold(lock);
      // Kept as a plain number to compare with; the sender is not used through it.
      audioFrom.push_back(from);
      return 0;
    });
  }
  void OnPaint() override {
    CPaintDC dc(this);
    // The mutex is not recursive, so a handler holding it must not cause painting on the spot.
    std::lock_guard<std::mutex> hold(lock);
    if (frame.empty()) return;
    const int w = info.bmiHeader.biWidth, h = info.bmiHeader.biHeight;
    dc.StretchDIBits(0, 0, w, h, 0, 0, w, h, frame.data(), &info, DIB_RGB_COLORS, SRCCOPY);
  }
  size_t Audio() {
    std::lock_guard<std::mutex> hold(lock);
    return audioFrom.size();
  }

  std::mutex lock;
  BITMAPINFO info{};
  std::vector<char> frame;
  std::atomic<int> frames{0};
  std::vector<LPARAM> audioFrom;
};

// Some endpoint under the loop-back's id.
class Stand : public IAVIOCustomBase {
 public:
  Stand() : IAVIOCustomBase(1) {}
  // Claims the full length as sent, without looking at the data.
  int SendAudioData(unsigned int& sent, unsigned char, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
  int SendVideoData(unsigned int& sent, unsigned char, int, char*, unsigned int len) override {
    sent = len;
    return 1;
  }
};

class LoopBack : public ::testing::Test {
 protected:
  // A failed ASSERT ends only this method; TearDown still runs and resets the globals, so it has
  // to cope with a half-finished set-up.
  void SetUp() override {
    IMBase::SetIMInstance(&me_);
    SetAVIOHost(&settings_);
    const std::string sound = registry_.dir() + "/sound";
    std::filesystem::create_directories(sound);
    // A second of 440 Hz at 16 kHz mono for the microphone.
    std::vector<BYTE> pcm;
    for (int i = 0; i < 16000; ++i) {
      // The peak of 9000 fits 16 bits, and one second holds exactly 440 periods, so the end would
      // join the start without a jump. For i = 9 the sample is 8999, or 0x2327, stored low byte
      // first as 0x27, 0x23.
      const auto s = static_cast<int16_t>(std::lround(9000.0 * std::sin(2 * 3.14159265358979 * 440 * i / 16000)));
      pcm.push_back(static_cast<BYTE>(s));
      pcm.push_back(static_cast<BYTE>(static_cast<uint16_t>(s) >> 8));
    }
    plat::media::WavWriter writer;
    ASSERT_TRUE(writer.Open(sound + "/in.wav", plat::media::PcmFormat{1, 16000, 16}));
    ASSERT_TRUE(writer.Append(pcm.data(), pcm.size()));
    // Closed before the backend is pointed at the folder, so that the microphone finds a finished
    // file.
    writer.Close();
    plat::media::InstallSoundBackend(std::make_shared<MicrophoneOnly>(sound));
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Cam"}});
    ASSERT_TRUE(window_.CreateEx(0, nullptr, "loop-back", WS_POPUP | WS_VISIBLE, CRect(0, 0, 320, 240), nullptr, 0));
  }
  // The manager is released while the host, the own number and the sound backend are still
  // installed. The host and number pointers are cleared last because they point at members that
  // die with the fixture.
  void TearDown() override {
    window_.DestroyWindow();
    CAVIODevManager::Release();
    // Undoes the switch made by the test without H.264, which would otherwise carry over to later
    // tests.
    plat::media::SetH264Available(true);
    plat::media::ForgetCameraTable();
    plat::media::SetSoundBackend("null");
    SetAVIOHost(nullptr);
    IMBase::SetIMInstance(nullptr);
  }
  static CAVIODevManager& M() { return CAVIODevManager::getInstance(); }
  static CAVIODevManagerProbe P() { return CAVIODevManagerProbe(M()); }

  ScratchRegistry registry_;
  Me me_;
  Settings settings_;
  RemoteWnd window_;
};

TEST_F(LoopBack, TheOwnCameraAndMicrophoneComeBackThroughTheCoders) {
  M().SetAudioCodec("SPEEX", nullptr);
  M().SetVideoSize(0);
  CAVIODemoCustom loop(kOwnUin);
  EXPECT_EQ(loop.GetID(), kOwnUin);
  EXPECT_EQ(loop.GetOwnUin(), kOwnUin);
  EXPECT_EQ(loop.IsRunning(), 0);
  loop.SetRemoteVideoRcvWnd(window_.GetSafeHwnd());
  loop.SetRemoteAudioRcvWnd(window_.GetSafeHwnd());
  loop.Start();
  EXPECT_EQ(loop.IsRunning(), 1);
  // GetID answers with the own number, yet the manager knows the endpoint by the loop-back id
  // only.
  EXPECT_EQ(P().Endpoint(CAVIODemoCustom::kLoopBackId), &loop);
  EXPECT_EQ(P().Endpoint(kOwnUin), nullptr);
  EXPECT_EQ(P().Codec().GetStereo(), 1);
  // Set to 0 above, the size index reads 2 once the endpoint has started.
  EXPECT_EQ(P().Codec().GetVideoSizeIndex(), 2);
  EXPECT_TRUE(P().Cap());

  ASSERT_TRUE(WaitFor([&] { return window_.frames.load() >= 3 && window_.Audio() >= 5; }, 30000))
      << window_.frames.load() << " pictures, " << window_.Audio() << " sounds";
  std::vector<char> frame;
  BITMAPINFO info;
  std::vector<LPARAM> senders;
  {
    // Pictures keep arriving while the endpoint runs; copying all three under one lock gives the
    // checks below a consistent set.
    std::lock_guard<std::mutex> hold(window_.lock);
    frame = window_.frame;
    info = window_.info;
    senders = window_.audioFrom;
  }
  ASSERT_EQ(info.bmiHeader.biWidth, 320);
  ASSERT_EQ(info.bmiHeader.biHeight, 240);
  // Three bytes a pixel make rows of 960 bytes, a multiple of four, so there is no row padding to
  // step over.
  ASSERT_EQ(frame.size(), 320u * 240u * 3u);
  // The cast to the base matters: the message carries the base pointer, whose address may differ
  // from that of the whole object.
  for (LPARAM from : senders) EXPECT_EQ(from, reinterpret_cast<LPARAM>(static_cast<IAVIOCustomBase*>(&loop)));

  // The eight bars, left to right, in the middle row (BGR, bottom-up).
  const int bars[8][3] = {{255, 255, 255}, {255, 255, 0}, {0, 255, 255}, {0, 255, 0},
                          {255, 0, 255},   {255, 0, 0},   {0, 0, 255},   {0, 0, 0}};
  for (int i = 0; i < 8; ++i) {
    SCOPED_TRACE(i);
    // Each bar is 40 pixels wide and is sampled at its centre. For i = 2 that is column 100 of row
    // 120: (38400 + 100) * 3 = byte 115500.
    const size_t at = (120u * 320u + static_cast<size_t>(i * 40 + 20)) * 3u;
    // The table is in RGB order, so red is compared with the third byte. The cast is needed
    // because a signed char would read 255 as -1; the margin of 40 allows for lossy coding.
    EXPECT_NEAR(static_cast<uint8_t>(frame[at + 2]), bars[i][0], 40);
    EXPECT_NEAR(static_cast<uint8_t>(frame[at + 1]), bars[i][1], 40);
    EXPECT_NEAR(static_cast<uint8_t>(frame[at]), bars[i][2], 40);
  }
  // Gives the window time to paint the latest picture before it is rendered to the file.
  PumpFor(20);
  plat::ui::RenderToPng(&window_, testing_support::ArtefactPath("duetto", "loop-back-video.png").c_str());

  loop.Stop();
  EXPECT_EQ(loop.IsRunning(), 0);
  EXPECT_FALSE(loop.HasThread());
  EXPECT_EQ(P().Endpoint(CAVIODemoCustom::kLoopBackId), nullptr);
}

TEST_F(LoopBack, WithoutH264NoPictureComesBackWhileTheSoundStillDoes) {
  // Switched off before the endpoint starts, so the whole run goes without the coder.
  plat::media::SetH264Available(false);
  CAVIODemoCustom loop(kOwnUin);
  loop.SetRemoteVideoRcvWnd(window_.GetSafeHwnd());
  loop.SetRemoteAudioRcvWnd(window_.GetSafeHwnd());
  loop.Start();
  ASSERT_TRUE(WaitFor([&] { return window_.Audio() >= 10; }, 30000)) << window_.Audio();
  // Ten sounds show that the loop is running; the extra time lets a late picture message arrive,
  // so that a count of zero means something.
  PumpFor(300);
  EXPECT_EQ(window_.frames.load(), 0);
  loop.Stop();
  EXPECT_FALSE(loop.HasThread());
}

TEST_F(LoopBack, StopOnANeverStartedEndpointOnlyUnregistersItsId) {
  Stand stand;
  M().RegisterAVIOCustom(CAVIODemoCustom::kLoopBackId, &stand, 9, 0, 1);
  ASSERT_EQ(P().Endpoint(CAVIODemoCustom::kLoopBackId), &stand);
  {
    CAVIODemoCustom loop(kOwnUin);
    // The id is cleared although another object holds it: Stop goes by the id, not by who
    // registered it.
    loop.Stop();
    EXPECT_EQ(P().Endpoint(CAVIODemoCustom::kLoopBackId), nullptr);
    EXPECT_FALSE(loop.HasThread());
    EXPECT_EQ(loop.IsRunning(), 0);
  }
  // It can be started and stopped again, each time with a thread of its own.
  CAVIODemoCustom loop(kOwnUin);
  for (int round = 0; round < 2; ++round) {
    loop.Start();
    EXPECT_TRUE(loop.HasThread());
    loop.Stop();
    EXPECT_FALSE(loop.HasThread());
  }
}

// A capture thread may hand over a sound while the endpoint stops: each copy
// is freed by the endpoint's thread or by the sender, never left in a queue
// nobody reads (the sanitizer build reports a leak otherwise).
TEST_F(LoopBack, SoundsSentWhileItStopsAreNeverLeftBehind) {
  M().SetAudioCodec("SPEEX", nullptr);
  CAVIODemoCustom loop(kOwnUin);
  std::atomic<bool> sending{true};
  std::atomic<int> sent{0};
  std::thread sender([&] {
    char sound[40] = {};
    while (sending.load()) {
      unsigned int taken = 0;
      // The result is ignored, since between rounds the endpoint is stopped while the sender
      // carries on.
      loop.SendAudioData(taken, 0, sound, sizeof sound);
      sent.fetch_add(1);
    }
  });
  for (int round = 0; round < 50; ++round) {
    loop.Start(CAVIODemoCustom::Codecs::kEndpointOnly);
    const int before = sent.load();
    // More than 20 further sends must finish first, for example 121 after a count of 100, so that
    // Stop falls into a steady stream of them.
    ASSERT_TRUE(WaitFor([&] { return sent.load() > before + 20; }, 10000));
    loop.Stop();
    EXPECT_FALSE(loop.HasThread());
  }
  sending = false;
  // The thread uses the endpoint by reference and must have ended before that goes out of scope.
  sender.join();
}

}  // namespace
