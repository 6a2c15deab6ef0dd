/*
 * Checks what a video stream paints into its windows: stretched frames, the translucent icon and
 * level bar in the lower-left corner, the mute stroke and the picture for an idle stream. A test
 * usually creates a hidden window and a ChannelAVShow on it, feeds levels and frames, then reads
 * back the picture held for the window and compares pixels with colours computed by Blend. A test
 * clock drives idleness, so those tests need no real waiting. The host's draw callback is replaced
 * by a function each test can set. The last tests use visible windows and threads to cover
 * stretching, destruction during streaming and concurrent senders.
 */
#include "avengine/devices/ChannelAVShow.h"

#include <gtest/gtest.h>

#include <QImage>
#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "platform/core/Tick.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowPicture.h"
#include "platform/ui/Wnd.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

// The host's draw callback as the session layer calls it; each test says what
// the host does (nothing: no callback registered).
namespace {
// Guards g_draw, which the test thread sets while a stream may call it from another thread.
std::mutex g_drawMu;
std::function<bool(uint32_t, HDC, int, int)> g_draw;

void SetHostDraw(std::function<bool(uint32_t, HDC, int, int)> draw) {
  std::lock_guard<std::mutex> lock(g_drawMu);
  g_draw = std::move(draw);
}
}  // namespace

namespace mevo {
// Stands in the place where the show asks the host to draw. False means that nobody drew, and the
// show then falls back to its snapshot of the window.
bool InvokeDrawShowCallback(uint32_t uin, HDC dc, int width, int height) {
  std::function<bool(uint32_t, HDC, int, int)> draw;
  {
    std::lock_guard<std::mutex> lock(g_drawMu);
    // Copies the function under the lock and calls it after the lock is released, so a callback
    // may take its own locks or call SetHostDraw without a deadlock.
    draw = g_draw;
  }
  return draw ? draw(uin, dc, width, height) : false;
}
}  // namespace mevo

namespace {

using mevo::ChannelAVShow;
using plat::ScopedTestClock;
using plat::TestClock;
using testing_support::WaitFor;

constexpr uint32_t kIconColour = 0xFAC800;  // red 250, green 200, blue 0
constexpr uint32_t kBackground = 0x785028;  // red 120, green 80, blue 40
constexpr uint32_t kPureRed = 0xFF0000;

uint32_t Rgb(int r, int g, int b) { return (uint32_t(r) << 16) | (uint32_t(g) << 8) | uint32_t(b); }

// The overlay shows at weight 100: (overlay * 100 + picture * 155) / 255 in
// each byte, integer division.
uint32_t Blend(uint32_t overlay, uint32_t picture) {
  uint32_t out = 0;
  // Goes through blue, green and red, leaving the top byte zero. Icon red 250 over background red
  // 120 gives (25000 + 18600) / 255 = 170.
  for (int shift = 0; shift <= 16; shift += 8) {
    const uint32_t o = (overlay >> shift) & 0xFF;
    const uint32_t p = (picture >> shift) & 0xFF;
    out |= ((o * 100 + p * 155) / 255) << shift;
  }
  return out;
}

// Step k of the level bar is red 95 + 10k.
uint32_t StepRed(int k) { return Rgb(95 + 10 * k, 0, 0); }

// A bottom-up 24-bit frame whose top-down pixel (x, y) is colour(x, y).
std::vector<uint8_t> MakeFrame(int w, int h, const std::function<uint32_t(int, int)>& colour) {
  // Rows are packed without padding. Bitmap rows are a multiple of four bytes, which the widths
  // used here satisfy: 16 gives 48 bytes and 160 gives 480.
  std::vector<uint8_t> frame(static_cast<size_t>(w) * h * 3);
  for (int y = 0; y < h; ++y) {
    uint8_t* row = frame.data() + static_cast<size_t>(h - 1 - y) * w * 3;
    for (int x = 0; x < w; ++x) {
      const uint32_t c = colour(x, y);
      // Blue comes first in memory, then green, then red.
      row[x * 3 + 0] = c & 0xFF;
      row[x * 3 + 1] = (c >> 8) & 0xFF;
      row[x * 3 + 2] = (c >> 16) & 0xFF;
    }
  }
  return frame;
}

std::vector<uint8_t> SolidFrame(int w, int h, uint32_t colour) {
  return MakeFrame(w, h, [colour](int, int) { return colour; });
}

HICON SolidIcon(uint32_t colour) {
  QImage img(16, 16, QImage::Format_ARGB32);
  img.fill(QColor::fromRgb(colour | 0xFF000000u));
  return plat::ui::IconFromImage(img);
}

// QImage::pixel returns the alpha byte as well; the mask drops it so that results compare directly
// with the 0xRRGGBB constants.
uint32_t At(const QImage& img, int x, int y) { return img.pixel(x, y) & 0xFFFFFFu; }

// A null image means that no picture is held for the window, which the tests take as "not
// painted".
QImage Held(HWND h) { return plat::ui::HeldWindowPicture(h); }

// A hidden top-level window of the given size (no frame while hidden).
struct Window {
  CWnd wnd;
  Window(int w, int h, DWORD style = WS_POPUP) {
    EXPECT_TRUE(wnd.CreateEx(0, nullptr, "video", style, CRect(0, 0, w, h), nullptr, 0));
  }
  ~Window() {
    // A test may already have destroyed the window, so the handle is checked first.
    if (wnd.GetSafeHwnd()) wnd.DestroyWindow();
  }
  operator HWND() const { return wnd.GetSafeHwnd(); }  // NOLINT
};

// Paints itself blue: what the snapshot keeps.
class CBlueWnd : public CWnd {
 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(&r, RGB(0, 0, 200));
  }
};

// Clears the host callback on both sides of a test, because g_draw is global and a callback may
// refer to a test's locals. The icon is destroyed in TearDown, after the test body and the show it
// used have gone.
class ChannelAVShowTest : public ::testing::Test {
 protected:
  void SetUp() override { SetHostDraw(nullptr); }
  void TearDown() override {
    SetHostDraw(nullptr);
    DestroyIcon(icon);
  }
  HICON icon = SolidIcon(kIconColour);
};

// The pixels of the mute stroke within the overlay, top-down.
std::set<std::pair<int, int>> StrokePixels() {
  std::set<std::pair<int, int>> s;
  for (int k = 1; k <= 15; ++k) s.insert({k, 32 - k});
  for (int k = 1; k <= 14; ++k) s.insert({k - 1, 32 - k});
  for (int k = 2; k <= 14; ++k) s.insert({k, 33 - k});
  return s;
}

// Checks the bar of a picture whose overlay sits at (ox, oy): `steps` steps
// drawn over `under(x, y)`, the rest of the bar area showing it unchanged.
void ExpectBar(const QImage& img, int ox, int oy, int steps, const std::function<uint32_t(int, int)>& under,
               const char* what) {
  for (int k = 0; k < 16; ++k) {
    const bool drawn = k < steps;
    for (int col = 0; col < 2; ++col) {
      const int x = ox + 16 + 3 * k + col;
      for (int y : {oy + 31, oy + 30 - 2 * k}) {  // bottom and top row of the step
        const uint32_t want = drawn ? Blend(StepRed(k), under(x, y)) : under(x, y);
        ASSERT_EQ(want, At(img, x, y)) << what << ": step " << k << " column " << col << " row " << y;
      }
      // The row just above the step must be untouched, which pins its height. For step 15 it is
      // the row above the overlay, outside the picture if oy is 0.
      const int above = oy + 29 - 2 * k;
      if (above >= 0) {
        ASSERT_EQ(under(x, above), At(img, x, above)) << what << ": above step " << k;
      }
    }
    // The third column of each step's cell stays empty; the last one lies beyond the overlay and
    // may be beyond the picture.
    const int gap = ox + 18 + 3 * k;
    if (gap < img.width()) {
      ASSERT_EQ(under(gap, oy + 31), At(img, gap, oy + 31)) << what << ": gap after step " << k;
    }
  }
}

TEST_F(ChannelAVShowTest, LevelsDrawTheirStepsOnTheComposedPicture) {
  ScopedTestClock clock(5000);
  Window w(100, 60);
  ChannelAVShow show(w, 16, 12, icon, 7);
  show.SetAudioMode(true);
  const auto frame = SolidFrame(16, 12, kBackground);
  // Steps shown by level: step k (k >= 1) comes when the level exceeds the
  // k-th of 0, 1, 3, 5, 8, 12, 17, 22, 28, 35, 43, 51, 60, 70, 81.
  const struct {
    // Level 50 exceeds the first 11 thresholds, up to 43, and with step 0 shows 12 steps. Level 1
    // exceeds only 0 and shows two. The closing 5 and 0 make the bar shrink after a full one, so
    // steps drawn earlier have to disappear.
    uint16_t level;
    int steps;
  } cases[] = {{0, 0}, {1, 2}, {2, 3}, {3, 3}, {4, 4}, {50, 12}, {51, 12}, {52, 13}, {81, 15}, {82, 16}, {100, 16},
               {5, 4}, {0, 0}};
  for (const auto& c : cases) {
    // The level goes first, since the frame is composed with the bar as it stands when the frame
    // arrives.
    show.ShowAudioLevel(c.level);
    show.ShowVideoFrame(frame.data(), static_cast<int>(frame.size()));
    const QImage img = Held(w);
    ASSERT_EQ(QSize(100, 60), img.size());
    const std::string what = "level " + std::to_string(c.level);
    // The overlay sits 5 pixels from the left and 37 above the bottom edge: 60 - 37 = 23. The icon
    // fills its lower left 16 x 16 pixels, so its top row is 23 + 16 = 39.
    ExpectBar(img, 5, 23, c.steps, [](int, int) { return kBackground; }, what.c_str());
    EXPECT_EQ(Blend(kIconColour, kBackground), At(img, 5, 39)) << what << ": the icon's top-left";
    EXPECT_EQ(kBackground, At(img, 4, 39)) << what;
  }
}

TEST_F(ChannelAVShowTest, ARepeatedLevelPaintsOnlyAnIdleWindowInAudioMode) {
  ScopedTestClock clock(100);
  Window w(100, 60);
  ChannelAVShow show(w, 16, 12, icon, 7);
  const auto frame = SolidFrame(16, 12, kBackground);
  show.SetAudioMode(true);
  show.ShowAudioLevel(50);
  show.ShowVideoFrame(frame.data(), static_cast<int>(frame.size()));
  ASSERT_FALSE(Held(w).isNull());

  // Dropping the held picture turns it into a marker: if it is still null after the next call,
  // that call painted nothing.
  plat::ui::ClearWindowPicture(w);
  show.ShowAudioLevel(50);
  EXPECT_TRUE(Held(w).isNull()) << "the same level again, not idle: nothing new";

  // One millisecond past the limit of 1000, so the stream now counts as idle.
  TestClock::Advance(1001);
  show.SetAudioMode(false);
  show.ShowAudioLevel(50);
  EXPECT_TRUE(Held(w).isNull()) << "idle, but a repeated level paints only in audio mode";

  show.SetAudioMode(true);
  show.ShowAudioLevel(50);
  const QImage idle = Held(w);
  ASSERT_FALSE(idle.isNull()) << "idle, audio mode, repeated level: the idle picture";
  // No callback: the snapshot of the window (its background), with the bar of 50.
  const uint32_t snap = At(idle, 90, 5);
  EXPECT_NE(kBackground, snap);
  for (int y = 0; y < 23; ++y) ASSERT_EQ(snap, At(idle, 50, y)) << "the snapshot is one colour, row " << y;
  ExpectBar(idle, 5, 23, 12, [&](int, int) { return snap; }, "idle");
  EXPECT_FALSE(show.IsIdle()) << "the idle paint counts as a paint";

  // A new level on an idle window paints whatever the audio mode.
  TestClock::Advance(1001);
  show.SetAudioMode(false);
  plat::ui::ClearWindowPicture(w);
  // Level 1 differs from the last 50, so the bar drops from 12 steps to 2 in the same paint.
  show.ShowAudioLevel(1);
  ASSERT_FALSE(Held(w).isNull());
  ExpectBar(Held(w), 5, 23, 2, [&](int, int) { return snap; }, "new level");
}

TEST_F(ChannelAVShowTest, MutedStreamShowsTheStrokeAndIgnoresLevels) {
  ScopedTestClock clock(100);
  Window w(100, 60);
  ChannelAVShow show(w, 16, 12, icon, 7);
  const auto frame = SolidFrame(16, 12, kBackground);
  const int size = static_cast<int>(frame.size());
  show.SetAudioMode(true);
  show.ShowAudioLevel(50);
  show.SetMicMuted(true);
  // Makes the stream idle, so that only the muting can keep the levels below from painting.
  TestClock::Advance(2000);
  plat::ui::ClearWindowPicture(w);
  // Covers changed levels as well as 50, the level set before muting.
  for (uint16_t level : {80, 0, 50, 100}) show.ShowAudioLevel(level);
  EXPECT_TRUE(Held(w).isNull()) << "muted: no idle paint";

  show.ShowVideoFrame(frame.data(), size);
  QImage img = Held(w);
  ASSERT_FALSE(img.isNull());
  // No step may remain of the 12 that level 50 stood for.
  ExpectBar(img, 5, 23, 0, [](int, int) { return kBackground; }, "muted");
  const auto stroke = StrokePixels();
  for (int y = 16; y < 32; ++y) {
    for (int x = 0; x < 16; ++x) {
      // Stroke pixels replace the icon's colour before the blend, so they mix pure red with the
      // background and not with the icon.
      const uint32_t want = stroke.count({x, y}) ? Blend(kPureRed, kBackground) : Blend(kIconColour, kBackground);
      ASSERT_EQ(want, At(img, 5 + x, 23 + y)) << "overlay pixel " << x << "," << y;
    }
  }
  EXPECT_EQ(Blend(kPureRed, kBackground), At(img, 5 + 0, 23 + 31)) << "the stroke starts at the lower-left corner";
  EXPECT_EQ(Blend(kPureRed, kBackground), At(img, 5 + 15, 23 + 17)) << "and ends at (15, 17)";

  // Unmuted, the first non-zero level draws its bar, though it was drawn
  // before muting.
  show.SetMicMuted(false);
  // 30 exceeds nine thresholds, up to 28, which makes ten steps with step 0.
  show.ShowAudioLevel(30);
  show.ShowVideoFrame(frame.data(), size);
  img = Held(w);
  ExpectBar(img, 5, 23, 10, [](int, int) { return kBackground; }, "unmuted");
  EXPECT_EQ(Blend(kIconColour, kBackground), At(img, 5, 23 + 31)) << "no stroke";
}

TEST_F(ChannelAVShowTest, SmallWindowsShowNoOverlay) {
  // Both sides must be larger than 40. A 41-pixel-wide window has room for only 36 of the
  // overlay's 64 columns, yet still shows the icon whole.
  const struct {
    int w, h;
    bool overlay;
  } cases[] = {{40, 40, false}, {41, 41, true}, {40, 100, false}, {100, 40, false}, {41, 100, true}};
  const auto frame = SolidFrame(16, 12, kBackground);
  for (const auto& c : cases) {
    Window w(c.w, c.h);
    ChannelAVShow show(w, 16, 12, icon, 1);
    show.SetAudioMode(true);
    show.ShowVideoFrame(frame.data(), static_cast<int>(frame.size()));
    const QImage img = Held(w);
    ASSERT_EQ(QSize(c.w, c.h), img.size());
    const int oy = c.h - 37;  // 41 x 41: the overlay at (5, 4)
    int overlaid = 0;
    for (int y = 0; y < c.h; ++y) {
      // Counts the pixels that differ from the plain frame. With no level given the bar is empty,
      // so the icon's 256 pixels are the whole overlay.
      for (int x = 0; x < c.w; ++x) overlaid += At(img, x, y) != kBackground;
    }
    if (!c.overlay) {
      EXPECT_EQ(0, overlaid) << c.w << "x" << c.h;
      continue;
    }
    EXPECT_EQ(16 * 16, overlaid) << "the icon alone (no level yet) " << c.w << "x" << c.h;
    EXPECT_EQ(Blend(kIconColour, kBackground), At(img, 5, oy + 16));
    EXPECT_EQ(Blend(kIconColour, kBackground), At(img, 20, oy + 31));
    EXPECT_EQ(kBackground, At(img, 4, oy + 16));
    EXPECT_EQ(kBackground, At(img, 21, oy + 31));
  }
}

TEST_F(ChannelAVShowTest, WindowsAreListedOnceAndUnknownDetachesChangeNothing) {
  Window a(60, 50);
  Window b(60, 50);
  ChannelAVShow show(a, 16, 12, icon, 1);
  const auto frame = SolidFrame(16, 12, kBackground);
  const int size = static_cast<int>(frame.size());

  // The constructor has already listed this window, so this attach is a duplicate.
  show.AttachWindow(a, true);
  show.AttachWindow(a, false);
  show.ShowVideoFrame(frame.data(), size);
  EXPECT_TRUE(Held(a).isNull()) << "attached twice, listed once: one detach takes it off";

  show.AttachWindow(a, true);
  // Detaching a window that was never attached, and attaching or detaching null, must leave the
  // list as it was: the next frame still reaches a and not b.
  show.AttachWindow(b, false);
  show.AttachWindow(nullptr, false);
  show.AttachWindow(nullptr, true);
  show.ShowVideoFrame(frame.data(), size);
  EXPECT_FALSE(Held(a).isNull());
  EXPECT_TRUE(Held(b).isNull());

  show.AttachWindow(b, true);
  show.ShowVideoFrame(frame.data(), size);
  EXPECT_FALSE(Held(b).isNull());
  show.AttachWindow(a, false);
  EXPECT_TRUE(Held(a).isNull()) << "a detached window goes back to its own painting";
  EXPECT_FALSE(Held(b).isNull());
  // Detaching drops the held picture at once, without waiting for a frame; the frame sent
  // afterwards must not bring one back.
  show.DetachAllWindows();
  EXPECT_TRUE(Held(b).isNull());
  show.ShowVideoFrame(frame.data(), size);
  EXPECT_TRUE(Held(a).isNull());
  EXPECT_TRUE(Held(b).isNull());
}

TEST_F(ChannelAVShowTest, IdleAfterMoreThanASecondAlsoAcrossTheTickWrap) {
  // The second start is 512 ms before the 32-bit tick wraps, so start + 999 reads 487. The elapsed
  // time is right only as an unsigned difference.
  for (DWORD start : {DWORD{0}, DWORD{0xFFFFFE00u}}) {
    ScopedTestClock clock(start);
    Window w(60, 50);
    ChannelAVShow show(w, 16, 12, icon, 1);
    // Nothing has been painted yet, so these times run from the construction of the show. Exactly
    // 1000 ms is not idle, 1001 is.
    const struct {
      DWORD after;
      bool idle;
    } cases[] = {{0, false}, {999, false}, {1000, false}, {1001, true}, {70000, true}};
    for (const auto& c : cases) {
      // Sets the tick absolutely, so the cases do not add up.
      TestClock::SetTick(start + c.after);
      EXPECT_EQ(c.idle, show.IsIdle()) << std::hex << start << " +" << std::dec << c.after;
    }
    // A frame is a paint: idle again only a second after it.
    const auto frame = SolidFrame(16, 12, kBackground);
    show.ShowVideoFrame(frame.data(), static_cast<int>(frame.size()));
    EXPECT_FALSE(show.IsIdle());
    TestClock::Advance(1001);
    EXPECT_TRUE(show.IsIdle());
  }
}

TEST_F(ChannelAVShowTest, HostDrawsTheIdlePictureOnTheEngineThreadUnderTheOverlay) {
  ScopedTestClock clock(10);
  Window w(120, 80);
  ChannelAVShow show(w, 16, 12, icon, 4242);
  // The callback only records what it was given; the checks run on the test thread after the join,
  // when the vector can be read without the lock.
  struct Call {
    std::thread::id thread;
    uint32_t uin;
    int w, h;
    bool context;
  };
  std::vector<Call> calls;
  std::mutex mu;
  SetHostDraw([&](uint32_t uin, HDC dc, int width, int height) {
    CDC* cdc = CDC::FromHandle(dc);
    if (cdc) cdc->FillSolidRect(0, 0, width, height, RGB(0, 160, 0));
    std::lock_guard<std::mutex> lock(mu);
    calls.push_back({std::this_thread::get_id(), uin, width, height, cdc != nullptr});
    return true;
  });
  // Makes the stream idle, the state in which a new level paints by itself and the host is asked
  // for a picture.
  TestClock::Advance(1001);
  std::thread::id engine;
  std::thread t([&] {
    // Written on the worker and read after join(), which orders the two accesses.
    engine = std::this_thread::get_id();
    show.ShowAudioLevel(20);  // a new level on an idle stream
  });
  t.join();
  ASSERT_EQ(1u, calls.size());
  EXPECT_EQ(engine, calls[0].thread);
  EXPECT_EQ(4242u, calls[0].uin);
  EXPECT_EQ(120, calls[0].w);
  EXPECT_EQ(80, calls[0].h);
  EXPECT_TRUE(calls[0].context);
  const QImage img = Held(w);
  ASSERT_EQ(QSize(120, 80), img.size());
  const uint32_t green = Rgb(0, 160, 0);
  EXPECT_EQ(green, At(img, 60, 10));
  // The overlay's top is 80 - 37 = 43, so the icon starts at row 59. The blend over green shows
  // that the overlay goes on after the host has drawn.
  EXPECT_EQ(Blend(kIconColour, green), At(img, 5, 80 - 37 + 16));
  // Level 20 shows 8 steps (20 > 17, not > 22).
  ExpectBar(img, 5, 80 - 37, 8, [&](int, int) { return green; }, "host picture");
}

TEST_F(ChannelAVShowTest, WithoutAHostCallbackTheSnapshotShows) {
  ScopedTestClock clock(10);
  CBlueWnd w;
  ASSERT_TRUE(w.CreateEx(0, nullptr, "blue", WS_POPUP, CRect(0, 0, 90, 70), nullptr, 0));
  // The snapshot is taken here, so the window must exist and be able to paint itself blue before
  // the show is built.
  ChannelAVShow show(w, 16, 12, icon, 1);
  TestClock::Advance(1500);
  show.ShowAudioLevel(3);
  const QImage img = Held(w);
  ASSERT_EQ(QSize(90, 70), img.size());
  const uint32_t blue = Rgb(0, 0, 200);
  EXPECT_EQ(blue, At(img, 45, 10)) << "the window as it was at construction";
  EXPECT_EQ(Blend(kIconColour, blue), At(img, 5, 70 - 37 + 16));
  // Level 3 exceeds 0 and 1 but not 3, so steps 0 to 2 show.
  ExpectBar(img, 5, 70 - 37, 3, [&](int, int) { return blue; }, "snapshot");
  // This is a bare CWnd without the Window helper's destructor, so the test destroys it itself.
  w.DestroyWindow();
}

TEST_F(ChannelAVShowTest, BuiltWithoutAWindowItHasNoOverlays) {
  ScopedTestClock clock(10);
  Window w(100, 60);
  // The window attached afterwards receives frames, but does not give the show the overlays it was
  // built without.
  ChannelAVShow show(nullptr, 16, 12, icon, 1);
  show.AttachWindow(w, true);
  show.SetAudioMode(true);
  // Long enough to be idle: with overlays, this level would have painted.
  TestClock::Advance(5000);
  show.ShowAudioLevel(50);
  EXPECT_TRUE(Held(w).isNull()) << "levels do nothing without overlays";
  const auto frame = SolidFrame(16, 12, kBackground);
  show.ShowVideoFrame(frame.data(), static_cast<int>(frame.size()));
  const QImage img = Held(w);
  ASSERT_FALSE(img.isNull());
  // Every pixel is compared, so neither icon nor bar may appear anywhere.
  for (int y = 0; y < img.height(); ++y) {
    for (int x = 0; x < img.width(); ++x) ASSERT_EQ(kBackground, At(img, x, y)) << x << "," << y;
  }
  // Create accepts a null window together with a null icon.
  std::unique_ptr<ChannelAVShow> made(ChannelAVShow::Create(nullptr, 16, 12, nullptr, 0));
  EXPECT_NE(nullptr, made);
}

TEST_F(ChannelAVShowTest, FramesThatDoNotHoldTheFormatAreNotPainted) {
  Window w(60, 50);
  ChannelAVShow show(w, 16, 12, icon, 1);
  // SetVideoSize returns the bytes a frame must hold: 16 * 12 * 3 = 576.
  EXPECT_EQ(16 * 12 * 3, show.SetVideoSize(16, 12));
  const auto frame = SolidFrame(16, 12, kBackground);
  const int size = static_cast<int>(frame.size());
  // One byte too few, none, a negative count and a single byte are all refused before anything is
  // painted.
  for (int count : {size - 1, 0, -5, 1}) {
    show.ShowVideoFrame(frame.data(), count);
    EXPECT_TRUE(Held(w).isNull()) << count << " bytes";
  }
  show.ShowVideoFrame(nullptr, size);
  EXPECT_TRUE(Held(w).isNull());
  show.ShowVideoFrame(frame.data(), size + 100);  // more than enough is fine
  EXPECT_FALSE(Held(w).isNull());
  // A bigger format asks for more.
  EXPECT_EQ(32 * 24 * 3, show.SetVideoSize(32, 24));
  // Removes the picture of the good frame; otherwise the null check below could not show that the
  // 576-byte frame is refused by a format that needs 2304.
  plat::ui::ClearWindowPicture(w);
  show.ShowVideoFrame(frame.data(), size);
  EXPECT_TRUE(Held(w).isNull());
}

// Eight vertical bars, the frame's top twelfth dark grey.
constexpr uint32_t kBars[8] = {0xFFFFFF, 0xFFFF00, 0x00FFFF, 0x00FF00, 0xFF00FF, 0xFF0000, 0x0000FF, 0x000000};
constexpr uint32_t kTopBand = 0x282828;

// Scales with w and h, so the same function describes the frame sent and the picture expected. At
// 160 x 120 the band has 10 rows and each bar 20 columns; at 320 x 240 they have 20 and 40.
uint32_t PatternAt(int x, int y, int w, int h) { return y < h / 12 ? kTopBand : kBars[x * 8 / w]; }

TEST_F(ChannelAVShowTest, HeadlessWindowShowsStretchedFramesWithTheOverlay) {
  plat::ScopedTestClock clock(50000);
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 340, 260), nullptr, 0));
  CWnd video;
  ASSERT_TRUE(video.Create(nullptr, "video", WS_CHILD | WS_VISIBLE, CRect(10, 10, 330, 250), &top, 1001));
  // Create returns a raw pointer which the test owns; it is deleted below, before the parent
  // window is destroyed.
  ChannelAVShow* show = ChannelAVShow::Create(video, 160, 120, icon, 99);
  ASSERT_NE(nullptr, show);
  show->SetAudioMode(true);
  show->ShowAudioLevel(50);
  const auto frame = MakeFrame(160, 120, [](int x, int y) { return PatternAt(x, y, 160, 120); });
  std::atomic<bool> done{false};
  std::thread sender([&] {
    // Five frames a second for a second, as the video pipeline sends them,
    // on the test clock: however slow the machine, the stream never looks
    // idle.
    for (int i = 0; i < 5; ++i) {
      show->ShowVideoFrame(frame.data(), static_cast<int>(frame.size()));
      // No advance after the last frame, so the stream is still active at the IsIdle check further
      // down.
      if (i < 4) plat::TestClock::Advance(200);
    }
    done = true;
  });
  EXPECT_TRUE(WaitFor([&] { return done.load(); }));
  sender.join();
  ASSERT_FALSE(Held(video).isNull());

  const std::string png = testing_support::ArtefactPath("mevodll", "channel-video.png");
  ASSERT_TRUE(plat::ui::RenderToPng(&video, png.c_str()));
  const QImage img(QString::fromStdString(png));
  ASSERT_EQ(QSize(320, 240), img.size());
  // The picture the right way up: the grey band on top, the bars below it,
  // exact at each stretched bar's centre.
  for (int i = 0; i < 8; ++i) {
    // Row 10 lies inside the 20-row band. Column 20 + 40i is the middle of a 40-pixel bar, away
    // from edges where stretching could mix colours. The overlay covers rows 203 to 234, so row
    // 239 is clear of it.
    EXPECT_EQ(kTopBand, At(img, 20 + 40 * i, 10)) << "bar " << i;
    EXPECT_EQ(kBars[i], At(img, 20 + 40 * i, 120)) << "bar " << i;
    EXPECT_EQ(kBars[i], At(img, 20 + 40 * i, 239)) << "bar " << i << " bottom row";
  }
  // The overlay at (5, 240 - 37): the icon over the white bar, the level bar
  // of 50 (12 steps) over whatever bar lies under each column.
  const int oy = 240 - 37;
  EXPECT_EQ(Blend(kIconColour, kBars[0]), At(img, 5, oy + 16));
  EXPECT_EQ(Blend(kIconColour, kBars[0]), At(img, 20, oy + 31));
  EXPECT_EQ(kBars[0], At(img, 4, oy + 16));
  // The level bar crosses from the white bar into the yellow one at x = 40, so each column is
  // blended with the colour beneath it.
  ExpectBar(img, 5, oy, 12, [](int x, int y) { return PatternAt(x, y, 320, 240); }, "end to end");
  EXPECT_FALSE(show->IsIdle());

  // A frame one byte short of the format is not shown.
  const auto red = SolidFrame(160, 120, 0xFF0000);
  show->ShowVideoFrame(red.data(), static_cast<int>(red.size()) - 1);
  // Gives a wrongly accepted frame time to reach the window before the old colour is checked.
  testing_support::PumpFor(20);
  EXPECT_EQ(kBars[0], At(plat::ui::RenderToImage(&video), 20, 120));
  show->ShowVideoFrame(red.data(), static_cast<int>(red.size()));
  EXPECT_EQ(0xFF0000u, At(plat::ui::RenderToImage(&video), 20, 120));
  delete show;
  EXPECT_TRUE(Held(video).isNull()) << "the stream's last picture leaves with it";
  top.DestroyWindow();
}

TEST_F(ChannelAVShowTest, AWindowDestroyedWhileFramesFlowIsNotPaintedAgain) {
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 160), nullptr, 0));
  // On the heap, so the window object can be deleted while the sender is still using the show,
  // which was given only the handle.
  auto* video = new CWnd;
  ASSERT_TRUE(video->Create(nullptr, "video", WS_CHILD | WS_VISIBLE, CRect(0, 0, 160, 120), &top, 1));
  const HWND h = video->GetSafeHwnd();
  ChannelAVShow show(h, 160, 120, icon, 5);
  show.SetAudioMode(true);
  const auto frame = SolidFrame(160, 120, kBackground);
  std::atomic<bool> stop{false};
  std::atomic<int> sent{0};
  std::thread sender([&] {
    while (!stop) {
      show.ShowVideoFrame(frame.data(), static_cast<int>(frame.size()));
      // The changing level keeps the level path running beside the frames, so both meet the
      // vanished window.
      show.ShowAudioLevel(static_cast<uint16_t>(sent % 100));
      ++sent;
      std::this_thread::yield();
    }
  });
  // Destroy only after a first picture has arrived; otherwise the window might go before any frame
  // was painted.
  EXPECT_TRUE(WaitFor([&] { return !Held(h).isNull(); }));
  video->DestroyWindow();
  delete video;
  // Waiting for more than 20 further rounds makes sure that frames really were sent to the dead
  // handle.
  const int after = sent;
  EXPECT_TRUE(WaitFor([&] { return sent > after + 20; }));
  stop = true;
  sender.join();
  testing_support::PumpFor(20);
  EXPECT_TRUE(Held(h).isNull());
  // Showing a picture on a destroyed window's handle is refused directly as well, not just through
  // the show.
  EXPECT_FALSE(plat::ui::ShowWindowPicture(h, QImage(4, 4, QImage::Format_RGB32)));
  top.DestroyWindow();
}

TEST_F(ChannelAVShowTest, FramesFromTwoThreadsToOneWindow) {
  CWnd top;
  ASSERT_TRUE(top.CreateEx(0, nullptr, "host", WS_POPUP | WS_VISIBLE, CRect(0, 0, 200, 160), nullptr, 0));
  CWnd video;
  ASSERT_TRUE(video.Create(nullptr, "video", WS_CHILD | WS_VISIBLE, CRect(0, 0, 160, 120), &top, 1));
  ChannelAVShow show(video, 160, 120, icon, 5);
  show.SetAudioMode(true);
  const uint32_t colours[2] = {0x3060A0, 0xA06030};
  std::atomic<int> finished{0};
  // Both threads run this against one show, each with its own solid colour, so a picture mixed
  // from two frames would show up as a wrong colour.
  auto send = [&](int which) {
    const auto frame = SolidFrame(160, 120, colours[which]);
    // A fixed number of frames, not a span of time: as many on a slow
    // machine as on a fast one.
    for (int i = 0; i < 400;) {
      show.ShowVideoFrame(frame.data(), static_cast<int>(frame.size()));
      // Walks through levels 0 to 100, with the second thread one ahead. i is advanced here, so
      // the mute test on the next line sees the count of frames sent.
      show.ShowAudioLevel(static_cast<uint16_t>((i++ * 7 + which) % 101));
      // Only the second thread switches the mute: off at 50, 150, 250 and 350 frames, on at 100,
      // 200, 300 and 400.
      if (which == 1 && i % 50 == 0) show.SetMicMuted(i % 100 == 0);
    }
    ++finished;
  };
  std::thread a(send, 0);
  std::thread b(send, 1);
  EXPECT_TRUE(WaitFor([&] {
    // Rendering on the test thread in the meantime makes the window's own painting compete with
    // both senders.
    plat::ui::RenderToImage(&video);
    return finished == 2;
  }));
  a.join();
  b.join();
  // (100, 20) is outside the overlay, which covers x 5 to 68 and y 83 to 114, so it must be
  // exactly one sender's colour; which of them comes last is open.
  const uint32_t shown = At(plat::ui::RenderToImage(&video), 100, 20);
  EXPECT_TRUE(shown == colours[0] || shown == colours[1]) << std::hex << shown;
  top.DestroyWindow();
}

}  // namespace
