// The mixer calls over the fake mixer, and ALSA's mixer on this machine.
#include <gtest/gtest.h>

#include <alsa/asoundlib.h>

#include <vector>

#include "platform/media/Mixer.h"
#include "platform/media/SoundLog.h"

namespace {

using plat::media::FakeMixer;
using plat::media::MixerControlData;
using plat::media::MixerDestinationData;
using plat::media::MixerLineData;

// Control ids used in the fake layout; the tests use them both to address controls and to
// recognise them in answers.
constexpr DWORD kVolume = 11, kMute = 12, kWaveVolume = 21, kMux = 31;

// Destination 0 is the speakers with one source, destination 1 the recording line with three. Line
// ids are 100 and up for the first and 200 and up for the second, so a wrong line in an answer is
// easy to spot. The expected values in the tests below depend on this layout and its order.
std::shared_ptr<FakeMixer> TwoDestinations() {
  auto fake = std::make_shared<FakeMixer>();
  MixerDestinationData speakers;
  speakers.line = {100, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 2, "Speakers",
                   {{kVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 65535, 256, "Volume"},
                    {kMute, MIXERCONTROL_CONTROLTYPE_MUTE, MIXERCONTROL_CONTROLF_UNIFORM, 0, 0, 1, 1, "Mute"}}};
  speakers.sources.push_back(
      {101, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 2, "Wave", {{kWaveVolume, MIXERCONTROL_CONTROLTYPE_VOLUME, 0, 0, 0, 100, 100, "Wave"}}});
  MixerDestinationData rec;
  // The selector holds three items, one for each source of this destination, and each item is 0 or
  // 1.
  rec.line = {200, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 2, "Recording",
              {{kMux, MIXERCONTROL_CONTROLTYPE_MUX, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE, 3, 0,
                1, 1, "Select"}}};
  rec.sources = {{201, MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Line", {}},
                 {202, MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE, 1, "Mic", {}},
                 {203, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, "CD", {}}};
  fake->layout = {speakers, rec};
  return fake;
}

// The fixture object is new for each test, so changes to values or failure switches in fake_ do
// not carry over. The backend is taken out again afterwards so that other tests don't see it.
class MixerTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::media::InstallMixerBackend(fake_); }
  void TearDown() override { plat::media::InstallMixerBackend(nullptr); }
  std::shared_ptr<FakeMixer> fake_ = TwoDestinations();
};

TEST_F(MixerTest, LinesAreFoundByTypeSourceAndId) {
  ASSERT_EQ(1u, mixerGetNumDevs());
  // Starts at a value that is not the answer, so that the 0 below proves the call wrote it.
  UINT id = 9;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetID(WAVE_MAPPER, &id, MIXER_OBJECTF_WAVEIN));
  EXPECT_EQ(0u, id);
  HMIXER h = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerOpen(&h, id, 0, 0, CALLBACK_NULL));

  // The first columns are the question, the want columns the answer. The flag decides which inputs
  // count: destination 1 with source 1 finds the microphone, 202, while line id 203 alone finds
  // destination 1, source 2. Connections are the number of sources, so they are 0 for a source
  // line.
  struct Case {
    DWORD flags, dest, source, lineId, type;
    DWORD wantLine, wantDest, wantSource, wantConnections;
  } cases[] = {
      {MIXER_GETLINEINFOF_COMPONENTTYPE, 0, 0, 0, MIXERLINE_COMPONENTTYPE_DST_SPEAKERS, 100, 0, 0, 1},
      {MIXER_GETLINEINFOF_COMPONENTTYPE, 0, 0, 0, MIXERLINE_COMPONENTTYPE_SRC_WAVEOUT, 101, 0, 0, 0},
      {MIXER_GETLINEINFOF_COMPONENTTYPE, 0, 0, 0, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 200, 1, 0, 3},
      {MIXER_GETLINEINFOF_SOURCE, 1, 1, 0, 0, 202, 1, 1, 0},
      {MIXER_GETLINEINFOF_DESTINATION, 1, 0, 0, 0, 200, 1, 0, 3},
      {MIXER_GETLINEINFOF_LINEID, 0, 0, 203, 0, 203, 1, 2, 0},
  };
  for (const Case& c : cases) {
    MIXERLINE line;
    // These fields serve as input and output: the call replaces them with the values of the line
    // it found.
    line.dwDestination = c.dest;
    line.dwSource = c.source;
    line.dwLineID = c.lineId;
    line.dwComponentType = c.type;
    ASSERT_EQ(MMSYSERR_NOERROR, mixerGetLineInfo(h, &line, c.flags)) << c.wantLine;
    EXPECT_EQ(c.wantLine, line.dwLineID);
    EXPECT_EQ(c.wantDest, line.dwDestination);
    EXPECT_EQ(c.wantSource, line.dwSource);
    EXPECT_EQ(c.wantConnections, line.cConnections);
  }
  MIXERLINE none;
  none.dwComponentType = 0x1234;
  EXPECT_EQ(MIXERR_INVALLINE, mixerGetLineInfo(h, &none, MIXER_GETLINEINFOF_COMPONENTTYPE));
  // The layout has destinations 0 and 1, so 2 is the first index past the end.
  none.dwDestination = 2;
  EXPECT_EQ(MIXERR_INVALLINE, mixerGetLineInfo(h, &none, MIXER_GETLINEINFOF_DESTINATION));

  MIXERCONTROL ctl;
  MIXERLINECONTROLS lc;
  lc.dwLineID = 100;
  lc.dwControl = MIXERCONTROL_CONTROLTYPE_VOLUME;
  lc.cControls = 1;
  lc.pamxctrl = &ctl;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetLineControls(h, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE));
  EXPECT_EQ(kVolume, ctl.dwControlID);
  EXPECT_EQ(65535, ctl.lMaximum);
  EXPECT_EQ(256u, ctl.cSteps);
  lc.dwLineID = 202;
  EXPECT_EQ(MIXERR_INVALCONTROL, mixerGetLineControls(h, &lc, MIXER_GETLINECONTROLSF_ONEBYTYPE));
  // Asking for all controls takes an array with room for both; they come back in layout order,
  // volume before mute.
  MIXERCONTROL all[2];
  lc.dwLineID = 100;
  lc.cControls = 2;
  lc.pamxctrl = all;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetLineControls(h, &lc, MIXER_GETLINECONTROLSF_ALL));
  EXPECT_EQ(kMute, all[1].dwControlID);
  EXPECT_EQ(MMSYSERR_NOERROR, mixerClose(h));
  // A closed handle is no longer known, and closing it again is reported as an error.
  EXPECT_EQ(MMSYSERR_INVALHANDLE, mixerClose(h));
}

TEST_F(MixerTest, ValuesPerChannelAndItem) {
  HMIXER h = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerOpen(&h, 0, 0, 0, CALLBACK_NULL));
  // Two channels given one by one, then one value for both.
  LONG two[2] = {100, 200};
  MIXERCONTROLDETAILS d;
  d.dwControlID = kVolume;
  d.cChannels = 2;
  d.paDetails = two;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerSetControlDetails(h, &d, MIXER_SETCONTROLDETAILSF_VALUE));
  EXPECT_EQ((std::vector<LONG>{100, 200}), fake_->Values(kVolume));
  // A single channel given for a two-channel line sets both channels to the same value.
  LONG one = 7;
  d.cChannels = 1;
  d.paDetails = &one;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerSetControlDetails(h, &d, MIXER_SETCONTROLDETAILSF_VALUE));
  EXPECT_EQ((std::vector<LONG>{7, 7}), fake_->Values(kVolume));

  // A list of three items on a two-channel line: channel by channel.
  LONG items[6] = {0, 1, 0, 0, 1, 0};
  d.dwControlID = kMux;
  d.cChannels = 2;
  d.cMultipleItems = 3;
  d.paDetails = items;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerSetControlDetails(h, &d, MIXER_SETCONTROLDETAILSF_VALUE));
  // Filled with 9, which is no valid item value, so that untouched entries would show. Reading
  // with one channel gives the first channel's three items.
  LONG back[3] = {9, 9, 9};
  d.cChannels = 1;
  d.paDetails = back;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerGetControlDetails(h, &d, MIXER_GETCONTROLDETAILSF_VALUE));
  EXPECT_EQ(1, back[1]);
  EXPECT_EQ(0, back[0]);
  d.cMultipleItems = 2;  // not the control's item count
  EXPECT_EQ(MMSYSERR_INVALPARAM, mixerGetControlDetails(h, &d, MIXER_GETCONTROLDETAILSF_VALUE));
  d.cMultipleItems = 3;
  d.dwControlID = 99;
  EXPECT_EQ(MIXERR_INVALCONTROL, mixerGetControlDetails(h, &d, MIXER_GETCONTROLDETAILSF_VALUE));

  // The item count and control id are valid again for this call, so the error can come only from
  // the failing read.
  fake_->failReads = true;
  d.dwControlID = kMux;
  EXPECT_EQ(MMSYSERR_ERROR, mixerGetControlDetails(h, &d, MIXER_GETCONTROLDETAILSF_VALUE));
  mixerClose(h);
}

struct Heard {
  HMIXER h;
  UINT msg;
  DWORD_PTR instance, p1, p2;
};
// Global because the callback is a plain function pointer and can't carry a test's local state.
// The test that uses it clears it first.
std::vector<Heard> g_heard;
void Listen(HMIXER h, UINT msg, DWORD_PTR instance, DWORD_PTR p1, DWORD_PTR p2) {
  g_heard.push_back({h, msg, instance, p1, p2});
}

TEST_F(MixerTest, ChangeNoticesReachTheOpenerUntilClosed) {
  g_heard.clear();
  HMIXER h = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR,
            mixerOpen(&h, 0, reinterpret_cast<DWORD_PTR>(&Listen), 77, CALLBACK_FUNCTION));
  // The notice arrives within this call, which is why the next line can count it without waiting.
  fake_->Raise(kWaveVolume);
  ASSERT_EQ(1u, g_heard.size());
  EXPECT_EQ(h, g_heard[0].h);
  EXPECT_EQ(static_cast<UINT>(MM_MIXM_CONTROL_CHANGE), g_heard[0].msg);
  EXPECT_EQ(77u, g_heard[0].instance);
  // The first parameter is the mixer's handle, the second the id of the changed control; the
  // opener's own value, 77, comes separately as the instance.
  EXPECT_EQ(reinterpret_cast<DWORD_PTR>(h), g_heard[0].p1);
  EXPECT_EQ(kWaveVolume, g_heard[0].p2);
  mixerClose(h);
  fake_->Raise(kWaveVolume);
  EXPECT_EQ(1u, g_heard.size());
  // The fake counts what is open, so 0 shows that closing the handle also closed the backend.
  EXPECT_EQ(0, fake_->opens);
}

TEST_F(MixerTest, NoMixerMeansNothingOpens) {
  // Takes out the fake that SetUp installed.
  plat::media::InstallMixerBackend(nullptr);
  EXPECT_EQ(0u, mixerGetNumDevs());
  UINT id = 0;
  EXPECT_NE(MMSYSERR_NOERROR, mixerGetID(WAVE_MAPPER, &id, MIXER_OBJECTF_WAVEOUT));
  HMIXER h = nullptr;
  EXPECT_EQ(MMSYSERR_BADDEVICEID, mixerOpen(&h, 0, 0, 0, CALLBACK_NULL));
  EXPECT_EQ(nullptr, h);
  plat::media::InstallMixerBackend(fake_);
  // Now there is a device but opening it fails, which must give a different error from having no
  // device at all.
  fake_->failOpen = true;
  EXPECT_EQ(MMSYSERR_NODRIVER, mixerOpen(&h, 0, 0, 0, CALLBACK_NULL));
}

bool MachineHasSoundCards() {
  // Starting from -1 asks ALSA for the first card; the value stays -1 when there is none.
  int card = -1;
  return snd_card_next(&card) == 0 && card >= 0;
}

// Of the two ALSA tests one is skipped, depending on whether the machine has a card. The library
// normally prints its errors to stderr, so that output is captured and must be empty.
TEST(AlsaMixerTest, WithoutCardsThereIsNoMixerAndNothingIsSaid) {
  if (MachineHasSoundCards()) GTEST_SKIP() << "this machine has a sound card";
  plat::media::InstallMixerBackend(plat::media::MakeAlsaMixerBackend());
  testing::internal::CaptureStderr();
  EXPECT_EQ(0u, mixerGetNumDevs());
  UINT id = 0;
  EXPECT_NE(MMSYSERR_NOERROR, mixerGetID(WAVE_MAPPER, &id, MIXER_OBJECTF_WAVEOUT));
  HMIXER h = nullptr;
  EXPECT_NE(MMSYSERR_NOERROR, mixerOpen(&h, 0, 0, 0, CALLBACK_NULL));
  EXPECT_EQ("", testing::internal::GetCapturedStderr());
  // These tests have no fixture to clean up after them, so they remove the backend themselves.
  plat::media::InstallMixerBackend(nullptr);
}

TEST(AlsaMixerTest, TheFirstCardShowsItsSpeakersDestination) {
  if (!MachineHasSoundCards()) GTEST_SKIP() << "no sound card on this machine";
  plat::media::InstallMixerBackend(plat::media::MakeAlsaMixerBackend());
  HMIXER h = nullptr;
  ASSERT_EQ(MMSYSERR_NOERROR, mixerOpen(&h, 0, 0, 0, CALLBACK_NULL));
  MIXERLINE line;
  line.dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  // Only success is checked, because the line's name, id and controls depend on the card.
  EXPECT_EQ(MMSYSERR_NOERROR, mixerGetLineInfo(h, &line, MIXER_GETLINEINFOF_COMPONENTTYPE));
  mixerClose(h);
  plat::media::InstallMixerBackend(nullptr);
}

}  // namespace
