/*
 * Builds small GIFs byte by byte and checks two things with them: how CGifWalk splits a GIF into
 * blocks and frames, and how CAnimationVideoInput plays those frames as video. The playing tests
 * write a GIF to a temporary folder, start a recording input on it, wait for its thread to send
 * pictures, then compare sampled pixels and wait times. Where exact waits matter, a static hook
 * records each one and holds the thread once enough have been seen. A held thread has to be
 * released before the input is destroyed, because the tests expect the thread to have ended when
 * the stop returns.
 */
#include "plugins/mediaplayer/AnimationVideoInput.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <mutex>
#include <string>
#include <vector>

#include "libs/avdevices/tests/VideoFixture.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinConst.h"
#include "plugins/mediaplayer/tests/FrameRecorder.h"
#include "testing/common/WaitFor.h"

namespace {

using Bytes = std::vector<uint8_t>;
using testing_support::WaitFor;

// The global table of the GIFs below: red, green, blue, white.
constexpr uint8_t kRed = 0, kGreen = 1, kBlue = 2, kWhite = 3;
// Red sits in the low byte, the layout GetSysColor also returns, so table entries, sampled pixels
// and system colours compare directly.
const uint32_t kTable[4] = {0x0000FF, 0x00FF00, 0xFF0000, 0xFFFFFF};  // 0x00BBGGRR

// One image of a test GIF. The rectangle is in canvas pixels, delay is in hundredths of a second
// as GIF stores it, and colour is an index into kTable.
struct GifFrame {
  int left, top, width, height;
  int delay;     // -1: no control extension
  int disposal;
  uint8_t colour;
};

// GIF stores its 16-bit numbers low byte first; higher bits of v are dropped.
void Le16(Bytes& b, int v) {
  b.push_back(static_cast<uint8_t>(v & 0xFF));
  b.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
}

// Image data of one colour, LZW of minimum code size 2 kept at 3-bit codes:
// a clear code before every pixel, so no table entry is ever made.
Bytes OneColourImage(int pixels, uint8_t colour) {
  // With a minimum code size of 2, codes 0 to 3 are the colours, 4 is clear and 5 ends the data.
  // Clearing before each pixel stops the decoder from widening its codes beyond 3 bits.
  std::vector<int> codes;
  for (int i = 0; i < pixels; ++i) {
    codes.push_back(4);
    codes.push_back(colour);
  }
  codes.push_back(5);
  Bytes packed;
  uint32_t bits = 0;
  int count = 0;
  for (int code : codes) {
    // Codes are packed from the lowest bit up. One white pixel gives codes 4, 3, 5: 4 + (3 << 3) +
    // (5 << 6) = 0x15C, written as 0x5C, 0x01. At most 7 bits are left over before a code is
    // added, so the 32-bit buffer cannot overflow.
    bits |= static_cast<uint32_t>(code) << count;
    count += 3;
    while (count >= 8) {
      packed.push_back(static_cast<uint8_t>(bits & 0xFF));
      bits >>= 8;
      count -= 8;
    }
  }
  // The last partial byte goes out with its unused high bits zero; without it the end code could
  // be lost.
  if (count > 0) packed.push_back(static_cast<uint8_t>(bits & 0xFF));
  Bytes out{2};  // minimum code size
  // A sub-block's length is a single byte, so the data is split at 255. A 4 x 4 image has 33
  // codes, 99 bits or 13 bytes, and fits in one sub-block.
  for (size_t at = 0; at < packed.size(); at += 255) {
    const size_t n = std::min<size_t>(255, packed.size() - at);
    out.push_back(static_cast<uint8_t>(n));
    out.insert(out.end(), packed.begin() + static_cast<long>(at), packed.begin() + static_cast<long>(at + n));
  }
  // A zero length ends the sub-block chain.
  out.push_back(0);
  return out;
}

// Writes a complete GIF: 13 bytes of header and screen descriptor, 12 of colour table, the
// optional extensions, the frames and the trailer. The walk test computes its block offsets from
// this layout, so a change here moves them.
Bytes BuildGif(int screenWidth, int screenHeight, const std::vector<GifFrame>& frames, bool comment = false) {
  Bytes b{'G', 'I', 'F', '8', '9', 'a'};
  Le16(b, screenWidth);
  Le16(b, screenHeight);
  // The top bit announces a global table and the low three bits give its size as 2^(n+1), here 2^2
  // = 4.
  b.push_back(0x81);  // global table of 4 entries
  b.push_back(kWhite);
  b.push_back(0);
  for (uint32_t c : kTable) {
    b.push_back(static_cast<uint8_t>(c & 0xFF));
    b.push_back(static_cast<uint8_t>((c >> 8) & 0xFF));
    b.push_back(static_cast<uint8_t>((c >> 16) & 0xFF));
  }
  if (comment) {
    // These two extensions are 7 and 19 bytes long, numbers the walk test relies on. Neither one
    // draws anything, so parsing must step over both.
    const Bytes note{0x21, 0xFE, 3, 'h', 'i', '!', 0};
    b.insert(b.end(), note.begin(), note.end());
    const Bytes loop{0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 0, 0, 0};
    b.insert(b.end(), loop.begin(), loop.end());
  }
  for (const GifFrame& f : frames) {
    // A negative delay leaves out the whole control extension, which gives a frame without any
    // stated delay or disposal.
    if (f.delay >= 0) {
      // Disposal occupies bits 2 to 4 of the flags, so disposal 2 is written as 0x08. The
      // transparency bit stays clear, so the transparent index written below has no effect.
      b.insert(b.end(), {0x21, 0xF9, 4, static_cast<uint8_t>((f.disposal & 7) << 2)});
      Le16(b, f.delay);
      b.insert(b.end(), {0, 0});
    }
    b.push_back(0x2C);
    Le16(b, f.left);
    Le16(b, f.top);
    Le16(b, f.width);
    Le16(b, f.height);
    // No local colour table and no interlacing: the pixels use the global table.
    b.push_back(0);
    const Bytes data = OneColourImage(f.width * f.height, f.colour);
    b.insert(b.end(), data.begin(), data.end());
  }
  b.push_back(0x3B);
  return b;
}

// Red all over (delay 0), green top-left (delay 4, disposal 2), blue
// bottom-right (delay 10, disposal 3), white in the bottom-left corner
// (delay 50).
std::vector<GifFrame> FourFrames() {
  return {{0, 0, 4, 4, 0, 1, kRed}, {0, 0, 2, 2, 4, 2, kGreen}, {2, 2, 2, 2, 10, 3, kBlue}, {0, 3, 1, 1, 50, 0, kWhite}};
}

using Recording = cinemontest::FrameRecorder<CAnimationVideoInput, true>;

// Records each wait; after `limit` of them the animation thread is held until
// released, so the test reads a fixed set.
class WaitRecorder {
 public:
  // The hook is static and captures this, so the recorder has to outlive any input whose thread
  // may call it. The tests declare it before the input, which is therefore destroyed first.
  explicit WaitRecorder(size_t limit) : m_limit(limit) {
    CAnimationVideoInput::SetWaitHookForTest([this](unsigned ms) {
      std::unique_lock<std::mutex> hold(m_lock);
      m_waits.push_back(ms);
      // The wait that reaches the limit is recorded before the thread is held, so exactly `limit`
      // entries are visible until Release. Waiting gives up m_lock, which lets Waits() read
      // meanwhile.
      if (m_waits.size() >= m_limit) m_wake.wait(hold, [this] { return m_released; });
    });
  }
  ~WaitRecorder() {
    // Releasing comes before the hook is removed, since removing it would not wake a thread
    // already held inside it.
    Release();
    CAnimationVideoInput::SetWaitHookForTest(nullptr);
  }
  // Releasing is final: m_released never returns to false, so later waits are still recorded but
  // no longer held.
  void Release() {
    {
      std::lock_guard<std::mutex> hold(m_lock);
      m_released = true;
    }
    m_wake.notify_all();
  }
  std::vector<unsigned> Waits() {
    std::lock_guard<std::mutex> hold(m_lock);
    return m_waits;
  }

 private:
  size_t m_limit;
  std::mutex m_lock;
  std::condition_variable m_wake;
  std::vector<unsigned> m_waits;
  bool m_released = false;
};

// Gives each test a fresh temporary folder and a pattern camera as the only entry of the camera
// table.
class AnimationTest : public video_test::VideoFixture {
 protected:
  void SetUp() override {
    VideoFixture::SetUp();
    plat::media::SetCameraTable({{0, plat::media::CameraEntry::Kind::kPattern, "Cam"}});
    M().SetVideoSize(3);  // 352 x 288
  }
  // Returns the full path of the written file, which is closed by the time the caller gets it.
  // Writing a name again replaces its old content, as the loop over cut files needs.
  std::string Write(const char* name, const Bytes& bytes) {
    const QString path = dir.filePath(QString::fromUtf8(name));
    QFile f(path);
    EXPECT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<qint64>(bytes.size()));
    return path.toStdString();
  }
  QTemporaryDir dir;
};

// The colour (0x00BBGGRR) of a 24-bit bottom-up frame at (x, y) from the top.
uint32_t At(const std::vector<char>& frame, int width, int height, int x, int y) {
  // Rows are stored from the bottom up, so the top row comes last: (0, 0) of a 352 x 288 frame is
  // at (287 * 352 + 0) * 3 = 303072. Rows have no padding, as both widths used here give a
  // multiple of 4 bytes.
  const size_t at = (static_cast<size_t>(height - 1 - y) * width + x) * 3;
  const auto* p = reinterpret_cast<const uint8_t*>(frame.data() + at);
  // The bytes lie in the order blue, green, red; they are swapped so that red ends up in the low
  // byte, as in kTable.
  return static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[1]) << 8) | (static_cast<uint32_t>(p[0]) << 16);
}

// Each channel may differ by up to 12, which absorbs the blending of the enlarged picture: 0xF3
// still matches 0xFF, 0xF2 does not.
bool Near(uint32_t a, uint32_t b) {
  for (int shift = 0; shift < 24; shift += 8) {
    const int x = static_cast<int>((a >> shift) & 0xFF), y = static_cast<int>((b >> shift) & 0xFF);
    if (std::abs(x - y) > 12) return false;
  }
  return true;
}

// The colour of canvas pixel (cx, cy) of a 4 x 4 screen fitted into 352 x 288:
// 288 x 288 centred, 72 device pixels a canvas pixel, sampled near its top
// left corner (enlarging blends each pixel towards its right and lower
// neighbours).
uint32_t Canvas(const std::vector<char>& frame, int cx, int cy) {
  // The left margin is (352 - 288) / 2 = 32. Canvas pixel (3, 3) is therefore sampled at x = 32 +
  // 216 + 2 = 250, y = 218.
  return At(frame, 352, 288, 32 + cx * 72 + 2, cy * 72 + 2);
}

TEST(GifWalk, BlocksAndTheirLengths) {
  const Bytes gif = BuildGif(4, 4, FourFrames(), true);
  CGifWalk walk(gif.data(), gif.size());
  ASSERT_TRUE(walk.ReadHeader());
  EXPECT_EQ(4, walk.ScreenWidth());
  EXPECT_EQ(4, walk.ScreenHeight());
  EXPECT_EQ(kTable[kWhite], walk.Background());
  // 13 bytes of header and screen descriptor, then 4 table entries of 3 bytes. The later offsets
  // add up the blocks: 7 for the comment, 7 + 19 = 26 after the loop extension, 26 + 8 = 34 after
  // the graphic control.
  const size_t first = 13 + 12;
  EXPECT_EQ(first, walk.FirstBlock());
  EXPECT_EQ(CGifWalk::kComment, walk.BlockKindAt(first));
  EXPECT_EQ(7u, walk.BlockLengthAt(first));
  EXPECT_EQ(CGifWalk::kApplication, walk.BlockKindAt(first + 7));
  EXPECT_EQ(19u, walk.BlockLengthAt(first + 7));
  EXPECT_EQ(CGifWalk::kGraphicControl, walk.BlockKindAt(first + 26));
  EXPECT_EQ(8u, walk.BlockLengthAt(first + 26));
  EXPECT_EQ(CGifWalk::kImage, walk.BlockKindAt(first + 34));
  EXPECT_EQ(CGifWalk::kTrailer, walk.BlockKindAt(gif.size() - 1));
  EXPECT_EQ(1u, walk.BlockLengthAt(gif.size() - 1));
  // The position just past the end has to answer kUnknown instead of being read.
  EXPECT_EQ(CGifWalk::kUnknown, walk.BlockKindAt(gif.size()));
  // A block of 3, a block of 1 and the terminator: 4 + 2 + 1 = 7 bytes, the length bytes included.
  // Offset 0 is a sub-block here, so no header is read first.
  const Bytes chain{3, 1, 2, 3, 1, 9, 0};
  CGifWalk sub(chain.data(), chain.size());
  EXPECT_EQ(7u, sub.DataBlocksLength(0));
  CGifWalk cut(chain.data(), 6);
  EXPECT_EQ(0u, cut.DataBlocksLength(0)) << "a chain without its terminator";

  std::vector<CGifWalk::Frame> frames;
  ASSERT_TRUE(CGifWalk::Parse(gif.data(), gif.size(), nullptr, &frames));
  ASSERT_EQ(4u, frames.size());
  // Parse reports delays as stored in the file, in hundredths of a second; the lower limit seen in
  // the playing test is not applied at this stage.
  const int delays[] = {0, 4, 10, 50}, disposals[] = {1, 2, 3, 0};
  for (size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(delays[i], frames[i].delay) << i;
    EXPECT_EQ(disposals[i], frames[i].disposal) << i;
    // Each frame's own GIF: its size as the screen, its image at 0, 0.
    const Bytes& one = frames[i].gif;
    ASSERT_GE(one.size(), 26u);
    EXPECT_EQ(frames[i].width, one[6] | (one[7] << 8));
    EXPECT_EQ(frames[i].height, one[8] | (one[9] << 8));
    EXPECT_EQ(0x3B, one.back());
    std::vector<CGifWalk::Frame> again;
    // Parsing the extracted GIF again shows that it stands on its own, with its image moved to the
    // origin whatever its place on the canvas was.
    ASSERT_TRUE(CGifWalk::Parse(one.data(), one.size(), nullptr, &again));
    ASSERT_EQ(1u, again.size());
    EXPECT_EQ(0, again[0].left);
    EXPECT_EQ(0, again[0].top);
  }
  EXPECT_EQ(2, frames[2].left);
  EXPECT_EQ(2, frames[2].top);
}

TEST(GifWalk, HostileHeadersAndBlocks) {
  const Bytes good = BuildGif(4, 4, FourFrames());
  // Each case must fail and also leave the list empty. The 0x87 flags announce 256 table entries,
  // 768 bytes, where only two or three bytes follow.
  struct Case {
    const char* what;
    Bytes bytes;
  } cases[] = {
      {"empty", {}},
      {"no signature", Bytes{'P', 'N', 'G', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B}},
      {"header only, no frame", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B}},
      {"a global table longer than the file", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0x87, 200, 0, 1, 2}},
      {"an unknown block", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x77}},
      {"an unknown extension", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x21, 0x42, 0, 0x3B}},
      {"an image whose local table runs past the end",
       Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0x87, 2, 1, 0}},
      {"a sub-block chain running past the end",
       Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x2C, 0, 0, 0, 0, 1, 0, 1, 0, 0, 2, 200, 1}},
  };
  for (const Case& c : cases) {
    std::vector<CGifWalk::Frame> frames;
    EXPECT_FALSE(CGifWalk::Parse(c.bytes.data(), c.bytes.size(), nullptr, &frames)) << c.what;
    EXPECT_TRUE(frames.empty()) << c.what;
  }
  // A background index beyond a short table: no colour is read from outside it.
  Bytes shortTable{'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0x80, 9, 0, 1, 2, 3, 4, 5, 6};
  // Flags 0x80 give a table of two entries, so background index 9 lies outside it and white is
  // expected in its place.
  CGifWalk walk(shortTable.data(), shortTable.size());
  ASSERT_TRUE(walk.ReadHeader());
  EXPECT_EQ(0xFFFFFFu, walk.Background());
  // Cut at every length: only whole frames are found, and never one more.
  for (size_t n = 0; n < good.size(); ++n) {
    Bytes cut(good.begin(), good.begin() + static_cast<long>(n));
    // Asks for a buffer no larger than the cut, so that a memory checker can notice a read past
    // its end.
    cut.shrink_to_fit();
    std::vector<CGifWalk::Frame> frames;
    const bool parsed = CGifWalk::Parse(cut.data(), cut.size(), nullptr, &frames);
    EXPECT_LE(frames.size(), 4u) << n;
    // Success must mean exactly that at least one frame was found, so callers can rely on either
    // answer.
    EXPECT_EQ(parsed, !frames.empty()) << n;
  }
}

TEST_F(AnimationTest, FramesWaitTheirDelaysAndDisposeAsTold) {
  const std::string path = Write("four.gif", BuildGif(4, 4, FourFrames()));
  // Five waits cover the four frames and the first frame of the next round, which shows the loop
  // starting over.
  WaitRecorder waits(5);
  Recording input(&M(), path.c_str(), 0, nullptr);
  ASSERT_EQ(1, input.InitVideoInput());
  EXPECT_TRUE(input.IsStarted());
  EXPECT_EQ(4u, input.FrameCount());
  ASSERT_TRUE(WaitFor([&] { return waits.Waits().size() >= 5; }, 20000));
  const std::vector<unsigned> seen = waits.Waits();
  // In milliseconds the stored delays 0, 4, 10 and 50 are 0, 40, 100 and 500; the first two are
  // raised to 100. The fifth wait is the first frame's again.
  const std::vector<unsigned> want{100, 100, 100, 500, 100};
  EXPECT_EQ(want, seen);
  const auto frames = input.Frames();
  ASSERT_GE(frames.size(), 5u);
  for (const auto& f : frames) ASSERT_EQ(static_cast<size_t>(352 * 288 * 3), f.size());
  const uint32_t face = GetSysColor(COLOR_BTNFACE) & 0xFFFFFF;
  const uint32_t red = kTable[kRed], green = kTable[kGreen], blue = kTable[kBlue], white = kTable[kWhite];
  // Fitted: black beside the 288 x 288 square.
  EXPECT_EQ(0u, At(frames[0], 352, 288, 5, 144));
  // The square covers x from 32 to 319, so 5 and 346 fall in the left and right margins.
  EXPECT_EQ(0u, At(frames[0], 352, 288, 346, 144));
  // x and y are canvas pixels, and frame counts the pictures sent, so 4 is the first picture of
  // the second round.
  struct Expect {
    size_t frame;
    int x, y;
    uint32_t colour;
    const char* why;
  } expects[] = {
      {0, 0, 0, red, "the first frame covers the screen"},
      {0, 3, 3, red, "the first frame covers the screen"},
      {1, 0, 0, green, "the second frame at the top left"},
      {1, 3, 3, red, "the first frame stays under the second"},
      {2, 0, 0, face, "disposal 2: the second frame's rectangle in button face"},
      {2, 1, 1, face, "disposal 2: the second frame's rectangle in button face"},
      {2, 3, 3, blue, "the third frame at the bottom right"},
      {3, 3, 3, red, "disposal 3: the area under the third frame is back"},
      {3, 2, 2, red, "disposal 3: the area under the third frame is back"},
      {3, 0, 3, white, "the fourth frame"},
      {3, 0, 0, face, "the disposed rectangle stays"},
      {4, 0, 0, red, "after the last frame the loop begins again"},
  };
  for (const Expect& e : expects)
    EXPECT_TRUE(Near(e.colour, Canvas(frames[e.frame], e.x, e.y)))
        << e.why << ": frame " << e.frame << " (" << e.x << "," << e.y << ") is " << std::hex
        << Canvas(frames[e.frame], e.x, e.y) << ", expected " << e.colour;
  // The thread is still held in the hook here and could not end, while the stop below must return
  // with it ended.
  waits.Release();
  EXPECT_EQ(1, input.DestroyVideoInput());
  EXPECT_FALSE(input.IsThreadAlive());
  EXPECT_FALSE(input.IsStarted());
  EXPECT_EQ(0u, input.FrameCount());
}

TEST_F(AnimationTest, StoppingDuringALongDelayEndsTheThread) {
  // A delay of 500 is five seconds. No recorder is installed, so the stop has to interrupt the
  // input's own wait.
  std::vector<GifFrame> frames{{0, 0, 4, 4, 500, 0, kRed}, {0, 0, 4, 4, 500, 0, kBlue}};
  const std::string path = Write("slow.gif", BuildGif(4, 4, frames));
  Recording input(&M(), path.c_str(), 0, nullptr);
  ASSERT_EQ(1, input.InitVideoInput());
  // Once the first picture has arrived, the thread has the long delay still ahead of it or is
  // already in it.
  ASSERT_TRUE(WaitFor([&] { return !input.Frames().empty(); }, 20000));
  EXPECT_TRUE(input.IsThreadAlive());
  EXPECT_EQ(1, input.DestroyVideoInput());
  EXPECT_FALSE(input.IsThreadAlive()) << "the thread has ended when the stop returns";
  EXPECT_EQ(1u, input.Frames().size()) << "the five-second delay was cut short";
  // Started again from the file.
  ASSERT_EQ(1, input.InitVideoInput());
  ASSERT_TRUE(WaitFor([&] { return input.Frames().size() >= 2; }, 20000));
}

TEST_F(AnimationTest, FilesThatDoNotLoadStartNothing) {
  const Bytes good = BuildGif(4, 4, FourFrames());
  // The files are written while the array is being built, so they all exist before the first input
  // starts. In the zero screen case the images themselves are 1 x 1; only the screen has no area.
  struct Case {
    const char* what;
    std::string path;
  } cases[] = {
      {"missing", dir.filePath("none.gif").toStdString()},
      {"not a GIF", Write("png.gif", Bytes{'P', 'N', 'G', 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11})},
      {"no frame", Write("empty.gif", Bytes{'G', 'I', 'F', '8', '9', 'a', 4, 0, 4, 0, 0, 0, 0, 0x3B})},
      {"a zero screen", Write("zero.gif", BuildGif(0, 0, {{0, 0, 1, 1, 5, 0, kRed}, {0, 0, 1, 1, 5, 0, kRed}}))},
  };
  for (const Case& c : cases) {
    Recording input(&M(), c.path.c_str(), 0, nullptr);
    EXPECT_EQ(0, input.InitVideoInput()) << c.what;
    EXPECT_FALSE(input.IsThreadAlive()) << c.what;
    EXPECT_FALSE(input.IsStarted()) << c.what;
  }
  // The file cut at every length: 0, or frames; never a read outside it
  // (the sanitizer build watches).
  WaitRecorder waits(1);
  for (size_t n = 0; n < good.size(); ++n) {
    const std::string path = Write("cut.gif", Bytes(good.begin(), good.begin() + static_cast<long>(n)));
    Recording input(&M(), path.c_str(), 0, nullptr);
    const int started = input.InitVideoInput();
    EXPECT_EQ(started != 0, input.IsStarted()) << n;
    // A start with a frame count of 0 is accepted, but a count of exactly 1 is not: any list that
    // is kept must hold at least two frames.
    if (started && input.FrameCount() > 0) {
      EXPECT_GE(input.FrameCount(), 2u) << n;
    }
    waits.Release();
    input.DestroyVideoInput();
    EXPECT_FALSE(input.IsThreadAlive()) << n;
  }
}

TEST_F(AnimationTest, OneImageIsSentOnceASecond) {
  // The -1 leaves out the control extension, so the file gives no delay and the one-second
  // interval comes from the input itself.
  const std::string path = Write("one.gif", BuildGif(4, 4, {{0, 0, 4, 4, -1, 0, kGreen}}));
  WaitRecorder waits(2);
  Recording input(&M(), path.c_str(), 0, nullptr);
  ASSERT_EQ(1, input.InitVideoInput());
  ASSERT_TRUE(WaitFor([&] { return waits.Waits().size() >= 2; }, 20000));
  // An exact comparison works because the thread is held at its second wait and cannot add a
  // third.
  EXPECT_EQ((std::vector<unsigned>{1000, 1000}), waits.Waits());
  const auto frames = input.Frames();
  ASSERT_GE(frames.size(), 2u);
  // The second picture is checked to show that the repeat carries the image too.
  EXPECT_TRUE(Near(kTable[kGreen], Canvas(frames[1], 1, 1)));
  waits.Release();
  input.DestroyVideoInput();
}

// On the device manager with the camera replaced (video input mode 0): the
// local frame is the animation's, at the largest size too.
TEST_F(AnimationTest, TheLocalFrameShowsTheAnimation) {
  video_test::VideoEndpoint endpoint{1};
  // Replaces the 352 x 288 size chosen by the fixture, before the input is created.
  M().SetVideoSize(4);  // 640 x 480
  M().RegisterAVIOCustom(1, &endpoint, 9, 1, 1);
  M().SetVideoInputMode(0);
  M().VideoSend(1);
  // The second frame covers only the left half and the blue below it stays, so red on the left
  // with blue on the right can only be the second frame composed over the first.
  std::vector<GifFrame> frames{{0, 0, 4, 4, 5, 0, kBlue}, {0, 0, 2, 4, 5, 0, kRed}};
  const std::string path = Write("local.gif", BuildGif(4, 4, frames));
  Recording input(&M(), path.c_str(), 0, nullptr);
  ASSERT_EQ(1, input.InitVideoInput());
  const auto localShows = [&](uint32_t left, uint32_t right) {
    CAVIODevManager::s_bVideoPace = 1;
    const char* local = P().LocalVideo();
    // No local picture yet counts as a mismatch, so WaitFor simply tries again.
    if (!local) return false;
    // Sampling a copy makes all three checks look at the same bytes.
    const std::vector<char> frame(local, local + 640 * 480 * 3);
    // 480 x 480 centred: canvas pixels of 120 device pixels from x = 80.
    return Near(left, At(frame, 640, 480, 80 + 60, 240)) && Near(right, At(frame, 640, 480, 80 + 420, 240)) &&
           At(frame, 640, 480, 20, 240) == 0;
  };
  // x = 140 is the middle of canvas column 0 and x = 500 the middle of column 3; x = 20 lies in
  // the left margin and must be exactly black.
  ASSERT_TRUE(WaitFor([&] { return localShows(kTable[kRed], kTable[kBlue]); }, 20000));
  const char* local = P().LocalVideo();
  QImage image(640, 480, QImage::Format_RGB888);
  for (int y = 0; y < 480; ++y)
    for (int x = 0; x < 640; ++x) {
      // The row is flipped from bottom-up to QImage's top-down order, and p[2] is red.
      const auto* p = reinterpret_cast<const uint8_t*>(local + (static_cast<size_t>(479 - y) * 640 + x) * 3);
      image.setPixel(x, y, qRgb(p[2], p[1], p[0]));
    }
  // QImage::save does not create missing folders.
  QDir().mkpath(CINEMON_PNG_DIR);
  EXPECT_TRUE(image.save(QString(CINEMON_PNG_DIR) + "/animation-640x480.png"));
  input.DestroyVideoInput();
  // The manager was given the address of a local endpoint, so it is unregistered before that
  // object goes out of scope.
  M().unRegisterAVIOCustom(1);
}

}  // namespace
