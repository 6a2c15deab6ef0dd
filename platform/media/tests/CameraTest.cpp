#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/media/Camera.h"
#include "platform/media/tests/VideoTestSupport.h"
#include "testing/common/WaitFor.h"

namespace {

using plat::media::CameraEntry;
using plat::media::CameraInfo;
using plat::media::CameraRequest;
using plat::media::CameraResult;
using plat::media::CameraStream;
using plat::media::OpenCamera;
using testing_support::WaitFor;
using namespace video_test;

// Collects the frames a stream delivers.
struct Sink {
  std::mutex lock;
  std::vector<std::vector<uint8_t>> frames;
  std::atomic<int> count{0};

  static void Proc(void* context, const BYTE* data, DWORD length) {
    auto* self = static_cast<Sink*>(context);
    std::lock_guard<std::mutex> guard(self->lock);
    self->frames.emplace_back(data, data + length);
    self->count.fetch_add(1);
  }
  std::vector<uint8_t> Frame(size_t i) {
    std::lock_guard<std::mutex> guard(lock);
    return frames.at(i);
  }
};

class CameraTest : public ::testing::Test {
 protected:
  void TearDown() override {
    plat::media::ForgetCameraTable();
    unsetenv("TALVO_CAMERA");
  }
};

TEST_F(CameraTest, TableListsItsEntriesByIndex) {
  plat::media::SetCameraTable({{5, CameraEntry::Kind::kPattern, "Camera Five"},
                               {2, CameraEntry::Kind::kPattern, "Camera Two"},
                               {7, CameraEntry::Kind::kFailing, "Broken"}});
  const std::vector<CameraInfo> expected = {{2, "Camera Two"}, {5, "Camera Five"}, {7, "Broken"}};
  EXPECT_EQ(plat::media::ListCameras(), expected);

  Sink sink;
  std::unique_ptr<CameraStream> stream;
  const CameraRequest request{176, 144, 0};
  EXPECT_EQ(OpenCamera(7, request, &Sink::Proc, &sink, stream), CameraResult::kOpenFailed);
  EXPECT_EQ(stream, nullptr);
  EXPECT_EQ(OpenCamera(3, request, &Sink::Proc, &sink, stream), CameraResult::kNoCamera);
  EXPECT_EQ(OpenCamera(10, request, &Sink::Proc, &sink, stream), CameraResult::kNoCamera);
  EXPECT_EQ(OpenCamera(5, request, &Sink::Proc, &sink, stream), CameraResult::kOk);
  ASSERT_NE(stream, nullptr);
  stream->Close();
}

TEST_F(CameraTest, BadRequestsAreRefused) {
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "P"}});
  Sink sink;
  std::unique_ptr<CameraStream> stream;
  const struct {
    CameraRequest request;
    bool withProc;
  } cases[] = {
      {{0, 144, 0}, true},    {{176, 0, 0}, true},      {{-176, 144, 0}, true},
      {{4097, 144, 0}, true}, {{176, 4097, 0}, true},   {{176, 144, -1}, true},
      {{176, 144, 0}, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(OpenCamera(0, c.request, c.withProc ? &Sink::Proc : nullptr, &sink, stream),
              CameraResult::kBadRequest)
        << c.request.width << " x " << c.request.height << " frame time " << c.request.frameTime;
    EXPECT_EQ(stream, nullptr);
  }
}

TEST_F(CameraTest, SettingChoosesTheCameras) {
  const struct {
    const char* setting;
    std::vector<CameraInfo> expected;
  } cases[] = {
      {"none", {}},
      {"pattern", {{0, "Test Pattern"}}},
      {"no-such-choice", {}},
  };
  for (const auto& c : cases) {
    setenv("TALVO_CAMERA", c.setting, 1);
    plat::media::ForgetCameraTable();
    EXPECT_EQ(plat::media::ListCameras(), c.expected) << c.setting;
  }
  // Read once: a later change of the variable does not count until forgotten.
  setenv("TALVO_CAMERA", "pattern", 1);
  plat::media::ForgetCameraTable();
  ASSERT_EQ(plat::media::ListCameras().size(), 1u);
  setenv("TALVO_CAMERA", "none", 1);
  EXPECT_EQ(plat::media::ListCameras().size(), 1u);
  // With "none" nothing opens, not even index 0.
  plat::media::ForgetCameraTable();
  Sink sink;
  std::unique_ptr<CameraStream> stream;
  EXPECT_EQ(OpenCamera(0, {176, 144, 0}, &Sink::Proc, &sink, stream), CameraResult::kNoCamera);
}

TEST_F(CameraTest, V4l2ListHoldsOnlyCaptureDevicesInOrder) {
  // Whatever this machine has: indexes 0 to 9, ascending, each with a name.
  setenv("TALVO_CAMERA", "v4l2", 1);
  plat::media::ForgetCameraTable();
  const std::vector<CameraInfo> cameras = plat::media::ListCameras();
  // Without a capture device the loop below checks nothing: say so rather
  // than pass. (A v4l2loopback device gives it one where the module loads.)
  if (cameras.empty()) GTEST_SKIP() << "no V4L2 capture device at /dev/video0-9 on this machine";
  int last = -1;
  for (const CameraInfo& c : cameras) {
    EXPECT_GT(c.index, last);
    EXPECT_LE(c.index, 9);
    last = c.index;
  }
}

// Run by its own test with TALVO_CAMERA=none in the environment from the
// start; skipped elsewhere.
TEST(CameraAtStartTest, NoneMeansNoCamera) {
  const char* setting = std::getenv("TALVO_CAMERA");
  if (setting == nullptr || std::string(setting) != "none") GTEST_SKIP() << "needs TALVO_CAMERA=none";
  EXPECT_TRUE(plat::media::ListCameras().empty());
  Sink sink;
  std::unique_ptr<CameraStream> stream;
  EXPECT_EQ(OpenCamera(0, {176, 144, 0}, &Sink::Proc, &sink, stream), CameraResult::kNoCamera);
}

class PatternCameraTest : public CameraTest {
 protected:
  void SetUp() override {
    plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Pattern"}});
  }
};

TEST_F(PatternCameraTest, FramesAreBottomUpBarsWithTheirNumber) {
  constexpr int kW = 176, kH = 144;
  plat::ScopedTestClock clock(5000);
  Sink sink;
  std::unique_ptr<CameraStream> stream;
  ASSERT_EQ(OpenCamera(0, {kW, kH, 0}, &Sink::Proc, &sink, stream), CameraResult::kOk);
  for (int n = 0; n < 3; ++n) {
    plat::TestClock::Advance(40);
    ASSERT_TRUE(WaitFor([&] { return sink.count.load() == n + 1; }, 5000)) << n;
  }
  stream->Close();
  ASSERT_EQ(sink.count.load(), 3);
  for (int n = 0; n < 3; ++n) {
    const std::vector<uint8_t> f = sink.Frame(n);
    ASSERT_EQ(f.size(), 76032u);
    EXPECT_EQ(ReadSquares(f, kW, kH), n);
    EXPECT_EQ(BarError(f, kW, kH), 0);
  }
  // Bar 5 at half height, as bytes: blue, green, red.
  const std::vector<uint8_t> f = sink.Frame(0);
  const size_t at = (static_cast<size_t>(kH / 2) * kW + 11 * kW / 16) * 3;
  EXPECT_EQ(f[at], 0);
  EXPECT_EQ(f[at + 1], 0);
  EXPECT_EQ(f[at + 2], 255);
  // Memory row 0 is the picture's bottom: the first square of frame 0 is
  // black at the top, so the last memory row starts black and the first one
  // starts with the white bar.
  EXPECT_EQ(f[(kH - 1) * kW * 3], 0);
  EXPECT_EQ(f[0], 255);
  // Frame 1's last square is white, frame 2's second last.
  const std::vector<uint8_t> f1 = sink.Frame(1);
  EXPECT_EQ(f1[((kH - 1) * kW + 15 * 8) * 3], 255);
  EXPECT_EQ(f1[((kH - 1) * kW + 14 * 8) * 3], 0);
}

TEST_F(PatternCameraTest, FramesFollowTheTestClock) {
  const struct {
    LONGLONG frameTime;
    DWORD advance;
    int frames;
  } cases[] = {
      {0, 400, 10},          // 25 per second by default
      {1000000, 400, 4},     // 10 per second
      {333333, 1000, 30},    // about 30 per second
      {2000000, 199, 0},     // 5 per second: the first frame is 200 ms in
  };
  for (const auto& c : cases) {
    plat::ScopedTestClock clock(0xFFFFFF00);  // across the tick's wrap
    Sink sink;
    std::unique_ptr<CameraStream> stream;
    ASSERT_EQ(OpenCamera(0, {176, 144, c.frameTime}, &Sink::Proc, &sink, stream), CameraResult::kOk);
    testing_support::PumpFor(60);
    EXPECT_EQ(sink.count.load(), 0) << "a frame while the clock stands";
    plat::TestClock::Advance(c.advance);
    EXPECT_TRUE(WaitFor([&] { return sink.count.load() >= c.frames; }, 5000));
    testing_support::PumpFor(60);
    stream->Close();
    ASSERT_EQ(sink.count.load(), c.frames) << "frame time " << c.frameTime;
    for (int n = 0; n < c.frames; ++n) EXPECT_EQ(ReadSquares(sink.Frame(n), 176, 144), n);
  }
}

// A procedure that lingers a little in each frame and notes any call that
// comes after Close returned.
struct SlowSink {
  std::atomic<bool> closed{false};
  std::atomic<int> late{0};
  std::atomic<int> count{0};
  static void Proc(void* context, const BYTE*, DWORD) {
    auto* self = static_cast<SlowSink*>(context);
    if (self->closed.load()) self->late.fetch_add(1);
    self->count.fetch_add(1);
    std::this_thread::sleep_for(std::chrono::microseconds(300));
    if (self->closed.load()) self->late.fetch_add(1);
  }
};

TEST_F(PatternCameraTest, NoFrameAfterCloseReturns) {
  for (int round = 0; round < 20; ++round) {
    SlowSink sink;
    std::unique_ptr<CameraStream> stream;
    // 1,000 frames per second of the real clock.
    ASSERT_EQ(OpenCamera(0, {160, 120, 10000}, &SlowSink::Proc, &sink, stream), CameraResult::kOk);
    ASSERT_TRUE(WaitFor([&] { return sink.count.load() >= 3 + round % 4; }, 5000));
    stream->Close();
    sink.closed = true;
    const int after = sink.count.load();
    testing_support::PumpFor(10);
    EXPECT_EQ(sink.count.load(), after);
    EXPECT_EQ(sink.late.load(), 0);
    stream->Close();  // a second Close does nothing
    stream.reset();
  }
}

// A stream the procedure itself closes and destroys: the capture thread ends
// without waiting for itself.
struct SelfClosing {
  std::unique_ptr<CameraStream> stream;
  std::atomic<int> count{0};
  std::atomic<bool> done{false};
  static void Proc(void* context, const BYTE*, DWORD) {
    auto* self = static_cast<SelfClosing*>(context);
    if (self->count.fetch_add(1) == 1) {
      self->stream.reset();
      self->done = true;
    }
  }
};

TEST_F(PatternCameraTest, ProcedureMayDestroyItsStream) {
  plat::ScopedTestClock clock;
  SelfClosing sink;
  std::unique_ptr<CameraStream> stream;
  ASSERT_EQ(OpenCamera(0, {160, 120, 100000}, &SelfClosing::Proc, &sink, stream), CameraResult::kOk);
  sink.stream = std::move(stream);
  plat::TestClock::Advance(100);  // ten frames due; the second one ends the stream
  ASSERT_TRUE(WaitFor([&] { return sink.done.load(); }, 5000));
  testing_support::PumpFor(30);
  EXPECT_EQ(sink.count.load(), 2);
}

}  // namespace
