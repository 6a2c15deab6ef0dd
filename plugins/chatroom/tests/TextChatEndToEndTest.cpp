// The text chat pane with its real logs and the room's real connection to the
// room server double on 127.0.0.1: the own text goes out as "$CHAT$" + text,
// comes back and is shown in the public log; the target menu's microphone and
// public-screen commands reach the server; a large room's pane with lines in
// both logs is drawn to a PNG.
#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <vector>

#include "include/vernizo/Vernizo.h"
#include "libs/chatroom/ChatRoomCodes.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/SSplitter.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "plugins/chatroom/tests/TestRoomWindow.h"
#include "testing/common/WaitFor.h"
#include "testing/roomclient/PrintingListener.h"
#include "testing/roomclient/RoomClient.h"
#include "testing/roomserver/RoomServerDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// Initialised for its side effect: it runs before main, so the flag is in the environment before a
// test can start the web engine. A value already set from outside is left alone.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using namespace IMPTPChat;
using chatviews_test::kLoadMs;
using chatviews_test::S;
using testing_support::WaitFor;

constexpr DWORD kMe = 801;
constexpr DWORD kRoom = 74565;

using Room = textchat_test::TestRoomWindow<>;

// Keeps the room's chat text reports as they come.
class ChatReports : public roomclient::PrintingListener {
 public:
  // The base class is given a sink that drops its printed lines; only the structured reports are
  // of interest here.
  ChatReports() : roomclient::PrintingListener([](const std::string&) {}) {}
  struct Report {
    DWORD roomId, src, dst, time, srcRoom;
    std::string message, nick;
  };
  // A null text or nick is stored as an empty string, since a std::string cannot be built from a
  // null pointer. The lock lets the report come from a thread other than the test's.
  void OnRcvChatText(DWORD roomId, BYTE, DWORD srcUser, DWORD dstUser, BYTE, DWORD time, const char* message,
                     DWORD srcRoom, const char* nick) override {
    std::lock_guard<std::mutex> lock(mu);
    reports.push_back({roomId, srcUser, dstUser, time, srcRoom, message ? message : "", nick ? nick : ""});
  }
  // Returns a copy made under the lock, so the caller can read it while further reports arrive.
  std::vector<Report> Reports() {
    std::lock_guard<std::mutex> lock(mu);
    return reports;
  }

 private:
  std::mutex mu;
  std::vector<Report> reports;
};

// Registered as the answerer for as long as the object lives. Unlike a queued answer, next is kept
// from one menu to the next, which lets the microphone test choose the same command twice.
class MenuAnswer : public plat::ui::PromptAnswerer {
 public:
  MenuAnswer() { plat::ui::SetPromptAnswerer(this); }
  ~MenuAnswer() override { plat::ui::SetPromptAnswerer(nullptr); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest&) override { return IDOK; }
  UINT AnswerPopupMenu(const plat::ui::MenuRequest&) override { return next; }
  UINT next = 0;
};

class TextChatEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    host_.SetRootDir(dir_.path().toStdString() + "/");
    IMContact me;
    me.number = kMe;
    host_.SetMyInfo(me);
    ASSERT_TRUE(module_.Loaded());
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    // Windows go first, while the connection, the server and the picture resources they may use
    // are still there; the client quits before its server stops.
    for (auto& room : rooms_) room->Close();
    rooms_.clear();
    if (client_) {
      client_->Command("quit");
      client_.reset();
    }
    // The connection manager outlives the fixture, so the listener has to be taken out before
    // reports_ is destroyed. This also runs for tests that never called Connect.
    ConnectionManager::Instance()->UnRegistListen(&reports_);
    server_.Stop();
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }
  // The room's connection, logged on to the double.
  void Connect() {
    ASSERT_TRUE(server_.Start());
    roomserver::LogonReply reply;
    reply.roomType = 1;
    reply.ownName = "self";
    server_.SetLogonReply(reply);
    roomserver::RoomScript script;
    // Makes the server send chat text back to its writer; the wire text test waits for exactly
    // this echo.
    script.echoChat = true;
    server_.SetRoomScript(script);
    roomclient::Options options;
    options.host = "127.0.0.1";
    // Readable only now that the server has started, which is why Start comes first.
    options.port = server_.Port();
    options.room = kRoom;
    options.type = 1;
    options.uin = kMe;
    options.digest = "0123456789abcdef0123456789abcdef";
    options.nick = "self";
    // The client's printed lines are collected in lines_, where Printed looks for the signs of a
    // finished logon.
    client_ = std::make_unique<roomclient::RoomClient>(
        options, [this](const std::string& l) { lines_.push_back(l); }, [](const std::string&) {});
    ASSERT_TRUE(client_->Start());
    ConnectionManager::Instance()->RegistListen(&reports_);
    // Both the connection status and the logon reply are awaited, so that a test sends nothing
    // before the room has taken the user in.
    ASSERT_TRUE(WaitFor([&] { return Printed("OnConnectionStatus status=2") && Printed("OnRcvLogonRoomReply"); },
                        10000));
  }
  // Looks for the prefix at position 0 only, so a line may carry further fields after it but
  // nothing before it.
  bool Printed(const std::string& prefix) const {
    for (const std::string& l : lines_)
      if (l.rfind(prefix, 0) == 0) return true;
    return false;
  }
  // The reference stays valid when rooms_ grows, as the vector holds pointers. The function
  // returns a value, so it uses EXPECT; the ASSERT macros need a void function.
  Room& Open(WORD type, int width, int height) {
    rooms_.push_back(std::make_unique<Room>(kRoom, type, kMe));
    Room& room = *rooms_.back();
    room.AddMember(kMe, "self");
    room.AddMember(42, "Tom");
    room.AddMember(43, "Ann");
    EXPECT_TRUE(room.Open(width, height));
    EXPECT_TRUE(WaitFor([&] { return room.pane.m_PublicLog.m_bDocumentReady != 0; }, kLoadMs));
    // Only a large room has a second log with a page to wait for; in the other type this wait
    // would run into its time limit.
    if (type == ROOM_TYPE_LARGE) {
      EXPECT_TRUE(WaitFor([&] { return room.pane.m_SecondLog.m_bDocumentReady != 0; }, kLoadMs));
    }
    return room;
  }
  void Choose(Room& room, DWORD uin) {
    // The parameter is allocated here and not deleted here, so it is left to the pane's handler.
    // The message is sent, not posted, so the choice is made when Choose returns.
    auto* param = new UserActionParam;
    param->uin = static_cast<int>(uin);
    room.pane.SendMessage(WM_CHATLOG_ACTION, 1, reinterpret_cast<LPARAM>(param));
  }

  // Declared first and so destroyed last: the folder stays until the host whose root it is has
  // gone.
  QTemporaryDir dir_;
  chatviews_test::ViewsHost host_;
  chatviews_test::PluginModule module_{kMe};
  roomserver::RoomServerDouble server_;
  std::unique_ptr<roomclient::RoomClient> client_;
  std::vector<std::string> lines_;
  ChatReports reports_;
  std::vector<std::unique_ptr<Room>> rooms_;
};

// Gives the formatted text without the "$CHAT$" in front, which the room window adds on sending.
// Receiver 0 stands for everyone.
std::string Wire(DWORD sender, DWORD receiver, const char* body) {
  ChatTextFormat f;
  f.text = body;
  f.face = "宋体";
  f.size = 9;
  f.colour = RGB(0, 0, 160);
  f.sender = sender;
  f.receiver = receiver;
  return S(FormatChatText(f));
}

TEST_F(TextChatEndToEnd, AnEchoedWireTextIsShownWithItsSendersLink) {
  Connect();
  Room& room = Open(ROOM_TYPE_TEN, 640, 320);
  const std::string wire = Wire(kMe, 0, "hello room 你好");
  // The room window's answer to the pane's text: out on the connection, and
  // the own copy shown at once.
  room.SendMessage(WM_ROOM_SENDTEXT, 0, reinterpret_cast<LPARAM>(wire.c_str()));
  // The echo comes back over the connection, so it has to be waited for; the own copy is already
  // on its way to the log by then.
  ASSERT_TRUE(WaitFor([&] { return !reports_.Reports().empty(); }, 10000));
  const ChatReports::Report echo = reports_.Reports().front();
  EXPECT_EQ(echo.roomId, kRoom);
  EXPECT_EQ(echo.src, kMe);
  // The prefix is six characters long, which is what substr(6) below takes off again.
  ASSERT_EQ(echo.message, "$CHAT$" + wire);

  // As the room window routes a received text: without "$CHAT$", named by
  // the member record.
  const std::string body = echo.message.substr(6);
  room.pane.ShowRoomText(echo.src, echo.dst, "self", body.c_str(), echo.time, echo.srcRoom);
  ASSERT_TRUE(WaitFor(
      [&] {
        const std::string text = S(room.pane.GetLogText(0));
        // Two hits are wanted: one from the copy shown on sending and one from the echo routed by
        // hand. A line shown twice by mistake would make three and never satisfy the wait.
        size_t n = 0;
        for (size_t p = text.find("hello room 你好"); p != std::string::npos; p = text.find("hello room 你好", p + 1))
          ++n;
        return n == 2;
      },
      10000))
      << S(room.pane.GetLogText(0));
  // The engine paints a little after the page changed: look until it has.
  CRect logRect;
  // The snapshot is of the pane, so the log's screen rectangle is mapped to the pane's coordinates
  // before its pixels are read.
  room.pane.m_PublicLog.GetWindowRect(&logRect);
  room.pane.ScreenToClient(&logRect);
  QImage shot;
  // The result is not checked: the wait only gives the saved picture time to show text, and the
  // verdict comes from the log's HTML and text below.
  WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(&room.pane);
        int inked = 0;
        for (int y = logRect.top; !shot.isNull() && y < std::min<int>(logRect.bottom, shot.height()); ++y)
          for (int x = logRect.left; x < std::min<int>(logRect.right, shot.width()); ++x)
            if (qGray(shot.pixel(x, y)) < 110) ++inked;
        return inked > 40;
      },
      10000);
  shot.save(QString::fromStdString(chatviews_test::ArtefactPath("textchat_ten_room.png")));
  const std::string html = S(room.pane.m_PublicLog.GetLinesHtml());
  EXPECT_NE(html.find("immchat://801/"), std::string::npos) << html;
  EXPECT_NE(S(room.pane.GetLogText(0)).find("[self]"), std::string::npos);
}

// The host's root folder is the data root, elsewhere than the program folder
// and holding none of the log's pictures (as when the client runs with its
// data in the user's folder): every picture the room log's lines name still
// loads, from the program folder.
TEST_F(TextChatEndToEnd, EveryPictureInTheRoomLogLoadsWhenTheDataRootIsElsewhere) {
  plat::SetDataRoot(dir_.path().toStdString());
  // Puts the data root back when the test is left, also when a failing ASSERT returns early;
  // otherwise later tests in the same process would inherit it.
  struct Restore {
    ~Restore() { plat::SetDataRoot(""); }
  } restore;
  // With both folders the same, the pictures would load either way and the test would prove
  // nothing.
  ASSERT_NE(plat::DataRoot(), plat::ProgramFolder());
  Room& room = Open(ROOM_TYPE_TEN, 640, 320);
  // The two numbers are the VIP level and the rich level. The four calls vary them, with 3 and 7
  // setting both at once.
  room.pane.AddFlaggedLine("cat(20004)进入房间", 2, 0);
  room.pane.AddFlaggedLine("dog(20005)进入房间", 0, 0);
  room.pane.AddFlaggedLine("fox(20006)进入房间", 9, 0);
  room.pane.AddFlaggedLine("owl(20007)进入房间", 3, 7);
  room.pane.AddPrizeLine("Tom中奖了", TRUE, FALSE);
  // The code 001 in this text is the emoticon that is looked up later as Emotion001.
  room.pane.ShowRoomText(42, 0, "Tom", Wire(42, 0, "看#&lt;001&gt;#这").c_str(), 0, kRoom);
  CHtmlDocument* doc = room.pane.m_PublicLog.GetHtmlDocument();
  ASSERT_NE(doc, nullptr);
  // The count comes first, because a page that has no images yet would also give an empty list of
  // broken ones and pass the next check too early.
  ASSERT_TRUE(WaitFor([&] { return chatviews_test::Eval(doc, "document.images.length") == "6"; }, 10000))
      << S(room.pane.m_PublicLog.GetLinesHtml());
  // Every picture has loaded: none is left without a width.
  const char* broken =
      "Array.from(document.images).filter(i => !(i.complete && i.naturalWidth > 0)).map(i => i.src).join(' ')";
  // A picture that failed to load can be complete too, but its natural width is 0, so both
  // conditions are needed. On failure the addresses of the missing pictures are printed.
  EXPECT_TRUE(WaitFor([&] { return chatviews_test::Eval(doc, broken).empty(); }, 10000))
      << chatviews_test::Eval(doc, broken);
  // And drawn: the emoticon's yellow face shows at its place (the engine
  // paints a little after the page changed).
  const std::string rect = chatviews_test::Eval(
      doc, "(r => [r.left, r.top, r.width, r.height].map(Math.round).join())"
           "(document.querySelector('img[src*=Emotion001]').getBoundingClientRect())");
  int l = 0, t = 0, w = 0, h = 0;
  ASSERT_EQ(std::sscanf(rect.c_str(), "%d,%d,%d,%d", &l, &t, &w, &h), 4) << rect;
  // Counts pixels strong in red and green but weak in blue: 255, 200, 0 counts, while white fails
  // on its blue. The loops are clipped to the picture, and a null picture gives 0.
  auto yellow = [&] {
    const QImage shot = plat::ui::RenderToImage(&room.pane.m_PublicLog);
    int n = 0;
    for (int y = std::max(0, t); !shot.isNull() && y < std::min(shot.height(), t + h); ++y)
      for (int x = std::max(0, l); x < std::min(shot.width(), l + w); ++x) {
        const QRgb p = shot.pixel(x, y);
        n += qRed(p) > 180 && qGreen(p) > 140 && qBlue(p) < 120;
      }
    return n;
  };
  EXPECT_TRUE(WaitFor([&] { return yellow() > 100; }, 10000)) << rect << " " << yellow();
  QImage shot = plat::ui::RenderToImage(&room.pane);
  shot.save(QString::fromStdString(chatviews_test::ArtefactPath("textchat_log_pictures.png")));
}

TEST_F(TextChatEndToEnd, MicrophoneAndPublicScreenCommandsReachTheServer) {
  Connect();
  MenuAnswer answer;
  // Copies the bodies of one kind of command, so that they can be counted and compared by
  // position.
  const auto bodiesOf = [&](WORD command) {
    std::vector<std::vector<uint8_t>> out;
    for (const auto& c : server_.CommandsOf(command)) out.push_back(c.body);
    return out;
  };
  // A command's body is the member's number in four bytes, highest first: 42 is 0x2A and 43 is
  // 0x2B.
  const std::vector<uint8_t> tom = {0x00, 0x00, 0x00, 0x2A}, ann = {0x00, 0x00, 0x00, 0x2B};
  {
    Room& room = Open(ROOM_TYPE_TEN, 640, 320);
    // With rank 4 the own user counts as a manager, and only then does the menu hold the
    // microphone entry.
    room.members[kMe]->m_Rank = 4;
    Choose(room, 42);
    answer.next = ID_TARGET_MIC;
    room.pane.ShowTargetMenu();
    ASSERT_TRUE(WaitFor([&] { return !bodiesOf(CHAT_CMD_CONF_DRAGIN).empty(); }, 10000));
    EXPECT_EQ(bodiesOf(CHAT_CMD_CONF_DRAGIN)[0], tom);
    EXPECT_EQ(room.micTarget, 42u);
    // Now that 42 holds the microphone, the same menu entry takes it back, so answer.next is left
    // as it was.
    room.micHolders.insert(42);
    room.pane.ShowTargetMenu();
    ASSERT_TRUE(WaitFor([&] { return !bodiesOf(CHAT_CMD_KICKOUT_CONF).empty(); }, 10000));
    EXPECT_EQ(bodiesOf(CHAT_CMD_KICKOUT_CONF)[0], tom);
    room.Close();
  }
  {
    // The first room was closed above, as this one has the same room number and should be the only
    // pane answering for it.
    Room& room = Open(ROOM_TYPE_LARGE, 640, 320);
    room.members[kMe]->m_Rank = 8;
    room.publicScreen = true;
    Choose(room, 43);
    answer.next = ID_TARGET_PUBLICSCREEN;
    room.pane.ShowTargetMenu();
    // The server still holds the command from the first room, so the public-screen command is the
    // second of its kind and is read at index 1.
    ASSERT_TRUE(WaitFor([&] { return bodiesOf(CHAT_CMD_CONF_DRAGIN).size() == 2; }, 10000));
    EXPECT_EQ(bodiesOf(CHAT_CMD_CONF_DRAGIN)[1], ann);
  }
}

TEST_F(TextChatEndToEnd, ALargeRoomsPaneDrawsBothLogsTheSendButtonAndTheSplitter) {
  Room& room = Open(ROOM_TYPE_LARGE, 640, 360);
  CTextChatDlg& pane = room.pane;
  for (int i = 0; i < 3; ++i) {
    // Receiver 0 puts the first line in the public log; the second is addressed to the own user
    // and belongs in the second log.
    pane.ShowRoomText(42, 0, "Tom", Wire(42, 0, "public words for everyone").c_str(), 1700000000 + i, 0);
    pane.ShowRoomText(42, kMe, "Tom", Wire(42, kMe, "a word for me").c_str(), 1700000000 + i, 0);
  }
  ASSERT_TRUE(WaitFor(
      [&] {
        return S(pane.GetLogText(0)).find("public words") != std::string::npos &&
               S(pane.GetLogText(1)).find("a word for me") != std::string::npos;
      },
      10000));
  EXPECT_EQ(S(pane.GetLogText(0)).find("a word for me"), std::string::npos);

  const auto rectOf = [&](CWnd* w) {
    CRect r;
    w->GetWindowRect(&r);
    pane.ScreenToClient(&r);
    return r;
  };
  const CRect publicRect = rectOf(&pane.m_PublicLog), secondRect = rectOf(&pane.m_SecondLog);
  const CRect sendRect = rectOf(&pane.m_btnSend);
  // Dark text pixels inside a rectangle.
  const auto inked = [](const QImage& shot, const CRect& r) {
    int n = 0;
    for (int y = std::max(0, static_cast<int>(r.top)); y < std::min(shot.height(), static_cast<int>(r.bottom)); ++y)
      for (int x = std::max(0, static_cast<int>(r.left)); x < std::min(shot.width(), static_cast<int>(r.right)); ++x)
        if (qGray(shot.pixel(x, y)) < 110) ++n;
    return n;
  };
  QImage shot;
  // The result is dropped on purpose: the checks below repeat the conditions, so the picture is
  // saved and the counts are printed even when the wait runs out.
  WaitFor(
      [&] {
        shot = plat::ui::RenderToImage(&pane);
        return !shot.isNull() && inked(shot, publicRect) > 40 && inked(shot, secondRect) > 40;
      },
      10000);
  ASSERT_FALSE(shot.isNull());
  shot.save(QString::fromStdString(chatviews_test::ArtefactPath("textchat_large_room.png")));
  EXPECT_GT(inked(shot, publicRect), 40);
  EXPECT_GT(inked(shot, secondRect), 40);

  // The send button shows its strip's picture: more than one colour.
  std::set<QRgb> colours;
  // The mask drops the alpha byte, so that only real colours are counted as different.
  for (int y = sendRect.top; y < sendRect.bottom; ++y)
    for (int x = sendRect.left; x < sendRect.right; ++x) colours.insert(shot.pixel(x, y) & 0xFFFFFF);
  EXPECT_GT(colours.size(), 3u);

  // The splitter's bar lies between the logs, in its own colour.
  ASSERT_LT(publicRect.bottom, secondRect.top);
  // Halfway between the two logs lies the bar: with a log ending at 150 and the next starting at
  // 154, row 152 is read.
  const int barY = (publicRect.bottom + secondRect.top) / 2;
  const QColor bar(shot.pixel(publicRect.CenterPoint().x, barY));
  const COLORREF c = CSSplitter::kBarColor;
  // A COLORREF keeps red in its lowest byte, unlike a QRgb, so the channels are taken apart
  // instead of comparing the numbers.
  EXPECT_EQ(bar, QColor(GetRValue(c), GetGValue(c), GetBValue(c)));
}

}  // namespace
