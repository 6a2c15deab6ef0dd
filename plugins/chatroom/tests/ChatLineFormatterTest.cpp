// Room chat lines as HTML: what of a message reaches the page, picture codes,
// links, user links, font and size.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "plugins/chatroom/ChatLineFormatter.h"
#include "plugins/chatroom/CompareNoCaseN.h"

namespace {

using IMPTPChat::ChatLineFormatter;
using IMPTPChat::ChatTextFormat;

// The user the formatter takes for itself. Messages from or to 100 get the own-user treatment, and
// the UserFace path accepted in OwnEchoShowsItsLocalPictureOnly holds the same number.
constexpr DWORD kOwn = 100;
// Ends with a backslash, which the picture paths rely on: "face\Emotion\Emotion001.gif" follows it
// directly.
const char kRoot[] = "C:\\talvo\\";

// The three endings after which an embed tag becomes a link. They are matched as wholes: in
// TagsOfAPeer a tag that ends in just AUTOSTART=TRUE></EMBED> gives "Invalid Address".
const char kT1[] = "AUTOSTART=TRUE LOOP=FALSE CONTROLS=FALSE ALIGN=\"ABSBOTTOM\"></EMBED>";
const char kT2[] = "AUTOSTART=TRUE LOOP=FALSE WIDTH=320 HEIGHT=60 CONTROLS=TRUE ALIGN=\"ABSBOTTOM\"></EMBED>";
const char kT3[] =
    "WiDth='240' heIght='210' consOle=vIDeo1 CONtrOls=ImageWindow TYPE=\"audio/x-pn-realaudio-plugin\"></embed>";

// Takes the length from the CString instead of looking for the terminator, so a zero byte inside a
// line would show up in a comparison.
std::string S(const CString& s) { return std::string(s.GetString(), static_cast<size_t>(s.GetLength())); }

bool Has(const std::string& hay, const std::string& needle) { return hay.find(needle) != std::string::npos; }

// A message from a peer to nobody in particular, unless a test says otherwise. Fixture::Body
// searches for the colour set here as #0080ff, so the two must change together. The space at the
// end of the face is deliberate input: chat lines carry it into the font tag, as '宋体 '.
ChatTextFormat Msg(const std::string& text, DWORD sender = 7, DWORD receiver = 0) {
  ChatTextFormat m;
  m.text = CString(text);
  m.face = "宋体 ";
  m.size = 10;
  m.colour = 0x00FF8000;  // blue ff, green 80, red 00
  m.sender = sender;
  m.senderName = "alice";
  m.receiver = receiver;
  m.receiverName = "bob";
  return m;
}

// The formatter adds the picture addresses it meets to `sources`, which the tests read back. The
// vector is declared first because members are built in that order and `f` is given a reference to
// it.
struct Fixture {
  std::vector<CString> sources;
  ChatLineFormatter f{kOwn, kRoot, sources};
  // The body of the line: what follows the opening font tag.
  std::string Body(const ChatTextFormat& m) {
    const std::string line = S(f.FormatChatLine(m, "12:00:00", 0));
    const std::string open = "color:#0080ff\">";
    const size_t at = line.find(open);
    // Without the expected tag the whole line is returned, so a failed comparison prints what was
    // really produced. The end of the line stays in the result, which is why the expectations
    // append " </font></div>".
    return at == std::string::npos ? line : line.substr(at + open.size());
  }
};

TEST(CompareNoCaseN, FoldsAsciiOnly) {
  // Nine bytes end right after the equals sign, so the extra x is not looked at.
  EXPECT_EQ(IMPTPChat::CompareNoCaseN("<img src=x", "<IMG SRC=", 9), 0);
  // Both strings end before the count of 5 is used up; the comparison stops at the terminator.
  EXPECT_EQ(IMPTPChat::CompareNoCaseN("ab", "ab", 5), 0);
  EXPECT_LT(IMPTPChat::CompareNoCaseN("a", "b", 1), 0);
  // The result is the difference of the upper-cased bytes: the terminator, 0, minus 'B'.
  EXPECT_EQ(IMPTPChat::CompareNoCaseN("a", "ab", 2), -'B');
  // E4 and C4 lie 32 apart just as 'a' and 'A' do, yet they must stay different: such bytes can be
  // halves of double-byte characters.
  EXPECT_NE(IMPTPChat::CompareNoCaseN("\xE4", "\xC4", 1), 0);
}

TEST(ChatLineFormatter, LongBodiesAreCutAt200BytesNeverInsideACharacter) {
  Fixture t;
  t.f.SetRoomSettings({});
  std::string ascii(250, 'a');
  EXPECT_EQ(t.Body(Msg(ascii)), std::string(200, 'a') + " </font></div>");
  // 199 ASCII bytes, then a double-byte character straddling the cut.
  std::string straddle = std::string(199, 'b') + "你好" + std::string(40, 'c');
  // The character would fill bytes 200 and 201. The cut moves back before it, which leaves 199
  // bytes, one fewer than the limit.
  EXPECT_EQ(t.Body(Msg(straddle)), std::string(199, 'b') + " </font></div>");
}

TEST(ChatLineFormatter, TagsOfAPeer) {
  // The space at the end separates the address from the ending that follows it.
  const std::string mms = "<EMBED SRC=mms://media.example/live ";
  struct Case {
    std::string text;
    bool blocked;
    std::string body;
  } cases[] = {
      {"hi" + mms + kT1, true, "hi该媒体已屏蔽"},
      {"hi" + mms + kT1, false,
       "hi<a href=\"mms://media.example/live\">mms://media.example/live</a>"},
      {"<EMBED SRC=http://a.b/c.rm " + std::string(kT2), false, "<a href=\"http://a.b/c.rm\">http://a.b/c.rm</a>"},
      {"<EMBED SRC=rtsp://a.b/c " + std::string(kT3) + "x<y", false,
       "<a href=\"rtsp://a.b/c\">rtsp://a.b/c</a>x&lt;y"},
      {"<USE SRC=http://pic.example/1.jpg></IMG>", true, "<img src=\"http://pic.example/1.jpg\">"},
      {"see<USE SRC=http://pic.example/1.jpg></IMG>a<b", true, "see<img src=\"http://pic.example/1.jpg\">a&lt;b"},
      {"<IMG SRC=https://pic.example/2.gif></IMG>", false, "<img src=\"https://pic.example/2.gif\">"},
      {"<SCRIPT>alert(1)</SCRIPT>", false, "Invalid Script"},
      {"<IMG SRC=file://C:\\x.jpg></IMG>", false, "Invalid Script"},
      {"<EMBED SRC=mms://a.b/c AUTOSTART=TRUE></EMBED>", false, "Invalid Address"},
      {"<EMBED SRC=mms://a.b/c", false, "Invalid Address"},
      {"<embed src=MMS://a.b/c " + std::string(kT1), false, "<a href=\"MMS://a.b/c\">MMS://a.b/c</a>"},
      {"a > b &lt;", true, "a &gt; b &lt;"},
  };
  for (const Case& c : cases) {
    // A new formatter for each case, so that no settings or picture numbers carry over from the
    // one before.
    Fixture t;
    IMPTPChat::RoomSettingsRecord settings;
    settings.blockPublicMedia = c.blocked ? 1 : 0;
    t.f.SetRoomSettings(settings);
    EXPECT_EQ(t.Body(Msg(c.text)), c.body + " </font></div>") << c.text;
  }
}

TEST(ChatLineFormatter, PrivateMessagesUseTheirOwnBlockingByte) {
  const std::string embed = "<EMBED SRC=mms://a.b/c " + std::string(kT1);
  Fixture t;  // both blocked by default
  ChatTextFormat m = Msg(embed, 7, kOwn);
  m.isPrivate = 1;
  EXPECT_TRUE(Has(t.Body(m), "该媒体已屏蔽"));
  IMPTPChat::RoomSettingsRecord settings;
  // The two bytes get opposite values: a formatter that read the wrong one would fail one of the
  // two checks below.
  settings.blockPublicMedia = 1;
  settings.blockPrivateMedia = 0;
  t.f.SetRoomSettings(settings);
  EXPECT_TRUE(Has(t.Body(m), "<a href=\"mms://a.b/c\">"));
  m.isPrivate = 0;
  EXPECT_TRUE(Has(t.Body(m), "该媒体已屏蔽"));
}

// A file address is accepted when the sender is the own user and the path lies in ScreenBmp or in
// the own number's UserFace folder below the root. The refused cases each break one condition:
// another sender, a path outside the root, a path that climbs out with "..", and the folder of
// user 7.
TEST(ChatLineFormatter, OwnEchoShowsItsLocalPictureOnly) {
  const std::string screen = "<USE SRC=\"file:///C:\\talvo\\ScreenBmp\\3001.jpg\"></IMG>";
  const std::string face = "<USE SRC=\"file:///C:\\talvo\\100\\UserFace\\12.gif\"></IMG>";
  struct Case {
    std::string text;
    DWORD sender;
    std::string body;
  } cases[] = {
      {screen, kOwn, "<img src=\"file:///C:\\talvo\\ScreenBmp\\3001.jpg\">"},
      {face, kOwn, "<img src=\"file:///C:\\talvo\\100\\UserFace\\12.gif\">"},
      {screen, 7, "Invalid Script"},
      {"<USE SRC=\"file:///etc/passwd\"></IMG>", kOwn, "Invalid Script"},
      {"<USE SRC=\"file:///C:\\talvo\\ScreenBmp\\..\\..\\x.jpg\"></IMG>", kOwn, "Invalid Script"},
      {"<USE SRC=\"file:///C:\\talvo\\7\\UserFace\\1.gif\"></IMG>", kOwn, "Invalid Script"},
  };
  for (const Case& c : cases) {
    Fixture t;
    EXPECT_EQ(t.Body(Msg(c.text, c.sender)), c.body + " </font></div>") << c.text;
  }
}

// The codes are looked for in text that is already escaped, hence &lt; and &gt;. The markers
// </FONT1> and <FONT> stand for the end and the restart of the message's font; FormatChatLine puts
// the real tags in their place.
TEST(ChatLineFormatter, EmoticonCodesBecomePlaceholders) {
  Fixture t;
  EXPECT_EQ(S(t.f.ReplaceEmotionCodes("#&lt;001&gt;#")), " </FONT1><img id=image0><FONT>");
  ASSERT_EQ(t.sources.size(), 1u);
  EXPECT_EQ(S(t.sources[0]), "C:\\talvo\\face\\Emotion\\Emotion001.gif");
  // Gifts and emoticons share one numbering: the id is the position of the address in `sources`,
  // so the gift after image0 is image1.
  EXPECT_EQ(S(t.f.ReplaceGiftCodes("a#&lt;015&gt;#b")), "a </FONT1><img id=image1><FONT>b");
  EXPECT_EQ(S(t.sources[1]), "C:\\talvo\\face\\Gift\\Gift015.gif");

  // Codes that are left alone: two digits, a letter among the digits, a text that breaks off, a
  // missing last #. In the second case the malformed code also leaves the good 002 after it
  // unreplaced.
  struct Case {
    std::string text, out;
  } stays[] = {
      {"#&lt;01&gt;#", "#&lt;01&gt;#"},
      {"#&lt;0a1&gt;##&lt;002&gt;#", "#&lt;0a1&gt;##&lt;002&gt;#"},
      {"#&lt;00", "#&lt;00"},
      {"#&lt;001&gt;", "#&lt;001&gt;"},
  };
  for (const Case& c : stays) EXPECT_EQ(S(t.f.ReplaceEmotionCodes(CString(c.text))), c.out) << c.text;
  // Codes that stay as text add no address; otherwise the next picture's id would not fit its
  // position.
  EXPECT_EQ(t.sources.size(), 2u);

  // In a whole line the placeholder closes and reopens the message's font.
  std::vector<CString> sources;
  ChatLineFormatter f(kOwn, "", sources);
  const std::string line = S(f.FormatChatLine(Msg("#&lt;001&gt;#"), "t", 0));
  EXPECT_TRUE(Has(line, "<font style=\"font:10pt '宋体 ';color:#0080ff\">  </font><img id=image0>"
                        "<font style=\"font:10pt '宋体 ';color:#0080ff\"> </font></div>"))
      << line;
  ASSERT_EQ(sources.size(), 1u);
  EXPECT_EQ(S(sources[0]), "\\Emotion001.gif");  // no root: no folder
}

TEST(ChatLineFormatter, WebAddressesBecomeLinks) {
  using IMPTPChat::ChatLineFormatter;
  struct Case {
    std::string text, token, out;
  } cases[] = {
      {" www.a.b", "www", " <a style=\"color:#0000a8\" href=\"http://www.a.b\" target=_blank>www.a.b</a>"},
      {"http://a.b/c", "http://", "<a style=\"color:#0000a8\" href=\"http://a.b/c\" target=_blank>http://a.b/c</a>"},
      {"xhttp://a", "http://", "xhttp://a"},
      {"你http://a好", "http://",
       "你<a style=\"color:#0000a8\" href=\"http://a\" target=_blank>http://a</a>好"},
      {"http://x\tonmouseover=y", "http://",
       "<a style=\"color:#0000a8\" href=\"http://x\" target=_blank>http://x</a>\tonmouseover=y"},
      {"http://x\"onclick=y", "http://",
       "<a style=\"color:#0000a8\" href=\"http://x%22onclick=y\" target=_blank>http://x&quot;onclick=y</a>"},
  };
  for (const Case& c : cases)
    EXPECT_EQ(S(ChatLineFormatter::LinkUrls(CString(c.text), CString(c.token))), c.out) << c.text;
}

TEST(ChatLineFormatter, UserLinksActionsAndFont) {
  Fixture t;
  // Someone else to someone else: blue links with the source room.
  ChatTextFormat m = Msg("hi");
  // Names go out in two forms: percent-encoded in the link, where the space is %20 and the equals
  // sign %3D, and escaped as HTML in the visible part.
  m.senderName = "a onmouseover=y";
  m.receiverName = "<b>";
  std::string line = S(t.f.FormatChatLine(m, "12:00:00", 5));
  // Compared as a whole, tabs included. Both links name room 5 as the source.
  EXPECT_EQ(line,
            "<div style='line-height:2pt'>&nbsp;</div><div style=\"font:10.0pt '宋体';color:#282828\"> "
            "<a style=\"text-decoration:none;color:#0000a8\"\t\thref=\"immchat://7/srcroomid=5/"
            "nickname=a%20onmouseover%3Dy/\">[a onmouseover=y]</a>对"
            "<a style=\"text-decoration:none;color:#0000a8\"\t\thref=\"immchat://0/srcroomid=5/"
            "nickname=%3Cb%3E/\">[&lt;b&gt;]</a>说(12:00:00):  <br> &nbsp&nbsp&nbsp&nbsp"
            "<font style=\"font:10pt '宋体 ';color:#0080ff\">hi </font></div>");

  // A whisper to the own user, bold and underlined, with an action.
  m = Msg("x\r\ny", 7, kOwn);
  m.isPrivate = 1;
  m.bold = m.underline = 1;
  m.size = 30;
  m.action = "#1 waves at #2";
  line = S(t.f.FormatChatLine(m, "t", 3));
  // With the own user taking part the links are green. The sender's link names room 3, the own
  // user's link room 0, and the words between #1 and #2 stand between them.
  EXPECT_TRUE(Has(line, "> ※悄悄话 <a style=\"text-decoration:none;color:#008000\"\t\t\t\t\t\t\t"
                        "href=\"immchat://7/srcroomid=3/nickname=alice/\">[alice]</a> waves at "
                        "<a style=\"text-decoration:none;color:#008000\"\t\t\t\t\t\t\t  "
                        "href=\"immchat://100/srcroomid=0/nickname=bob/\">[bob]</a><br> "))
      << line;
  const std::string open = "<font style=\"font:24pt '宋体 ';color:#0080ff\"><b><u>";
  // A line break in the text brings a new division, the indent and the complete opening tag again,
  // so y is bold and underlined like x.
  EXPECT_TRUE(Has(line, open + "x<div style=\"font:10.0pt '宋体';color:#282828\"> <br>&nbsp&nbsp&nbsp&nbsp" +
                            open + "y </b></u></font></div>"))
      << line;

  // Templates that are not of the form "#1 ... #2" fall back.
  for (const char* bad : {"#2 x", "x #1 #2", "#1 #1 #2", "#1 #2 #2", "#1 only"}) {
    m = Msg("b");
    m.action = bad;
    line = S(t.f.FormatChatLine(m, "t", 0));
    EXPECT_TRUE(Has(line, "[alice]</a>???: <a")) << bad;
  }
  m = Msg("b");
  // A name that looks like a placeholder must be shown as it is, not replaced by the receiver.
  m.senderName = "#2";
  m.action = "#1 hugs #2";
  line = S(t.f.FormatChatLine(m, "t", 0));
  EXPECT_TRUE(Has(line, "[#2]</a> hugs <a")) << line;

  // Sizes are held between 10 and 24 points: 8 is raised to 10, 30 and 300 are lowered to 24, and
  // 12 passes unchanged.
  for (const auto& [size, pt] : {std::pair<DWORD, int>{8, 10}, {30, 24}, {300, 24}, {12, 12}}) {
    m = Msg("b");
    m.size = size;
    EXPECT_TRUE(Has(S(t.f.FormatChatLine(m, "t", 0)), "font:" + std::to_string(pt) + "pt '")) << size;
  }
  // The face keeps only its harmless bytes.
  m = Msg("b");
  // Quotes, brackets, braces, semicolon and backslash are dropped, and what remains is cut at 31
  // bytes, which here ends with the j.
  m.face = "x';}<script>\" onmouseover=\"y\\{abcdefghijklmnopqrstuvwxyz";
  line = S(t.f.FormatChatLine(m, "t", 0));
  EXPECT_TRUE(Has(line, "font:10pt 'xscript onmouseover=yabcdefghij';")) << line;
  // A lead byte does not carry a quote along as its second half.
  m.face = "\xFF\"x";
  EXPECT_TRUE(Has(S(t.f.FormatChatLine(m, "t", 0)), "font:10pt '\xFFx';"));
}

// The stage form ignores the message's own look: face, colour and size 20 give way to white 10
// point text. Its links carry the bare user number, without room or nickname.
TEST(ChatLineFormatter, StageLinesAreWhite) {
  Fixture t;
  ChatTextFormat m = Msg("hi", kOwn, 9);
  m.italic = 1;
  m.size = 20;
  const std::string line = S(t.f.FormatStageChatLine(m, "t"));
  EXPECT_EQ(line,
            "<div style='line-height:2pt'>&nbsp;</div><div style=\"font:10.0pt '宋体';color:#FFFFFF\"> "
            "<IMG SRC =\"file://C:\\talvo\\\\face\\Notify.gif\"></IMG> "
            "<a style=\"text-decoration:none;color:#FFFFFF\"\t\t\t\t\t\t\thref=\"immchat://100/\">[alice]</a>对"
            "<a style=\"text-decoration:none;color:#FFFFFF\"\t\t\t\t\t\t\t    href=\"immchat://9/\">[bob]</a>"
            "说(t):  <font style=\"font:10pt '宋体';color:#FFFFFF\">hi </i></font></div>");
}

}  // namespace
