// The room's input end to end: the pane, a test room window with the room's
// real connection to the room server double on 127.0.0.1, and for pictures
// the client's upload to the web host double. Typed text leaves as chat
// command 768, a screenshot of the kit's synthetic desktop goes up to the
// picture host and comes to the room as a picture message with its address,
// and a broadcast from the composer leaves as 772. Expected bytes are read
// field by field from the datagrams the server double received.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QMouseEvent>
#include <QPointer>
#include <QTemporaryDir>
#include <QTimer>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "client/chatui/controls/StationView.h"
#include "client/core/ImageUpload.h"
#include "include/vernizo/Vernizo.h"
#include "libs/chatroom/ConnectionManager.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WindowDriver.h"
#include "plugins/chatroom/BroadMsgSendDlg.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "plugins/chatroom/tests/TestRoomWindow.h"
#include "testing/common/TypeInto.h"
#include "testing/common/WaitFor.h"
#include "testing/roomclient/RoomClient.h"
#include "testing/roomserver/RoomServerDouble.h"
#include "testing/webhost/WebHostDouble.h"

#if defined(__SANITIZE_ADDRESS__)
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using namespace IMPTPChat;
using chatviews_test::S;
using testing_support::WaitFor;

constexpr DWORD kMe = 801;
constexpr DWORD kRoom = 74566;
constexpr int kScreenW = 1024;
constexpr int kScreenH = 768;

using Room = textchat_test::TestRoomWindow<>;

QImage Desktop() {
  QImage img(kScreenW, kScreenH, QImage::Format_RGB32);
  // The colour depends on the position, so an area grabbed from elsewhere would generally look
  // different. The masks wrap the ramps: x = 52 gives 260 and so 4.
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) img.setPixel(x, y, qRgb((x * 5) & 0xFF, (y * 3) & 0xFF, 140));
  return img;
}

// The upload result as the host hands it to the room: the pane hears it as
// the room window passes SENDSCREENRESULT on.
class UploadResults : public CWnd {
 public:
  explicit UploadResults(std::function<void(int, const std::string&)> done) {
    // The LPARAM is read as a tagged text and copied before use. A null pointer or a missing
    // element ends as code 0 or an empty address.
    OnMessage(WM_IM_UPLOADRESULT, [done](WPARAM, LPARAM l) -> LRESULT {
      const std::string doc = l ? reinterpret_cast<const char*>(l) : "";
      const auto field = [&doc](const std::string& tag) {
        const size_t open = doc.find("<" + tag + ">");
        const size_t close = doc.find("</" + tag + ">");
        if (open == std::string::npos || close == std::string::npos) return std::string();
        // The 2 stands for the brackets of the opening tag. With MSGCODE opening at position 0 and
        // closing at 10, one character is cut out from position 9: 10 - 0 - 7 - 2 = 1.
        return doc.substr(open + tag.size() + 2, close - open - tag.size() - 2);
      };
      done(std::atoi(field("MSGCODE").c_str()), field("IMAGEURL"));
      return 0;
    });
  }
};

// The host: Enter sends, and pictures go up to the picture host double
// through the client's upload.
class UploadingHost : public chatviews_test::ViewsHost {
 public:
  bool GetOptionFlag(BYTE bit, bool* on) override {
    if (bit != 6) return false;
    *on = true;
    return true;
  }
  // Besides recording the call, the host starts a real upload; the outcome goes to the results
  // window, or to a null handle when none is set.
  void UploadImage(DWORD id, CString file, int type) override {
    Record("UploadImage " + std::to_string(id) + " " + S(file) + " " + std::to_string(type));
    StartImageUpload(kMe, id, type, uploadHost.c_str(), file.GetString(), results ? results->GetSafeHwnd() : nullptr,
                     "");
  }
  std::string uploadHost;
  CWnd* results = nullptr;
};

// Plays the user on the capture window: a drag, then a double-click.
class CaptureUser : public plat::ui::PromptAnswerer {
 public:
  CaptureUser() { plat::ui::SetPromptAnswerer(this); }
  ~CaptureUser() override { plat::ui::SetPromptAnswerer(nullptr); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest&) override { return IDOK; }
  bool AnswerDialog(UINT id, CDialog* dialog) override {
    if (id != CStationView::IDD) return false;
    target_ = dialog->GetWidget();
    steps_.clear();
    // The drag runs from (700, 400) to (820, 480), an area of 120 by 80, which the test checks
    // later. The double-click at (750, 430) lies inside it. At the release no button is held any
    // more, so that event carries NoButton as its state.
    Mouse(QEvent::MouseButtonPress, 700, 400, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 760, 440, Qt::LeftButton);
    Mouse(QEvent::MouseMove, 820, 480, Qt::LeftButton);
    Mouse(QEvent::MouseButtonRelease, 820, 480, Qt::NoButton);
    Mouse(QEvent::MouseButtonDblClick, 750, 430, Qt::LeftButton);
    Schedule(0);
    QPointer<QWidget> alive = target_;
    // A way out if the double-click does not close the window: after 20 seconds the dialog is
    // ended, so the test can fail instead of hanging. The timer belongs to the widget and goes
    // with it, and the QPointer guards the dialog pointer.
    QTimer::singleShot(20000, dialog->GetWidget(), [dialog, alive] {
      if (alive) dialog->EndDialog(-2);
    });
    return true;
  }

 private:
  // Each step queues the next before it acts, so the drag's own loop finds
  // the rest of the drag waiting.
  void Schedule(size_t i) {
    if (i >= steps_.size()) return;
    QMetaObject::invokeMethod(
        qApp,
        [this, i] {
          // Once the window is gone the chain stops here, since the next step is queued only
          // below. The step itself can then use the widget without a check of its own.
          if (!target_) return;
          Schedule(i + 1);
          steps_[i]();
        },
        Qt::QueuedConnection);
  }
  void Mouse(QEvent::Type type, int x, int y, Qt::MouseButtons held) {
    steps_.push_back([this, type, x, y, held] {
      QWidget* w = target_;
      QMouseEvent e(type, QPointF(x, y), QPointF(w->mapToGlobal(QPoint(x, y))), Qt::LeftButton, held,
                    Qt::NoModifier);
      QCoreApplication::sendEvent(w, &e);
    });
  }
  std::vector<std::function<void()>> steps_;
  QPointer<QWidget> target_;
};

// One numbered text of a room request: u16 length (NUL included), bytes, NUL.
std::string TextAt(const roomserver::Bytes& body, size_t at, size_t* next = nullptr) {
  // Anything that does not fit in the body gives an empty text and leaves next alone. For 00 05 s
  // e l f 00 at position 4 the length is 5, the text is the four letters without the NUL, and next
  // becomes 4 + 2 + 5 = 11.
  if (body.size() < at + 2) return {};
  const size_t length = (static_cast<size_t>(body[at]) << 8) | body[at + 1];
  if (length == 0 || body.size() < at + 2 + length) return {};
  if (next) *next = at + 2 + length;
  return std::string(reinterpret_cast<const char*>(body.data() + at + 2), length - 1);
}
DWORD U32At(const roomserver::Bytes& body, size_t at) {
  if (body.size() < at + 4) return 0;
  // Big-endian. The bytes are widened to DWORD first, because a byte of 0x80 or more shifted by 24
  // as an int would reach the sign bit.
  return DWORD(body[at]) << 24 | DWORD(body[at + 1]) << 16 | DWORD(body[at + 2]) << 8 | DWORD(body[at + 3]);
}

class RoomInputEndToEnd : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_TRUE(dir_.isValid());
    root_ = dir_.path().toStdString() + "/";
    host_.SetRootDir(root_);
    IMContact me;
    me.number = kMe;
    me.nickname = "self";
    host_.SetMyInfo(me);
    ASSERT_TRUE(module_.Loaded());
    plat::SetProgramFolder("");
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    // The skin path is built from the program folder, so that has to be set before.
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
  }
  void TearDown() override {
    // Taken down from the user's side inwards: the windows go before the client, and the client
    // quits before the servers stop. Room and client may be null when a test failed before or
    // inside Connect.
    CBroadMsgSendDlg::DestroyInstance();
    if (room_) room_->Close();
    room_.reset();
    if (client_) {
      client_->Command("quit");
      client_.reset();
    }
    server_.Stop();
    web_.Stop();
    // Uploads run on after StartImageUpload returns, so they are waited for before the fixture's
    // objects go.
    EXPECT_TRUE(WaitFor([] { return RunningImageUploads() == 0; }, 30000));
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }
  void Connect(WORD type) {
    // The port is asked for only after the start, and the reply has to be in place before the
    // client logs on.
    ASSERT_TRUE(server_.Start());
    roomserver::LogonReply reply;
    reply.roomType = type;
    reply.ownName = "self";
    server_.SetLogonReply(reply);
    roomclient::Options options;
    options.host = "127.0.0.1";
    options.port = server_.Port();
    options.room = kRoom;
    options.type = type;
    options.uin = kMe;
    options.digest = "0123456789abcdef0123456789abcdef";
    options.nick = "self";
    client_ = std::make_unique<roomclient::RoomClient>(
        options, [this](const std::string& l) { lines_.push_back(l); }, [](const std::string&) {});
    ASSERT_TRUE(client_->Start());
    // Logged on first, window second: text sent from the room needs a connection that the server
    // has accepted.
    ASSERT_TRUE(WaitFor(
        [&] {
          for (const std::string& l : lines_)
            if (l.rfind("OnRcvLogonRoomReply", 0) == 0) return true;
          return false;
        },
        10000));
    room_ = std::make_unique<Room>(kRoom, type, kMe);
    room_->AddMember(kMe, "self");
    ASSERT_TRUE(room_->Open(640, 320));
    // The log's page loads asynchronously, so the room counts as ready only when its document is.
    ASSERT_TRUE(WaitFor([&] { return room_->pane.m_PublicLog.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
  }
  // The person clicks into the input and types `text`.
  void TypeLine(const char* text) {
    CWnd& input = room_->pane.m_Input;
    // The driver calls return an empty string on success and otherwise the reason, so comparing
    // with "" puts the reason into the failure message.
    ASSERT_EQ("", plat::ui::UserFocus(input.GetParent(), input.GetDlgCtrlID()));
    ASSERT_EQ("", plat::ui::UserKey(&input, text));
  }
  void PressEnter() { EXPECT_EQ("", plat::ui::UserKey(&room_->pane.m_Input, "{Return}")); }
  // A click on the button of `command` in the pane's format bar, as a person
  // presses it; empty once delivered, else why it could not be.
  std::string ClickBar(UINT command) {
    IMPTPChat::CFormatBar& bar = room_->pane.m_FormatBar;
    // The place is asked of the bar by command, so a changed button order does not break the
    // tests.
    const int index = bar.CommandToIndex(command);
    if (index < 0) return "no button";
    CRect r;
    bar.GetItemRect(index, &r);
    return plat::ui::UserClick(&bar, r.CenterPoint().x, r.CenterPoint().y);
  }
  // The chat texts the double received: (kind, text).
  std::vector<std::pair<BYTE, std::string>> ChatTexts() {
    std::vector<std::pair<BYTE, std::string>> out;
    // Byte 0 is the kind, a number follows at 1, a single byte at 5, and the text starts at 6, so
    // shorter bodies are passed over. The list is built afresh on each call, which suits polling
    // in WaitFor.
    for (const roomserver::ClientCommand& c : server_.CommandsOf(768))
      if (c.body.size() > 6) out.emplace_back(c.body[0], TextAt(c.body, 6));
    return out;
  }

  QTemporaryDir dir_;
  std::string root_;
  UploadingHost host_;
  chatviews_test::PluginModule module_{kMe};
  roomserver::RoomServerDouble server_;
  webhost::WebHostDouble web_;
  std::unique_ptr<roomclient::RoomClient> client_;
  std::vector<std::string> lines_;
  std::unique_ptr<Room> room_;
};

TEST_F(RoomInputEndToEnd, TypedTextAndEnterSendChatCommand768) {
  Connect(ROOM_TYPE_TEN);
  TypeLine("hello 世界");
  PressEnter();
  ASSERT_TRUE(WaitFor([&] { return !ChatTexts().empty(); }, 10000));
  const roomserver::ClientCommand chat = server_.CommandsOf(768).front();
  // kind 0, to everyone, public
  ASSERT_GT(chat.body.size(), 8u);
  EXPECT_EQ(chat.body[0], 0);
  EXPECT_EQ(U32At(chat.body, 1), 0u);
  EXPECT_EQ(chat.body[5], 1);
  size_t next = 0;
  const std::string text = TextAt(chat.body, 6, &next);
  ASSERT_EQ(text.rfind("$CHAT$#<FMT_HEAD Bold=", 0), 0u) << text;
  // Typed as UTF-8, sent as GBK: the two characters are six bytes in the source and four on the
  // wire.
  const std::string body = "hello \xCA\xC0\xBD\xE7";  // 世界 in GBK
  ASSERT_GE(text.size(), body.size());
  EXPECT_EQ(text.substr(text.size() - body.size()), body);
  // Drops the six characters of $CHAT$; the parser is given what follows, beginning with #.
  const ChatTextFormat f = ParseChatText(CString(text.substr(6)));
  EXPECT_EQ(f.sender, kMe);
  EXPECT_EQ(f.receiver, 0u);
  EXPECT_EQ(S(f.text), body);
  EXPECT_EQ(U32At(chat.body, next), 0u) << "the source room";
  EXPECT_EQ(room_->pane.m_Input.GetTextLength(), 0);
}

TEST_F(RoomInputEndToEnd, AScreenshotGoesUpToThePictureHostAndComesAsAPictureMessage) {
  plat::ui::ScopedDesktopSource desktop{Desktop};
  const RECT screen{0, 0, kScreenW, kScreenH};
  plat::ui::SetScreenForTests(&screen, &screen);
  plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, CStationView::IDB_SCREEN_PANEL,
                                 plat::ProgramFolder() + "/res/talvo/bitmap564.bmp");
  const std::string pictures = root_ + "web";
  std::filesystem::create_directories(pictures);
  web_.SetPictureHost(pictures);
  ASSERT_TRUE(web_.Start());
  Connect(ROOM_TYPE_LARGE);
  UploadResults results([this](int code, const std::string& url) {
    room_->pane.OnSendResult(code, CString(url));
  });
  ASSERT_TRUE(results.CreateEx(0, nullptr, "uploads", WS_POPUP, CRect(0, 0, 1, 1), nullptr, 0));
  host_.uploadHost = web_.HostPort();
  host_.results = &results;

  {
    CaptureUser user;
    ASSERT_EQ("", ClickBar(ID_ROOMBAR_SCREENCOPY));
  }
  ASSERT_TRUE(room_->pane.HasPendingPicture());
  EXPECT_EQ(room_->pane.m_PendingPictures.begin()->second.size(), QSize(120, 80));
  // The leading space is part of the expected text further down, where it separates the picture
  // tag from the word.
  TypeLine(" see");
  PressEnter();

  // The message carries the picture's address on the host, so this waits for the upload as well as
  // for the chat command.
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& [kind, text] : ChatTexts())
      if (kind == 4) return true;
    return false;
  }, 20000));
  ASSERT_EQ(web_.StoredPictures().size(), 1u);
  const std::string address = "http://" + web_.HostPort() + "/" + web_.StoredPictures()[0];
  std::string picture;
  for (const auto& [kind, text] : ChatTexts())
    if (kind == 4) picture = text;
  ASSERT_EQ(picture.rfind("$CHAT$#<FMT_HEAD", 0), 0u);
  EXPECT_EQ(S(ParseChatText(CString(picture.substr(6))).text), "<USE SRC=" + address + "></IMG> see");
  // The stored picture is the JPEG the pane wrote.
  std::ifstream stored(pictures + "/" + web_.StoredPictures()[0], std::ios::binary);
  // A JPEG starts with FF D8. The casts are needed because a signed char would turn 0xFF into -1.
  char magic[2] = {};
  stored.read(magic, 2);
  EXPECT_EQ(static_cast<unsigned char>(magic[0]), 0xFF);
  EXPECT_EQ(static_cast<unsigned char>(magic[1]), 0xD8);
  results.DestroyWindow();
  plat::ui::SetScreenForTests(nullptr, nullptr);
}

TEST_F(RoomInputEndToEnd, TheComposersBroadcastLeavesAs772) {
  Connect(ROOM_TYPE_LARGE);
  ASSERT_EQ("", ClickBar(ID_ROOMBAR_TRUMPET));
  CBroadMsgSendDlg* dlg = CBroadMsgSendDlg::Instance();
  ASSERT_NE(dlg, nullptr);
  // The size field checked below follows from this index: 180 + 20 * 2 = 220.
  ASSERT_EQ("", testing_support::ChooseByKeys(dlg, IDC_BROADMSG_SIZE, 2));
  int colour = -1;
  for (int i = 0; i < dlg->m_Colors.GetCount(); ++i)
    if (dlg->m_Colors.GetItemData(i) == RGB(0, 0, 255)) colour = i;
  ASSERT_EQ("", testing_support::ChooseByKeys(dlg, IDC_BROADMSG_COLOR, colour));
  const std::string text = std::string(90, 'a') + "<" + "大家好";  // 90 + 4 + 6 = 100 bytes escaped
  ASSERT_EQ("", testing_support::TypeInto(dlg, IDC_BROADMSG_TEXT, text));
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_BROADMSG_SEND));
  ASSERT_TRUE(WaitFor([&] { return !server_.CommandsOf(772).empty(); }, 10000));
  const roomserver::Bytes body = server_.CommandsOf(772).front().body;
  EXPECT_EQ(U32At(body, 0), kMe);
  // The name is of variable length, so later fields are counted from its end. With "self" that is
  // 4 + 2 + 5 = 11, which puts the room at 11, the colour at 15, the size at 22 and the text at
  // 26.
  size_t at = 0;
  EXPECT_EQ(TextAt(body, 4, &at), "self");
  EXPECT_EQ(U32At(body, at), kRoom);
  // RGB keeps red in the lowest byte, so blue is 0xFF0000 as a number.
  EXPECT_EQ(U32At(body, at + 4), static_cast<DWORD>(RGB(0, 0, 255)));
  EXPECT_EQ(body[at + 8], 0);
  EXPECT_EQ(U32At(body, at + 11), 180u + 20 * 2);
  EXPECT_EQ(TextAt(body, at + 15), std::string(90, 'a') + "&lt;" + "大家好");
  // The composer closes by itself after sending, and Instance is then null again.
  EXPECT_TRUE(WaitFor([] { return CBroadMsgSendDlg::Instance() == nullptr; }, 5000));
}

}  // namespace
