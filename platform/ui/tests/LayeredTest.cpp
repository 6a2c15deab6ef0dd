/*
 * Renders layered windows to images and checks the resulting alpha. A window painted half in the
 * key colour is given each combination of colour key and overall alpha, the attributes are read
 * back, and one pixel of each half is compared. The second test covers which windows accept
 * attributes at all.
 */
#include <gtest/gtest.h>

#include "platform/ui/Dc.h"
#include "platform/ui/OwnerDraw.h"
#include "platform/ui/tests/DrawTestUtil.h"

namespace {

constexpr COLORREF kKey = RGB(255, 0, 255);

// Left half in the key colour, right half blue.
class CHalfWnd : public CWnd {
 protected:
  void OnPaint() override {
    CPaintDC dc(this);
    CRect r;
    GetClientRect(&r);
    dc.FillSolidRect(0, 0, r.Width() / 2, r.Height(), kKey);
    // Takes the remaining width, so an odd one leaves no gap: 41 splits into 20 and 21.
    dc.FillSolidRect(r.Width() / 2, 0, r.Width() - r.Width() / 2, r.Height(), RGB(0, 0, 200));
  }
};

TEST(LayeredTest, ColourKeyAndAlphaShowInTheRender) {
  struct Case {
    const char* name;
    DWORD flags;
    BYTE alpha;
    int keyAlpha;   // alpha of a key-coloured pixel in the render
    int blueAlpha;  // alpha of a blue pixel
  } cases[] = {{"layered-none", 0, 0, 255, 255},
               {"layered-key", LWA_COLORKEY, 0, 0, 255},
               {"layered-alpha", LWA_ALPHA, 128, 128, 128},
               {"layered-both", LWA_COLORKEY | LWA_ALPHA, 64, 0, 64}};
  for (const auto& c : cases) {
    CHalfWnd w;
    ASSERT_TRUE(w.CreateEx(WS_EX_LAYERED, nullptr, "l", WS_POPUP, CRect(0, 0, 40, 20), nullptr, 0));
    ASSERT_TRUE(SetLayeredWindowAttributes(w, kKey, c.alpha, c.flags)) << c.name;
    COLORREF key = 0;
    BYTE alpha = 0;
    // A value no case uses, so a match below proves that the call wrote it.
    DWORD flags = 99;
    ASSERT_TRUE(GetLayeredWindowAttributes(w, &key, &alpha, &flags));
    EXPECT_EQ(kKey, key);
    EXPECT_EQ(c.alpha, alpha);
    EXPECT_EQ(c.flags, flags);
    const QImage img = drawtest::RenderKept(&w, c.name);
    ASSERT_EQ(QSize(40, 20), img.size());
    EXPECT_EQ(c.keyAlpha, qAlpha(img.pixel(5, 10))) << c.name;
    EXPECT_NEAR(c.blueAlpha, qAlpha(img.pixel(35, 10)), 1) << c.name;
    // The alpha changes but the colour does not: blue reads 200 even at alpha 64.
    EXPECT_EQ(200, qBlue(img.pixel(35, 10))) << c.name;
    w.DestroyWindow();
  }
}

TEST(LayeredTest, OnlyLayeredTopLevelWindowsTakeAttributes) {
  CWnd plain;
  ASSERT_TRUE(plain.CreateEx(0, nullptr, "p", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  EXPECT_FALSE(SetLayeredWindowAttributes(plain, 0, 100, LWA_ALPHA));
  EXPECT_FALSE(GetLayeredWindowAttributes(plain, nullptr, nullptr, nullptr));
  EXPECT_EQ(255, qAlpha(plat::ui::RenderToImage(&plain).pixel(2, 2)));
  CWnd child;
  ASSERT_TRUE(child.CreateEx(WS_EX_LAYERED, nullptr, "c", WS_CHILD | WS_VISIBLE, CRect(0, 0, 5, 5), &plain, 3));
  EXPECT_FALSE(SetLayeredWindowAttributes(child, 0, 100, LWA_ALPHA));
  EXPECT_FALSE(SetLayeredWindowAttributes(nullptr, 0, 100, LWA_ALPHA));
  // The style added afterwards, as windows that fade do.
  plain.ModifyStyleEx(0, WS_EX_LAYERED);
  // The same window was refused above; the added style is the only difference.
  EXPECT_TRUE(SetLayeredWindowAttributes(plain, 0, 100, LWA_ALPHA));
  EXPECT_EQ(100, qAlpha(plat::ui::RenderToImage(&plain).pixel(2, 2)));
}

}  // namespace
