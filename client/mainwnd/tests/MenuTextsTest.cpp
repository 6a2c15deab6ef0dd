// The texts of the menus and the tray, cut to their room, and the readers of
// the upload reply and the web command, on documents written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "client/mainwnd/MenuTexts.h"
#include "client/mainwnd/WebDocReaders.h"

namespace {

// The limit counts characters, not bytes: twenty double-byte characters take 40 bytes and are
// still shown whole. The three dots come on top of the twenty that are kept, and a reply of
// exactly twenty gets none.
TEST(AwayMenuCaptionTest, LongRepliesAreCutToTwentyCharactersWithoutSplittingOne) {
  const std::string twentyAscii(20, 'a');
  const std::string han = "\xC4\xE3";  // one double-byte character
  // Twenty characters in 21 bytes. A cut at byte 20 would leave half of the pair, so this text
  // fails any version that counts bytes.
  std::string nineteenAndHan(19, 'b');
  nineteenAndHan += han;
  std::string twentyHan;
  for (int i = 0; i < 20; ++i) twentyHan += han;
  const struct {
    std::string reply;
    std::string shown;
  } cases[] = {
      {"", ""},
      {"back soon", "back soon"},
      {twentyAscii, twentyAscii},
      {twentyAscii + "x", twentyAscii + "..."},
      {nineteenAndHan, nineteenAndHan},
      {nineteenAndHan + "c", nineteenAndHan + "..."},
      {twentyHan, twentyHan},
      {twentyHan + han, twentyHan + "..."},
      // A lone lead byte at the end counts as one character of its own.
      {std::string(19, 'd') + "\xC4", std::string(19, 'd') + "\xC4"},
  };
  for (const auto& c : cases) EXPECT_EQ(c.shown, AwayMenuCaption(c.reply)) << c.reply;
}

// Here the limit is in bytes and no dots are added. A character that does not fit is dropped
// whole, so the result can be one byte shorter than the limit.
TEST(CutGbkBytesTest, NeverEndsOnTheFirstHalfOfACharacter) {
  const std::string han = "\xC4\xE3";
  std::string text(126, 'x');
  EXPECT_EQ(text, CutGbkBytes(text + han, 127));  // the character would need bytes 127 and 128
  EXPECT_EQ(text + "y", CutGbkBytes(text + "yz", 127));
  // Six bytes against a limit of five: two pairs take four, the third would need bytes 5 and 6, so
  // four bytes come back.
  EXPECT_EQ(han + han, CutGbkBytes(han + han + han, 5));
  EXPECT_EQ("", CutGbkBytes(han, 1));
  EXPECT_EQ("abc", CutGbkBytes("abc", 127));
}

TEST(TrayTipTextTest, BrandAndNumberInAtMost127Bytes) {
  EXPECT_EQ("Xolva 10001", TrayTipText("Xolva", 10001));
  std::string longBrand;
  // 70 pairs make 140 bytes. The limit of 127 is odd, so 63 whole pairs, 126 bytes, remain. The
  // brand comes first, so a brand this long pushes the number out altogether.
  for (int i = 0; i < 70; ++i) longBrand += "\xC4\xE3";
  const std::string tip = TrayTipText(longBrand.c_str(), 10001);
  EXPECT_EQ(126u, tip.size());
  EXPECT_EQ(longBrand.substr(0, 126), tip);
}

TEST(ReadUploadReplyTest, ReadsEveryValueOfTheWorkersDocument) {
  const std::string doc =
      "<?xml version=\"1.0\"?>\r\n<UPLOADIMAGE><UIN>10001</UIN><ROOMID>4000123</ROOMID><TYPE>2</TYPE>"
      "<MSGCODE>0</MSGCODE><IMAGEURL>http://127.0.0.1/up/1.jpg</IMAGEURL></UPLOADIMAGE>";
  UploadReply reply;
  ASSERT_TRUE(ReadUploadReply(doc, &reply));
  EXPECT_EQ(10001u, reply.uin);
  EXPECT_EQ(4000123u, reply.roomId);
  EXPECT_EQ(2, reply.type);
  EXPECT_EQ(0, reply.code);
  EXPECT_EQ("http://127.0.0.1/up/1.jpg", reply.imageUrl);
}

TEST(ReadUploadReplyTest, MissingValuesReadAsZeroAndBrokenTextIsRefused) {
  // The same reply goes through all the reads. It holds type 16 when the first broken text
  // arrives, so the 0 expected afterwards shows that a refused read clears the old type instead of
  // leaving it.
  UploadReply reply;
  ASSERT_TRUE(ReadUploadReply("<UPLOADIMAGE><TYPE>16</TYPE><MSGCODE>3</MSGCODE></UPLOADIMAGE>", &reply));
  EXPECT_EQ(0u, reply.uin);
  EXPECT_EQ(0u, reply.roomId);
  EXPECT_EQ(16, reply.type);
  EXPECT_EQ(3, reply.code);
  EXPECT_EQ("", reply.imageUrl);
  // In order: no text, no element, a root that is not closed, and tags that cross.
  for (const char* broken : {"", "UPLOADIMAGE", "<UPLOADIMAGE><TYPE>2</TYPE>", "<a><b></a>"}) {
    EXPECT_FALSE(ReadUploadReply(broken, &reply)) << broken;
    EXPECT_EQ(0, reply.type);
  }
}

TEST(ReadWebCommandTest, ReadsAnyRootAndOnlyItsOwnChildren) {
  // This object is also reused: the second document has no RoomID, and the 0 expected then shows
  // that the 123 read here does not survive.
  WebCommand command;
  ASSERT_TRUE(ReadWebCommand(
      "<?xml version=\"1.0\" encoding=\"gb2312\"?><SERVERINFORMATION><AppType>IM</AppType>"
      "<CommandType>tenstart</CommandType><RoomID>123</RoomID><RoomName>r</RoomName>"
      "<RoomTypeName>t</RoomTypeName></SERVERINFORMATION>",
      &command));
  EXPECT_EQ("IM", command.appType);
  EXPECT_EQ("tenstart", command.commandType);
  EXPECT_EQ(123u, command.roomId);

  // The root's name is not checked, and the values keep the case they were sent in: "im" is not
  // turned into "IM".
  ASSERT_TRUE(ReadWebCommand("<X><AppType>im</AppType><CommandType>bigstart</CommandType></X>", &command));
  EXPECT_EQ("im", command.appType);
  EXPECT_EQ(0u, command.roomId);
  // A grandchild of the same name is not the root's child.
  ASSERT_TRUE(ReadWebCommand("<X><Y><RoomID>9</RoomID></Y></X>", &command));
  EXPECT_EQ(0u, command.roomId);
  EXPECT_FALSE(ReadWebCommand("not a document", &command));
}

}  // namespace
