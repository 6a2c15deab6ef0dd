// The plug-in packets against bytes written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "plugins/chatroom/PlgPacket.h"

namespace {

// Takes pointer and size, so zero bytes inside the packet are compared too.
std::string Bytes(const PlgOutPacket& p) { return std::string(p.getData(), p.getSize()); }

TEST(PlgOutPacket, WritesBigEndianItems) {
  PlgOutPacket p;
  // Numbers go out high byte first. A string gets a length word that counts its NUL: "ab" becomes
  // 00 03 61 62 00, and the empty string 00 01 00. writeData adds its bytes bare, which gives 1 +
  // 2 + 4 + 5 + 3 + 2 = 17.
  p << static_cast<BYTE>(0x7F) << static_cast<WORD>(0x0102) << static_cast<DWORD>(0xA1B2C3D4)
    << "ab" << std::string("") ;
  p.writeData("\x00\xFF", 2);
  const std::string want("\x7F"
                         "\x01\x02"
                         "\xA1\xB2\xC3\xD4"
                         "\x00\x03"
                         "ab\x00"
                         "\x00\x01\x00"
                         "\x00\xFF",
                         17);
  EXPECT_EQ(Bytes(p), want);
}

TEST(PlgOutPacket, StringThatDoesNotFitIsDroppedWhole) {
  PlgOutPacket fits;
  // The largest string that fits: 2 length bytes + 4093 + NUL = 4096. The length word is 4094, or
  // 0x0FFE.
  fits << std::string(4093, 'x');
  EXPECT_EQ(fits.getSize(), 4096);
  EXPECT_EQ(fits.getData()[0], 0x0F);
  EXPECT_EQ(fits.getData()[1], static_cast<char>(0xFE));
  EXPECT_EQ(fits.getData()[4095], '\0');

  PlgOutPacket dropped;
  // One character more needs 4097 bytes. Not even the length word may stay behind, so the next
  // WORD lands at offset 0.
  dropped << std::string(4094, 'x');
  EXPECT_EQ(dropped.getSize(), 0);
  dropped << static_cast<WORD>(0x1234);
  EXPECT_EQ(Bytes(dropped), std::string("\x12\x34"));
}

TEST(PlgOutPacket, ByteAtLastOffsetButNotBehindIt) {
  PlgOutPacket p;
  // setCursor returns the offset from before the move, and getSize reports the current offset.
  EXPECT_EQ(p.setCursor(4095), 0);
  p << static_cast<BYTE>(9);
  EXPECT_EQ(p.getSize(), 4096);
  EXPECT_EQ(p.getData()[4095], 9);
  p << static_cast<BYTE>(7);
  EXPECT_EQ(p.getSize(), 4096);
  p.setCursor(4094);
  p << static_cast<DWORD>(1);  // needs 4, only 2 left
  EXPECT_EQ(p.getSize(), 4094);
}

TEST(PlgOutPacket, CursorOutsideBufferMovesNothing) {
  PlgOutPacket p;
  p << static_cast<WORD>(1);
  EXPECT_EQ(p.setCursor(-1), 2);
  EXPECT_EQ(p.setCursor(4097), 2);
  EXPECT_EQ(p.getSize(), 2);
  // 4096 is a valid cursor, meaning a full packet; 4097 is not.
  EXPECT_EQ(p.setCursor(4096), 2);
  EXPECT_EQ(p.getSize(), 4096);
}

TEST(PlgOutPacket, CopyKeepsContentAndOffsetInItsOwnBuffer) {
  PlgOutPacket a;
  a << static_cast<DWORD>(0x01020304);
  PlgOutPacket b(a);
  // Both packets now write at offset 4. With a shared buffer the 6 would overwrite the 5, and c
  // would then copy the wrong byte.
  a << static_cast<BYTE>(5);
  b << static_cast<BYTE>(6);
  EXPECT_EQ(Bytes(b), std::string("\x01\x02\x03\x04\x06"));
  PlgOutPacket c;
  c = a;
  EXPECT_EQ(Bytes(c), std::string("\x01\x02\x03\x04\x05"));
  EXPECT_NE(c.getData(), a.getData());
}

TEST(PlgInPacket, ReadsItemsAndLeavesShortNumbersAlone) {
  // The literal is split before "ab" because a and b are hex digits and would otherwise join the
  // \x03 escape.
  const char data[] = "\x7F\x01\x02\xA1\xB2\xC3\xD4\x00\x03" "ab\x00" "\x09";
  PlgInPacket in(data, 13);
  BYTE b = 0;
  WORD w = 0;
  DWORD d = 0;
  const char* s = nullptr;
  in >> b >> w >> d >> s;
  EXPECT_EQ(b, 0x7F);
  EXPECT_EQ(w, 0x0102);
  EXPECT_EQ(d, 0xA1B2C3D4u);
  EXPECT_STREQ(s, "ab");
  EXPECT_EQ(s, data + 9);  // inside the data, not a copy
  in >> d >> w;
  // One byte is left, too few for either number: both read 0 and the cursor stays at 12, so the
  // BYTE read below still gets the 9.
  EXPECT_EQ(d, 0u);
  EXPECT_EQ(w, 0);
  int left = 0;
  EXPECT_EQ(in.readData(left), data + 12);
  EXPECT_EQ(left, 1);
  in >> b;
  EXPECT_EQ(b, 9);
  in >> b;
  EXPECT_EQ(b, 0);
}

TEST(PlgInPacket, BadStringsReadEmptyBehindTheirLengthWord) {
  struct Case {
    const char* name;
    std::string bytes;
  } cases[] = {
      {"no NUL at the end", std::string("\x00\x05" "abcde", 7)},
      {"longer than the data", std::string("\x00\x09" "ab\x00", 5)},
      {"length 0", std::string("\x00\x00" "ab\x00", 5)},
  };
  for (const Case& c : cases) {
    PlgInPacket in(c.bytes.data(), static_cast<int>(c.bytes.size()));
    std::string text = "unchanged";
    in >> text;
    EXPECT_EQ(text, "") << c.name;
    int left = 0;
    // Only the length word is consumed; the bytes behind it stay unread.
    EXPECT_EQ(in.readData(left), c.bytes.data() + 2) << c.name;
    EXPECT_EQ(left, static_cast<int>(c.bytes.size()) - 2) << c.name;
  }
}

}  // namespace
