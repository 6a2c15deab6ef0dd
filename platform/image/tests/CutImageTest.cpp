/*
 * Runs CCutImage against real files, each test working in a temporary directory of its own.
 * Pictures are written by Qt or as raw bytes and read back through the class, or saved by the
 * class and read back through Qt, so neither side checks only itself. Paths go in as local 8-bit
 * strings, and one test uses backslash separators. The last test forks a child, because the file
 * size limit it needs would otherwise stay on the whole test process.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <csignal>
#include <string>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include "platform/image/CutImage.h"

namespace {

// Columns 0 to 9 are red and the rest green, on a 20 x 10 picture, so swapped sides or a wrong
// size both show up in the checks.
QImage Sample() {
  QImage image(20, 10, QImage::Format_RGB32);
  image.fill(QColor(10, 200, 30));
  for (int x = 0; x < 10; ++x)
    for (int y = 0; y < 10; ++y) image.setPixel(x, y, qRgb(250, 0, 0));
  return image;
}

TEST(CutImageTest, LoadsByContentNotByName) {
  QTemporaryDir dir;
  struct Case {
    const char* format;
    // Every extension contradicts the content, so a loader that went by the name would fail on all
    // three.
    const char* name;
  } cases[] = {{"BMP", "a.jpg"}, {"PNG", "b.gif"}, {"JPEG", "c.bmp"}};
  for (const Case& c : cases) {
    QString path = dir.filePath(c.name);
    ASSERT_TRUE(Sample().save(path, c.format)) << c.format;
    CCutImage image;
    ASSERT_TRUE(image.Load(path.toLocal8Bit().constData())) << c.format;
    EXPECT_EQ(image.GetWidth(), 20);
    EXPECT_EQ(image.GetHeight(), 10);
    // Pixel (2, 5) lies well inside the red half. The limits are loose because JPEG does not keep
    // exact colours.
    QColor left = image.Image().pixelColor(2, 5);
    EXPECT_GT(left.red(), 200) << c.format;
    EXPECT_LT(left.green(), 60) << c.format;
  }
}

TEST(CutImageTest, LoadsAGifNamedAsSomethingElse) {
  // One red pixel: header, screen 1 x 1 with a 2-colour table (red, black),
  // one image of LZW minimum code size 2, trailer.
  const char bytes[] =
      "GIF89a\x01\x00\x01\x00\x80\x00\x00\xff\x00\x00\x00\x00\x00"
      ",\x00\x00\x00\x00\x01\x00\x01\x00\x00\x02\x02\x44\x01\x00;";
  QTemporaryDir dir;
  QString path = dir.filePath("d.png");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  // sizeof counts the zero bytes inside the data, where strlen would stop at the first; the 1
  // taken off is the literal's closing NUL.
  f.write(bytes, sizeof bytes - 1);
  f.close();
  CCutImage image;
  ASSERT_TRUE(image.Load(path.toLocal8Bit().constData()));
  EXPECT_EQ(image.GetWidth(), 1);
  EXPECT_EQ(image.Image().pixelColor(0, 0), QColor(255, 0, 0));
}

TEST(CutImageTest, NamesInTheProgramsOwnFormReachTheFile) {
  // The custom emoticon records and the picture folders name files with
  // '\\' separators; loading and saving must find the same file.
  QTemporaryDir dir;
  ASSERT_TRUE(QDir(dir.path()).mkpath("UserFace"));
  ASSERT_TRUE(Sample().save(dir.filePath("UserFace/1.png"), "PNG"));
  const std::string winFolder = dir.path().toStdString() + "\\UserFace\\";
  CCutImage image;
  ASSERT_TRUE(image.Load((winFolder + "1.png").c_str()));
  EXPECT_EQ(image.GetWidth(), 20);
  ASSERT_TRUE(image.SaveJpeg((winFolder + "shot.jpg").c_str(), 70));
  // A backslash is a legal character in a Linux file name, so opening the file by its slash path
  // shows that the separators were really converted.
  EXPECT_FALSE(QImage(dir.filePath("UserFace/shot.jpg")).isNull());
}

TEST(CutImageTest, NonPictureFailsAndStaysEmpty) {
  QTemporaryDir dir;
  QString path = dir.filePath("x.gif");
  QFile f(path);
  ASSERT_TRUE(f.open(QIODevice::WriteOnly));
  f.write("not a picture at all");
  f.close();
  CCutImage image;
  EXPECT_FALSE(image.Load(path.toLocal8Bit().constData()));
  EXPECT_FALSE(image.IsValid());
  EXPECT_EQ(image.MakeBitmap(), nullptr);
  EXPECT_FALSE(image.Load(dir.filePath("missing.bmp").toLocal8Bit().constData()));
}

TEST(CutImageTest, BitmapRoundTripAnd24BitJpegAtQuality) {
  QTemporaryDir dir;
  QImage withAlpha(8, 8, QImage::Format_ARGB32);
  withAlpha.fill(Qt::transparent);
  // One opaque pixel on a transparent ground: flattening must keep it blue while its surroundings
  // turn white.
  withAlpha.setPixel(1, 1, qRgba(0, 0, 255, 255));
  CCutImage image;
  image.CreateFromImage(withAlpha);
  ASSERT_TRUE(image.IncreaseBpp24());
  EXPECT_EQ(image.GetBPP(), 24);
  EXPECT_EQ(image.Image().pixelColor(0, 0), QColor(255, 255, 255)) << "transparency lands on white";
  HBITMAP bitmap = image.MakeBitmap();
  ASSERT_NE(bitmap, nullptr);
  CCutImage back;
  ASSERT_TRUE(back.CreateFromBitmap(bitmap));
  // CreateFromBitmap takes a deep copy of the pixels, so the bitmap can go before the copy is
  // looked at.
  DeleteObject(bitmap);
  EXPECT_EQ(back.Image().pixelColor(1, 1), QColor(0, 0, 255));

  CCutImage big;
  QImage noisy(64, 64, QImage::Format_RGB32);
  // Busy pixels make the file size depend strongly on the quality; a flat picture would compress
  // to almost the same size at 10 and at 95.
  for (int y = 0; y < 64; ++y)
    for (int x = 0; x < 64; ++x) noisy.setPixel(x, y, qRgb((x * 37) & 255, (y * 91) & 255, (x * y) & 255));
  big.CreateFromImage(noisy);
  QString low = dir.filePath("low.jpg"), high = dir.filePath("high.jpg");
  ASSERT_TRUE(big.SaveJpeg(low.toLocal8Bit().constData(), 10));
  ASSERT_TRUE(big.SaveJpeg(high.toLocal8Bit().constData(), 95));
  QFile lowFile(low), highFile(high);
  EXPECT_LT(lowFile.size(), highFile.size());
  QImage read(high);
  ASSERT_FALSE(read.isNull());
  EXPECT_EQ(read.size(), QSize(64, 64));
  // Here fopen fails, so SaveJpeg returns before libjpeg is set up at all.
  EXPECT_FALSE(big.SaveJpeg(dir.filePath("no/such/folder/x.jpg").toLocal8Bit().constData(), 80));
}

// A disk that fills up while the picture is written: a child process with a
// file size limit below the picture's size (the write then fails with EFBIG
// instead of a signal). The save reports the failure, leaves no cut-off file
// behind, and the process goes on.
TEST(CutImageTest, AJpegWriteErrorReturnsFalseAndTheProgramGoesOn) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  QImage noisy(400, 300, QImage::Format_RGB32);
  for (int y = 0; y < noisy.height(); ++y)
    for (int x = 0; x < noisy.width(); ++x) noisy.setPixel(x, y, qRgb((x * 37) & 255, (y * 91) & 255, (x * y * 7) & 255));
  CCutImage big;
  big.CreateFromImage(noisy);
  const QByteArray path = dir.filePath("full.jpg").toLocal8Bit();
  // Two distinct codes, so that neither a failed setrlimit (3) nor libjpeg's default error exit
  // (1) can pass for an answer from SaveJpeg.
  constexpr int kReturnedFalse = 42, kReturnedTrue = 43;
  const pid_t child = ::fork();
  ASSERT_NE(child, -1);
  if (child == 0) {
    std::signal(SIGXFSZ, SIG_IGN);
    // Soft and hard limit are both 2048 bytes.
    rlimit limit{2048, 2048};
    if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) ::_exit(3);
    // The child leaves through _exit, which skips destructors; otherwise its copy of dir would
    // delete the directory the parent still checks.
    const bool saved = big.SaveJpeg(path.constData(), 95);
    ::_exit(saved ? kReturnedTrue : kReturnedFalse);
  }
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status)) << "the child ended by signal " << WTERMSIG(status);
  EXPECT_EQ(WEXITSTATUS(status), kReturnedFalse);
  EXPECT_FALSE(QFile::exists(dir.filePath("full.jpg")));
  // Without the limit the same picture is written whole.
  ASSERT_TRUE(big.SaveJpeg(path.constData(), 95));
  // Shows that the picture is larger than the child's limit, so the failure above did come from
  // hitting it.
  EXPECT_GT(QFile(dir.filePath("full.jpg")).size(), 2048);
}

}  // namespace
