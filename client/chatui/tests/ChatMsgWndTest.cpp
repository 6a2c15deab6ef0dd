// The conversation transcript: the HTML it makes of messages, and what a real
// page shows of them (read back through the view): order, emoticon pictures,
// received texts that must stay text, and a rendered conversation with web
// and local pictures.
#include <gtest/gtest.h>

#include <QColor>
#include <QImage>
#include <QTemporaryDir>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "client/chatui/ChatMsgWnd.h"
#include "client/chatui/tests/WebHostProcess.h"
#include "platform/sys/Path.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// One process for the engine's pages: the page tests start much faster.
const bool kOneProcess = [] {
  // A value already in the environment wins. This runs during static initialisation, before a test
  // can start the engine.
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

using testing_support::WaitFor;

namespace {

constexpr int kLoadMs = 30000;
const char kSongTi[] = "\xCB\xCE\xCC\xE5";  // 宋体

// Builds a message as the transcript receives it. The colour is a COLORREF with red in its low
// byte, so 0x000000FF appears as #ff0000 in the HTML.
NuqMsg Message(const std::string& text, BYTE direction = MSG_DIR_RECEIVED, BYTE style = 0) {
  NuqMsg m;
  m.direction = direction;
  m.text = text;
  m.fontFace = kSongTi;
  m.fontSize = 9;
  m.fontColor = 0x000000FF;
  m.fontStyle = style;
  return m;
}

// The size check comes first because the subtraction would wrap around for a string shorter than
// the tail.
bool EndsWith(const std::string& s, const std::string& tail) {
  return s.size() >= tail.size() && s.compare(s.size() - tail.size(), tail.size(), tail) == 0;
}

// ------------------------------------------------------------------ strings

TEST(ChatHtml, EmoticonsBecomeNumberedPictures) {
  CChatMsgWnd wnd;
  // Only "/:wx" is the emoticon; the b after it stays text. </FONT1> and <FONT> are markers that
  // FormatMessageHtml later turns into the real end and restart of the message's font.
  EXPECT_EQ(wnd.ConvertText("a/:wxb"), "a </FONT1><img id=image0><FONT>b");
  ASSERT_EQ(wnd.GetImageFiles().size(), 1u);
  EXPECT_TRUE(EndsWith(wnd.GetImageFiles()[0], "\\Emotion001.gif")) << wnd.GetImageFiles()[0];
  // rfind with position 0 can match only at the start, so this tests for a prefix.
  EXPECT_EQ(wnd.GetImageFiles()[0].rfind(CChatMsgWnd::GetEmotionFolder(), 0), 0u);
  EXPECT_EQ(CChatMsgWnd::GetEmotionFolder(), plat::ProgramFolder() + "\\face\\Emotion");
  EXPECT_EQ(wnd.ConvertText("/x /: 1/2"), "/x /: 1/2");
  // Numbers run on across calls: the id is the index of the file in GetImageFiles, so the second
  // picture is image1.
  EXPECT_EQ(wnd.ConvertText("/:pz"), " </FONT1><img id=image1><FONT>");
  EXPECT_TRUE(EndsWith(wnd.GetImageFiles()[1], "\\Emotion002.gif"));
  wnd.ResetTranscript();
  EXPECT_TRUE(wnd.GetImageFiles().empty());
  // The reset emptied the list, so numbering starts again at image0.
  EXPECT_EQ(wnd.ConvertText("/:wx"), " </FONT1><img id=image0><FONT>");
}

TEST(ChatHtml, MessagesInTheirFont) {
  CChatMsgWnd wnd;
  NuqMsg bold = Message("one\r\ntwo", MSG_DIR_RECEIVED, MSG_FONT_BOLD | MSG_FONT_ITALIC);
  // One CR LF pair becomes a single <br>, and bold is opened before italic.
  const std::string html = wnd.FormatMessageHtml(&bold);
  EXPECT_EQ(html, std::string("<font style=\"font:9pt '") + kSongTi + "';color:#ff0000\"><b><i>one<br>two </b></i></FONT><br>");

  NuqMsg plain = Message("a/:wxb");
  plain.fontStyle = MSG_FONT_UNDERLINE;
  const std::string open = std::string("<font style=\"font:9pt '") + kSongTi + "';color:#ff0000\"><u>";
  // The picture stands outside the font element: the style is closed before it and opened again in
  // full after it.
  EXPECT_EQ(wnd.FormatMessageHtml(&plain), open + "a  </u></FONT><img id=image0>" + open + "b </u></FONT><br>");

  // A face cannot leave its quotes or its declaration.
  NuqMsg face = Message("x");
  // Quotes and semicolons are dropped from the face while colons stay, so what is left is one
  // quoted name, acolor:redx:.
  face.fontFace = "a';color:red;x:'";
  EXPECT_EQ(wnd.FormatMessageHtml(&face).rfind("<font style=\"font:9pt 'acolor:redx:';color:#ff0000\">", 0), 0u);
  // A byte that starts a double-byte character takes no quote with it.
  face.fontFace = "\x8F\"\xCB\xCE";
  EXPECT_EQ(wnd.FormatMessageHtml(&face).rfind("<font style=\"font:9pt '\xCB\xCE';", 0), 0u);
  // The face is cut to 31 characters, so 40 letters give 31 and nothing after them gets in.
  face.fontFace = std::string(40, 'f') + "\"><b>{}\\";
  EXPECT_EQ(wnd.FormatMessageHtml(&face).rfind("<font style=\"font:9pt '" + std::string(31, 'f') + "';", 0), 0u);

  // Picture references become image elements, in the record too.
  NuqMsg picture = Message("<USE SRC=http://h/1.jpg></IMG>");
  EXPECT_NE(wnd.FormatMessageHtml(&picture).find("<IMG SRC=\"http://h/1.jpg\">"), std::string::npos);
  // FormatMessageHtml rewrites the caller's message: USE becomes IMG in its text. The quotes
  // around the address are added in the HTML only.
  EXPECT_EQ(picture.text, "<IMG SRC=http://h/1.jpg></IMG>");
}

TEST(ChatHtml, PeerTextStaysText) {
  QTemporaryDir root;
  plat::SetDataRoot(root.path().toStdString());
  const std::string inRoot = "file:///" + root.path().toStdString() + "\\pics\\a.jpg";
  struct Case {
    std::string text;
    BYTE direction;
    std::string expected;  // the message's text in the HTML
  };
  // A web picture becomes an element even when received. A file picture does so only in a sent
  // message and only below the data root, so a path that climbs out with ".." stays text. Refused
  // references are escaped after USE has become IMG, which is why the expected text says IMG.
  const Case cases[] = {
      {"<b>y</b>", MSG_DIR_RECEIVED, "&lt;b&gt;y&lt;/b&gt;"},
      {"<FONT></FONT1>'\"&", MSG_DIR_RECEIVED, "&lt;FONT&gt;&lt;/FONT1&gt;&#39;&quot;&amp;"},
      {"<USE SRC=javascript:x></IMG>", MSG_DIR_RECEIVED, "&lt;IMG SRC=javascript:x&gt;&lt;/IMG&gt;"},
      {"<USE SRC=\"https://h/a b.jpg\"></IMG>", MSG_DIR_RECEIVED, "<IMG SRC=\"https://h/a b.jpg\">"},
      {"<USE SRC=\"" + inRoot + "\"></IMG>", MSG_DIR_SENT, "<IMG SRC=\"" + inRoot + "\">"},
      {"<USE SRC=\"" + inRoot + "\"></IMG>", MSG_DIR_RECEIVED, "&lt;IMG SRC=&quot;" + inRoot + "&quot;&gt;&lt;/IMG&gt;"},
      {"<USE SRC=\"file:///etc/passwd\"></IMG>", MSG_DIR_SENT,
       "&lt;IMG SRC=&quot;file:///etc/passwd&quot;&gt;&lt;/IMG&gt;"},
      {"<USE SRC=\"file:///" + root.path().toStdString() + "/../x.jpg\"></IMG>", MSG_DIR_SENT,
       "&lt;IMG SRC=&quot;file:///" + root.path().toStdString() + "/../x.jpg&quot;&gt;&lt;/IMG&gt;"},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    CChatMsgWnd wnd;
    NuqMsg m = Message(k.text, k.direction);
    m.fontFace = "f";
    EXPECT_EQ(wnd.FormatMessageHtml(&m), "<font style=\"font:9pt 'f';color:#ff0000\">" + k.expected + " </FONT><br>");
  }
  // The root is process-wide and its temporary folder is about to be deleted.
  plat::SetDataRoot("");
}

// ------------------------------------------------------------------ the page

class TranscriptPage : public ::testing::Test {
 protected:
  // Creates the parent and the placeholder but not the transcript window, so that a test can add
  // messages before there is a page. Open then creates the window in the placeholder's position.
  void SetUp() override {
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "chat", WS_POPUP | WS_VISIBLE, CRect(0, 0, 460, 360), nullptr, 0));
    ASSERT_TRUE(placeholder_.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 460, 360), &parent_, 1002));
    parent_.ShowWindow(SW_SHOW);
    wnd_.m_bMakeLinks = true;
  }
  void TearDown() override {
    wnd_.DestroyWindow();
    parent_.DestroyWindow();
  }
  void Open() {
    ASSERT_TRUE(wnd_.CreateFromStatic(1002, &parent_));
    // Ready means both the window's own flag and a conversation element that can be found; the
    // tests use that element at once.
    ASSERT_TRUE(WaitFor([&] { return wnd_.m_bReady && Chat(); }, kLoadMs));
  }
  CHtmlDocument* Doc() { return wnd_.GetHtmlDocument(); }
  // There may be no document yet. An empty element tests false, so this can be polled while the
  // page loads.
  CHtmlElement Chat() { return Doc() ? Doc()->GetElementById("OUR_CHAT") : CHtmlElement(); }
  // The conversation alone: the page's own elements are not counted.
  size_t CountInChat(const char* tag) {
    size_t n = 0;
    for (const CHtmlElement& e : Doc()->GetElementsByTagName(tag)) {
      (void)e;
      ++n;
    }
    return n;
  }
  void Add(const std::string& text, BYTE direction = MSG_DIR_RECEIVED) {
    // The message is a local passed by address, which works because SendMessage returns only after
    // the window has handled it.
    NuqMsg m = Message(text, direction);
    // The window's message once there is a window; before, the call itself.
    if (wnd_.GetSafeHwnd())
      EXPECT_EQ(wnd_.SendMessage(WM_IM_ADDCHATMSG, reinterpret_cast<WPARAM>(&m), 0), 0);
    else
      wnd_.AddMessage(&m);
  }
  // Gives each case an empty conversation on a bare page. The reset comes before the write,
  // because writing a page shows the messages the window still holds.
  void Restart() {
    wnd_.ResetTranscript();
    wnd_.WritePage("<BODY><DIV id=OUR_CHAT></DIV></BODY>");
    ASSERT_TRUE(Chat());
  }

  CWnd parent_;
  CStatic placeholder_;
  CChatMsgWnd wnd_;
};

TEST_F(TranscriptPage, MessagesBeforeTheDocumentAppearInOrderWithTheirPictures) {
  // These are added before the window exists, so they must be kept and shown in order once the
  // page is ready.
  Add("first/:wx");
  Add("second/:pz");
  Open();
  CHtmlElement chat = Chat();
  ASSERT_TRUE(WaitFor([&] { return std::string(chat.GetInnerText()).find("second") != std::string::npos; }, 10000))
      << chat.GetInnerHTML() << "\n---\n" << Doc()->GetBody().GetOuterHTML();
  const std::string text(chat.GetInnerText());
  EXPECT_LT(text.find("first"), text.find("second"));
  EXPECT_TRUE(EndsWith(std::string(Doc()->GetElementById("image0").GetAttribute("src")), "Emotion001.gif"));
  EXPECT_TRUE(EndsWith(std::string(Doc()->GetElementById("image1").GetAttribute("src")), "Emotion002.gif"));
  // The page: its blocks, and the conversation 30 pixels narrower than the view.
  EXPECT_TRUE(Doc()->FindElement("DIV", "scroll_text"));
  EXPECT_TRUE(Doc()->FindElement("TABLE", "msg_t"));
  EXPECT_TRUE(Doc()->FindElement("BODY", "bg_d"));
  // The view is 460 wide, and 460 - 30 = 430.
  EXPECT_NE(std::string(chat.GetAttribute("style")).find("WIDTH: 430;"), std::string::npos) << chat.GetAttribute("style");

  // The page fits the view, and fits it again when the view changes size.
  CHtmlElement scroller = Doc()->GetElementById("scroll_text");
  // The scroller is one pixel lower than the view: 360 gives 359px here, and 200 gives 199px after
  // the move.
  EXPECT_TRUE(WaitFor([&] { return std::string(scroller.GetAttribute("style")).find("height: 359px") != std::string::npos; },
                      5000))
      << scroller.GetAttribute("style");
  wnd_.MoveWindow(0, 0, 300, 200);
  EXPECT_TRUE(WaitFor([&] { return std::string(scroller.GetAttribute("style")).find("height: 199px") != std::string::npos; },
                      5000))
      << scroller.GetAttribute("style");

  // Later messages go after, and take the next picture numbers.
  Add("third/:se");
  // The count includes the two pictures added before the page existed, so this one is image2 and
  // shows the third file.
  EXPECT_TRUE(EndsWith(std::string(Doc()->GetElementById("image2").GetAttribute("src")), "Emotion003.gif"));
  EXPECT_GT(std::string(Chat().GetInnerText()).find("third"), std::string(Chat().GetInnerText()).find("second"));

  // After a reset, a page write shows nothing of the old conversation.
  wnd_.ResetTranscript();
  // The text inside OUR_CHAT comes with the page itself. It must vanish too, since the write fills
  // the element from the transcript, which is now empty.
  wnd_.WritePage("<BODY><DIV id=OUR_CHAT>old</DIV></BODY>");
  ASSERT_TRUE(Chat());
  EXPECT_TRUE(std::string(Chat().GetInnerHTML()).empty());
}

TEST_F(TranscriptPage, ReceivedTextsCannotMakeElements) {
  WebHostProcess web({});
  const std::string picture = web.Url("/p/1.jpg");
  Open();
  struct Case {
    std::string text;
    std::map<std::string, size_t> counts;  // elements of the conversation
  };
  // A count of 0 means that the markup stayed text. The FONT count of 1 is the message's own
  // element, so the typed tag added none.
  const Case cases[] = {
      {"<script>x</script>", {{"SCRIPT", 0}, {"IMG", 0}}},
      {"<b>y</b>", {{"B", 0}}},
      {"<USE SRC=javascript:x></IMG>", {{"IMG", 0}}},
      {"<USE SRC=file:///etc/passwd></IMG>", {{"IMG", 0}}},
      {"<USE SRC=" + picture + "></IMG>", {{"IMG", 1}}},
      {"http://x\"onmouseover=y", {{"A", 1}}},
      {"see http://u@h.cn", {{"A", 1}}},
      {"<FONT>a</FONT1>", {{"FONT", 1}}},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.text);
    Restart();
    Add(k.text);
    CHtmlElement chat = Chat();
    // Waits for some content first, because the counts of 0 would also hold on an empty page.
    ASSERT_TRUE(WaitFor([&] { return !std::string(chat.GetInnerHTML()).empty(); }, 10000));
    for (const auto& [tag, n] : k.counts) EXPECT_EQ(CountInChat(tag.c_str()), n) << tag;
  }
  // The picture and the links as they stand in the page.
  Restart();
  Add("<USE SRC=" + picture + "></IMG>");
  ASSERT_EQ(Doc()->GetElementsByTagName("IMG").size(), 1u);
  EXPECT_EQ(std::string(Doc()->GetElementsByTagName("IMG")[0].GetAttribute("src")), picture);
  Restart();
  Add("http://x\"onmouseover=y");
  auto anchors = Doc()->GetElementsByTagName("A");
  ASSERT_EQ(anchors.size(), 1u);
  // The quote is part of the address and does not end the attribute, so no onmouseover attribute
  // comes into being.
  EXPECT_EQ(std::string(anchors[0].GetAttribute("href")), "http://x\"onmouseover=y");
  CString ignored;
  EXPECT_FALSE(anchors[0].GetAttribute("onmouseover", ignored));
  Restart();
  Add("see http://u@h.cn");
  anchors = Doc()->GetElementsByTagName("A");
  // The text has a user name before the host, yet the whole of it is a single link.
  ASSERT_EQ(anchors.size(), 1u);
  EXPECT_EQ(std::string(anchors[0].GetAttribute("href")), "http://u@h.cn");
  // A face that tries to add its own declarations.
  Restart();
  NuqMsg face = Message("x");
  face.fontFace = "a';color:red;x:'";
  wnd_.AddMessage(&face);
  auto fonts = Doc()->GetElementsByTagName("FONT");
  ASSERT_EQ(fonts.size(), 1u);
  // Reads the style back from the parsed page, which shows that the cleaned face is still one
  // declaration there.
  EXPECT_EQ(std::string(fonts[0].GetAttribute("style")), "font:9pt 'acolor:redx:';color:#ff0000");
}

// A colour that stands out of the emoticon's first frame (not white, not grey).
QRgb EmoticonColour() {
  // If the file cannot be read, the image is null with no width or height, so the loops do nothing
  // and the result is 0.
  QImage gif(QString::fromStdString(plat::ProgramFolder() + "/face/Emotion/Emotion001.gif"));
  std::map<QRgb, int> counts;
  for (int y = 0; y < gif.height(); ++y)
    for (int x = 0; x < gif.width(); ++x) {
      const QColor c = gif.pixelColor(x, y);
      if (c.alpha() < 255 || c.saturation() < 80) continue;
      // Alpha is masked off so that the key has the same form as the pixels HasColour compares.
      ++counts[c.rgb() & 0xFFFFFF];
    }
  QRgb best = 0;
  int most = 0;
  for (const auto& [rgb, n] : counts)
    if (n > most) {
      best = rgb;
      most = n;
    }
  // 0 means that no colour was found. Black has no saturation and is skipped above, so 0 cannot be
  // a counted colour.
  return best;
}

// Matches exactly, with alpha ignored. Blended edge pixels do not count, so a picture needs at
// least one pixel of its pure colour.
bool HasColour(const QImage& img, QRgb colour) {
  for (int y = 0; y < img.height(); ++y)
    for (int x = 0; x < img.width(); ++x)
      if ((img.pixel(x, y) & 0xFFFFFF) == colour) return true;
  return false;
}

TEST_F(TranscriptPage, RendersFontsEmoticonsAndPictures) {
  QTemporaryDir root, web;
  plat::SetDataRoot(root.path().toStdString());
  QImage green(60, 40, QImage::Format_RGB32);
  green.fill(QColor(0, 200, 0));
  ASSERT_TRUE(green.save(web.path() + "/green.png"));
  QImage blue(50, 30, QImage::Format_RGB32);
  blue.fill(QColor(0, 0, 230));
  // The blue picture has to lie below the data root, as a sent message shows local pictures only
  // from there.
  ASSERT_TRUE(std::filesystem::create_directories(root.path().toStdString() + "/pics"));
  ASSERT_TRUE(blue.save(root.path() + "/pics/blue.png"));
  WebHostProcess host({"--root", web.path()});
  const QRgb emoticon = EmoticonColour();
  // A result of 0 would leave the emoticon check below without a usable colour.
  ASSERT_NE(emoticon, 0u);

  Open();
  NuqMsg line = Message("你好, a line in its font /:wx and on");
  // Sets the text again in double-byte characters, the form kSongTi has, because the literal above
  // carries the encoding of the source file.
  line.text = "\xC4\xE3\xBA\xC3, a line in its font /:wx and on";
  line.fontStyle = MSG_FONT_BOLD;
  // Called directly because Add takes only a text and a direction, and this message needs its bold
  // style.
  wnd_.AddMessage(&line);
  Add("<USE SRC=" + host.Url("/green.png") + "></IMG>");
  // Must be marked as sent: the same file reference in a received message would stay text.
  Add("<USE SRC=\"file:///" + root.path().toStdString() + "\\pics\\blue.png\"></IMG>", MSG_DIR_SENT);

  // The fill colours from above as 0xRRGGBB: 200 is 0xC8 and 230 is 0xE6.
  const QRgb greenRgb = 0x00C800, blueRgb = 0x0000E6;
  QImage shot;
  // Pictures arrive some time after their elements, so the view is drawn again until one shot
  // holds all three colours. The result is checked only later, so that the PNG is saved after a
  // timeout as well.
  const bool all = WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(&wnd_);
        return HasColour(shot, greenRgb) && HasColour(shot, blueRgb) && HasColour(shot, emoticon);
      },
      20000);
  const std::string png = testing_support::ArtefactPath("chatui", "transcript.png");
  EXPECT_TRUE(plat::ui::RenderToPng(&wnd_, png.c_str())) << png;
  // The shot is the last one polled, so the message tells which of the three colours was missing.
  EXPECT_TRUE(all) << "green " << HasColour(shot, greenRgb) << " blue " << HasColour(shot, blueRgb) << " emoticon "
                   << HasColour(shot, emoticon);
  plat::SetDataRoot("");
}

}  // namespace
