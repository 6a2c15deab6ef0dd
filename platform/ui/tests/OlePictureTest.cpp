/*
 * Pictures are loaded from an encoded memory stream or from a file path, then checked for size,
 * for orientation when drawn and for the results of failed loads. The helpers form a chain:
 * TwoBands makes an image, Encoded turns it into file bytes and StreamOf wraps those in a stream
 * which the caller must release. Sizes are in HIMETRIC, hundredths of a millimetre, and are
 * converted to pixels at 96 dots per inch.
 */
#include "platform/ui/OlePicture.h"

#include <gtest/gtest.h>

#include <QBuffer>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>

#include "platform/ui/ImageDc.h"

namespace {

// A picture whose top half is red and bottom half blue, so upside down shows.
QImage TwoBands(int w, int h) {
  QImage image(w, h, QImage::Format_RGB32);
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) image.setPixel(x, y, y < h / 2 ? qRgb(255, 0, 0) : qRgb(0, 0, 255));
  return image;
}

IStream* StreamOf(const QByteArray& bytes) {
  HGLOBAL block = GlobalAlloc(GMEM_MOVEABLE, static_cast<size_t>(bytes.size()));
  std::memcpy(GlobalLock(block), bytes.constData(), static_cast<size_t>(bytes.size()));
  GlobalUnlock(block);
  IStream* stream = nullptr;
  // TRUE hands the memory block to the stream, which frees it on its last Release, so the block is
  // not freed here.
  EXPECT_EQ(S_OK, CreateStreamOnHGlobal(block, TRUE, &stream));
  return stream;
}

QByteArray Encoded(const QImage& image, const char* format) {
  QByteArray bytes;
  QBuffer buffer(&bytes);
  buffer.open(QIODevice::WriteOnly);
  image.save(&buffer, format);
  return bytes;
}

TEST(OlePictureTest, StreamPictureHasItsSizeInHimetricAndRendersUpright) {
  IStream* stream = StreamOf(Encoded(TwoBands(100, 40), "BMP"));
  IPicture* picture = nullptr;
  ASSERT_EQ(S_OK, OleLoadPicture(stream, 0, FALSE, &picture));
  // The caller's stream reference goes before the picture is used, so the picture must not depend
  // on it.
  stream->Release();
  LONG w = 0, h = 0;
  picture->get_Width(&w);
  picture->get_Height(&h);
  // 100 * 2540 / 96 = 2645.8 rounds to 2646, and 40 * 2540 / 96 = 1058.3 to 1058.
  EXPECT_EQ(2646, w);  // 100 px at 96 dots per inch
  EXPECT_EQ(1058, h);
  EXPECT_EQ(100, HimetricToPixels(w, 96));
  EXPECT_EQ(40, HimetricToPixels(h, 96));

  plat::ui::CImageDC dc(100, 40);
  // HIMETRIC y grows upwards, so starting at h with height -h reads from the top edge down.
  ASSERT_EQ(S_OK, picture->Render(dc.GetSafeHdc(), 0, 0, 100, 40, 0, h, w, -h, nullptr));
  QImage out = dc.Image();
  EXPECT_EQ(qRgb(255, 0, 0), out.pixel(50, 5) | 0xFF000000u);
  EXPECT_EQ(qRgb(0, 0, 255), out.pixel(50, 35) | 0xFF000000u);

  // A positive source height starts at the bottom edge: the picture flips.
  plat::ui::CImageDC flipped(100, 40);
  ASSERT_EQ(S_OK, picture->Render(flipped.GetSafeHdc(), 0, 0, 100, 40, 0, 0, w, h, nullptr));
  EXPECT_EQ(qRgb(0, 0, 255), flipped.Image().pixel(50, 5) | 0xFF000000u);
  picture->Release();
}

TEST(OlePictureTest, WhatIsNoPictureGivesNone) {
  // A non-null start value makes the null check below prove that the failed load cleared the
  // pointer.
  IPicture* picture = reinterpret_cast<IPicture*>(1);
  IStream* stream = StreamOf(QByteArray("just some words, not a picture"));
  EXPECT_EQ(E_FAIL, OleLoadPicture(stream, 0, FALSE, &picture));
  EXPECT_EQ(nullptr, picture);
  stream->Release();
  EXPECT_EQ(E_POINTER, OleLoadPicture(nullptr, 0, FALSE, &picture));
  EXPECT_EQ(E_FAIL, OleLoadPicturePath("/nonexistent/w/a.jpg", &picture));
  EXPECT_EQ(nullptr, picture);
}

TEST(OlePictureTest, PathLoadsAJpeg) {
  QTemporaryDir dir;
  const QString path = dir.filePath("p.jpg");
  ASSERT_TRUE(TwoBands(64, 32).save(path, "JPEG", 95));
  IPicture* picture = nullptr;
  ASSERT_EQ(S_OK, OleLoadPicturePath(path.toUtf8().constData(), &picture));
  LONG w = 0;
  picture->get_Width(&w);
  EXPECT_EQ(64, HimetricToPixels(w, 96));
  picture->Release();
}

}  // namespace
