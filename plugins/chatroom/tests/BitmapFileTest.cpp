/*
 * Builds small bitmap files byte by byte, loads them and checks the pixels and the description
 * that come out. The builders fill a zeroed array through the two little-endian writers, and the
 * scratch folder turns that array into a file whose path goes to the loader. The refusal test
 * spoils one property of the good file at a time and loads each result over a bitmap already held.
 * The last test skips files and builds from a header and pixel pointer, with message boxes
 * recorded.
 */
#include <gtest/gtest.h>

#include <QByteArray>
#include <cstdint>
#include <functional>
#include <string>

#include "platform/ui/MessageBox.h"
#include "plugins/chatroom/BitmapFile.h"
#include "plugins/chatroom/tests/PictureFixtures.h"

using picture_test::ScratchFolder;

namespace {

// Low byte first, as bitmap headers store numbers: 24 becomes 24, 0. The array must already reach
// past at + 1.
void Put16(QByteArray& b, int at, uint16_t v) {
  b[at] = static_cast<char>(v & 0xFF);
  b[at + 1] = static_cast<char>(v >> 8);
}
void Put32(QByteArray& b, int at, uint32_t v) {
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xFF);
}

// A 2 x 2 24-bit file laid out by hand: file header (14), info header (40),
// two rows of 6 pixel bytes padded to 8, bottom row first. Bottom row: blue,
// green; top row: red, white.
QByteArray TwoByTwo() {
  QByteArray b(70, '\0');
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, 70);   // file size
  Put32(b, 10, 54);  // pixel offset
  Put32(b, 14, 40);  // info header size
  Put32(b, 18, 2);   // width
  Put32(b, 22, 2);   // height, bottom-up
  Put16(b, 26, 1);   // planes
  Put16(b, 28, 24);  // bits per pixel
  Put32(b, 34, 16);  // image size
  // Each pixel is stored blue, green, red, so 255, 0, 0 is blue. Every row ends in two zero bytes
  // of padding.
  const unsigned char rows[16] = {255, 0, 0, 0, 255, 0, 0, 0, 0, 0, 255, 255, 255, 255, 0, 0};
  for (int i = 0; i < 16; ++i) b[54 + i] = static_cast<char>(rows[i]);
  return b;
}

// 2 x 1 at 8 bits with a two-colour table (orange, teal).
QByteArray Paletted() {
  // The table starts at 54 and the pixels at 62. The last 4 bytes are one row: two index bytes and
  // two of padding. The image size field stays zero, which the loader must accept here.
  QByteArray b(14 + 40 + 8 + 4, '\0');
  b[0] = 'B';
  b[1] = 'M';
  Put32(b, 2, static_cast<uint32_t>(b.size()));
  Put32(b, 10, 62);
  Put32(b, 14, 40);
  Put32(b, 18, 2);
  Put32(b, 22, 1);
  Put16(b, 26, 1);
  Put16(b, 28, 8);
  Put32(b, 46, 2);  // colours used
  // Entries are blue, green, red and a spare byte: 0, 128, 255 is orange, and 128, 128, 0 is teal.
  const unsigned char table[8] = {0, 128, 255, 0, 128, 128, 0, 0};
  for (int i = 0; i < 8; ++i) b[54 + i] = static_cast<char>(table[i]);
  // The indices run against the table's order, so the left pixel is teal only if the loader looks
  // them up.
  b[62] = 1;
  b[63] = 0;
  return b;
}

TEST(BitmapFileTest, HandBuiltFileLoadsWithItsDescription) {
  ScratchFolder dir;
  CBitmapFile file;
  ASSERT_TRUE(file.LoadBitmapFile(dir.Write("e.bmp", TwoByTwo()).c_str()));
  const BITMAP& bm = file.GetBitmapDesc();
  EXPECT_EQ(2, bm.bmWidth);
  EXPECT_EQ(2, bm.bmHeight);
  // Two pixels need 6 bytes, rounded up to a multiple of 4.
  EXPECT_EQ(8, bm.bmWidthBytes);
  EXPECT_EQ(24, bm.bmBitsPixel);
  ASSERT_NE(nullptr, bm.bmBits);
  EXPECT_EQ(255, static_cast<const BYTE*>(bm.bmBits)[0]);  // the rows as the file had them
  HBITMAP h = file;
  ASSERT_NE(nullptr, h);
  // The image counts rows from the top while the file starts at the bottom, so the red pixel from
  // the file's second row is at (0, 0).
  EXPECT_EQ(QColor(255, 0, 0), h->image.pixelColor(0, 0));
  EXPECT_EQ(QColor(255, 255, 255), h->image.pixelColor(1, 0));
  EXPECT_EQ(QColor(0, 0, 255), h->image.pixelColor(0, 1));
  EXPECT_EQ(QColor(0, 255, 0), h->image.pixelColor(1, 1));

  CBitmapFile paletted;
  ASSERT_TRUE(paletted.LoadBitmapFile(dir.Write("p.bmp", Paletted()).c_str()));
  HBITMAP p = paletted;
  EXPECT_EQ(QColor(0, 128, 128), p->image.pixelColor(0, 0));
  EXPECT_EQ(QColor(255, 128, 0), p->image.pixelColor(1, 0));
}

TEST(BitmapFileTest, BrokenFilesAreRefusedAndLeaveNoBitmap) {
  struct Case {
    const char* what;
    std::function<void(QByteArray&)> spoil;
  } cases[] = {
      {"type is not BM", [](QByteArray& b) { b[1] = 'A'; }},
      {"size field longer than the file", [](QByteArray& b) { Put32(b, 2, 71); }},
      {"size field shorter than the file", [](QByteArray& b) { Put32(b, 2, 69); }},
      {"info header of 12 bytes", [](QByteArray& b) { Put32(b, 14, 12); }},
      {"pixel offset past the file", [](QByteArray& b) { Put32(b, 10, 0x7FFFFFF0); }},
      {"pixel offset inside the headers", [](QByteArray& b) { Put32(b, 10, 20); }},
      {"more rows than the file holds", [](QByteArray& b) { Put32(b, 22, 3); }},
      {"wider than the file holds", [](QByteArray& b) { Put32(b, 18, 100000); }},
      {"image size past the file", [](QByteArray& b) { Put32(b, 34, 4096); }},
      {"compressed rows", [](QByteArray& b) { Put32(b, 30, 1); }},
      {"cut short", [](QByteArray& b) { b.truncate(10); }},
  };
  ScratchFolder dir;
  const std::string good = dir.Write("good.bmp", TwoByTwo());
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case spoils a fresh copy, so only one thing is wrong at a time. With 3 rows, for
    // example, 24 pixel bytes are needed and the file has 16.
    QByteArray bytes = TwoByTwo();
    c.spoil(bytes);
    CBitmapFile file;
    // A good bitmap is held first; the null checks after the failed load then prove that the old
    // one was released, not merely that none was made.
    ASSERT_TRUE(file.LoadBitmapFile(good.c_str()));
    EXPECT_FALSE(file.LoadBitmapFile(dir.Write("bad.bmp", bytes).c_str()));
    EXPECT_EQ(nullptr, file.GetSafeHandle());
    EXPECT_EQ(nullptr, file.GetBitmapDesc().bmBits);
  }
  CBitmapFile none;
  EXPECT_FALSE(none.LoadBitmapFile(dir.Path("missing.bmp").c_str()));
  EXPECT_FALSE(none.LoadBitmapFile(nullptr));
}

TEST(BitmapFileTest, BuildingWithoutPixelsWarnsOnce) {
  // Must exist before the failing call so that it catches the box.
  plat::ui::RecordingAnswerer answerer;
  BITMAPINFO info{};
  info.bmiHeader.biWidth = 4;
  info.bmiHeader.biHeight = 4;
  info.bmiHeader.biBitCount = 24;
  CBitmapFile file;
  EXPECT_FALSE(file.CreateFromDIB(&info, nullptr));
  EXPECT_EQ(nullptr, file.GetSafeHandle());
  const auto boxes = answerer.MessageBoxes();
  ASSERT_EQ(1u, boxes.size());
  EXPECT_STREQ("DIB build error!", boxes[0].text.GetString());
  EXPECT_STREQ("warning", boxes[0].caption.GetString());
  EXPECT_EQ(static_cast<UINT>(MB_OK), boxes[0].type);

  // Four pixels of 3 bytes make 12, already a multiple of 4, so four rows take 48 bytes without
  // padding.
  const unsigned char pixels[48] = {0, 0, 255};  // first pixel red, the rest black
  ASSERT_TRUE(file.CreateFromDIB(&info, pixels));
  EXPECT_EQ(12, file.GetBitmapDesc().bmWidthBytes);
  // The positive height means bottom-up rows, so the first pixel in memory lands in the bottom
  // row, y = 3.
  EXPECT_EQ(QColor(255, 0, 0), static_cast<HBITMAP>(file)->image.pixelColor(0, 3));
  EXPECT_EQ(1u, answerer.MessageBoxes().size());
}

}  // namespace
