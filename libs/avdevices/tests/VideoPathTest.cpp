/*
 * Follows video frames through the manager: from InputVideoData past the pace gate, through
 * effects and mixing, to the encoder, the endpoints and the picture files. Test inputs and
 * processors join the manager when they are constructed and leave when they are destroyed, so
 * their scope decides when they take part. The probe gives access to the manager's local picture,
 * mixing base and frame number, which are compared with values worked out by hand. Most tests
 * register an endpoint first, because without a session frames are dropped.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "include/hostadd/IMContact.h"
#include "libs/avdevices/AVIOVideoCap.h"
#include "libs/avdevices/tests/ScratchRegistry.h"
#include "libs/avdevices/tests/VideoFixture.h"

using plat::media::CameraEntry;
using testing_support::PumpFor;
using testing_support::WaitFor;
using video_test::VideoEndpoint;

namespace {

class VideoPathTest : public video_test::VideoFixture {
 protected:
  // Hands one frame to the manager with the pace open.
  void Feed(std::vector<char>& frame, int len = kImage) {
    // A frame that is taken closes the gate, so it is raised for each one instead of waiting for
    // the manager's timer.
    CAVIODevManager::s_bVideoPace = 1;
    M().InputVideoData(1, frame.data(), len);
  }
  // Channel 0 is blue, 1 green and 2 red, and row 0 is the bottom row of the picture. Column 88,
  // row 72, red lies at (72 * 176 + 88) * 3 + 2 = 38,282.
  static uint8_t At(const char* frame, int col, int row, int channel) {
    return static_cast<uint8_t>(frame[(static_cast<size_t>(row) * kW + static_cast<size_t>(col)) * 3 +
                                      static_cast<size_t>(channel)]);
  }
};

// An input without a device behind it. Type 0 asks to be the primary and type 1 an overlay; the
// counters show whether the manager started or stopped it.
class TestInput : public IAVIOVideoInputBase {
 public:
  TestInput(CAVIODevManager* m, int type) : IAVIOVideoInputBase(m, type, nullptr) {}
  int InitVideoInput() override { return ++started, 1; }
  int DestroyVideoInput() override { return ++stopped, 1; }
  int SetVideoInputFrame(int) override { return 1; }
  // Fills the overlay frame: blue = column, green = row, red = column + row.
  void FillGradient() {
    char* p = GetVideoData();
    for (int row = 0; row < 144; ++row)
      for (int col = 0; col < 176; ++col) {
        char* px = p + (static_cast<size_t>(row) * 176 + static_cast<size_t>(col)) * 3;
        px[0] = static_cast<char>(col);
        px[1] = static_cast<char>(row);
        // The sum reaches 175 + 143 = 318, which does not fit a byte, so the far corner holds 318
        // - 256 = 62.
        px[2] = static_cast<char>((col + row) & 0xFF);
      }
  }
  void Fill(uint8_t b, uint8_t g, uint8_t r) {
    char* p = GetVideoData();
    for (int i = 0; i < 176 * 144; ++i) {
      p[3 * i] = static_cast<char>(b);
      p[3 * i + 1] = static_cast<char>(g);
      p[3 * i + 2] = static_cast<char>(r);
    }
  }
  int started = 0, stopped = 0;
};

// Keeps the size and returns 1, so its output replaces the frame.
class Invert : public IAVIOVideoProcessorBase {
 public:
  explicit Invert(CAVIODevManager* m) : IAVIOVideoProcessorBase(m, 0) {}
  int ProcessPixels(RGBX* src, CSize, RGBX* dst, CSize size) override {
    for (int i = 0; i < size.cx * size.cy; ++i) {
      dst[i].red = static_cast<BYTE>(255 - src[i].red);
      dst[i].green = static_cast<BYTE>(255 - src[i].green);
      dst[i].blue = static_cast<BYTE>(255 - src[i].blue);
    }
    return 1;
  }
};

// Asks for half the size, 88 x 72 for a 176 x 144 frame. The manager must leave such an effect
// out, and calls staying at 0 proves that the pixels were never offered to it.
class Shrink : public IAVIOVideoProcessorBase {
 public:
  explicit Shrink(CAVIODevManager* m) : IAVIOVideoProcessorBase(m, 0) {}
  CSize CalcDestSize(CSize in) override { return CSize(in.cx / 2, in.cy / 2); }
  int ProcessPixels(RGBX*, CSize, RGBX* dst, CSize size) override {
    for (int i = 0; i < size.cx * size.cy; ++i) dst[i] = RGBX{};
    ++calls;
    return 1;
  }
  int calls = 0;
};

class Refuse : public IAVIOVideoProcessorBase {
 public:
  explicit Refuse(CAVIODevManager* m) : IAVIOVideoProcessorBase(m, 0) {}
  // Blackens the output before refusing, so a manager that used the output in spite of the 0 would
  // show a black picture.
  int ProcessPixels(RGBX*, CSize, RGBX* dst, CSize size) override {
    for (int i = 0; i < size.cx * size.cy; ++i) dst[i] = RGBX{};
    return 0;
  }
};

// The drop comes before anything is used up: no frame is counted, no notice is posted, and the
// gate stays open for the next frame.
TEST_F(VideoPathTest, WithoutASessionCameraFramesAreDropped) {
  M().SetLocalVideoRcvWnd(main.GetSafeHwnd());
  std::vector<char> frame = Pattern(1);
  Feed(frame);
  Settle();
  EXPECT_EQ(M().GetFrameCount(), 0u);
  EXPECT_EQ(main.videos, 0);
  EXPECT_EQ(CAVIODevManager::s_bVideoPace.load(), 1);
}

// A session without endpoints still encodes, so the frame number moves to 3 while the byte total
// stays 0. The local window gets no notice in this state either.
TEST_F(VideoPathTest, WithoutAnEndpointFramesAreEncodedButNotSentAndNumbered) {
  ASSERT_EQ(P().StartSession(0), 1);
  M().SetLocalVideoRcvWnd(main.GetSafeHwnd());
  std::vector<char> frame = Pattern(1);
  for (int i = 0; i < 3; ++i) Feed(frame);
  Settle();
  EXPECT_EQ(M().GetFrameCount(), 3u);
  EXPECT_EQ(P().VideoFrameNo(), 3);
  EXPECT_EQ(M().GetDataSend(), 0u);
  EXPECT_EQ(main.videos, 0);
}

TEST_F(VideoPathTest, EveryEndpointGetsTheEncodedFrameAndTheLocalWindowOneNoticeEach) {
  VideoEndpoint a(1), b(2);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().RegisterAVIOCustom(2, &b, 9, 0, 1);
  M().SetLocalVideoRcvWnd(main.GetSafeHwnd());
  for (unsigned i = 0; i < 4; ++i) {
    std::vector<char> frame = Pattern(i);
    Feed(frame);
    // The closed gate is what makes the second call below a no-op. Eight frames are offered in the
    // loop and four are taken.
    EXPECT_EQ(CAVIODevManager::s_bVideoPace.load(), 0);
    // Between two paces a frame is not used.
    M().InputVideoData(1, frame.data(), kImage);
  }
  Settle();
  const auto fa = a.Frames(), fb = b.Frames();
  ASSERT_EQ(fa.size(), 4u);
  ASSERT_EQ(fb.size(), 4u);
  unsigned total = 0;
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(fa[i].no, i);
    EXPECT_EQ(fa[i].bytes, fb[i].bytes);
    EXPECT_FALSE(fa[i].bytes.empty());
    // Counted twice because the same bytes go to two endpoints, and the manager's total adds up
    // what each one reports as sent.
    total += 2 * static_cast<unsigned>(fa[i].bytes.size());
  }
  EXPECT_EQ(fa[0].key, 1);
  EXPECT_EQ(M().GetDataSend(), total);
  EXPECT_EQ(main.videos, 4);
  EXPECT_EQ(M().GetFrameCount(), 4u);

  // A frame of another length is dropped whole and keeps the pace open.
  std::vector<char> frame = Pattern(9);
  // One byte short, one pixel too long, and a single byte. The buffer has room for the longest of
  // them, so the stated length is always backed by memory.
  for (int len : {kImage - 1, kImage + 3, 1}) {
    std::vector<char> odd(static_cast<size_t>(kImage + 3), 1);
    Feed(odd, len);
  }
  EXPECT_EQ(M().GetFrameCount(), 4u);
  EXPECT_EQ(CAVIODevManager::s_bVideoPace.load(), 1);

  // Sending off: the frame is counted, nothing encoded or numbered.
  M().VideoSend(0);
  Feed(frame);
  // Counting happens before the send switch is looked at, so this frame is counted while the frame
  // number stays at 4.
  EXPECT_EQ(M().GetFrameCount(), 5u);
  EXPECT_EQ(a.Count(), 4u);
  EXPECT_EQ(P().VideoFrameNo(), 4);
  M().VideoSend(1);
  // Encoding disabled: nothing sent, no number used.
  M().Enable(0);
  Feed(frame);
  EXPECT_EQ(a.Count(), 4u);
  EXPECT_EQ(P().VideoFrameNo(), 4);
  M().Enable(1);
  M().unRegisterAVIOCustom(2);
  M().unRegisterAVIOCustom(1);
}

// Raises the pace while the frame is being worked on, as the manager's pace
// timer may do on its own thread during an encode.
class RaisePace : public IAVIOVideoProcessorBase {
 public:
  explicit RaisePace(CAVIODevManager* m) : IAVIOVideoProcessorBase(m, 0) {}
  // Returning 0 leaves the frame as it was, so the raised gate is the only effect of this
  // processor.
  int ProcessPixels(RGBX*, CSize, RGBX*, CSize) override {
    CAVIODevManager::s_bVideoPace = 1;
    return 0;
  }
};

// The manager has to close the gate before it works on a frame. If it closed it afterwards, a
// raise that came during the work would be wiped out and the next camera frame lost.
TEST_F(VideoPathTest, APaceRaisedDuringTheEncodeIsKeptForTheNextFrame) {
  VideoEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  RaisePace raise(&M());
  // A nonzero id shows that the processor was accepted; otherwise it would not run and nothing
  // would raise the gate.
  ASSERT_NE(raise.GetVideoProcessorID(), 0);
  std::vector<char> frame = Pattern(1);
  Feed(frame);
  EXPECT_EQ(CAVIODevManager::s_bVideoPace.load(), 1);
  // The next camera frame is taken on that raise.
  M().InputVideoData(1, frame.data(), kImage);
  EXPECT_EQ(M().GetFrameCount(), 2u);
  Settle();
  EXPECT_EQ(a.Count(), 2u);
  M().unRegisterAVIOCustom(1);
}

// The overlay is shrunk to 88 x 72 by averaging blocks of source pixels, then copied into one
// corner of the local picture. Combine is called directly, so the result depends only on the
// gradient, the factor and the position.
TEST_F(VideoPathTest, CombineAveragesBlocksIntoTheInsetAtItsPosition) {
  VideoEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().SetVideoInputMode(1);
  CAVIODevManager::s_bVideoPace = 0;
  TestInput overlay(&M(), 1);
  ASSERT_NE(overlay.GetVideoInputID(), 0);
  ASSERT_EQ(M().FindRegisterVideoInputBase(static_cast<unsigned long>(overlay.GetVideoInputID())), 1);
  overlay.FillGradient();
  overlay.SetVideoInputFactor(1.5);  // out of range: a half
  overlay.SetVideoInputPos(9);       // unknown: bottom left

  struct Pixel {
    int col, row;
    uint8_t b, g, r;
  };
  // Column k averages source columns 0..2 for k = 0, then 2k+1..2k+2; rows
  // likewise. Worked by hand from the gradient.
  const Pixel inset[] = {
      {0, 0, 1, 1, 2},        // cols 0-2, rows 0-2: blue 3*3/3, red (0..4 sums 18)/9
      {1, 1, 3, 3, 7},        // cols 3-4, rows 3-4: 14/4, 14/4, (6+7+7+8)/4
      {1, 0, 3, 1, 4},        // cols 3-4, rows 0-2: 21/6, 6/6, (3+4+4+5+5+6)/6 = 27/6
      {87, 71, 175, 143, 62}, // the last source column and row alone: (175+143) & 0xFF
  };
  // The fill value 0x40 marks pixels that Combine did not write; none of the expected inset values
  // equals it.
  std::memset(P().LocalVideo(), 0x40, kImage);
  P().Combine();
  // The averages are cut, not rounded: 14 / 4 = 3.5 gives 3, and 27 / 6 = 4.5 gives 4.
  for (const Pixel& p : inset) {
    EXPECT_EQ(At(P().LocalVideo(), p.col, p.row, 0), p.b) << p.col << "," << p.row;
    EXPECT_EQ(At(P().LocalVideo(), p.col, p.row, 1), p.g) << p.col << "," << p.row;
    EXPECT_EQ(At(P().LocalVideo(), p.col, p.row, 2), p.r) << p.col << "," << p.row;
  }
  // Outside the 88 x 72 inset the picture is untouched.
  EXPECT_EQ(At(P().LocalVideo(), 88, 0, 0), 0x40);
  EXPECT_EQ(At(P().LocalVideo(), 0, 72, 0), 0x40);

  // The default position: bottom right, from column 88.
  overlay.SetVideoInputPos(3);
  overlay.SetVideoInputFactor(0.5);
  std::memset(P().LocalVideo(), 0x40, kImage);
  P().Combine();
  // Red 2 is the value of inset pixel 0,0, so finding it at column 88 shows where the inset
  // begins. The two checks after it look just left of the inset and just above it.
  EXPECT_EQ(At(P().LocalVideo(), 88, 0, 2), 2);
  EXPECT_EQ(At(P().LocalVideo(), 87, 0, 2), 0x40);
  EXPECT_EQ(At(P().LocalVideo(), 88, 72, 2), 0x40);
  // Top left: from row 72.
  overlay.SetVideoInputPos(0);
  std::memset(P().LocalVideo(), 0x40, kImage);
  P().Combine();
  EXPECT_EQ(At(P().LocalVideo(), 0, 72, 2), 2);
  EXPECT_EQ(At(P().LocalVideo(), 0, 71, 2), 0x40);
  M().unRegisterAVIOCustom(1);
}

// Overlap decides pixel by pixel: a pixel equal to the mask colour keeps the local picture, any
// other replaces it. Transparent blends the two pictures by alpha, from 0 for the local one to 256
// for the overlay.
TEST_F(VideoPathTest, OverlapAndTransparencyFollowMaskAndAlpha) {
  VideoEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().SetVideoInputMode(2);
  CAVIODevManager::s_bVideoPace = 0;
  TestInput overlay(&M(), 1);
  ASSERT_EQ(M().FindRegisterVideoInputBase(static_cast<unsigned long>(overlay.GetVideoInputID())), 1);
  // Black pixels stay transparent under the black mask; blue ones do under
  // a blue mask (the value is red * 65536 + green * 256 + blue).
  struct OverlapCase {
    unsigned mask;
    uint8_t b, g, r;
    bool replaces;
  } const overlaps[] = {
      {0x000000, 0, 0, 0, false},
      {0x000000, 10, 20, 30, true},
      {0x0000FF, 0xFF, 0, 0, false},
      {0x0000FF, 0, 0, 0xFF, true},
      {0xFF0000, 0, 0, 0xFF, false},
  };
  // The picture is filled again in each pass, so a replaced pixel cannot leak into the next case.
  // Red under a blue mask must replace, which would fail if red and blue were swapped in the mask.
  for (const OverlapCase& c : overlaps) {
    overlay.SetVideoInputMaskColor(c.mask);
    overlay.Fill(c.b, c.g, c.r);
    std::memset(P().LocalVideo(), 0x40, kImage);
    P().Overlap();
    EXPECT_EQ(At(P().LocalVideo(), 5, 5, 0), c.replaces ? c.b : 0x40) << c.mask;
    EXPECT_EQ(At(P().LocalVideo(), 5, 5, 2), c.replaces ? c.r : 0x40) << c.mask;
  }
  struct AlphaCase {
    int alpha;
    uint8_t in, local, expected;
  } const alphas[] = {
      {256, 200, 100, 200}, {0, 200, 100, 100}, {100, 200, 100, 139}, {100, 0, 255, 155},
  };
  // The expected values fit (in * alpha + local * (256 - alpha)) / 256, cut to a whole number. For
  // alpha 100, 200 over 100 gives (20,000 + 15,600) / 256 = 139, and 0 over 255 gives 39,780 / 256
  // = 155.
  for (const AlphaCase& c : alphas) {
    overlay.SetVideoInputAlpha(c.alpha);
    overlay.Fill(c.in, c.in, c.in);
    std::memset(P().LocalVideo(), c.local, kImage);
    P().Transparent();
    EXPECT_EQ(At(P().LocalVideo(), 3, 7, 1), c.expected) << c.alpha << " " << int(c.in);
  }
  M().unRegisterAVIOCustom(1);
}

// While the mixer runs, a primary frame is only stored as the base and the mixer does the
// encoding. The overlay at alpha 256 covers the base fully, so the mixed picture must be pure red
// with nothing of the pattern left.
TEST_F(VideoPathTest, TheMixerEncodesTheMixedPrimaryFrame) {
  plat::media::SetCameraTable({});
  VideoEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  M().SetVideoInputMode(3);
  TestInput overlay(&M(), 1);
  overlay.SetVideoInputAlpha(256);
  overlay.Fill(0, 0, 255);
  ASSERT_TRUE(WaitFor([&] { return P().VideoMixer(); }));
  // The primary's frame goes to the mixing base, not to the encoder.
  std::vector<char> frame = Pattern(1);
  CAVIODevManager::s_bVideoPace = 0;
  M().InputVideoData(1, frame.data(), kImage);
  EXPECT_EQ(std::memcmp(P().MixBase(), frame.data(), kImage), 0);
  CAVIODevManager::s_bVideoPace = 1;
  // The encoded frame comes from the mixer's own run and not from the call above, so the test has
  // to wait for it.
  ASSERT_TRUE(WaitFor([&] { return a.Count() >= 1; }));
  EXPECT_EQ(At(P().LocalVideo(), 10, 10, 2), 255);
  EXPECT_EQ(At(P().LocalVideo(), 10, 10, 0), 0);
  // Fewer than two inputs: the mixer stops.
  M().unRegisterVideoInputBase(static_cast<unsigned long>(overlay.GetVideoInputID()));
  EXPECT_FALSE(P().VideoMixer());
  M().unRegisterAVIOCustom(1);
}

// In replace mode a single primary input takes the camera's place. The camera is stopped but kept,
// so it can come back when the replacement goes.
TEST_F(VideoPathTest, APrimaryInputReplacesTheCameraAndASecondIsRefused) {
  plat::media::SetCameraTable({{0, CameraEntry::Kind::kPattern, "Cam"}});
  VideoEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 1, 1);
  // No VIDEOTYPE is set here, so this also shows that the Dx camera is the default.
  auto* camera = dynamic_cast<CAVIOVideoCapDx*>(P().Camera());
  ASSERT_NE(camera, nullptr);
  ASSERT_TRUE(camera->IsRunning());
  {
    TestInput first(&M(), 0);
    EXPECT_EQ(P().Primary(), &first);
    EXPECT_FALSE(camera->IsRunning());  // paused
    TestInput second(&M(), 0);
    // A lookup result of 0 means the input was turned away at construction. The checks after it
    // make sure the refusal neither replaced nor stopped the first input.
    EXPECT_EQ(M().FindRegisterVideoInputBase(static_cast<unsigned long>(second.GetVideoInputID())), 0);
    EXPECT_EQ(P().Primary(), &first);
    EXPECT_EQ(first.stopped, 0);
    TestInput overlay(&M(), 1);  // replace mode takes no overlay
    EXPECT_EQ(M().FindRegisterVideoInputBase(static_cast<unsigned long>(overlay.GetVideoInputID())), 0);
  }
  // The replacement left: the camera runs again.
  EXPECT_EQ(P().Primary(), camera);
  EXPECT_TRUE(camera->IsRunning());
  M().unRegisterAVIOCustom(1);
}

// Refuse is tried alone first, then all three effects together. The picture must come out purely
// inverted: Shrink is skipped for its size, and the black output of Refuse is thrown away.
TEST_F(VideoPathTest, EffectsChangeTheFrameUnlessTheyResizeOrRefuse) {
  VideoEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  std::vector<char> frame = Pattern(3);
  {
    Refuse refuse(&M());
    Feed(frame);
    EXPECT_EQ(std::memcmp(P().LocalVideo(), frame.data(), kImage), 0);
  }
  const auto plain = a.Frames().back().bytes;
  Invert invert(&M());
  Shrink shrink(&M());
  Refuse refuse(&M());
  Feed(frame);
  EXPECT_EQ(shrink.calls, 0);
  // Samples all three channels of the first pixel, one byte further in, and the last byte, so an
  // effect that stops early is noticed.
  for (int i : {0, 1, 2, 500, kImage - 1})
    EXPECT_EQ(static_cast<uint8_t>(P().LocalVideo()[i]), static_cast<uint8_t>(255 - static_cast<uint8_t>(frame[static_cast<size_t>(i)])));
  EXPECT_NE(a.Frames().back().bytes, plain);
  M().unRegisterAVIOCustom(1);
}

// The signed-in user of the snapshot folder.
class MyHost : public IMBase {
 public:
  void GetMyInfo(IMContact* out) override { out->number = 123456; }
};

// Reads four bytes, lowest first, as bitmap headers store them. The file size 76,086 is 0x12936
// and lies in the file as 36 29 01 00. The top byte is widened to unsigned before the shift, since
// a value of 128 or more would not fit a signed int.
uint32_t U32(const std::vector<unsigned char>& b, size_t at) {
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (static_cast<uint32_t>(b[at + 3]) << 24);
}

// A file that cannot be opened gives an empty vector, which the size check of the caller then
// reports.
std::vector<unsigned char> ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

TEST_F(VideoPathTest, SnapshotsAreBitmapFilesNamedByUserAndTime) {
  ScratchRegistry scratch;
  VideoEndpoint a(1);
  M().RegisterAVIOCustom(1, &a, 9, 0, 1);
  std::vector<char> frame = Pattern(5);
  Feed(frame);
  const std::string path = scratch.dir() + "/one.bmp";
  ASSERT_EQ(M().CaptureVideoToPicture(path.c_str()), 1);
  const auto bytes = ReadAll(path);
  // The 54 bytes are the 14 byte file header and the 40 byte info header.
  ASSERT_EQ(bytes.size(), static_cast<size_t>(kImage + 54));
  EXPECT_EQ(bytes[0], 'B');
  EXPECT_EQ(bytes[1], 'M');
  EXPECT_EQ(U32(bytes, 2), static_cast<uint32_t>(kImage + 54));
  EXPECT_EQ(U32(bytes, 6), 0u);
  EXPECT_EQ(U32(bytes, 10), 54u);
  EXPECT_EQ(U32(bytes, 14), 40u);
  EXPECT_EQ(U32(bytes, 18), 176u);
  EXPECT_EQ(U32(bytes, 22), 144u);
  EXPECT_EQ(bytes[26] | (bytes[27] << 8), 1);
  EXPECT_EQ(bytes[28] | (bytes[29] << 8), 24);
  EXPECT_EQ(U32(bytes, 34), static_cast<uint32_t>(kImage));
  // The pixels can be compared in one piece: a row is 176 * 3 = 528 bytes, a multiple of 4, so the
  // format adds no padding, and a positive height means bottom row first, as in the frame.
  EXPECT_EQ(std::memcmp(bytes.data() + 54, frame.data(), kImage), 0);
  // The missing folder is not created for the caller; the capture fails with 0.
  EXPECT_EQ(M().CaptureVideoToPicture((scratch.dir() + "/missing/x.bmp").c_str()), 0);

  MyHost me;
  IMBase::SetIMInstance(&me);
  // 2026-03-04 05:06:07 local time.
  std::tm when{};
  // tm_year counts from 1900 and tm_mon from 0, so 126 and 2 mean March 2026. With tm_isdst at -1,
  // mktime works out summer time itself.
  when.tm_year = 126;
  when.tm_mon = 2;
  when.tm_mday = 4;
  when.tm_hour = 5;
  when.tm_min = 6;
  when.tm_sec = 7;
  when.tm_isdst = -1;
  plat::TestClock::Install(0, std::mktime(&when));
  EXPECT_EQ(M().CaptureLocalVideoToPicture(scratch.dir().c_str()), 1);
  // The name is month, day, hour, minute and second without the year. The folder 123456 comes from
  // the user's number and is made by the call, inside a folder that must already exist.
  EXPECT_TRUE(std::filesystem::is_regular_file(scratch.dir() + "/123456/0304050607.bmp"));
  // A file is no folder.
  EXPECT_EQ(M().CaptureLocalVideoToPicture(path.c_str()), 0);
  EXPECT_EQ(M().CaptureLocalVideoToPicture((scratch.dir() + "/absent").c_str()), 0);
  // The instance pointer refers to a local object, so it is cleared before that goes out of scope.
  // The remote pictures below do not need it, as their folder comes from the endpoint id.
  IMBase::SetIMInstance(nullptr);
  // Each endpoint's picture goes to a folder named by its id.
  EXPECT_EQ(M().CaptureRemoteVideoToPicture(scratch.dir().c_str()), 1);
  EXPECT_TRUE(std::filesystem::is_regular_file(scratch.dir() + "/1/0304050607.bmp"));
  M().unRegisterAVIOCustom(1);
}

}  // namespace
