// The seven effects over small frames whose results were worked out by hand,
// and each effect over the test-pattern camera's picture saved as a PNG for a
// person to look at.
#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "platform/media/CameraPattern.h"
#include "plugins/mediaplayer/ImageEffects.h"

namespace {

RGBX Px(int r, int g, int b, int spare = 0) {
  RGBX p;
  p.red = static_cast<BYTE>(r);
  p.green = static_cast<BYTE>(g);
  p.blue = static_cast<BYTE>(b);
  p.spare = static_cast<BYTE>(spare);
  return p;
}

const RGBX kUnwritten = Px(0xFF, 0xFF, 0xFF, 0xFF);

bool Same(const RGBX& a, const RGBX& b) {
  return a.red == b.red && a.green == b.green && a.blue == b.blue && a.spare == b.spare;
}

std::string Show(const RGBX& p) {
  return "(" + std::to_string(p.red) + "," + std::to_string(p.green) + "," + std::to_string(p.blue) + "," +
         std::to_string(p.spare) + ")";
}

// Runs `effect` as the device library does: the output filled with 0xFF first.
std::vector<RGBX> Apply(IAVIOVideoProcessorBase& effect, std::vector<RGBX> src, int w, int h) {
  std::vector<RGBX> dst(src.size(), kUnwritten);
  EXPECT_EQ(effect.ProcessPixels(src.data(), CSize(w, h), dst.data(), CSize(w, h)), 1);
  return dst;
}

void ExpectFrame(const std::vector<RGBX>& got, const std::vector<RGBX>& want, int w) {
  ASSERT_EQ(got.size(), want.size());
  for (size_t i = 0; i < got.size(); ++i)
    EXPECT_TRUE(Same(got[i], want[i])) << "pixel (" << i % w << "," << i / w << ") is " << Show(got[i])
                                       << ", expected " << Show(want[i]);
}

// A frame whose every pixel differs: (10x + y + 1, 20 + x, 40 + y, 7).
std::vector<RGBX> Distinct(int w, int h) {
  std::vector<RGBX> f;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) f.push_back(Px(10 * x + y + 1, 20 + x, 40 + y, 7));
  return f;
}

// 3 × 3, black with a white centre; spare bytes 9.
std::vector<RGBX> WhiteCentre() {
  std::vector<RGBX> f(9, Px(0, 0, 0, 9));
  f[4] = Px(255, 255, 255, 9);
  return f;
}

TEST(ImageEffects, GrayWeighsTheChannelsOneSixThree) {
  CImageGrayer gray(nullptr);
  auto out = Apply(gray, {Px(255, 0, 0, 5), Px(0, 255, 0, 5), Px(0, 0, 255, 5), Px(10, 20, 30, 5), Px(255, 255, 255, 5)},
                 5, 1);
  // (255 + 0 + 0) / 10 = 25; 6 × 255 / 10 = 153; 3 × 255 / 10 = 76;
  // (10 + 120 + 90) / 10 = 22; 2550 / 10 = 255. The fourth byte becomes 0.
  ExpectFrame(out, {Px(25, 25, 25, 0), Px(153, 153, 153, 0), Px(76, 76, 76, 0), Px(22, 22, 22, 0),
                    Px(255, 255, 255, 0)},
              5);
}

TEST(ImageEffects, NegativeInvertsTheColoursAndLeavesTheFourthByte) {
  CImageNegator neg(nullptr);
  auto out = Apply(neg, {Px(0, 100, 255, 3), Px(1, 128, 254, 3)}, 2, 1);
  ExpectFrame(out, {Px(255, 155, 0, 0xFF), Px(254, 127, 1, 0xFF)}, 2);
}

TEST(ImageEffects, MirrorsOfAThreeByTwoFrame) {
  // a b c
  // d e f
  const RGBX a = Px(1, 2, 3, 4), b = Px(5, 6, 7, 8), c = Px(9, 10, 11, 12), d = Px(13, 14, 15, 16),
             e = Px(17, 18, 19, 20), f = Px(21, 22, 23, 24);
  const std::vector<RGBX> src = {a, b, c, d, e, f};
  struct Case {
    int horizontal, vertical;
    std::vector<RGBX> want;
  } cases[] = {
      {1, 0, {c, b, a, f, e, d}},
      {0, 1, {d, e, f, a, b, c}},
      {1, 1, {f, e, d, c, b, a}},
      {0, 0, {a, b, c, d, e, f}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE("horizontal " + std::to_string(k.horizontal) + " vertical " + std::to_string(k.vertical));
    CImageFlipper flip(nullptr, k.horizontal, k.vertical);
    ExpectFrame(Apply(flip, src, 3, 2), k.want, 3);
  }
}

TEST(ImageEffects, BlurOfNothingOrLessCopiesWholePixels) {
  for (int amount : {0, -3}) {
    SCOPED_TRACE(amount);
    CImageBlurrer blur(nullptr, amount);
    EXPECT_EQ(blur.Amount(), 0);
    ExpectFrame(Apply(blur, Distinct(4, 3), 4, 3), Distinct(4, 3), 4);
  }
}

TEST(ImageEffects, BlurOfAWhiteCentre) {
  // Amount 1: centre weight 50. Centre: 50 × 255 / 58 = 219. A corner sees
  // itself (50) and three neighbours: 255 / 53 = 4. An edge pixel sees itself
  // and five neighbours: 255 / 55 = 4.
  // Amount 10 (and 11, held at 10): centre weight 5. Centre 1275 / 13 = 98;
  // corner 255 / 8 = 31; edge 255 / 10 = 25.
  struct Case {
    int amount, centre, corner, edge;
  } cases[] = {{1, 219, 4, 4}, {10, 98, 31, 25}, {11, 98, 31, 25}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.amount);
    CImageBlurrer blur(nullptr, k.amount);
    const RGBX co = Px(k.corner, k.corner, k.corner, 0xFF), ed = Px(k.edge, k.edge, k.edge, 0xFF),
               ce = Px(k.centre, k.centre, k.centre, 0xFF);
    ExpectFrame(Apply(blur, WhiteCentre(), 3, 3), {co, ed, co, ed, ce, ed, co, ed, co}, 3);
  }
}

TEST(ImageEffects, SharpenCopiesFramesWithoutAnInside) {
  for (auto [w, h] : {std::pair{2, 2}, std::pair{1, 4}, std::pair{5, 2}}) {
    CImageSharpener sharp(nullptr, 5);
    ExpectFrame(Apply(sharp, Distinct(w, h), w, h), Distinct(w, h), w);
  }
}

TEST(ImageEffects, SharpenFiltersTheInsideAndCopiesTheBorder) {
  // Amount 10: c = 1, every neighbour weighs -1/8, the centre 2. Centre 100
  // among 40s: 200 - 8 × 5 = 160; a green of 0 among 200s: -200, held at 0.
  std::vector<RGBX> src(9, Px(40, 200, 40, 6));
  src[4] = Px(100, 0, 255, 6);
  CImageSharpener sharp(nullptr, 10);
  std::vector<RGBX> want = src;
  want[4] = Px(160, 0, 255, 0xFF);  // 510 - 40 = 470 held at 255
  ExpectFrame(Apply(sharp, src, 3, 3), want, 3);
  // An amount of 0 or below copies; above 10 acts as 10.
  EXPECT_EQ(CImageSharpener(nullptr, -1).Amount(), 0);
  EXPECT_EQ(CImageSharpener(nullptr, 12).Amount(), 10);
  CImageSharpener none(nullptr, 0);
  ExpectFrame(Apply(none, src, 3, 3), src, 3);
}

TEST(ImageEffects, EmbossOfAUniformFrameIsMidGrayButTheLastColumn) {
  CImageEmboss emboss(nullptr, 7);
  auto out = Apply(emboss, std::vector<RGBX>(12, Px(90, 30, 200, 1)), 4, 3);
  for (int y = 0; y < 3; ++y)
    for (int x = 0; x < 4; ++x)
      EXPECT_TRUE(Same(out[y * 4 + x], x == 3 ? kUnwritten : Px(128, 128, 128, 0xFF))) << x << "," << y;
}

TEST(ImageEffects, EmbossDifferencesTruncateTowardZeroAndClamp) {
  struct Case {
    int strength;
    RGBX left, right;
    int want;
  } cases[] = {
      {2, Px(90, 90, 90), Px(30, 30, 30), 248},  // (270 - 90) / 3 = 60
      {2, Px(30, 30, 30), Px(90, 90, 90), 8},    // -60
      {1, Px(10, 0, 0), Px(0, 0, 0), 131},       // 10 / 3 = 3
      {1, Px(0, 0, 0), Px(10, 0, 0), 125},       // -10 / 3 = -3
      {10, Px(90, 90, 90), Px(30, 30, 30), 255},  // 728
      {10, Px(30, 30, 30), Px(90, 90, 90), 0},    // -472
  };
  for (const Case& k : cases) {
    CImageEmboss emboss(nullptr, k.strength);
    auto out = Apply(emboss, {k.left, k.right}, 2, 1);
    EXPECT_TRUE(Same(out[0], Px(k.want, k.want, k.want, 0xFF))) << Show(out[0]) << " want " << k.want;
    EXPECT_TRUE(Same(out[1], kUnwritten));
  }
  // One pixel wide: nothing written at all.
  CImageEmboss emboss(nullptr, 3);
  ExpectFrame(Apply(emboss, Distinct(1, 3), 1, 3), std::vector<RGBX>(3, kUnwritten), 1);
}

TEST(ImageEffects, ConeOfStrengthZeroLeavesTheWrittenAreaUnchanged) {
  // 5 × 5: hw = hh = 2, x and y run 0..1, so columns and rows 1..3 are
  // written, with S = 1 straight from the same place; the rest stays 0xFF.
  for (int strength : {0, 1, -5}) {
    SCOPED_TRACE(strength);
    CImageConeSunken cone(nullptr, strength);
    const auto src = Distinct(5, 5);
    auto out = Apply(cone, src, 5, 5);
    for (int y = 0; y < 5; ++y) {
      for (int x = 0; x < 5; ++x) {
        const bool inside = x >= 1 && x <= 3 && y >= 1 && y <= 3;
        const RGBX& s = src[y * 5 + x];
        EXPECT_TRUE(Same(out[y * 5 + x], inside ? Px(s.red, s.green, s.blue, 0xFF) : kUnwritten))
            << x << "," << y << " " << Show(out[y * 5 + x]);
      }
    }
  }
}

TEST(ImageEffects, ConeOfFullStrengthReachesOutward) {
  // 9 × 9 at strength 100: hw = hh = 4, A = pi / 200, B = pi / 2 - A. For
  // x = 1, y = 0: r = 0.25, S = sin(0.0157 + 0.25 × 1.5551) = sin(0.4045) =
  // 0.3936, sx = 1 / 0.3936 = 2.54 → 2, sy = 0. So output (5, 4) comes from
  // (6, 4) and output (3, 4) from (2, 4). For x = 0, y = 0 the centre stays.
  CImageConeSunken cone(nullptr, 100);
  const auto src = Distinct(9, 9);
  auto out = Apply(cone, src, 9, 9);
  auto colour = [&](int x, int y) {
    const RGBX& s = src[y * 9 + x];
    return Px(s.red, s.green, s.blue, 0xFF);
  };
  EXPECT_TRUE(Same(out[4 * 9 + 5], colour(6, 4))) << Show(out[4 * 9 + 5]);
  EXPECT_TRUE(Same(out[4 * 9 + 3], colour(2, 4))) << Show(out[4 * 9 + 3]);
  EXPECT_TRUE(Same(out[4 * 9 + 4], colour(4, 4))) << Show(out[4 * 9 + 4]);
  EXPECT_TRUE(Same(out[0], kUnwritten));
}

TEST(ImageEffects, ConeWritesNothingIntoFramesTwoOrLessAcross) {
  for (auto [w, h] : {std::pair{2, 6}, std::pair{6, 2}, std::pair{1, 1}}) {
    CImageConeSunken cone(nullptr, 50);
    ExpectFrame(Apply(cone, Distinct(w, h), w, h), std::vector<RGBX>(w * h, kUnwritten), w);
  }
}

// The camera pattern as the device library hands it to effects: top row
// first, red from the third byte of each 24-bit pixel.
std::vector<RGBX> PatternFrame(int w, int h) {
  std::vector<uint8_t> bgr(static_cast<size_t>(w) * h * 3);
  plat::media::DrawTestPattern(bgr.data(), w, h, 5);
  std::vector<RGBX> f(static_cast<size_t>(w) * h);
  for (int y = 0; y < h; ++y) {
    const uint8_t* row = bgr.data() + static_cast<size_t>(h - 1 - y) * w * 3;
    for (int x = 0; x < w; ++x) f[static_cast<size_t>(y) * w + x] = Px(row[3 * x + 2], row[3 * x + 1], row[3 * x]);
  }
  return f;
}

TEST(ImageEffects, EachEffectOverTheCameraPatternIsSavedAsAPicture) {
  const int w = 320, h = 240;
  const auto src = PatternFrame(w, h);
  ASSERT_TRUE(QDir().mkpath(CINEMON_PNG_DIR));
  struct Named {
    const char* name;
    std::function<std::unique_ptr<IAVIOVideoProcessorBase>()> make;
  } effects[] = {
      {"gray", [] { return std::make_unique<CImageGrayer>(nullptr); }},
      {"blur", [] { return std::make_unique<CImageBlurrer>(nullptr, 8); }},
      {"sharpen", [] { return std::make_unique<CImageSharpener>(nullptr, 8); }},
      {"negative", [] { return std::make_unique<CImageNegator>(nullptr); }},
      {"mirror", [] { return std::make_unique<CImageFlipper>(nullptr, 1, 0); }},
      {"flip", [] { return std::make_unique<CImageFlipper>(nullptr, 0, 1); }},
      {"emboss", [] { return std::make_unique<CImageEmboss>(nullptr, 3); }},
      {"cone", [] { return std::make_unique<CImageConeSunken>(nullptr, 60); }},
  };
  for (const Named& e : effects) {
    auto effect = e.make();
    auto out = Apply(*effect, src, w, h);
    QImage image(w, h, QImage::Format_RGB888);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) {
        const RGBX& p = out[static_cast<size_t>(y) * w + x];
        image.setPixel(x, y, qRgb(p.red, p.green, p.blue));
      }
    const QString path = QString(CINEMON_PNG_DIR) + "/" + e.name + ".png";
    EXPECT_TRUE(image.save(path)) << path.toStdString();
  }
  // The first bar is white: gray keeps it white, the negative makes it black,
  // the horizontal mirror moves the black last bar there.
  CImageGrayer gray(nullptr);
  CImageNegator neg(nullptr);
  CImageFlipper mirror(nullptr, 1, 0);
  const int probe = (h / 2) * w + 4;
  EXPECT_TRUE(Same(Apply(gray, src, w, h)[probe], Px(255, 255, 255, 0)));
  EXPECT_TRUE(Same(Apply(neg, src, w, h)[probe], Px(0, 0, 0, 0xFF)));
  EXPECT_TRUE(Same(Apply(mirror, src, w, h)[probe], Px(0, 0, 0, 0)));
}

}  // namespace
