// The volume classes over the fake mixer: ranges, values, failures, mute and
// source selection, and who hears a change.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <algorithm>
#include <vector>

#include "libs/avdevices/volume/Volume.h"
#include "platform/media/SoundDevices.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/WaitFor.h"

namespace {

using plat::media::FakeMixer;
using testing_support::PumpFor;
using testing_support::WaitFor;
using plat::media::MixerDestinationData;

// Ids of the fake's controls.
constexpr DWORD kMasterVolume = 1, kMasterMute = 2, kWaveVolume = 3, kWaveMute = 4, kRecSelect = 5, kMicVolume = 6,
                kLineVolume = 7, kWaveSelect = 8;

// Two destinations: speakers with one wave source, and a recording input with three sources, the
// microphone at index 1. Each control lists its id, type, flags, item count, minimum, maximum,
// steps and name.
std::shared_ptr<FakeMixer> Card() {
  auto fake = std::make_shared<FakeMixer>();
  MixerDestinationData speakers;
  speakers.line = {0x100, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Speakers",
                   {{kMasterVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 65535, "Volume"},
                    {kMasterMute, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, 0, 0, 1, 1, "Mute"}}};
  speakers.sources.push_back({0x101,
                              MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT,
                              2,
                              "Wave",
                              {{kWaveVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 65535, "Wave"},
                               {kWaveMute, MIXERCONTROL_CONTROLTYPE_MUTE, 0, 0, 0, 1, 1, "Mute"},
                               {kWaveSelect, MIXERCONTROL_CONTROLTYPE_MULTIPLESELECT, MIXERCONTROL_CONTROLF_MULTIPLE,
                                2, 0, 1, 1, "Select"}}});
  // The mux has three items, one for each source below and in the same order, because SelectInput
  // uses the source index as the item index.
  MixerDestinationData rec;
  rec.line = {0x200, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Recording",
              {{kRecSelect, MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE,
                3, 0, 1, 1, "Recording Source"}}};
  // The microphone has one channel and the line input two, so the tests can tell by the number of
  // values which source was written.
  rec.sources = {{0x201, MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Line In",
                  {{kLineVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 65535, "Line"}}},
                 {0x202, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Microphone",
                  {{kMicVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 65535, "Mic"}}},
                 {0x203, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, "CD", {}}};
  fake->layout = {speakers, rec};
  return fake;
}

class VolumeTest : public ::testing::Test {
 protected:
  // Open tries the wave device before it looks for the mixer, so a sound backend that needs no
  // hardware is set along with the fake mixer.
  void SetUp() override {
    ASSERT_TRUE(plat::media::SetSoundBackend("null"));
    plat::media::InstallMixerBackend(fake_);
  }
  void TearDown() override { plat::media::InstallMixerBackend(nullptr); }
  // Built anew for each test, as gtest makes a new fixture object every time; a test may change
  // the layout or the failure flags without affecting the next.
  std::shared_ptr<FakeMixer> fake_ = Card();
};

// What an object must report while it has no usable volume control, whether Init failed or the
// control is disabled.
template <class T>
void ExpectNothing(T& v) {
  EXPECT_FALSE(v.IsAvailable());
  EXPECT_EQ(-1, v.GetVolumeMetric());
  EXPECT_EQ(-1, v.GetMinimalVolume());
  EXPECT_EQ(-1, v.GetMaximalVolume());
  EXPECT_EQ(-1, v.GetCurrentVolume());
}

TEST_F(VolumeTest, WithoutAMixerEverythingReadsMinusOne) {
  // Takes the fake away, so Open stops at its device count. The fixture still holds the fake,
  // which lets the test check at the end that it was not touched.
  plat::media::InstallMixerBackend(nullptr);
  CVolumeOutMaster master;
  CVolumeOutWave wave;
  CVolumeInXXX in;
  EXPECT_FALSE(master.Init());
  EXPECT_FALSE(wave.Init());
  EXPECT_FALSE(in.Init());
  ExpectNothing(master);
  ExpectNothing(wave);
  ExpectNothing(in);
  // With no line these calls must do nothing: the setter stops at the availability check, Disable
  // and Enable at the null mixer handle.
  master.SetCurrentVolume(100);
  master.Disable();
  in.Enable();
  EXPECT_EQ(nullptr, master.GetNotifyWindow());
  // The fake kept its values: nothing reached it.
  EXPECT_EQ(0, fake_->opens);
  EXPECT_EQ((std::vector<LONG>{0, 0}), fake_->Values(kMasterVolume));
}

TEST_F(VolumeTest, RangeAndValuesOfEachLine) {
  CVolumeOutMaster master;
  CVolumeOutWave wave;
  CVolumeInXXX in;
  ASSERT_TRUE(master.Init());
  ASSERT_TRUE(wave.Init());
  ASSERT_TRUE(in.Init());
  EXPECT_EQ(1u, in.GetSelectedSource());  // the microphone is the second source
  EXPECT_EQ(1u, in.GetMicrophoneSource());
  // The channel count gives the number of values a write must reach: two for the outputs, one for
  // the microphone.
  struct Case {
    IVolume* volume;
    DWORD control;
    size_t channels;
  } cases[] = {{&master, kMasterVolume, 2}, {&wave, kWaveVolume, 2}, {&in, kMicVolume, 1}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.control);
    EXPECT_TRUE(c.volume->IsAvailable());
    EXPECT_EQ(0, c.volume->GetMinimalVolume());
    EXPECT_EQ(65535, c.volume->GetMaximalVolume());
    EXPECT_EQ(65535, c.volume->GetVolumeMetric());
    c.volume->SetCurrentVolume(40000);
    EXPECT_EQ(std::vector<LONG>(c.channels, 40000), fake_->Values(c.control));
    EXPECT_EQ(40000, c.volume->GetCurrentVolume());
    // Refused rather than clamped, so the 40000 written before must still be there.
    c.volume->SetCurrentVolume(70000);  // above the maximum
    EXPECT_EQ(std::vector<LONG>(c.channels, 40000), fake_->Values(c.control));
    // The minimum itself is in range and must be accepted.
    c.volume->SetCurrentVolume(0);
    EXPECT_EQ(0, c.volume->GetCurrentVolume());
  }
  // Only reading the value fails; the object stays available, yet the getter gives -1.
  fake_->failReads = true;
  EXPECT_EQ(-1, master.GetCurrentVolume());

  // Another source of the recording input, by index.
  ASSERT_TRUE(in.Init(0, WAVE_MAPPER));
  // Source 0 is the stereo line input, so two values are expected. Reads are still set to fail,
  // which shows that setting a volume does not depend on reading it first.
  in.SetCurrentVolume(123);
  EXPECT_EQ((std::vector<LONG>{123, 123}), fake_->Values(kLineVolume));
}

TEST_F(VolumeTest, UnusableLines) {
  // A disabled volume control: the line is there but not available.
  fake_->layout[0].line.controls[0].flags |= MIXERCONTROL_CONTROLF_DISABLED;
  CVolumeOutMaster master;
  // Init succeeds because the line itself was found; only its volume control cannot be used.
  EXPECT_TRUE(master.Init());
  ExpectNothing(master);
  master.SetCurrentVolume(5);
  EXPECT_EQ((std::vector<LONG>{0, 0}), fake_->Values(kMasterVolume));

  // No microphone among the recording sources: nothing to read.
  fake_->layout[1].sources[1].componentType = MIXERLINE_COMPONENTTYPE_SRC_LINE;
  CVolumeInXXX in;
  // The mixer opens before the search for a microphone fails, so this also checks that InitLine
  // closes it again.
  EXPECT_FALSE(in.Init());
  ExpectNothing(in);
  EXPECT_EQ(nullptr, in.GetNotifyWindow());
  // A source index past the last.
  EXPECT_FALSE(in.Init(7, WAVE_MAPPER));
  // The count goes down when a mixer is closed, so the two failed input objects must have given
  // theirs back. Index 7 was named outright, so it fails at reading the source and not for want of
  // a microphone.
  EXPECT_EQ(1, fake_->opens);  // only the master's mixer stays open

  // The mixer that fails to open leaves nothing behind.
  fake_->failOpen = true;
  CVolumeOutWave wave;
  // By the time the mixer refuses to open, the window has been created; Open has to destroy it and
  // keep no pointer to it.
  EXPECT_FALSE(wave.Init());
  EXPECT_EQ(nullptr, wave.GetNotifyWindow());
}

TEST_F(VolumeTest, NotificationWindowsHaveTheirClassAndTitle) {
  CVolumeOutMaster master;
  CVolumeOutWave wave;
  CVolumeInXXX in;
  ASSERT_TRUE(master.Init());
  ASSERT_TRUE(wave.Init());
  ASSERT_TRUE(in.Init());
  // Both class and title must match, and the window found must be the one this object owns.
  EXPECT_EQ(master.GetNotifyWindow(), FindWindow("Master Output Volume Msg Wnd Class", "Master Output Volume Msg Wnd"));
  EXPECT_EQ(wave.GetNotifyWindow(), FindWindow("Wave Output Volume Msg Wnd Class", "Wave Output Volume Msg Wnd"));
  EXPECT_EQ(in.GetNotifyWindow(), FindWindow("Input Volume Msg Wnd Class", "Input Volume Msg Wnd"));
  CWnd* w = CWnd::FromHandle(wave.GetNotifyWindow());
  ASSERT_NE(nullptr, w);
  // The window only receives messages, so it must be neither visible nor enabled.
  EXPECT_FALSE(w->IsWindowVisible());
  EXPECT_FALSE(w->IsWindowEnabled());
  wave.Done();
  // A null title matches any title, so no window of this class may be left after Done.
  EXPECT_EQ(nullptr, FindWindow("Wave Output Volume Msg Wnd Class", nullptr));
}

struct Call {
  DWORD volume;
  DWORD_PTR user;
};
// A global, because the callback type is a plain function pointer and cannot capture a test's
// local variables. The user value tells which object was called.
std::vector<Call> g_calls;
void Heard(DWORD volume, DWORD_PTR user) { g_calls.push_back({volume, user}); }

// The engine's microphone object and a host's own one are open at once: both
// hear every change, each once.
TEST_F(VolumeTest, EveryLiveObjectOfAKindHearsEachChangeOnce) {
  // The list outlives a test, so it is emptied before use.
  g_calls.clear();
  // Sorted, since the order in which the objects are called does not matter, while a missing or
  // doubled call still shows.
  auto users = [] {
    std::vector<DWORD_PTR> out;
    for (const Call& c : g_calls) out.push_back(c.user);
    std::sort(out.begin(), out.end());
    return out;
  };
  CVolumeOutWave first, second;
  // The callbacks are registered before Init, so this also checks that opening a line keeps them.
  first.RegisterNotificationSink(&Heard, 1);
  second.RegisterNotificationSink(&Heard, 2);
  ASSERT_TRUE(first.Init());
  ASSERT_TRUE(second.Init());
  // Changing the values directly notifies nobody; Raise sends the notice, as if another program
  // had moved the volume.
  fake_->Values(kWaveVolume) = {30000, 30000};
  fake_->Raise(kWaveVolume);
  // Notices are posted to the windows, so no callback runs until the message loop does.
  ASSERT_TRUE(WaitFor([] { return g_calls.size() >= 2; }));
  PumpFor(50);  // a second, wrong delivery would come in the same turn
  EXPECT_EQ(users(), (std::vector<DWORD_PTR>{1, 2}));
  for (const Call& c : g_calls) EXPECT_EQ(30000u, c.volume);

  // Another control of the line is not the volume.
  fake_->Raise(kWaveMute);
  // There is no event to wait for when nothing should happen, so messages are pumped for a fixed
  // time before the count is checked.
  PumpFor(50);
  EXPECT_EQ(2u, g_calls.size());

  // A notice already on its way when an object is done reaches it no more;
  // the other one goes on hearing.
  g_calls.clear();
  // The notice must be raised before Done, so that it is already queued for the second window when
  // that window is destroyed.
  fake_->Raise(kWaveVolume);
  second.Done();
  ASSERT_TRUE(WaitFor([] { return !g_calls.empty(); }));
  PumpFor(50);
  EXPECT_EQ(users(), (std::vector<DWORD_PTR>{1}));

  // Objects of the other kinds hear their own line only.
  g_calls.clear();
  // The first wave object is still open with user 1; if it took the microphone's notice for its
  // own, a 1 would appear in the list.
  CVolumeInXXX mic1, mic2;
  mic1.RegisterNotificationSink(&Heard, 11);
  mic2.RegisterNotificationSink(&Heard, 12);
  ASSERT_TRUE(mic1.Init());
  ASSERT_TRUE(mic2.Init());
  fake_->Raise(kMicVolume);
  ASSERT_TRUE(WaitFor([] { return g_calls.size() >= 2; }));
  PumpFor(50);
  EXPECT_EQ(users(), (std::vector<DWORD_PTR>{11, 12}));
}

TEST_F(VolumeTest, EnableAndDisable) {
  // The input selects its source in the recording mux, and Disable keeps it.
  CVolumeInXXX in;
  ASSERT_TRUE(in.Init());
  // Starts with wrong items on in both channels, so Enable has to clear some as well as set the
  // microphone's. The mux is uniform: one set of three values is sent and both channels must end
  // up as {0, 1, 0}.
  fake_->Values(kRecSelect) = {1, 0, 1, 1, 0, 1};
  in.Enable();
  EXPECT_EQ((std::vector<LONG>{0, 1, 0, 0, 1, 0}), fake_->Values(kRecSelect));
  // A selection without the microphone, so any write by Disable would show.
  fake_->Values(kRecSelect) = {1, 0, 0, 1, 0, 0};
  in.Disable();
  EXPECT_EQ((std::vector<LONG>{1, 0, 0, 1, 0, 0}), fake_->Values(kRecSelect));

  // The outputs: Disable mutes, Enable unmutes; list controls follow.
  CVolumeOutMaster master;
  CVolumeOutWave wave;
  ASSERT_TRUE(master.Init());
  ASSERT_TRUE(wave.Init());
  // The master's mute is uniform and the wave's is per channel; both ways of writing must mute
  // both channels.
  master.Disable();
  wave.Disable();
  EXPECT_EQ((std::vector<LONG>{1, 1}), fake_->Values(kMasterMute));
  EXPECT_EQ((std::vector<LONG>{1, 1}), fake_->Values(kWaveMute));
  EXPECT_EQ((std::vector<LONG>{0, 0, 0, 0}), fake_->Values(kWaveSelect));
  master.Enable();
  wave.Enable();
  EXPECT_EQ((std::vector<LONG>{0, 0}), fake_->Values(kMasterMute));
  EXPECT_EQ((std::vector<LONG>{0, 0}), fake_->Values(kWaveMute));
  // Two items in each of two channels, all switched on with the line.
  EXPECT_EQ((std::vector<LONG>{1, 1, 1, 1}), fake_->Values(kWaveSelect));
}

// Runs only on a machine without sound cards, and uses no fixture, so it installs and removes the
// mixer backend itself.
TEST(VolumeAlsaTest, WithoutSoundCardsInitFailsQuietly) {
  if (plat::media::MakeAlsaMixerBackend()->Count() > 0) GTEST_SKIP() << "this machine has a sound card";
  ASSERT_TRUE(plat::media::SetSoundBackend("alsa"));
  plat::media::InstallMixerBackend(plat::media::MakeAlsaMixerBackend());
  // The ALSA library prints its errors to stderr by default, so the capture starts before the
  // first Init and must come back empty.
  testing::internal::CaptureStderr();
  CVolumeOutMaster master;
  CVolumeInXXX in;
  EXPECT_FALSE(master.Init());
  EXPECT_FALSE(in.Init());
  EXPECT_FALSE(master.IsAvailable());
  EXPECT_EQ(-1, in.GetCurrentVolume());
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  plat::media::InstallMixerBackend(nullptr);
}

// Runs where there is a card, and only reads, so the machine's own volume is left as it was.
TEST(VolumeAlsaTest, TheMachinesMasterVolumeReads) {
  if (plat::media::MakeAlsaMixerBackend()->Count() == 0) GTEST_SKIP() << "no sound card on this machine";
  ASSERT_TRUE(plat::media::SetSoundBackend("alsa"));
  plat::media::InstallMixerBackend(plat::media::MakeAlsaMixerBackend());
  CVolumeOutMaster master;
  // A real card may have no usable master volume; the test then passes without checking the range.
  if (master.Init() && master.IsAvailable()) {
    EXPECT_GE(master.GetCurrentVolume(), master.GetMinimalVolume());
    EXPECT_LE(master.GetCurrentVolume(), master.GetMaximalVolume());
  }
  plat::media::InstallMixerBackend(nullptr);
}

}  // namespace
