// Reading the host's room documents: the value conversions and the order in
// which children are found.
#include <gtest/gtest.h>

#include <string>

#include "plugins/chatroom/HostRoomXml.h"

namespace {

using namespace IMPTPChat;

// The rows fix three rules. XmlToInt gives 0 for a value outside the signed 32-bit range. XmlToU32
// wraps negatives down to -2147483648, so "-1" becomes 4294967295, while XmlToU64 turns negatives
// into 0. XmlToU16 and XmlToU8 keep the low bits of the signed result: 70000 gives 70000 - 65536 =
// 4464 and 112, but "4294967295" gives 0 because the signed conversion already failed.
TEST(HostRoomXml, ConversionsOfChildText) {
  struct Case {
    const char* text;
    int32_t asInt;
    uint32_t asU32;
    uint64_t asU64;
    uint16_t asU16;
    uint8_t asU8;
  } cases[] = {
      {"0", 0, 0, 0, 0, 0},
      {"42", 42, 42, 42, 42, 42},
      {"-1", -1, 4294967295u, 0, 65535, 255},
      {"-2147483647", -2147483647, 2147483649u, 0, 1, 1},
      {"-2147483648", INT32_MIN, 2147483648u, 0, 0, 0},
      {"-2147483649", 0, 0, 0, 0, 0},
      {"2147483647", 2147483647, 2147483647u, 2147483647u, 65535, 255},
      {"2147483648", 0, 2147483648u, 2147483648u, 0, 0},
      {"4294967295", 0, 4294967295u, 4294967295u, 0, 0},
      {"4294967296", 0, 0, 4294967296ull, 0, 0},
      {"18446744073709551615", 0, 0, 18446744073709551615ull, 0, 0},
      {"18446744073709551616", 0, 0, 0, 0, 0},
      {"300", 300, 300, 300, 300, 44},
      {"70000", 70000, 70000, 70000, 4464, 112},
      {"abc", 0, 0, 0, 0, 0},
      {"", 0, 0, 0, 0, 0},
      {"12abc", 12, 12, 12, 12, 12},
      {" 7", 7, 7, 7, 7, 7},
      {"+5", 5, 5, 5, 5, 5},
      {"-", 0, 0, 0, 0, 0},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(XmlToInt(c.text), c.asInt) << c.text;
    EXPECT_EQ(XmlToU32(c.text), c.asU32) << c.text;
    EXPECT_EQ(XmlToU64(c.text), c.asU64) << c.text;
    EXPECT_EQ(XmlToU16(c.text), c.asU16) << c.text;
    EXPECT_EQ(XmlToU8(c.text), c.asU8) << c.text;
  }
}

TEST(HostRoomXml, ChildrenAreFoundOnlyAfterTheLastOneFound) {
  HostRoomReader in;
  ASSERT_TRUE(in.Load("<?xml version=\"1.0\"?><OPENROOM><ROOMTYPE>2</ROOMTYPE><RoomID>5</RoomID></OPENROOM>"));
  ASSERT_TRUE(in.IsElement("OPENROOM"));
  // Finding RoomID moves the search position past it, so the lookup after this one falls back to 0
  // although the document holds a 2.
  EXPECT_EQ(in.Int("RoomID"), 5);
  // ROOMTYPE stands before RoomID: not seen.
  EXPECT_EQ(in.U16("ROOMTYPE"), 0);
}

// A failed lookup must not use up children. MISSING returns its default 9 and C is still found
// behind the first B; the second B then gives 4. A lies behind the position by then, so its
// default -3 comes back, and NextInt finds no child left.
TEST(HostRoomXml, AnAbsentChildLeavesThePositionWhereItWas) {
  HostRoomReader in;
  ASSERT_TRUE(in.Load("<X><A>1</A><B>2</B><C>3</C><B>4</B></X>"));
  ASSERT_TRUE(in.IsElement("X"));
  EXPECT_EQ(in.Int("B"), 2);
  EXPECT_EQ(in.Int("MISSING", 9), 9);
  EXPECT_EQ(in.Text("C"), "3");
  EXPECT_EQ(in.Int("B"), 4);
  EXPECT_EQ(in.Int("A", -3), -3);
  EXPECT_EQ(in.NextInt(1), 1);
}

TEST(HostRoomXml, NamesCompareExactlyAndTextPassesThrough) {
  HostRoomReader in;
  const std::string doc =
      "<?xml version=\"1.0\"?><ROOMINFO><RoomID>5</RoomID><NAME>a&lt;b&amp;c&gt;\xC4\xE3\xBA\xC3</NAME></ROOMINFO>";
  ASSERT_TRUE(in.Load(doc.c_str()));
  EXPECT_FALSE(in.IsElement("roominfo"));
  ASSERT_TRUE(in.IsElement("ROOMINFO"));
  // The miss returns 0 without moving, which is why the next line can still find RoomID.
  EXPECT_EQ(in.Int("ROOMID"), 0);  // RoomID is another name
  EXPECT_EQ(in.Int("RoomID"), 5);
  // Entities are decoded, while the four bytes above 0x7F come out unchanged.
  EXPECT_EQ(in.Text("NAME"), "a<b&c>\xC4\xE3\xBA\xC3");
}

TEST(HostRoomXml, BadTextIsRefused) {
  HostRoomReader in;
  EXPECT_FALSE(in.Load(""));
  EXPECT_FALSE(in.Load(nullptr));
  EXPECT_FALSE(in.Load("<A><B></A>"));
  EXPECT_FALSE(in.Load("not xml <"));
}

}  // namespace
