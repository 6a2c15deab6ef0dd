/*
 * Checks how pictures are loaded, scaled and turned into video-sized frames. The tests paint small
 * images, write them to a scratch folder, load them through CEnBitmap or CIMPictrue and compare
 * single pixels; the scaling tests feed CIMImageResizer raw pixel arrays instead. There
 * CalcDestSize comes before ProcessPixels, since it works out the scale and content size from the
 * source. Two layouts meet here: a bitmap is read from its top row down, while a CIMPictrue frame
 * starts at the bottom row and stores blue, green, red.
 */
#include <gtest/gtest.h>

#include <QBuffer>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QImageWriter>
#include <cstring>
#include <vector>

#include "platform/ui/Gdi.h"
#include "libs/pictures/EnBitmap.h"
#include "libs/pictures/IMImageResizer.h"
#include "libs/pictures/IMPictrue.h"
#include "plugins/chatroom/tests/PictureFixtures.h"
#include "testing/common/Artefacts.h"

using picture_test::ScratchFolder;

namespace {

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format, 95);
  return bytes;
}

// Reads the image behind the handle directly, with y counted from the top; the handle must not be
// null.
QColor PixelOf(HBITMAP bitmap, int x, int y) { return bitmap->image.pixelColor(x, y); }

// Compares the three colour channels and ignores alpha. The bound is inclusive, so a tolerance of
// 0 asks for equal colours.
bool Near(QColor a, QColor b, int tolerance) {
  return std::abs(a.red() - b.red()) <= tolerance && std::abs(a.green() - b.green()) <= tolerance &&
         std::abs(a.blue() - b.blue()) <= tolerance;
}

TEST(EnBitmapTest, TheExtensionChoosesTheLoader) {
  ScratchFolder dir;
  const QImage green(40, 30, QImage::Format_RGB32);
  QImage picture = green;
  picture.fill(QColor(0, 160, 0));
  const QByteArray jpeg = Encoded(picture, "JPEG");
  const QByteArray bmp = Encoded(picture, "BMP");
  const QByteArray png = Encoded(picture, "PNG");
  // The PNG bytes are valid and still refused, because the name decides. The last entry shows the
  // other half: a known extension does not help when the bytes do not decode.
  struct Case {
    const char* name;
    QByteArray bytes;
    bool loads;
    int width;
  } cases[] = {
      {"a.jpeg", jpeg, true, 40},
      {"b.JPG", jpeg, true, 40},
      {"c.GIF", picture_test::RedPixelGif(), true, 1},
      {"x.BmP", bmp, true, 40},
      {"d.png", png, false, 0},
      {".bmp", bmp, false, 0},  // the dot is the first character: no extension
      {"noext", bmp, false, 0},
      {"e.txt.gif", QByteArray("a gif in name only"), false, 0},
  };
  // The names are given as they are, from the folder they are in: a path
  // that is only ".bmp" has its dot at the first character.
  const QString before = QDir::currentPath();
  // The current folder belongs to the whole process, so the old one is kept above and put back
  // after the loop.
  ASSERT_TRUE(QDir::setCurrent(QString::fromStdString(dir.Path(""))));
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_FALSE(dir.Write(c.name, c.bytes).empty());
    CEnBitmap bitmap;
    HBITMAP h = bitmap.LoadImage(c.name, 0xFFFFFF);
    EXPECT_EQ(c.loads, h != nullptr);
    // The returned handle and the stored one must agree: both set after a load, both null after a
    // failure.
    EXPECT_EQ(c.loads, bitmap.GetSafeHandle() != nullptr);
    if (h) {
      EXPECT_EQ(static_cast<HGDIOBJ>(h), bitmap.GetSafeHandle());
      EXPECT_EQ(c.width, bitmap.GetSize().cx);
    }
  }
  QDir::setCurrent(before);
  // Qt writes ICO through an optional plug-in, so this part runs only where the writer is present.
  if (QImageWriter::supportedImageFormats().contains("ico")) {
    const std::string path = dir.Write("f.ICO", Encoded(picture.scaled(32, 32), "ICO"));
    CEnBitmap bitmap;
    ASSERT_NE(nullptr, bitmap.LoadImage(path.c_str()));
    EXPECT_EQ(32, bitmap.GetSize().cx);
    EXPECT_TRUE(Near(PixelOf(bitmap, 5, 5), QColor(0, 160, 0), 0));
  }
}

TEST(EnBitmapTest, JpegIsRenderedUprightAtItsPixelSize) {
  ScratchFolder dir;
  const QImage bands = picture_test::Striped(64, 48, 16, QColor(255, 0, 0), QColor(255, 255, 255), QColor(0, 0, 255));
  const std::string path = dir.Save("p.jpg", bands, "JPEG");
  CEnBitmap bitmap;
  ASSERT_NE(nullptr, bitmap.LoadImage(path.c_str(), 0));
  EXPECT_EQ(64, bitmap.GetSize().cx);
  EXPECT_EQ(48, bitmap.GetSize().cy);
  // JPEG loses some colour, hence the tolerance of 16. An upside-down picture would swap the red
  // and blue found here.
  EXPECT_TRUE(Near(PixelOf(bitmap, 32, 4), QColor(255, 0, 0), 16));
  EXPECT_TRUE(Near(PixelOf(bitmap, 32, 44), QColor(0, 0, 255), 16));
}

// The 200 x 100 picture fitted into 352 x 288: content 352 x 176, centred
// with 56 black rows above and below it in the bottom-up frame.
TEST(EnBitmapTest, FittedPictureIsCentredInTheBottomUpFrame) {
  CIMImageResizer resizer(352, 288);
  SIZE out{};
  resizer.CalcDestSize(&out, 200, 100);
  // CalcDestSize reports the whole target, not the content. The scale is the smaller of 352 / 200
  // = 1.76 and 288 / 100 = 2.88, which makes the content 100 x 1.76 = 176 high.
  EXPECT_EQ(352, out.cx);
  EXPECT_EQ(288, out.cy);
  EXPECT_EQ(352, resizer.GetContentWidth());
  EXPECT_EQ(176, resizer.GetContentHeight());
  EXPECT_NEAR(1.76, resizer.GetScale(), 1e-6);

  ScratchFolder dir;
  const QColor top(255, 0, 0), middle(0, 200, 0), bottom(0, 0, 255);
  const std::string path = dir.Save("s.bmp", picture_test::Striped(200, 100, 20, top, middle, bottom), "BMP");
  CIMPictrue holder;
  holder.LoadPicture(path.c_str(), 352, 288);
  ASSERT_TRUE(holder.HasBitmap());
  // Rows follow each other without padding, 352 x 3 = 1056 bytes each, which is the stride the two
  // lambdas below rely on.
  ASSERT_EQ(352u * 288u * 3u, holder.FrameSize());
  const BYTE* frame = holder.FrameBuffer();
  auto rowIsBlack = [&](int row) {
    for (int i = 0; i < 352 * 3; ++i)
      if (frame[row * 352 * 3 + i] != 0) return false;
    return true;
  };
  auto at = [&](int col, int row) {
    const BYTE* p = frame + (row * 352 + col) * 3;
    return QColor(p[2], p[1], p[0]);
  };
  for (int row = 0; row < 56; ++row) EXPECT_TRUE(rowIsBlack(row)) << row;
  // The content ends at 56 + 176 = 232, where the upper black band begins.
  for (int row = 232; row < 288; ++row) EXPECT_TRUE(rowIsBlack(row)) << row;
  // Frame row 56 is the picture's bottom row, row 231 its top row.
  for (int col : {0, 176, 351}) {
    EXPECT_TRUE(Near(at(col, 56), bottom, 1)) << col;
    EXPECT_TRUE(Near(at(col, 231), top, 1)) << col;
    EXPECT_TRUE(Near(at(col, 143), middle, 1)) << col;
  }
  // The bitmap itself is the whole fitted output, content at its top left.
  EXPECT_EQ(352, holder.Bitmap().GetSize().cx);
  EXPECT_EQ(288, holder.Bitmap().GetSize().cy);
  EXPECT_TRUE(Near(PixelOf(holder.Bitmap(), 100, 0), top, 1));

  const std::string bmp = testing_support::ArtefactPath("sallivo", "still-frame-352x288.bmp");
  const std::string png = testing_support::ArtefactPath("sallivo", "still-frame-352x288.png");
  if (!bmp.empty()) {
    QFile f(QString::fromStdString(bmp));
    ASSERT_TRUE(f.open(QIODevice::WriteOnly));
    f.write(picture_test::FrameAsBmp(frame, 352, 288));
    // Closing flushes the BMP to disk, which must happen before QImage reads it back to write the
    // PNG.
    f.close();
    QImage(QString::fromStdString(bmp)).save(QString::fromStdString(png));
  }
}

TEST(EnBitmapTest, ShrinkingAveragesBoxesAndKeepsTheFourthByte) {
  // 0 and 255 in a checkerboard.
  std::vector<RGBX32> src(800 * 600);
  for (int y = 0; y < 600; ++y)
    for (int x = 0; x < 800; ++x) {
      const BYTE v = ((x + y) % 2) ? 255 : 0;
      src[y * 800 + x] = RGBX32{v, v, v, 0};
    }
  CIMImageResizer resizer(400, 300);
  SIZE out{};
  resizer.CalcDestSize(&out, 800, 600);
  EXPECT_EQ(0.5, resizer.GetScale());
  // The 9s would show a pixel that was not written, and 0x77 shows whether the spare byte is left
  // alone.
  std::vector<RGBX32> dst(400 * 300, RGBX32{9, 9, 9, 0x77});
  ASSERT_TRUE(resizer.ProcessPixels(src.data(), 800, 600, dst.data(), 400, 300));
  // Averages are cut, not rounded: two of four at 255 give 510 / 4 = 127, four of nine give 1020 /
  // 9 = 113.
  auto blue = [&](int x, int y) { return static_cast<int>(dst[y * 400 + x].blue); };
  // Inside, every box is 2 x 2: two of each.
  for (int y = 1; y < 299; y += 37)
    for (int x = 1; x < 399; x += 41) EXPECT_EQ(127, blue(x, y)) << x << "," << y;
  // The first box reaches one further (columns and rows 0..2: four of nine
  // are 255), the last column and row hold only what is left of the source.
  EXPECT_EQ(113, blue(0, 0));
  EXPECT_EQ(127, blue(399, 1));  // column 799, rows 3..4
  EXPECT_EQ(0, blue(399, 299));  // the single pixel (799, 599)
  EXPECT_EQ(0x77, dst[200 * 400 + 200].spare);
  EXPECT_EQ(dst[5].blue, dst[5].red);
}

TEST(EnBitmapTest, EnlargingFollowsTheInterpolationAsComputedByHand) {
  // Blue values of the 2 x 2 source: 0 100 / 200 40.
  const RGBX32 src[4] = {{0, 0, 0, 0}, {100, 0, 0, 0}, {200, 0, 0, 0}, {40, 0, 0, 0}};
  CIMImageResizer resizer(4, 4);
  SIZE out{};
  resizer.CalcDestSize(&out, 2, 2);
  ASSERT_EQ(2.0, resizer.GetScale());
  std::vector<RGBX32> dst(16);
  ASSERT_TRUE(resizer.ProcessPixels(src, 2, 2, dst.data(), 4, 4));
  // Each value is half the sum of the horizontal and the vertical
  // interpolation from the nearest source pixel at or before the point.
  const int expected[4][4] = {
      {0, 25, 100, 100},
      {50, 75, 85, 85},
      {200, 160, 40, 40},
      {200, 160, 40, 40},
  };
  // Point (1, 1) lies at source (0.5, 0.5): horizontally 0 and 100 give 50, vertically 0 and 200
  // give 100, and half their sum is 75. Where no neighbour follows, the pixel's own value stands
  // in: point (2, 1) takes 100 across and 70 down, giving 85.
  for (int y = 0; y < 4; ++y)
    for (int x = 0; x < 4; ++x) {
      EXPECT_EQ(expected[y][x], dst[y * 4 + x].blue) << x << "," << y;
      EXPECT_EQ(0, dst[y * 4 + x].red);
    }
}

TEST(EnBitmapTest, EnlargingRepeatsTheContentEdgeBeyondIt) {
  // 2 x 1 fitted into 4 x 4: scale 2, content 4 x 2; rows 2 and 3 repeat row 1.
  const RGBX32 src[2] = {{10, 20, 30, 0}, {50, 60, 70, 0}};
  CIMImageResizer resizer(4, 4);
  SIZE out{};
  resizer.CalcDestSize(&out, 2, 1);
  EXPECT_EQ(4, resizer.GetContentWidth());
  EXPECT_EQ(2, resizer.GetContentHeight());
  std::vector<RGBX32> dst(16);
  ASSERT_TRUE(resizer.ProcessPixels(src, 2, 1, dst.data(), 4, 4));
  for (int x = 0; x < 4; ++x) {
    // Indexes from 4, 8 and 12 are the starts of rows 1, 2 and 3.
    EXPECT_EQ(dst[4 + x].blue, dst[8 + x].blue);
    EXPECT_EQ(dst[4 + x].red, dst[12 + x].red);
  }
}

TEST(EnBitmapTest, ScaleOfNoneFailsTheChain) {
  CIMImageResizer fixed(0.0);
  RGBX32 px{};
  EXPECT_FALSE(fixed.ProcessPixels(&px, 1, 1, &px, 1, 1));
  ScratchFolder dir;
  const std::string path = dir.Save("z.bmp", picture_test::Striped(4, 4, 1, Qt::red, Qt::green, Qt::blue), "BMP");
  CEnBitmap bitmap;
  ASSERT_NE(nullptr, bitmap.LoadImage(path.c_str()));
  const HGDIOBJ before = bitmap.GetSafeHandle();
  // A step that fails must leave the bitmap with the handle it had, while an empty chain counts as
  // success.
  EXPECT_FALSE(bitmap.ProcessImage({&fixed}));
  EXPECT_EQ(before, bitmap.GetSafeHandle());
  EXPECT_TRUE(bitmap.ProcessImage({}));
  CEnBitmap empty;
  EXPECT_FALSE(empty.ProcessImage({&fixed}));
}

// What a shrunk picture does not cover shows the background colour: 0 as
// zeros, white and none as white, any other colour as itself.
TEST(EnBitmapTest, BackgroundFillFollowsTheColour) {
  ScratchFolder dir;
  const std::string path =
      dir.Save("w.bmp", picture_test::Striped(200, 100, 10, Qt::red, Qt::green, Qt::blue), "BMP");
  // The last colour has three different channel values, so a swap of red and blue would show;
  // black and white could not reveal it.
  struct Case {
    COLORREF background;
    QColor shown;
  } cases[] = {
      {0, QColor(0, 0, 0)},
      {0xFFFFFF, QColor(255, 255, 255)},
      {kNoBackground, QColor(255, 255, 255)},
      {RGB(255, 0, 0), QColor(255, 0, 0)},
      {RGB(0, 128, 255), QColor(0, 128, 255)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.background);
    CEnBitmap bitmap;
    ASSERT_NE(nullptr, bitmap.LoadImage(path.c_str(), c.background));
    // 200 x 100 shrinks by 0.25, so rows 25 to 49 stay uncovered. Row 40 therefore shows the
    // background and row 12 the middle of the picture.
    ASSERT_TRUE(bitmap.ResizeImage(nullptr, 50, 50));  // content 50 x 25
    EXPECT_EQ(50, bitmap.GetSize().cy);
    EXPECT_EQ(c.shown, PixelOf(bitmap, 10, 40));
    EXPECT_TRUE(Near(PixelOf(bitmap, 10, 12), QColor(0, 255, 0), 0));
  }
}

TEST(EnBitmapTest, LargeTargetGetsAFrameOfItsOwnSize) {
  ScratchFolder dir;
  const std::string path =
      dir.Save("l.bmp", picture_test::Striped(320, 240, 40, Qt::red, Qt::yellow, Qt::blue), "BMP");
  CIMPictrue holder;
  // 320 x 240 has the same proportions as the target, so the picture fills the frame and its
  // corners hold picture colours, not black margin.
  holder.LoadPicture(path.c_str(), 640, 480);
  ASSERT_TRUE(holder.HasBitmap());
  ASSERT_EQ(921600u, holder.FrameSize());
  const BYTE* last = holder.FrameBuffer() + 921600 - 3;  // top right: red
  EXPECT_EQ(0, last[0]);
  EXPECT_EQ(255, last[2]);
  const BYTE* first = holder.FrameBuffer();  // bottom left: blue
  EXPECT_EQ(255, first[0]);
  EXPECT_EQ(0, first[2]);
}

TEST(EnBitmapTest, HolderOfAPictureThatDoesNotLoadKeepsNoBitmap) {
  ScratchFolder dir;
  const std::string path = dir.Write("bad.jpg", QByteArray("not a picture"));
  CIMPictrue holder;
  holder.LoadPicture(path.c_str(), 176, 144);
  EXPECT_FALSE(holder.HasBitmap());
  // A failed load still leaves a zeroed frame of the requested size, so the buffer can be read
  // without a bitmap.
  ASSERT_EQ(176u * 144u * 3u, holder.FrameSize());
  // The step of 997 is no multiple of 3, so the samples move through the blue, green and red bytes
  // in turn.
  for (size_t i = 0; i < holder.FrameSize(); i += 997) EXPECT_EQ(0, holder.FrameBuffer()[i]);
  holder.LoadPicture(dir.Path("missing.bmp").c_str(), 176, 144);
  EXPECT_FALSE(holder.HasBitmap());
}

}  // namespace
