// Two windowed clients in a ten-person video room see and hear each other,
// end to end: Talvo 甲 (10001), headless, enters room 5 of the room server
// double from its room tab, the pattern camera and a 440 Hz microphone on;
// Talvo 乙 (10002), without a camera and with a 1,000 Hz microphone, enters
// after him the same way. The two clients link up over the room's
// peer-to-peer link by themselves: 甲's camera shows in a video window of 乙's
// room; once each has taken a microphone from his room's video panel, 乙
// plays 甲's tone and 甲 plays 乙's. Both rooms are kept as renders
// under test-artefacts/ten-room/.
#include <gtest/gtest.h>
#include <signal.h>

#include <QImage>
#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/PeerMediaSupport.h"
#include "testing/roomserver/RoomServerDouble.h"
#include "testing/windriver/tests/CinemonSteps.h"
#include "testing/windriver/tests/TalvoRoomSteps.h"
#include "testing/windriver/tests/TalvoSides.h"

using testing_support::WaitFor;
using namespace windriver_tests;

namespace {

const char kAddress[] = "127.0.69.4";
constexpr uint32_t kRoom = 5;
constexpr int kToneA = 440, kToneB = 1000;
// The room video panel's "拿    麦".
constexpr int kTakeMicrophone = 235;
// Enough of the camera's bars in a room to be a slot's picture, not a speck.
constexpr int kPictureFloor = 1000;
// The microphones' tones have the peak 10,000; heard means at most 20 dB
// under it after the codec and the mixers.
constexpr double kToneFloor = (10000.0 / 10) * (10000.0 / 10) / 4;

// The power of `hertz` in the last two seconds of what a side played; 0
// while it has played less.
double HeardTone(const std::string& folder, int hertz) {
  Sound s;
  if (!ReadSound(NewestPlayedWav(folder), &s) || s.rate <= 0) return 0;
  const size_t n = 2 * static_cast<size_t>(s.rate);
  if (s.samples.size() < n) return 0;
  return Power(s.samples, s.samples.size() - n, n, s.rate, hertz);
}

bool Holds(const std::vector<uint32_t>& held, uint32_t uin) {
  return std::find(held.begin(), held.end(), uin) != held.end();
}

// How much of a room shows the camera's bars: of three bars the room's own
// colours lack, the one with the fewest pixels.
int BarPixels(const QImage& room) {
  int least = room.width() * room.height();
  for (QRgb bar : {kPatternBars[2], kPatternBars[3], kPatternBars[5]})
    least = std::min(least, testing_support::PixelsNear(room, room.rect(), bar, 24));
  return least;
}

std::string FindRoomWindow(windriver::WinDriverClient& driver) {
  const std::string roomFive = U8(u8"(房间号:5)");
  for (const windriver::Window& w : driver.List())
    if (w.parent == "0" && w.visible && w.title.find(roomFive) != std::string::npos) return w.handle;
  return "";
}

class TalvoTenRoomTest : public TalvoRoomFixture {
 protected:
  void SetUp() override {
    TalvoRoomFixture::SetUp();
    roomType_ = 1;
    soundA_ = scratch_ + "/sound-a";
    std::filesystem::create_directories(soundA_);
    talvoEnv_ = {"TALVO_SOUND=wav:" + soundA_};
  }
  void TearDown() override {
    std::error_code ec;
    for (const char* side : {"a", "b"})
      std::filesystem::copy_file(scratch_ + "/" + side + "/talvo.log",
                                 testing_support::ArtefactPath("ten-room", std::string("talvo-") + side + ".log"),
                                 std::filesystem::copy_options::overwrite_existing, ec);
    b_.driver.Close();
    b_.talvo.reset();
    TalvoRoomFixture::TearDown();
    for (const char* program : {"Talvo", "QtWebEngineProcess"})
      for (const std::string side : {"/a/data", "/b/data"})
        for (int pid : OurProcesses(program, scratch_ + side)) ::kill(pid, SIGKILL);
  }
  // The room window of a side rendered at its shown size into `file`.
  QImage Render(windriver::WinDriverClient& driver, const std::string& room, const std::string& file) {
    const std::string png = testing_support::ArtefactPath("ten-room", file);
    if (!driver.Render(room, png)) return QImage();
    return QImage(QString::fromStdString(png));
  }
  std::string soundA_;
  TalvoSide b_{"b"};
};

TEST_F(TalvoTenRoomTest, TwoClientsEnteringOneAfterTheOtherSeeAndHearEachOther) {
  roomserver::RoomServerDouble rooms;
  roomserver::LogonReply reply;
  reply.roomType = 1;
  rooms.SetLogonReply(reply);
  rooms.HostRoom(kRoom);
  ASSERT_TRUE(rooms.Start(0, kAddress));

  peermedia::WriteTone(soundA_ + "/in.wav", 3, kToneA);
  ASSERT_NO_FATAL_FAILURE(StartImServer(kAddress, kAddress, rooms.Port()));
  ASSERT_NO_FATAL_FAILURE(StartTalvo(kAddress));
  ASSERT_NO_FATAL_FAILURE(EnterRoomFromTheRoomTab());
  std::string roomA;
  ASSERT_TRUE(WaitFor([&] { return !(roomA = FindRoomWindow(driver_)).empty(); }, 30000)) << talvo_->Output();
  ASSERT_TRUE(WaitFor([&] { return rooms.RoomMembers() == std::vector<uint32_t>{10001}; }, 20000));

  // 乙 comes in after 甲, from his own room tab.
  ASSERT_NO_FATAL_FAILURE(SeedSide(bin_, scratch_, b_, "10002", "demo2", U8(u8"乙"), kAddress, "10001", U8(u8"甲")));
  const std::string soundB = b_.folder + "/sound";
  std::filesystem::create_directories(soundB);
  peermedia::WriteTone(soundB + "/in.wav", 3, kToneB);
  ASSERT_NO_FATAL_FAILURE(StartSide(bin_, b_, {"TALVO_SOUND=wav:" + soundB}));
  ASSERT_TRUE(b_.driver.Screen(1024, 768)) << b_.driver.LastError();
  ASSERT_NO_FATAL_FAILURE(SignInSide(b_));
  std::string entryB;
  ASSERT_NO_FATAL_FAILURE(EnterRoomFromRoomTab(b_.driver, b_.main, 1, &entryB, *b_.talvo));
  std::string roomB;
  ASSERT_TRUE(WaitFor([&] { return !(roomB = FindRoomWindow(b_.driver)).empty(); }, 30000)) << b_.talvo->Output();
  ASSERT_TRUE(WaitFor([&] { return rooms.RoomMembers() == std::vector<uint32_t>{10001, 10002}; }, 20000));

  // 甲's camera in a video window of 乙's room.
  EXPECT_TRUE(WaitFor([&] { return BarPixels(Render(b_.driver, roomB, "room-b.png")) >= kPictureFloor; }, 60000))
      << "乙's room shows " << BarPixels(Render(b_.driver, roomB, "room-b.png")) << " pixels of bars\n"
      << b_.talvo->Output();
  // Each takes a microphone with "拿    麦" on his room's video panel and
  // then plays the other's.
  std::string found;
  ASSERT_TRUE(ClickControl(driver_, roomA, kTakeMicrophone, &found)) << driver_.LastError() << found;
  ASSERT_TRUE(WaitFor([&] { return Holds(rooms.MicSlots(), 10001); }, 20000));
  ASSERT_TRUE(ClickControl(b_.driver, roomB, kTakeMicrophone, &found)) << b_.driver.LastError() << found;
  ASSERT_TRUE(WaitFor([&] { return Holds(rooms.MicSlots(), 10002); }, 20000));
  EXPECT_TRUE(WaitFor([&] { return HeardTone(soundB, kToneA) >= kToneFloor; }, 30000))
      << "乙 hears " << HeardTone(soundB, kToneA) << " of 甲's tone";
  EXPECT_TRUE(WaitFor([&] { return HeardTone(soundA_, kToneB) >= kToneFloor; }, 30000))
      << "甲 hears " << HeardTone(soundA_, kToneB) << " of 乙's tone";
  const QImage shownA = Render(driver_, roomA, "room-a.png");
  EXPECT_FALSE(shownA.isNull());

  ASSERT_NO_FATAL_FAILURE(EndSideForUpdate(b_));
  ASSERT_NO_FATAL_FAILURE(EndForUpdate());
}

}  // namespace
