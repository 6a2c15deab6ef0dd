/*
 * Checks that CMicRecordSource turns on the microphone item in a sound card's recording list,
 * using a fake mixer in place of hardware. Card() builds the fake; a test presets the list's
 * values, installs the fake as the mixer backend and only then constructs the source. After
 * Select() the values held by the fake are compared with the expected ones.
 */
#include "avengine/devices/MicRecordSource.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

namespace mevo {
namespace {

using plat::media::FakeMixer;
using plat::media::MixerDestinationData;

// Control id that ties the list built in Card() to the values tests set and read.
constexpr DWORD kList = 77;

// A card whose recording destination has one list control over microphone,
// line-in and CD (in that order of items: line-in, microphone, CD).
std::shared_ptr<FakeMixer> Card(DWORD listType, DWORD micType = MIXERLINE_COMPONENTTYPE_SRC_MICROPHONE,
                                const std::string& micName = "Microphone") {
  auto fake = std::make_shared<FakeMixer>();
  MixerDestinationData rec;
  rec.line = {0x200, MIXERLINE_COMPONENTTYPE_DST_WAVEIN, 1, "Recording",
              {{kList, listType, MIXERCONTROL_CONTROLF_UNIFORM | MIXERCONTROL_CONTROLF_MULTIPLE, 3, 0, 1, 1,
                "Recording Source"}}};
  // The order matters: the microphone is the second source, so tests expect item index 1.
  rec.sources = {{0x201, MIXERLINE_COMPONENTTYPE_SRC_LINE, 2, "Line In", {}},
                 {0x202, micType, 1, micName, {}},
                 {0x203, MIXERLINE_COMPONENTTYPE_SRC_COMPACTDISC, 2, "CD", {}}};
  fake->layout = {rec};
  return fake;
}

class MicRecordSourceTest : public ::testing::Test {
 protected:
  // The backend outlives a test, so it is removed here to keep one test's fake from reaching the
  // next.
  void TearDown() override { plat::media::InstallMixerBackend(nullptr); }
};

TEST_F(MicRecordSourceTest, NoMixerSelectsTrueAndChangesNothing) {
  plat::media::InstallMixerBackend(nullptr);
  CMicRecordSource source;
  EXPECT_TRUE(source.Select());
  EXPECT_EQ(source.Close(), MMSYSERR_NOERROR);
}

TEST_F(MicRecordSourceTest, ListControlsSwitchTheMicrophoneOn) {
  struct Case {
    const char* what;
    DWORD type;
    std::vector<LONG> expected;
  };
  const Case cases[] = {
      {"mux: the others off", MIXERCONTROL_CONTROLTYPE_MUX, {0, 1, 0}},
      {"mixer: the others kept", MIXERCONTROL_CONTROLTYPE_MIXER, {1, 1, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto fake = Card(c.type);
    // Line-in starts selected and the microphone off, so {1, 0, 0} becomes {0, 1, 0} on a mux and
    // {1, 1, 0} on a mixer.
    fake->Values(kList) = {1, 0, 0};
    plat::media::InstallMixerBackend(fake);
    CMicRecordSource source;
    EXPECT_EQ(source.MicItem(), 1u);
    EXPECT_TRUE(source.Select());
    EXPECT_EQ(fake->Values(kList), c.expected);
    // Closed explicitly because the count below is checked while the object still exists.
    source.Close();
    EXPECT_EQ(fake->opens, 0);
  }
}

TEST_F(MicRecordSourceTest, MicrophoneFoundByExactNameWithoutItsComponentType) {
  struct Case {
    const char* name;
    bool found;
  };
  for (const Case& c : {Case{"Microphone", true}, Case{"microphone", false}}) {
    SCOPED_TRACE(c.name);
    // The microphone line is typed as line-in here, leaving its name as the only way to find it.
    // The match is case-sensitive.
    auto fake = Card(MIXERCONTROL_CONTROLTYPE_MUX, MIXERLINE_COMPONENTTYPE_SRC_LINE, c.name);
    fake->Values(kList) = {1, 0, 0};
    plat::media::InstallMixerBackend(fake);
    CMicRecordSource source;
    EXPECT_EQ(source.MicItem() == 1u, c.found);
    // Finding no microphone is not a failure: Select() still returns true and the list stays {1,
    // 0, 0}.
    EXPECT_TRUE(source.Select());
    const std::vector<LONG> expected = c.found ? std::vector<LONG>{0, 1, 0} : std::vector<LONG>{1, 0, 0};
    EXPECT_EQ(fake->Values(kList), expected);
  }
}

TEST_F(MicRecordSourceTest, FailedWriteReportsTheStateTheMixerHolds) {
  auto fake = Card(MIXERCONTROL_CONTROLTYPE_MUX);
  fake->Values(kList) = {1, 0, 0};
  fake->failWrites = true;
  plat::media::InstallMixerBackend(fake);
  CMicRecordSource source;
  // The microphone item is still 0 after the refused write, so the result has to be false.
  EXPECT_FALSE(source.Select());
  EXPECT_EQ(fake->Values(kList), (std::vector<LONG>{1, 0, 0}));
}

}  // namespace
}  // namespace mevo
