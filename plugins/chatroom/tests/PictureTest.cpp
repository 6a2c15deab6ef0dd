/*
 * Checks how CPicture loads a one-pixel GIF, once from a path in a scratch folder and once from
 * memory, and how it reports the size in pixels. After a good load, bad input must both return
 * false and clear the picture held before, so the order of the loads within each test matters.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <string>

#include "libs/pictures/Picture.h"
#include "plugins/chatroom/tests/PictureFixtures.h"

using picture_test::ScratchFolder;

namespace {

TEST(PictureTest, LoadsAGifAndRefusesText) {
  ScratchFolder dir;
  CPicture picture;
  ASSERT_TRUE(picture.Load(dir.Write("one.gif", picture_test::RedPixelGif()).c_str()));
  ASSERT_NE(nullptr, picture.GetPicture());
  EXPECT_EQ(1, picture.GetPixelSize().cx);
  EXPECT_EQ(1, picture.GetPixelSize().cy);

  // A text file: no picture, and the one before is gone.
  EXPECT_FALSE(picture.Load(dir.Write("note.txt", QByteArray("hello, this is text\n")).c_str()));
  EXPECT_EQ(nullptr, picture.GetPicture());
  EXPECT_EQ(0, picture.GetPixelSize().cx);

  // The object is already empty here, so these two calls test the false result for a missing file
  // and a zero-byte one, not the clearing.
  EXPECT_FALSE(picture.Load(dir.Path("missing.gif").c_str()));
  EXPECT_FALSE(picture.Load(dir.Write("empty.gif", QByteArray()).c_str()));
  EXPECT_EQ(nullptr, picture.GetPicture());
}

TEST(PictureTest, LoadsFromMemory) {
  const QByteArray gif = picture_test::RedPixelGif();
  CPicture picture;
  EXPECT_TRUE(picture.LoadFromBuffer(reinterpret_cast<const BYTE*>(gif.constData()), static_cast<int>(gif.size())));
  EXPECT_NE(nullptr, picture.GetPicture());
  // Cut short in the header: nothing decodes.
  EXPECT_FALSE(picture.LoadFromBuffer(reinterpret_cast<const BYTE*>(gif.constData()), 8));
  EXPECT_EQ(nullptr, picture.GetPicture());
  EXPECT_FALSE(picture.LoadFromBuffer(nullptr, 10));
}

}  // namespace
