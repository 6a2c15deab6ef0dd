// Data nodes, set-ups, the sender base's counting and the engine's capture
// source settings.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "avengine/pipeline/CaptureData.h"
#include "avengine/pipeline/CaptureEnc.h"
#include "avengine/pipeline/Config.h"
#include "avengine/pipeline/SourceSetting.h"
#include "platform/registry/WinReg.h"

namespace mevo {
namespace {

namespace fs = std::filesystem;

// The node is made on the heap because a set-up that accepts it takes it over; after an Add that
// gives 1 the caller still has to delete it.
CCaptureDataNode* Node(uint8_t id) {
  auto* node = new CCaptureVideoDataNode;
  node->nodeId = id;
  return node;
}

TEST(CaptureDataNodeTest, NewVideoNodeHasItsDefaultsAndACopyOwnsItsName) {
  CCaptureVideoDataNode node;
  EXPECT_EQ(node.mediaKind, 3);
  EXPECT_EQ(node.rectMode, 20);
  // The four edges are or-ed together, so one non-zero edge is enough to fail the check.
  EXPECT_EQ(node.rectLeft | node.rectTop | node.rectRight | node.rectBottom, 0);
  EXPECT_EQ(node.alpha, 255);
  EXPECT_EQ(node.keyColour, -1);
  EXPECT_EQ(node.mainFlag, 0);
  EXPECT_EQ(CCaptureAudioDataNode().mediaKind, 2);

  node.nodeId = 4;
  node.captureMode = 3;
  node.deviceIndex = 7;
  node.mainFlag = 1;
  node.alpha = 128;
  node.keyColour = 0x00ff00;
  node.SetName("camera");
  // The second argument picks the type of the copy, and the node passed in supplies the values.
  // The fields set above all differ from the defaults, so a field left out of the copy shows.
  CCaptureDataNode* copy = CopyDataNode(&node, 3);
  ASSERT_NE(copy, nullptr);
  auto* video = dynamic_cast<CCaptureVideoDataNode*>(copy);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(video->nodeId, 4);
  EXPECT_EQ(video->captureMode, 3);
  EXPECT_EQ(video->deviceIndex, 7);
  EXPECT_EQ(video->mainFlag, 1);
  EXPECT_EQ(video->alpha, 128);
  EXPECT_EQ(video->keyColour, 0x00ff00);
  EXPECT_EQ(video->name, "camera");
  // Renaming the copy and then looking at the original proves that the two do not share one
  // string.
  video->SetName("other");
  EXPECT_EQ(node.name, "camera");
  delete copy;

  // A source of media 2 keeps an audio node, whatever it was given.
  CCaptureDataNode* audio = CopyDataNode(&node, 2);
  // The fields common to both kinds still come across: id 4 was set on the video node.
  ASSERT_NE(dynamic_cast<CCaptureAudioDataNode*>(audio), nullptr);
  EXPECT_EQ(audio->mediaKind, 2);
  EXPECT_EQ(audio->nodeId, 4);
  delete audio;
  EXPECT_EQ(CopyDataNode(nullptr, 3), nullptr);
}

// Ids go in as 5, 1, 5. The second 5 is refused, and the walk then gives 1 and 5 whatever the
// order of adding.
TEST(CaptureInitDataTest, AddKeepsIdsUniqueAndEnumeratesInIdOrder) {
  CVideoCaptureInitData setup;
  EXPECT_EQ(setup.MediaKind(), 3);
  EXPECT_EQ(CAudioCaptureInitData().MediaKind(), 2);
  EXPECT_EQ(setup.Add(nullptr), 1);
  CCaptureDataNode* first = Node(5);
  ASSERT_EQ(setup.Add(first), 0);
  ASSERT_EQ(setup.Add(Node(1)), 0);
  CCaptureDataNode* twin = Node(5);
  EXPECT_EQ(setup.Add(twin), 1);
  delete twin;  // refused: still the caller's
  EXPECT_EQ(setup.Count(), 2);

  // The walk position is kept in the set-up itself, so a walk starts with Rewind and ends when
  // Next gives null.
  setup.Rewind();
  CCaptureDataNode* a = setup.Next();
  CCaptureDataNode* b = setup.Next();
  ASSERT_NE(a, nullptr);
  ASSERT_NE(b, nullptr);
  EXPECT_EQ(a->nodeId, 1);
  EXPECT_EQ(b, first);
  EXPECT_EQ(setup.Next(), nullptr);
  // Last means the highest id, not the latest arrival: node 5 was added before node 1.
  EXPECT_EQ(setup.Last(), first);
}

TEST(CaptureInitDataTest, TruncateLastAndRemoveLast) {
  CVideoCaptureInitData setup;
  EXPECT_EQ(setup.Last(), nullptr);
  EXPECT_EQ(setup.RemoveLast(), nullptr);
  setup.Rewind();
  EXPECT_EQ(setup.Next(), nullptr);

  // Ids and positions are the same here, so TruncateFrom(1) drops nodes 1 and 2 and leaves node 0.
  for (uint8_t id : {0, 1, 2}) setup.Add(Node(id));
  setup.TruncateFrom(3);  // past the last position: nothing
  EXPECT_EQ(setup.Count(), 3);
  setup.TruncateFrom(1);
  ASSERT_EQ(setup.Count(), 1);
  EXPECT_EQ(setup.Last()->nodeId, 0);

  setup.Add(Node(9));
  // RemoveLast hands the node back to the caller, who must delete it; TruncateFrom and Clear give
  // nothing back.
  CCaptureDataNode* taken = setup.RemoveLast();
  ASSERT_NE(taken, nullptr);
  EXPECT_EQ(taken->nodeId, 9);
  EXPECT_EQ(setup.Count(), 1);
  taken->SetName("still alive");  // not deleted by the set-up
  delete taken;

  setup.Clear();
  EXPECT_EQ(setup.Count(), 0);
  EXPECT_EQ(setup.Last(), nullptr);
}

// Leaves the counting methods alone, so the test's calls to AddRef, DecRef, Release and Start run
// the base's own code.
class CountingSender : public CCaptureEnc {
 public:
  uint8_t GetMediaKind() override { return 3; }
  int InitDevice(const AVIOMediaDesc*, const uint8_t*) override { return 1; }
  int Init(const AVIOMediaDesc*, const void*, CCaptureInitData*, int) override { return 1; }
  void ReservedA() override {}
  int ReservedB() override { return -1; }
};

TEST(CaptureEncTest, BaseCountsUsersAndNeverGoesBelowZero) {
  CountingSender sender;
  EXPECT_EQ(sender.DecRef(), 0);
  EXPECT_EQ(sender.Release(), 0);
  EXPECT_EQ(sender.RefCount(), 0);
  // Start counts as a user as well: from 0 it makes 1, so the AddRef after it gives 2. DecRef and
  // Release then lead back to 0. Release does not destroy the sender at 0, which matters because
  // this one lives on the stack.
  EXPECT_EQ(sender.Start(nullptr), 0);
  EXPECT_EQ(sender.AddRef(), 2);
  EXPECT_EQ(sender.DecRef(), 1);
  EXPECT_EQ(sender.Release(), 0);
  EXPECT_EQ(sender.RefCount(), 0);
  EXPECT_EQ(sender.ReservedC(0), 1);
  EXPECT_EQ(sender.ReservedD(0, 0, 0, 0), 1);
  EXPECT_EQ(sender.GetProcessManager(), nullptr);
  EXPECT_EQ(sender.Push(), 0);
  EXPECT_EQ(sender.OnCapturedData("x", 1, 0, 2, 0), 0);
}

// The settings read the store on first use; each test runs in a process of
// its own, so this is the first use.
TEST(SourceSettingTest, SetUpsAreMadeOnceFromTheStoredDevices) {
  // The process id in the name keeps test processes running side by side out of each other's
  // store.
  const fs::path dir = fs::temp_directory_path() / ("mevo_source_setting_" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  // The root is moved and the configuration dropped before the settings are first touched;
  // afterwards the set-ups are already made and would not follow the new store.
  plat::SetRegistryRoot(dir.string());
  CConfig::Release();
  std::ofstream(dir / "win.ini", std::ios::binary) << "[AVDEVICE]\r\nDefaultMicDev=2\r\n";

  CSourceSetting& settings = CSourceSetting::Instance();
  CCaptureInitData* audio = settings.GetInitData(2);
  ASSERT_NE(audio, nullptr);
  EXPECT_EQ(settings.GetInitData(2), audio);
  EXPECT_EQ(audio->MediaKind(), 2);
  ASSERT_EQ(audio->Count(), 1);
  audio->Rewind();
  CCaptureDataNode* mic = audio->Next();
  ASSERT_NE(mic, nullptr);
  EXPECT_NE(dynamic_cast<CCaptureAudioDataNode*>(mic), nullptr);
  EXPECT_EQ(mic->nodeId, 0);
  EXPECT_EQ(mic->captureMode, 2);
  // This is the DefaultMicDev=2 written to win.ini above.
  EXPECT_EQ(mic->deviceIndex, 2);

  CCaptureInitData* video = settings.GetInitData(3);
  ASSERT_NE(video, nullptr);
  EXPECT_EQ(settings.GetInitData(3), video);
  ASSERT_EQ(video->Count(), 1);
  video->Rewind();
  auto* camera = dynamic_cast<CCaptureVideoDataNode*>(video->Next());
  ASSERT_NE(camera, nullptr);
  EXPECT_EQ(camera->nodeId, 0);
  EXPECT_EQ(camera->captureMode, 3);
  EXPECT_EQ(camera->rectMode, 20);
  EXPECT_EQ(camera->alpha, 255);
  EXPECT_EQ(camera->keyColour, -1);
  EXPECT_EQ(camera->deviceIndex, 255);  // no camera stored: -1

  // These kinds lie on both sides of 2 and 3, the two that have a set-up. The cast makes a failure
  // print a number instead of a character.
  for (uint8_t kind : {0, 1, 4, 13, 255}) EXPECT_EQ(settings.GetInitData(kind), nullptr) << int(kind);

  // The configuration is dropped before the root is put back, so nothing read from the scratch
  // store outlives it.
  CConfig::Release();
  plat::SetRegistryRoot("");
  fs::remove_all(dir);
}

}  // namespace
}  // namespace mevo
