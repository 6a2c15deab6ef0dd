// The media plug-in plays a film into a room, end to end: Talvo, headless,
// seeded as 10001 甲, enters room 5 of the room server double, a ten-person
// video room, from its room tab, the pattern camera on its own slot. B
// (10002) comes in after it: a roomclient in the room, and roomlinkpeer on
// the IM side, which answers 甲's call for the room's peer-to-peer link and
// writes what arrives over it into files. Through the window driver, as a
// person would: "拿    麦" on the room's video panel takes the microphone,
// "视频特效" beside it opens the AV control dialog of the media plug-in from
// the program's plug-in folder, "视  频" opens the media player beside it, and
// "添加" answered with the clip plays it. The player's taps copy the film into
// the shared memories, the player inputs hand it to the device library in
// place of the camera and microphone, and B sees the film's colour and hears
// its tone; "视  频" again gives the camera back, and closing the dialog
// withdraws the process id published for the taps. The dialog and the
// player are kept as renders under test-artefacts/cinemon-room/.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <QProcess>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/roomserver/RoomServerDouble.h"
#include "testing/windriver/tests/CinemonSteps.h"
#include "testing/windriver/tests/RoomMember.h"
#include "testing/windriver/tests/TalvoRoomSteps.h"

using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

const char kAddress[] = "127.0.69.3";
constexpr uint32_t kRoom = 5;
// The room video panel's buttons.
constexpr int kTakeMicrophone = 235;
constexpr int kEffects = 219;
// The caption's close button, from the window's right end.
constexpr int kCloseFromRight = 16, kCaptionButtonY = 9;

class CinemonRoomTest : public TalvoRoomFixture {
 protected:
  void SetUp() override {
    TalvoRoomFixture::SetUp();
    roomType_ = 1;
  }
  void TearDown() override {
    const std::string data = scratch_ + "/a/data";
    // A's log and registry, for a person to read when something failed.
    std::error_code ec;
    std::filesystem::copy_file(scratch_ + "/a/talvo.log", testing_support::ArtefactPath("cinemon-room", "talvo-a.log"),
                               std::filesystem::copy_options::overwrite_existing, ec);
    for (const char* hive : {"HKLM.reg", "HKCR.reg"})
      std::filesystem::copy_file(scratch_ + "/a/registry/" + hive,
                                 testing_support::ArtefactPath("cinemon-room", std::string("registry-") + hive),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    TalvoRoomFixture::TearDown();
    for (const char* program : {"Talvo", "QtWebEngineProcess"})
      for (int pid : OurProcesses(program, data)) ::kill(pid, SIGKILL);
  }
  std::string FindRoomWindow() {
    const std::string roomFive = U8(u8"(房间号:5)");
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0" && w.visible && w.title.find(roomFive) != std::string::npos) return w.handle;
    return "";
  }
  // B's newest decoded picture of A; null until there is one.
  QImage Picture() { return QImage(QString::fromStdString(decoded_ + "/video-10001.bmp")); }
  // The newest of the WAV files B's sound backend plays into; empty while
  // there is none.
  std::string Heard() { return NewestPlayedWav(decoded_); }
  std::string decoded_;
};

TEST_F(CinemonRoomTest, TheFilmFromThePlayerReachesTheRoomInPlaceOfTheCamera) {
  const std::string clips = scratch_ + "/clips";
  decoded_ = scratch_ + "/decoded";
  std::filesystem::create_directories(clips);
  std::filesystem::create_directories(decoded_);
  ASSERT_NO_FATAL_FAILURE(MakeClips(bin_, clips));

  roomserver::RoomServerDouble rooms;
  roomserver::LogonReply reply;
  reply.roomType = 1;
  rooms.SetLogonReply(reply);
  rooms.HostRoom(kRoom);
  ASSERT_TRUE(rooms.Start(0, kAddress));

  ASSERT_NO_FATAL_FAILURE(StartImServer(kAddress, kAddress, rooms.Port()));
  ASSERT_NO_FATAL_FAILURE(StartTalvo(kAddress));
  ASSERT_NO_FATAL_FAILURE(EnterRoomFromTheRoomTab());
  std::string room;
  ASSERT_TRUE(WaitFor([&] { return !(room = FindRoomWindow()).empty(); }, 30000)) << talvo_->Output();
  ASSERT_TRUE(WaitFor([&] { return rooms.RoomMembers() == std::vector<uint32_t>{10001}; }, 20000));

  // B: on the IM side first, then in the room, where 甲 calls him.
  RoomMember link(bin_ + "/roomlinkpeer", {kAddress, "8000", "10002", "demo2", "10001", "5",
                                           QString::fromStdString(decoded_)});
  ASSERT_TRUE(link.Started());
  ASSERT_TRUE(link.Printed("logged in")) << link.Output();
  RoomMember bee(bin_ + "/roomclient", {"--server", QString("%1:%2").arg(kAddress).arg(rooms.Port()), "--room", "5",
                                    "--type", "1", "--uin", "10002", "--nick", "bee"});
  ASSERT_TRUE(bee.Started());
  ASSERT_TRUE(bee.Printed("OnRcvLogonRoomReply roomId=5 ownName=bee")) << bee.Output();
  ASSERT_TRUE(link.Printed("linked")) << link.Output();
  // 甲 takes the microphone; his camera and microphone then reach B.
  std::string found;
  ASSERT_TRUE(ClickControl(driver_, room, kTakeMicrophone, &found)) << driver_.LastError() << found;
  ASSERT_TRUE(link.Printed("decoded video userId=10001 ", "", 60000)) << link.Output();
  const QImage first = Picture();
  ASSERT_FALSE(first.isNull());
  const QRect whole = first.rect();
  std::string seen;
  EXPECT_TRUE(WaitFor(
      [&] {
        const QImage picture = Picture();
        return !picture.isNull() && (seen = BarsMismatch(picture, whole)).empty();
      },
      30000))
      << "before the film B saw" << seen;
  // Three seconds of A's sound before the film at least.
  std::string sound;
  ASSERT_TRUE(WaitFor([&] { return !(sound = Heard()).empty() && SoundFrames(sound) >= 3 * 16000; }, 30000))
      << link.Output();

  // "视频特效" on the room's video panel opens the control dialog.
  ASSERT_TRUE(ClickControl(driver_, room, kEffects, &found)) << driver_.LastError() << found;
  std::string dialog;
  ASSERT_TRUE(WaitFor([&] { return !(dialog = TopLevelTitled(driver_, ControlDialogTitle())).empty(); }, 20000))
      << talvo_->Output();
  // "视  频": the player opens at the dialog's top-right corner.
  ASSERT_TRUE(driver_.ClickItem(dialog, IDC_AVC_VIDEO_)) << driver_.LastError();
  std::string player;
  ASSERT_TRUE(WaitFor([&] { return !(player = TopLevelTitled(driver_, PlayerTitle())).empty(); }, 20000))
      << talvo_->Output();
  int dl = 0, dt = 0, dr = 0, db = 0, pl = 0, pt = 0, pr = 0, pb = 0;
  ASSERT_TRUE(driver_.Rect(dialog, &dl, &dt, &dr, &db)) << driver_.LastError();
  ASSERT_TRUE(driver_.Rect(player, &pl, &pt, &pr, &pb)) << driver_.LastError();
  EXPECT_EQ(pl, dr);
  EXPECT_EQ(pt, dt);
  std::string text;
  ASSERT_TRUE(driver_.Text(dialog + "/" + std::to_string(IDC_AVC_VIDEO_), &text));
  EXPECT_EQ(text, U8(u8"关 闭"));

  // "添加" answered with the film: it plays at once into an empty list.
  ASSERT_TRUE(driver_.Command("answer file " + clips + "/clip.avi")) << driver_.LastError();
  ASSERT_TRUE(driver_.ClickItem(player, IDC_PLAYER_ADD)) << driver_.LastError();
  const size_t start = SoundFrames(sound);
  std::vector<std::vector<std::string>> rows;
  EXPECT_TRUE(WaitFor([&] { return driver_.Items(player + "/" + std::to_string(IDC_PLAYER_LIST), &rows) && rows.size() == 1; },
                      10000));
  EXPECT_TRUE(WaitFor(
      [&] {
        const QImage picture = Picture();
        return !picture.isNull() && (seen = ClipColourMismatch(picture, whole)).empty();
      },
      20000))
      << "with the film B saw" << seen << "\n" << talvo_->Output();

  // The dialog with the player beside it, while the film plays: the player
  // shows the film.
  const std::string dialogPng = testing_support::ArtefactPath("cinemon-room", "control-dialog.png");
  const std::string playerPng = testing_support::ArtefactPath("cinemon-room", "player-beside.png");
  ASSERT_TRUE(driver_.Render(dialog, dialogPng)) << driver_.LastError();
  ASSERT_TRUE(driver_.Render(player, playerPng)) << driver_.LastError();
  const QImage dialogShot(QString::fromStdString(dialogPng)), playerShot(QString::fromStdString(playerPng));
  EXPECT_EQ(dialogShot.size(), QSize(dr - dl, db - dt));
  EXPECT_EQ(playerShot.size(), QSize(pr - pl, pb - pt));
  // The dialog's buttons carry their captions; the player shows the film.
  EXPECT_GE(testing_support::MarkPixels(dialogShot), 50);
  EXPECT_GE(testing_support::PixelsNear(playerShot, playerShot.rect(), kClipColour, 40), 1000);

  // The film's tone in A's sound at B, above the floor of a heard clip.
  double before = 0, after = 0;
  EXPECT_TRUE(WaitFor([&] { return ToneBeforeAndAfter(sound, start, &before, &after); }, 30000));
  // Loud enough to be the clip's, where it was not before.
  EXPECT_GE(after, kClipToneFloor) << "before " << before << " after " << after;
  EXPECT_LT(before, kClipToneFloor) << "before " << before << " after " << after;

  // "视  频" again: the camera's bars come back.
  ASSERT_TRUE(driver_.ClickItem(dialog, IDC_AVC_VIDEO_)) << driver_.LastError();
  EXPECT_TRUE(WaitFor(
      [&] {
        const QImage picture = Picture();
        return !picture.isNull() && (seen = BarsMismatch(picture, whole)).empty();
      },
      20000))
      << "after the film B saw" << seen;
  EXPECT_TRUE(WaitFor([&] { return TopLevelTitled(driver_, PlayerTitle()).empty(); }, 10000));

  // Closing the dialog from its caption withdraws the process id.
  EXPECT_EQ(PublishedProcessId(scratch_ + "/a/registry"), std::to_string(talvo_->Pid()));
  const std::vector<windriver::Window> all = driver_.List();
  const windriver::Window* shown = Listed(all, dialog);
  ASSERT_NE(shown, nullptr);
  ASSERT_TRUE(driver_.ClickFrame(dialog, shown->width - kCloseFromRight, kCaptionButtonY)) << driver_.LastError();
  EXPECT_TRUE(WaitFor([&] { return WindowGone(dialog); }, 10000));
  EXPECT_TRUE(WaitFor([&] { return PublishedProcessId(scratch_ + "/a/registry") == "-1"; }, 10000))
      << PublishedProcessId(scratch_ + "/a/registry");

  ASSERT_NO_FATAL_FAILURE(EndForUpdate());
}

}  // namespace
