/*
 * Checks the GIF loader against a tiny animation held in memory, so no image files are needed. The
 * same bytes go through LoadGifAnimation, which yields frames, delays and a loop count, and
 * through PictureFromMemory, which yields one bitmap. Short, null, foreign and truncated input is
 * tried as well.
 */
#include "platform/ui/GifFrames.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A 2 x 1 GIF89a built by hand: a red/blue colour table, a loop extension,
// then two frames (red-blue for 10 hundredths, blue-red for 50), each with a
// graphic control extension and LZW data of code size 2.
std::vector<BYTE> TwoFrames(bool trailer = true) {
  std::vector<BYTE> g = {'G', 'I', 'F', '8', '9', 'a', 2, 0, 1, 0, 0x80, 0, 0,
                         0xFF, 0, 0, 0, 0, 0xFF,
                         0x21, 0xFF, 11, 'N', 'E', 'T', 'S', 'C', 'A', 'P', 'E', '2', '.', '0', 3, 1, 3, 0, 0};
  const std::vector<BYTE> f1 = {0x21, 0xF9, 4, 0, 10, 0, 0, 0, 0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x44, 0x0A, 0};
  const std::vector<BYTE> f2 = {0x21, 0xF9, 4, 0, 50, 0, 0, 0, 0x2C, 0, 0, 0, 0, 2, 0, 1, 0, 0, 2, 2, 0x0C, 0x0A, 0};
  g.insert(g.end(), f1.begin(), f1.end());
  g.insert(g.end(), f2.begin(), f2.end());
  if (trailer) g.push_back(0x3B);
  return g;
}

TEST(GifFramesTest, FramesComeWithTheirDelaysAndPixels) {
  const auto gif = TwoFrames();
  plat::ui::GifAnimation anim;
  // ASSERT rather than EXPECT, because the lines below index into the frames and would read past
  // the vector if loading had failed.
  ASSERT_TRUE(plat::ui::LoadGifAnimation(gif.data(), gif.size(), &anim));
  EXPECT_EQ(QSize(2, 1), anim.size);
  ASSERT_EQ(2u, anim.frames.size());
  // GIF counts delays in hundredths of a second and delayMs is in milliseconds, so 10 becomes 100
  // and 50 becomes 500.
  EXPECT_EQ(100, anim.frames[0].delayMs);
  EXPECT_EQ(500, anim.frames[1].delayMs);
  EXPECT_EQ(QColor(255, 0, 0), anim.frames[0].image.pixelColor(0, 0));
  EXPECT_EQ(QColor(0, 0, 255), anim.frames[0].image.pixelColor(1, 0));
  EXPECT_EQ(QColor(0, 0, 255), anim.frames[1].image.pixelColor(0, 0));
  EXPECT_EQ(QColor(255, 0, 0), anim.frames[1].image.pixelColor(1, 0));
  EXPECT_EQ(3, anim.loopCount);
}

TEST(GifFramesTest, BrokenAndForeignDataAreRefused) {
  plat::ui::GifAnimation anim;
  auto gif = TwoFrames();
  EXPECT_FALSE(plat::ui::LoadGifAnimation(gif.data(), 13, &anim)) << "header only";
  EXPECT_FALSE(plat::ui::LoadGifAnimation(nullptr, 10, &anim));
  const BYTE junk[] = {1, 2, 3, 4, 5, 6, 7, 8};
  EXPECT_FALSE(plat::ui::LoadGifAnimation(junk, sizeof junk, &anim));
  EXPECT_EQ(nullptr, plat::ui::PictureFromMemory(junk, sizeof junk));
  // Cut inside the second frame: the first one stays.
  gif.resize(gif.size() - 6);
  ASSERT_TRUE(plat::ui::LoadGifAnimation(gif.data(), gif.size(), &anim));
  // The cut takes the trailer and the last 5 bytes of the second frame, which is all of its pixel
  // data. Whether that frame is still reported is left open, so only a lower bound is checked.
  EXPECT_GE(anim.frames.size(), 1u);
  EXPECT_EQ(QColor(255, 0, 0), anim.frames[0].image.pixelColor(0, 0));
}

TEST(GifFramesTest, APictureFromMemoryIsItsFirstFrame) {
  const auto gif = TwoFrames();
  HBITMAP bmp = plat::ui::PictureFromMemory(gif.data(), gif.size());
  ASSERT_NE(nullptr, bmp);
  EXPECT_EQ(QSize(2, 1), bmp->image.size());
  EXPECT_EQ(QColor(255, 0, 0), bmp->image.pixelColor(0, 0));
  // The caller owns the returned bitmap and has to delete it.
  DeleteObject(bmp);
}

}  // namespace
