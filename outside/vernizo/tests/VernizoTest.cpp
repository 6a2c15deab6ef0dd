/*
 * Runs the Vernizo C interface end to end against a small skin built on disk for each test. The
 * fixture saves two pictures and an index, points the program folder at them, then initialises and
 * loads. The library keeps its skin, handles and windows in one process-wide state, so tests share
 * it: the load in the fixture replaces the skin and drops handles an earlier test left unreleased,
 * but registered windows survive it. Tests then fetch items by name and check answers, drawn
 * pixels, handle lifetimes and failed loads.
 */
#include "include/vernizo/Vernizo.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QImage>
#include <QTemporaryDir>
#include <cstring>
#include <fstream>
#include <string>

#include "platform/sys/Path.h"
#include "platform/ui/Dc.h"
#include "platform/ui/Gdi.h"

namespace {

class VernizoTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString();
    QDir().mkpath(dir_.path() + "/Vernizos/pics");
    QImage opaque(6, 4, QImage::Format_RGB32);
    opaque.fill(QColor(10, 200, 30));
    ASSERT_TRUE(opaque.save(dir_.path() + "/Vernizos/pics/frame.png"));
    QImage alpha(4, 4, QImage::Format_ARGB32);
    // Blue and opaque except for one clear pixel at the top left, so a single blended draw shows
    // both extremes.
    alpha.fill(QColor(0, 0, 255, 255));
    alpha.setPixelColor(0, 0, QColor(0, 0, 0, 0));
    ASSERT_TRUE(alpha.save(dir_.path() + "/Vernizos/pics/dot.png"));
    // The "long" text is 49 digits, one two-byte GBK character and "tail". The hex escape ends at
    // 't' because that is no hex digit; a following letter from a to f would be swallowed into it.
    Write("vernizo-skin 1\n"
          "# a comment\n"
          "[FRAME]\n"
          "image ImageName pics/frame.png 1,2,3,1\n"
          "text w1 10,20,30,40\n"
          "text long 0123456789012345678901234567890123456789012345678\xD6\xD0tail\n"
          "[MAINCOLOR]\n"
          "color SetColor 12,34,56\n"
          "[DOT]\n"
          "image ImageName pics/dot.png\n");
    plat::SetProgramFolder(root_);
    // Must come before the load, which answers 0 until the library is started.
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    // LoadSkinFile cuts the picture folder at the last '/', so the pictures are found only if path
    // conversion turns these backslashes into slashes.
    ASSERT_NE(VernizoLoadSkin((root_ + "\\Vernizos\\im.smf").c_str()), 0);
  }
  void TearDown() override { plat::SetProgramFolder(""); }

  // The temporary stream closes at the end of the statement, so the whole index is on disk before
  // a load reads it. Binary mode keeps the GBK bytes as they are.
  void Write(const std::string& text) {
    std::ofstream(root_ + "/Vernizos/im.smf", std::ios::binary) << text;
  }

  QTemporaryDir dir_;
  std::string root_;
};

// Handle numbers start at 1, so a null handle matches no entry and each call returns before it
// writes to an output. The odd starting values make a stray write visible.
TEST_F(VernizoTest, HandleZeroLeavesEveryOutputAsItWas) {
  ASSERT_EQ(VernizoGetItem("NO_SUCH_ITEM"), nullptr);
  COLORREF color = 0x123456;
  char text[51];
  std::memset(text, 'x', sizeof text);
  int capacity = 50;
  int kind = 7;
  RECT image{1, 2, 3, 4}, margins{5, 6, 7, 8};
  EXPECT_EQ(VernizoGetColor(nullptr, "SetColor", &color), 0);
  EXPECT_EQ(VernizoGetText(nullptr, "w1", text, &capacity), 0);
  EXPECT_EQ(VernizoGetImageInfo(nullptr, "ImageName", &kind, &image, &margins), 0);
  EXPECT_EQ(color, 0x123456u);
  EXPECT_EQ(text[0], 'x');
  EXPECT_EQ(text[50], 'x');
  EXPECT_EQ(kind, 7);
  EXPECT_EQ(image.right, 3);
  EXPECT_EQ(margins.left, 5);

  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(4, 4, 1, 32, nullptr));
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap* old = dc.SelectObject(&bitmap);
  dc.FillSolidRect(0, 0, 4, 4, RGB(1, 2, 3));
  RECT all{0, 0, 4, 4};
  EXPECT_EQ(VernizoDrawImage(nullptr, "ImageName", dc.GetSafeHdc(), &all), 0);
  EXPECT_EQ(VernizoDrawImageAlpha(nullptr, "ImageName", dc.GetSafeHdc(), &all), 0);
  EXPECT_EQ(dc.GetPixel(2, 2), RGB(1, 2, 3));
  // The bitmap must not be destroyed while it is still selected, so the old one goes back first.
  dc.SelectObject(old);
}

TEST_F(VernizoTest, ItemsGiveColoursTextsAndImages) {
  HVZITEM color = VernizoGetItem("MAINCOLOR");
  ASSERT_NE(color, nullptr);
  COLORREF c = 0;
  EXPECT_NE(VernizoGetColor(color, "SetColor", &c), 0);
  EXPECT_EQ(c, RGB(12, 34, 56));

  HVZITEM frame = VernizoGetItem("FRAME");
  ASSERT_NE(frame, nullptr);
  int kind = -1;
  RECT image{}, margins{};
  ASSERT_NE(VernizoGetImageInfo(frame, "ImageName", &kind, &image, &margins), 0);
  EXPECT_EQ(kind, VZ_IMAGE_OPAQUE);
  EXPECT_EQ(VernizoIsAlphaKind(kind), 0);
  EXPECT_EQ(image.left, 0);
  EXPECT_EQ(image.right, 6);
  EXPECT_EQ(image.bottom, 4);
  EXPECT_EQ(margins.left, 1);
  EXPECT_EQ(margins.top, 2);
  EXPECT_EQ(margins.right, 3);
  EXPECT_EQ(margins.bottom, 1);

  HVZITEM dot = VernizoGetItem("DOT");
  ASSERT_NE(VernizoGetImageInfo(dot, "ImageName", &kind, &image, &margins), 0);
  EXPECT_EQ(kind, VZ_IMAGE_ALPHA);
  EXPECT_NE(VernizoIsAlphaKind(kind), 0);
  // FRAME left 3 here, so 0 shows that margins missing from the index are written as zeros rather
  // than skipped.
  EXPECT_EQ(margins.right, 0);
  EXPECT_EQ(VernizoGetImageInfo(dot, "NoKey", &kind, &image, &margins), 0);
}

// The capacity leaves out the closing NUL: with 50, up to 51 bytes are written. For "long", the
// prefix stands at 49 when the lead byte 0xD6 asks for a step of 2; 51 exceeds 50, so it stops at
// 49.
TEST_F(VernizoTest, TextsFitTheFiftyOneByteBufferAndKeepTheCapacity) {
  HVZITEM frame = VernizoGetItem("FRAME");
  char buffer[51];
  int capacity = 50;
  std::memset(buffer, 'x', sizeof buffer);
  EXPECT_EQ(VernizoGetText(frame, "w1", buffer, &capacity), 11);
  EXPECT_STREQ(buffer, "10,20,30,40");
  EXPECT_EQ(capacity, 50);
  // 49 ASCII bytes then a double-byte character: it does not fit whole.
  EXPECT_EQ(VernizoGetText(frame, "long", buffer, &capacity), 49);
  EXPECT_EQ(std::strlen(buffer), 49u);
  EXPECT_EQ(capacity, 50);
  // A missing key keeps the text of the previous call.
  EXPECT_EQ(VernizoGetText(frame, "w9", buffer, &capacity), 0);
  EXPECT_EQ(std::strlen(buffer), 49u);
}

TEST_F(VernizoTest, DrawsOpaqueAndBlendedImages) {
  CBitmap bitmap;
  ASSERT_TRUE(bitmap.CreateBitmap(12, 8, 1, 32, nullptr));
  CDC dc;
  ASSERT_TRUE(dc.CreateCompatibleDC(nullptr));
  CBitmap* old = dc.SelectObject(&bitmap);
  dc.FillSolidRect(0, 0, 12, 8, RGB(255, 255, 255));
  RECT stretched{0, 0, 12, 8};
  EXPECT_NE(VernizoDrawImage(VernizoGetItem("FRAME"), "ImageName", dc.GetSafeHdc(), &stretched), 0);
  // The picture is 6x4 and the target 12x8, so the last pixel is filled only if the picture was
  // really stretched.
  EXPECT_EQ(dc.GetPixel(11, 7), RGB(10, 200, 30));
  // Drawn over the green left by the previous draw, which is what the clear pixel must let
  // through.
  RECT corner{0, 0, 4, 4};
  EXPECT_NE(VernizoDrawImageAlpha(VernizoGetItem("DOT"), "ImageName", dc.GetSafeHdc(), &corner), 0);
  EXPECT_EQ(dc.GetPixel(0, 0), RGB(10, 200, 30));  // transparent pixel keeps what was there
  EXPECT_EQ(dc.GetPixel(3, 3), RGB(0, 0, 255));
  dc.SelectObject(old);
}

TEST_F(VernizoTest, ReleasedAndStaleHandlesAnswerNothing) {
  // The count is 1 here only because the fixture's load cleared earlier handles; a leftover holder
  // would let the second release succeed.
  HVZITEM frame = VernizoGetItem("FRAME");
  EXPECT_NE(VernizoReleaseItem(frame), 0);
  EXPECT_EQ(VernizoReleaseItem(frame), 0);
  RECT image{};
  EXPECT_EQ(VernizoGetImageInfo(frame, "ImageName", nullptr, &image, nullptr), 0);
  HVZITEM again = VernizoGetItem("FRAME");
  // Loading the very same file still clears the handle table, and the numbering goes on, so the
  // old number is not reused.
  ASSERT_NE(VernizoLoadSkin((root_ + "\\Vernizos\\im.smf").c_str()), 0);
  EXPECT_EQ(VernizoGetImageInfo(again, "ImageName", nullptr, &image, nullptr), 0);
}

TEST_F(VernizoTest, AskingAgainForAnItemSharesItsHandleUntilTheLastRelease) {
  // Pictures ask for their item on every load and never release it: the
  // answers must not pile up.
  HVZITEM first = VernizoGetItem("FRAME");
  ASSERT_NE(first, nullptr);
  // FRAME ends with 1001 holders on one handle, not 1001 handles.
  for (int i = 0; i < 1000; ++i) ASSERT_EQ(VernizoGetItem("FRAME"), first);
  HVZITEM dot = VernizoGetItem("DOT");
  EXPECT_NE(dot, first);

  // Two holders: the first release leaves the handle answering.
  HVZITEM second = VernizoGetItem("DOT");
  ASSERT_EQ(second, dot);
  EXPECT_NE(VernizoReleaseItem(dot), 0);
  RECT image{};
  EXPECT_NE(VernizoGetImageInfo(second, "ImageName", nullptr, &image, nullptr), 0);
  EXPECT_NE(VernizoReleaseItem(second), 0);
  EXPECT_EQ(VernizoGetImageInfo(second, "ImageName", nullptr, &image, nullptr), 0);
  // Asked for again, the item gets a new number; the dead one stays dead.
  HVZITEM fresh = VernizoGetItem("DOT");
  EXPECT_NE(fresh, nullptr);
  EXPECT_NE(fresh, dot);
  EXPECT_EQ(VernizoReleaseItem(dot), 0);
}

// A load parses into a local skin and moves it into place only on success. The broken indexes name
// no FRAME, so finding it proves that the old skin is still there.
TEST_F(VernizoTest, BrokenSkinFailsAndKeepsTheOldOne) {
  // The missing picture is noticed only after the index has been parsed, when pictures are read;
  // the other cases fail on the index itself. "../frame.png" is refused for its "..", three
  // margins for not being four, and 300 for exceeding 255.
  const char* broken[] = {
      "",
      "[X]\nimage ImageName pics/frame.png\n",  // no magic line
      "vernizo-skin 1\nimage ImageName pics/frame.png\n",
      "vernizo-skin 1\n[X]\nimage ImageName pics/missing.png\n",
      "vernizo-skin 1\n[X]\nimage ImageName ../frame.png\n",
      "vernizo-skin 1\n[X]\nimage ImageName pics/frame.png 1,2,3\n",
      "vernizo-skin 1\n[X]\ncolor SetColor 1,2,300\n",
      "vernizo-skin 1\n[X]\nsound a b\n",
  };
  for (const char* text : broken) {
    Write(text);
    EXPECT_EQ(VernizoLoadSkin((root_ + "\\Vernizos\\im.smf").c_str()), 0) << text;
    EXPECT_NE(VernizoGetItem("FRAME"), nullptr) << text;
  }
  EXPECT_EQ(VernizoLoadSkin((root_ + "\\Vernizos\\nothing.smf").c_str()), 0);
}

TEST_F(VernizoTest, WindowsAreHeldFromCreationUntilGivenBack) {
  // Window handles serve only as keys in a set and are never dereferenced, so a made-up value will
  // do.
  HWND w = reinterpret_cast<HWND>(static_cast<uintptr_t>(0x42));
  EXPECT_EQ(VernizoSkinWindow(nullptr, 0), 0);
  EXPECT_NE(VernizoSkinWindow(w, 0), 0);
  EXPECT_NE(VernizoIsWindowSkinned(w), 0);
  EXPECT_NE(VernizoUnskinWindow(w), 0);
  EXPECT_EQ(VernizoIsWindowSkinned(w), 0);
}

}  // namespace
