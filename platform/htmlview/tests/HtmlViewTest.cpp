// The HTML view, headless: a real engine page in an offscreen window, driven
// through the view's interface and read back through the same view.
#include <gtest/gtest.h>

#include <QClipboard>
#include <QColor>
#include <QGuiApplication>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "platform/htmlview/HtmlView.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; the address sanitizer would stop there, in code not ours. Only
// the program's own definition of these options counts.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// One process for the engine's pages too: the tests start several times
// faster. Not under the sanitizer, where the page's own libraries would run
// inside the checked process and report what they keep to its end.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

using testing_support::PumpFor;
using testing_support::WaitFor;

namespace {

constexpr int kLoadMs = 30000;
constexpr UINT kBlankPage = 212;
// The empty page every chat view starts from: HTML, HEAD with an empty TITLE
// and SCRIPT, empty BODY, one tag per line.
const char* const kBlankHtml = "<HTML>\r\n<HEAD>\r\n<TITLE></TITLE>\r\n<SCRIPT></SCRIPT>\r\n</HEAD>\r\n<BODY>\r\n</BODY>\r\n</HTML>\r\n";

class TestView : public CHtmlView {
 public:
  std::vector<std::string> before;     // every OnBeforeNavigate2, in order
  std::vector<std::string> completes;  // every OnDocumentComplete
  std::vector<std::string> events;     // "download" / "complete" in arrival order
  int newWindows = 0;
  bool cancelNewWindows = true;
  bool closeOnNavigation = false;  // the hook destroys the view
  // Addresses starting with one of these are cancelled.
  std::vector<std::string> cancelPrefixes{"http:", "roomurl:", "immchat:"};

 protected:
  void OnBeforeNavigate2(LPCTSTR url, BOOL* cancel) override {
    before.emplace_back(url);
    if (closeOnNavigation) {
      DestroyWindow();
      *cancel = TRUE;
      return;
    }
    for (const std::string& p : cancelPrefixes) {
      if (std::string(url).rfind(p, 0) == 0) *cancel = TRUE;
    }
  }
  void OnNewWindow2(BOOL* cancel) override {
    ++newWindows;
    if (cancelNewWindows) *cancel = TRUE;
  }
  void OnDownloadComplete() override { events.emplace_back("download"); }
  void OnDocumentComplete(LPCTSTR url) override {
    events.emplace_back("complete");
    completes.emplace_back(url);
  }
};

std::string OutFile(const char* name) {
  // Pictures of the views go beside the test program, to look at.
  return QDir::currentPath().toStdString() + "/" + name;
}

class HtmlViewTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    folder_ = dir_.path().toStdString();
    plat::SetProgramFolder(folder_);
    ASSERT_TRUE(QDir(dir_.path()).mkpath("Pics"));
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(QColor(255, 0, 0));
    ASSERT_TRUE(red.save(dir_.path() + "/Pics/Red.png"));
    QImage blue(20, 20, QImage::Format_RGB32);
    blue.fill(QColor(0, 0, 255));
    ASSERT_TRUE(blue.save(dir_.path() + "/Pics/blue.png"));
    plat::html::RegisterResourcePage("HtmlTest", kBlankPage, kBlankHtml);
  }
  void TearDown() override {
    plat::html::SetPictureHook(nullptr);
    view_.DestroyWindow();
    plat::SetProgramFolder("");
  }

  // Creates the view and loads the blank page.
  void Open(bool scripts = true) {
    view_.SetScriptsEnabled(scripts ? TRUE : FALSE);
    ASSERT_TRUE(view_.CreateEx(0, nullptr, "html", WS_POPUP | WS_VISIBLE, CRect(0, 0, 400, 300), nullptr, 0));
    view_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(view_.Navigate(plat::html::ResourcePageUrl("HtmlTest", kBlankPage).c_str()));
    ASSERT_TRUE(WaitFor([&] { return !view_.completes.empty(); }, kLoadMs));
    doc_ = view_.GetHtmlDocument();
    ASSERT_NE(doc_, nullptr);
  }
  void WritePage(const char* html) {
    doc_->Write(html);
    doc_->Close();
  }

  QTemporaryDir dir_;
  std::string folder_;
  TestView view_;
  CHtmlDocument* doc_ = nullptr;
};

QRgb PixelAt(CWnd* wnd, int x, int y) {
  const QImage img = plat::ui::RenderToImage(wnd);
  return img.isNull() || !img.rect().contains(x, y) ? 0 : img.pixel(x, y) & 0xFFFFFF;
}

TEST_F(HtmlViewTest, ProgramPageLoadsOnceAndDocumentWritesRaiseNoCompletion) {
  EXPECT_EQ(view_.GetHtmlDocument(), nullptr);  // no window yet
  Open();
  EXPECT_EQ(view_.events, (std::vector<std::string>{"download", "complete"}));
  ASSERT_EQ(view_.completes.size(), 1u);
  EXPECT_NE(view_.completes[0].find("212"), std::string::npos);
  // Navigate passed the navigation hook, with the address as given.
  ASSERT_EQ(view_.before.size(), 1u);
  EXPECT_NE(view_.before[0].find("res:"), std::string::npos);
  // The page is the registered one.
  EXPECT_EQ(doc_->GetElementsByTagName("TITLE").size(), 1u);
  EXPECT_EQ(doc_->GetElementsByTagName("SCRIPT").size(), 1u);

  WritePage("<HEAD><TITLE>x</TITLE></HEAD><BODY><DIV id=OUR_CHAT>written</DIV></BODY>");
  CHtmlElement div = doc_->GetElementById("OUR_CHAT");
  ASSERT_TRUE(div);
  EXPECT_EQ(div.GetInnerText(), CString("written"));
  WritePage("<BODY><DIV id=second></DIV></BODY>");
  EXPECT_TRUE(doc_->GetElementById("second"));
  EXPECT_FALSE(doc_->GetElementById("OUR_CHAT"));
  PumpFor(300);  // a completion, if any, would be posted by now
  EXPECT_EQ(view_.completes.size(), 1u);
}

TEST_F(HtmlViewTest, ProgramPagesByModuleNameOrFile) {
  Open();
  plat::html::RegisterResourcePage("HtmlTest", 300, "<HTML><HEAD><TITLE>聊天记录</TITLE></HEAD><BODY></BODY></HTML>");
  struct Case {
    std::string url;
    const char* title;  // null: nothing loads
  } cases[] = {
      {"res://HtmlTest/212", ""},
      {"res://htmltest/300", "聊天记录"},
      {"res:///opt/talvo/libHtmlTest.so/300", "聊天记录"},
      {"res://libHtmlTest.so/212", ""},
      {"res://HtmlTest/213", nullptr},  // no such page
      {"res://Other/212", nullptr},     // no such module
      {"res://HtmlTest/", nullptr},
      {"\\pics\\Page.html", "file"},  // a file of the program, Windows-style
  };
  QFile page(dir_.path() + "/Pics/page.html");
  ASSERT_TRUE(page.open(QIODevice::WriteOnly));
  page.write("<html><head><title>file</title></head><body></body></html>");
  page.close();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    const size_t before = view_.completes.size();
    ASSERT_TRUE(view_.Navigate(c.url.c_str()));
    if (c.title) {
      EXPECT_TRUE(WaitFor([&] { return view_.completes.size() == before + 1; }, kLoadMs));
      const auto titles = doc_->GetElementsByTagName("TITLE");
      ASSERT_EQ(titles.size(), 1u);
      EXPECT_EQ(titles[0].GetInnerText(), CString(c.title));
    } else {
      PumpFor(400);
      EXPECT_EQ(view_.completes.size(), before);
    }
  }
}

TEST_F(HtmlViewTest, TwoHundredInsertionsOfChineseTextKeepTheirOrder) {
  Open();
  WritePage("<BODY><DIV class=scroll_t id=OUR_CHAT align=left></DIV></BODY>");
  CHtmlElement chat = doc_->GetElementById("OUR_CHAT");
  ASSERT_TRUE(chat);
  std::vector<std::string> texts;
  for (int i = 0; i < 200; ++i) {
    char text[64];
    std::snprintf(text, sizeof text, "第%d条：你好，世界", i);  // GBK bytes
    texts.emplace_back(text);
    const std::string html = std::string("<font style=\"font:9pt '宋体';color:#0000ff\">") + text + "</font><br>";
    ASSERT_TRUE(chat.InsertAdjacentHTML("BeforeEnd", html.c_str()));
  }
  const std::vector<CHtmlElement> fonts = doc_->GetElementsByTagName("FONT");
  ASSERT_EQ(fonts.size(), 200u);
  for (size_t i = 0; i < fonts.size(); ++i) {
    ASSERT_EQ(std::string(fonts[i].GetInnerText()), texts[i]) << "at " << i;
  }
  // Each insertion went to the end of the container itself.
  EXPECT_EQ(doc_->GetElementsByTagName("BR").size(), 200u);
  EXPECT_EQ(doc_->GetElementsByTagName("DIV").size(), 1u);
}

// A window that adds lines by posted messages, as the chat windows do, and
// now and then reads the document back (which waits for the page).
class ChatWindow : public CWnd {
 public:
  CHtmlDocument* doc = nullptr;
  int reads = 0;
  bool done = false;
  ChatWindow() {
    OnMessage(WM_APP + 1, &ChatWindow::OnAdd);
    OnMessage(WM_APP + 2, &ChatWindow::OnRead);
    OnMessage(WM_APP + 3, [this](WPARAM, LPARAM) -> LRESULT {
      done = true;
      return 0;
    });
  }
  LRESULT OnAdd(WPARAM n, LPARAM) {
    const std::string html = "<p>第" + std::to_string(n) + "行</p>";
    doc->FindElement("DIV", "OUR_CHAT").InsertAdjacentHTML("BeforeEnd", html.c_str());
    return 0;
  }
  LRESULT OnRead(WPARAM, LPARAM) {
    if (doc->GetElementById("OUR_CHAT")) ++reads;  // waits for the page
    return 0;
  }
};

TEST_F(HtmlViewTest, LinesAddedByPostedMessagesKeepTheirOrderAcrossReads) {
  Open();
  WritePage("<BODY><DIV id=other></DIV><DIV id=OUR_CHAT></DIV></BODY>");
  ChatWindow wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "chat", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  wnd.doc = doc_;
  for (int i = 0; i < 60; ++i) {
    ASSERT_TRUE(wnd.PostMessage(WM_APP + 1, i));
    if (i % 10 == 0) {
      ASSERT_TRUE(wnd.PostMessage(WM_APP + 2));
    }
  }
  ASSERT_TRUE(wnd.PostMessage(WM_APP + 3));
  // No read stalls: one asked while another waits is served in turn, well
  // within the page's own bound of 10 s.
  ASSERT_TRUE(WaitFor([&] { return wnd.done; }, 8000));
  EXPECT_GE(wnd.reads, 1);
  const auto lines = doc_->GetElementsByTagName("P");
  ASSERT_EQ(lines.size(), 60u);
  for (int i = 0; i < 60; ++i) {
    EXPECT_EQ(std::string(lines[i].GetInnerText()), "第" + std::to_string(i) + "行");
  }
  EXPECT_TRUE(doc_->GetElementById("other").GetInnerHTML().IsEmpty());
  EXPECT_FALSE(doc_->FindElement("DIV", "none"));
  EXPECT_FALSE(doc_->FindElement("div", "OUR_CHAT"));  // the tag as the document names it
  EXPECT_TRUE(doc_->FindElement("DIV", "OUR_CHAT"));
  wnd.DestroyWindow();
}

TEST_F(HtmlViewTest, PictureByBackslashPathShowsAndIsFoundAtItsPoint) {
  std::vector<std::string> seen;
  plat::html::SetPictureHook([&](std::string& url) {
    seen.push_back(url);
    return url.rfind("http:", 0) != 0;  // nothing leaves the machine
  });
  Open();
  WritePage(
      "<BODY style=\"margin:0\"><img id=image0>"
      "<div style=\"position:absolute;left:100px;top:50px\" id=second></div>"
      "<img src=\"http://7.jpg\" id=remote></BODY>");
  CHtmlElement second = doc_->GetElementById("second");
  ASSERT_TRUE(second);
  // A file: address with a Windows-style path in HTML, as the local echo
  // of a sent picture writes it.
  const std::string html = "<IMG SRC =\"file:///" + folder_ + "\\pics\\blue.png\" id=image1></IMG>";
  ASSERT_TRUE(second.InsertAdjacentHTML("AfterBegin", html.c_str()));
  CHtmlElement img = doc_->GetElementById("image0");
  ASSERT_TRUE(img);
  img.SetAttribute("src", "\\pics\\red.png");  // relative to the program folder, case as Windows has it

  const QRgb red = 0xFF0000, blue = 0x0000FF;
  EXPECT_TRUE(WaitFor([&] { return PixelAt(&view_, 20, 15) == red && PixelAt(&view_, 110, 60) == blue; }, 15000))
      << std::hex << PixelAt(&view_, 20, 15) << " " << PixelAt(&view_, 110, 60);
  EXPECT_TRUE(plat::ui::RenderToPng(&view_, OutFile("htmlview_pictures.png").c_str()));
  // Outside the pictures the page is white.
  EXPECT_EQ(PixelAt(&view_, 300, 250), 0xFFFFFFu);

  CHtmlElement hit = doc_->ElementFromPoint(20, 15);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.GetTagName(), CString("IMG"));
  EXPECT_EQ(hit.GetId(), CString("image0"));
  hit = doc_->ElementFromPoint(110, 60);
  ASSERT_TRUE(hit);
  EXPECT_EQ(hit.GetId(), CString("image1"));
  EXPECT_EQ(hit.GetTagName(), CString("IMG"));

  // The mapped addresses went to the engine and through the hook; the remote
  // one was held back.
  const std::string redUrl = "file://" + folder_ + "/Pics/Red.png";
  const std::string blueUrl = "file://" + folder_ + "/Pics/blue.png";
  EXPECT_EQ(img.GetAttribute("src"), CString(redUrl.c_str()));
  // The body's background picture, as the views set it, is mapped the same way.
  CHtmlElement body = doc_->GetBody();
  body.SetAttribute("background", "\\PICS\\Blue.PNG");
  EXPECT_EQ(body.GetAttribute("background"), CString(blueUrl.c_str()));
  auto sawUrl = [&](const std::string& u) { return std::find(seen.begin(), seen.end(), u) != seen.end(); };
  EXPECT_TRUE(sawUrl(redUrl));
  EXPECT_TRUE(sawUrl(blueUrl));
  EXPECT_TRUE(sawUrl("http://7.jpg/"));
}

TEST_F(HtmlViewTest, PictureSourcesAreMappedInHtmlBeforeInsertion) {
  // Paths as the system writes them, and what the engine must be given.
  const std::string red = "file://" + folder_ + "/Pics/Red.png";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"<img src=\\pics\\red.png>", "<img src=" + red + ">"},
      {"<IMG SRC =\"file://\\Pics\\Red.png\"></IMG>", "<IMG SRC =\"" + red + "\"></IMG>"},
      {"<img id=image3 src='" + folder_ + "\\PICS\\red.PNG'>", "<img id=image3 src='" + red + "'>"},
      {"<BODY background=\"\\pics\\red.png\" bgColor=#ffffff>", "<BODY background=\"" + red + "\" bgColor=#ffffff>"},
      {"你好<img src=\"\\pics\\red.png\">世界", "你好<img src=\"" + red + "\">世界"},
      // Left alone: other schemes, plain names, links, text outside tags.
      {"<img src=http://7.jpg></IMG>", "<img src=http://7.jpg></IMG>"},
      {"<img src=\"Notify.gif\">", "<img src=\"Notify.gif\">"},
      {"<a href=\"\\pics\\red.png\">x</a>", "<a href=\"\\pics\\red.png\">x</a>"},
      {"a src=\\pics\\red.png b", "a src=\\pics\\red.png b"},
      {"<img src=\"..\\secret.png\">", "<img src=\"..\\secret.png\">"},
      {"<img src", "<img src"},
      {"<img src=\"\\pics\\red.png", "<img src=\"" + red},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(plat::html::MapPictureSources(c.in), c.out) << c.in;
  }
}

TEST_F(HtmlViewTest, ScriptNavigationAndNewWindowsAreCancelledByTheHooks) {
  plat::ui::RecordingShell shell;
  Open();
  const std::string home = std::string(view_.GetLocationURL());
  WritePage(
      "<BODY><a id=room href='roomurl://cmd=enterroom&roomid=567&type=2'>进入该房间</a>"
      "<a id=user href=immchat://500/srcroomid=67/nickname=Ab/>u</a>"
      "<a id=web href=http://www.example.invalid/a  target=_blank>w</a></BODY>");
  ASSERT_TRUE(doc_->GetElementById("room"));
  view_.before.clear();

  doc_->ExecScript("location.href='http://127.0.0.1:9/away';");
  ASSERT_TRUE(WaitFor([&] { return view_.before.size() == 1; }, 10000));
  EXPECT_EQ(view_.before[0], "http://127.0.0.1:9/away");

  doc_->ExecScript("window.open('http://127.0.0.1:9/popup');");
  ASSERT_TRUE(WaitFor([&] { return view_.newWindows == 1; }, 10000));

  // Links reach the hook exactly as the page wrote them.
  doc_->ExecScript("document.getElementById('room').click();document.getElementById('user').click();");
  ASSERT_TRUE(WaitFor([&] { return view_.before.size() == 3; }, 10000));
  EXPECT_EQ(view_.before[1], "roomurl://cmd=enterroom&roomid=567&type=2");
  EXPECT_EQ(view_.before[2], "immchat://500/srcroomid=67/nickname=Ab/");

  // A link to a new window, cancelled, then let through: the desktop opens it.
  doc_->ExecScript("document.getElementById('web').click();");
  ASSERT_TRUE(WaitFor([&] { return view_.newWindows == 2; }, 10000));
  view_.cancelNewWindows = false;
  doc_->ExecScript("document.getElementById('web').click();");
  ASSERT_TRUE(WaitFor([&] { return shell.Requests().size() == 1; }, 10000));
  EXPECT_EQ(std::string(shell.Requests()[0].file), "http://www.example.invalid/a");
  EXPECT_EQ(view_.newWindows, 3);
  // And a window the page's script opens.
  doc_->ExecScript("window.open('http://127.0.0.1:9/popup2');");
  ASSERT_TRUE(WaitFor([&] { return shell.Requests().size() == 2; }, 10000));
  EXPECT_EQ(std::string(shell.Requests()[1].file), "http://127.0.0.1:9/popup2");
  EXPECT_EQ(view_.newWindows, 4);

  // The view stayed on its page and document throughout.
  PumpFor(200);
  EXPECT_EQ(std::string(view_.GetLocationURL()), home);
  EXPECT_TRUE(doc_->GetElementById("room"));
  EXPECT_EQ(view_.completes.size(), 1u);
  EXPECT_EQ(shell.Requests().size(), 2u);
}

TEST_F(HtmlViewTest, PageScriptsOnOrOffPerViewAndExecScriptEitherWay) {
  for (bool scripts : {true, false}) {
    SCOPED_TRACE(scripts ? "scripts on" : "scripts off");
    view_.DestroyWindow();
    view_.completes.clear();
    Open(scripts);
    EXPECT_EQ(view_.GetScriptsEnabled(), scripts ? TRUE : FALSE);
    WritePage(
        "<BODY><DIV id=box></DIV>"
        "<SCRIPT>document.getElementById('box').setAttribute('data-page','ran');"
        "function mark(){document.body.setAttribute('data-mark','page');}</SCRIPT></BODY>");
    CHtmlElement box = doc_->GetElementById("box");
    ASSERT_TRUE(box);
    CString value;
    EXPECT_EQ(box.GetAttribute("data-page", value), scripts ? TRUE : FALSE);
    // The caller's script runs either way, after what came before it.
    EXPECT_TRUE(doc_->ExecScript("document.getElementById('box').setAttribute('data-exec','ran');", "javascript"));
    EXPECT_EQ(box.GetAttribute("data-exec"), CString("ran"));
    // With the page's scripts on, it sees the page's functions.
    EXPECT_TRUE(doc_->ExecScript("if (typeof mark === 'function') mark();", "JavaScript"));
    CHtmlElement body = doc_->GetBody();
    EXPECT_EQ(body.GetAttribute("data-mark", value), scripts ? TRUE : FALSE);
    EXPECT_FALSE(doc_->ExecScript("MsgBox 1", "vbscript"));
  }
}

// The conversation page of the chat windows, as they write it: its own
// scripts fit the scrolling division to the body and scroll it to the end.
TEST_F(HtmlViewTest, ChatPageWithItsOwnScriptsScrollsToTheLastMessage) {
  Open();
  const char* head =
      "<HEAD><STYLE type=text/css>font{LINE-HEIGHT: 150%}.scroll_t{FONT-FAMILY: \"宋体\";FONT-SIZE: 12px;"
      "SCROLLBAR-HIGHLIGHT-COLOR: #D2D2FF;SCROLLBAR-SHADOW-COLOR: #3C3CFF;SCROLLBAR-3DLIGHT-COLOR: #A3AEBD;"
      "SCROLLBAR-TRACK-COLOR: #CACAFF;SCROLLBAR-DARKSHADOW-COLOR: #C1C1FF;scrollbar-Base-Color: #46A9F3;"
      "Color:#0000D9}</STYLE><SCRIPT>function scroll_b(){ scroll_text.scrollTop = scroll_text.scrollHeight;}"
      "</SCRIPT></HEAD><BODY class=scroll_t id=bg_d bgColor=#ffffff onresize=re_size() bottomMargin=0 "
      "leftMargin=0  rightMargin=0 scroll=no topMargin=0><DIV class=scroll_t id=scroll_text style=\"HEIGHT: "
      "229px; LEFT: 0px; MARGIN-LEFT: 0px; MARGIN-RIGHT: 0px; MARGIN-TOP: 0px; OVERFLOW-X: hidden; OVERFLOW-Y: "
      "auto; POSITION: absolute; RIGHT: 0px; WIDTH: 100%; Z-INDEX: 10\"><TABLE border=0 cellPadding=10 "
      "cellSpacing=0 id=\"msg_t\" WIDTH=100%><TBODY><TR><TD><SCRIPT> function re_size(){ if "
      "(scroll_text.clientWidth > 110) { msg_t.width = scroll_text.clientWidth - 110; } if(bg_d.clientHeight > "
      "1) { scroll_text.style.height=bg_d.clientHeight-1;} }</SCRIPT>";
  const char* tail =
      "<DIV class=scroll_t id=OUR_CHAT align=left style=\"BOTTOM: 100px; HEIGHT: 50%; WIDTH: 370;WORD-WRAP: "
      "break-word\" Z-INDEX: 9;></DIV><br></TD></TR></TBODY></TABLE></DIV></BODY>";
  WritePage((std::string(head) + tail).c_str());
  CHtmlElement chat = doc_->GetElementById("OUR_CHAT");
  ASSERT_TRUE(chat);
  for (int i = 0; i < 30; ++i) {
    const std::string line = "<font style=\"font:10pt '宋体';color:#ff0000\"><b>张三 12:00:" + std::to_string(10 + i) +
                             "</b></font><br><font style=\"font:9pt '宋体';color:#000000\">第" + std::to_string(i) +
                             "条消息，你好！ </FONT><br>";
    ASSERT_TRUE(chat.InsertAdjacentHTML("BeforeEnd", line.c_str()));
  }
  ASSERT_TRUE(doc_->ExecScript("re_size();scroll_b();", "javascript"));
  ASSERT_TRUE(doc_->ExecScript(
      "scroll_text.setAttribute('data-top', String(scroll_text.scrollTop));"
      "scroll_text.setAttribute('data-end', String(scroll_text.scrollHeight - scroll_text.clientHeight));"));
  CHtmlElement scroller = doc_->GetElementById("scroll_text");
  const int top = std::atoi(scroller.GetAttribute("data-top"));
  EXPECT_GT(top, 0);
  EXPECT_EQ(top, std::atoi(scroller.GetAttribute("data-end")));
  // Fitted to the body: one pixel less than the view's 300.
  EXPECT_NE(std::string(scroller.GetAttribute("style")).find("height: 299px"), std::string::npos)
      << scroller.GetAttribute("style");
  EXPECT_EQ(doc_->GetElementsByTagName("FONT").size(), 60u);
  // The last message shows at the bottom.
  CHtmlElement last;
  EXPECT_TRUE(WaitFor(
      [&] {
        last = doc_->ElementFromPoint(30, 260);
        return last && std::string(last.GetInnerText()).find("第29条") != std::string::npos;
      },
      5000))
      << (last ? last.GetOuterHTML() : CString());
  // Drawn as the page now stands: red sender lines also below the division's
  // first height of 229 pixels.
  EXPECT_TRUE(WaitFor(
      [&] {
        const QImage img = plat::ui::RenderToImage(&view_);
        for (int y = 235; y < img.height(); ++y) {
          for (int x = 0; x < img.width(); ++x) {
            const QColor c = img.pixelColor(x, y);
            if (c.red() > 200 && c.green() < 60 && c.blue() < 60) return true;
          }
        }
        return false;
      },
      5000));
  EXPECT_TRUE(plat::ui::RenderToPng(&view_, OutFile("htmlview_chat.png").c_str()));
}

TEST_F(HtmlViewTest, ElementsAttributesAndHtml) {
  Open();
  WritePage(
      "<BODY><DIV id=a CLASS=x><IMG id=i1 alt='图'><SPAN id=s>t</SPAN></DIV>"
      "<DIV id=b></DIV></BODY>");
  std::vector<std::string> ids;
  for (const CHtmlElement& e : doc_->GetAll()) ids.emplace_back(e.GetId());
  EXPECT_EQ(ids, (std::vector<std::string>{"", "", "", "a", "i1", "s", "b"}));  // HTML, HEAD, BODY first
  const auto divs = doc_->GetElementsByTagName("div");
  ASSERT_EQ(divs.size(), 2u);
  EXPECT_EQ(divs[1].GetId(), CString("b"));
  EXPECT_TRUE(doc_->GetElementsByTagName("TABLE").empty());
  EXPECT_FALSE(doc_->GetElementById("none"));
  EXPECT_FALSE(doc_->GetElementById("A"));  // ids are exact

  CHtmlElement a = divs[0];
  CString v;
  EXPECT_TRUE(a.GetAttribute("class", v));
  EXPECT_EQ(v, CString("x"));
  EXPECT_FALSE(a.GetAttribute("title", v));
  EXPECT_TRUE(v.IsEmpty());
  CHtmlElement img = doc_->GetElementById("i1");
  EXPECT_EQ(img.GetAttribute("alt"), CString("图"));
  img.SetAttribute("title", "说明");
  EXPECT_EQ(img.GetAttribute("title"), CString("说明"));
  img.RemoveAttribute("title");
  EXPECT_FALSE(img.GetAttribute("title", v));
  img.SetStyle("border-width", "thin");
  img.SetStyle("borderStyle", "groove");
  const std::string style(img.GetAttribute("style"));
  EXPECT_NE(style.find("thin"), std::string::npos) << style;
  EXPECT_NE(style.find("groove"), std::string::npos) << style;
  img.SetStyle("borderStyle", "none");
  EXPECT_NE(std::string(img.GetAttribute("style")).find("none"), std::string::npos);

  // The engine's own serialisation: checked by structure, not byte for byte.
  const std::string outer(img.GetOuterHTML());
  EXPECT_EQ(outer.rfind("<img", 0), 0u) << outer;
  EXPECT_NE(outer.find("id=\"i1\""), std::string::npos) << outer;
  CHtmlElement b = doc_->GetElementById("b");
  b.SetInnerHTML("<P id=p1>一</P></SPAN>");
  EXPECT_EQ(b.GetInnerHTML(), CString("<p id=\"p1\">一</p>"));
  EXPECT_FALSE(b.InsertAdjacentHTML("Middle", "<p>x</p>"));
  EXPECT_TRUE(b.InsertAdjacentHTML("beforeBegin", "<HR id=h>"));
  EXPECT_TRUE(b.InsertAdjacentHTML("AFTEREND", "<HR id=h2>"));
  EXPECT_TRUE(b.InsertAdjacentHTML("AfterBegin", "<I>0</I>"));
  ids.clear();
  for (const CHtmlElement& e : doc_->GetAll()) ids.emplace_back(e.GetId());
  EXPECT_EQ(ids, (std::vector<std::string>{"", "", "", "a", "i1", "s", "h", "b", "", "p1", "h2"}));

  // Editing commands of the document, as the views' menus run them.
  QGuiApplication::clipboard()->clear();
  EXPECT_TRUE(doc_->ExecCommand("Selectall"));
  EXPECT_TRUE(doc_->ExecCommand("Copy"));
  EXPECT_TRUE(WaitFor([] { return QGuiApplication::clipboard()->text().contains(QStringLiteral("一")); }, 5000))
      << QGuiApplication::clipboard()->text().toStdString();
  EXPECT_FALSE(doc_->ExecCommand("NoSuchCommand"));
}

TEST_F(HtmlViewTest, ScrollToEndShowsTheLastLine) {
  Open();
  std::string page = "<BODY style=\"margin:0\">";
  for (int i = 0; i < 60; ++i) page += "<div style=\"height:20px\" id=p" + std::to_string(i) + ">line</div>";
  WritePage((page + "</BODY>").c_str());
  CHtmlElement top = doc_->ElementFromPoint(10, 290);
  ASSERT_TRUE(top);
  EXPECT_EQ(top.GetId(), CString("p14"));
  view_.ScrollToEnd();
  EXPECT_TRUE(WaitFor(
      [&] {
        CHtmlElement e = doc_->ElementFromPoint(10, 290);
        return e && e.GetId() == CString("p59");
      },
      5000));
}

// The chat views sit in dialogs as children, in place of a placeholder.
TEST_F(HtmlViewTest, AsAChildItShowsInItsParentsPicture) {
  CWnd parent;
  ASSERT_TRUE(parent.CreateEx(0, nullptr, "dialog", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
  parent.ShowWindow(SW_SHOW);
  TestView child;
  ASSERT_TRUE(child.Create(nullptr, nullptr, WS_CHILD | WS_VISIBLE, CRect(50, 40, 250, 160), &parent, 2016));
  EXPECT_EQ(parent.GetDlgItem(2016), &child);
  ASSERT_TRUE(child.Navigate(plat::html::ResourcePageUrl("HtmlTest", kBlankPage).c_str()));
  ASSERT_TRUE(WaitFor([&] { return !child.completes.empty(); }, kLoadMs));
  CHtmlDocument* doc = child.GetHtmlDocument();
  ASSERT_NE(doc, nullptr);
  doc->Write("<BODY style=\"margin:0;background:#00ff00\"></BODY>");
  doc->Close();
  // Green inside the child's rectangle, the parent's own colour around it.
  EXPECT_TRUE(WaitFor([&] { return PixelAt(&parent, 150, 100) == 0x00FF00u; }, 10000));
  EXPECT_NE(PixelAt(&parent, 20, 20), 0x00FF00u);
  EXPECT_EQ(PixelAt(&parent, 51, 41), 0x00FF00u);
  EXPECT_TRUE(plat::ui::RenderToPng(&parent, OutFile("htmlview_child.png").c_str()));
  parent.DestroyWindow();
  EXPECT_FALSE(child.IsWindow());
}

// A hook may close the view it is asked by; the page outlives the call.
TEST_F(HtmlViewTest, AHookMayCloseItsView) {
  for (const char* trigger : {"document.getElementById('l').click();", "location.href='http://127.0.0.1:9/';"}) {
    SCOPED_TRACE(trigger);
    view_.DestroyWindow();
    view_.completes.clear();
    view_.closeOnNavigation = false;
    Open();
    WritePage("<BODY><a id=l href='roomurl://close'>x</a></BODY>");
    ASSERT_TRUE(doc_->GetElementById("l"));
    view_.closeOnNavigation = true;
    doc_->ExecScript(trigger);
    EXPECT_TRUE(WaitFor([&] { return !view_.IsWindow(); }, 10000));
    PumpFor(100);
    EXPECT_EQ(view_.GetHtmlDocument(), nullptr);
  }
  view_.closeOnNavigation = false;
}

TEST_F(HtmlViewTest, HandlesOfAGoneWindowDoNothing) {
  Open();
  WritePage("<BODY><DIV id=d>x</DIV></BODY>");
  CHtmlElement d = doc_->GetElementById("d");
  ASSERT_TRUE(d);
  // After a navigation the old document's elements refer to nothing.
  ASSERT_TRUE(view_.Navigate(plat::html::ResourcePageUrl("HtmlTest", kBlankPage).c_str()));
  ASSERT_TRUE(WaitFor([&] { return view_.completes.size() == 2; }, kLoadMs));
  EXPECT_EQ(d.GetTagName(), CString());
  d.SetInnerHTML("<p>late</p>");
  EXPECT_TRUE(doc_->GetElementsByTagName("P").empty());
  CHtmlElement body = doc_->GetBody();
  ASSERT_TRUE(body);
  view_.DestroyWindow();
  EXPECT_EQ(view_.GetHtmlDocument(), nullptr);
  EXPECT_EQ(body.GetTagName(), CString());
  body.SetAttribute("x", "y");
  EXPECT_FALSE(doc_->GetElementById("d"));
  EXPECT_FALSE(view_.Navigate("about:blank"));
}

}  // namespace

namespace {

// A window whose posted message reads another view's document: a handler the
// nested wait of a read runs, as a chat window's timer does.
class NestedReader : public CWnd {
 public:
  CHtmlDocument* doc = nullptr;
  const char* id = "";
  CHtmlDocument* otherDoc = nullptr;  // read again from inside this read's wait
  const char* otherId = "";
  bool outerWaiting = false;          // set by the test around the outer read
  std::vector<std::string> texts;     // what each read of `doc` answered
  std::vector<std::string> otherTexts;  // what each read of `otherDoc` answered
  std::vector<bool> nestedFlags;      // whether each ran inside the outer wait
  std::vector<bool> failed;
  NestedReader() {
    OnMessage(WM_APP + 7, [this](WPARAM depth, LPARAM) -> LRESULT {
      nestedFlags.push_back(outerWaiting);
      CHtmlElement e = doc->GetElementById(id);
      if (depth > 0 && otherDoc) PostMessage(WM_APP + 8);
      texts.emplace_back(e.GetInnerText());
      failed.push_back(e.ReadFailed() != FALSE);
      return 0;
    });
    OnMessage(WM_APP + 8, [this](WPARAM, LPARAM) -> LRESULT {
      otherTexts.emplace_back(otherDoc->GetElementById(otherId).GetInnerText());
      return 0;
    });
  }
};

}  // namespace

TEST_F(HtmlViewTest, ReadsOfTwoViewsFromInsideOneAnothersWaitBothAnswer) {
  Open();
  WritePage("<BODY><DIV id=a>甲的文字</DIV></BODY>");
  TestView other;
  ASSERT_TRUE(other.CreateEx(0, nullptr, "html2", WS_POPUP | WS_VISIBLE, CRect(0, 0, 300, 200), nullptr, 0));
  ASSERT_TRUE(other.Navigate(plat::html::ResourcePageUrl("HtmlTest", kBlankPage).c_str()));
  ASSERT_TRUE(WaitFor([&] { return !other.completes.empty(); }, kLoadMs));
  CHtmlDocument* otherDoc = other.GetHtmlDocument();
  ASSERT_NE(otherDoc, nullptr);
  otherDoc->Write("<BODY><DIV id=b>乙的文字</DIV></BODY>");
  otherDoc->Close();

  NestedReader wnd;
  ASSERT_TRUE(wnd.CreateEx(0, nullptr, "nested", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  // The reader reads view B from inside the wait of this read of view A, and
  // posts a read of view A from inside its own wait in turn.
  wnd.doc = otherDoc;
  wnd.id = "b";
  wnd.otherDoc = doc_;
  wnd.otherId = "a";
  ASSERT_TRUE(wnd.PostMessage(WM_APP + 7, 1));
  wnd.outerWaiting = true;
  CHtmlElement a = doc_->GetElementById("a");
  const std::string outer(a.GetInnerText());
  const bool outerFailed = a.ReadFailed() != FALSE;
  wnd.outerWaiting = false;
  ASSERT_TRUE(WaitFor([&] { return wnd.texts.size() == 1 && wnd.otherTexts.size() == 1; }, 8000));
  ASSERT_EQ(wnd.nestedFlags.size(), 1u);
  EXPECT_TRUE(wnd.nestedFlags[0]) << "the inner read did not run inside the outer wait";
  EXPECT_EQ(outer, "甲的文字");
  EXPECT_FALSE(outerFailed);
  EXPECT_EQ(wnd.texts[0], "乙的文字");
  EXPECT_EQ(wnd.otherTexts[0], "甲的文字");
  EXPECT_FALSE(wnd.failed[0]);
  // A read of the same view from inside its own wait is served too.
  wnd.doc = doc_;
  wnd.id = "a";
  wnd.otherDoc = nullptr;
  wnd.texts.clear();
  ASSERT_TRUE(wnd.PostMessage(WM_APP + 7, 0));
  wnd.outerWaiting = true;
  EXPECT_EQ(std::string(doc_->GetElementById("a").GetInnerHTML()), "甲的文字");
  wnd.outerWaiting = false;
  ASSERT_TRUE(WaitFor([&] { return wnd.texts.size() == 1; }, 8000));
  EXPECT_EQ(wnd.texts[0], "甲的文字");
  wnd.DestroyWindow();
  other.DestroyWindow();
}

TEST_F(HtmlViewTest, AReadWithoutAnAnswerSaysSo) {
  Open();
  WritePage("<BODY><DIV id=a>x</DIV></BODY>");
  CHtmlElement a = doc_->GetElementById("a");
  EXPECT_EQ(std::string(a.GetInnerText()), "x");
  EXPECT_FALSE(a.ReadFailed());
  // An element that is not there is an answer, not a failure.
  CHtmlElement none = doc_->GetElementById("none");
  EXPECT_TRUE(none.GetInnerText().IsEmpty());
  EXPECT_FALSE(none.ReadFailed());
  // A page that has gone answers nothing: the caller is told.
  view_.DestroyWindow();
  EXPECT_TRUE(a.GetInnerText().IsEmpty());
  EXPECT_TRUE(a.ReadFailed());
}

TEST_F(HtmlViewTest, ExecScriptAnswersTheScriptsValue) {
  for (const bool scripts : {true, false}) {
    SCOPED_TRACE(scripts);
    view_.DestroyWindow();
    view_.completes.clear();
    Open(scripts);
    WritePage("<BODY><DIV id=d>文字</DIV></BODY>");
    CString value;
    EXPECT_TRUE(doc_->ExecScript("var kept = 6 * 7; kept", "javascript", value));
    EXPECT_EQ(std::string(value), "42");
    // Declarations stay for the next script of the document.
    EXPECT_TRUE(doc_->ExecScript("kept + 1; document.getElementById('d').innerText", "JScript", value));
    EXPECT_EQ(std::string(value), "文字");
    EXPECT_TRUE(doc_->ExecScript("undefined", nullptr, value));
    EXPECT_TRUE(value.IsEmpty());
    EXPECT_FALSE(doc_->ExecScript("1", "vbscript", value));
  }
}

TEST_F(HtmlViewTest, ExtraHeadersGoWithTheRequestAndTheSinkAndReadyStateFollowTheLoad) {
  webhost::WebHostDouble host;
  ASSERT_TRUE(host.Start(0, "127.0.0.163"));
  webhost::Reply page;
  page.body = "<html><body style='height:3000px'>site</body></html>";
  host.SetReply("/client/index.aspx", page);
  const std::string target = "http://" + host.HostPort() + "/client/index.aspx";
  EXPECT_EQ(view_.GetReadyState(), READYSTATE_UNINITIALIZED);
  Open();
  EXPECT_EQ(view_.GetReadyState(), READYSTATE_COMPLETE);
  std::vector<std::string> sunk;
  view_.SetNavigateCompleteSink([&](const CString& url) { sunk.emplace_back(url); });
  view_.SetHostFlags(DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
  EXPECT_EQ(view_.GetHostFlags(), DOCHOSTUIFLAG_NO3DBORDER | DOCHOSTUIFLAG_SCROLL_NO);
  view_.cancelPrefixes.clear();
  const std::string qomr = "id$1&mask$2&url$'" + target + "'";
  // A line without a colon is no header; the last line needs no CR LF.
  const std::string headers = "nonsense\r\nQOMR: " + qomr + "\r\nX-Two:  2";
  ASSERT_TRUE(view_.Navigate(("http://" + host.HostPort() + "/index.aspx").c_str(), headers.c_str()));
  ASSERT_TRUE(WaitFor([&] { return view_.completes.size() >= 2; }, kLoadMs));
  // The site answered the signed page with a redirect to the header's address.
  EXPECT_EQ(view_.completes.back(), target);
  ASSERT_EQ(sunk.size(), 1u);
  EXPECT_EQ(sunk[0], target);
  EXPECT_EQ(view_.GetReadyState(), READYSTATE_COMPLETE);
  EXPECT_EQ(std::string(view_.GetLocationURL()), target);
  const std::vector<webhost::Request> requests = host.Requests();
  ASSERT_GE(requests.size(), 2u);
  EXPECT_EQ(requests[0].method, "GET");
  EXPECT_EQ(requests[0].path, "/index.aspx");
  EXPECT_EQ(requests[0].Header("QOMR"), qomr);
  EXPECT_EQ(requests[0].Header("X-Two"), "2");
  EXPECT_FALSE(requests[0].HasHeader("nonsense"));
  EXPECT_EQ(requests[1].path, "/client/index.aspx");
  // The sink detached hears nothing of the next load.
  view_.SetNavigateCompleteSink({});
  ASSERT_TRUE(view_.Navigate(target.c_str(), ""));
  ASSERT_TRUE(WaitFor([&] { return view_.completes.size() >= 3; }, kLoadMs));
  EXPECT_EQ(sunk.size(), 1u);
  host.Stop();
}
