/*
 * Drives CVideoCaptureDx against a made-up camera table, so no real camera is needed. The fixture
 * installs the table, then a capture object goes through SetDataCallback, SetFormat, Start and
 * Stop while its frames land in a Frames record through the static Take. The test thread polls the
 * atomic count in that record and reads the plain fields under its lock once capture has stopped.
 */
#include "avengine/devices/VideoCaptureDx.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <mutex>
#include <vector>

#include "platform/media/Camera.h"
#include "platform/media/CameraPattern.h"
#include "testing/common/WaitFor.h"

namespace mevo {
namespace {

using plat::media::CameraEntry;
using testing_support::WaitFor;

// At the default depth one frame is 320 * 3 * 240 = 230400 bytes. A row of 960 bytes is already a
// multiple of four, so no padding is added.
CodecFormatSide Qvga(uint16_t bits = 24) {
  CodecFormatSide f{};
  f.width = 320;
  f.height = 240;
  f.bitsPerSample = bits;
  return f;
}

struct Frames {
  std::mutex lock;
  std::atomic<int> count{0};
  std::atomic<bool> closed{false};
  std::atomic<bool> lateCall{false};
  std::vector<char> last;
  std::vector<int> lengths;
  int kind = 0, reserved = -1;
  static int Take(const char* data, int length, void* user, int kind, int res) {
    auto* self = static_cast<Frames*>(user);
    // The test sets closed after Stop has returned, so a call that finds it set came too late.
    // This check comes before the lock, so a late call is noted even while the test holds the
    // lock.
    if (self->closed) self->lateCall = true;
    std::lock_guard<std::mutex> hold(self->lock);
    self->last.assign(data, data + length);
    self->lengths.push_back(length);
    self->kind = kind;
    self->reserved = res;
    ++self->count;
    return 0;
  }
};

class VideoCaptureDxTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Test Pattern"}}); }
  void TearDown() override { plat::media::ForgetCameraTable(); }
};

TEST_F(VideoCaptureDxTest, PatternCameraDeliversWholeFramesUntilStop) {
  Frames frames;
  // Declared after frames and so destroyed before it: the callback's user pointer must outlive the
  // capture.
  CVideoCaptureDx capture;
  capture.SetDataCallback(&Frames::Take, &frames);
  const CodecFormatSide f = Qvga();
  uint32_t size = 0;
  EXPECT_EQ(capture.GetSampleSize(0, &size), 1);
  ASSERT_EQ(capture.SetFormat(&f, nullptr), 0);
  ASSERT_EQ(capture.GetSampleSize(0, &size), 0);
  EXPECT_EQ(size, 230400u);

  CodecMediaType* type = nullptr;
  ASSERT_EQ(capture.GetMediaType(0, &type), 0);
  EXPECT_EQ(type->majorKind, 3);
  EXPECT_EQ(type->formatKind, 1);
  EXPECT_EQ(type->formatSize, 44u);
  // Little-endian bitmap header: size 40, width 0x140 = 320, height 240, 1 plane, 24 bits, no
  // compression, image size 0x038400 = 230400. The bytes not listed are zero.
  const uint8_t header[44] = {40, 0, 0, 0, 0x40, 1, 0, 0, 240, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0, 0, 0x84, 3, 0};
  EXPECT_EQ(std::memcmp(type->format, header, sizeof header), 0);

  ASSERT_EQ(capture.Start(nullptr), 0);
  EXPECT_EQ(capture.Start(nullptr), 0);  // runs once
  ASSERT_TRUE(WaitFor([&] { return frames.count >= 3; }));
  EXPECT_EQ(capture.Stop(), 0);
  frames.closed = true;
  const int atStop = frames.count;

  std::lock_guard<std::mutex> hold(frames.lock);
  for (int length : frames.lengths) EXPECT_EQ(length, 230400);
  EXPECT_EQ(frames.kind, 3);
  EXPECT_EQ(frames.reserved, 0);
  // The bars below the frame-number squares are the pattern's.
  std::vector<uint8_t> expected(230400);
  plat::media::DrawTestPattern(expected.data(), 320, 240, 0);
  ASSERT_EQ(frames.last.size(), expected.size());
  const size_t rowBytes = 320 * 3;
  // Compares the first 200 rows in memory. The last 40 are left out because the squares change
  // from frame to frame, while the expected picture is drawn just once.
  EXPECT_EQ(std::memcmp(frames.last.data(), expected.data(), rowBytes * 200), 0);
  EXPECT_FALSE(frames.lateCall);
  EXPECT_EQ(frames.count, atStop);
}

TEST_F(VideoCaptureDxTest, DeviceByteChoosesByListPosition) {
  // The ids 2 and 5 differ from the list positions 0 and 1 on purpose. Byte 2 is refused although
  // a camera has that id, which shows that the byte is a position.
  plat::media::SetCameraTable({{2, CameraEntry::Kind::kPattern, "Cam two"}, {5, CameraEntry::Kind::kPattern, "Cam five"}});
  struct Case {
    const char* what;
    bool hasByte;
    uint8_t device;
    int setFormat;
  };
  const Case cases[] = {
      {"null", false, 0, 0},   {"255", true, 255, 0},  {"first", true, 0, 0},
      {"second", true, 1, 0},  {"beyond", true, 2, 1}, {"no camera", true, 254, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Frames frames;
    CVideoCaptureDx capture;
    capture.SetDataCallback(&Frames::Take, &frames);
    const CodecFormatSide f = Qvga();
    ASSERT_EQ(capture.SetFormat(&f, c.hasByte ? &c.device : nullptr), c.setFormat);
    if (c.setFormat != 0) continue;
    ASSERT_EQ(capture.Start(nullptr), 0);
    if (c.hasByte && c.device == kNoCameraDevice) {
      // The condition never holds, so this is a plain pause that gives an unwanted frame time to
      // arrive.
      WaitFor([] { return false; }, 200);
      EXPECT_EQ(frames.count, 0);
    } else {
      EXPECT_TRUE(WaitFor([&] { return frames.count >= 1; }));
    }
    capture.Stop();
  }

  CVideoCaptureDx capture;
  AVDeviceListBlock* block = capture.EnumDevices();
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(block->count, 2);
  EXPECT_STREQ(block->names[0], "Cam two");
  EXPECT_STREQ(block->names[1], "Cam five");
  EXPECT_STREQ(block->names[2], "");
}

TEST_F(VideoCaptureDxTest, RefusesOtherDepthsAndAnswersFixedValues) {
  CVideoCaptureDx capture;
  EXPECT_STREQ(capture.GetName(), "CVideoCaptureDx");
  EXPECT_EQ(capture.ShowProperties(nullptr), 0);
  const CodecFormatSide f16 = Qvga(16);
  EXPECT_EQ(capture.SetFormat(&f16, nullptr), 1);
  EXPECT_EQ(capture.Reserved3(), -1);
  EXPECT_EQ(capture.Reserved10(0), 1);

  plat::media::SetCameraTable({});
  EXPECT_EQ(capture.EnumDevices(), nullptr);
  const CodecFormatSide f = Qvga();
  // The 24-bit format is accepted in the other tests, so here the empty camera table is what
  // causes the refusal.
  EXPECT_EQ(capture.SetFormat(&f, nullptr), 1);
}

}  // namespace
}  // namespace mevo
