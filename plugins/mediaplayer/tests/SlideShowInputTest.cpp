#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "libs/avdevices/tests/VideoFixture.h"
#include "platform/core/Tick.h"
#include "plugins/chatroom/BitmapVideoInput.h"
#include "plugins/mediaplayer/BitmapVideoInput.h"
#include "plugins/mediaplayer/tests/FrameRecorder.h"
#include "testing/common/WaitFor.h"

namespace {

using testing_support::WaitFor;

constexpr int kWidth = 352, kHeight = 288;

using Recording = cinemontest::FrameRecorder<Cinemon::CBitmapVideoInput>;

class SlideShowTest : public video_test::VideoFixture {
 protected:
  void SetUp() override {
    VideoFixture::SetUp();
    plat::TestClock::Install(10000);
    M().SetVideoSize(3);
  }
  // A picture of one colour saved as a bitmap file.
  std::string SaveBmp(const QString& name, QColor colour) {
    QImage image(40, 30, QImage::Format_RGB32);
    image.fill(colour);
    const QString path = dir.filePath(name);
    EXPECT_TRUE(image.save(path, "BMP"));
    return path.toStdString();
  }
  // The red, green, blue of the frame's centre pixel.
  static QColor Centre(const std::vector<char>& frame) {
    const size_t at = (static_cast<size_t>(kHeight / 2) * kWidth + kWidth / 2) * 3;
    const auto* p = reinterpret_cast<const uint8_t*>(frame.data() + at);
    return QColor(p[2], p[1], p[0]);
  }
  // Lets the frame timer see one interval more pass.
  static void Next(unsigned ms) { plat::TestClock::Advance(ms + 1); }
  // Moves the test clock on an interval at a time until more than `count`
  // pictures have come. (The timer restarts an interval from the tick it
  // finished a picture at, which may already be after a move of the clock:
  // one move alone could be lost.)
  static bool NextPicture(Recording& input, size_t count, unsigned ms) {
    return WaitFor(
        [&] {
          if (input.Frames().size() > count) return true;
          Next(ms);
          return false;
        },
        20000);
  }

  QTemporaryDir dir;
};

TEST_F(SlideShowTest, TheFoldersBitmapsInNameOrderThenAgain) {
  SaveBmp("b.BMP", Qt::green);
  SaveBmp("a.bmp", Qt::red);
  ASSERT_TRUE(QDir(dir.path()).mkdir("x.bmp"));
  SaveBmp("c.png", Qt::blue);
  Recording input(&M(), dir.path().toStdString().c_str(), 0, nullptr);
  EXPECT_EQ(static_cast<unsigned>(input.GetVideoInputID()) + 2000u, input.GetTimerID());
  ASSERT_EQ(1, input.InitVideoInput());
  EXPECT_TRUE(input.IsRunning());
  EXPECT_EQ(1000u, input.GetFrameInterval());
  const auto list = input.GetFileList();
  ASSERT_EQ(2u, list.size());
  EXPECT_EQ(dir.path().toStdString() + "\\a.bmp", std::string(static_cast<LPCTSTR>(list[0])));
  EXPECT_EQ(dir.path().toStdString() + "\\b.BMP", std::string(static_cast<LPCTSTR>(list[1])));

  const QColor expected[] = {Qt::red, Qt::green, Qt::red, Qt::green};
  for (size_t n = 0; n < 3; ++n) ASSERT_TRUE(NextPicture(input, n, 1000)) << n;
  auto frames = input.Frames();
  for (size_t n = 0; n < frames.size() && n < 4; ++n) {
    ASSERT_EQ(static_cast<size_t>(kWidth * kHeight * 3), frames[n].size());
    EXPECT_EQ(expected[n], Centre(frames[n])) << n;
  }

  // Each showing reads the file again: a changed picture shows changed.
  SaveBmp("b.BMP", Qt::blue);
  const size_t saved = input.Frames().size();
  ASSERT_TRUE(WaitFor(
      [&] {
        frames = input.Frames();
        for (size_t n = saved; n < frames.size(); ++n)
          if (Centre(frames[n]) == QColor(Qt::blue)) return true;
        Next(1000);
        return false;
      },
      20000));

  EXPECT_EQ(1, input.DestroyVideoInput());
  EXPECT_FALSE(input.IsRunning());
  // A picture on its way when stopped may still come; after it, none.
  testing_support::PumpFor(Cinemon::CBitmapVideoInput::kTimerGranularity * 3);
  const size_t stopped = input.Frames().size();
  Next(1000);
  testing_support::PumpFor(Cinemon::CBitmapVideoInput::kTimerGranularity * 3);
  EXPECT_EQ(stopped, input.Frames().size()) << "stopped";
}

TEST_F(SlideShowTest, TheChatRoomsStillPictureInputLivesBesideIt) {
  const std::string red = SaveBmp("red.bmp", Qt::red);
  Recording show(&M(), dir.path().toStdString().c_str(), 0, nullptr);
  ::CBitmapVideoInput still(&M(), red.c_str(), nullptr);
  ASSERT_EQ(1, show.InitVideoInput());
  ASSERT_TRUE(still.InitVideoInput());
  ASSERT_TRUE(NextPicture(show, 0, 1000));
  EXPECT_EQ(QColor(Qt::red), Centre(show.Frames()[0]));
  EXPECT_EQ(0, std::memcmp(show.Frames()[0].data(), still.GetPicture().FrameBuffer(), kWidth * kHeight * 3))
      << "both fit the same picture alike";
  show.DestroyVideoInput();
  still.DestroyVideoInput();
}

TEST_F(SlideShowTest, AnEmptyOrMissingFolderStartsNothing) {
  ASSERT_TRUE(QDir(dir.path()).mkdir("only-folders"));
  ASSERT_TRUE(QDir(dir.path() + "/only-folders").mkdir("x.bmp"));
  const std::string folders[] = {dir.path().toStdString(), dir.path().toStdString() + "/only-folders",
                                 dir.path().toStdString() + "/missing"};
  for (const std::string& folder : folders) {
    Recording input(&M(), folder.c_str(), 0, nullptr);
    EXPECT_EQ(0, input.InitVideoInput()) << folder;
    EXPECT_FALSE(input.IsRunning()) << folder;
    EXPECT_TRUE(input.GetFileList().empty()) << folder;
  }
}

TEST_F(SlideShowTest, RatesIntervalsAndLists) {
  const std::string red = SaveBmp("red.bmp", Qt::red);
  const std::string green = SaveBmp("green.bmp", Qt::green);
  Recording input(&M(), dir.path().toStdString().c_str(), 0, nullptr);
  ASSERT_EQ(1, input.InitVideoInput());
  EXPECT_EQ(1, input.SetVideoInputFrame(5));
  EXPECT_EQ(200u, input.GetFrameInterval());
  // A rate of none changes nothing.
  EXPECT_EQ(1, input.SetVideoInputFrame(0));
  EXPECT_EQ(1, input.SetVideoInputFrame(-1));
  EXPECT_EQ(200u, input.GetFrameInterval());
  // Five pictures a second do come five times a second.
  for (size_t n = 0; n < 5; ++n) ASSERT_TRUE(NextPicture(input, n, 200)) << n;
  struct {
    double seconds;
    unsigned ms;
  } intervals[] = {{0.005, 0}, {0.01, 0}, {0.5, 500}, {2, 2000}, {1000, 1000000}, {5000, 1000000}};
  for (const auto& c : intervals) {
    EXPECT_TRUE(input.SetInterval(c.seconds));
    EXPECT_EQ(c.ms, input.GetFrameInterval()) << c.seconds;
  }

  // A list given instead: from its first picture, at the pictures-per-second pace.
  EXPECT_FALSE(input.SetFileList({}));
  ASSERT_TRUE(input.SetFileList({CString(green.c_str()), CString(red.c_str())}));
  EXPECT_EQ(200u, input.GetFrameInterval());
  const size_t before = input.Frames().size();
  ASSERT_TRUE(NextPicture(input, before, 200));
  EXPECT_EQ(QColor(Qt::green), Centre(input.Frames()[before]));

  // Stopped, the show stays stopped when the manager passes on a new rate.
  input.DestroyVideoInput();
  EXPECT_EQ(1, input.SetVideoInputFrame(10));
  EXPECT_TRUE(input.SetInterval(1));
  EXPECT_EQ(200u, input.GetFrameInterval());
  testing_support::PumpFor(Cinemon::CBitmapVideoInput::kTimerGranularity * 3);
  const size_t halted = input.Frames().size();
  Next(1000);
  testing_support::PumpFor(Cinemon::CBitmapVideoInput::kTimerGranularity * 3);
  EXPECT_EQ(halted, input.Frames().size());
  // The rate given meanwhile holds at the next start.
  ASSERT_EQ(1, input.InitVideoInput());
  EXPECT_EQ(100u, input.GetFrameInterval());
}

}  // namespace
