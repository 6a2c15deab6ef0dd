// The room chat message format, against wire texts written out by hand.
#include <gtest/gtest.h>

#include <string>

#include "plugins/chatroom/ChatTextFormat.h"

namespace {

using IMPTPChat::ChatTextFormat;
using IMPTPChat::FormatChatText;
using IMPTPChat::ParseChatText;

// The body ParseChatText returns for a text it rejects, compared byte for byte, so it must match
// the parser's own string exactly.
const char kError[] = "系统错误：字符串格式非法！";

// 801 says 你好 to everyone in regular black 10-point 宋体.
const char kExample[] =
    "#<FMT_HEAD Bold=0 Italic=0 Underline=0 FontColor=0 FontSize=10 FontName=宋体 SendUIN=801 "
    "ReceiveUIN=0 IsStealth=0 Action=&无动作&\\FMT_END#>你好";

// Sets only four fields. The flags, colour, receiver and action keep their defaults, which the
// first test expects on the wire as 0 and as &无动作&.
ChatTextFormat Example() {
  ChatTextFormat r;
  r.text = "你好";
  r.face = "宋体";
  r.size = 10;
  r.sender = 801;
  return r;
}

// Copies by the stored length, so a zero byte inside the string would not cut the comparison
// short.
std::string S(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

TEST(ChatTextFormat, WorkedExampleByteForByteAndBack) {
  // The literal is GBK (the build's execution set): 宋体 is four bytes.
  ASSERT_EQ(std::string("宋体"), std::string("\xCB\xCE\xCC\xE5"));
  EXPECT_EQ(S(FormatChatText(Example())), kExample);

  const ChatTextFormat r = ParseChatText(kExample);
  EXPECT_EQ(S(r.text), "你好");
  EXPECT_EQ(r.bold, 0);
  EXPECT_EQ(r.italic, 0);
  EXPECT_EQ(r.underline, 0);
  EXPECT_EQ(r.colour, 0u);
  EXPECT_EQ(r.size, 10u);
  // The face comes back with the space that stood before SendUIN, so formatting and then parsing
  // does not return the same face.
  EXPECT_EQ(S(r.face), "宋体 ");
  EXPECT_EQ(r.sender, 801u);
  EXPECT_EQ(r.receiver, 0u);
  EXPECT_EQ(r.isPrivate, 0);
  EXPECT_EQ(S(r.action), "");
}

TEST(ChatTextFormat, WhisperWithEffectsAndFullRangeNumbers) {
  ChatTextFormat r = Example();
  r.bold = r.italic = r.underline = 1;
  // 0xFFFFFFFF must print as 4294967295 and the sender 0x80000001 as 2147483649. Both exceed a
  // signed 32-bit integer, so signed printing would make them negative.
  r.colour = 0xFFFFFFFFu;
  r.sender = 0x80000001u;
  r.receiver = 802;
  r.isPrivate = 1;
  r.action = "wave";
  const std::string wire = S(FormatChatText(r));
  // A real action is followed by a space before the end marker, while the &无动作& placeholder is
  // not. Parsing drops that space again.
  EXPECT_EQ(wire,
            "#<FMT_HEAD Bold=1 Italic=1 Underline=1 FontColor=4294967295 FontSize=10 FontName=宋体 "
            "SendUIN=2147483649 ReceiveUIN=802 IsStealth=1 Action=wave \\FMT_END#>你好");
  const ChatTextFormat back = ParseChatText(CString(wire));
  EXPECT_EQ(back.bold, 1);
  EXPECT_EQ(back.italic, 1);
  EXPECT_EQ(back.underline, 1);
  EXPECT_EQ(back.colour, 0xFFFFFFFFu);
  EXPECT_EQ(back.sender, 0x80000001u);
  EXPECT_EQ(back.receiver, 802u);
  EXPECT_EQ(back.isPrivate, 1);
  EXPECT_EQ(S(back.action), "wave");
}

// Nothing is put between the action and the end marker, so a caller with a real action passes its
// closing space too, as in "wave ".
std::string Head(const std::string& face, const std::string& action) {
  return "#<FMT_HEAD Bold=0 Italic=0 Underline=0 FontColor=0 FontSize=10 FontName=" + face +
         " SendUIN=801 ReceiveUIN=0 IsStealth=0 Action=" + action + "\\FMT_END#>";
}

TEST(ChatTextFormat, ActionsAndFacesReadBack) {
  // Longer than the 255 characters an action can keep: of these 300, the first 255 are read and
  // the rest dropped.
  const std::string longAction(300, 'a');
  // A face may contain spaces, since it runs up to SendUIN, but an action ends at its first space,
  // so "a b " gives "a". An empty face reads as a single space.
  struct Case {
    std::string face, action, wantFace, wantAction;
  } cases[] = {
      {"宋体", "wave ", "宋体 ", "wave"},
      {"宋体", longAction + " ", "宋体 ", std::string(255, 'a')},
      {"宋体", "a b ", "宋体 ", "a"},
      {"Times New Roman", "&无动作&", "Times New Roman ", ""},
      {"", "&无动作&", " ", ""},
  };
  for (const Case& c : cases) {
    const ChatTextFormat r = ParseChatText(CString(Head(c.face, c.action) + "x"));
    EXPECT_EQ(S(r.face), c.wantFace) << c.action;
    EXPECT_EQ(S(r.action), c.wantAction) << c.action;
    EXPECT_EQ(r.sender, 801u) << c.action;
    EXPECT_EQ(S(r.text), "x");
  }
}

TEST(ChatTextFormat, DelimitersInTheBodySurvive) {
  // The body holds both an end marker and a header start. Only the first end marker closes the
  // header, so everything after it must come back untouched.
  const std::string body = "a\\FMT_END#>b#<FMT_HEAD c";
  ChatTextFormat r = Example();
  r.text = CString(body);
  EXPECT_EQ(S(ParseChatText(FormatChatText(r)).text), body);
}

TEST(ChatTextFormat, MalformedTextsGiveTheErrorBody) {
  // In turn: no header, empty text, a cut-off opening, a lower-case opening, no end marker,
  // FontName after SendUIN, no SendUIN, no FontName.
  const std::string cases[] = {
      "你好",
      "",
      "#<FMT_HEA",
      "#<fmt_head Bold=0 FontName=a SendUIN=1 \\FMT_END#>x",
      "#<FMT_HEAD Bold=0 FontName=a SendUIN=1 IsStealth=0 Action=&无动作&",
      "#<FMT_HEAD Bold=0 SendUIN=1 ReceiveUIN=0 FontName=a IsStealth=0\\FMT_END#>x",
      "#<FMT_HEAD Bold=0 FontName=a\\FMT_END#>x",
      "#<FMT_HEAD Bold=0 SendUIN=5\\FMT_END#>x",
  };
  for (const std::string& wire : cases) {
    const ChatTextFormat r = ParseChatText(CString(wire));
    EXPECT_EQ(S(r.text), kError) << wire;
    // A rejected text leaves no half-read fields: the last case carries SendUIN=5, yet the sender
    // is 0.
    EXPECT_EQ(r.sender, 0u) << wire;
    EXPECT_EQ(S(r.face), "") << wire;
  }
}

TEST(ChatTextFormat, KeysOutOfOrderStopTheScan) {
  // Italic before Bold: nothing of the first scan is read; the second runs.
  ChatTextFormat r = ParseChatText(
      "#<FMT_HEAD Italic=1 Bold=1 Underline=1 FontColor=5 FontSize=12 FontName=f SendUIN=9 "
      "IsStealth=1 ReceiveUIN=3 Action=x \\FMT_END#>body");
  EXPECT_EQ(r.bold, 0);
  EXPECT_EQ(r.italic, 0);
  EXPECT_EQ(r.size, 0u);
  EXPECT_EQ(S(r.face), "f ");
  EXPECT_EQ(r.sender, 9u);
  // IsStealth stands where ReceiveUIN is due, so the second scan stops after the sender, and the
  // receiver, private flag and action keep their defaults.
  EXPECT_EQ(r.receiver, 0u);
  EXPECT_EQ(r.isPrivate, 0);
  EXPECT_EQ(S(r.action), "");
  EXPECT_EQ(S(r.text), "body");

  // A header cut short inside a number reads what is there and nothing more.
  r = ParseChatText("#<FMT_HEAD Bold=1 Italic=\\FMT_END#>b FontName=x SendUIN=1");
  // FontName and SendUIN come after the end marker here, so they do not count as header keys and
  // the text is rejected.
  EXPECT_EQ(S(r.text), kError);
  r = ParseChatText("#<FMT_HEAD Bold=1 Italic=-1 FontName=x SendUIN=7 ReceiveUIN=\\FMT_END#>b");
  EXPECT_EQ(r.bold, 1);
  // The flags are signed and kept as read, not reduced to 0 or 1.
  EXPECT_EQ(r.italic, -1);
  EXPECT_EQ(r.sender, 7u);
  // A ReceiveUIN with no digits is not an error once face and sender have been read.
  EXPECT_EQ(r.receiver, 0u);
}

}  // namespace
