// The room's broadcast pane: room references turned into links, the blocks
// and their rebuild every ten, the size and colour of a broadcast, and a
// click on a room link reaching the host.
#include <gtest/gtest.h>

#include <QImage>
#include <QTemporaryDir>
#include <map>
#include <string>
#include <vector>

#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/ChatLogItem.h"
#include "plugins/chatroom/SystemBroadDlg.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "testing/common/WaitFor.h"

namespace {

using chatviews_test::Eval;
using chatviews_test::kLoadMs;
using chatviews_test::S;
using IMPTPChat::CBroadMsgHtmlCtrl;
using testing_support::WaitFor;

// A complete reference becomes a link, with an empty type read as 0. Anything malformed stays as
// text, and markup around or inside it is escaped. In the doubled bracket case the first bracket
// is plain text and the reference starts at the second.
TEST(BroadcastText, RoomReferencesBecomeLinks) {
  const std::string link567 = "<a href='roomurl://cmd=enterroom&roomid=567&type=2'>进入该房间</a>";
  struct Case {
    const char* text;
    std::string html;
  } cases[] = {
      {"你好[ROOM ID=567 TYPE=2]快来", "你好" + link567 + "快来"},
      {"[ROOM ID=7 TYPE=1]", "<a href='roomurl://cmd=enterroom&roomid=7&type=1'>进入该房间</a>"},
      {"[ROOM ID=9 TYPE=]", "<a href='roomurl://cmd=enterroom&roomid=9&type=0'>进入该房间</a>"},
      {"a[b]c", "a[b]c"},
      {"x]y", "x]y"},
      {"[[ROOM ID=567 TYPE=2]", "[" + link567},
      {"[ROOM ID=5x7 TYPE=2]", "[ROOM ID=5x7 TYPE=2]"},
      {"[ROOM ID=567 TYPE=2", "[ROOM ID=567 TYPE=2"},
      {"<b>[ROOM ID=567 TYPE=2]</b>", "&lt;b&gt;" + link567 + "&lt;/b&gt;"},
      {"[ROOM ID=<a> TYPE=2]", "[ROOM ID=&lt;a&gt; TYPE=2]"},
  };
  for (const Case& c : cases) EXPECT_EQ(S(CBroadMsgHtmlCtrl::LinkRoomReferences(c.text)), c.html) << c.text;
}

TEST(BroadcastText, TokensAndQueries) {
  // Both start at 1, a value the first token does not contain, so the 42 and 0 checked below must
  // have been written by the parser.
  DWORD room = 1;
  int type = 1;
  EXPECT_TRUE(CBroadMsgHtmlCtrl::ParseRoomLinkToken("[ROOM ID=42 TYPE=]", room, type));
  EXPECT_EQ(room, 42u);
  EXPECT_EQ(type, 0);
  EXPECT_FALSE(CBroadMsgHtmlCtrl::ParseRoomLinkToken("[ROOM ID=42 TYPE=x]", room, type));
  EXPECT_EQ(type, 0);
  EXPECT_FALSE(CBroadMsgHtmlCtrl::ParseRoomLinkToken("[ID=4 TYPE=1]", room, type));  // too short
  std::map<std::string, std::string> q;
  CBroadMsgHtmlCtrl::ParseUrlQuery("cmd=enterroom&roomid=5&=x&a&type=&roomid=6", q);
  // A repeated name keeps its last value, so roomid is 6. A part without a name or without an
  // equals sign is dropped, while "type=" is kept with an empty value.
  EXPECT_EQ(q, (std::map<std::string, std::string>{{"cmd", "enterroom"}, {"roomid", "6"}, {"type", ""}}));
}

// Puts a broadcast pane inside a plain room window and waits for its page. The root folder and the
// plugin module are set up before the pane is created, and the pane is destroyed before its
// parent.
class BroadcastPane : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    host_.SetRootDir(std::string(SALLIVO_PROGRAM_DIR) + "/");
    ASSERT_TRUE(module_.Loaded());
    ASSERT_TRUE(room_.CreateEx(0, nullptr, "room", WS_POPUP | WS_VISIBLE, CRect(0, 0, 420, 240), nullptr, 0));
    room_.ShowWindow(SW_SHOW);
    ASSERT_TRUE(pane_.Create(&room_));
    // The link test relies on this number as the room the user is already in.
    pane_.m_dwRoomId = 3001;
    pane_.MoveWindow(0, 0, 420, 240);
    pane_.ShowWindow(SW_SHOW);
    // The page loads in the background; the tests add blocks and query the document, so they must
    // not start before it is ready.
    ASSERT_TRUE(WaitFor([&] { return pane_.m_view.m_bDocumentReady != 0; }, kLoadMs));
  }
  void TearDown() override {
    pane_.DestroyWindow();
    room_.DestroyWindow();
  }
  // Heights are in twentieths of a point, so the default of 240 is 12 points.
  void Add(const char* text, DWORD uin = 500, const char* nick = "Bob", COLORREF colour = RGB(0, 128, 0),
           long twips = 240) {
    IMPTPChat::BroadcastRecord r;
    r.uin = uin;
    r.nickname = nick;
    r.colour = colour;
    r.height = twips;
    pane_.AddBroadcast(text, r);
  }
  std::string Text() { return S(pane_.m_view.GetBlocksText()); }
  CHtmlDocument* Doc() { return pane_.m_view.GetHtmlDocument(); }

  QTemporaryDir dir_;
  chatviews_test::ViewsHost host_;
  chatviews_test::PluginModule module_{801};
  CWnd room_;
  IMPTPChat::CSystemBroadDlg pane_;
};

TEST_F(BroadcastPane, BlocksShowSenderTextSizeAndColour) {
  Add("你好[ROOM ID=567 TYPE=2]快来", 500, "<b>Bob</b>", RGB(0x12, 0x34, 0x56), 9 * 20);
  const std::string text = Text();
  EXPECT_NE(text.find("<b>Bob</b>(500)"), std::string::npos) << text;
  EXPECT_NE(text.find("你好进入该房间快来"), std::string::npos) << text;
  EXPECT_EQ(Eval(Doc(), "document.querySelectorAll('#BROADMSG_CHAT a').length"), "1");
  // The nickname contained markup; it shows as typed, and no b element came from it.
  EXPECT_EQ(Eval(Doc(), "document.querySelectorAll('#BROADMSG_CHAT b').length"), "0");
  EXPECT_EQ(Eval(Doc(), "document.querySelector('#BROADMSG_CHAT a').getAttribute('href')"),
            "roomurl://cmd=enterroom&roomid=567&type=2");
  const std::string html = S(pane_.m_view.GetBlocksHtml());
  EXPECT_NE(html.find("font:10pt"), std::string::npos) << html;  // nine points shown at ten
  // The colour value keeps red in its low byte, so its channels must be turned round to give the
  // page's red-first #123456.
  EXPECT_NE(html.find("color:#123456"), std::string::npos) << html;
  EXPECT_NE(html.find("gloab_msg.bmp"), std::string::npos) << html;
  // Sizes are also limited from above: 600 twips would be 30 points and comes out as 24.
  EXPECT_NE(S(pane_.m_view.FormatBroadcast(1, "a", 0, 30 * 20, "x")).find("font:24pt"), std::string::npos);

  // Over 200 bytes: an empty block that still counts.
  const int before = pane_.m_view.m_nBlockCount;
  Add(std::string(201, 'x').c_str());
  EXPECT_EQ(pane_.m_view.m_nBlockCount, before + 1);
  EXPECT_EQ(Text().find("xxxx"), std::string::npos);
  // Exactly 200 bytes is still shown, so the limit includes 200.
  Add(std::string(200, 'y').c_str());
  EXPECT_NE(Text().find(std::string(200, 'y')), std::string::npos);

  QDir().mkpath(QString::fromUtf8(SALLIVO_ARTEFACTS));
  Add("红色的广播", 600, "Red", RGB(255, 0, 0), 14 * 20);
  // An image has a natural width only once it has loaded, so this waits for the file itself and
  // not just for its tag.
  EXPECT_TRUE(WaitFor([&] { return Eval(Doc(), "document.querySelector('#BROADMSG_CHAT img').naturalWidth") == "16"; },
                      10000));  // the badge
  QImage shot;
  WaitFor(
      [&] {
        // The page paints some time after the block is added, so the pane is rendered again until
        // a pure red pixel from the broadcast appears. The mask leaves out alpha.
        shot = plat::ui::RenderToImage(&pane_);
        for (int y = 0; y < shot.height(); ++y)
          for (int x = 0; x < shot.width(); ++x)
            if ((shot.pixel(x, y) & 0xFFFFFF) == 0xFF0000) return true;
        return false;
      },
      10000);
  ASSERT_FALSE(shot.isNull());
  shot.save(QString::fromStdString(chatviews_test::ArtefactPath("broadcast_pane.png")));
}

TEST_F(BroadcastPane, RebuildsEveryTenAfterAClear) {
  // Starts the block count from nothing, so that the tenth broadcast below is the one that
  // triggers the rebuild.
  pane_.m_view.SendMessage(IMPTPChat::WM_CHATLOG_CLEAR, 0, 0);
  // The characters on both sides of the number keep 1 from being found inside 11.
  auto shown = [&](int n) { return Text().find("第" + std::to_string(n) + "条;") != std::string::npos; };
  for (int n = 1; n <= 9; ++n) Add(("第" + std::to_string(n) + "条;").c_str());
  for (int n = 1; n <= 9; ++n) EXPECT_TRUE(shown(n)) << n;
  Add("第10条;");
  // The tenth block rebuilds the page and sets the count back to 0, but the ten latest broadcasts
  // are written again, so nothing disappears yet.
  EXPECT_EQ(pane_.m_view.m_nBlockCount, 0);
  for (int n = 1; n <= 10; ++n) EXPECT_TRUE(shown(n)) << n;
  EXPECT_EQ(Eval(Doc(), "document.querySelectorAll('#BROADMSG_CHAT img').length"), "10");
  for (int n = 11; n <= 19; ++n) Add(("第" + std::to_string(n) + "条;").c_str());
  // Between rebuilds blocks are only appended, so up to 19 can be on the page.
  for (int n = 1; n <= 19; ++n) EXPECT_TRUE(shown(n)) << n;
  Add("第20条;");
  // The twentieth triggers the next rebuild, which keeps 11 to 20 and drops the older ten.
  for (int n = 1; n <= 20; ++n) EXPECT_EQ(shown(n), n >= 11) << n;
  EXPECT_EQ(Eval(Doc(), "document.querySelectorAll('#BROADMSG_CHAT img').length"), "10");

  // "清空" chosen from the view's right-click menu.
  chatviews_test::Prompts prompts;
  // Set before the click, because the menu takes its answer from here when it opens.
  prompts.menuAnswers = {32793};
  ASSERT_EQ("", plat::ui::UserClick(&pane_.m_view, 200, 120, true));
  ASSERT_EQ(prompts.menus.size(), 1u);
  EXPECT_TRUE(WaitFor([&] { return Text().empty(); }, 5000)) << Text();
  EXPECT_EQ(pane_.m_view.m_nBlockCount, 0);
}

TEST_F(BroadcastPane, RoomLinksEnterOtherRoomsThroughTheHost) {
  struct Case {
    const char* url;
    std::vector<std::pair<DWORD, int>> entered;
  } cases[] = {
      {"roomurl://cmd=enterroom&roomid=3001&type=2", {}},  // the pane's own room
      {"roomurl://cmd=enterroom&roomid=567&type=2", {{567, 2}}},
      {"roomurl://cmd=EnterRoom&roomid=568", {{568, -1}}},
      {"roomurl://cmd=leave&roomid=569&type=1", {}},
      {"roomurl://cmd=enterroom&roomid=x&type=1", {}},  // room 0
  };
  // The command name matches in either case, and a missing type reaches the host as -1. The pane's
  // own room, another command and a room number that reads as 0 enter nothing.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.url);
    host_.entered.clear();
    pane_.m_view.HandleRoomUrl(c.url);
    // The request may reach the host after the call returns. Where none is expected, a short 100
    // ms wait gives a wrong one time to show up.
    testing_support::WaitFor([&] { return !host_.entered.empty(); }, c.entered.empty() ? 100 : 5000);
    EXPECT_EQ(host_.entered, c.entered);
  }
  // A person's click on a link of the page.
  host_.entered.clear();
  Add("[ROOM ID=567 TYPE=2]");
  // Asks the page for the middle of the link as "x,y". Those page coordinates are then used
  // directly as the click's position in the view.
  const std::string at = Eval(Doc(), "(r => [Math.round(r.left + r.width / 2), Math.round(r.top + r.height / 2)].join())"
                                     "(document.querySelector('#BROADMSG_CHAT a').getBoundingClientRect())");
  const size_t comma = at.find(',');
  ASSERT_NE(comma, std::string::npos) << at;
  ASSERT_EQ("", plat::ui::UserClick(&pane_.m_view, std::stoi(at.substr(0, comma)), std::stoi(at.substr(comma + 1))));
  EXPECT_TRUE(WaitFor([&] { return !host_.entered.empty(); }, 10000));
  EXPECT_EQ(host_.entered, (std::vector<std::pair<DWORD, int>>{{567, 2}}));
  // The click must be handled by the view and not followed by the engine, which would have
  // replaced the page and its block container.
  EXPECT_FALSE(Doc()->FindElement("DIV", "BROADMSG_CHAT").IsNull());  // the page stays
}

TEST_F(BroadcastPane, RightClickOffersCopyAndClearOnly) {
  chatviews_test::Prompts prompts;
  Add("第1条;");
  // A right click into the page: one menu for the click.
  ASSERT_EQ("", plat::ui::UserClick(&pane_.m_view, 200, 120, true));
  ASSERT_EQ(prompts.menus.size(), 1u);
  std::vector<UINT> ids;
  for (const auto& item : prompts.menus[0].items) ids.push_back(item.first);
  // Compares the whole list, so an extra entry or a changed order fails too. 32793 is the clear
  // command chosen in the rebuild test.
  EXPECT_EQ(ids, (std::vector<UINT>{32795, 32793}));
}

}  // namespace
