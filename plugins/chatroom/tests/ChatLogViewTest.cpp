// The room's chat history log in the kit's web view: one line of every kind
// read back from the page, the keep limit and its rewrite, the links, the
// scrolling, the menus, and the picture actions against the web host double
// on 127.0.0.1.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/ui/Controls.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/HTMLCtrl.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"

// The engine runs its pages in processes of their own, as in the program: in
// its one-process mode the program's exit now and then waits for ever on the
// engine's page thread after a log went while its page was loading.
#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#endif

namespace {

using chatviews_test::Eval;
using chatviews_test::kLoadMs;
using chatviews_test::S;
using IMPTPChat::ChatLogItem;
using testing_support::WaitFor;

constexpr DWORD kOwnUin = 801;
// Control id of the static that CreateFromStatic looks up in the parent and puts the log in place
// of.
constexpr UINT kPlaceholder = 2016;

// Makes the two browser event handlers callable from the tests, which can then pass in any address
// without a real click in the page.
class TestLog : public IMPTPChat::CHTMLCtrl {
 public:
  using IMPTPChat::CHTMLCtrl::OnBeforeNavigate2;
  using IMPTPChat::CHTMLCtrl::OnNewWindow2;
};

// The kind decides which other fields of the item count, so each test fills in just those. The
// fixed time makes the stamp in the lines predictable: (12:34:56).
std::unique_ptr<ChatLogItem> Item(int kind, const char* text = "") {
  auto item = std::make_unique<ChatLogItem>();
  item->kind = kind;
  item->time = "12:34:56";
  item->text = text;
  return item;
}

// Counts matches that do not overlap. The word must not be empty, or the search would stay at the
// same position.
size_t Count(const std::string& s, const std::string& word) {
  size_t n = 0;
  for (size_t p = s.find(word); p != std::string::npos; p = s.find(word, p + word.size())) ++n;
  return n;
}

// Creates the missing folders first. The stream is a temporary, so the file is written and closed
// when the statement ends and the next line can use it.
void WriteFile(const std::string& path, const std::string& bytes) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream(path, std::ios::binary) << bytes;
}

// A missing file reads as an empty string; tests that care about the difference ask the file
// system.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A log in a real window, with a host that supplies the root folder and the own user, and a parent
// that records the action messages the log posts. SetUp stops short of creating the log, because
// some tests change the root or the size first, or send lines before the page is ready.
class ChatLogView : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    // Ends with a slash because the log puts "face\..." and the user's folder directly after it.
    root_ = dir_.path().toStdString() + "/";
    host_.SetRootDir(root_);
    IMContact me;
    me.number = kOwnUin;
    host_.SetMyInfo(me);
    ASSERT_TRUE(module_.Loaded());
    ASSERT_TRUE(parent_.CreateEx(0, nullptr, "room", WS_POPUP | WS_VISIBLE, CRect(0, 0, 480, 300), nullptr, 0));
    // The log takes over this control's place and size, which is how a test gives it a smaller
    // view.
    ASSERT_TRUE(placeholder_.Create(nullptr, "", WS_CHILD | WS_VISIBLE, CRect(0, 0, 480, 300), &parent_, kPlaceholder));
    parent_.ShowWindow(SW_SHOW);
  }
  void TearDown() override {
    // The log goes first, while its parent still stands. A test may have closed it already.
    log_.DestroyWindow();
    parent_.DestroyWindow();
  }
  // As the pane does: create, set up, clear, scroll on.
  void Open(int keep = 25) {
    ASSERT_TRUE(log_.CreateFromStatic(&parent_, kPlaceholder));
    log_.m_nKeepLimit = keep;
    log_.m_dwRoomId = 3001;
    // Posted, not sent, so it is handled once messages run again; the wait below lets that happen.
    log_.PostMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
    log_.m_nScroll = 1;
    // The page loads asynchronously. Tests that read it straight after Open depend on this wait.
    ASSERT_TRUE(WaitFor([&] { return log_.m_bDocumentReady != 0; }, kLoadMs));
  }
  // Hands the item over to the log, which frees it whatever the outcome; the caller must not use
  // it again. SendMessage returns after the line has been handled, so the page can be read at
  // once. The result is 0 for a line that was taken.
  LRESULT Add(std::unique_ptr<ChatLogItem> item) {
    return log_.SendMessage(IMPTPChat::WM_CHATLOG_ADDLINE, reinterpret_cast<WPARAM>(item.release()), 0);
  }
  std::string Text() { return S(log_.GetLinesText()); }
  std::string Html() { return S(log_.GetLinesHtml()); }

  QTemporaryDir dir_;
  std::string root_;
  chatviews_test::ViewsHost host_;
  chatviews_test::PluginModule module_{kOwnUin};
  // Keeps the WM_CHATLOG_ACTION messages it receives in `posted`, with their parameters.
  chatviews_test::ParentWnd parent_{{IMPTPChat::WM_CHATLOG_ACTION}};
  CStatic placeholder_;
  TestLog log_;
};

// Each case looks at one line from two sides. The visible text must show markup in a message
// literally, as in <b>x</b>, and the page's source must not contain it as a real tag. The links
// and pictures the log adds itself must be in the source.
TEST_F(ChatLogView, EveryKindReadFromThePage) {
  Open();
  // The item has a single owner and cannot be copied, so the cases are pushed one by one; an
  // initializer list would have to copy them. The loop below moves each item out.
  struct Case {
    const char* what;
    std::unique_ptr<ChatLogItem> item;
    std::vector<std::string> inText, notInText, inHtml, notInHtml;
  };
  std::vector<Case> cases;
  cases.push_back({"system", Item(1, "a<b"), {"【系统消息(12:34:56)a<b】"}, {}, {"a&lt;b"}, {}});
  cases.push_back({"important", Item(2, "<b>x</b>"), {"【重要消息(12:34:56):<b>x</b>】"}, {}, {}, {"<b>"}});
  {
    // The name is the link here: it leads to user 77, and markup in it is shown like that in the
    // text.
    auto star = Item(3, "<i>hi</i>");
    star->userId = 77;
    star->name = "<u>n</u>";
    cases.push_back({"star", std::move(star), {"★[<u>n</u>]<i>hi</i>★"}, {}, {"href=\"immchat://77/\""}, {"<u>", "<i>"}});
  }
  // The message is followed by a download link of the log's own. Checking the closing tags with it
  // shows that the message did not disturb them.
  cases.push_back({"player", Item(4, "<s>p</s>"), {"【提示消息】<s>p</s>下载请点击这里"}, {},
                   {"href=\"immchat://http://www.example.test/Player_download.asp\">这里</a></div>"}, {"<s>"}});
  cases.push_back({"notice", Item(8, "n>1"), {"【提示信息(12:34:56)n>1】"}, {}, {}, {}});
  // Checked in two pieces, because the time between them is not the one set in the item.
  cases.push_back({"broadcast", Item(9, "<b>all</b>"), {":【广播消息(", "):<b>all</b>】"}, {}, {"Notify.gif"}, {"<b>"}});
  {
    auto vip = Item(10, "<em>v</em>");
    // With both levels set the picture of the riches wins and the vip picture is left out; the
    // next case, without riches, gets vip_3.gif.
    vip->vipLevel = 3;
    vip->richLevel = 7;
    cases.push_back({"vip", std::move(vip), {"<em>v</em>"}, {}, {"richer_4.gif"}, {"vip_3", "<em>"}});
  }
  {
    auto vip = Item(10, "plain");
    vip->vipLevel = 3;
    cases.push_back({"vip without riches", std::move(vip), {"plain"}, {}, {"vip_3.gif"}, {"richer_"}});
  }
  cases.push_back({"prize", Item(11, "<p>won</p>"), {"<p>won</p>"}, {}, {"winprize.gif"}, {"<p>"}});
  {
    // A count gives the wording with a total, " 总共5个". The next case leaves the count unset and
    // gets "--rose" instead.
    auto gift = Item(6);
    gift->name = "a<b";
    gift->targetName = "c>d";
    gift->giftCount = 5;
    gift->giftName = "<i>rose</i>";
    cases.push_back({"gift", std::move(gift), {"[a<b]送给[c>d] 总共5个<i>rose</i>"}, {}, {"color:#C60063", "color:0080C0"}, {"<i>"}});
  }
  {
    auto gift = Item(6);
    gift->name = "a";
    gift->targetName = "b";
    gift->giftName = "rose";
    cases.push_back({"gift without count", std::move(gift), {"[a]送给[b]--rose"}, {}, {}, {}});
  }
  {
    auto link = Item(12);
    link->userId = 500;
    link->name = "Ab Cd";
    // A gift whose target is the own number is worded as 你. The link still carries the number 801
    // and the name "me".
    link->targetId = static_cast<int>(kOwnUin);
    link->targetName = "me";
    link->giftCount = 2;
    link->giftName = "rose";
    cases.push_back({"gift to me", std::move(link), {"[Ab Cd(500)]送给[你] 总共2个rose"}, {"[me]"},
                     {"href=\"immchat://500/srcroomid=0/nickname=Ab%20Cd/\"", "href=\"immchat://801/srcroomid=0/nickname=me/\""}, {}});
  }
  {
    auto link = Item(12);
    link->userId = 500;
    link->name = "x";
    link->targetId = 9;
    // This name would close the link's attribute if it were inserted raw. It must arrive
    // percent-encoded in the link and as plain text in the line.
    link->targetName = "\"><script>y</script>";
    link->giftName = "rose";
    cases.push_back({"gift to another", std::move(link), {"[x(500)]送给[\"><script>y</script>]--rose"}, {"[你]"},
                     {"nickname=%22%3E%3Cscript%3Ey%3C%2Fscript%3E/\""}, {"<script"}});
  }
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Starting each case from an empty log makes a count of 1 the right answer and keeps the words
    // of an earlier line out of the checks.
    log_.SendMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
    ASSERT_EQ(Add(std::move(c.item)), 0);
    EXPECT_EQ(log_.m_nLineCount, 1);
    const std::string text = Text(), html = Html();
    for (const auto& w : c.inText) EXPECT_NE(text.find(w), std::string::npos) << w << "\n" << text;
    for (const auto& w : c.notInText) EXPECT_EQ(text.find(w), std::string::npos) << w << "\n" << text;
    for (const auto& w : c.inHtml) EXPECT_NE(html.find(w), std::string::npos) << w << "\n" << html;
    for (const auto& w : c.notInHtml) EXPECT_EQ(html.find(w), std::string::npos) << w << "\n" << html;
  }
  // The lines container holds one division per line: nothing a text brought
  // closed or opened another.
  log_.SendMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
  // The kinds that once more carry free text, now one after another in the same log.
  Add(Item(4, "a"));
  Add(Item(10, "b"));
  Add(Item(11, "c"));
  Add(Item(1, "d"));
  // Counts direct children only. A division left open by one line would swallow those after it and
  // lower the number.
  EXPECT_EQ(Eval(log_.GetHtmlDocument(), "document.getElementById('OUR_CHAT').querySelectorAll(':scope > div').length"),
            "8");  // a spacer and a line each
}

// Kind 7 is one row of equal pictures. It borrows fields: userId is the gift's number,
// pictureCount the pictures to draw, and format.sender the total shown in the text.
TEST_F(ChatLogView, GiftRowsNullAndUnknownRecords) {
  Open();
  auto row = Item(7);
  row->userId = 12;
  row->pictureCount = 3;
  row->format.sender = 9;  // the running total
  ASSERT_EQ(Add(std::move(row)), 0);
  EXPECT_NE(Text().find("共9个"), std::string::npos) << Text();
  // One address is kept for each picture drawn, even though all three are the same, so that
  // position and element id stay in step.
  ASSERT_EQ(log_.PictureSources().size(), 3u);
  for (const CString& source : log_.PictureSources())
    EXPECT_EQ(S(source), root_ + "face\\Gift\\Gift012.gif");
  const std::string html = Html();
  EXPECT_EQ(Count(html, "<img"), 3u) << html;
  for (int i = 0; i < 3; ++i) {
    // The ids run from image0 in the order of PictureSources. The element must exist and have been
    // given its file.
    CHtmlElement img = log_.GetHtmlDocument()->GetElementById(("image" + std::to_string(i)).c_str());
    ASSERT_TRUE(img);
    EXPECT_NE(S(img.GetAttribute("src")).find("Gift012.gif"), std::string::npos);
  }
  // Gift one is written with two leading zeros.
  row = Item(7);
  row->userId = 1;
  row->pictureCount = 1;
  Add(std::move(row));
  // The list goes on growing from line to line, so the newest picture is at its end.
  EXPECT_EQ(S(log_.PictureSources().back()), root_ + "face\\Gift\\Gift001.gif");

  const int count = log_.m_nLineCount;
  // A message without an item is refused with an error and adds nothing.
  EXPECT_EQ(log_.SendMessage(IMPTPChat::WM_CHATLOG_ADDLINE, 0, 0), static_cast<LRESULT>(E_FAIL));
  Add(Item(13, "never"));  // freed by the log (the sanitizer build watches)
  // Neither 13 nor -1 is a kind the log draws: no line appears and the count does not move.
  Add(Item(-1, "never"));
  EXPECT_EQ(log_.m_nLineCount, count);
  EXPECT_EQ(Text().find("never"), std::string::npos);
}

// The log lets lines pile up to twice the keep limit. The line that arrives then triggers a
// rewrite with the newest 25, so the page is rebuilt once in a while and not at every line. The
// pictures must survive this, as their numbers change with it.
TEST_F(ChatLogView, KeepLimitRewritesToTheLastLinesWithTheirPictures) {
  Open(25);
  auto line = [&](int n) {
    // Each row carries its number as the total, so that 共n个 in the text tells which rows are
    // there.
    auto row = Item(7);
    row->userId = 2;
    row->pictureCount = 1;
    row->format.sender = static_cast<DWORD>(n);
    return row;
  };
  // Rows 0 to 49 fill the log to twice the limit; nothing has been dropped yet.
  for (int n = 0; n < 50; ++n) Add(line(n));
  EXPECT_EQ(log_.m_nLineCount, 50);
  EXPECT_NE(Text().find("共0个"), std::string::npos);  // not yet rewritten
  Add(line(50));  // added while the count is 50
  // After the rewrite the counter stands at 26 while the page holds 25 rows, 26 to 50.
  EXPECT_EQ(log_.m_nLineCount, 26);
  std::string text = Text();
  for (int n = 0; n <= 50; ++n) {
    const bool kept = n >= 26;
    // 共 stands directly before the number, so looking for row 1 does not find row 11 or 21.
    EXPECT_EQ(text.find("共" + std::to_string(n) + "个") != std::string::npos, kept) << n;
  }
  CHtmlDocument* doc = log_.GetHtmlDocument();
  EXPECT_EQ(Eval(doc, "document.querySelectorAll('#OUR_CHAT img').length"), "25");
  // Counting the elements is not enough: after the rewrite each must have its file again, not just
  // a new id.
  EXPECT_EQ(Eval(doc, "Array.from(document.querySelectorAll('#OUR_CHAT img')).filter(i => /Gift002/.test(i.src)).length"),
            "25");
  // The next line is appended.
  Add(line(51));
  // An ordinary line once more: row 26 is still there beside 51, and the page now shows 26
  // pictures.
  EXPECT_EQ(log_.m_nLineCount, 27);
  text = Text();
  EXPECT_NE(text.find("共26个"), std::string::npos);
  EXPECT_NE(text.find("共51个"), std::string::npos);
  EXPECT_EQ(Eval(doc, "document.querySelectorAll('#OUR_CHAT img[src*=Gift002]').length"), "26");
  // The next rewrite comes when the count is 50 again.
  for (int n = 52; n < 75; ++n) Add(line(n));
  EXPECT_EQ(log_.m_nLineCount, 50);
  Add(line(75));
  EXPECT_EQ(log_.m_nLineCount, 26);
  text = Text();
  EXPECT_EQ(text.find("共50个"), std::string::npos);
  EXPECT_NE(text.find("共51个"), std::string::npos);
  EXPECT_EQ(Eval(doc, "document.querySelectorAll('#OUR_CHAT img[src*=Gift002]').length"), "25");

  // Clearing also empties the list of picture addresses, so numbering starts again at image0.
  log_.SendMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
  EXPECT_EQ(log_.m_nLineCount, 0);
  EXPECT_TRUE(log_.PictureSources().empty());
  EXPECT_EQ(Text(), "");
}

TEST_F(ChatLogView, LinesBeforeThePageAppearAfterItInOrder) {
  // Open is not used here since it waits for the page; these lines must arrive before it is ready.
  ASSERT_TRUE(log_.CreateFromStatic(&parent_, kPlaceholder));
  // Posted ahead of the lines, as in the pane. Messages are handled in order, so it does not wipe
  // the lines that follow.
  log_.PostMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
  for (const char* t : {"first", "second", "third"})
    log_.PostMessage(IMPTPChat::WM_CHATLOG_ADDLINE, reinterpret_cast<WPARAM>(Item(1, t).release()), 0);
  // The count and the page are waited for separately, because a line may be counted before the
  // page shows it.
  ASSERT_TRUE(WaitFor([&] { return log_.m_bDocumentReady != 0 && log_.m_nLineCount == 3; }, kLoadMs));
  ASSERT_TRUE(WaitFor([&] { return Text().find("third") != std::string::npos; }, 5000));
  const std::string text = Text();
  EXPECT_LT(text.find("first"), text.find("second"));
  EXPECT_LT(text.find("second"), text.find("third"));
  // A line that was held back must be written once, not again when the page becomes ready.
  EXPECT_EQ(Count(text, "first"), 1u);
}

// A log closed before its posted lines arrive frees them (the sanitizer build
// reports a leak otherwise); without a log the line is freed at once.
TEST_F(ChatLogView, LinesPostedToALogThatGoesFirstAreFreedWithIt) {
  ASSERT_TRUE(log_.CreateFromStatic(&parent_, kPlaceholder));
  // True means the line was accepted for delivery. The log now keeps track of it and can free it
  // even if the message never arrives.
  for (const char* t : {"first", "second"}) EXPECT_TRUE(IMPTPChat::PostChatLogLine(&log_, Item(1, t).release()));
  log_.DestroyWindow();
  // False tells the caller that nothing will be shown. The line is freed in this case too, so the
  // caller must not delete it.
  EXPECT_FALSE(IMPTPChat::PostChatLogLine(&log_, Item(1, "late").release()));
  EXPECT_FALSE(IMPTPChat::PostChatLogLine(nullptr, Item(1, "none").release()));
  // The posted messages find no window now and deliver nothing.
  testing_support::PumpFor(200);
  // A message handled after the close would touch a line that is already freed. The count shows
  // that none got through.
  EXPECT_EQ(log_.m_nLineCount, 0);
}

// A click must not lead the log away from its own page. The log cancels the navigation and either
// posts a user action to the parent or passes a web or media address to the desktop.
TEST_F(ChatLogView, LinksPostUserActionsOrGoToTheDesktop) {
  // Stands in for the desktop and records what would have been opened, so that no browser starts
  // during the test.
  plat::ui::RecordingShell shell;
  Open();
  Add(Item(1, "stays"));
  struct Case {
    const char* url;
    bool action;
    int uin, room;
    const char* nickname;
    const char* opened;
  } cases[] = {
      {"immchat://500/srcroomid=67/nickname=AbC/", true, 500, 67, "abc", nullptr},
      {"immchat://500/", true, 500, 0, "", nullptr},
      {"immchat://7/srcroomid=0/nickname=%C4%E3%BA%C3/", true, 7, 0, "你好", nullptr},
      {"http://a.b/c&nbsptarget=_blank", false, 0, 0, "", "http://a.b/c"},
      {"immchat://https://a.b/d", false, 0, 0, "", "https://a.b/d"},
      {"rtsp://media/x", false, 0, 0, "", "rtsp://media/x"},
      {"immchat://file:///etc/passwd", false, 0, 0, "", nullptr},
      {"file:///x", false, 0, 0, "", nullptr},
      {"javascript:x", false, 0, 0, "", nullptr},
      {"ftp://x/http://y", false, 0, 0, "", nullptr},
  };
  // Runs across all cases because the recording shell keeps its requests. A case that opens
  // nothing must leave the number unchanged.
  size_t opened = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    parent_.posted.clear();
    BOOL cancel = FALSE;
    log_.OnBeforeNavigate2(c.url, &cancel);
    EXPECT_TRUE(cancel);
    if (c.action) {
      ASSERT_TRUE(WaitFor([&] { return !parent_.posted.empty(); }, 5000));
      // The receiver of the message owns the parameter block; holding it here frees it at the end
      // of the case.
      std::unique_ptr<IMPTPChat::UserActionParam> p(
          reinterpret_cast<IMPTPChat::UserActionParam*>(parent_.posted[0].lParam));
      EXPECT_EQ(parent_.posted[0].wParam, 0u);
      EXPECT_EQ(p->uin, c.uin);
      EXPECT_EQ(p->sourceRoomId, c.room);
      EXPECT_EQ(S(p->nickname), c.nickname);
    } else {
      // The condition is never true, so this waits the full 50 ms and gives an unwanted message
      // time to arrive.
      testing_support::WaitFor([] { return false; }, 50);
      EXPECT_TRUE(parent_.posted.empty());
    }
    if (c.opened) {
      ++opened;
      EXPECT_EQ(S(log_.m_strLastOpenedLink), c.opened);
    }
    ASSERT_EQ(shell.Requests().size(), opened);
    if (c.opened) {
      EXPECT_EQ(S(shell.Requests().back().file), c.opened);
    }
  }
  // A new window is refused regardless of what asks for it.
  BOOL cancel = FALSE;
  log_.OnNewWindow2(&cancel);
  EXPECT_TRUE(cancel);
  // The own page and about:blank are let through; the page stays.
  cancel = FALSE;
  // The comparison ignores case, so the capitals are accepted as well.
  log_.OnBeforeNavigate2("ABOUT:BLANK", &cancel);
  EXPECT_FALSE(cancel);
  EXPECT_NE(Text().find("stays"), std::string::npos);
}

TEST_F(ChatLogView, FortyLinesInASmallViewEndAtTheBottom) {
  // Must come before Open, since the log takes its size from the placeholder.
  placeholder_.MoveWindow(0, 0, 300, 200);
  Open();
  for (int n = 0; n < 40; ++n) Add(Item(1, ("line " + std::to_string(n)).c_str()));
  CHtmlDocument* doc = log_.GetHtmlDocument();
  EXPECT_TRUE(WaitFor(
      [&] {
        // The first condition makes sure there is something to scroll, as a page that fits would
        // count as being at the bottom. One pixel of tolerance covers rounding in the scroll
        // position.
        return Eval(doc, "scroll_text.scrollHeight > scroll_text.clientHeight && "
                         "scroll_text.scrollTop + scroll_text.clientHeight >= scroll_text.scrollHeight - 1") == "true";
      },
      10000))
      << Eval(doc, "[scroll_text.scrollTop, scroll_text.clientHeight, scroll_text.scrollHeight].join()");
  // Confirms that the log did take over the small height and did not scroll in a larger view.
  EXPECT_EQ(Eval(doc, "scroll_text.clientHeight <= 200"), "true");
}

// Real clicks at points in the window: the right button on a picture, the left button on the same
// picture, and the right button on empty text. Each must open one menu, with entries that fit what
// was hit.
TEST_F(ChatLogView, MenusOfPicturesAndText) {
  chatviews_test::Prompts prompts;
  // The engine knows a picture by its bytes, not by its name.
  QImage gift(24, 24, QImage::Format_RGB32);
  gift.fill(Qt::magenta);
  QDir().mkpath(QString::fromStdString(root_ + "face/Gift"));
  // The format is named because Qt would otherwise choose it from the gif suffix.
  ASSERT_TRUE(gift.save(QString::fromStdString(root_ + "face/Gift/Gift001.gif"), "PNG"));
  Open();
  auto row = Item(7);
  row->userId = 1;
  row->pictureCount = 1;
  Add(std::move(row));
  CHtmlDocument* doc = log_.GetHtmlDocument();
  // Until the picture has loaded its box can still change size, and the point measured next would
  // be wrong.
  ASSERT_TRUE(WaitFor([&] { return Eval(doc, "document.getElementById('image0').naturalWidth") == "24"; }, 10000));
  // A point 4 pixels inside the top left corner, which is well within a picture of 24 pixels.
  const std::string rect = Eval(doc, "(r => [Math.round(r.left + 4), Math.round(r.top + 4)].join())"
                                     "(document.getElementById('image0').getBoundingClientRect())");
  const size_t comma = rect.find(',');
  ASSERT_NE(comma, std::string::npos) << rect;
  const int x = std::stoi(rect.substr(0, comma)), y = std::stoi(rect.substr(comma + 1));
  // The page writes down each press ("d") and release ("u") it sees, with
  // the button's number.
  doc->ExecScript(
      "['mousedown','mouseup'].forEach(function(t){document.addEventListener(t,function(e){"
      "var h=document.documentElement;"
      "h.setAttribute('data-presses',(h.getAttribute('data-presses')||'')+t[5]+e.button);});});");
  // Reads the record back from the HTML element, empty when nothing was noted. The letters come
  // from the sixth character of the event names: d in mousedown, u in mouseup.
  auto presses = [&] {
    CString value;
    std::vector<CHtmlElement> html = doc->GetElementsByTagName("HTML");
    return html.empty() || !html[0].GetAttribute("data-presses", value) ? std::string() : S(value);
  };

  // A right click on the picture: one menu for the click, kept from the page.
  ASSERT_EQ("", plat::ui::UserClick(&log_, x, y, true));
  ASSERT_TRUE(WaitFor([&] { return !prompts.menus.empty(); }, 5000));
  std::vector<UINT> ids;
  for (const auto& item : prompts.menus[0].items) ids.push_back(item.first);
  // The three entries of the text menu, with the two that act on a picture added at the end.
  EXPECT_EQ(ids, (std::vector<UINT>{32794, 32795, 32793, 32818, 32819}));
  // The address is remembered at the click, since saving and adding work on it after the menu has
  // closed.
  EXPECT_NE(S(log_.m_strPictureSource).find("Gift001.gif"), std::string::npos) << S(log_.m_strPictureSource);

  // A left click on the picture: the hint, and the page sees the click.
  ASSERT_EQ("", plat::ui::UserClick(&log_, x, y));
  ASSERT_TRUE(WaitFor([&] { return prompts.menus.size() >= 2u; }, 5000));
  ASSERT_EQ(prompts.menus.size(), 2u);  // one menu per click
  ASSERT_EQ(prompts.menus[1].items.size(), 1u);
  EXPECT_EQ(prompts.menus[1].items[0].first, 32771u);
  EXPECT_EQ(S(prompts.menus[1].items[0].second), "点击右键添加表情或图片收藏");
  // The page notes the release a moment after the click returns.
  ASSERT_TRUE(WaitFor([&] { return presses().find("u0") != std::string::npos; }, 5000)) << presses();
  // The record holds the left press and release only. Had the page seen the right click before it,
  // there would be a d2 or u2 in front.
  EXPECT_EQ("d0u0", presses());

  // A right click on the text: the text's menu, and "清空" chosen in it.
  prompts.menuAnswers = {IMPTPChat::ID_CHATLOG_CLEAR};
  // A point away from the gift row, which stands at the top of the log.
  ASSERT_EQ("", plat::ui::UserClick(&log_, 400, 250, true));
  ASSERT_TRUE(WaitFor([&] { return prompts.menus.size() >= 3u; }, 5000));
  ASSERT_EQ(prompts.menus.size(), 3u);
  ids.clear();
  for (const auto& item : prompts.menus[2].items) ids.push_back(item.first);
  EXPECT_EQ(ids, (std::vector<UINT>{32794, 32795, 32793}));
  EXPECT_TRUE(WaitFor([&] { return log_.m_nLineCount == 0; }, 5000)) << log_.m_nLineCount;
  EXPECT_EQ(Text(), "");
}

TEST_F(ChatLogView, PublicLogRendersPicturesAndRedBroadcasts) {
  // The program folder's own pictures.
  host_.SetRootDir(std::string(SALLIVO_PROGRAM_DIR) + "/");
  placeholder_.MoveWindow(0, 0, 480, 300);
  Open(20);
  auto chat = Item(0);
  // Chat text arrives here with its brackets already escaped, the form in which emoticon codes are
  // recognised.
  chat->format.text = "看#&lt;001&gt;#这";
  chat->format.face = "宋体";
  chat->format.size = 10;
  chat->format.sender = 500;
  chat->format.senderName = "Bob";
  Add(std::move(chat));
  Add(Item(1, "欢迎来到房间"));
  Add(Item(9, "全体注意"));
  auto link = Item(12);
  link->userId = 500;
  link->name = "Bob";
  link->targetId = static_cast<int>(kOwnUin);
  link->targetName = "me";
  link->giftCount = 3;
  link->giftName = "玫瑰";
  Add(std::move(link));
  CHtmlDocument* doc = log_.GetHtmlDocument();
  ASSERT_FALSE(log_.PictureSources().empty());
  // Wait until the emoticon has loaded, then look at its pixels.
  ASSERT_TRUE(WaitFor([&] { return Eval(doc, "document.getElementById('image0').naturalWidth > 0") == "true"; },
                      10000))
      << S(doc->GetElementById("image0").GetAttribute("src"));
  // The horn of the broadcast line comes from the program folder too.
  EXPECT_TRUE(WaitFor([&] { return Eval(doc, "document.querySelector('#OUR_CHAT img[src*=Notify]').naturalWidth") == "20"; },
                      10000));
  // The emoticon's box in page coordinates, rounded to whole pixels, to know where to look in the
  // image.
  const std::string rect = Eval(doc, "(r => [r.left, r.top, r.width, r.height].map(Math.round).join())"
                                     "(document.getElementById('image0').getBoundingClientRect())");
  int l = 0, t = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(rect.c_str(), "%d,%d,%d,%d", &l, &t, &w, &h), 4) << rect;
  // Guards the share tested below: for a box of hardly any size an eighth of its area would be no
  // real demand.
  ASSERT_GT(w, 4);
  // The broadcast line is red.
  const std::string red = Eval(doc, "getComputedStyle(Array.from(document.querySelectorAll('#OUR_CHAT div'))"
                                    ".find(d => d.textContent.includes('全体注意'))).color");
  EXPECT_EQ(red, "rgb(255, 0, 0)");
  // The engine paints a little after the page changed: look until it has.
  QImage shot;
  int coloured = 0, redPixels = 0, hornPixels = 0;
  // The result is not used. If the time runs out, the checks after it report which of the three
  // counts fell short.
  WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(&log_);
        if (shot.isNull()) return false;
        // Each attempt counts from zero; sums over several images would pass the limits without a
        // proper picture.
        coloured = redPixels = hornPixels = 0;
        for (int yy = t; yy < t + h; ++yy)
          for (int xx = l; xx < l + w; ++xx)
            if (qRed(shot.pixel(xx, yy)) > 180 && qGreen(shot.pixel(xx, yy)) > 140 && qBlue(shot.pixel(xx, yy)) < 120)
              ++coloured;  // the emoticon's yellow face
        // The red text and the orange horn are searched for in the whole image, as their places
        // are not measured.
        for (int yy = 0; yy < shot.height(); ++yy)
          for (int xx = 0; xx < shot.width(); ++xx) {
            const QRgb p = shot.pixel(xx, yy);
            if (qRed(p) > 200 && qGreen(p) < 80 && qBlue(p) < 80) ++redPixels;
            if (qRed(p) > 230 && qGreen(p) > 100 && qGreen(p) < 160 && qBlue(p) < 60) ++hornPixels;
          }
        // The yellow must cover more than an eighth of the emoticon's box; a box of 24 by 24 would
        // need over 72 such pixels.
        return coloured > w * h / 8 && redPixels > 30 && hornPixels > 10;
      },
      10000);
  // Saved before the checks, so the image is there to look at when they fail.
  shot.save(QString::fromStdString(chatviews_test::ArtefactPath("chatlog_public.png")));
  EXPECT_GT(coloured, w * h / 8) << rect;
  EXPECT_GT(redPixels, 30);
  EXPECT_GT(hornPixels, 10);
}

// ------------------------------------------------------------------ pictures

class ChatLogPictures : public ChatLogView {
 protected:
  void SetUp() override {
    // First the base, which checks the temporary folder that the web root below lies in.
    ChatLogView::SetUp();
    ASSERT_TRUE(web_.Start());
    web_.SetRoot(dir_.path().toStdString() + "/web");
  }
  std::string Url(const std::string& path) { return "http://" + web_.HostPort() + path; }
  // The log shows a picture of this address (at a size of its own, whether
  // it loads or not); a person right-clicks it and chooses the line `id` of
  // the menu that opens.
  void ChoosePictureLine(const std::string& source, UINT id) {
    CHtmlDocument* doc = log_.GetHtmlDocument();
    ASSERT_NE(doc, nullptr);
    // The address goes into a script as a quoted string. Backslashes and quotes get a backslash in
    // front, or a path such as face\Emotion would lose its separators.
    std::string quoted = "'";
    for (char ch : source) {
      if (ch == '\\' || ch == '\'') quoted += '\\';
      quoted += ch;
    }
    quoted += "'";
    doc->ExecScript(std::string("(function(){var old=document.getElementById('shown_pic');if(old)old.remove();"
                    "var p=document.createElement('img');p.id='shown_pic';"
                    "p.style.cssText='position:fixed;left:10px;top:10px;width:40px;height:40px;display:block;z-index:2147483647';"
                    "p.setAttribute('src'," + quoted + ");document.body.appendChild(p);})()")
                        .c_str());
    // The picture covers 10 to 50 pixels in both directions, so 30,30 is its middle. Waiting until
    // the page finds it there makes sure the click hits it and not a line below.
    ASSERT_TRUE(WaitFor([&] { return Eval(doc, "document.elementFromPoint(30,30).id") == "shown_pic"; }, 10000))
        << Eval(doc, "!!document.getElementById('shown_pic')+':'+document.elementFromPoint(30,30).outerHTML.slice(0,80)");
    // Earlier calls have left their menus in the list, so a new one is recognised by the grown
    // number.
    const size_t menus = prompts_.menus.size();
    prompts_.menuAnswers = {id};
    ASSERT_EQ("", plat::ui::UserClick(&log_, 30, 30, true));
    ASSERT_TRUE(WaitFor([&] { return prompts_.menus.size() > menus; }, 5000));
    // The prepared answer would be given even if the menu did not offer it, so the entry is looked
    // for explicitly.
    bool shown = false;
    for (const auto& item : prompts_.menus.back().items) shown = shown || item.first == id;
    ASSERT_TRUE(shown) << id;
    EXPECT_EQ(S(log_.m_strPictureSource), source);
  }
  void SavePicture(const std::string& source) { ChoosePictureLine(source, IMPTPChat::ID_CHATLOG_SAVEPICTURE); }
  void AddEmotion(const std::string& source) { ChoosePictureLine(source, IMPTPChat::ID_CHATLOG_ADDEMOTION); }
  chatviews_test::Prompts prompts_;
  webhost::WebHostDouble web_;
};

// The pattern shifts by one in every block of 256: byte 0 is 0, while byte 256 is 1792 + 1, which
// leaves 1. A lost, repeated or swapped block therefore changes the content.
std::string Bytes(size_t n) {
  std::string s(n, '\0');
  for (size_t i = 0; i < n; ++i) s[i] = static_cast<char>((i * 7 + i / 256) & 0xFF);
  return s;
}

// Saving writes its outcome into the log's page and shows no message box. The outcome is not
// counted as a line, but clearing removes it, which the test uses to separate the steps.
TEST_F(ChatLogPictures, SavingReportsInTheLog) {
  Open();
  const std::string web = dir_.path().toStdString() + "/web";
  const std::string bytes = Bytes(40000);
  WriteFile(web + "/pic.jpg", bytes);
  const std::string target = dir_.path().toStdString() + "/saved.jpg";
  // The answer the file dialog will give. It has to be set before the menu entry is chosen.
  prompts_.savePath = target;
  const int lines = log_.m_nLineCount;
  SavePicture(Url("/pic.jpg"));
  EXPECT_EQ(ReadFile(target), bytes);
  EXPECT_NE(Text().find("图片保存完成!"), std::string::npos) << Text();
  EXPECT_EQ(log_.m_nLineCount, lines);  // reports are no lines
  EXPECT_TRUE(prompts_.boxes.empty());

  log_.SendMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
  SavePicture(Url("/missing.gif"));
  EXPECT_NE(Text().find("图片保存不成功!"), std::string::npos) << Text();
  EXPECT_EQ(Text().find("图片保存完成!"), std::string::npos);

  // A picture is saved up to the size of the largest emoticon; a larger one
  // is stopped there and not kept.
  struct Sized {
    size_t size;
    const char* report;
  } sizes[] = {{524288, "图片保存完成!"}, {524289, "图片保存不成功!"}, {3 * 524288, "图片保存不成功!"}};
  for (const Sized& c : sizes) {
    SCOPED_TRACE(c.size);
    log_.SendMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
    WriteFile(web + "/big.jpg", Bytes(c.size));
    // A file name for each size, so that a copy from an earlier round cannot be mistaken for this
    // one.
    prompts_.savePath = dir_.path().toStdString() + "/big" + std::to_string(c.size) + ".jpg";
    SavePicture(Url("/big.jpg"));
    EXPECT_NE(Text().find(c.report), std::string::npos) << Text();
    if (c.size <= 524288) {
      EXPECT_EQ(ReadFile(prompts_.savePath), Bytes(c.size));
    } else {
      // A stopped download must not leave a partial file behind.
      EXPECT_FALSE(std::filesystem::exists(prompts_.savePath));
    }
  }

  // A local picture: copied from the file the address names.
  log_.SendMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
  const std::string local = dir_.path().toStdString() + "/face/x.gif";
  WriteFile(local, "GIF89a-local");
  prompts_.savePath = dir_.path().toStdString() + "/copy.gif";
  SavePicture("file://" + local);
  EXPECT_EQ(ReadFile(prompts_.savePath), "GIF89a-local");
  EXPECT_NE(Text().find("图片保存完成!"), std::string::npos) << Text();

  // Cancelled: nothing is reported.
  log_.SendMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
  // An empty path is how the dialog reports that the user cancelled.
  prompts_.savePath.clear();
  SavePicture("file://" + local);
  EXPECT_EQ(Text(), "");
}

// Adding answers with a message box. On success the picture is stored in the own user's folder
// under the next free number with its own extension, and the host gets an entry for it.
TEST_F(ChatLogPictures, AddingCustomEmoticons) {
  const std::string web = dir_.path().toStdString() + "/web";
  WriteFile(web + "/exact.gif", Bytes(524288));
  WriteFile(web + "/over.gif", Bytes(524289));
  WriteFile(web + "/pic.png", Bytes(100));
  const std::string folder = root_ + "801/UserFace/";
  Open();

  // Exactly at the size limit, so it is accepted and becomes number 1.
  AddEmotion(Url("/exact.gif"));
  EXPECT_EQ(prompts_.LastBox(), "添加表情完成!");
  ASSERT_EQ(host_.emotions.size(), 1u);
  EXPECT_EQ(host_.emotions[0].id, 1u);
  EXPECT_EQ(host_.emotions[0].extension, "gif");
  EXPECT_EQ(ReadFile(folder + "1.gif"), Bytes(524288));

  // One byte above the limit: the user is told, and neither an entry nor a file numbered 2
  // remains.
  AddEmotion(Url("/over.gif"));
  EXPECT_EQ(prompts_.LastBox(), "所要添加的表情文件太大,添加不成功!");
  EXPECT_EQ(prompts_.boxes.back().second, "注意");
  EXPECT_EQ(host_.emotions.size(), 1u);
  EXPECT_FALSE(std::filesystem::exists(folder + "2.gif"));

  AddEmotion(Url("/missing.gif"));
  EXPECT_EQ(prompts_.LastBox(), "添加表情不成功!");

  // The first three are taken as already added: a picture from the program's Emotion folder, the
  // address stored above, and an empty one. The last two fail outright: png is not accepted, and a
  // local file must come from the room's ScreenBmp folder.
  struct Case {
    std::string source, box;
  } cases[] = {
      {"file:///" + root_ + "face\\Emotion\\Emotion001.gif", "已经添加过此表情!"},
      {Url("/exact.gif"), "已经添加过此表情!"},  // stored already
      {"", "已经添加过此表情!"},
      {Url("/pic.png"), "添加表情失败!"},
      {"file:///etc/hostname.gif", "添加表情失败!"},  // not one of the room's screenshots
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.source);
    AddEmotion(c.source);
    EXPECT_EQ(prompts_.LastBox(), c.box);
    // None of the refusals may add an entry.
    EXPECT_EQ(host_.emotions.size(), 1u);
  }

  // A screenshot of the room is taken from the disk.
  const std::string shot = root_ + "ScreenBmp/shot.bmp";
  WriteFile(shot, "BM-shot");
  AddEmotion("file://" + shot);
  EXPECT_EQ(prompts_.LastBox(), "添加表情完成!");
  ASSERT_EQ(host_.emotions.size(), 2u);
  EXPECT_EQ(ReadFile(folder + "2.bmp"), "BM-shot");

  // 885 stored refuse another.
  for (DWORD i = 3; i <= 885; ++i) host_.emotions.push_back({i, "f", "s" + std::to_string(i), "gif"});
  // The added query makes this a new address. The plain one would be answered as already added and
  // the limit would go untested.
  AddEmotion(Url("/exact.gif?again"));
  EXPECT_EQ(prompts_.LastBox(), "表情个数超过最大限定");
  EXPECT_EQ(host_.emotions.size(), 885u);
}

}  // namespace
