#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "libs/avdevices/CodecMgr.h"
#include "libs/avdevices/tests/VideoFixture.h"
#include "platform/core/Tick.h"
#include "platform/media/Camera.h"
#include "testing/common/Artefacts.h"
#include "plugins/chatroom/BitmapVideoInput.h"
#include "plugins/chatroom/tests/PictureFixtures.h"

using picture_test::ScratchFolder;
using plat::media::CameraEntry;
using testing_support::PumpFor;
using testing_support::WaitFor;
using video_test::VideoEndpoint;

namespace {

constexpr int kWidth = 352, kHeight = 288, kFrameBytes = kWidth * kHeight * 3;
// The frame timer is due once more than its interval has passed.
constexpr DWORD kOneSecondAndABit = 1001;

// A room sending its own video: one endpoint registered with capture on,
// the manager at 352 x 288, and the camera replaced by whatever input comes.
class StillInputTest : public video_test::VideoFixture {
 protected:
  void SetUp() override {
    VideoFixture::SetUp();
    plat::TestClock::Install(10000);
    plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Cam"}});
    M().SetVideoSize(3);
    M().RegisterAVIOCustom(1, &endpoint, 9, 1, 1);
    M().SetVideoInputMode(0);
    M().VideoSend(1);
  }
  void TearDown() override {
    M().unRegisterAVIOCustom(1);
    VideoFixture::TearDown();
  }
  // One frame period of the test clock, with the manager ready to take the
  // next frame.
  static void NextSecond() {
    CAVIODevManager::s_bVideoPace = 1;
    plat::TestClock::Advance(kOneSecondAndABit);
  }
  // Moves the test clock on a second at a time until the device library has
  // taken more than `count` frames. (The timer restarts its second from the
  // tick it finished a frame at, which may already be after a move of the
  // clock: one move alone could be lost.)
  static bool NextFrame(unsigned count) {
    return WaitFor(
        [&] {
          if (M().GetFrameCount() > count) return true;
          NextSecond();
          return false;
        },
        20000);
  }

  VideoEndpoint endpoint{1};
  ScratchFolder dir;
};

TEST_F(StillInputTest, MissingPictureStartsNothing) {
  CBitmapVideoInput input(&M(), dir.Path("none.jpg").c_str(), nullptr);
  EXPECT_FALSE(input.InitVideoInput());
  EXPECT_FALSE(input.IsRunning());
  EXPECT_EQ(0u, input.GetFrameInterval());
  EXPECT_EQ(0u, input.GetPicture().FrameSize());
}

TEST_F(StillInputTest, OneFrameOfTheVideoSizeEachSecond) {
  const std::string path =
      dir.Save("still.jpg", picture_test::Striped(200, 100, 20, Qt::red, Qt::green, Qt::blue), "JPEG");
  CBitmapVideoInput input(&M(), path.c_str(), nullptr);
  ASSERT_NE(0, input.GetVideoInputID());
  EXPECT_EQ(P().Primary(), &input);
  EXPECT_EQ(static_cast<unsigned>(input.GetVideoInputID()) + 2000u, input.GetTimerID());

  ASSERT_TRUE(input.InitVideoInput());
  EXPECT_TRUE(input.IsRunning());
  EXPECT_EQ(1000u, input.GetFrameInterval());
  ASSERT_EQ(static_cast<size_t>(kFrameBytes), input.GetPicture().FrameSize());

  for (int n = 1; n <= 3; ++n) ASSERT_TRUE(NextFrame(M().GetFrameCount())) << n;
  // What the device library took is the picture's frame, whole.
  EXPECT_EQ(0, std::memcmp(P().LocalVideo(), input.GetPicture().FrameBuffer(), kFrameBytes));

  // A rate of none changes nothing: the frames go on each second.
  EXPECT_FALSE(input.SetVideoInputFrame(0));
  EXPECT_FALSE(input.SetVideoInputFrame(-2));
  EXPECT_EQ(1000u, input.GetFrameInterval());
  ASSERT_TRUE(NextFrame(M().GetFrameCount()));

  // Stopped: the clock moves on, no frame comes.
  EXPECT_TRUE(input.DestroyVideoInput());
  EXPECT_FALSE(input.IsRunning());
  const unsigned stopped = M().GetFrameCount();
  NextSecond();
  PumpFor(CBitmapVideoInput::kTimerGranularity + 300);
  EXPECT_EQ(stopped, M().GetFrameCount());
}

TEST_F(StillInputTest, IntervalsAndRatesSetTheFrameTimer) {
  const std::string path = dir.Write("one.gif", picture_test::RedPixelGif());
  CBitmapVideoInput input(&M(), path.c_str(), nullptr);
  ASSERT_TRUE(input.InitVideoInput());
  struct {
    int seconds;
    unsigned ms;
  } intervals[] = {{5000, 1000000}, {1000, 1000000}, {7, 7000}, {0, 0}, {-3, 0}};
  for (const auto& c : intervals) {
    EXPECT_TRUE(input.SetPictureInterval(c.seconds));
    EXPECT_EQ(c.ms, input.GetFrameInterval()) << c.seconds;
  }
  EXPECT_TRUE(input.SetVideoInputFrame(4));
  EXPECT_EQ(250u, input.GetFrameInterval());
  EXPECT_FALSE(input.SetVideoInputFrame(0));
  EXPECT_EQ(250u, input.GetFrameInterval());

  // A stopped input stays stopped when the manager passes on a new rate.
  input.DestroyVideoInput();
  EXPECT_TRUE(input.SetVideoInputFrame(10));
  EXPECT_EQ(250u, input.GetFrameInterval());
  EXPECT_FALSE(input.IsRunning());
}

TEST_F(StillInputTest, FileListStartsTheFramesAndInitForgetsIt) {
  const std::string path = dir.Write("one.gif", picture_test::RedPixelGif());
  CBitmapVideoInput input(&M(), path.c_str(), nullptr);
  EXPECT_FALSE(input.StartWithFileList({}));
  EXPECT_FALSE(input.IsRunning());
  EXPECT_TRUE(input.StartWithFileList({CString("a.jpg"), CString("b.gif")}));
  EXPECT_TRUE(input.IsRunning());
  EXPECT_EQ(2u, input.GetFileList().size());
  EXPECT_EQ(1000u, input.GetFrameInterval());
  ASSERT_TRUE(input.InitVideoInput());
  EXPECT_TRUE(input.GetFileList().empty());
}

// The still picture goes out as the room's video: an endpoint's encoded
// frames decode to the picture, centred between black bands.
TEST_F(StillInputTest, EndToEndTheEndpointSendsThePicture) {
  const QColor colour(200, 60, 30);
  const std::string path = dir.Save("solid.jpg", picture_test::Striped(200, 100, 0, colour, colour, colour), "JPEG");
  CBitmapVideoInput input(&M(), path.c_str(), nullptr);
  ASSERT_TRUE(input.InitVideoInput());
  NextSecond();
  ASSERT_TRUE(WaitFor([&] { return endpoint.Count() >= 1; }, 10000));

  CCodecMgr codec;
  codec.SetVideoSize(3);
  ASSERT_EQ(1, codec.InitCodecV());
  std::vector<char> decoded(static_cast<size_t>(codec.GetImageBytes()));
  ASSERT_EQ(static_cast<size_t>(kFrameBytes), decoded.size());
  std::vector<char> sent = endpoint.Frames().front().bytes;
  int size = 0;
  ASSERT_EQ(1, codec.DecodeVideoData(sent.data(), static_cast<int>(sent.size()), decoded.data(), &size, 0));
  auto at = [&](int col, int row, int channel) {
    return static_cast<int>(
        static_cast<unsigned char>(decoded[(static_cast<size_t>(row) * kWidth + static_cast<size_t>(col)) * 3 +
                                           static_cast<size_t>(channel)]));
  };
  EXPECT_NEAR(colour.blue(), at(176, 144, 0), 16);
  EXPECT_NEAR(colour.green(), at(176, 144, 1), 16);
  EXPECT_NEAR(colour.red(), at(176, 144, 2), 16);
  for (int row : {10, 277})
    for (int channel = 0; channel < 3; ++channel) EXPECT_LE(at(176, row, channel), 24) << row;
  codec.DestroyCodecV();

  const std::string png = testing_support::ArtefactPath("sallivo", "still-input-decoded-352x288.png");
  if (!png.empty()) {
    const QByteArray bmp =
        picture_test::FrameAsBmp(reinterpret_cast<const unsigned char*>(decoded.data()), kWidth, kHeight);
    QImage::fromData(bmp, "BMP").save(QString::fromStdString(png));
  }
}

}  // namespace
