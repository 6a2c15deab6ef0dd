/*
 * Tests a scanner that walks GIF data block by block, and a picture control from loading through
 * placing to timed drawing. Small builders put the GIFs together in memory, so the colours, places
 * and delays are known beforehand. Load hands such bytes to the control in a global memory block,
 * and the tests then read its frames, its back buffer or a rendered shot of its window. Disposals
 * are checked by stepping the drawing by hand. Playing, stopping and destroying use the real
 * thread, and there the tests poll with a time limit for a colour to appear.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "client/chatui/controls/GifFrame.h"
#include "client/chatui/controls/PictureEx.h"
#include "platform/core/GlobalMemory.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

// Plays the drawing thread's steps one at a time, without the thread.
struct CPictureExStepper {
  // Holds a reference, so the control must outlive the stepper. Load a picture with frames first
  // and do not start the animation: Step and Render index the frames and would otherwise work on
  // the same state as the running thread.
  explicit CPictureExStepper(CPictureEx& c) : control(c) {}
  // One pass of the drawing loop over the current frame, without its wait.
  void Step() {
    auto& a = *control.m_shared;
    const GifFrame& frame = a.frames[a.current];
    // The area has to be saved before RenderFrame paints over it, or there would be nothing older
    // to give back. Only disposal 3 needs the copy.
    if (frame.disposal == 3) a.SaveArea(frame);
    a.RenderFrame(frame);
    // The disposal belongs to the frame just drawn, so it is done before Advance makes another one
    // current.
    a.ApplyDisposal(frame);
    a.Advance();
  }
  // Draws the current frame but neither disposes of it nor advances, so a test can look at a
  // picture that the next Step would already have removed. That Step draws the same frame once
  // more.
  void Render() {
    auto& a = *control.m_shared;
    a.RenderFrame(a.frames[a.current]);
  }
  UINT Current() const { return control.m_shared->current; }
  CPictureEx& control;
};

namespace {

using Bytes = std::vector<uint8_t>;

// GIF numbers are 16 bits with the low byte first: 300 becomes 0x2C, 0x01. Higher bits are lost,
// so values must stay within 65535.
void Put16(Bytes& b, unsigned v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>(v >> 8));
}

// Image data of 2-bit pixels, each code 3 bits wide: a clear code before
// every pixel keeps the table from growing, so the codes stay 3 bits.
Bytes Lzw(const std::vector<uint8_t>& pixels) {
  std::vector<unsigned> codes;
  for (uint8_t p : pixels) {
    // With a minimum code size of 2 the pixels are codes 0 to 3, 4 is the clear code and 5 the end
    // code. A pixel value above 3 would be read as one of these.
    codes.push_back(4);
    codes.push_back(p);
  }
  codes.push_back(5);
  Bytes packed;
  unsigned bits = 0, count = 0;
  for (unsigned c : codes) {
    // Codes fill each byte from its lowest bit. One pixel of colour 1 gives the codes 4, 1, 5,
    // that is 4 + (1 << 3) + (5 << 6) = 0x14C, packed as 0x4C, 0x01.
    bits |= c << count;
    count += 3;
    while (count >= 8) {
      packed.push_back(static_cast<uint8_t>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  // Fewer than 8 bits can be left here. They go out as a last byte with zeros above them.
  if (count) packed.push_back(static_cast<uint8_t>(bits & 0xFF));
  Bytes out{2};  // minimum code size
  // A sub-block's length is a single byte, so longer data is split: 400 pixels make 2403 bits or
  // 301 bytes, stored as 255 and 46. The zero after the last one ends the data.
  for (size_t i = 0; i < packed.size(); i += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - i);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<long>(i), packed.begin() + static_cast<long>(i + n));
  }
  out.push_back(0);
  return out;
}

// Colours of the global table: white, red, green, blue.
const QRgb kTable[4] = {qRgb(255, 255, 255), qRgb(255, 0, 0), qRgb(0, 255, 0), qRgb(0, 0, 255)};

// Signature, screen size and colour table, 13 + 4 * 3 = 25 bytes in all. A block appended to it
// therefore starts at offset 25.
Bytes Header(unsigned w, unsigned h) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  Put16(b, w);
  Put16(b, h);
  // The top bit announces the table, and the low three bits hold n for 2^(n + 1) entries: 1 gives
  // 4.
  b.push_back(0x81);  // global table of 4 colours
  b.push_back(0);
  b.push_back(0);
  for (QRgb c : kTable) {
    b.push_back(static_cast<uint8_t>(qRed(c)));
    b.push_back(static_cast<uint8_t>(qGreen(c)));
    b.push_back(static_cast<uint8_t>(qBlue(c)));
  }
  return b;
}

// The delay counts hundredths of a second. The disposal sits in bits 2 to 4 of the flags, so 3
// becomes 0x0C; the transparency bit stays 0, which makes every pixel of the image opaque.
Bytes Control(unsigned delay, unsigned disposal) {
  Bytes b{0x21, 0xF9, 0x04, static_cast<uint8_t>(disposal << 2)};
  Put16(b, delay);
  b.push_back(0);
  b.push_back(0);
  return b;
}

// An image block of one colour.
Bytes Image(unsigned left, unsigned top, unsigned w, unsigned h, uint8_t colour) {
  Bytes b{0x2C};
  Put16(b, left);
  Put16(b, top);
  Put16(b, w);
  Put16(b, h);
  // No local table and no interlacing: the pixels index kTable and run from top to bottom.
  b.push_back(0);
  Bytes data = Lzw(std::vector<uint8_t>(w * h, colour));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// Takes 1 to 255 characters, as they go into one sub-block. An empty text would give two zero
// bytes, which is why the empty comment among the block lengths is spelled out by hand.
Bytes Comment(const std::string& text) {
  Bytes b{0x21, 0xFE, static_cast<uint8_t>(text.size())};
  for (char c : text) b.push_back(static_cast<uint8_t>(c));
  b.push_back(0);
  return b;
}

// The looping extension: an 11-byte name, then a sub-block of 3 bytes whose count of 0 means to
// repeat without end. With the closing zero that is 19 bytes.
Bytes Application() {
  Bytes b{0x21, 0xFF, 0x0B, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 0x03, 0x01, 0x00, 0x00, 0x00};
  return b;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

// Three frames of 20 x 10 on a 40 x 30 screen.
Bytes ThreeFrames() {
  // The three areas do not overlap, so one pixel inside each tells whether that frame is on the
  // buffer: (5, 5), (30, 15) and (15, 25). Delays and disposals differ too, so a mix-up between
  // frames shows.
  return Cat({Header(40, 30), Application(), Control(10, 1), Image(0, 0, 20, 10, 1), Control(50, 2),
              Image(20, 10, 20, 10, 2), Control(3, 3), Image(10, 20, 20, 10, 3), {0x3B}});
}

// Needs at least one byte. The block is freed as soon as the control has read it, so whatever a
// test looks at afterwards has to come from the control's own data.
bool Load(CPictureEx& control, const Bytes& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, bytes.size());
  std::memcpy(GlobalLock(block), bytes.data(), bytes.size());
  GlobalUnlock(block);
  const bool ok = control.LoadPictureData(block, static_cast<DWORD>(bytes.size()));
  GlobalFree(block);
  return ok;
}

// Compares without the alpha byte, since image formats differ in what they keep there. An image
// without pixels also counts as true, so check its size first where that matters.
bool AllOf(const QImage& image, QRgb colour) {
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x)
      if ((image.pixel(x, y) & 0xFFFFFF) != (colour & 0xFFFFFF)) return false;
  return true;
}

// Gives each test a fresh 80 x 80 control in a visible-style child window of a host. The child is
// destroyed before its parent, and the members are declared in the order that keeps this true for
// the objects as well.
class PictureExTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(host_.CreateEx(0, nullptr, "host", WS_OVERLAPPED, CRect(0, 0, 200, 200), nullptr, 0));
    ASSERT_TRUE(control_.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 80), &host_, 10011));
  }
  void TearDown() override {
    control_.DestroyWindow();
    host_.DestroyWindow();
  }
  CWnd host_;
  CPictureEx control_{1};
};

// A length covers the whole block with its closing zero, and 0 means that no length can be told,
// because the kind is unknown or the data ends too early. A caller walking the blocks must stop at
// 0, or it would stay where it is.
TEST(GifScannerTest, BlockLengthsFollowTheTable) {
  const Bytes header = Header(4, 4);
  struct Case {
    const char* what;
    Bytes block;
    size_t length;
  };
  // The lengths add up from the parts. Plain text is 3 + 12 + 4 = 19. The image is a descriptor of
  // 10, a local table of 2 colours or 6 bytes (flag 0x80), the code size, a sub-block of 1 + 1 and
  // the closing zero: 20.
  const Case cases[] = {
      {"application extension", Application(), 19},
      {"comment", Comment("hi"), 6},
      {"empty comment", {0x21, 0xFE, 0x00}, 3},
      {"control extension", Control(7, 1), 8},
      {"plain text", Cat({{0x21, 0x01, 0x0C}, Bytes(12, 0), {0x02, 'a', 'b', 0x00}}), 19},
      {"image with local table",
       Cat({{0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x80, 0, 0, 0, 0, 0, 0, 0x02, 0x01, 0x44, 0x00}}), 20},
      {"trailer", {0x3B}, 1},
      {"unknown extension label", {0x21, 0xAA, 0x00}, 0},
      {"unknown block", {0x55}, 0},
      {"sub-blocks running past the data", {0x21, 0xFE, 0x05, 'a', 'b'}, 0},
      {"control extension cut short", {0x21, 0xF9, 0x04, 0x00}, 0},
      {"image descriptor cut short", {0x2C, 0, 0, 0, 0}, 0},
  };
  for (const Case& c : cases) {
    const Bytes data = Cat({header, c.block});
    GifScanner scanner(data.data(), data.size());
    ASSERT_TRUE(scanner.ReadHeader()) << c.what;
    EXPECT_EQ(scanner.Offset(), 13u + 12u) << c.what;
    EXPECT_EQ(scanner.BlockLength(scanner.Offset()), c.length) << c.what;
  }
}

// An extracted frame is a complete GIF of its own: the header with its table, everything from the
// control extension to the image, and a trailer. The comment ahead of the control extension is
// left out.
TEST(GifScannerTest, StandAloneFrameKeepsTheBlocksBetweenControlAndImage) {
  const Bytes header = Header(8, 8);
  const Bytes control = Control(20, 2);
  const Bytes comment = Comment("made by hand");
  const Bytes application = Application();
  const Bytes image = Image(1, 2, 3, 4, 1);
  const Bytes data = Cat({header, Comment("before"), control, comment, application, image, {0x3B}});
  GifScanner scanner(data.data(), data.size());
  ASSERT_TRUE(scanner.ReadHeader());
  EXPECT_EQ(scanner.CountFrames(), 1u);
  // Counting walks through the data, so the scanner is set back before the first frame is
  // extracted.
  scanner.Rewind();
  GifScanner::RawFrame frame;
  ASSERT_TRUE(scanner.ExtractFrame(frame));
  EXPECT_EQ(frame.gif, Cat({header, control, comment, application, image, {0x3B}}));
  EXPECT_EQ(frame.delay, 20u);
  EXPECT_EQ(frame.disposal, 2u);
  EXPECT_EQ(frame.left, 1u);
  EXPECT_EQ(frame.top, 2u);
  EXPECT_EQ(frame.width, 3u);
  EXPECT_EQ(frame.height, 4u);
  // The only image has been taken, so the next call reports the end by returning false.
  EXPECT_FALSE(scanner.ExtractFrame(frame));
}

// A missing control extension is reported as kNoDelay with disposal 0. WaitsOfTheFrames shows the
// wait this leads to, 100 ms.
TEST(GifScannerTest, FrameWithoutControlExtensionHasNoDelay) {
  const Bytes data = Cat({Header(4, 4), Image(0, 0, 4, 4, 2), {0x3B}});
  GifScanner scanner(data.data(), data.size());
  ASSERT_TRUE(scanner.ReadHeader());
  GifScanner::RawFrame frame;
  ASSERT_TRUE(scanner.ExtractFrame(frame));
  EXPECT_EQ(frame.delay, GifFrame::kNoDelay);
  EXPECT_EQ(frame.disposal, 0u);
}

// Delays below 5 are replaced by 100 ms, the others are multiplied by 10. So 4 waits longer than
// 5: 100 ms against 50. The largest delay gives 655350, which no longer fits in 16 bits.
TEST(GifScannerTest, WaitsOfTheFrames) {
  const struct {
    UINT delay;
    DWORD ms;
  } cases[] = {{0, 100}, {1, 100}, {4, 100}, {5, 50}, {10, 100}, {50, 500}, {65535, 655350},
               {GifFrame::kNoDelay, 100}};
  for (const auto& c : cases) EXPECT_EQ(GifFrameWaitMs(c.delay), c.ms) << c.delay;
}

TEST_F(PictureExTest, ThreeFramesGiveThreeFramesWithTheirTimingAndPlace) {
  ASSERT_TRUE(Load(control_, ThreeFrames()));
  EXPECT_TRUE(control_.IsGif());
  EXPECT_TRUE(control_.IsAnimation());
  EXPECT_EQ(control_.PictureWidth(), 40u);
  EXPECT_EQ(control_.PictureHeight(), 30u);
  const std::vector<GifFrame>& frames = control_.Frames();
  ASSERT_EQ(frames.size(), 3u);
  const struct {
    UINT delay, disposal, left, top;
    QRgb colour;
  } want[] = {{10, 1, 0, 0, kTable[1]}, {50, 2, 20, 10, kTable[2]}, {3, 3, 10, 20, kTable[3]}};
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(frames[i].delay, want[i].delay) << i;
    EXPECT_EQ(frames[i].disposal, want[i].disposal) << i;
    EXPECT_EQ(frames[i].left, want[i].left) << i;
    EXPECT_EQ(frames[i].top, want[i].top) << i;
    EXPECT_EQ(frames[i].width, 20u) << i;
    EXPECT_EQ(frames[i].height, 10u) << i;
    // The picture is only the frame's own 20 x 10 area, not the 40 x 30 screen. The size is
    // asserted first because AllOf would accept an empty picture.
    ASSERT_EQ(frames[i].picture.size(), QSize(20, 10)) << i;
    EXPECT_TRUE(AllOf(frames[i].picture, want[i].colour)) << i;
  }
  // Loaded but not started: the buffer is a white picture of screen size.
  const QImage buffer = control_.BackBuffer();
  EXPECT_EQ(buffer.size(), QSize(40, 30));
  EXPECT_TRUE(AllOf(buffer, qRgb(255, 255, 255)));
}

TEST_F(PictureExTest, OneFrameIsShownStillWithoutAThread) {
  ASSERT_TRUE(Load(control_, Cat({Header(6, 5), Control(10, 0), Image(0, 0, 6, 5, 3), {0x3B}})));
  EXPECT_TRUE(control_.IsGif());
  EXPECT_FALSE(control_.IsAnimation());
  // A still picture is drawn at once and gives true. For an animation StartDraw returns false
  // although it plays, so ask IsPlaying, not the result, whether a thread runs.
  EXPECT_TRUE(control_.StartDraw(80, 80));
  EXPECT_FALSE(control_.IsPlaying());
  EXPECT_TRUE(AllOf(control_.BackBuffer(), kTable[3]));
}

TEST_F(PictureExTest, NoImageBeforeTheTrailerLeavesTheControlEmpty) {
  // A good picture is loaded first, so the empty state below shows that a failed load also drops
  // what was there before.
  ASSERT_TRUE(Load(control_, ThreeFrames()));
  EXPECT_FALSE(Load(control_, Cat({Header(6, 5), Control(10, 0), Comment("x"), {0x3B}})));
  EXPECT_TRUE(control_.BackBuffer().isNull());
  EXPECT_TRUE(control_.Frames().empty());
  EXPECT_EQ(control_.PictureWidth(), 0u);
  EXPECT_FALSE(control_.StartDraw(80, 80));
}

// The frames found before the unknown block are kept and the load succeeds; the third image,
// though whole, lies behind it and is not reached.
TEST_F(PictureExTest, UnknownExtensionEndsTheFrames) {
  const Bytes data = Cat({Header(40, 30), Control(10, 1), Image(0, 0, 20, 10, 1), Control(20, 1),
                          Image(20, 10, 20, 10, 2), {0x21, 0xAA, 0x01, 0x00, 0x00}, Control(30, 1),
                          Image(10, 20, 20, 10, 3), {0x3B}});
  ASSERT_TRUE(Load(control_, data));
  ASSERT_EQ(control_.Frames().size(), 2u);
  EXPECT_EQ(control_.Frames()[1].delay, 20u);
}

// Covers a signature cut short, a header cut short, a valid header followed by half an image
// descriptor, and bytes that are no picture. Each must fail and leave no buffer.
TEST_F(PictureExTest, ForeignAndBrokenBytesAreRefused) {
  const Bytes cases[] = {{},
                         {'G', 'I'},
                         {'G', 'I', 'F', '8', '9', 'a', 1},
                         Cat({Header(4, 4), {0x2C, 0, 0}}),
                         {'n', 'o', 't', ' ', 'a', ' ', 'p', 'i', 'c', 't', 'u', 'r', 'e'}};
  for (const Bytes& bytes : cases) {
    // Load would ask for a block of zero bytes, so the empty entry is not passed on.
    if (bytes.empty()) continue;
    EXPECT_FALSE(Load(control_, bytes)) << bytes.size();
    EXPECT_TRUE(control_.BackBuffer().isNull());
  }
}

TEST_F(PictureExTest, StillPictureOfAnotherFormat) {
  QImage red(40, 30, QImage::Format_RGB32);
  red.fill(Qt::red);
  QByteArray png;
  QBuffer out(&png);
  out.open(QIODevice::WriteOnly);
  red.save(&out, "PNG");
  ASSERT_TRUE(Load(control_, Bytes(png.begin(), png.end())));
  EXPECT_FALSE(control_.IsGif());
  EXPECT_EQ(control_.PictureWidth(), 40u);
  EXPECT_TRUE(control_.StartDraw(80, 80));
  // Unscaled and centred: (80 - 40 - 4) / 2 = 18, (80 - 30 - 4) / 2 = 23.
  const QImage shot = plat::ui::RenderToImage(&control_);
  ASSERT_FALSE(shot.isNull());
  // The picture covers x from 18 to 18 + 40 - 1 = 57 and y from 23 to 23 + 30 - 1 = 52. Its two
  // opposite corners are red, and one pixel further out the ground is white.
  EXPECT_EQ(shot.pixel(18, 23) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(shot.pixel(57, 52) & 0xFFFFFF, qRgb(255, 0, 0) & 0xFFFFFF);
  EXPECT_EQ(shot.pixel(17, 23) & 0xFFFFFF, 0xFFFFFFu);
  EXPECT_EQ(shot.pixel(58, 52) & 0xFFFFFF, 0xFFFFFFu);
  // The border: red 0, green 128, blue 255.
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, qRgb(0, 128, 255) & 0xFFFFFF);
  EXPECT_EQ(shot.pixel(79, 40) & 0xFFFFFF, qRgb(0, 128, 255) & 0xFFFFFF);
}

// A picture that fits keeps its size and is offset by (display - picture - 4) / 2: 74 x 20 goes to
// (1, 28). A larger one is scaled down and not marked as centred: 100 x 50 becomes 78 x 38, with
// (80 - 38) / 2 = 21 above it.
TEST(PictureExPlacementTest, PlacesAsTheDisplayAllows) {
  const struct {
    UINT dw, dh, pw, ph;
    int x, y, width, height;
    bool centred;
  } cases[] = {
      {80, 80, 40, 30, 18, 23, 40, 30, true},
      {80, 80, 100, 50, 1, 21, 78, 38, false},
      {80, 80, 50, 100, 21, 1, 38, 78, false},
      {80, 80, 80, 80, 1, 1, 77, 78, false},
      // One pixel short of the margins: the offset wraps and becomes 1.
      {80, 80, 77, 77, 1, 1, 77, 77, true},
      {80, 80, 74, 20, 1, 28, 74, 20, true},
  };
  for (const auto& c : cases) {
    const CPictureEx::Placement p = CPictureEx::PlacePicture(c.dw, c.dh, c.pw, c.ph);
    EXPECT_EQ(p.x, c.x) << c.pw << "x" << c.ph;
    EXPECT_EQ(p.y, c.y) << c.pw << "x" << c.ph;
    EXPECT_EQ(p.width, c.width) << c.pw << "x" << c.ph;
    EXPECT_EQ(p.height, c.height) << c.pw << "x" << c.ph;
    EXPECT_EQ(p.centred, c.centred) << c.pw << "x" << c.ph;
  }
}

// A colour set before the load is not in effect after it: the ground is white again. Set
// afterwards, it fills the buffer at once, without a start. Tests that need their own background
// must therefore set it after Load.
TEST_F(PictureExTest, BackgroundColourOnlyAfterALoad) {
  control_.SetBackgroundColor(RGB(10, 20, 30));
  ASSERT_TRUE(Load(control_, ThreeFrames()));
  EXPECT_EQ(control_.GetBackgroundColor(), RGB(255, 255, 255));
  EXPECT_TRUE(AllOf(control_.BackBuffer(), qRgb(255, 255, 255)));
  control_.SetBackgroundColor(RGB(10, 20, 30));
  EXPECT_TRUE(AllOf(control_.BackBuffer(), qRgb(10, 20, 30)));
}

TEST_F(PictureExTest, DisposalsAndTheClearAfterTheLastFrame) {
  ASSERT_TRUE(Load(control_, ThreeFrames()));
  // A ground other than white tells a cleared area from a buffer that was never touched.
  control_.SetBackgroundColor(RGB(10, 20, 30));
  CPictureExStepper steps(control_);
  // Frame 0 (disposal 1) stays.
  steps.Step();
  QImage buffer = control_.BackBuffer();
  EXPECT_EQ(buffer.pixel(5, 5), kTable[1]);
  // (30, 20) lies outside all three frames, so it shows the plain background.
  EXPECT_EQ(buffer.pixel(30, 20), qRgb(10, 20, 30));
  // Frame 1 (disposal 2) is cleared to the background after its time.
  steps.Render();
  EXPECT_EQ(control_.BackBuffer().pixel(30, 15), kTable[2]);
  steps.Step();
  buffer = control_.BackBuffer();
  EXPECT_EQ(buffer.pixel(30, 15), qRgb(10, 20, 30));
  // Clearing frame 1 touches only its own area; the red that frame 0 left stays.
  EXPECT_EQ(buffer.pixel(5, 5), kTable[1]);
  // Frame 2 (disposal 3) gives back what it covered; then, after the last
  // frame, the whole buffer is the background again.
  steps.Render();
  EXPECT_EQ(control_.BackBuffer().pixel(15, 25), kTable[3]);
  steps.Step();
  // The index has wrapped from the last frame to the first, and the clear has also taken away
  // frame 0's red, which disposal 1 had kept until now.
  EXPECT_EQ(steps.Current(), 0u);
  EXPECT_TRUE(AllOf(control_.BackBuffer(), qRgb(10, 20, 30)));
}

TEST_F(PictureExTest, AnimationRunsOnItsThreadAndStops) {
  ASSERT_TRUE(Load(control_, ThreeFrames()));
  // False here means that the animation was handed to the thread, not that it failed.
  EXPECT_FALSE(control_.StartDraw(80, 80));
  EXPECT_TRUE(control_.IsPlaying());
  // The buffer is white after the load, so red at (5, 5) can only come from the thread. It stays
  // through frames 1 and 2, which makes it easy to catch while polling.
  ASSERT_TRUE(testing_support::WaitFor([&] { return control_.BackBuffer().pixel(5, 5) == kTable[1]; }, 5000));
  // Starting again stops the running one first.
  EXPECT_FALSE(control_.StartDraw(80, 80));
  EXPECT_TRUE(control_.IsPlaying());
  control_.StopAnimation();
  EXPECT_FALSE(control_.IsPlaying());
  // The pictures stay after a stop.
  EXPECT_EQ(control_.Frames().size(), 3u);
}

TEST_F(PictureExTest, DestroyingWhilePlayingLeavesNothingRunning) {
  // Held by pointer so that the test decides when the object goes, while its host window is still
  // there.
  auto control = std::make_unique<CPictureEx>(0);
  ASSERT_TRUE(control->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 80), &host_, 1));
  ASSERT_TRUE(Load(*control, ThreeFrames()));
  control->StartDraw(80, 80);
  ASSERT_TRUE(control->IsPlaying());
  // The window going stops the thread; the pictures stay.
  control->DestroyWindow();
  EXPECT_FALSE(control->IsPlaying());
  EXPECT_EQ(control->Frames().size(), 3u);

  // The object going while it plays stops and joins the thread too.
  control = std::make_unique<CPictureEx>(0);
  ASSERT_TRUE(control->Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 80, 80), &host_, 2));
  ASSERT_TRUE(Load(*control, ThreeFrames()));
  control->StartDraw(80, 80);
  ASSERT_TRUE(control->IsPlaying());
  // Here the window still exists and the thread still runs, so the destructor alone has to end
  // both.
  control.reset();
  // Frames the thread posted before it ended find no window.
  testing_support::PumpFor(50);
}

TEST_F(PictureExTest, RenderOfAFrameOfATestGif) {
  ASSERT_TRUE(Load(control_, ThreeFrames()));
  control_.StartDraw(80, 80);
  // Green stands at (30, 15) only while frame 1 is on, as its disposal 2 clears it. Its delay of
  // 50 gives 500 ms, the time in which the poll must see it and the stop must follow.
  ASSERT_TRUE(testing_support::WaitFor([&] { return control_.BackBuffer().pixel(30, 15) == kTable[2]; }, 5000));
  control_.StopAnimation();
  // Lets the messages the thread posted before it stopped be handled, so that they are not still
  // waiting when the window is rendered.
  testing_support::PumpFor(20);
  const std::string path = testing_support::ArtefactPath("chatcontrols", "picture_ex_frame.png");
  ASSERT_FALSE(path.empty());
  ASSERT_TRUE(plat::ui::RenderToPng(&control_, path.c_str()));
  const QImage shot = plat::ui::RenderToImage(&control_);
  // Frame 1 sits at (20, 10) of the 40 x 30 screen, which is drawn at
  // (18, 23) unscaled.
  EXPECT_EQ(shot.pixel(18 + 30, 23 + 15) & 0xFFFFFF, kTable[2] & 0xFFFFFF);
  // The picture ends well inside the control, so the border's colour is still found in the corner.
  EXPECT_EQ(shot.pixel(0, 0) & 0xFFFFFF, qRgb(0, 128, 255) & 0xFFFFFF);
}

}  // namespace
