/*
 * Exercises the Win32-style clipboard calls against Qt's clipboard, in both directions, for text
 * and pictures. Data travels in global memory blocks or bitmap handles, and the tests follow who
 * owns each one: a successful SetClipboardData takes it from the caller, a refused one leaves it
 * there, and blocks handed out by GetClipboardData last only while the clipboard stays open. The
 * tests share the one application clipboard, so each opens it, and closes it again before the
 * next.
 */
#include "platform/ui/Clipboard.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QMimeData>
#include <cstring>

#include "platform/ui/Gdi.h"

namespace {

// A new block holding the text and its NUL, unlocked again; the caller owns it until the clipboard
// accepts it.
HGLOBAL TextBlock(const char* text) {
  const size_t n = std::strlen(text) + 1;
  HGLOBAL h = GlobalAlloc(GMEM_MOVEABLE, n);
  std::memcpy(GlobalLock(h), text, n);
  GlobalUnlock(h);
  return h;
}

std::string BlockText(HANDLE h) {
  const char* p = static_cast<const char*>(GlobalLock(h));
  // The block's size bounds the search, so text without a NUL is not read past its end.
  std::string s(p, strnlen(p, GlobalSize(h)));
  GlobalUnlock(h);
  return s;
}

TEST(ClipboardTest, GlobalBlocksAreZeroedSizedAndRefusedOnceFreed) {
  HGLOBAL h = GlobalAlloc(GHND, 16);
  ASSERT_NE(nullptr, h);
  EXPECT_EQ(16u, GlobalSize(h));
  const char* p = static_cast<const char*>(GlobalLock(h));
  for (int i = 0; i < 16; ++i) EXPECT_EQ(0, p[i]);
  // A second lock on the same block: the count is now 2, so the first unlock reports it still
  // locked and the second does not.
  EXPECT_TRUE(GlobalLock(h) != nullptr);
  EXPECT_TRUE(GlobalUnlock(h));   // one lock left
  EXPECT_FALSE(GlobalUnlock(h));  // back at 0
  EXPECT_EQ(nullptr, GlobalFree(h));
  EXPECT_EQ(nullptr, GlobalLock(h));
  EXPECT_EQ(0u, GlobalSize(h));
  // GlobalFree returns null on success and the handle itself on failure, as for this block already
  // freed.
  EXPECT_EQ(h, GlobalFree(h));
}

TEST(ClipboardTest, GbkTextGoesOutAsUnicodeAndComesBackAsGbk) {
  // "复制密码" in GBK, as the windows hold their texts.
  const char gbk[] = "\xB8\xB4\xD6\xC6\xC3\xDC\xC2\xEB abc";
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  HGLOBAL h = TextBlock(gbk);
  EXPECT_EQ(h, SetClipboardData(CF_TEXT, h));
  EXPECT_EQ(0u, GlobalSize(h)) << "taken over by the clipboard";
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(QStringLiteral("复制密码 abc"), QGuiApplication::clipboard()->text());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_BITMAP));

  // What another program put there reads back as GBK with its NUL.
  QGuiApplication::clipboard()->setText(QStringLiteral("密码 x"));
  EXPECT_EQ(nullptr, GetClipboardData(CF_TEXT)) << "not open";
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE got = GetClipboardData(CF_TEXT);
  ASSERT_NE(nullptr, got);
  EXPECT_EQ(std::string("\xC3\xDC\xC2\xEB x"), BlockText(got));
  // Two GBK characters of two bytes each, a space and "x" make 6 bytes, and the NUL makes 7.
  EXPECT_EQ(std::strlen("\xC3\xDC\xC2\xEB x") + 1, GlobalSize(got));
  EXPECT_EQ(nullptr, GetClipboardData(CF_BITMAP));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_EQ(0u, GlobalSize(got)) << "handed-out blocks go with the close";
}

TEST(ClipboardTest, OneOpenerAtATimeAndWritesNeedItOpen) {
  // Invented handle values; the test needs only two different owners, not real windows.
  HWND a = reinterpret_cast<HWND>(uintptr_t{0x1001});
  HWND b = reinterpret_cast<HWND>(uintptr_t{0x1002});
  HGLOBAL h = TextBlock("x");
  EXPECT_EQ(nullptr, SetClipboardData(CF_TEXT, h)) << "not open: the caller keeps the block";
  EXPECT_EQ(2u, GlobalSize(h));
  ASSERT_TRUE(OpenClipboard(a));
  EXPECT_EQ(a, GetOpenClipboardWindow());
  EXPECT_FALSE(OpenClipboard(b));
  // The window that holds the clipboard may open it again, yet a single close releases it, so the
  // second close below fails.
  EXPECT_TRUE(OpenClipboard(a));
  EXPECT_TRUE(EmptyClipboard());
  EXPECT_FALSE(IsClipboardFormatAvailable(CF_TEXT));
  EXPECT_EQ(nullptr, SetClipboardData(99, h)) << "unknown format";
  EXPECT_TRUE(CloseClipboard());
  EXPECT_FALSE(CloseClipboard());
  EXPECT_FALSE(EmptyClipboard());
  // Neither refused call took the block, so freeing it is still the test's job.
  EXPECT_EQ(nullptr, GlobalFree(h));
}

TEST(ClipboardTest, PicturesTravelBothWays) {
  QImage img(7, 5, QImage::Format_RGB32);
  img.fill(QColor(10, 120, 200));
  // One pixel of another colour shows that the content arrives, not just a picture of the right
  // size.
  img.setPixelColor(3, 2, QColor(250, 0, 0));
  HBITMAP bmp = plat::ui::BitmapFromImage(img);
  ASSERT_TRUE(OpenClipboard(nullptr));
  ASSERT_TRUE(EmptyClipboard());
  EXPECT_EQ(bmp, SetClipboardData(CF_BITMAP, bmp));
  ASSERT_TRUE(CloseClipboard());
  EXPECT_TRUE(IsClipboardFormatAvailable(CF_BITMAP));
  const QImage seen = qvariant_cast<QImage>(QGuiApplication::clipboard()->mimeData()->imageData());
  ASSERT_EQ(QSize(7, 5), seen.size());
  EXPECT_EQ(QColor(250, 0, 0), seen.pixelColor(3, 2));

  QImage other(4, 3, QImage::Format_RGB32);
  other.fill(QColor(0, 200, 0));
  QGuiApplication::clipboard()->setImage(other);
  ASSERT_TRUE(OpenClipboard(nullptr));
  auto* got = static_cast<HBITMAP>(GetClipboardData(CF_BITMAP));
  ASSERT_NE(nullptr, got);
  CBitmap* wrap = CBitmap::FromHandle(got);
  EXPECT_EQ(CSize(4, 3), wrap->GetSize());
  EXPECT_EQ(QColor(0, 200, 0), got->image.pixelColor(1, 1));
  ASSERT_TRUE(EmptyClipboard());  // frees the old picture held by the clipboard
  ASSERT_TRUE(CloseClipboard());
}

}  // namespace
