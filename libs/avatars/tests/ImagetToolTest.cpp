/*
 * Runs CImagetTool and EncodeBmp24 on pictures made in a scratch folder and checks the bitmaps
 * that come out, pixel by pixel where the result is exact. The tests build a source, call the tool
 * with Windows-style paths, then read the target back through the native path. GenerateBmp takes
 * one target name and derives four from it, with B, BG, S or SG before the extension; the other
 * calls write to the given name itself. Each test has its own folder and tool, so no file passes
 * between them.
 */
#include "libs/avatars/ImagetTool.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QImage>
#include <string>

#include "libs/avatars/BmpWriter.h"
#include "libs/avatars/tests/BmpBytes.h"
#include "libs/avatars/tests/Scratch.h"
#include "platform/sys/Path.h"

namespace {

using bmptest::Bytes;

// Two pixels take 6 bytes, padded to 8, so two rows give 16 image bytes and the file is 54 + 16 =
// 70 bytes. The first pixel has alpha 0x40 to show that alpha is dropped without changing the
// colour.
TEST(BmpWriterTest, WritesTwentyFourBitBottomUpRowsPaddedToFourBytes) {
  QImage image(2, 2, QImage::Format_ARGB32);
  image.setPixel(0, 0, qRgba(0x10, 0x20, 0x30, 0x40));  // top left
  image.setPixel(1, 0, qRgb(0xFF, 0x00, 0x00));
  image.setPixel(0, 1, qRgb(0x00, 0xFF, 0x00));  // bottom left
  image.setPixel(1, 1, qRgb(0x00, 0x00, 0xFF));
  const Bytes expected = {
      'B', 'M', 70, 0, 0, 0, 0, 0, 0, 0, 54, 0, 0, 0,                  // file header
      40, 0, 0, 0, 2, 0, 0, 0, 2, 0, 0, 0, 1, 0, 24, 0, 0, 0, 0, 0,    // size, w, h, planes, bpp, BI_RGB
      16, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0,     // image bytes, ppm, colours
      0x00, 0xFF, 0x00, 0xFF, 0x00, 0x00, 0, 0,                        // bottom row: green, blue (B G R)
      0x30, 0x20, 0x10, 0x00, 0x00, 0xFF, 0, 0,                        // top row: (0x10,0x20,0x30), red
  };
  EXPECT_EQ(visagio::EncodeBmp24(image), expected);
  // A null image has no rows to encode and gives no bytes at all, not a bare header.
  EXPECT_TRUE(visagio::EncodeBmp24(QImage()).empty());
}

class ImagetToolTest : public ::testing::Test {
 protected:
  // A fatal failure here keeps the test body from running, so nothing is written relative to an
  // empty folder name.
  void SetUp() override { ASSERT_FALSE(dir.path().empty()); }
  // A path as the suite writes it, with Windows separators.
  std::string Win(const std::string& name) const { return dir.path() + "\\" + name; }
  bmptest::Parsed Read(const std::string& name) const { return bmptest::Parse(bmptest::ReadFile(dir / name)); }
  ScratchDir dir;
  CImagetTool tool;
};

// A failed parse ends only this helper, not the test that called it.
void ExpectBmp24(const bmptest::Parsed& p, int w, int h) {
  ASSERT_TRUE(p.ok);
  EXPECT_EQ(p.width, w);
  EXPECT_EQ(p.height, h);
  EXPECT_EQ(p.bpp, 24u);
  EXPECT_EQ(p.compression, 0u);
}

bool IsGrey(uint32_t rgb) { return ((rgb >> 16) & 0xFF) == ((rgb >> 8) & 0xFF) && (rgb & 0xFF) == ((rgb >> 8) & 0xFF); }

TEST_F(ImagetToolTest, JpegSourceGivesTheFourPictures) {
  // Red equals x, green falls with y, and blue wraps: at (199, 99) the sum 298 becomes 42.
  QImage source(200, 100, QImage::Format_RGB32);
  for (int y = 0; y < 100; ++y)
    for (int x = 0; x < 200; ++x) source.setPixel(x, y, qRgb(x, 255 - y, (x + y) & 0xFF));
  ASSERT_TRUE(source.save(QString::fromStdString(dir / "up.jpg"), "JPEG"));
  ::mkdir((dir / "d").c_str(), 0700);
  // The suffix goes into the file name, not the folder: \d\n.bmp becomes d/nB.bmp, d/nBG.bmp and
  // so on.
  ASSERT_TRUE(tool.GenerateBmp(Win("up.jpg").c_str(), (dir.path() + "\\d\\n.bmp").c_str()));
  ExpectBmp24(Read("d/nB.bmp"), 160, 120);
  ExpectBmp24(Read("d/nBG.bmp"), 160, 120);
  ExpectBmp24(Read("d/nS.bmp"), 32, 32);
  ExpectBmp24(Read("d/nSG.bmp"), 32, 32);
  for (const char* grey : {"d/nBG.bmp", "d/nSG.bmp"}) {
    const bmptest::Parsed p = Read(grey);
    for (uint32_t px : p.pixels) ASSERT_TRUE(IsGrey(px)) << grey;
  }
  // The big picture is the whole source, not a crop: the left edge is dark
  // red, the right edge strong red.
  const bmptest::Parsed big = Read("d/nB.bmp");
  // Scaling 200 columns to 160 makes each target column cover 1.25 source columns, so red is near
  // 0 at column 0 and near 199 at column 159. The wide limits leave room for JPEG loss.
  EXPECT_LT((big.At(0, 60) >> 16) & 0xFF, 40u);
  EXPECT_GT((big.At(159, 60) >> 16) & 0xFF, 160u);
}

TEST_F(ImagetToolTest, PictureOfTheSizeIsSavedUnchanged) {
  // The channels differ so that swapped axes, rows or colours show up: (3, 5) gives red 24, green
  // 40, blue 3 ^ 5 = 6, or 0x182806. The largest product, 31 * 8 = 248, still fits its byte.
  const auto pattern = [](int x, int y) { return static_cast<uint32_t>((x * 8) << 16 | (y * 8) << 8 | ((x ^ y) & 0xFF)); };
  bmptest::WriteFile(dir / "s.bmp", bmptest::Bmp24(32, 32, pattern));
  ASSERT_TRUE(tool.GenerateBmp(Win("s.bmp").c_str(), Win("p.bmp").c_str()));
  // Only the small picture is compared exactly, because the source already has its size of 32 x
  // 32.
  const bmptest::Parsed small = Read("pS.bmp");
  ExpectBmp24(small, 32, 32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) ASSERT_EQ(small.At(x, y), pattern(x, y)) << x << "," << y;
}

TEST_F(ImagetToolTest, ShrinkingAveragesTheCoveredArea) {
  // One-pixel black and white columns: halving must give mid grey everywhere,
  // not the black or white a pixel-picking stretch would keep.
  bmptest::WriteFile(dir / "stripes.bmp",
                     bmptest::Bmp24(320, 240, [](int x, int) { return x % 2 ? 0xFFFFFFu : 0x000000u; }));
  ASSERT_TRUE(tool.Generate160Bmp(Win("stripes.bmp").c_str(), Win("half.bmp").c_str()));
  const bmptest::Parsed half = Read("half.bmp");
  ExpectBmp24(half, 160, 120);
  for (int x : {0, 1, 80, 159}) {
    const unsigned green = (half.At(x, 60) >> 8) & 0xFF;
    // Each target column covers one black and one white source column: (0 + 255) / 2 = 127.5. The
    // tolerance accepts rounding either way but neither pure colour.
    EXPECT_NEAR(green, 127.5, 3) << x;
  }
}

TEST_F(ImagetToolTest, PaletteSourceGivesAllFour) {
  // The palette index wraps at 256: the last pixel, (39, 29), gives 263 and so index 7.
  bmptest::WriteFile(dir / "pal.bmp", bmptest::Bmp8(40, 30, [](int x, int y) { return (x * 6 + y) & 0xFF; }));
  ASSERT_TRUE(tool.GenerateBmp(Win("pal.bmp").c_str(), Win("q.bmp").c_str()));
  ExpectBmp24(Read("qB.bmp"), 160, 120);
  ExpectBmp24(Read("qBG.bmp"), 160, 120);
  ExpectBmp24(Read("qS.bmp"), 32, 32);
  ExpectBmp24(Read("qSG.bmp"), 32, 32);
  // The palette source itself has too few bits for the grey step.
  EXPECT_FALSE(tool.GenerateGrayBmp(Win("pal.bmp").c_str(), Win("palG.bmp").c_str()));
}

// The weights 306, 601 and 117 add up to 1024, so the shift by 10 keeps white at 255. The result
// is cut, not rounded: green gives 153255 / 1024 = 149.66 and must be 149, and the mixed colour
// gives 22370 / 1024 = 21.8 and must be 21.
TEST_F(ImagetToolTest, GreyUsesTheIntegerWeights) {
  struct Case {
    uint32_t rgb;
    unsigned grey;
  } const cases[] = {
      {0x0000FF, 29},   // blue: 255 * 117 >> 10
      {0x00FF00, 149},  // green: 255 * 601 >> 10
      {0xFF0000, 76},   // red: 255 * 306 >> 10
      {0xFFFFFF, 255},
      {0x000000, 0},
      {0x1E140A, 21},  // red 30, green 20, blue 10: (1170 + 12020 + 9180) >> 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.rgb);
    // Three pixels take 9 bytes, padded to 12, so reading the second row correctly depends on the
    // padding.
    bmptest::WriteFile(dir / "c.bmp", bmptest::Bmp24(3, 2, [&](int, int) { return c.rgb; }));
    ASSERT_TRUE(tool.GenerateGrayBmp(Win("c.bmp").c_str(), Win("g.bmp").c_str()));
    const bmptest::Parsed g = Read("g.bmp");
    ExpectBmp24(g, 3, 2);
    // The grey value fills all three channels: 21 becomes 0x151515.
    EXPECT_EQ(g.At(2, 1), c.grey << 16 | c.grey << 8 | c.grey);
  }
}

TEST_F(ImagetToolTest, SourceThatDoesNotLoadWritesNothing) {
  // The text starts with the bitmap signature, so the signature alone must not be enough to accept
  // a file.
  bmptest::WriteFile(dir / "junk.bmp", std::string("BM not a picture at all"));
  // This name is both the first target derived from keep.bmp and the direct target of the grey
  // call. Its old content survives only if a failed load leaves the target untouched.
  bmptest::WriteFile(dir / "keepB.bmp", std::string("older file"));
  for (const std::string& source : {Win("junk.bmp"), Win("missing.png")}) {
    EXPECT_FALSE(tool.GenerateBmp(source.c_str(), Win("keep.bmp").c_str()));
    EXPECT_FALSE(tool.GenerateGrayBmp(source.c_str(), Win("keepB.bmp").c_str()));
  }
  const Bytes kept = bmptest::ReadFile(dir / "keepB.bmp");
  EXPECT_EQ(std::string(kept.begin(), kept.end()), "older file");
  for (const char* name : {"keepBG.bmp", "keepS.bmp", "keepSG.bmp"}) EXPECT_FALSE(ScratchDir::Exists(dir / name));
  EXPECT_FALSE(tool.GenerateBmp(nullptr, Win("x.bmp").c_str()));
  EXPECT_FALSE(tool.GenerateBmp(Win("junk.bmp").c_str(), nullptr));
}

// The pictures are made in the order big, big grey, small. A failure stops the sequence, so later
// pictures are not made, but those already written are not taken back.
TEST_F(ImagetToolTest, FailureAtTheGreyStepKeepsTheBigPicture) {
  bmptest::WriteFile(dir / "src.bmp", bmptest::Bmp24(50, 40, [](int, int) { return 0x336699u; }));
  // A folder where the grey picture should go cannot be replaced by a file.
  ASSERT_EQ(::mkdir((dir / "fBG.bmp").c_str(), 0700), 0);
  // The file inside keeps the folder from being removed as an empty one to make room.
  bmptest::WriteFile(dir / "fBG.bmp/inside", std::string("x"));
  EXPECT_FALSE(tool.GenerateBmp(Win("src.bmp").c_str(), Win("f.bmp").c_str()));
  ExpectBmp24(Read("fB.bmp"), 160, 120);
  EXPECT_FALSE(ScratchDir::Exists(dir / "fS.bmp"));
}

TEST_F(ImagetToolTest, PatternSplitsAtRealSeparatorsOnly) {
  bmptest::WriteFile(dir / "src.bmp", bmptest::Bmp24(10, 10, [](int, int) { return 0x00FF00u; }));
  // The extension is one GBK character whose second byte is 0x5C: the
  // pictures keep it after the suffix letters.
  const std::string ext = ".\xB1\x5C";
  // The last byte equals a backslash. A split by single bytes would take it for a separator and
  // leave an empty file name; the right split gives n, the suffix, then the whole extension.
  ASSERT_TRUE(tool.GenerateBmp(Win("src.bmp").c_str(), Win("n" + ext).c_str()));
  for (const char* suffix : {"B", "BG", "S", "SG"}) {
    std::string native;
    // The check needs the name as it is on disk, so the Windows path is converted before the
    // lookup.
    ASSERT_TRUE(plat::NativePath(Win(std::string("n") + suffix + ext), native)) << suffix;
    EXPECT_TRUE(ScratchDir::Exists(native)) << native;
  }
}

TEST_F(ImagetToolTest, PngSourceIsScaledToTheSmallFace) {
  QImage source(64, 64, QImage::Format_RGB32);
  source.fill(QColor(10, 200, 30));
  ASSERT_TRUE(source.save(QString::fromStdString(dir / "face.png"), "PNG"));
  ASSERT_TRUE(tool.Generate32Bmp(Win("face.png").c_str(), Win("small.jpg").c_str()));
  // Written as a bitmap whatever the extension says.
  const bmptest::Parsed small = Read("small.jpg");
  ExpectBmp24(small, 32, 32);
  // PNG is lossless and scaling one flat colour does not change it, so the comparison is exact:
  // 10, 200, 30 is 0x0A, 0xC8, 0x1E.
  EXPECT_EQ(small.At(16, 16), 0x0AC81Eu);
}

TEST_F(ImagetToolTest, ExistingTargetIsReplaced) {
  bmptest::WriteFile(dir / "src.bmp", bmptest::Bmp24(10, 10, [](int, int) { return 0x00FF00u; }));
  // The old file is longer than the new one, which needs 54 + 32 * 96 = 3126 bytes, so writing
  // over its start would not be enough to replace it.
  bmptest::WriteFile(dir / "t.bmp", std::string(5000, 'x'));
  ASSERT_TRUE(tool.Generate32Bmp(Win("src.bmp").c_str(), Win("t.bmp").c_str()));
  const bmptest::Parsed t = Read("t.bmp");
  ExpectBmp24(t, 32, 32);
  EXPECT_EQ(t.At(16, 16), 0x00FF00u);
}

}  // namespace
