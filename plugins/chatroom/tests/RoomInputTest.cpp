// The room's input and its sending, inside a test room window that records
// what the pane hands it: the editor's content text, shortcuts and picture
// rule, the room font and colour in RoomSet.db, the tool bar of both room
// types with its tips, the limited screen capture, the refusals, escaping,
// Enter rule and picture upload of the send path, and the broadcast
// composer. Renders of the input and the composer go to the build folder.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QFile>
#include <QKeyEvent>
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

#include "client/chatui/controls/Emotions.h"
#include "client/chatui/controls/FormatBar.h"
#include "client/chatui/controls/MsgEdit.h"
#include "client/chatui/controls/StationView.h"
#include "client/core/Records.h"
#include "include/vernizo/Vernizo.h"
#include "libs/uicontrols/IMImageLink.h"
#include "platform/image/CutImage.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dib.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Resources.h"
#include "platform/ui/ScreenGrab.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/SystemMetrics.h"
#include "plugins/chatroom/BroadMsgSendDlg.h"
#include "plugins/chatroom/ChatTextFormat.h"
#include "plugins/chatroom/MsgEdit.h"
#include "plugins/chatroom/RoomPicker.h"
#include "plugins/chatroom/RoomScreenshot.h"
#include "plugins/chatroom/SendMedia.h"
#include "plugins/chatroom/TextChatDlg.h"
#include "plugins/chatroom/tests/ChatViewsTestUtil.h"
#include "plugins/chatroom/tests/TestRoomWindow.h"
#include "testing/common/Pixels.h"
#include "testing/common/TypeInto.h"
#include "testing/common/WaitFor.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
// Runs as a static initializer, before main, so the flag is in the environment before a web page
// of a test starts the browser engine. A value already set from outside is kept.
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

namespace {

using namespace IMPTPChat;
using chatviews_test::S;
using testing_support::WaitFor;

// The own number. It names the account folder under the root, so settings and own emoticons are
// looked up below "801/".
constexpr DWORD kMe = 801;
constexpr DWORD kRoom = 3001;
// The capture test drags from (100,50) to (900,950), so the screen has to be larger than that for
// the room's own limit, and not the screen's edge, to cut the selection.
constexpr int kScreenW = 1200;
constexpr int kScreenH = 1000;

// The colour follows from the position, so one pixel of a capture tells where it was taken. At
// (105,650) red is 315 & 255 = 59, green is 4550 & 255 = 198 and blue is 90. The pattern repeats
// after 256 pixels in either direction, so a smaller offset shows as another colour.
QRgb DesktopPixel(int x, int y) { return qRgb((x * 3) & 0xFF, (y * 7) & 0xFF, 90); }
QImage Desktop() {
  QImage img(kScreenW, kScreenH, QImage::Format_RGB32);
  for (int y = 0; y < kScreenH; ++y)
    for (int x = 0; x < kScreenW; ++x) img.setPixel(x, y, DesktopPixel(x, y));
  return img;
}

// The pane with its system lines caught on their way to the log.
class CatchingPane : public CTextChatDlg {
 public:
  // Texts of the system lines in the order they were posted. Refusals reach the user this way, so
  // the tests read the newest entry to see why a send was turned down.
  std::vector<std::string> system;

 protected:
  // Notes the text first, then hands the item on, so the log still gets its line as it would in a
  // real room.
  void PostLine(CWnd* view, ChatLogItem* item) override {
    if (item->kind == CHATLOG_SYSTEM) system.push_back(S(item->text));
    CTextChatDlg::PostLine(view, item);
  }
};

// The room window, keeping every message the pane sends it.
class RecordingRoom : public textchat_test::TestRoomWindow<CatchingPane> {
 public:
  // One message from the pane. The wire text is copied out of the pointer in LPARAM while the
  // message is being handled, so it can be read after the pane has released its own buffer.
  struct Sent {
    UINT message;
    DWORD receiver;
    std::string wire;
  };
  // One handler per message, each capturing its own number by value, so public and private text,
  // pictures and local echoes land in a single list in sending order. The handlers hold this
  // object's address, so a room must not be moved after construction; the fixture keeps rooms
  // behind unique_ptr.
  RecordingRoom(DWORD roomId, WORD type) : TestRoomWindow(roomId, type, kMe) {
    for (UINT m : {WM_ROOM_SENDTEXT, WM_ROOM_SENDTEXT_PRIVATE, WM_ROOM_SENDPICTURE, WM_ROOM_SENDPICTURE_PRIVATE,
                   WM_ROOM_SHOWPICTURE, WM_ROOM_SHOWPICTURE_PRIVATE})
      OnMessage(m, [this, m](WPARAM w, LPARAM l) -> LRESULT {
        sent.push_back({m, static_cast<DWORD>(w), reinterpret_cast<const char*>(l)});
        return 0;
      });
  }
  // Notes the broadcast whatever the answer is, so a send that the composer reports as failed
  // still counts in the list.
  int SendGlobalMessage(const BroadcastMessage& message) override {
    broadcasts.push_back(message);
    return broadcastResult;
  }
  std::vector<Sent> sent;
  std::vector<BroadcastMessage> broadcasts;
  // The composer takes 1282 as success and closes; the composer test sets 1550 to get the failure
  // box.
  int broadcastResult = 1282;
};

// The host: emoticon pictures, custom emoticons with their extensions, the
// send key option and the uploads asked for.
class InputHost : public chatviews_test::ViewsHost {
 public:
  // Draws one plain face per emoticon, with the hue moving 4 degrees each time: face 4 has hue 16,
  // and the circle starts again after 90 faces. No picture files are needed for the picker and the
  // editor to have something to show.
  InputHost() {
    images.Create(22, 22, ILC_COLOR24, 90, 0);
    for (int i = 0; i < EMOTION_COUNT; ++i) {
      QImage face(22, 22, QImage::Format_RGB32);
      face.fill(QColor::fromHsv((i * 4) % 360, 200, 230));
      CBitmap bitmap;
      bitmap.Attach(plat::ui::BitmapFromImage(face));
      images.Add(&bitmap, static_cast<CBitmap*>(nullptr));
    }
  }
  CImageList* GetEmotionImageList() override { return &images; }
  // Builds new records on each call and keeps no pointer to them, so releasing them is left to the
  // caller. A number without an entry in files gets a record whose file is not filled in.
  std::list<NuqUserExpress*> GetCustomEmotionList() override {
    std::list<NuqUserExpress*> out;
    for (const auto& [id, extension] : customs) {
      auto* record = new NuqUserExpress;
      record->id = id;
      record->shortcut = extension;
      if (auto f = files.find(id); f != files.end()) record->file = f->second;
      out.push_back(record);
    }
    return out;
  }
  bool GetOptionFlag(BYTE bit, bool* on) override {
    // False means that the host has no answer, and then the caller's value is left untouched. That
    // is different from an answer of "off", and the Enter test covers both.
    if (bit != 6 || !answersOption) return false;
    *on = enterSends;
    return true;
  }
  // Nothing is transferred. The request is kept as "id file type", and the upload counts as
  // running until the test calls OnSendResult on the pane.
  void UploadImage(DWORD id, CString file, int type) override {
    uploads.push_back(std::to_string(id) + " " + S(file) + " " + std::to_string(type));
  }
  void ShowContactInfo(DWORD uin) override { Record("ShowContactInfo " + std::to_string(uin)); }
  CImageList images;
  std::map<DWORD, std::string> customs;  // id -> extension
  std::map<DWORD, std::string> files;    // id -> stored picture
  bool answersOption = true;
  bool enterSends = true;
  std::vector<std::string> uploads;
};

// Answers message boxes and the font dialog; hands the screen capture to a
// script of mouse steps.
class Answers : public plat::ui::PromptAnswerer {
 public:
  // Registers itself for the whole life of the fixture, so prompts raised while rooms open or
  // close are answered too instead of blocking the test.
  Answers() { plat::ui::SetPromptAnswerer(this); }
  ~Answers() override { plat::ui::SetPromptAnswerer(nullptr); }
  int AnswerMessageBox(const plat::ui::MessageBoxRequest& r) override {
    boxes.push_back(S(r.text));
    return IDOK;
  }
  // Accepts with whatever the test put into chosenFont and chosenColour beforehand; the request
  // itself is not looked at.
  bool AnswerFontDialog(const plat::ui::FontDialogRequest&, LOGFONT* font, COLORREF* color) override {
    *font = chosenFont;
    *color = chosenColour;
    return true;
  }
  // Takes charge of the screen capture dialog alone and returns false for others. Without a script
  // the capture is cancelled at once, which is enough for tests that just count captures. With
  // one, the first step is queued and runs when the dialog's event loop turns.
  bool AnswerDialog(UINT id, CDialog* dialog) override {
    if (id != CStationView::IDD) return false;
    ++captures;
    view = dynamic_cast<CStationView*>(dialog);
    target_ = dialog->GetWidget();
    if (steps_.empty()) {
      dialog->EndDialog(IDCANCEL);
      return true;
    }
    Schedule(0);
    // A dialog still open after 20 s is ended; one that has gone (its
    // object may go before its widget) is left alone.
    const HWND handle = dialog->GetSafeHwnd();
    // The widget is the timer's context object, so the call is dropped if the widget is destroyed
    // first. The handle lookup covers the other case, where the dialog object went before its
    // widget.
    QTimer::singleShot(20000, dialog->GetWidget(), [dialog, handle] {
      if (CWnd::FromHandle(handle) == dialog) dialog->EndDialog(-2);
    });
    return true;
  }
  // Records the steps without sending them; they are played when a capture opens. The stop halfway
  // gives the view a real movement: from (100,50) to (900,950) it passes (500,500).
  void Drag(int x0, int y0, int x1, int y1) {
    Mouse(QEvent::MouseButtonPress, x0, y0);
    Mouse(QEvent::MouseMove, (x0 + x1) / 2, (y0 + y1) / 2);
    Mouse(QEvent::MouseMove, x1, y1);
    Mouse(QEvent::MouseButtonRelease, x1, y1);
  }
  void DoubleClick(int x, int y) { Mouse(QEvent::MouseButtonDblClick, x, y); }
  void Then(std::function<void()> step) {
    steps_.push_back([step](QWidget*) { step(); });
  }
  // Played steps stay in the list, so a second capture would repeat them ahead of the new ones.
  // Clear before writing the next script, and never while a script is still being played, because
  // queued steps look themselves up by index.
  void ClearScript() { steps_.clear(); }

  std::vector<std::string> boxes;
  LOGFONT chosenFont{};
  COLORREF chosenColour = 0;
  int captures = 0;
  CStationView* view = nullptr;

 private:
  // Plays step i from the event loop. The next step is queued before the current one runs, so the
  // chain goes on even if a step does not return for a while, for example because it runs an event
  // loop of its own. It ends when the target widget is gone or the script runs out.
  void Schedule(size_t i) {
    if (i >= steps_.size()) return;
    QMetaObject::invokeMethod(
        qApp,
        [this, i] {
          if (!target_) return;
          Schedule(i + 1);
          steps_[i](target_);
        },
        Qt::QueuedConnection);
  }
  void Mouse(QEvent::Type type, int x, int y) {
    steps_.push_back([=](QWidget* w) {
      const QPointF local(x, y);
      // Buttons held after the event: none once the left button is released, the left one during
      // press, move and double click. A move without a held button would be plain hovering and not
      // a drag.
      const Qt::MouseButtons held = type == QEvent::MouseMove            ? Qt::MouseButtons(Qt::LeftButton)
                                    : type == QEvent::MouseButtonRelease ? Qt::MouseButtons(Qt::NoButton)
                                                                         : Qt::MouseButtons(Qt::LeftButton);
      QMouseEvent e(type, local, QPointF(w->mapToGlobal(local.toPoint())), Qt::LeftButton, held, Qt::NoModifier);
      QCoreApplication::sendEvent(w, &e);
    });
  }
  std::vector<std::function<void(QWidget*)>> steps_;
  // Turns null by itself when the dialog's widget is destroyed, which is what lets steps still in
  // the queue do nothing.
  QPointer<QWidget> target_;
};

// Gives just the text part of a wire message, without font, colour, sender and receiver. Escapes
// are left in place, so a typed "<" reads as "&lt;" here.
std::string Body(const std::string& wire) { return S(ParseChatText(CString(wire)).text); }

// A missing file gives an empty vector and no error, so callers check the size before they index
// into it.
std::vector<BYTE> ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<BYTE>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Writes a file of an exact size, replacing an old one. The content is a run of "x" and no
// picture, so it serves for size limits and for files that cannot be decoded.
void WriteBytes(const std::string& path, size_t count) {
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::ofstream out(path, std::ios::binary);
  std::string bytes(count, 'x');
  out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

class RoomInput : public ::testing::Test {
 protected:
  void SetUp() override {
    // A failed ASSERT in here ends the set-up and skips the test body, but TearDown still runs, so
    // TearDown has to cope with having no rooms.
    ASSERT_TRUE(dir_.isValid());
    // The closing slash lets paths be built by plain joining: root_ plus "801" plus "/RoomSet.db".
    root_ = dir_.path().toStdString() + "/";
    host_.SetRootDir(root_);
    IMContact me;
    me.number = kMe;
    me.nickname = "me";
    host_.SetMyInfo(me);
    // The account folder the room settings are kept in.
    std::filesystem::create_directories(root_ + std::to_string(kMe));
    ASSERT_TRUE(module_.Loaded());
    plat::SetProgramFolder("");
    // The kit is started before its skin is loaded, and both come before the first room window is
    // created.
    ASSERT_NE(VernizoInit(nullptr, 0, 0, 0), 0);
    ASSERT_NE(VernizoLoadSkin((plat::ProgramFolder() + "\\Vernizos\\im.smf").c_str()), 0);
    ASSERT_TRUE(CIMImageLink::InitCommResource(nullptr));
    ASSERT_TRUE(CIMImageLink::InitPlaceResource(nullptr));
    const RECT screen{0, 0, kScreenW, kScreenH};
    // Replaces the real screen, so capture sizes do not depend on the machine the tests run on.
    // TearDown takes this back with null pointers; otherwise it would reach into the next test.
    plat::ui::SetScreenForTests(&screen, &screen);
    plat::ui::RegisterResourceFile(nullptr, plat::ui::ResourceType::Bitmap, CStationView::IDB_SCREEN_PANEL,
                                   plat::ProgramFolder() + "/res/talvo/bitmap564.bmp");
  }
  void TearDown() override {
    // The composer is opened from a room's bar and goes first. The rooms are then closed while
    // their objects still exist, and the shared picture resources are released after the last
    // window that could draw with them.
    CBroadMsgSendDlg::DestroyInstance();
    for (auto& room : rooms_) room->Close();
    rooms_.clear();
    plat::ui::SetScreenForTests(nullptr, nullptr);
    CIMImageLink::DestoryCommResource();
    CIMImageLink::DestoryPlaceResource();
  }
  // Opens a room with the own user and Tom, number 42, who is the target in the private and
  // contact tests. The result stays valid when more rooms are opened, since the vector holds
  // pointers and not the rooms themselves.
  RecordingRoom& Open(WORD type, DWORD roomId = kRoom) {
    rooms_.push_back(std::make_unique<RecordingRoom>(roomId, type));
    RecordingRoom& room = *rooms_.back();
    room.AddMember(kMe, "me");
    room.AddMember(42, "Tom");
    // EXPECT and not ASSERT, because ASSERT can be used only in functions that return void. The
    // waits matter: the logs load as web pages, and a line posted earlier would find no document.
    EXPECT_TRUE(room.Open(640, 300));
    EXPECT_TRUE(WaitFor([&] { return room.pane.m_PublicLog.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
    if (type == ROOM_TYPE_LARGE) {
      // The large room has a second log, which becomes ready on its own.
      EXPECT_TRUE(WaitFor([&] { return room.pane.m_SecondLog.m_bDocumentReady != 0; }, chatviews_test::kLoadMs));
    }
    return room;
  }
  // Typed as a person types it: the input focused, then the keys.
  static void Type(RecordingRoom& room, const char* text) {
    // A failed ASSERT returns from this helper and not from the calling test. Braces in the text
    // name keys, as in "{Ctrl+A}", so they cannot be typed literally this way.
    ASSERT_EQ("", plat::ui::UserFocus(&room.pane, IDC_TEXTCHAT_INPUT));
    ASSERT_EQ("", plat::ui::UserKey(&room.pane, text));
  }
  // A click on the button of `command` in the pane's format bar, as a person
  // presses it; empty once delivered, else why it could not be.
  static std::string ClickBar(RecordingRoom& room, UINT command) {
    IMPTPChat::CFormatBar& bar = room.pane.m_FormatBar;
    // The index depends on the room type, as the two bars carry different buttons. A command that
    // is not on this bar ends here with a reason.
    const int index = bar.CommandToIndex(command);
    if (index < 0) return "no button";
    CRect r;
    bar.GetItemRect(index, &r);
    return plat::ui::UserClick(&bar, r.CenterPoint().x, r.CenterPoint().y);
  }
  // Emoticon `n` picked as a person picks it: the bar's emoticon button,
  // then the emoticon's cell in the picker that opens.
  static std::string PickEmoticon(RecordingRoom& room, int n) {
    const std::string bar = ClickBar(room, ID_ROOMBAR_EMOTION);
    if (!bar.empty()) return "bar: " + bar;
    auto* picker = dynamic_cast<QVImageSelector*>(room.pane.m_Input.m_pPicker);
    if (!picker) return "no picker";
    // n counts from 0 while the content text counts from 1: cell 4 gives #<005>#.
    const CPoint at = picker->CellRect(n).CenterPoint();
    // The pointer is brought over the cell before the click, as a hand would do it. If the move
    // cannot be delivered, its reason is returned and no click follows.
    const std::string moved = plat::ui::UserMove(picker, at.x, at.y);
    return moved.empty() ? plat::ui::UserClick(picker, at.x, at.y) : moved;
  }
  static std::string Content(RecordingRoom& room) { return S(room.pane.m_Input.GetContentText()); }
  // An empty list gives an empty string, so a line that never came fails the comparison instead of
  // reading past the end.
  static std::string Last(const std::vector<std::string>& v) { return v.empty() ? std::string() : v.back(); }
  // A custom emoticon picture (a PNG the imaging kit loads) of the own user.
  std::string CustomFile(DWORD number, const char* extension) {
    const std::string path = root_ + std::to_string(kMe) + "/UserFace/" + std::to_string(number) + "." + extension;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    QImage face(24, 24, QImage::Format_RGB32);
    face.fill(QColor(200, 60, 60));
    // The format is named because Qt would otherwise choose it by the file's suffix. A file called
    // 12.jpg therefore holds PNG data.
    face.save(QString::fromStdString(path), "PNG");
    return path;
  }
  // A screenshot in the input, as the capture leaves it.
  void Screenshot(RecordingRoom& room, QColor colour = QColor(30, 160, 90)) {
    QImage shot(60, 40, QImage::Format_RGB32);
    shot.fill(colour);
    // Takes the path a finished capture takes, without the capture dialog: the bitmap is put where
    // the pane expects it, then the pane is told. SendMessage returns after the handling, so the
    // picture is already in the input when this ends.
    room.pane.m_hCapturedBitmap = plat::ui::BitmapFromImage(shot);
    room.pane.SendMessage(WM_IM_SCREENSHOT_DONE, 0, 0);
  }
  // Picks one kind of message out of the record, in sending order, so local echoes do not mix with
  // what goes to the room.
  std::vector<std::string> SentBodies(RecordingRoom& room, UINT message) {
    std::vector<std::string> out;
    for (const auto& s : room.sent)
      if (s.message == message) out.push_back(Body(s.wire));
    return out;
  }

  // Members are destroyed in reverse order: rooms, module, answers, host, and the temporary folder
  // last. Keep this order when adding members, since the later ones work with the folder and the
  // host.
  QTemporaryDir dir_;
  std::string root_;
  InputHost host_;
  Answers answers_;
  chatviews_test::PluginModule module_{kMe};
  std::vector<std::unique_ptr<RecordingRoom>> rooms_;
};

// ---------------------------------------------------------------------------
// The editor

TEST_F(RoomInput, ContentTextOfEmoticonsCustomPicturesAndScreenCopies) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  IMPTPChat::CMsgEdit& edit = room.pane.m_Input;
  // Emoticon 12 gets its extension from this list. 13 is not in it and falls back to gif. The ids
  // in the text are the number plus 2000, so 2012 is written as 12, while a screenshot keeps its
  // id as it is and is written as jpg.
  host_.customs[12] = "jpg";
  struct Case {
    std::function<void()> fill;
    std::string content;
  };
  const Case cases[] = {
      {[&] {
         Type(room, "hi ");
         EXPECT_EQ("", PickEmoticon(room, 4));
         Type(room, " there");
       },
       "hi #<005># there"},
      {[&] { edit.InsertBitmap(edit.PictureToBitmap(QImage(8, 8, QImage::Format_RGB32)), 2012,
                               ChatPictureKind::CustomEmotion); },
       "<USE SRC=http://12.jpg></IMG>"},
      {[&] { edit.InsertBitmap(edit.PictureToBitmap(QImage(8, 8, QImage::Format_RGB32)), 2013,
                               ChatPictureKind::CustomEmotion); },
       "<USE SRC=http://13.gif></IMG>"},
      {[&] { edit.InsertBitmap(edit.PictureToBitmap(QImage(8, 8, QImage::Format_RGB32)), 3001,
                               ChatPictureKind::Screenshot); },
       "<USE SRC=http://3001.jpg></IMG>"},
      // Custom emoticon 1500 has a value above 3000 and still reads as one.
      {[&] { edit.InsertBitmap(edit.PictureToBitmap(QImage(8, 8, QImage::Format_RGB32)), 3500,
                               ChatPictureKind::CustomEmotion); },
       "<USE SRC=http://1500.gif></IMG>"},
      {[&] {
         Type(room, "你好");
         EXPECT_EQ("", PickEmoticon(room, 0));
       },
       "你好#<001>#"},
  };
  for (const Case& c : cases) {
    // Empties the editor, since each case compares the whole content and not just what it added.
    edit.SetWindowText("");
    c.fill();
    EXPECT_EQ(Content(room), c.content);
  }
}

// The replacement happens on the key that completes a shortcut: "/:w" stays text, and the x turns
// it into a picture. Text before and after is kept, so in "a /:dy!" the exclamation mark follows
// the picture. A space inside the shortcut breaks it.
TEST_F(RoomInput, TypedShortcutsBecomeEmoticonsOnTheirLastKey) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  const struct {
    const char* typed;
    std::string content;
  } cases[] = {
      {"/:w", "/:w"},
      {"/:wx", "#<001>#"},
      {"你好/:wx", "你好#<001>#"},
      {"a /:dy!", "a #<005>#!"},
      {"/ :wx", "/ :wx"},
  };
  for (const auto& c : cases) {
    room.pane.m_Input.SetWindowText("");
    Type(room, c.typed);
    EXPECT_EQ(Content(room), c.content) << c.typed;
  }
}

TEST_F(RoomInput, OnePictureAtATime) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  const std::string first = CustomFile(12, "jpg");
  const std::string second = CustomFile(13, "jpg");
  // The number travels in WPARAM and the file path in LPARAM. The pointer has to live just for the
  // call, because SendMessage does not return before the edit has handled it.
  room.pane.m_Input.SendMessage(WM_ROOM_INSERTCUSTOMFACE, 12, reinterpret_cast<LPARAM>(first.c_str()));
  ASSERT_TRUE(room.pane.HasPendingPicture());
  EXPECT_EQ(room.pane.m_PendingKinds[2012], ChatPictureKind::CustomEmotion);
  room.pane.m_Input.SendMessage(WM_ROOM_INSERTCUSTOMFACE, 13, reinterpret_cast<LPARAM>(second.c_str()));
  EXPECT_EQ(Last(room.pane.system), "传送的图片数量太多");
  // The refusal leaves the first picture alone, both in the pane's list and in the text.
  EXPECT_EQ(room.pane.m_PendingPictures.size(), 1u);
  EXPECT_EQ(room.pane.m_Input.CountSendablePictures(), 1);

  // A screen copy with a picture pending is refused with a box...
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_SCREENCOPY));
  EXPECT_EQ(Last(answers_.boxes), "一次只能传送一张截图!");
  // Still 0: the refusal comes before the capture dialog is opened.
  EXPECT_EQ(answers_.captures, 0);
  // ...and starts once the picture is deleted from the text.
  ASSERT_EQ("", plat::ui::UserFocus(&room.pane, IDC_TEXTCHAT_INPUT));
  ASSERT_EQ("", plat::ui::UserKey(&room.pane, "{Ctrl+A}{Backspace}"));
  // The pane's list follows the text, so deleting the picture with the keyboard frees the place
  // for another one.
  EXPECT_FALSE(room.pane.HasPendingPicture());
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_SCREENCOPY));
  // The dialog was opened this time. No script was set, so it was cancelled and left no picture
  // behind.
  EXPECT_EQ(answers_.captures, 1);

  // A file that is no picture inserts nothing.
  const std::string broken = root_ + "broken.gif";
  WriteBytes(broken, 10);
  room.pane.m_Input.SendMessage(WM_ROOM_INSERTCUSTOMFACE, 14, reinterpret_cast<LPARAM>(broken.c_str()));
  EXPECT_FALSE(room.pane.HasPendingPicture());
}

// The id names the file ScreenBmp/<id>.jpg, so a repeated id would overwrite an earlier screenshot
// that messages may still point to. Clearing the pending pictures must therefore not turn the
// counter back. Ids start above 3000.
TEST_F(RoomInput, ScreenshotIdsNeverRepeat) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  Screenshot(room);
  const DWORD first = room.pane.m_dwLastShotId;
  room.pane.ClearPendingPictures();
  Screenshot(room);
  EXPECT_GT(first, 3000u);
  EXPECT_GE(room.pane.m_dwLastShotId, first + 1);
  EXPECT_EQ(room.pane.m_PendingKinds.begin()->second, ChatPictureKind::Screenshot);
}

// The room's record in RoomSet.db: 8 header bytes, then 360 per room, the
// character format first (mask 4, effects 8, height 12, colour 20, face 26).
struct StoredFont {
  DWORD effects = 0;
  LONG height = 0;
  COLORREF colour = 0;
  BYTE charset = 0;
  std::string face;
};
StoredFont ReadStoredFont(const std::string& root) {
  StoredFont f;
  const std::vector<BYTE> bytes = ReadFile(root + std::to_string(kMe) + "/RoomSet.db");
  // Without a full first record the defaults are returned, so a missing file shows up as an empty
  // face and height 0. Just the first record is read, which suffices because the test has a fresh
  // folder and opens a single room.
  if (bytes.size() < 8 + 360) return f;
  const BYTE* r = bytes.data() + 8;
  // Joins four bytes, lowest first. Each is widened to DWORD before the shift, since a byte of 128
  // or more moved up by 24 bits would not fit a signed int.
  auto u32 = [&](size_t at) { return DWORD(r[at]) | DWORD(r[at + 1]) << 8 | DWORD(r[at + 2]) << 16 | DWORD(r[at + 3]) << 24; };
  f.effects = u32(8);
  f.height = static_cast<LONG>(u32(12));
  f.colour = u32(20);
  f.charset = r[24];
  // The name ends at its zero byte inside the record.
  f.face = reinterpret_cast<const char*>(r + 26);
  return f;
}

TEST_F(RoomInput, FontAndColourGoIntoTheRoomsRecord) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  IMPTPChat::CMsgEdit& edit = room.pane.m_Input;
  struct Case {
    LONG weight;
    bool bold;
  };
  // Bold comes from a weight of exactly 700. The neighbours 600 and 800 both store a font that is
  // not bold, so this is an equality and not a threshold.
  for (const Case& c : {Case{700, true}, Case{600, false}, Case{800, false}}) {
    answers_.chosenFont = LOGFONT{};
    // A negative height is the character height in pixels. At 96 dots per inch, 16 pixels are 16 *
    // 72 / 96 = 12 points, and 12 * 20 = 240 twips is what the record must hold.
    answers_.chosenFont.lfHeight = -16;
    answers_.chosenFont.lfWeight = c.weight;
    std::snprintf(answers_.chosenFont.lfFaceName, sizeof answers_.chosenFont.lfFaceName, "%s", "Times New Roman");
    answers_.chosenColour = RGB(128, 128, 128);
    ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_FONT));
    const StoredFont f = ReadStoredFont(root_);
    EXPECT_EQ(f.face, "Times New Roman");
    EXPECT_EQ(f.colour, RGB(128, 128, 128));
    EXPECT_EQ(f.height, 240) << "12 points in twips";
    EXPECT_EQ((f.effects & CFE_BOLD) != 0, c.bold) << c.weight;
  }

  // The edit menu's font item opens the same dialog. No menu of the room's
  // edit offers it, nor the colour commands below (the room has no palette
  // beside its edit): their commands are sent as they are.
  std::snprintf(answers_.chosenFont.lfFaceName, sizeof answers_.chosenFont.lfFaceName, "%s", "Courier");
  edit.SendMessage(WM_COMMAND, ID_FORMAT_FONT, 0);
  EXPECT_EQ(ReadStoredFont(root_).face, "Courier");

  // A colour command: the palette's grey, only the underline kept.
  edit.SendMessage(WM_COMMAND, 1000, 0);
  // Black is chosen first because the font dialog has already stored the same grey. Without the
  // change in between, the check on 1007 would also pass if that command did nothing.
  EXPECT_EQ(ReadStoredFont(root_).colour, RGB(0, 0, 0));
  edit.SendMessage(WM_COMMAND, 1007, 0);
  EXPECT_EQ(ReadStoredFont(root_).colour, RGB(128, 128, 128));

  // The bar's notifications: 4096 with a face stores face and character
  // set; 4097 answers the record's format.
  NMCHARFORMAT set{};
  set.hdr.idFrom = AFX_IDW_TOOLBAR;
  set.hdr.code = ROOMBAR_SETFORMAT;
  set.cf.dwMask = CFM_FACE;
  set.cf.bCharSet = 134;
  std::snprintf(set.cf.szFaceName, sizeof set.cf.szFaceName, "%s", "宋体");
  // Not covered by dwMask, so it has to be ignored. The height check below still expects the 240
  // from the font dialog.
  set.cf.yHeight = 999;
  LRESULT result = 0;
  EXPECT_TRUE(edit.OnSetFormat(&set.hdr, &result));
  EXPECT_EQ(result, 1);
  StoredFont f = ReadStoredFont(root_);
  EXPECT_EQ(f.face, "宋体");
  EXPECT_EQ(f.charset, 134);
  EXPECT_EQ(f.height, 240) << "a face change leaves the size";
  NMCHARFORMAT get{};
  get.hdr.code = ROOMBAR_GETFORMAT;
  result = 0;
  EXPECT_TRUE(edit.OnGetFormat(&get.hdr, &result));
  EXPECT_EQ(result, 1);
  EXPECT_STREQ(get.cf.szFaceName, "宋体");
  // The grey comes from command 1007 above; the face change did not touch it.
  EXPECT_EQ(get.cf.crTextColor, RGB(128, 128, 128));
}

TEST_F(RoomInput, TheBarOfEachRoomTypeWithItsTips) {
  struct Case {
    WORD type;
    std::vector<UINT> buttons;
    std::vector<std::string> tips;
  };
  const Case cases[] = {
      {ROOM_TYPE_LARGE, {3290, 3291, 3293, 3297, 3298}, {"字体", "表情", "屏幕拷贝", "锁定用户"}},
      {ROOM_TYPE_TEN, {3290, 3291, 3292, 3293, 3297}, {"字体", "表情", "媒体", "屏幕拷贝", "锁定用户"}},
  };
  for (const Case& c : cases) {
    // Adding the type gives each room its own number, as both stay open until TearDown.
    RecordingRoom& room = Open(c.type, kRoom + c.type);
    IMPTPChat::CFormatBar& bar = room.pane.m_FormatBar;
    ASSERT_TRUE(bar.GetSafeHwnd());
    std::vector<UINT> buttons;
    for (int i = 0; i < bar.GetCount(); ++i) buttons.push_back(bar.GetItemID(i));
    EXPECT_EQ(buttons, c.buttons);
    EXPECT_EQ(bar.Images().GetImageCount(), 5);
    // The input owns the bar, so the bar's commands arrive at the edit. That is why other tests
    // can send the same commands straight to m_Input.
    EXPECT_EQ(bar.GetOwner(), &room.pane.m_Input);
    // Counted per type: the large room has five buttons but four tips.
    EXPECT_EQ(room.pane.m_ToolTip.GetToolCount(), static_cast<int>(c.tips.size()));
    CRect r;
    bar.GetWindowRect(&r);
    EXPECT_EQ(r.Height(), 26);
  }
}

TEST_F(RoomInput, TheRoomPickerAndManagerUseTheRoomsIds) {
  const ImageSelectorIds picker = RoomPickerIds();
  EXPECT_EQ(picker.pageUp, 20001u);
  EXPECT_EQ(picker.pageDown, 20002u);
  EXPECT_EQ(picker.manager, 20003u);
  EXPECT_EQ(picker.preview, 20011u);
  EXPECT_EQ(picker.customMessage, 3024u);
  EXPECT_EQ(picker.managerMessage, 3025u);
  const ExpressManaIds manager = RoomManagerIds();
  EXPECT_EQ(manager.dialog, 8244u);
  EXPECT_EQ(manager.list, 367u);
  EXPECT_EQ(manager.del, 368u);
  EXPECT_EQ(manager.add, 369u);
  EXPECT_EQ(manager.help, 374u);
  EXPECT_EQ(manager.tooLarge, "所要添加的表情文件太大,添加不成功!");

  // A custom emoticon chosen in the room's picker reaches the editor as 3024.
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  host_.customs[7] = "jpg";
  // The custom emoticon needs both the list entry and a picture on disk to fill a slot in the
  // picker.
  host_.files[7] = CustomFile(7, "jpg");
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_EMOTION));
  auto* shown = dynamic_cast<QVImageSelector*>(room.pane.m_Input.m_pPicker);
  ASSERT_NE(shown, nullptr);
  EXPECT_EQ(shown->Ids().customMessage, 3024u);
  ASSERT_EQ(shown->FilledSlots(), 1);
  // Cell 90 is where the one custom emoticon sits, behind the cells of the standard ones.
  const CRect cell = shown->CellRect(90);
  ASSERT_EQ("", plat::ui::UserMove(shown, cell.CenterPoint().x, cell.CenterPoint().y));
  ASSERT_EQ("", plat::ui::UserClick(shown, cell.CenterPoint().x, cell.CenterPoint().y));
  EXPECT_TRUE(room.pane.HasPendingPicture());
  // 2007 is emoticon 7 plus 2000, the same numbering the content text is read from.
  EXPECT_EQ(room.pane.m_PendingPictures.begin()->first, 2007u);
}

TEST_F(RoomInput, CapturesAreHeldToTheRoomsLimit) {
  // Captures take their picture from Desktop as long as this object lives, so the expected pixels
  // can be worked out.
  plat::ui::ScopedDesktopSource desktop{Desktop};
  struct Case {
    WORD type;
    CSize size;
  };
  for (const Case& c : {Case{ROOM_TYPE_TEN, CSize(654, 700)}, Case{ROOM_TYPE_LARGE, CSize(440, 700)}}) {
    RecordingRoom& room = Open(c.type, kRoom + c.type);
    answers_.ClearScript();
    // 800 by 900 pixels, more than both rooms allow: it must be cut to 654 by 700 in the small
    // room and 440 by 700 in the large one. The double click at (300,300) lies inside either
    // result and finishes the capture.
    answers_.Drag(100, 50, 900, 950);
    answers_.DoubleClick(300, 300);
    room.pane.StartScreenCapture();
    // A reference, so after the second capture below it shows the new selection without being
    // fetched again.
    const RECT& r = room.pane.m_Grab.m_rcSelect;
    EXPECT_EQ(CSize(r.right - r.left, r.bottom - r.top), c.size);
    ASSERT_EQ(room.pane.m_PendingPictures.size(), 1u);
    const QImage& shot = room.pane.m_PendingPictures.begin()->second;
    // The picture has the limited size too, not just the selection rectangle.
    EXPECT_EQ(shot.size(), QSize(c.size.cx, c.size.cy));
    // Below the room window the desktop shows.
    EXPECT_EQ(shot.pixel(5, 600) & 0xFFFFFF, DesktopPixel(105, 650) & 0xFFFFFF);
    // A smaller selection keeps its size.
    room.pane.ClearPendingPictures();
    // The picture is gone from both the pane's list and the text before the next capture, as the
    // room takes one picture at a time.
    room.pane.m_Input.SetWindowText("");
    answers_.ClearScript();
    answers_.Drag(10, 10, 110, 60);
    answers_.DoubleClick(50, 30);
    room.pane.StartScreenCapture();
    // From (10,10) to (110,60) is 100 by 50, below both limits.
    EXPECT_EQ(CSize(r.right - r.left, r.bottom - r.top), CSize(100, 50));
  }
}

// ---------------------------------------------------------------------------
// Sending

TEST_F(RoomInput, TextIsEscapedAndSentWithTheInputsFormat) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  Type(room, "a<b>");
  ASSERT_EQ("", plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_SEND));
  ASSERT_EQ(room.sent.size(), 1u);
  EXPECT_EQ(room.sent[0].message, WM_ROOM_SENDTEXT);
  EXPECT_EQ(room.sent[0].receiver, 0u);
  const ChatTextFormat f = ParseChatText(CString(room.sent[0].wire));
  EXPECT_EQ(S(f.text), "a&lt;b&gt;");
  CHARFORMAT cf;
  // The structure's size and the wanted fields have to be filled in before the call, as usual for
  // this structure.
  cf.cbSize = sizeof cf;
  cf.dwMask = CFM_FACE | CFM_SIZE | CFM_COLOR;
  room.pane.m_Input.GetDefaultCharFormat(cf);
  // The face goes on the wire with a space behind it.
  EXPECT_EQ(S(f.face), std::string(cf.szFaceName) + " ");
  // Twips become points by whole division after adding 5: 240 gives 245 / 20 = 12, 195 gives 200 /
  // 20 = 10, but 194 gives 199 / 20 = 9.
  EXPECT_EQ(f.size, static_cast<DWORD>((cf.yHeight + 5) / 20));
  EXPECT_EQ(f.colour, cf.crTextColor);
  EXPECT_EQ(f.sender, kMe);
  EXPECT_EQ(room.pane.m_Input.GetTextLength(), 0);

  // A picture tag typed by hand stays a tag; the rest is escaped.
  Type(room, "<b><IMG SRC=http://x/a.jpg></IMG>");
  room.pane.SendInputText();
  EXPECT_EQ(Last(SentBodies(room, WM_ROOM_SENDTEXT)), "&lt;b&gt;<IMG SRC=http://x/a.jpg></IMG>");
  // Emoticons travel with their brackets escaped.
  ASSERT_EQ("", PickEmoticon(room, 4));
  room.pane.SendInputText();
  // The editor's content is #<005>#. Picture tags pass through unescaped, but the brackets of an
  // emoticon are escaped like typed ones.
  EXPECT_EQ(Last(SentBodies(room, WM_ROOM_SENDTEXT)), "#&lt;005&gt;#");
}

TEST_F(RoomInput, RefusalsOfEmptyAndRepeatedText) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  Type(room, "same");
  room.pane.SendInputText();
  Type(room, "same");
  room.pane.SendInputText();
  // The repeated text is refused yet still removed from the input; the count below shows that it
  // never left the pane.
  EXPECT_EQ(Last(room.pane.system), "不能发送重复信息");
  EXPECT_EQ(room.pane.m_Input.GetTextLength(), 0);
  EXPECT_EQ(room.sent.size(), 1u);
  room.pane.SendInputText();
  EXPECT_EQ(Last(room.pane.system), "不能发送空信息");
  // The same words go through now, because the empty attempt in between replaced the remembered
  // text. The comparison is with the last attempt and not with everything sent before.
  Type(room, "same");
  room.pane.SendInputText();
  EXPECT_EQ(room.sent.size(), 2u);

  // Finished texts: no escaping, the same refusals, the input untouched.
  Type(room, "kept");
  // Goes past the input, so "kept" must survive both the accepted and the refused call.
  room.pane.SendReadyText("<EMBED SRC=http://m/a.mp3></EMBED>");
  EXPECT_EQ(Last(SentBodies(room, WM_ROOM_SENDTEXT)), "<EMBED SRC=http://m/a.mp3></EMBED>");
  room.pane.SendReadyText("<EMBED SRC=http://m/a.mp3></EMBED>");
  EXPECT_EQ(Last(room.pane.system), "不能发送重复信息");
  EXPECT_EQ(S(room.pane.m_Input.GetContentText()), "kept");
}

TEST_F(RoomInput, PrivateTextGoesAs1654ToTheTarget) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  // The target is chosen before the private button is pressed, so there is someone to address.
  room.pane.SelectChatTarget("Tom", 42);
  ASSERT_EQ("", plat::ui::UserClickItem(&room.pane, IDC_TEXTCHAT_PRIVATE));
  ASSERT_EQ(room.pane.m_btnPrivate.GetCheck(), 1);
  Type(room, "psst");
  room.pane.SendInputText();
  ASSERT_EQ(room.sent.size(), 1u);
  EXPECT_EQ(room.sent[0].message, WM_ROOM_SENDTEXT_PRIVATE);
  EXPECT_EQ(room.sent[0].receiver, 42u);
  const ChatTextFormat f = ParseChatText(CString(room.sent[0].wire));
  // The receiver is in the message parameter and inside the wire text; the two have to agree.
  EXPECT_EQ(f.receiver, 42u);
  EXPECT_EQ(f.isPrivate, 1);
}

TEST_F(RoomInput, EnterOrCtrlEnterSendsByTheOption) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  struct Case {
    bool answers, enterSends, ctrl, sends;
  };
  // With the option on, Enter sends and Ctrl+Enter does not; with it off, the two swap. In the
  // last row the host gives no answer: enterSends is true but plain Enter does not send, so the
  // pane falls back to "off".
  const Case cases[] = {{true, true, false, true},   {true, true, true, false}, {true, false, false, false},
                        {true, false, true, true},   {false, true, false, false}};
  int n = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.answers << c.enterSends << c.ctrl);
    host_.answersOption = c.answers;
    host_.enterSends = c.enterSends;
    room.pane.m_Input.SetWindowText("");
    // The counter makes every line different; equal lines would be refused as repeats and spoil
    // the count.
    const std::string line = "line " + std::to_string(++n);
    CWnd& input = room.pane.m_Input;
    ASSERT_EQ("", plat::ui::UserFocus(input.GetParent(), input.GetDlgCtrlID()));
    const size_t before = room.sent.size();
    ASSERT_EQ("", plat::ui::UserKey(&input, (line + (c.ctrl ? "{Ctrl+Return}" : "{Return}")).c_str()));
    ASSERT_EQ(room.sent.size(), before + (c.sends ? 1 : 0));
    // A sent line leaves the input; one not sent stays there.
    if (c.sends) EXPECT_EQ(Body(room.sent.back().wire), line);
    EXPECT_EQ(Content(room), c.sends ? "" : line);
    // Enter must not reach the window as its default button, which would close the room.
    EXPECT_TRUE(room.IsWindowVisible());
  }
}

TEST_F(RoomInput, AScreenshotIsSavedUploadedEchoedAndSentWithItsAddress) {
  RecordingRoom& room = Open(ROOM_TYPE_LARGE);
  Type(room, "look gif ");
  // The path followed here: the picture is saved as a file, the host is asked to upload it, a
  // local echo shows the file at once, and the message for the others waits until the upload gives
  // an address.
  Screenshot(room);
  const DWORD id = room.pane.m_dwLastShotId;
  room.pane.SendInputText();

  const std::string file = root_ + "ScreenBmp/" + std::to_string(id) + ".jpg";
  const std::vector<BYTE> jpeg = ReadFile(file);
  ASSERT_GE(jpeg.size(), 4u);
  // FF D8 are the first two bytes of a JPEG file, so the content matches the extension.
  EXPECT_EQ(jpeg[0], 0xFF);
  EXPECT_EQ(jpeg[1], 0xD8);
  CCutImage saved;
  ASSERT_TRUE(saved.Load(file.c_str()));
  EXPECT_EQ(saved.GetWidth(), 60);
  ASSERT_EQ(host_.uploads.size(), 1u);
  // Room number, file and upload type 2, as the host wrote them down.
  EXPECT_EQ(host_.uploads[0], std::to_string(kRoom) + " " + file + " 2");
  ASSERT_EQ(room.sent.size(), 1u);
  // The one message so far is the local echo, which names the file on disk. Nothing has gone to
  // the room yet.
  EXPECT_EQ(room.sent[0].message, WM_ROOM_SHOWPICTURE);
  EXPECT_EQ(Body(room.sent[0].wire), "look gif <USE SRC=\"file:///" + root_ + "ScreenBmp\\" + std::to_string(id) +
                                         ".jpg\"></IMG>");
  EXPECT_FALSE(room.pane.HasPendingPicture());
  EXPECT_EQ(room.pane.m_Input.GetTextLength(), 0);

  // Another picture while the upload runs is refused; plain text still goes.
  Screenshot(room);
  room.pane.SendInputText();
  EXPECT_EQ(Last(room.pane.system), "正在传送上一张截图,请稍候进行...");
  // The refused picture is dropped and not queued behind the running upload.
  EXPECT_FALSE(room.pane.HasPendingPicture());
  Type(room, "words");
  room.pane.SendInputText();
  EXPECT_EQ(Last(SentBodies(room, WM_ROOM_SENDTEXT)), "words");

  // Result 0 with an address finishes the upload: the waiting text is sent with the address in
  // place of the local file, and the waiting list is emptied.
  room.pane.OnSendResult(0, "http://h/p.jpg");
  ASSERT_EQ(SentBodies(room, WM_ROOM_SENDPICTURE).size(), 1u);
  EXPECT_EQ(SentBodies(room, WM_ROOM_SENDPICTURE)[0], "look gif <USE SRC=http://h/p.jpg></IMG>");
  EXPECT_TRUE(room.pane.m_WaitingUpload.empty());
}

TEST_F(RoomInput, PictureSizeLimitAndFailedUploads) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  // Sets up what a real pick leaves behind: a file of the wanted size, the extension in the host's
  // list, the pending entry and the picture in the text. The file is filler; the picture shown
  // comes from the small QImage.
  const auto sendCustom = [&](DWORD number, size_t bytes) {
    WriteBytes(root_ + std::to_string(kMe) + "/UserFace/" + std::to_string(number) + ".jpg", bytes);
    host_.customs[number] = "jpg";
    room.pane.AddPendingPicture(2000 + number, QImage(8, 8, QImage::Format_RGB32), ChatPictureKind::CustomEmotion);
    room.pane.m_Input.InsertBitmap(room.pane.m_Input.PictureToBitmap(QImage(8, 8, QImage::Format_RGB32)),
                                   2000 + number, ChatPictureKind::CustomEmotion);
    room.pane.SendInputText();
  };
  // 524288 bytes is 512 * 1024, the largest size accepted. One byte more is refused further down.
  sendCustom(12, 524288);
  ASSERT_EQ(host_.uploads.size(), 1u);
  EXPECT_NE(host_.uploads[0].find("/801/UserFace/12.jpg"), std::string::npos) << host_.uploads[0];
  // A result other than 0 reports the failure and forgets the waiting message.
  room.pane.OnSendResult(1, "");
  EXPECT_EQ(Last(room.pane.system), "发送消息失败!");
  EXPECT_TRUE(room.pane.m_WaitingUpload.empty());

  sendCustom(13, 524289);
  EXPECT_EQ(Last(room.pane.system), "选取的图片太大，不能传送!");
  // Still 1 from the first picture: the size is checked before the host is asked to upload.
  EXPECT_EQ(host_.uploads.size(), 1u);
  EXPECT_TRUE(room.pane.m_WaitingUpload.empty());
  EXPECT_FALSE(room.pane.HasPendingPicture());

  // A picture whose file is gone is dropped, not kept waiting.
  room.pane.system.clear();
  room.pane.AddPendingPicture(2099, QImage(8, 8, QImage::Format_RGB32), ChatPictureKind::CustomEmotion);
  room.pane.m_Input.InsertBitmap(room.pane.m_Input.PictureToBitmap(QImage(8, 8, QImage::Format_RGB32)), 2099,
                                 ChatPictureKind::CustomEmotion);
  room.pane.SendInputText();
  EXPECT_EQ(Last(room.pane.system), "发送消息失败!");
  EXPECT_TRUE(room.pane.m_WaitingUpload.empty());

  // An address that could break out of the tag never goes on the wire.
  for (const char* bad : {"http://h/a b", "javascript:x", "http://h/\"><b>", "https://"}) {
    sendCustom(12, 100);
    // Taken after sendCustom, because the local echo has already added a message. What must not be
    // added is the one that carries the address.
    const size_t before = room.sent.size();
    // The upload itself succeeded, with result 0. It is the address that is refused: a space,
    // another scheme, characters that close the tag, or a scheme with nothing behind it.
    room.pane.OnSendResult(0, bad);
    EXPECT_EQ(Last(room.pane.system), "发送消息失败!") << bad;
    EXPECT_EQ(room.sent.size(), before) << bad;
    EXPECT_TRUE(room.pane.m_WaitingUpload.empty());
  }
  sendCustom(12, 100);
  room.pane.ClearInput();
  // Clearing the input also gives up the message that waits for its upload.
  EXPECT_TRUE(room.pane.m_WaitingUpload.empty());
}

TEST_F(RoomInput, MediaSnippetsAndMemberButtons) {
  RecordingRoom& room = Open(ROOM_TYPE_TEN);
  int kind = 0;
  CString address;
  // The runner writes the test's kind and address, which it holds by reference. It has to be reset
  // before those variables go out of scope.
  SetRoomMediaDialogRunner([&](CWnd*, int* k, CString* a) {
    *k = kind;
    *a = address;
    return true;
  });
  kind = 3;
  address = "http://p/a b.jpg";
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_MEDIA));
  // Kind 3 becomes a picture tag, and the space inside the address is taken out, as the tag's
  // attribute is not quoted.
  EXPECT_EQ(Last(SentBodies(room, WM_ROOM_SENDTEXT)), "<IMG SRC=http://p/ab.jpg></IMG>");
  kind = 0;
  address = "http:";  // too short
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_MEDIA));
  // The count stays at 1, so the short address sent nothing.
  EXPECT_EQ(SentBodies(room, WM_ROOM_SENDTEXT).size(), 1u);
  SetRoomMediaDialogRunner(nullptr);
  EXPECT_EQ(S(BuildMediaSnippet(1, "http://m/f.swf")),
            "<EMBED SRC=http://m/f.swf AUTOSTART=TRUE LOOP=FALSE CONTROLS=FALSE ALIGN=\"ABSBOTTOM\"></EMBED>");

  // With the room's own media dialog: what the user types there is sent;
  // a cancelled dialog sends nothing.
  SetRoomMediaDialogRunner(RunRoomMediaDialog);
  // The fixture's answerer leaves dialogs other than the capture alone, so the media dialog gets
  // one of its own.
  plat::ui::RecordingAnswerer answerer;
  std::string typed, pressed;
  // The script runs while the click on the bar is still being handled. Its results are kept in
  // strings and checked after the click has returned.
  answerer.QueueDialog([&](CDialog* d) {
    typed = plat::ui::UserFocus(d, IDC_MEDIA_ADDRESS);
    if (typed.empty()) typed = plat::ui::UserKey(d->GetDlgItem(IDC_MEDIA_ADDRESS), "{Ctrl+A}http://p/song.mp3");
    pressed = plat::ui::UserClickItem(d, IDOK);
  });
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_MEDIA));
  EXPECT_EQ("", typed);
  EXPECT_EQ("", pressed);
  // The closing space belongs to the search: it shows that the address ends there and nothing was
  // left over from the old text.
  EXPECT_NE(Last(SentBodies(room, WM_ROOM_SENDTEXT)).find("SRC=http://p/song.mp3 "), std::string::npos);
  answerer.QueueDialog([&](CDialog* d) { pressed = plat::ui::UserClickItem(d, IDCANCEL); });
  const size_t beforeCancel = SentBodies(room, WM_ROOM_SENDTEXT).size();
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_MEDIA));
  EXPECT_EQ(SentBodies(room, WM_ROOM_SENDTEXT).size(), beforeCancel);
  SetRoomMediaDialogRunner(nullptr);

  // The contact's details: no bar of the room carries the button, so its
  // command is sent as it is.
  room.pane.SelectChatTarget("Tom", 42);
  room.pane.m_Input.SendMessage(WM_COMMAND, ID_ROOMBAR_CONTACTINFO, 0);
  EXPECT_EQ(Last(host_.Calls()), "ShowContactInfo 42");
}

TEST_F(RoomInput, LoadingTheOwnEmoticonsLeavesTheCurrentFolder) {
  const std::string folder = root_ + "faces";
  std::filesystem::create_directories(folder);
  // Two names fit the emoticon pattern and the third does not, hence the expected count of 2.
  for (const char* name : {"Emotion001.bmp", "Emotion002.bmp", "Other.bmp"}) {
    QImage face(20, 20, QImage::Format_RGB32);
    face.fill(Qt::yellow);
    face.save(QString::fromStdString(folder + "/" + name), "BMP");
  }
  // The current folder belongs to the whole process, so a loader that changed it would break
  // relative paths elsewhere.
  const auto before = std::filesystem::current_path();
  IMPTPChat::CMsgEdit edit;
  edit.InitEmotionImages();
  // Empty before loading, so the 2 below comes from the folder alone.
  EXPECT_EQ(edit.OwnEmotionImages().GetImageCount(), 0);
  EXPECT_EQ(edit.LoadEmotionBitmaps(folder), 2);
  EXPECT_EQ(std::filesystem::current_path(), before);
}

// ---------------------------------------------------------------------------
// The broadcast composer

TEST_F(RoomInput, TheComposerSendsAtMost100BytesAndRemembersItsChoice) {
  RecordingRoom& room = Open(ROOM_TYPE_LARGE);
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_TRUMPET));
  CBroadMsgSendDlg* dlg = CBroadMsgSendDlg::Instance();
  ASSERT_NE(dlg, nullptr);
  CString remaining;
  dlg->GetDlgItemText(IDC_BROADMSG_REMAIN, remaining);
  EXPECT_EQ(S(remaining), "剩余100字数可输入!");
  // A room without a remembered choice starts with the first size.
  EXPECT_EQ(dlg->m_pSizes->GetCurSel(), 0);

  // 12 points and red.
  ASSERT_EQ("", testing_support::ChooseByKeys(dlg, IDC_BROADMSG_SIZE, 3));
  int colour = -1;
  // Looks the colour up by its value and not by a fixed position. If red were missing, the index
  // stays -1.
  for (int i = 0; i < dlg->m_Colors.GetCount(); ++i)
    if (dlg->m_Colors.GetItemData(i) == RGB(255, 0, 0)) colour = i;
  ASSERT_EQ("", testing_support::ChooseByKeys(dlg, IDC_BROADMSG_COLOR, colour));

  ASSERT_EQ("", testing_support::TypeInto(dlg, IDC_BROADMSG_TEXT, std::string(101, 'x')));
  dlg->GetDlgItemText(IDC_BROADMSG_REMAIN, remaining);
  EXPECT_EQ(S(remaining), "超过发送字数!");
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_BROADMSG_SEND));
  EXPECT_EQ(Last(answers_.boxes), "内容过多");
  // The limit counts the escaped text: "<" becomes "&lt;", so 98 typed characters make 101 bytes.
  ASSERT_EQ("", testing_support::TypeInto(dlg, IDC_BROADMSG_TEXT, std::string(97, 'x').append("<")));  // 97 + 4 bytes
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_BROADMSG_SEND));
  EXPECT_EQ(Last(answers_.boxes), "内容过多");
  ASSERT_EQ("", testing_support::TypeInto(dlg, IDC_BROADMSG_TEXT, ""));
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_BROADMSG_SEND));
  EXPECT_EQ(Last(answers_.boxes), "消息不能为空");
  // None of the three refused texts got as far as the room window.
  EXPECT_TRUE(room.broadcasts.empty());

  // A failed send keeps the dialog and its text.
  room.broadcastResult = 1550;
  ASSERT_EQ("", testing_support::TypeInto(dlg, IDC_BROADMSG_TEXT, std::string(50, 'y')));
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_BROADMSG_SEND));
  // The room did get this broadcast and answered 1550, so it is in the list although the composer
  // reports a failure.
  EXPECT_EQ(Last(answers_.boxes), "发送消息失败!");
  EXPECT_EQ(CBroadMsgSendDlg::Instance(), dlg);

  // Render the composer as it stands.
  ASSERT_EQ("", testing_support::TypeInto(dlg, IDC_BROADMSG_TEXT, "今晚八点 大厅见!"));
  EXPECT_TRUE(plat::ui::RenderToPng(dlg, chatviews_test::ArtefactPath("room-broadcast-composer.png").c_str()));
  {
    // What was typed shows in the chosen red, after the box was emptied.
    const QImage shot = plat::ui::RenderToImage(dlg);
    CRect box, whole;
    dlg->GetDlgItem(IDC_BROADMSG_TEXT)->GetWindowRect(&box);
    dlg->GetWindowRect(&whole);
    // Both rectangles are in screen coordinates, while the render starts at the dialog's own
    // corner, so the dialog's position is taken off.
    box.OffsetRect(-whole.left, -whole.top);
    EXPECT_GE(testing_support::PixelsNear(shot, QRect(box.left, box.top, box.Width(), box.Height()), qRgb(255, 0, 0), 60),
              100);
  }

  room.broadcastResult = 1282;
  // Exactly at the limit, with no character that grows by escaping.
  const std::string hundred(100, 'z');
  ASSERT_EQ("", testing_support::TypeInto(dlg, IDC_BROADMSG_TEXT, hundred));
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_BROADMSG_SEND));
  // Two entries: the failed one of 50 characters and this one.
  ASSERT_EQ(room.broadcasts.size(), 2u);
  const BroadcastMessage& b = room.broadcasts.back();
  EXPECT_EQ(S(b.text), hundred);
  EXPECT_EQ(b.colour, RGB(255, 0, 0));
  // Sent in twips: 12 points are 240.
  EXPECT_EQ(b.height, 12u * 20);
  EXPECT_EQ(b.roomId, kRoom);
  EXPECT_EQ(b.sender, kMe);
  // After a successful send the composer goes away from the event loop and not within the click,
  // so this waits for it.
  EXPECT_TRUE(WaitFor([] { return CBroadMsgSendDlg::Instance() == nullptr; }, 5000));

  // Reopened in the same room: 12 and red; another room keeps its own.
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_TRUMPET));
  dlg = CBroadMsgSendDlg::Instance();
  ASSERT_NE(dlg, nullptr);
  CString size;
  dlg->m_pSizes->GetLBText(dlg->m_pSizes->GetCurSel(), size);
  // The size is compared by its text, so the test shows which size position 3 stood for.
  EXPECT_EQ(S(size), "12");
  EXPECT_EQ(dlg->m_Colors.GetItemData(dlg->m_Colors.GetCurSel()), RGB(255, 0, 0));
  CBroadMsgSendDlg::DestroyInstance();
  EXPECT_EQ(CBroadMsgSendDlg::Instance(), nullptr);
  RecordingRoom& other = Open(ROOM_TYPE_LARGE, kRoom + 7);
  ASSERT_EQ("", ClickBar(other, ID_ROOMBAR_TRUMPET));
  dlg = CBroadMsgSendDlg::Instance();
  ASSERT_NE(dlg, nullptr);
  // Size and colour are kept per room: this one has no choice yet and starts with the first size
  // and black.
  EXPECT_EQ(dlg->m_pSizes->GetCurSel(), 0);
  EXPECT_EQ(dlg->m_Colors.GetItemData(dlg->m_Colors.GetCurSel()), RGB(0, 0, 0));
  // Opening again only brings the one composer forward.
  ASSERT_EQ("", ClickBar(room, ID_ROOMBAR_TRUMPET));
  EXPECT_EQ(CBroadMsgSendDlg::Instance(), dlg);
  // The composer still belongs to the other room, although this room's button was pressed last.
  EXPECT_EQ(dlg->m_dwRoomId, kRoom + 7);
}

// ---------------------------------------------------------------------------
// Renders

TEST_F(RoomInput, RenderOfTheInputUnderTheLargeRoomsBar) {
  RecordingRoom& room = Open(ROOM_TYPE_LARGE);
  Type(room, "大家好 ");
  ASSERT_EQ("", PickEmoticon(room, 13));
  Type(room, " look: ");
  Screenshot(room, QColor(40, 120, 220));
  // The emoticon is in the text as well but does not count; the screenshot is the one picture that
  // needs an upload.
  EXPECT_EQ(room.pane.m_Input.CountSendablePictures(), 1);
  const QImage shot = plat::ui::RenderToImage(&room);
  // Ends the test here, because saving an empty image would say nothing about the drawing.
  ASSERT_FALSE(shot.isNull());
  EXPECT_TRUE(shot.save(QString::fromStdString(chatviews_test::ArtefactPath("room-input-large.png"))));
  Open(ROOM_TYPE_TEN, kRoom + 1);
  EXPECT_TRUE(plat::ui::RenderToPng(rooms_.back().get(), chatviews_test::ArtefactPath("room-input-ten.png").c_str()));
}

}  // namespace
