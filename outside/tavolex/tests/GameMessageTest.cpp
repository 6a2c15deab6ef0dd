/*
 * Checks the bounds-checked reading and writing of binary messages, the table of known messages
 * and the MD5 class. Reader and writer work on a caller's buffer by byte offset, with size and id
 * in the first four bytes. The expected bytes are written out by hand, so a mistake shared by
 * reader and writer cannot hide.
 */
#include "include/tavolex/GameMessage.h"

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "include/tavolex/MD5.h"
#include "include/tavolex/MessageIds.h"

using tavolex::MsgReader;
using tavolex::MsgWriter;

TEST(MsgReader, ReadsLittleEndianFieldsAtOddOffsets) {
  const unsigned char msg[] = {0x11, 0x00, 0x05, 0x31, 0xAA, 0x01, 0x02, 0x03, 0x04, 0x05,
                               0x06, 0x07, 0x08, 0x09, 0x0A, 0x0B, 0xFF};
  MsgReader r(msg, sizeof msg);
  EXPECT_EQ(r.Size(), 0x11);
  EXPECT_EQ(r.Id(), 0x3105);
  EXPECT_EQ(r.U8(4), 0xAA);
  EXPECT_EQ(r.U16(5), 0x0201);
  EXPECT_EQ(r.U32(5), 0x04030201u);
  EXPECT_EQ(r.U64(5), 0x0807060504030201ull);
  // Bytes 13 to 16 are 09 0A 0B FF, the last four of the 17, and the top bit makes the value
  // negative.
  EXPECT_EQ(r.I32(13), static_cast<int32_t>(0xFF0B0A09));
}

TEST(MsgReader, FieldsOutsideTheMessageReadZeroOrEmpty) {
  unsigned char msg[11] = {11, 0, 0x0A, 0x31, 1, 2, 3, 4, 5, 6, 7};
  MsgReader r(msg, sizeof msg);
  struct Case {
    int offset;
    int width;
    bool fits;
  };
  // The message is 11 bytes long. A field of 4 at 7 ends exactly at 11 and fits, while at 8 it
  // would end at 12. An empty field may sit at the end, 11, but not beyond it.
  const Case cases[] = {{9, 4, false}, {7, 4, true}, {8, 4, false}, {11, 0, true}, {12, 0, false}, {-1, 1, false}};
  for (const Case& c : cases) EXPECT_EQ(r.Fits(c.offset, c.width), c.fits) << c.offset << "+" << c.width;
  EXPECT_EQ(r.U32(9), 0u);  // two of its bytes would lie past the end
  EXPECT_EQ(r.I64(4), 0);
  EXPECT_EQ(r.U16(10), 0);
  EXPECT_EQ(r.U8(10), 7);
  EXPECT_EQ(r.Text(4, 8), "");
  char out[4] = {'x', 'x', 'x', 'x'};
  // A copy that does not fit clears the whole target, even though bytes 9 and 10 exist, so the
  // caller never sees stale or partial data.
  r.Bytes(9, out, 4);
  EXPECT_EQ(std::string(out, 4), std::string(4, '\0'));
  EXPECT_EQ(MsgReader(nullptr, 10).U8(0), 0);
  EXPECT_EQ(MsgReader(msg, -3).Length(), 0);
}

TEST(MsgReader, TextFieldStopsAtZeroOrItsWidth) {
  unsigned char msg[4 + 40 + 4] = {};
  for (int i = 0; i < 40; ++i) msg[4 + i] = static_cast<unsigned char>('a' + i % 26);
  msg[44] = 'Z';  // right behind the field: must not be read into it
  MsgReader r(msg, sizeof msg);
  EXPECT_EQ(r.Text(4, 40).size(), 40u);
  // The letters repeat after 26, so the last one, at index 39, is 39 % 26 = 13, an 'n'. A 'Z' here
  // would mean the read went past the field.
  EXPECT_EQ(r.Text(4, 40).back(), 'n');
  // The reader was built before this change and still sees it, as it reads the caller's buffer and
  // keeps no copy.
  msg[10] = 0;
  EXPECT_EQ(r.Text(4, 40), "abcdef");
  EXPECT_EQ(r.Rest(44), "Z");
}

TEST(MsgWriter, WritesFieldsAndRefusesWhatDoesNotFit) {
  unsigned char buf[12];
  // The filler shows which bytes the writer leaves alone: byte 4, between the header and the first
  // field, must still be 0xEE.
  std::memset(buf, 0xEE, sizeof buf);
  MsgWriter w(buf, sizeof buf);
  w.Header(12, MSG_RS_PLAYER_STAND).U32(5, 0x11223344).Text(9, 3, "abcdef");
  EXPECT_TRUE(w.Ok());
  const unsigned char want[] = {12, 0, 0x07, 0x31, 0xEE, 0x44, 0x33, 0x22, 0x11, 'a', 'b', 'c'};
  EXPECT_EQ(0, std::memcmp(buf, want, sizeof want));
  // A shorter text zeroes the rest of its field, so the old 'b' and 'c' do not survive.
  w.Text(9, 3, "x");
  EXPECT_EQ(buf[9], 'x');
  EXPECT_EQ(buf[10], 0);
  EXPECT_EQ(buf[11], 0);
  // Four bytes at 9 would end at 13 in a buffer of 12. The write is dropped whole, leaving the
  // 'x', and Ok turns false; text cut to its field width above did not do that.
  w.U32(9, 1);
  EXPECT_FALSE(w.Ok());
  EXPECT_EQ(buf[9], 'x');
}

TEST(GameMessageCatalogue, IdsAndNamesAreUniqueAndSizesAtLeastAHeader) {
  std::set<uint16_t> ids;
  std::set<std::string> names;
  for (const auto& m : tavolex::kGameMessages) {
    EXPECT_TRUE(ids.insert(m.id).second) << m.name;
    EXPECT_TRUE(names.insert(m.name).second) << m.name;
    // A size of 0 is allowed as a special entry; any other must hold at least the four-byte
    // header.
    EXPECT_TRUE(m.fixedSize == 0 || m.fixedSize >= 4) << m.name;
  }
  struct Case {
    uint16_t id;
    const char* name;
    uint16_t size;
  };
  const Case cases[] = {{0x0002, "MSG_CS_LOGIN", 80},         {0x1002, "MSG_CS_LOGIN_ACK", 0},
                        {0x2101, "MSG_RS_LOGIN", 23},         {0x3133, "MSG_RS_ITEM_INFO", 240},
                        {0x6007, "MSG_LOCAL_LOGOUT", 4},      {0x6518, "MSG_DESK_VIP_WELCOME", 21},
                        {0x3234, "MSG_RS_GAME_NOTICE_3234", 17}};
  for (const Case& c : cases) {
    const tavolex::GameMessageInfo* m = tavolex::FindGameMessage(c.id);
    ASSERT_NE(m, nullptr) << c.name;
    EXPECT_STREQ(m->name, c.name);
    EXPECT_EQ(m->fixedSize, c.size) << c.name;
  }
  EXPECT_EQ(tavolex::FindGameMessage(0x0001), nullptr);
  EXPECT_EQ(MSG_RS_ECHO_1 - 0x1000, MSG_RS_ECHO_1_REPLY);
}

TEST(Md5, KnownDigests) {
  EXPECT_EQ(MD5(std::string("abc")).toString(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(MD5(std::string()).toString(), "d41d8cd98f00b204e9800998ecf8427e");
  // Hashing "ab" and then "c" must equal hashing "abc" in one go, and reading the text form must
  // leave the raw digest readable.
  MD5 parts("ab", 2);
  parts.update(std::string("c"));
  EXPECT_EQ(parts.toString(), "900150983cd24fb0d6963f7d28e17f72");
  EXPECT_EQ(parts.digest()[0], 0x90);
}
