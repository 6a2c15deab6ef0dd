// The session manager over the real pipeline: channels with their window
// painter and decode-plays, media routing by kind, the mixer volumes with
// their windows (fake mixer), sounds (WAV-file sound device) and captures
// (synthetic camera).
// Before any window header: the signal classes use a name the window
// library takes for a macro.
#include "avengine/session/P2PSession.h"

#include <gtest/gtest.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <algorithm>
#include <cmath>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "avengine/session/Mevo.h"
#include "avengine/session/P2PDispatcherPack.h"
#include "avengine/session/PipelineSeam.h"
#include "avengine/devices/ChannelAVShow.h"
#include "avengine/pipeline/AVTuning.h"
#include "avengine/pipeline/DecodePlay.h"
#include "avengine/pipeline/EncodeSender.h"
#include "avengine/pipeline/VDecodePlay.h"
#include "avengine/pipeline/VSourceEncode.h"
#include "platform/core/Tick.h"
#include "platform/media/Camera.h"
#include "platform/media/CameraPattern.h"
#include "platform/media/Mixer.h"
#include "platform/media/SoundBackend.h"
#include "platform/media/SoundDevices.h"
#include "platform/media/tests/SoundTestSupport.h"
#include "platform/registry/WinReg.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/Wnd.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

namespace fs = std::filesystem;
using plat::media::FakeMixer;
using plat::media::MixerDestinationData;
using testing_support::PumpFor;
using testing_support::WaitFor;

// Only what follows the header counts as played sound.
constexpr size_t kWavHeader = 44;
// Ids that tie the controls of the fake card to the values the tests set and the changes they
// raise.
constexpr DWORD kMasterVolume = 1, kMicVolume = 2;

// A card with a master volume and a microphone among the recording sources.
std::shared_ptr<FakeMixer> Card() {
  auto fake = std::make_shared<FakeMixer>();
  MixerDestinationData speakers;
  speakers.line = {0x100, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Speakers",
                   {{kMasterVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 65535, "Volume"}}};
  MixerDestinationData rec;
  rec.line = {0x200, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 1, "Recording", {}};
  rec.sources = {{0x202, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Microphone",
                  {{kMicVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 65535, "Mic"}}}};
  fake->layout = {speakers, rec};
  return fake;
}

// A kit window that keeps the volume messages it gets, in order.
class VolumeWindow : public CWnd {
 public:
  // The message is captured by value, because the loop variable is gone by the time a message
  // arrives.
  VolumeWindow() {
    for (UINT message : {WM_MEVO_SPEAKERVOLUME, WM_MEVO_MICVOLUME}) {
      OnMessage(message, [this, message](WPARAM w, LPARAM l) -> LRESULT {
        got.push_back({message, static_cast<int>(w), static_cast<int>(l)});
        return 0;
      });
    }
  }
  struct Got {
    UINT message;
    int level;
    int reserved;
    // Lets whole vectors be compared, which checks the number, order and content of the messages
    // at once.
    bool operator==(const Got&) const = default;
  };
  std::vector<Got> got;
};

// The send callback is a plain function with no pointer to its caller, so what it collects has to
// sit in globals.
std::mutex g_packetLock;
std::vector<std::vector<uint8_t>> g_packets;
void KeepPacket(int, int, const char* data, int length) {
  std::lock_guard<std::mutex> hold(g_packetLock);
  g_packets.emplace_back(data, data + length);
}

// Datagrams as the encode senders make them: `count` frames of a 1 kHz
// tone (audio) or of the test pattern (160 x 120 video).
std::vector<std::vector<uint8_t>> Encoded(uint8_t media, int count) {
  {
    // Packets of an earlier call are dropped first. The lock is released before encoding starts,
    // because KeepPacket takes it again and the mutex is not recursive.
    std::lock_guard<std::mutex> hold(g_packetLock);
    g_packets.clear();
  }
  const AVIOMediaDesc desc = media == 2 ? AVIOMediaDesc{2, 1, 1, 0} : AVIOMediaDesc{3, 2, 1, 0};
  CEncodeSender::SetProcessSendCallback(&KeepPacket);
  {
    // Time is moved by hand, so the sender sees frames 30 ms (audio) or 200 ms (video) apart
    // without real waiting; 240 samples at 8000 per second are exactly 30 ms. The sender is
    // declared after the clock and so is destroyed first, while the test clock still holds.
    plat::ScopedTestClock clock(1000);
    CEncodeSender sender(&desc);
    EXPECT_EQ(sender.Init(&desc), 0);
    for (int f = 0; f < count; ++f) {
      if (media == 2) {
        std::vector<int16_t> pcm(240);
        for (size_t i = 0; i < pcm.size(); ++i) {
          // The sample index runs on across frames, so the tone has no jump at their borders:
          // frame 2 starts at sample 480. The tone has eight samples per period, and the shift of
          // 0.25 keeps each of them off a zero crossing.
          const double t = static_cast<double>(f * pcm.size() + i) + 0.25;
          pcm[i] = static_cast<int16_t>(std::lround(8000.0 * std::sin(2.0 * M_PI * 1000.0 * t / 8000.0)));
        }
        // The length is in bytes: 240 samples of two bytes each.
        sender.Encode(pcm.data(), 480, 50);
      } else {
        std::vector<uint8_t> picture(160 * 120 * 3);
        plat::media::DrawTestPattern(picture.data(), 160, 120, static_cast<unsigned>(f));
        sender.Encode(picture.data(), static_cast<uint32_t>(picture.size()), 0);
      }
      plat::TestClock::Advance(media == 2 ? 30 : 200);
    }
  }
  // Unhooked after the sender is gone, so a packet sent while it closes would still be kept.
  CEncodeSender::SetProcessSendCallback(nullptr);
  std::lock_guard<std::mutex> hold(g_packetLock);
  return g_packets;
}

// One datagram through the channel as the P2P worker hands it over.
void Route(P2PDispatcherPack* channel, std::vector<uint8_t> datagram, uint8_t kind, uint32_t uin) {
  P2PInPacket packet;
  // The first byte is overwritten with the kind the channel routes by. The datagram came by value,
  // so the caller's copy stays as encoded and can be sent again under another kind.
  datagram[0] = kind;
  packet.Assign(datagram.data(), datagram.size());
  channel->OnData(&packet, uin);
}

// Gives each test its own registry folder, the built-in pipeline and an initialized session
// manager. Teardown frees the manager first, while the pipeline is still bound, and then expects
// both decode-play counts to be zero, so a channel part that outlives its manager fails the test
// that made it. The fake mixer, sound and camera choices are undone last, because they are shared
// by the whole process.
class MevoChannelTest : public ::testing::Test {
 protected:
  void SetUp() override {
    plat::SetRegistryRoot(regDir.path());
    BindPipeline(BuiltInPipeline());
    manager = GetMevoSessionManager();
    mevo = SessionManager();
    ASSERT_EQ(manager->Initialize(&stun, &relay, nullptr, nullptr), 0);
  }
  void TearDown() override {
    // One test frees the manager itself, so this call also has to work when it is already gone.
    FreeMevoSessionManager();
    EXPECT_EQ(AudioDecodePlayCount(), 0u);
    EXPECT_EQ(VideoDecodePlayCount(), 0u);
    plat::media::InstallMixerBackend(nullptr);
    plat::media::ForgetSoundBackend();
    plat::media::ForgetCameraTable();
    BindPipeline(nullptr);
    plat::SetRegistryRoot("");
  }

  // A kit window for pictures.
  HWND MakeWindow(CWnd& wnd, int w, int h) {
    EXPECT_TRUE(wnd.CreateEx(0, nullptr, "video", WS_POPUP | WS_VISIBLE, CRect(0, 0, w, h), nullptr, 0));
    return wnd.GetSafeHwnd();
  }

  // Adds up the sample bytes of out-1.wav to out-19.wav in the scratch folder. A missing file or
  // one with only a header adds nothing: files of 1044 and 44 bytes give 1000.
  size_t PlayedBytes() {
    size_t bytes = 0;
    for (int n = 1; n < 20; ++n) {
      const fs::path path = fs::path(wavDir.path()) / ("out-" + std::to_string(n) + ".wav");
      std::error_code error;
      const auto size = fs::file_size(path, error);
      if (!error && size > kWavHeader) bytes += size - kWavHeader;
    }
    return bytes;
  }

  sound_test::ScratchDir regDir;
  sound_test::ScratchDir wavDir;
  AVServerAddress stun{"", 0};
  AVServerAddress relay{"", 0};
  // Both pointers come from the library and are not deleted here; teardown goes through
  // FreeMevoSessionManager.
  MevoLibApiImpl* manager = nullptr;
  Mevo* mevo = nullptr;
};

TEST_F(MevoChannelTest, ChannelSizeChoosesWindowFormatAndVideoDecoder) {
  // The decoder's flag runs opposite to the request: smallVideo 1 expects flag 0, and smallVideo 0
  // expects flag 1.
  struct Case {
    uint8_t smallVideo;
    int width, height;
    uint8_t flag;
  } cases[] = {{1, 160, 120, 0}, {0, 320, 240, 1}};
  uint32_t uin = 100;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.width);
    CWnd wnd;
    ChannelCreateInfo info{++uin, MakeWindow(wnd, 80, 60), c.smallVideo};
    ASSERT_TRUE(manager->CreateChannel(&info, nullptr, 0));
    P2PDispatcherPack* channel = mevo->Channel(uin);
    ASSERT_NE(channel, nullptr);
    ASSERT_NE(channel->window(), nullptr);
    // The channel hands out its parts by a base type. The cast reaches Desc and also proves that
    // the built-in pipeline made the part.
    auto* video = dynamic_cast<CVDecodePlay*>(channel->video());
    ASSERT_NE(video, nullptr);
    EXPECT_EQ(video->Desc().flag, c.flag);
    auto* audio = dynamic_cast<CADecodePlay*>(channel->audio());
    ASSERT_NE(audio, nullptr);
    EXPECT_EQ(audio->Desc().media, 2);
    // The window takes frames of the channel's size only: a small frame is
    // too short for the large format.
    std::vector<uint8_t> small(160 * 120 * 3, 0x40);
    channel->window()->ShowVideoFrame(small.data(), static_cast<int>(small.size()));
    // A small frame has 57600 bytes and a large one 230400. After the small frame only the small
    // channel holds a picture.
    EXPECT_EQ(plat::ui::HeldWindowPicture(wnd.GetSafeHwnd()).isNull(), c.smallVideo == 0);
    std::vector<uint8_t> large(320 * 240 * 3, 0x40);
    channel->window()->ShowVideoFrame(large.data(), static_cast<int>(large.size()));
    // For the small channel this may still be the picture of the small frame; for the large one it
    // has to come from this frame.
    EXPECT_FALSE(plat::ui::HeldWindowPicture(wnd.GetSafeHwnd()).isNull());
    manager->CloseChannel(uin);
    EXPECT_EQ(mevo->Channel(uin), nullptr);
  }
}

TEST_F(MevoChannelTest, ASecondChannelForAPlayerKeepsTheFirstAndDropsItsOwnParts) {
  ChannelCreateInfo info{7, nullptr, 1};
  ASSERT_TRUE(manager->CreateChannel(&info, nullptr, 0));
  P2PSession* session = mevo->P2P().LookupSession(7);
  ASSERT_NE(session, nullptr);
  P2PDispatcherPack* channel = mevo->Channel(7);
  // These counts give away left-over parts: if the second request's own audio and video parts were
  // kept, they would read two afterwards.
  const size_t audio = AudioDecodePlayCount();
  const size_t video = VideoDecodePlayCount();
  EXPECT_EQ(audio, 1u);
  EXPECT_EQ(video, 1u);
  // A signal of another generation would end the session; the session's own
  // generation keeps it, and the signal is passed on (accepted, true).
  const char signal[] = {1, 2, 3};
  EXPECT_TRUE(manager->CreateChannel(&info, signal, 3));
  EXPECT_EQ(mevo->P2P().LookupSession(7), session);
  EXPECT_EQ(mevo->Channel(7), channel);
  EXPECT_EQ(AudioDecodePlayCount(), audio);
  EXPECT_EQ(VideoDecodePlayCount(), video);
  EXPECT_EQ(mevo->P2P().SessionCount(), 1u);
}

TEST_F(MevoChannelTest, ASignalWhoseLengthWrapsToZeroMakesAnAnswererOfGenerationZero) {
  // 65536 is one more than 16 bits can hold and wraps to 0. The signal still makes this the
  // answering side, as offerer() shows below, while the generation stays 0.
  std::vector<char> signal(65536, 0x11);
  ChannelCreateInfo info{9, nullptr, 0};
  ASSERT_TRUE(manager->CreateChannel(&info, signal.data(), 65536));
  P2PSession* session = mevo->P2P().LookupSession(9);
  ASSERT_NE(session, nullptr);
  EXPECT_EQ(session->generation(), 0u);
  EXPECT_FALSE(session->offerer());
  // Had the signal been passed on, its empty candidate's generation would
  // have kept or removed the session; it is there, untouched.
  EXPECT_EQ(mevo->P2P().SessionCount(), 1u);
}

TEST_F(MevoChannelTest, UnknownPlayersAndTheMicrophone) {
  EXPECT_FALSE(manager->OnIncomingSignal(44, "abc", 3));
  // A signal for a player without a channel is refused and must not open a session on the way.
  EXPECT_EQ(mevo->P2P().SessionCount(), 0u);
  // Number 0 means the own microphone when asking for the mute state, yet MuteChannel refuses it
  // just like an unknown player. MuteMic is the call that changes it, as the last lines show.
  EXPECT_EQ(manager->MuteChannel(0, true), -1);
  EXPECT_EQ(manager->MuteChannel(44, true), -1);
  EXPECT_FALSE(manager->IsChannelMuted(44));
  EXPECT_TRUE(manager->IsVideoIdle(44));
  EXPECT_FALSE(manager->AttachVideoWindow(44, nullptr, true));
  manager->MuteMic(true);
  EXPECT_TRUE(manager->IsChannelMuted(0));
  manager->MuteMic(false);
  EXPECT_FALSE(manager->IsChannelMuted(0));
}

TEST_F(MevoChannelTest, AudioIsDroppedWhileMutedAndVideoStillPaints) {
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + wavDir.path()));
  const auto audio = Encoded(2, 40);
  // Fresh pictures for each phase: the receive buffer drops what it had.
  const auto video = Encoded(3, 18);
  ASSERT_FALSE(audio.empty());
  ASSERT_FALSE(video.empty());
  CWnd wnd;
  ChannelCreateInfo info{5, MakeWindow(wnd, 160, 120), 1};
  ASSERT_TRUE(manager->CreateChannel(&info, nullptr, 0));
  P2PDispatcherPack* channel = mevo->Channel(5);
  ASSERT_NE(channel, nullptr);

  // Three ways for audio to stay unheard: this channel muted, all channels muted, or datagrams
  // marked kind 4 instead of 2.
  struct Phase {
    const char* name;
    bool channelMuted;
    bool allMuted;
    uint8_t audioKind;
  } phases[] = {{"channel muted", true, false, 2}, {"all muted", false, true, 2}, {"kind 4", false, false, 4}};
  size_t nextPicture = 0;
  for (const Phase& phase : phases) {
    SCOPED_TRACE(phase.name);
    EXPECT_EQ(manager->MuteChannel(5, phase.channelMuted), 0);
    EXPECT_EQ(manager->IsChannelMuted(5), phase.channelMuted);
    manager->MuteAll(phase.allMuted);
    // Without this, the picture of the phase before would satisfy the wait below.
    plat::ui::ClearWindowPicture(wnd.GetSafeHwnd());
    for (const auto& datagram : audio) Route(channel, datagram, phase.audioKind, 5);
    // Each of the three phases gets a third of the datagrams, rounded down: with 20 of them, each
    // phase routes 6 and 2 are left unused.
    const size_t end = std::min(video.size(), nextPicture + video.size() / 3);
    for (; nextPicture < end; ++nextPicture) Route(channel, video[nextPicture], 3, 5);
    EXPECT_TRUE(WaitFor([&] { return !plat::ui::HeldWindowPicture(wnd.GetSafeHwnd()).isNull(); }, 5000));
    // Silence cannot be waited for, so the audio gets 300 ms to come out before the check that
    // nothing was written.
    PumpFor(300);
    EXPECT_EQ(PlayedBytes(), 0u);
  }
  manager->MuteChannel(5, false);
  manager->MuteAll(false);
  // The same datagrams are heard once both mutes are off, so the silence above did not come from
  // bad data.
  for (const auto& datagram : audio) Route(channel, datagram, 2, 5);
  EXPECT_TRUE(WaitFor([&] { return PlayedBytes() > 0; }, 5000));
}

TEST_F(MevoChannelTest, VolumeWindowsHearMuteAndMixerChanges) {
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  auto fake = Card();
  plat::media::InstallMixerBackend(fake);
  // Set before the windows register, because the ranges returned by registration must already show
  // these levels.
  fake->Values(kMicVolume) = {30000};
  fake->Values(kMasterVolume) = {20000, 20000};
  VolumeWindow mic1, mic2, speaker;
  for (CWnd* w : {static_cast<CWnd*>(&mic1), static_cast<CWnd*>(&mic2), static_cast<CWnd*>(&speaker)})
    ASSERT_TRUE(w->CreateEx(0, nullptr, "volume", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));

  const VolumeRange* micRange = manager->RegisterMicVolumeWindow(mic1.GetSafeHwnd());
  ASSERT_NE(micRange, nullptr);
  // Registering a window again returns the same range and must not list it twice, or mic1 would
  // hear the mute below two times.
  EXPECT_EQ(manager->RegisterMicVolumeWindow(mic1.GetSafeHwnd()), micRange);
  EXPECT_EQ(manager->RegisterMicVolumeWindow(mic2.GetSafeHwnd()), micRange);
  EXPECT_EQ(micRange->max, 65535);
  EXPECT_EQ(micRange->min, 0);
  EXPECT_EQ(micRange->current, 30000);
  EXPECT_EQ(micRange->reserved, 0);
  const VolumeRange* speakerRange = manager->RegisterSpeakerVolumeWindow(speaker.GetSafeHwnd());
  EXPECT_EQ(speakerRange->current, 20000);

  // Muting leaves the line's level as it is; each window hears it once.
  EXPECT_EQ(manager->MuteMic(true), 0);
  const VolumeWindow::Got mute{WM_MEVO_MICVOLUME, 30000, 0};
  EXPECT_TRUE(WaitFor([&] { return mic1.got.size() == 1 && mic2.got.size() == 1; }, 3000));
  EXPECT_EQ(mic1.got, std::vector<VolumeWindow::Got>{mute});
  EXPECT_EQ(mic2.got, std::vector<VolumeWindow::Got>{mute});
  EXPECT_TRUE(speaker.got.empty());

  // Changes made on the mixer reach the windows of their line.
  fake->Values(kMicVolume) = {12345};
  fake->Raise(kMicVolume);
  EXPECT_TRUE(WaitFor([&] { return mic1.got.size() == 2 && mic2.got.size() == 2; }, 3000));
  EXPECT_EQ(mic1.got.back(), (VolumeWindow::Got{WM_MEVO_MICVOLUME, 12345, 0}));
  // The range is live: the pointer from registration shows the new level without another call.
  EXPECT_EQ(micRange->current, 12345);
  EXPECT_EQ(manager->SetSpeakerVolume(40000), 0);
  // One level is written to both speaker channels. Raise then plays the mixer's report of the
  // change, and setting and report together give the window one message.
  EXPECT_EQ(fake->Values(kMasterVolume), (std::vector<LONG>{40000, 40000}));
  fake->Raise(kMasterVolume);
  EXPECT_TRUE(WaitFor([&] { return speaker.got.size() == 1; }, 3000));
  EXPECT_EQ(speaker.got.back(), (VolumeWindow::Got{WM_MEVO_SPEAKERVOLUME, 40000, 0}));
  EXPECT_EQ(speakerRange->current, 40000);

  manager->UnregisterMicVolumeWindow(mic2.GetSafeHwnd());
  EXPECT_EQ(manager->SetMicVolume(100), 0);
  // No change is raised for the 100 just set, so it reaches mic1 with the message that unmuting
  // sends.
  manager->MuteMic(false);
  EXPECT_TRUE(WaitFor([&] { return mic1.got.size() == 3; }, 3000));
  // Gives a stray message time to reach the unregistered window before its count is checked.
  PumpFor(100);
  EXPECT_EQ(mic2.got.size(), 2u);
  EXPECT_EQ(mic1.got.back().level, 100);
}

TEST_F(MevoChannelTest, WithoutAMixerVolumesCannotBeSet) {
  plat::media::InstallMixerBackend(nullptr);
  EXPECT_EQ(manager->SetMicVolume(10), -1);
  EXPECT_EQ(manager->SetSpeakerVolume(10), -1);
  // Even with no mixer and a null window a range comes back, not null, with its levels at zero.
  const VolumeRange* range = manager->RegisterMicVolumeWindow(nullptr);
  EXPECT_EQ(range->max, 0);
  EXPECT_EQ(range->current, 0);
}

// A looping sound, played, replaced, stopped; one left looping stops when
// the session manager goes.
TEST_F(MevoChannelTest, SoundsByName) {
  std::vector<BYTE> pcm(8000, 0);
  // Only the high byte of each 16-bit sample is written, giving -8192 (0xE000) or 8192 (0x2000).
  // The sign flips every 16 bytes, or 8 samples, which makes a 500 Hz square wave; the 8000 bytes
  // last half a second.
  for (size_t i = 0; i < pcm.size(); i += 2) pcm[i + 1] = (i / 16) % 2 ? 0x20 : 0xE0;
  const std::string sound = (fs::path(regDir.path()) / "ding.wav").string();
  sound_test::WriteAll(sound, sound_test::WaveFile(WAVE_FORMAT_PCM, 1, 8000, 16, pcm));
  ASSERT_TRUE(plat::media::SetSoundBackend("wav:" + wavDir.path()));
  CWnd wnd;
  HWND window = MakeWindow(wnd, 10, 10);
  manager->PlaySound(window, sound.c_str(), 1);
  EXPECT_EQ(mevo->SoundCount(), 1u);
  EXPECT_TRUE(WaitFor([&] { return PlayedBytes() > 0; }, 5000));
  // The same name again replaces the playing one.
  manager->PlaySoundEx(window, sound.c_str(), -600, 1);
  EXPECT_EQ(mevo->SoundCount(), 1u);
  manager->StopSound(sound.c_str());
  EXPECT_EQ(mevo->SoundCount(), 0u);
  manager->StopSound(sound.c_str());  // nothing left: nothing happens

  manager->PlaySound(window, sound.c_str(), 1);
  // The folder already holds sound from the earlier plays, so a total above zero would prove
  // nothing here. The total has to grow within 50 ms instead.
  EXPECT_TRUE(WaitFor([&] {
    const size_t before = PlayedBytes();
    PumpFor(50);
    return PlayedBytes() > before;
  }, 5000)) << "the looping sound plays";
  EXPECT_NE(FreeMevoSessionManager(), 0);
  // The first wait lets writes under way settle; during the second one the total must not change.
  PumpFor(200);
  const size_t after = PlayedBytes();
  PumpFor(400);
  EXPECT_EQ(PlayedBytes(), after) << "a looping sound stops with the session manager";
}

TEST_F(MevoChannelTest, CameraCaptureAndItsPreview) {
  // The camera table is kept once it has been read, so each change of this variable is followed by
  // ForgetCameraTable to take effect.
  setenv("TALVO_CAMERA", "none", 1);
  plat::media::ForgetCameraTable();
  ASSERT_TRUE(plat::media::SetSoundBackend("null"));
  CWnd wnd, extra;
  HWND window = MakeWindow(wnd, 160, 120);
  EXPECT_FALSE(manager->StartVideoCapture(window, true));
  EXPECT_FALSE(manager->IsVideoCapturing());
  EXPECT_TRUE(manager->GetVideoDevices()->empty());
  ASSERT_NE(mevo->Preview(), nullptr) << "the preview is made before the camera is asked for";

  setenv("TALVO_CAMERA", "pattern", 1);
  plat::media::ForgetCameraTable();
  const AVDeviceList* cameras = manager->GetVideoDevices();
  ASSERT_EQ(cameras->size(), 1u);
  EXPECT_EQ(cameras->front().index, 1);
  EXPECT_EQ(cameras->front().name, "Test Pattern");

  // A camera test runs until capture starts.
  ASSERT_TRUE(manager->StartVideoTest(window, MakeWindow(extra, 80, 60)));
  // The count follows the camera test and not the capture: 1 now, and 0 once capture runs.
  EXPECT_EQ(CVSourceEncode::Count(), 1);
  EXPECT_TRUE(manager->StartVideoCapture(window, true)) << "true whenever the camera sender runs";
  EXPECT_TRUE(manager->IsVideoCapturing());
  EXPECT_EQ(CVSourceEncode::Count(), 0) << "the camera test stopped first";
  // Capture delivers its pictures some time after the call returns, so both the idle state and the
  // preview picture are waited for. Number 0 means the own camera here.
  EXPECT_TRUE(WaitFor([&] { return !manager->IsVideoIdle(0); }, 5000));
  EXPECT_TRUE(WaitFor([&] { return !plat::ui::HeldWindowPicture(window).isNull(); }, 5000));

  // Stopping the camera while the microphone runs keeps the preview's
  // windows; without the microphone they go.
  setenv("TALVO_CAMERA", "none", 1);
  plat::media::ForgetCameraTable();
  // The list that was empty at first was filled by a later call, but once it has an entry it
  // stays, although the environment now offers no camera.
  EXPECT_EQ(manager->GetVideoDevices(), cameras);
  EXPECT_EQ(cameras->size(), 1u) << "a filled list is kept";
  ASSERT_TRUE(manager->StartAudioCapture(window));
  EXPECT_TRUE(manager->StopVideoCapture());
  EXPECT_FALSE(manager->IsVideoCapturing());
  ChannelAVShow* preview = mevo->Preview();
  // Tells whether the preview still has its window: the old picture is cleared, an idle paint is
  // asked for, and a new picture shows that the window is attached. The window's picture is lost
  // on the way.
  auto attached = [&] {
    plat::ui::ClearWindowPicture(window);
    preview->PaintIdle();
    return !plat::ui::HeldWindowPicture(window).isNull();
  };
  EXPECT_TRUE(attached()) << "the microphone still shows its level there";
  EXPECT_EQ(manager->StopAudioCapture(), 0);
  EXPECT_FALSE(manager->IsAudioCapturing());
  // The camera is already stopped, yet the call returns true, and with the microphone now off it
  // detaches the preview's windows.
  EXPECT_TRUE(manager->StopVideoCapture());
  EXPECT_FALSE(attached());
  // Number 0 addresses the own preview, so a window can be attached with no capture running.
  EXPECT_TRUE(manager->AttachVideoWindow(0, window, true));
  EXPECT_TRUE(attached());
  // The variable belongs to the process; left set, it would choose the camera for tests that run
  // later.
  unsetenv("TALVO_CAMERA");
}

}  // namespace
}  // namespace mevo
