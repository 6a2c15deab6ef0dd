/*
 * Checks how SysConfig turns config/sys.cfg into member values and back, using a fresh scratch
 * program folder for each test. A test usually puts file text in place, loads, changes public
 * members, saves, and then compares the bytes or loads them into a second object. The cases pin
 * three rules: bad or missing values fall back in a fixed way, a save merges into the stored text
 * instead of replacing it, and a member changed in memory outranks the file until it has been
 * saved. Device checks depend on process-wide sound device counts, which the fixture sets and puts
 * back to zero.
 */
#include <gtest/gtest.h>

#include <filesystem>

#include "client/core/SysConfig.h"
#include "client/core/tests/TextModeFileTestFolder.h"
#include "platform/media/SoundDevices.h"

namespace {

class SysConfigTest : public ScratchProgramFolder {
 protected:
  // The base runs first because it creates root_. The config folder must be made here, since a
  // save does not create it. Two input and two output devices make 0 and 1 the valid indexes.
  void SetUp() override {
    ScratchProgramFolder::SetUp();
    std::filesystem::create_directories(root_ + "/config");
    plat::SetSoundDeviceCounts(2, 2);
  }
  void TearDown() override {
    plat::SetSoundDeviceCounts(0, 0);
    ScratchProgramFolder::TearDown();
  }
  // The default skin path: the program folder's text, which ends with a
  // backslash, then "\Vernizos\im.smf".
  std::string DefaultSkin() const { return root_ + "\\\\Vernizos\\im.smf"; }
  // A new file with every default.
  std::string DefaultFile() const {
    // Sections and keys stand in the order a save writes them to a new file, with CRLF ends and a
    // blank line closing each section. A changed default or a new key must be added here at its
    // exact place.
    return "[Sound]\r\nWaveIn=0\r\nWaveOut=0\r\nSilence=1\r\n\r\n"
           "[HOTKEY]\r\nNOHINT=0\r\n\r\n"
           "[NETMAP]\r\nFROMPORT=0\r\nTOPORT=0\r\nIP=0\r\n\r\n"
           "[Video]\r\nIndex=0\r\nType=0\r\nSend=1\r\nSize=1\r\nMode=0\r\nRate=5\r\nQuality=85\r\n\r\n"
           "[Pos]\r\nX=0\r\nY=0\r\nWidth=0\r\nHeight=0\r\n\r\n"
           "[Skin]\r\nFile=" + DefaultSkin() + "\r\n\r\n";
  }
  SysConfig cfg;
};

// The map address and skin path are still empty here. Only a load turns them into "0" and the
// default skin, even when no file exists.
TEST_F(SysConfigTest, ConstructionValuesBeforeAnyLoad) {
  EXPECT_EQ(cfg.m_nSilence, 1);
  EXPECT_EQ(cfg.m_nSendVideo, 1);
  EXPECT_EQ(cfg.m_nVideoSize, 1);
  EXPECT_EQ(cfg.m_nFrameRate, 5);
  EXPECT_EQ(cfg.m_nVideoQuality, 85);
  EXPECT_EQ(cfg.m_nFromPort, 0);
  EXPECT_EQ(cfg.m_nToPort, 0);
  EXPECT_EQ(cfg.m_strMapIP, "");
  EXPECT_EQ(cfg.m_strSkinFile, "");
}

TEST_F(SysConfigTest, MissingFileYieldsTheDefaults) {
  EXPECT_EQ(cfg.LoadSysConfig(), TRUE);
  EXPECT_EQ(cfg.m_nWaveIn, 0);
  EXPECT_EQ(cfg.m_nWaveOut, 0);
  EXPECT_EQ(cfg.m_nSilence, 1);
  EXPECT_EQ(cfg.m_nVideoIndex, 0);
  EXPECT_EQ(cfg.m_nVideoType, 0);
  EXPECT_EQ(cfg.m_nSendVideo, 1);
  EXPECT_EQ(cfg.m_nVideoSize, 1);
  EXPECT_EQ(cfg.m_nVideoMode, 0);
  EXPECT_EQ(cfg.m_nFrameRate, 5);
  EXPECT_EQ(cfg.m_nVideoQuality, 85);
  EXPECT_EQ(cfg.m_nPosX + cfg.m_nPosY + cfg.m_nPosWidth + cfg.m_nPosHeight, 0);
  EXPECT_EQ(cfg.m_nFromPort + cfg.m_nToPort + cfg.m_nNoHint, 0);
  EXPECT_EQ(cfg.m_strMapIP, "0");
  EXPECT_EQ(cfg.m_strSkinFile, DefaultSkin());
}

TEST_F(SysConfigTest, TheDefaultSkinIsStoredWithTheProgramFoldersFullPath) {
  // The package must exist on disk for the reload to show that the stored full path is found.
  // NativePath turns backslashes into slashes and the doubled one into a single slash.
  Put("Vernizos/im.smf", "skin");
  EXPECT_EQ(SysConfig::DefaultSkinFile(), DefaultSkin());
  cfg.LoadSysConfig();
  cfg.SaveSysConfig();
  EXPECT_NE(Get("config/sys.cfg").find("[Skin]\r\nFile=" + root_ + "\\\\Vernizos\\im.smf\r\n"), std::string::npos);
  // The stored path names the package wherever it is read from, so it is kept.
  SysConfig fresh;
  fresh.LoadSysConfig();
  EXPECT_EQ(fresh.m_strSkinFile, DefaultSkin());
  std::string native;
  ASSERT_TRUE(plat::NativePath(fresh.m_strSkinFile, native));
  EXPECT_EQ(native, root_ + "/Vernizos/im.smf");
}

TEST_F(SysConfigTest, NoSoundDeviceMeansNoneChosen) {
  // The first count is for input and the second for output, so only WaveIn drops to -1 while
  // WaveOut keeps index 0.
  plat::SetSoundDeviceCounts(0, 1);
  cfg.LoadSysConfig();
  EXPECT_EQ(cfg.m_nWaveIn, -1);
  EXPECT_EQ(cfg.m_nWaveOut, 0);
}

TEST_F(SysConfigTest, DeviceIndexMustNameADevicePresent) {
  struct Case {
    // With two devices, 2 and 3 are past the end and -7 is below the range, so all three become
    // -1. The text "x" reads as 0, which names a present device and is kept.
    const char* stored;
    int in;
  } cases[] = {{"3", -1}, {"2", -1}, {"-7", -1}, {"1", 1}, {"0", 0}, {"x", 0}};
  for (const Case& c : cases) {
    Put("config/sys.cfg", std::string("[Sound]\r\nWaveIn=") + c.stored + "\r\nWaveOut=" + c.stored + "\r\n");
    SysConfig fresh;
    fresh.LoadSysConfig();
    EXPECT_EQ(fresh.m_nWaveIn, c.in) << c.stored;
    EXPECT_EQ(fresh.m_nWaveOut, c.in) << c.stored;
  }
}

TEST_F(SysConfigTest, IntegersReadLikeAtoi) {
  // Section and key names match in any letter case. A present but unreadable number gives 0, not
  // the default: "abc" makes the rate 0 rather than 5, while "70fps" stops at the first letter and
  // gives 70. A negative port is not clamped.
  Put("config/sys.cfg", "[video]\r\nrate=abc\r\nQUALITY=70fps\r\nSize= 0\r\n[NETMAP]\r\nFROMPORT=-5\r\nIP=1.2.3.4\r\n");
  cfg.LoadSysConfig();
  EXPECT_EQ(cfg.m_nFrameRate, 0);
  EXPECT_EQ(cfg.m_nVideoQuality, 70);
  EXPECT_EQ(cfg.m_nVideoSize, 0);
  EXPECT_EQ(cfg.m_nFromPort, -5);
  EXPECT_EQ(cfg.m_strMapIP, "1.2.3.4");
}

TEST_F(SysConfigTest, SkinPathMustExist) {
  Put("skins/blue.smf", "x");
  // A path with a leading backslash is looked up under the program folder without regard to letter
  // case. When it is found, the stored spelling is kept as it is.
  struct Case {
    const char* stored;
    std::string expected;
  } cases[] = {
      {"", DefaultSkin()},
      {"\\skins\\gone.smf", DefaultSkin()},
      {"\\skins\\blue.smf", "\\skins\\blue.smf"},
      {"\\SKINS\\Blue.smf", "\\SKINS\\Blue.smf"},
  };
  for (const Case& c : cases) {
    Put("config/sys.cfg", std::string("[Skin]\r\nFile=") + c.stored + "\r\n");
    SysConfig fresh;
    fresh.LoadSysConfig();
    EXPECT_EQ(fresh.m_strSkinFile, c.expected) << c.stored;
  }
}

TEST_F(SysConfigTest, NewFileHasTheSectionsInOrder) {
  cfg.LoadSysConfig();
  EXPECT_EQ(cfg.SaveSysConfig(), TRUE);
  EXPECT_EQ(Get("config/sys.cfg"), DefaultFile());
}

TEST_F(SysConfigTest, SaveKeepsWhatItDoesNotKnow) {
  // Unknown lines, keys and sections stay in place. Missing known keys go to the end of their
  // existing section, so WaveOut and Silence follow WaveIn, and missing sections follow after
  // [Extra].
  Put("config/sys.cfg", "; mine\r\n[Sound]\r\nBoost=3\r\nWaveIn=1\r\n[Extra]\r\nA=b\r\n");
  cfg.LoadSysConfig();
  cfg.m_nVideoQuality = 70;
  cfg.SaveSysConfig();
  EXPECT_EQ(Get("config/sys.cfg"),
            "; mine\r\n\r\n"
            "[Sound]\r\nBoost=3\r\nWaveIn=1\r\nWaveOut=0\r\nSilence=1\r\n\r\n"
            "[Extra]\r\nA=b\r\n\r\n"
            "[HOTKEY]\r\nNOHINT=0\r\n\r\n"
            "[NETMAP]\r\nFROMPORT=0\r\nTOPORT=0\r\nIP=0\r\n\r\n"
            "[Video]\r\nIndex=0\r\nType=0\r\nSend=1\r\nSize=1\r\nMode=0\r\nRate=5\r\nQuality=70\r\n\r\n"
            "[Pos]\r\nX=0\r\nY=0\r\nWidth=0\r\nHeight=0\r\n\r\n"
            "[Skin]\r\nFile=" + DefaultSkin() + "\r\n\r\n");
}

TEST_F(SysConfigTest, SavedValuesLoadBack) {
  cfg.LoadSysConfig();
  cfg.m_nWaveIn = 1;
  cfg.m_nPosX = -20;
  cfg.m_nFromPort = 5000;
  cfg.m_nToPort = 5100;
  cfg.m_strMapIP = "203.0.113.9";
  cfg.m_nNoHint = 1;
  cfg.SaveSysConfig();
  // A second object shares no members with cfg, so these values can only have come through the
  // file.
  SysConfig other;
  other.LoadSysConfig();
  EXPECT_EQ(other.m_nWaveIn, 1);
  EXPECT_EQ(other.m_nPosX, -20);
  EXPECT_EQ(other.m_nFromPort, 5000);
  EXPECT_EQ(other.m_nToPort, 5100);
  EXPECT_EQ(other.m_strMapIP, "203.0.113.9");
  EXPECT_EQ(other.m_nNoHint, 1);
}

TEST_F(SysConfigTest, ReloadKeepsUnsavedChangesAndTakesTheRest) {
  Put("config/sys.cfg", "[Video]\r\nSize=0\r\nRate=10\r\n");
  cfg.LoadSysConfig();
  cfg.m_nFrameRate = 25;  // an option page's change, not saved yet
  Put("config/sys.cfg", "[Video]\r\nSize=1\r\nRate=10\r\n");
  cfg.LoadSysConfig();
  EXPECT_EQ(cfg.m_nFrameRate, 25);
  EXPECT_EQ(cfg.m_nVideoSize, 1);
  // This save writes Rate=25 over the 10 in the file, so the next load agrees with memory and the
  // change is no longer pending.
  cfg.SaveSysConfig();
  cfg.LoadSysConfig();
  EXPECT_EQ(cfg.m_nFrameRate, 25);
  // Once saved the member follows the file again.
  Put("config/sys.cfg", "[Video]\r\nRate=12\r\n");
  cfg.LoadSysConfig();
  EXPECT_EQ(cfg.m_nFrameRate, 12);
}

TEST_F(SysConfigTest, UnsavedChangeSurvivesAFailedSave) {
  cfg.LoadSysConfig();
  cfg.m_nSilence = 0;
  // Without the folder nothing can be written, yet the call still returns TRUE. The change must
  // stay pending, or the next load would put Silence back to its default of 1.
  std::filesystem::remove_all(root_ + "/config");
  EXPECT_EQ(cfg.SaveSysConfig(), TRUE);
  EXPECT_FALSE(Has("config/sys.cfg"));
  cfg.LoadSysConfig();
  EXPECT_EQ(cfg.m_nSilence, 0);
}

TEST_F(SysConfigTest, SaveBeforeFirstLoadKeepsStoredSettings) {
  Put("config/sys.cfg",
      "[NETMAP]\r\nFROMPORT=4000\r\nTOPORT=4100\r\nIP=198.51.100.7\r\n"
      "[Video]\r\nQuality=65\r\nRate=9\r\n[Skin]\r\nFile=\\skins\\blue.smf\r\n");
  Put("skins/blue.smf", "x");
  cfg.m_nFrameRate = 20;  // changed in memory before anything was loaded
  // The save has to take in the stored values first. Otherwise the untouched members would
  // overwrite port 4000 and quality 65 with their construction defaults. Only the changed rate,
  // 20, replaces the stored 9.
  cfg.SaveSysConfig();
  SysConfig other;
  other.LoadSysConfig();
  EXPECT_EQ(other.m_nFromPort, 4000);
  EXPECT_EQ(other.m_nToPort, 4100);
  EXPECT_EQ(other.m_strMapIP, "198.51.100.7");
  EXPECT_EQ(other.m_nVideoQuality, 65);
  EXPECT_EQ(other.m_strSkinFile, "\\skins\\blue.smf");
  EXPECT_EQ(other.m_nFrameRate, 20);
}

TEST_F(SysConfigTest, DeviceOptionsByName) {
  Put("config/sys.cfg",
      "[Sound]\r\nWaveIn=1\r\nWaveOut=0\r\nSilence=0\r\n"
      "[Video]\r\nIndex=2\r\nType=1\r\nSend=0\r\nSize=0\r\nMode=1\r\nRate=15\r\nQuality=80\r\n");
  struct Case {
    const char* name;
    int value;
  } cases[] = {
      {"WAVEDEVIN", 1},  {"WAVEDEVOUT", 0},       {"SILENCECHECK", 0},     {"VIDEOINDEX", 2},
      {"VIDEOTYPE", 1},  {"SENDVIDEO", 0},        {"VIDEOSIZE", 0},        {"VIDEOQUALITYMODE", 1},
      {"VIDEOFRAMERATE", 15}, {"VIDEOQUALITY", 80},
  };
  for (const Case& c : cases) {
    // The value -99 appears in no row, so a call that reports success without writing is caught.
    // No load comes before this loop: the lookup reads the file itself.
    int value = -99;
    EXPECT_TRUE(cfg.ReadDeviceOption(c.name, &value)) << c.name;
    EXPECT_EQ(value, c.value) << c.name;
  }
  // Names must match exactly, including case and trailing spaces. FROMPORT is a stored setting but
  // not a device option. A refused name leaves the output untouched.
  for (const char* name : {"videosize", "VIDEOSIZE ", "FROMPORT", ""}) {
    int value = -99;
    EXPECT_FALSE(cfg.ReadDeviceOption(name, &value)) << name;
    EXPECT_EQ(value, -99);
  }
}

TEST_F(SysConfigTest, DeviceOptionSeesTheFileAndUnsavedChanges) {
  int value = 0;
  ASSERT_TRUE(cfg.ReadDeviceOption("VIDEOFRAMERATE", &value));
  EXPECT_EQ(value, 5);
  cfg.m_nFrameRate = 30;
  ASSERT_TRUE(cfg.ReadDeviceOption("VIDEOFRAMERATE", &value));
  EXPECT_EQ(value, 30);
}

}  // namespace
