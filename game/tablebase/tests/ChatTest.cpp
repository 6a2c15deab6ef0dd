// The table window's chat as the players see and use it: lines that arrive
// through the desk, with their prefixes, colours and face pictures, present
// notices and welcomes, server text, links, and the chat input typed into,
// clicked and answered with quick phrases and faces.
#include <QImage>
#include <QTextDocument>
#include <QTextEdit>

#include "game/tablebase/ChatOutputDlg.h"
#include "game/tablebase/tests/GameWindowFixture.h"
#include "include/tavolex/HelperMisc.h"
#include "include/tavolex/ImageDataObject.h"
#include "platform/ui/Shell.h"

using tablekit_test::GameWindowTest;
using tablekit_test::Le;
using tablekit_test::Msg;
using tablekit_test::Player;
using testing_support::WaitFor;
namespace fs = std::filesystem;

namespace {

// The colours are the ones the pane is expected to use: red for the prefixes of system and game
// lines, magenta for broadcast text and welcome names, green for the names inside present notices,
// and white for what is said.
constexpr COLORREF kRed = RGB(255, 0, 0);
constexpr COLORREF kName = RGB(128, 128, 255);
constexpr COLORREF kMagenta = RGB(255, 0, 255);
constexpr COLORREF kGreen = RGB(0, 128, 0);
constexpr COLORREF kWhite = RGB(255, 255, 255);
// An RGB() value fills only the low three bytes, so this one, with its top byte set, can't equal a
// real text colour.
constexpr COLORREF kNoColour = 0xFFFFFFFF;

// A stretch of the chat pane: text of one colour, a line break (colour
// kNoColour) or a picture (the bytes of its file).
struct Stretch {
  std::string text;
  // Picture stretches keep this default too, so a colour of kNoColour marks a line break only when
  // `picture` is false as well.
  COLORREF colour = kNoColour;
  bool picture = false;
  QImage frame;
};

// Both sides of a picture comparison are converted to the same pixel format, because QImage's ==
// treats images of different formats as different. A file that can't be read gives a null image,
// which Picture() reports.
QImage FirstFrame(const std::string& path) {
  return QImage(QString::fromStdString(path)).convertToFormat(QImage::Format_ARGB32);
}

// Reads the pane back as a list of stretches and compares it with a list built by Text(), Break()
// and Picture(). A test notes Length(), feeds one message, and then checks only what was added
// from that position on.
class ChatTest : public GameWindowTest {
 protected:
  void SetUp() override {
    // The base set-up comes first, because the link goes into the lobby folder under root_.
    // create_symlink throws if that folder is absent or the link already exists, so a repeated
    // SetUp() needs a TearDown() before it.
    GameWindowTest::SetUp();
    // The lobby's welcome pictures, as the game's working folder has them.
    fs::create_symlink(fs::path(TABLEKIT_PROGRAM_FOLDER) / "Lobby" / "Skins", root_ / "lobby" / "Skins");
  }

  // Four chairs: the own player (100) in chair 1, Bob (200) in chair 2, Cat
  // (300) in chair 3 and Dan (400) watching chair 2.
  deskhost::DeskDescription FourPlayers() {
    deskhost::DeskDescription d = Desk();
    d.chairs[3].seated = Player(300, "Cat", 11, 1);
    d.chairs[2].watchers.push_back(Player(400, "Dan", 10, 0));
    return d;
  }

  CChatOutputDlg* Pane() { return window_->GetChatOutput(); }
  CRichEditCtrl& Talk() { return Pane()->m_richTalk; }

  // The pane's content from position `from` on, as runs.
  std::vector<Stretch> Stretches(long from = 0) {
    // One index serves as offset in the window text, as selection position and as a picture's cp.
    // The three agree only while the control counts a two-byte character as two positions and a
    // picture as one.
    CRichEditCtrl& re = Talk();
    CString all;
    re.GetWindowText(all);
    const std::string text = static_cast<std::string>(all);
    // Holds the pictures of the whole pane, including those before `from`; the walk below simply
    // never asks for the earlier ones.
    std::map<long, QImage> pictures;
    IRichEditOle* ole = re.GetIRichEditOle();
    for (LONG i = 0; ole && i < ole->GetObjectCount(); ++i) {
      REOBJECT reo;
      if (ole->GetObject(i, &reo, REO_GETOBJ_POLEOBJ) != S_OK) continue;
      // An object that comes without a pointer still gets an entry, with a null image. It is then
      // read as a picture stretch that can't match a real file's frame, instead of being taken for
      // text.
      pictures[reo.cp] = reo.poleobj ? reo.poleobj->GetFrame(0).convertToFormat(QImage::Format_ARGB32) : QImage();
      // GetObject hands over a counted reference, which has to be given back for each object.
      if (reo.poleobj) reo.poleobj->Release();
    }
    std::vector<Stretch> runs;
    long p = from;
    while (p < static_cast<long>(text.size())) {
      // Pictures are looked up before the text, since the byte at a picture's position would
      // otherwise be read as a character of its own.
      if (pictures.count(p)) {
        Stretch r;
        r.picture = true;
        r.frame = pictures[p];
        runs.push_back(r);
        ++p;
        continue;
      }
      if (text[p] == '\r' || text[p] == '\n') {
        // Successive line-end bytes gather in one stretch, so "\r\n" is a single break and an
        // empty line after it only makes that break longer. The picture test is needed because a
        // picture stretch also has the colour kNoColour.
        if (runs.empty() || runs.back().colour != kNoColour || runs.back().picture) runs.push_back(Stretch{});
        runs.back().text += text[p];
        ++p;
        continue;
      }
      // A byte from 0x81 up leads a two-byte character, and both bytes are selected together so
      // that its trail byte is never examined alone. For "a好b" the steps are 1, 2 and 1. A lead
      // byte at the very end of the text counts as one.
      const long n = static_cast<unsigned char>(text[p]) >= 0x81 && p + 1 < static_cast<long>(text.size()) ? 2 : 1;
      re.SetSel(p, p + n);
      CHARFORMAT2 cf;
      re.GetSelectionCharFormat(cf);
      // A preceding line break has kNoColour, which differs from the colour just read, so text
      // after a break starts a new stretch without a test of its own.
      if (runs.empty() || runs.back().picture || runs.back().colour != cf.crTextColor) {
        Stretch r;
        r.colour = cf.crTextColor;
        runs.push_back(r);
      }
      runs.back().text += text.substr(p, n);
      p += n;
    }
    // The loop has moved the selection along the text; this drops it, so that nothing stays
    // selected for the steps that follow.
    re.SetSel(-1, -1);
    return runs;
  }

  // Taken before a message is fed, the length is the position where that message's output will
  // begin, ready to be passed to Stretches().
  long Length() { return Talk().GetTextLength(); }

  // Used in failure messages. The digits come in COLORREF order, blue first, so kRed prints as
  // 0000FF and not as FF0000. Masking to 24 bits keeps the number at six digits, which fits the
  // buffer.
  static std::string Describe(const std::vector<Stretch>& runs) {
    std::string s;
    for (const Stretch& r : runs) {
      char c[16];
      std::snprintf(c, sizeof c, "%06X", static_cast<unsigned>(r.colour & 0xFFFFFF));
      s += r.picture ? std::string("[picture]") : "[" + r.text + "|" + (r.colour == kNoColour ? "-" : c) + "]";
    }
    return s;
  }

  static Stretch Text(const std::string& text, COLORREF colour) {
    Stretch r;
    r.text = text;
    r.colour = colour;
    return r;
  }
  // The colour stays at kNoColour, and ExpectStretches() then compares only the text of the break.
  static Stretch Break(const std::string& text = "\r\n") {
    Stretch r;
    r.text = text;
    return r;
  }
  static Stretch Picture(const std::string& path) {
    Stretch r;
    r.picture = true;
    r.frame = FirstFrame(path);
    // Two null images compare equal, so a wrong path here could match a picture the pane failed to
    // load. The check makes such a path fail the test.
    EXPECT_FALSE(r.frame.isNull()) << path;
    return r;
  }

  // The ASSERT in here leaves only this helper. The calling test goes on, with the failure
  // recorded.
  void ExpectStretches(const std::vector<Stretch>& got, const std::vector<Stretch>& given, const std::string& what) {
    // Neighbouring texts of one colour read as one.
    std::vector<Stretch> want;
    for (const Stretch& p : given) {
      // Stretches() can't see where one insertion ended and the next of the same colour began, so
      // the expected list is joined in the same way: " 说：" and "50%", both white, become " 说：50%".
      // Breaks are not joined here, so two in a row must be given as one Break() with the longer
      // text.
      if (!want.empty() && !p.picture && !want.back().picture && p.colour != kNoColour &&
          want.back().colour == p.colour) {
        want.back().text += p.text;
        continue;
      }
      want.push_back(p);
    }
    // The sizes must match before the loop, which indexes both lists by the same number.
    ASSERT_EQ(got.size(), want.size()) << what << ": " << Describe(got);
    for (size_t i = 0; i < want.size(); ++i) {
      EXPECT_EQ(got[i].picture, want[i].picture) << what << " run " << i << ": " << Describe(got);
      if (want[i].picture) {
        EXPECT_TRUE(got[i].frame == want[i].frame) << what << " picture " << i;
        continue;
      }
      EXPECT_EQ(got[i].text, want[i].text) << what << " run " << i;
      if (want[i].colour != kNoColour) {
        EXPECT_EQ(got[i].colour, want[i].colour) << what << " run " << i;
      }
    }
  }

  // Runs the event loop for a moment so that messages already posted are handled. Call it before
  // checking that something did not happen, since there is no event to wait for then.
  void Drain() { QTest::qWait(1); }
};

// ---- received lines ----

TEST_F(ChatTest, ReceivedLinesShowFacePicturesOnlyForDecimalCodes) {
  Open(Desk());
  const std::string face1 = "Share/image/Face/1.gif", face2 = "Share/image/Face/2.gif", face3 = "Share/image/Face/3.gif";
  // The first two cases tie the codes 28210, 28211 and 28212 to the pictures 1.gif, 2.gif and
  // 3.gif. The next three must stay text: a code without its closing //fd, one that holds a path,
  // and numbers with a sign. "50%" shows that a received line is not used as a format string.
  struct Case {
    std::string said;
    std::vector<Stretch> shown;  // after the name and " 说："
  } cases[] = {
      {"//fs28210//fd", {Picture(face1), Break("\r\n")}},
      {"a//fs28211//fdbc//fs28212//fd", {Text("a", kWhite), Picture(face2), Text("bc", kWhite), Picture(face3),
                                          Break("\r\n")}},
      {"//fs12 hi", {Text("//fs12 hi", kWhite), Break("\r\n")}},
      {"//fs../x//fd", {Text("//fs../x//fd", kWhite), Break("\r\n")}},
      {"//fs-1//fd//fs+2//fd", {Text("//fs-1//fd//fs+2//fd", kWhite), Break("\r\n")}},
      {"50%", {Text("50%", kWhite), Break("\r\n")}},
  };
  for (const Case& c : cases) {
    const long from = Length();
    // The count is read before the message goes in, so the wait below asks for exactly one more
    // notice for each line.
    const int posted = window_->notices[WM_GAME_CHATMSG_ADDED];
    // The body is the speaker's id in four bytes, 200 for Bob, followed directly by the text. The
    // name shown comes from the desk's players, not from the message.
    desk_->Feed(Msg(0x3111, Le(200, 4) + c.said));
    std::vector<Stretch> want = {Text("Bob", kName), Text(" 说：", kWhite)};
    want.insert(want.end(), c.shown.begin(), c.shown.end());
    ExpectStretches(Stretches(from), want, c.said);
    ASSERT_TRUE(WaitFor([&] { return window_->notices[WM_GAME_CHATMSG_ADDED] == posted + 1; })) << c.said;
  }
  EXPECT_TRUE(Pane()->IsWindowVisible());
  // Only the codes made pictures: three in all.
  EXPECT_EQ(Talk().GetIRichEditOle()->GetObjectCount(), 3);
}

TEST_F(ChatTest, SystemAndGameLinesHaveRedPrefixesAndServerTextKeepsOnlyText) {
  Open(Desk());
  desk_->Feed(Msg(0x3127, "服务器将在5分钟后维护"));
  ExpectStretches(Stretches(), {Text("系统消息：", kRed), Text("服务器将在5分钟后维护", kWhite), Break()}, "system");
  long from = Length();
  // Here the caller formats the text and supplies the line end, and "\n" reads back from the pane
  // as "\r\n". The server's text above came without a line end, yet its line is closed with a
  // break as well.
  window_->InsertGameMessage(" %s 进来了。\n", "Cat");
  ExpectStretches(Stretches(from), {Text("游戏提示：", kRed), Text(" Cat 进来了。", kWhite), Break()}, "game");
  ASSERT_TRUE(WaitFor([&] {
    return window_->notices[WM_GAME_SYSMSG_ADDED] == 1 && window_->notices[WM_GAME_GAMEMSG_ADDED] == 1;
  }));

  // Server text in RTF: its text and colour come through, its objects and
  // pictures do not.
  from = Length();
  const std::string rtf =
      "{\\rtf1\\ansi\\ansicpg936{\\colortbl ;\\red0\\green255\\blue0;}\\cf1 green "
      "{\\object\\objemb{\\*\\objdata 0102}}{\\pict\\pngblip 89504e47}text\\par}";
  desk_->Feed(Msg(0x3127, rtf));
  const std::vector<Stretch> runs = Stretches(from);
  // The text is joined across stretches, so "green text" is found only if the object and the
  // picture between the two words left nothing behind.
  std::string text;
  for (const Stretch& r : runs) {
    EXPECT_FALSE(r.picture);
    text += r.text;
  }
  EXPECT_NE(text.find("green text"), std::string::npos) << Describe(runs);
  EXPECT_EQ(Talk().GetIRichEditOle()->GetObjectCount(), 0);
  ASSERT_FALSE(runs.empty());
  // The very first stretch is already green, so no red system prefix stands before server text in
  // RTF.
  EXPECT_EQ(runs[0].colour, RGB(0, 255, 0));
  // What the pane holds streams out again with the framework's helper.
  std::string out;
  EXPECT_GT(CHelperMisc::StreamRichEditBufferOut(&Talk(), &out, SF_TEXT), 0);
  EXPECT_NE(out.find("green text"), std::string::npos);
}

TEST_F(ChatTest, BigSpeakerLinesAreTaggedAndTellNobody) {
  Open(Desk());
  // An ordinary chat line brings a hidden pane back, so the pane is hidden first to show that a
  // big speaker line leaves it as it was.
  Pane()->ShowWindow(SW_HIDE);
  // The speaker's id 500 is followed by the length of the name, 3, and a zero field, two bytes
  // each. Name and text then follow without a separator, and only the length tells where "Eve"
  // ends.
  desk_->Feed(Msg(0x3137, Le(500, 4) + Le(3, 2) + Le(0, 2) + "Eve" + "大家好//fs28210//fd"));
  ExpectStretches(Stretches(), {Text("【大喇叭】", kMagenta), Text("Eve", kName), Text(" 说：大家好", kWhite),
                          Picture("Share/image/Face/1.gif"), Break()},
               "big speaker");
  // Not shown, nothing posted.
  EXPECT_FALSE(Pane()->IsWindowVisible());
  // Other tests have to wait for notices to arrive, so a late one gets its chance here before the
  // list is declared empty.
  Drain();
  EXPECT_TRUE(window_->notices.empty());
}

TEST_F(ChatTest, CutsFormattedLinesAt8190BytesOnAWholeCharacter) {
  Open(Desk());
  // 8189 bytes of "x" and a two-byte character: the character does not fit.
  const std::string line = std::string(8189, 'x') + "好" + "tail";
  window_->InsertSysMessage("%s", line.c_str());
  CString all;
  Talk().GetWindowText(all);
  const std::string text = static_cast<std::string>(all);
  EXPECT_EQ(text, "系统消息：" + std::string(8189, 'x'));
}

TEST_F(ChatTest, OnlyWebLinksOfTheChatAreOpened) {
  // Records the requests to open something, so that the test can count them and compare the
  // address.
  plat::ui::RecordingShell shell;
  Open(Desk());
  struct Case {
    const char* address;
    bool opened;
  } cases[] = {{"http://127.0.0.1/page", true}, {"https://127.0.0.1/s", true}, {"file:///etc/passwd", false},
               {"ftp://127.0.0.1/x", false}, {"mailto:a@127.0.0.1", false}};
  for (const Case& c : cases) {
    // The pane is emptied for each address, so that the search below finds the line just inserted.
    Talk().SetWindowText("");
    const size_t before = shell.Requests().size();
    window_->SetAutoUrlDetect(TRUE);
    window_->InsertSysMessage("看 %s 吧\n", c.address);
    QTextEdit* te = Talk().TextEdit();
    const QTextCursor found = te->document()->find(QString::fromUtf8(c.address));
    ASSERT_FALSE(found.isNull()) << c.address;
    QTextCursor mid(te->document());
    // The click goes to the middle of the address, well inside the link, and not to an edge where
    // the neighbouring text begins.
    mid.setPosition((found.selectionStart() + found.selectionEnd()) / 2);
    // cursorRect() answers in the viewport's coordinates, while the click is given in those of the
    // control, hence the mapping.
    const QPoint at = te->viewport()->mapTo(te, te->cursorRect(mid).center());
    ASSERT_EQ(plat::ui::UserClick(&Talk(), at.x(), at.y()), "") << c.address;
    // For the refused addresses nothing will arrive to wait for, so the click is given time to
    // take effect before the requests are counted.
    Drain();
    if (c.opened) {
      ASSERT_EQ(shell.Requests().size(), before + 1) << c.address;
      EXPECT_EQ(std::string(shell.Requests().back().file), c.address);
    } else {
      EXPECT_EQ(shell.Requests().size(), before) << c.address;
    }
    window_->SetAutoUrlDetect(FALSE);
  }
  // The scheme is matched without regard to case, and the name alone is not enough:
  // "http:relative" has no "//" and is refused.
  EXPECT_TRUE(tablekit::IsWebAddress("HTTP://127.0.0.1/"));
  EXPECT_FALSE(tablekit::IsWebAddress("http:relative"));
  EXPECT_FALSE(tablekit::IsWebAddress("javascript:alert(1)"));
}

// ---- present notices ----

TEST_F(ChatTest, RoseTemplatesSplitAtLettersAndEggsShameTheReceiver) {
  // The template is GBK, as the lobby's file has it; "丄" has the trail byte
  // of the letter A and is not cut.
  std::ofstream(root_ / "lobby" / "chat.ini") << "[rose_chat]\r\n9=祝A和B幸福\r\n11=丄A\r\n";
  // chat.ini is written before the table opens, so the templates are in place whenever they are
  // read.
  Open(Desk());
  // After the ids of giver and receiver come the kind, the count and the length of the first name.
  // The names are joined without a separator, and the 3 splits "AnnBob" into Ann and Bob.
  auto notice = [&](uint32_t kind, uint32_t count) {
    const std::string names = std::string("Ann") + "Bob";
    desk_->Feed(Msg(0x3141, Le(100, 4) + Le(200, 4) + Le(kind, 4) + Le(count, 4) + Le(3, 4) + Le(0, 4) + names));
  };
  long from = Length();
  // The count is also the key into [rose_chat]. 9 finds 祝A和B幸福, where A becomes the giver and B
  // the receiver, each in green with a space on both sides. 11 finds the second template, and 3
  // has no entry and gets the built-in sentence, which names the count.
  notice(4, 9);
  ExpectStretches(Stretches(from),
             {Text("【系统广播】：祝", kMagenta), Text(" Ann ", kGreen), Text("和", kMagenta), Text(" Bob ", kGreen),
              Text("幸福", kMagenta), Break()},
             "template");
  from = Length();
  notice(4, 11);
  ExpectStretches(Stretches(from), {Text("【系统广播】：丄", kMagenta), Text(" Ann ", kGreen), Break()}, "trail byte");
  from = Length();
  notice(4, 3);
  ExpectStretches(Stretches(from),
             {Text("【系统广播】：", kMagenta), Text(" Ann ", kGreen), Text("深情款款地为", kMagenta),
              Text(" Bob ", kGreen), Text("送上了3朵玫瑰花，好羡慕哦~~", kMagenta), Break()},
             "default");
  from = Length();
  // For eggs the order of the names turns round: the receiver comes first and the giver second.
  notice(5, 3);
  ExpectStretches(Stretches(from),
             {Text("【系统广播】：", kMagenta), Text(" Bob ", kGreen), Text("不幸被", kMagenta), Text(" Ann ", kGreen),
              Text("的 3 个臭鸡蛋击中，糗死了！", kMagenta), Break()},
             "eggs");
  // Another kind writes nothing but still tells the module.
  from = Length();
  notice(6, 3);
  EXPECT_EQ(Length(), from);
  // Five calls make five notices: three for roses, one for eggs and one for kind 6, which wrote no
  // text.
  ASSERT_TRUE(WaitFor([&] { return window_->notices[WM_GAME_SYSMSG_ADDED] == 5; }));
  // Reaching five does not rule out a sixth still on its way, so the count is checked again after
  // the queue has run.
  Drain();
  EXPECT_EQ(window_->notices[WM_GAME_SYSMSG_ADDED], 5);
}

// ---- welcomes ----

TEST_F(ChatTest, WelcomesShowTheLobbysPictures) {
  Open(Desk());
  const std::string gif = "lobby/Skins/Skin2/Gif/";
  // Builds a record of fixed-width fields filled up with zero bytes: 12 for the name, 40 for the
  // city and 30 for the zone. "Eve" takes 3 + 9, and "北京", two bytes a character, takes 4 + 36. A
  // change to a text needs its filling changed too, or the fields behind it shift.
  auto rank = [&](uint32_t kind, uint32_t place, uint8_t game, uint8_t pictureSwitch) {
    std::string r = Le(500, 4) + Le(pictureSwitch, 1) + Le(game, 1);
    r += std::string("Eve") + std::string(9, '\0');
    r += std::string("北京") + std::string(36, '\0');
    r += std::string("一区") + std::string(26, '\0');
    r += Le(kind, 4) + Le(place, 4);
    desk_->Feed(Msg(0x312C, r));
  };
  // Kind 3: nothing at all, not even a line break, and nothing posted.
  rank(3, 1, 7, 0);
  EXPECT_EQ(Length(), 0);
  // Kind 1, second place, same game.
  rank(1, 2, 7, 0);
  ExpectStretches(Stretches(), {Picture(gif + "63.gif"), Text("Eve(500)", kMagenta), Picture(gif + "71.gif"),
                      Picture(gif + "56.gif"), Break()},
             "rank 1");
  // Kind 2 from another game: its place is shown.
  long from = Length();
  // The game byte is 9 here and 7 in the call before. That difference brings in the zone and city
  // after the last picture.
  rank(2, 1, 9, 1);
  ExpectStretches(Stretches(from), {Picture(gif + "60.gif"), Picture(gif + "67.gif"), Text("Eve(500)", kMagenta),
                          Picture(gif + "59.gif"), Text("一区(北京)", kMagenta), Break()},
             "rank 2");
  // Each picture told the module once: 3 + 3.
  ASSERT_TRUE(WaitFor([&] { return window_->notices[WM_GAME_SYSMSG_ADDED] == 6; }));

  // A shorter record: the kind in one byte, the id in four and the name in a field of 12.
  auto vip = [&](uint8_t kind) {
    desk_->Feed(Msg(0x6518, Le(kind, 1) + Le(600, 4) + std::string("Vic") + std::string(9, '\0')));
  };
  from = Length();
  vip(40);
  ExpectStretches(Stretches(from), {Picture(gif + "60.gif"), Text("Vic(600)", kMagenta), Picture(gif + "54.gif"), Break()},
             "vip 40");
  from = Length();
  // Kind 22 puts one more picture before the name and turns the name orange; kind 40 has neither.
  vip(22);
  ExpectStretches(Stretches(from), {Picture(gif + "60.gif"), Picture(gif + "52.gif"), Text("Vic(600)", RGB(255, 150, 0)),
                          Picture(gif + "54.gif"), Break()},
             "vip 22");
  // The welcome names are in the big font.
  Talk().SetSel(from + 2, from + 3);
  CHARFORMAT2 cf;
  Talk().GetSelectionCharFormat(cf);
  EXPECT_STREQ(cf.szFaceName, "华文彩云");
  // The height is in twips, twentieths of a point, so 300 means 15 points.
  EXPECT_EQ(cf.yHeight, 300);
}

// ---- the chat input ----

class ChatInputTest : public ChatTest {
 protected:
  // The old content is removed first, because a refused line stays in the input and the new one
  // would be added to it. UserKey() reads names in braces as keys, so a line with braces would not
  // be typed as written.
  void Type(const std::string& line) {
    ASSERT_EQ(plat::ui::UserFocus(window_, IDC_GAME_CHAT_INPUT), "");
    ASSERT_EQ(plat::ui::UserKey(window_, "{Ctrl+A}{Backspace}"), "");
    if (!line.empty()) {
      ASSERT_EQ(plat::ui::UserKey(window_, line.c_str()), "");
    }
  }
  // Types the line and presses Enter.
  void Say(const std::string& line) {
    Type(line);
    ASSERT_EQ(plat::ui::UserKey(window_, "{Return}"), "");
  }
  // Each entry is a whole packet with its four-byte header in front, so tests compare from
  // substr(4) on when only the text matters.
  std::vector<std::string> Chats() const { return desk_->SentWith(0x2111); }
  std::string Input() {
    CString s;
    window_->m_editChatInput.GetWindowText(s);
    return static_cast<std::string>(s);
  }
};

TEST_F(ChatInputTest, PercentLineIsSentAsTypedAndARepeatIsRefused) {
  // With the clock in the test's hands, the interval between two lines passes only when the test
  // advances it.
  plat::ScopedTestClock clock(1000000);
  Open(Desk());
  Say("50%");
  // The header holds the whole length, 4 + 3 = 7, and the code 0x2111, low byte first. The literal
  // is split because the "5" would otherwise be read as part of the hex escape before it, and the
  // length is given because the header contains a zero byte.
  ASSERT_EQ(Chats(), std::vector<std::string>{std::string("\x07\x00\x11\x21" "50%", 7)});
  ExpectStretches(Stretches(), {Text("Me", kName), Text(" 说：", kWhite), Text("50%", kWhite), Break()}, "echo");
  EXPECT_EQ(Input(), "");
  // The last line is kept with its percent sign doubled, although it was sent with a single one.
  // The repeat check below must still recognise "50%".
  EXPECT_EQ(std::string(window_->m_strLastChat), "50%%");

  // The full interval passes, so it is the repeat check and not the interval that refuses the
  // second line.
  plat::TestClock::Advance(1500);
  const long from = Length();
  Say("50%");
  EXPECT_EQ(Chats().size(), 1u);
  ExpectStretches(Stretches(from), {Text("系统消息：", kRed), Text("请勿发送重复的聊天内容！", kWhite), Break()}, "repeat");
  // A refused line stays in the input, while a sent one is cleared from it.
  EXPECT_EQ(Input(), "50%");
}

TEST_F(ChatInputTest, PartsAndSupersetsOfTheLastLineAreRepeats) {
  plat::ScopedTestClock clock(1000000);
  Open(Desk());
  // "hello" is contained in the last line sent, and "hello world!" contains that line, so both are
  // refused. "help" shares only its first three letters with it and goes out.
  struct Step {
    const char* line;
    bool sent;
  } steps[] = {{"hello world", true}, {"hello", false}, {"hello world!", false}, {"help", true}};
  size_t sent = 0;
  for (const Step& s : steps) {
    plat::TestClock::Advance(1500);
    Say(s.line);
    if (s.sent) ++sent;
    ASSERT_EQ(Chats().size(), sent) << s.line;
    if (s.sent) {
      EXPECT_EQ(Chats().back().substr(4), s.line);
    }
  }
}

TEST_F(ChatInputTest, LinesCloserThanTheIntervalAreDroppedSilently) {
  plat::ScopedTestClock clock(1000000);
  Open(Desk());
  Say("one");
  // One millisecond short of the interval of 1500, so "two" is dropped without a message.
  plat::TestClock::Advance(1499);
  const long from = Length();
  Say("two");
  EXPECT_EQ(Chats().size(), 1u);
  EXPECT_EQ(Length(), from);
  EXPECT_EQ(Input(), "two");
  // The refused attempt did not move the interval's start.
  plat::TestClock::Advance(1);
  // At exactly 1500 after "one" the line goes out. Had the refused attempt restarted the interval,
  // it would be refused again. The text is still in the input, so the button sends it without
  // retyping.
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_SEND_CHAT), "");
  ASSERT_EQ(Chats().size(), 2u);
  EXPECT_EQ(Chats().back(), std::string("\x07\x00\x11\x21" "two", 7));
  // The input takes at most 130 bytes.
  plat::TestClock::Advance(1500);
  Type(std::string(140, 'z'));
  EXPECT_EQ(Input(), std::string(130, 'z'));
}

TEST_F(ChatInputTest, QuickPhrasesComeFromTheMenuBesideTheirButton) {
  plat::ScopedTestClock clock(1000000);
  Open(Desk());
  // The answer is queued before the click, because the click is what opens the menu.
  answers_.QueueMenuCommand(32785);
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_SEL_CHAT), "");
  ASSERT_EQ(answers_.Menus().size(), 1u);
  ASSERT_TRUE(WaitFor([&] { return !Chats().empty(); }));
  const plat::ui::MenuRequest menu = answers_.Menus()[0];
  // The items do not run in the order of their ids: 32787 stands before 32786.
  const std::vector<UINT> order = {32784, 32785, 32787, 32786, 32788, 32789, 32790};
  ASSERT_EQ(menu.items.size(), order.size());
  for (size_t i = 0; i < order.size(); ++i) EXPECT_EQ(menu.items[i].first, order[i]);
  CRect button;
  window_->GetDlgItem(IDC_GAME_BTN_SEL_CHAT)->GetWindowRect(&button);
  EXPECT_EQ(menu.pt.x, button.right);
  EXPECT_EQ(menu.pt.y, button.top);
  ASSERT_EQ(Chats().size(), 1u);
  EXPECT_EQ(Chats()[0].substr(4), "钱这么多，胆这么小……");

  // A second phrase within the interval is dropped.
  answers_.QueueMenuCommand(32790);
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_SEL_CHAT), "");
  Drain();
  EXPECT_EQ(Chats().size(), 1u);
}

TEST_F(ChatInputTest, FaceRightAfterALineIsSentAtOnce) {
  plat::ScopedTestClock clock(1000000);
  Open(Desk());
  // Starts the interval and sets the last line. The clock then stands still, so the face below
  // would be dropped if it had to wait like a typed line.
  Say("hi");
  ASSERT_EQ(plat::ui::UserClickItem(window_, IDC_GAME_BTN_SEL_EMOTE), "");
  CSelectEmoteDlg& picker = window_->m_SelectEmoteDlg;
  ASSERT_TRUE(picker.IsWindowVisible());
  // Above the face button, its right edge at the button's left edge.
  // Above the face button, its right edge at the button's left edge (the
  // picker's border lies around that rectangle).
  CRect button, box;
  window_->GetDlgItem(IDC_GAME_BTN_SEL_EMOTE)->GetWindowRect(&button);
  picker.GetClientRect(&box);
  picker.ClientToScreen(&box);
  EXPECT_EQ(box.right, button.left);
  EXPECT_EQ(box.bottom, button.top);
  EXPECT_EQ(box.Width(), picker.GetWidth());
  const long from = Length();
  const CPoint cell = picker.FaceRect(1).CenterPoint();
  ASSERT_EQ(plat::ui::UserClick(&picker, cell.x, cell.y), "");
  ASSERT_EQ(Chats().size(), 2u);
  // 0x11 is 17, the four bytes of header plus the 13 of the face code.
  EXPECT_EQ(Chats()[1], std::string("\x11\x00\x11\x21", 4) + "//fs28210//fd");
  ExpectStretches(Stretches(from), {Text("Me", kName), Text(" 说：", kWhite), Picture("Share/image/Face/1.gif"), Break()},
             "own face");
  // The face does not take the place of the last line, so a repeated "hi" would still be measured
  // against "hi".
  EXPECT_EQ(std::string(window_->m_strLastChat), "hi");
}

TEST_F(ChatInputTest, MissingSkinKeysHideTheirControls) {
  // A null value leaves the key out of the skin, while the background colour is given a value of
  // its own.
  Open(Desk(), Skin("bare", {{"GameChat", "BtnSendChatPos", nullptr},
                             {"GameChat", "InputBkColor", "200,0,0"},
                             {"GameChat", "BtnClose", nullptr}}));
  EXPECT_TRUE(window_->m_editChatInput.IsWindowVisible());
  EXPECT_FALSE(window_->GetDlgItem(IDC_GAME_BTN_SEND_CHAT)->IsWindowVisible());
  EXPECT_TRUE(window_->GetDlgItem(IDC_GAME_BTN_SEL_EMOTE)->IsWindowVisible());
  // The send button still exists and is merely hidden, but the pane's close button has no window
  // at all, so code that uses it has to allow for that.
  EXPECT_FALSE(Pane()->m_btnClose.GetSafeHwnd());
  // The input (600,566)-(680,586) on the skin's background colour.
  const QImage img = Render("window-bare-chat.png");
  // The rectangle lies a few pixels inside the input and has 70 x 16 = 1120 pixels. Asking for
  // more than 500 leaves room for whatever else is drawn there.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(604, 568, 70, 16), 0xFFC80000, 10), 500);
  // Closes the first table and prepares the fixture afresh, so that the second skin is tried on a
  // new window within the same test.
  TearDown();
  SetUp();
  Open(Desk(), Skin("noinput", {{"GameChat", "InputRect", nullptr}}));
  EXPECT_FALSE(window_->m_editChatInput.IsWindowVisible());
}

TEST_F(ChatInputTest, EveryControlOfTheChatAreaIsUsable) {
  Open(Desk());
  ExpectControlsUsable(window_, {IDC_GAME_BTN_SEL_CHAT, IDC_GAME_BTN_SEL_FONT, IDC_GAME_BTN_SEL_EMOTE,
                                 IDC_GAME_BTN_SEND_CHAT});
  EXPECT_FALSE(window_->GetDlgItem(IDC_GAME_BTN_SEL_FONT)->IsWindowEnabled());
  EXPECT_FALSE(window_->m_btnSelColor.IsWindowEnabled());
  EXPECT_TRUE(window_->m_editChatInput.IsWindowVisible());
  ExpectControlsUsable(Pane(), {IDC_CHAT_OUTPUT_CLOSE});
  // The pane's close button hides it and tells the module.
  ASSERT_EQ(plat::ui::UserClickItem(Pane(), IDC_CHAT_OUTPUT_CLOSE), "");
  EXPECT_FALSE(Pane()->IsWindowVisible());
  ASSERT_TRUE(WaitFor([&] { return window_->notices[WM_GAME_CHATOUT_HIDDEN] == 1; }));
  // The next chat line shows it again.
  desk_->Feed(Msg(0x3111, Le(200, 4) + "back"));
  EXPECT_TRUE(Pane()->IsWindowVisible());
}

}  // namespace
