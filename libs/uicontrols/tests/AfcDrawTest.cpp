/*
 * Checks the bitmap helpers pixel by pixel against expected values worked out by the same formula
 * that built the source. MakeBitmap turns a colour function into a bitmap handle, and Canvas wraps
 * such a bitmap in a memory context so that a blit can be read back with GetPixel. The blit tests
 * look for key-colour pixels that leave the target alone, and the region tests open the region
 * handle to ask which points survived. The message test replaces the real box with a recorder, so
 * nothing waits for a user.
 */
#include <gtest/gtest.h>

#include <QImage>
#include <QRegion>
#include <functional>
#include <string>

#include "libs/uicontrols/AfcDraw.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"

namespace {

// A bitmap handle over pixels given as COLORREFs, row by row.
HBITMAP MakeBitmap(int w, int h, const std::function<COLORREF(int, int)>& pixel) {
  // The pixels are premultiplied, but qRgb below gives full alpha, so the stored colours equal the
  // ones passed in and exact comparison works.
  QImage image(w, h, QImage::Format_ARGB32_Premultiplied);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const COLORREF c = pixel(x, y);
      image.setPixel(x, y, qRgb(GetRValue(c), GetGValue(c), GetBValue(c)));
    }
  }
  return plat::ui::BitmapFromImage(image);
}

// A memory context drawing on a bitmap of one colour.
struct Canvas {
  // A single colour is wrapped in a function that ignores its coordinates, so both constructors
  // share one path.
  Canvas(int w, int h, COLORREF fill) : Canvas(w, h, [fill](int, int) { return fill; }) {}
  Canvas(int w, int h, const std::function<COLORREF(int, int)>& pixel) {
    bitmap.Attach(MakeBitmap(w, h, pixel));
    dc.CreateCompatibleDC(nullptr);
    // The context's former bitmap is kept because the destructor must select it again: the canvas
    // bitmap is then no longer selected when the members are destroyed.
    old = dc.SelectObject(&bitmap);
  }
  ~Canvas() { dc.SelectObject(old); }
  CBitmap bitmap;
  CDC dc;
  CBitmap* old = nullptr;
};

// Reaches into the kit's handle for the QRegion behind it, so tests can compare regions and ask
// for points; h must not be null.
QRegion RegionOf(HRGN h) { return h->region; }

constexpr COLORREF kKey = RGB(255, 0, 255);
constexpr COLORREF kRed = RGB(200, 10, 10);
constexpr COLORREF kBack = RGB(0, 90, 0);

// A source without the key must be copied in full and nothing outside touched: 4 x 3 pixels at (2,
// 3) cover x 2 to 5 and y 3 to 5.
TEST(AfcStretchBlt, KeyAbsentFromSourceCopiesTheWholeRectangle) {
  Canvas source(4, 3, kRed);
  Canvas target(10, 10, kBack);
  EXPECT_TRUE(AFCStretchBlt(&target.dc, 2, 3, 4, 3, &source.dc, 0, 0, 4, 3, kKey));
  for (int y = 0; y < 10; ++y) {
    for (int x = 0; x < 10; ++x) {
      const bool inside = x >= 2 && x < 6 && y >= 3 && y < 6;
      ASSERT_EQ(target.dc.GetPixel(x, y), inside ? kRed : kBack) << x << "," << y;
    }
  }
}

TEST(AfcStretchBlt, StretchedTwiceKeepsTargetExactlyWhereTheSourceHadTheKey) {
  // A 3x2 source: key in a diagonal pattern, two other colours elsewhere.
  auto src = [](int x, int y) { return (x + y) % 2 == 0 ? kKey : (x == 2 ? kRed : RGB(1, 2, 3)); };
  Canvas source(3, 2, src);
  Canvas target(8, 6, kBack);
  target.dc.SetTextColor(RGB(7, 8, 9));
  target.dc.SetBkColor(RGB(1, 1, 1));
  AFCStretchBlt(&target.dc, 1, 1, 6, 4, &source.dc, 0, 0, 3, 2, kKey);
  for (int y = 0; y < 6; ++y) {
    for (int x = 0; x < 8; ++x) {
      COLORREF want = kBack;
      if (x >= 1 && x < 7 && y >= 1 && y < 5) {
        // Each source pixel covers 2 x 2 target pixels from (1, 1). Target (5, 3) maps to ((5 - 1)
        // / 2, (3 - 1) / 2) = (2, 1), which is red.
        const COLORREF s = src((x - 1) / 2, (y - 1) / 2);
        want = s == kKey ? kBack : s;
      }
      ASSERT_EQ(target.dc.GetPixel(x, y), want) << x << "," << y;
    }
  }
  // The call gives the text colour back as it was but leaves the background colour white, so a
  // caller that needs its own background colour must set it again.
  EXPECT_EQ(target.dc.GetBkColor(), RGB(255, 255, 255));
  EXPECT_EQ(target.dc.GetTextColor(), RGB(7, 8, 9));
}

TEST(AfcStretchImage, BitmapAndPictureFormsDrawTheSamePart) {
  // Source 6x1: three key pixels then three red; the part from x = 2.
  HBITMAP strip = MakeBitmap(6, 1, [](int x, int) { return x < 3 ? kKey : kRed; });
  Canvas a(4, 1, kBack);
  // The part is source pixels 2 and 3, one key and one red, drawn twice as wide: targets 0 and 1
  // keep the back and 2 and 3 turn red.
  EXPECT_TRUE(AFCStretchImage(&a.dc, 0, 0, 4, 1, strip, 2, 0, 2, 1, kKey));
  EXPECT_EQ(a.dc.GetPixel(0, 0), kBack);
  EXPECT_EQ(a.dc.GetPixel(1, 0), kBack);
  EXPECT_EQ(a.dc.GetPixel(2, 0), kRed);
  EXPECT_EQ(a.dc.GetPixel(3, 0), kRed);
  ATL::CImage picture;
  picture.Attach(MakeBitmap(6, 1, [](int x, int) { return x < 3 ? kKey : kRed; }));
  Canvas b(4, 1, kBack);
  EXPECT_TRUE(AFCStretchImage(&b.dc, 0, 0, 4, 1, &picture, 2, 0, 2, 1, kKey, false));
  for (int x = 0; x < 4; ++x) EXPECT_EQ(b.dc.GetPixel(x, 0), a.dc.GetPixel(x, 0)) << x;
  ::DeleteObject(strip);
}

// Nothing left over still yields a valid, empty region that the caller must delete; only a null
// bitmap yields a null handle.
TEST(AfcBmpToRgn, AllKeyBitmapGivesAnEmptyRegion) {
  HBITMAP all = MakeBitmap(7, 5, [](int, int) { return kKey; });
  HRGN r = AFCBmpToRgn(all, kKey, 0);
  ASSERT_NE(r, nullptr);
  EXPECT_TRUE(RegionOf(r).isEmpty());
  ::DeleteObject(r);
  ::DeleteObject(all);
  EXPECT_EQ(AFCBmpToRgn(nullptr, kKey, 0), nullptr);
}

TEST(AfcBmpToRgn, CheckerboardEqualsTheKitRegion) {
  // 100x100 single-pixel checkerboard: 5,000 runs, more than two batches.
  HBITMAP board = MakeBitmap(100, 100, [](int x, int y) { return (x + y) % 2 ? kKey : kRed; });
  HRGN ours = AFCBmpToRgn(board, kKey, 0);
  // The kit's own conversion serves as the reference, so a run lost or doubled between batches
  // shows as a difference. The single points after it guard against both being wrong alike.
  HRGN kit = plat::ui::RegionFromBitmap(board, kKey, 0);
  EXPECT_EQ(RegionOf(ours), RegionOf(kit));
  EXPECT_TRUE(RegionOf(ours).contains(QPoint(0, 0)));
  EXPECT_FALSE(RegionOf(ours).contains(QPoint(1, 0)));
  EXPECT_TRUE(RegionOf(ours).contains(QPoint(99, 99)));
  ::DeleteObject(ours);
  ::DeleteObject(kit);
  ::DeleteObject(board);
}

// A pixel is cut when each of its bytes lies between the key's byte and that byte plus the
// tolerance, capped at 255. With key 100 and tolerance 10, 110 is cut while 111 and 99 are kept.
// With key 250 the bound is 255, not 260. The pure blue rows would fail if red and blue were
// swapped on the way, which the grey and magenta rows cannot show.
TEST(AfcBmpToRgn, ToleranceAndChannelsTable) {
  struct Case {
    const char* what;
    COLORREF key, tolerance, pixel;
    bool cut;
  } cases[] = {
      {"exact key", RGB(100, 100, 100), RGB(10, 10, 10), RGB(100, 100, 100), true},
      {"10 above in each byte", RGB(100, 100, 100), RGB(10, 10, 10), RGB(110, 110, 110), true},
      {"11 above in red", RGB(100, 100, 100), RGB(10, 10, 10), RGB(111, 110, 110), false},
      {"11 above in green", RGB(100, 100, 100), RGB(10, 10, 10), RGB(110, 111, 110), false},
      {"11 above in blue", RGB(100, 100, 100), RGB(10, 10, 10), RGB(110, 110, 111), false},
      {"below the key", RGB(100, 100, 100), RGB(10, 10, 10), RGB(99, 100, 100), false},
      {"bound capped at 255", RGB(250, 250, 250), RGB(10, 10, 10), RGB(255, 255, 255), true},
      {"pure blue key cuts blue", RGB(0, 0, 255), 0, RGB(0, 0, 255), true},
      {"pure blue key keeps red", RGB(0, 0, 255), 0, RGB(255, 0, 0), false},
      {"magenta key", RGB(255, 0, 255), 0, RGB(255, 0, 255), true},
      {"grey key", RGB(128, 128, 128), 0, RGB(128, 128, 128), true},
  };
  for (const Case& c : cases) {
    // Pixel under test at (1, 0); a kept red-ish pixel at (0, 0) that is never a key.
    HBITMAP b = MakeBitmap(2, 1, [&](int x, int) { return x == 1 ? c.pixel : RGB(1, 200, 3); });
    HRGN r = AFCBmpToRgn(b, c.key, c.tolerance);
    EXPECT_TRUE(RegionOf(r).contains(QPoint(0, 0))) << c.what;
    EXPECT_EQ(RegionOf(r).contains(QPoint(1, 0)), !c.cut) << c.what;
    ::DeleteObject(r);
    ::DeleteObject(b);
  }
}

TEST(AfcMessage, HookSeesTextCaptionAndType) {
  plat::ui::RecordingAnswerer answers;
  // The queued answer serves the first box; the second call's result is not looked at.
  answers.QueueAnswer(IDNO);
  EXPECT_EQ(AFCMessage("保存吗?", "提示", MB_YESNO | MB_ICONQUESTION, nullptr), IDNO);
  HINSTANCE module = plat::ui::ModuleHandle("AfcMessageTest");
  // The second form of AFCMessage takes a string id and looks it up in the module, so the text has
  // to be registered before the call.
  plat::ui::RegisterString(module, 4711, "模块的文字");
  AFCMessage(4711, module, "标题", MB_OK, nullptr);
  const auto boxes = answers.MessageBoxes();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(std::string(boxes[0].text), "保存吗?");
  EXPECT_EQ(std::string(boxes[0].caption), "提示");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONQUESTION));
  EXPECT_EQ(std::string(boxes[1].text), "模块的文字");
  EXPECT_EQ(std::string(boxes[1].caption), "标题");
  EXPECT_EQ(boxes[1].type, static_cast<UINT>(MB_OK));
  // The registered string would otherwise stay in the process for later tests.
  plat::ui::ClearResources(module);
}

TEST(AfcIsVistaOrWin7, AlwaysZero) { EXPECT_EQ(AFCIsVistaOrWin7(), 0); }

}  // namespace
