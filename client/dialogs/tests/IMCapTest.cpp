// The capture device list over camera tables of the tests' own and the null
// sound backend: which names are listed and which device each name stands for.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/dialogs/IMCap.h"
#include "platform/media/Camera.h"
#include "platform/media/SoundDevices.h"

namespace {

using plat::media::CameraEntry;

// Copies the entries into plain strings, so a failed EXPECT_EQ prints both lists and compares
// order as well as content.
std::vector<std::string> Names(const CStringArray& list) {
  std::vector<std::string> out;
  for (const CString& s : list) out.push_back(s.GetString());
  return out;
}

class IMCapTest : public ::testing::Test {
 protected:
  // The null backend keeps the audio list independent of the machine's sound hardware. A failed
  // ASSERT here also keeps the test body from running.
  void SetUp() override { ASSERT_TRUE(plat::media::SetSoundBackend("null")); }
  // The camera table and the sound device counts are set through free functions, not on a CIMCap,
  // so they would carry over into the next test if they were not reset here.
  void TearDown() override {
    plat::media::ForgetCameraTable();
    plat::ClearSoundDeviceCounts();
  }
  static CameraEntry Cam(int index, const char* name) { return {index, CameraEntry::Kind::kPattern, name}; }
};

TEST_F(IMCapTest, VirtualCameraLeftOutByExactName) {
  // devices[i] is the device index behind list entry i. In the first case the left-out name was
  // device 0, so entry 0 stands for device 1. A different case or a trailing blank makes another
  // name, which stays listed.
  struct Case {
    std::vector<CameraEntry> cameras;
    std::vector<std::string> listed;
    std::vector<int> devices;
  } cases[] = {
      {{Cam(0, "Pellam Capture"), Cam(1, "Cam A")}, {"Cam A"}, {1}},
      {{Cam(0, "pellam capture"), Cam(1, "Cam A")}, {"pellam capture", "Cam A"}, {0, 1}},
      {{Cam(0, "Pellam Capture ")}, {"Pellam Capture "}, {0}},
      // The driver would not tell the second camera's name: the third keeps
      // its own device behind its entry.
      {{Cam(0, "Cam A"), Cam(1, ""), Cam(2, "Cam C")}, {"Cam A", "Cam C"}, {0, 2}},
      {{}, {}, {}},
  };
  for (const Case& c : cases) {
    plat::media::SetCameraTable(c.cameras);
    CIMCap cap;
    CStringArray video;
    CStringArray audio;
    cap.EnumCaptureDevices(video, audio);
    EXPECT_EQ(c.listed, Names(video));
    EXPECT_EQ(c.listed.size(), cap.VideoDeviceCount());
    for (size_t i = 0; i < c.devices.size(); ++i) EXPECT_EQ(c.devices[i], cap.VideoDevice(static_cast<int>(i)));
    // The index just past the last entry gives -1; with the empty table that is already index 0.
    EXPECT_EQ(-1, cap.VideoDevice(static_cast<int>(c.devices.size())));
    EXPECT_TRUE(cap.Enumerated());
  }
}

TEST_F(IMCapTest, AppendsAndAudioListsEveryInput) {
  plat::media::SetCameraTable({Cam(0, "Cam A")});
  CIMCap cap;
  // Enumeration adds to the caller's list and leaves what is in it, so a caller that reuses a list
  // has to empty it first.
  CStringArray video{CString("kept")};
  CStringArray audio;
  cap.EnumCaptureDevices(video, audio);
  EXPECT_EQ((std::vector<std::string>{"kept", "Cam A"}), Names(video));
  ASSERT_EQ(1u, audio.size());
  EXPECT_FALSE(audio[0].IsEmpty());
  EXPECT_EQ(0, cap.AudioDevice(0));
  EXPECT_EQ(-1, cap.AudioDevice(1));
}

TEST_F(IMCapTest, SecondEnumerationForgetsTheFirst) {
  plat::media::SetCameraTable({Cam(0, "Cam A"), Cam(3, "Cam B")});
  CIMCap cap;
  CStringArray video;
  CStringArray audio;
  cap.EnumCaptureDevices(video, audio);
  ASSERT_EQ(3, cap.VideoDevice(1));

  plat::media::SetCameraTable({Cam(5, "Cam C")});
  // Fresh lists, because the old ones would keep their entries. The object's own device table is
  // replaced: entry 1, which was device 3, now gives -1.
  CStringArray video2;
  CStringArray audio2;
  cap.EnumCaptureDevices(video2, audio2);
  EXPECT_EQ(std::vector<std::string>{"Cam C"}, Names(video2));
  EXPECT_EQ(1u, cap.VideoDeviceCount());
  EXPECT_EQ(5, cap.VideoDevice(0));
  EXPECT_EQ(-1, cap.VideoDevice(1));
}

TEST_F(IMCapTest, AtMostTenOfAKind) {
  std::vector<CameraEntry> cameras;
  for (int i = 0; i < 10; ++i) cameras.push_back(Cam(i, ("Cam " + std::to_string(i)).c_str()));
  plat::media::SetCameraTable(cameras);
  plat::SetSoundDeviceCounts(12, 1);
  CIMCap cap;
  CStringArray video;
  CStringArray audio;
  cap.EnumCaptureDevices(video, audio);
  EXPECT_EQ(10u, video.size());
  // The tenth entry, index 9, still has its device.
  EXPECT_EQ(9, cap.VideoDevice(9));
  // The null backend names one input: the other counted ones cannot be read.
  EXPECT_LE(audio.size(), static_cast<size_t>(CIMCap::kMaxDevices));
}

TEST_F(IMCapTest, InstancePointerFollowsTheObject) {
  {
    // The inner scope runs the destructor before the last check, which expects the instance
    // pointer to be null again. Initialize() alone is enough to enumerate, without any lists from
    // the caller.
    CIMCap cap;
    EXPECT_EQ(&cap, CIMCap::Instance());
    cap.Initialize();
    EXPECT_TRUE(cap.Enumerated());
  }
  EXPECT_EQ(nullptr, CIMCap::Instance());
}

}  // namespace
