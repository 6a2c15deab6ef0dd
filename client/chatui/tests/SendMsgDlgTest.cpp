// The one-to-one message window and its history list in the client's own
// world: the default skin, the client's resources, a link that is also the
// host services (the channel host of the tests), the message store of a
// scratch account and, end to end, the IM server double, a headless peer
// (imclient) and the web host double.
#include "client/chatui/SendMsgDlg.h"

#include <gtest/gtest.h>

#include <QApplication>
#include <QClipboard>
#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <QTextEdit>
#include <QTimer>
#include <QWindow>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>
#include <qpa/qwindowsysteminterface.h>

#include "client/app/tests/ResendClock.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/chatui/HistoryListBox.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "platform/core/GbkText.h"
#include "platform/core/GlobalMemory.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Dc.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/SystemMetrics.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/imchannelhost/ChannelHost.h"
#include "testing/webhost/WebHostDouble.h"

#if defined(__SANITIZE_ADDRESS__)
// The engine frees some of its own objects through a base without a virtual
// destructor; that is not ours to report.
extern "C" const char* __asan_default_options() { return "new_delete_type_mismatch=0"; }
#else
const bool kOneProcess = [] {
  if (!std::getenv("QTWEBENGINE_CHROMIUM_FLAGS")) setenv("QTWEBENGINE_CHROMIUM_FLAGS", "--single-process", 1);
  return true;
}();
#endif

using testing_support::WaitFor;

namespace {

constexpr DWORD kOwnUin = 10001;
constexpr DWORD kPeerUin = 10002;
constexpr int kLoadMs = 30000;
const char kSongTi[] = "宋体";

// Records what the window posts to its owner.
class OwnerWnd : public CWnd {
 public:
  OwnerWnd() {
    OnMessage(WM_IM_STARTPLUGIN, [this](WPARAM w, LPARAM l) -> LRESULT {
      posts.emplace_back(static_cast<DWORD>(w), static_cast<int>(l));
      return 0;
    });
  }
  std::vector<std::pair<DWORD, int>> posts;
};

// The custom emoticons the input and the window see.
class EmotionList : public IChatEmotionSource {
 public:
  EmotionList() {
    images.Create(22, 22, ILC_COLOR24 | ILC_MASK, 90, 0);
    for (int i = 0; i < 90; ++i) {
      char name[64];
      std::snprintf(name, sizeof name, "/face/Emotion/Emotion%03d.gif", i + 1);
      CCutImage gif;
      if (!gif.Load((plat::ProgramFolder() + name).c_str())) continue;
      CBitmap bitmap;
      bitmap.Attach(plat::ui::BitmapFromImage(gif.Image().convertToFormat(QImage::Format_ARGB32_Premultiplied)));
      images.Add(&bitmap, RGB(255, 255, 255));
    }
    SetChatEmotionSource(this);
  }
  ~EmotionList() override { SetChatEmotionSource(nullptr); }
  CImageList* GetEmotionImageList() override { return &images; }
  CImageList images;
  std::vector<CustomEmotionInfo> GetCustomEmotionList() override { return list; }
  std::vector<CustomEmotionInfo> list;
};

NuqMsg Stored(const std::string& text, DWORD time, BYTE direction) {
  NuqMsg m;
  m.peer = kPeerUin;
  m.time = time;
  m.text = text;
  m.direction = direction;
  m.fontFace = kSongTi;
  m.fontSize = 9;
  return m;
}

std::string Text(CWnd* w) {
  CString s;
  w->GetWindowText(s);
  return s.GetString();
}

class SendMsgDlgTest : public talvo_test::TalvoFixture {
 protected:
  void SetUp() override {
    StartWorld(ServerIp());
    LoadSkinAndResources();
    app_ = std::make_unique<CTalvoApp>();
    host_ = std::make_unique<ChannelHost>(root_ + "/", [this](const std::string& line) { hostLines_.push_back(line); });
    host_->ownUser.uin = kOwnUin;
    host_->ownUser.nickname = "me";
    const std::string account = root_ + "/" + std::to_string(kOwnUin);
    std::filesystem::create_directories(account);
    SetDataFolder((account + "/").c_str());
    contact_ = new NuqContact;
    contact_->uin = kPeerUin;
    contact_->nickname = "peer";
    contact_->country = "中国";
    contact_->province = "广东";
    contact_->status = STATUS_ONLINE;
    host_->contacts.push_back(contact_);
    ASSERT_TRUE(owner_.CreateEx(0, nullptr, "owner", WS_POPUP, CRect(0, 0, 10, 10), nullptr, 0));
  }
  void TearDown() override {
    if (host_) host_->destroyWindowsOfUser(0);
    for (NuqWindow* w : std::list<NuqWindow*>(theLink ? theLink->windows : std::list<NuqWindow*>())) delete w;
    owner_.DestroyWindow();
    host_.reset();
    app_.reset();
    TalvoFixture::TearDown();
  }
  virtual const char* ServerIp() { return nullptr; }

  CSendMsgDlg* Open(int mode = 0) {
    auto* dlg = new CSendMsgDlg(contact_, mode, &owner_);
    EXPECT_TRUE(dlg->GetSafeHwnd());
    dlg->setTop();
    EXPECT_TRUE(WaitFor([&] { return dlg->Transcript().m_bReady != 0; }, kLoadMs));
    return dlg;
  }
  // The transcript's conversation as text, once `part` shows in it.
  static bool Shows(CSendMsgDlg* dlg, const std::string& part) {
    return WaitFor([&] { return dlg->Transcript().GetTranscript().find(part) != std::string::npos; }, 10000);
  }
  // Replaces the input's text by `text`, typed as a person types it.
  static void Type(CSendMsgDlg* dlg, const char* text) {
    ASSERT_EQ("", plat::ui::UserFocus(dlg, IDC_SEND_INPUT));
    ASSERT_EQ("", plat::ui::UserKey(dlg, (std::string("{Ctrl+A}{Backspace}") + text).c_str())) << text;
  }
  // A click on "发送".
  static void ClickSend(CSendMsgDlg* dlg) { EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_SEND)) << "IDC_SEND_SEND"; }
  std::vector<std::string> StoredTexts() {
    RecordList<NuqMsg> all;
    LoadPeerMessageRecords(kPeerUin, all, 0);
    std::vector<std::string> out;
    for (const auto& m : all) out.push_back(m->text);
    return out;
  }
  void Render(CWnd* wnd, const char* name, QImage* out = nullptr) {
    const QImage image = plat::ui::RenderToImage(wnd);
    ASSERT_FALSE(image.isNull()) << name;
    EXPECT_TRUE(image.save(QString::fromStdString(testing_support::ArtefactPath("sendmsg", name)))) << name;
    if (out) *out = image;
  }

  std::unique_ptr<CTalvoApp> app_;
  std::unique_ptr<ChannelHost> host_;
  std::vector<std::string> hostLines_;
  NuqContact* contact_ = nullptr;
  OwnerWnd owner_;
  plat::ui::RecordingAnswerer answers_;
};

// ------------------------------------------------------------------ caption and texts

TEST(SendMsgCaption, NicknamesAreCutAtTenBytesWithoutSplittingACharacter) {
  struct Case {
    std::string nick;
    std::string shown;
  } cases[] = {
      {"abcdefghij", "abcdefghij"},
      {"abcdefghijk", "abcdefghij..."},
      {"a一二三四五", "a一二三四..."},
      {"一二三四五", "一二三四五"},
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(CSendMsgDlg::CaptionName(c.nick), c.shown) << c.nick;
}

TEST_F(SendMsgDlgTest, CaptionTextsAndStartSize) {
  contact_->nickname = "a一二三四五";
  CSendMsgDlg* dlg = Open();
  EXPECT_EQ(Text(dlg), "a一二三四...(10002)发送讯息");
  EXPECT_EQ(Text(dlg->GetDlgItem(IDC_SEND_NICK)), "a一二三四五");
  EXPECT_EQ(Text(dlg->GetDlgItem(IDC_SEND_PLACE)), "中国广东");
  EXPECT_FALSE(dlg->IsHistoryShown());
  EXPECT_FALSE(dlg->History().IsWindowVisible());
  EXPECT_EQ(theLink->findWindow(NW_SEND_MSG, kPeerUin, 0), static_cast<NuqWindow*>(dlg));
  // The outer width is the history list's.
  CRect r, list;
  dlg->GetWindowRect(&r);
  dlg->History().GetWindowRect(&list);
  EXPECT_EQ(r.Width(), plat::ui::DialogUnitsToPixels(0, 0, 264, 137).right);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
  EXPECT_EQ(theLink->findWindow(NW_SEND_MSG, kPeerUin, 0), nullptr);
}

// ------------------------------------------------------------------ Enter and the send-key menu

TEST_F(SendMsgDlgTest, EnterOrCtrlEnterSendsByTheOption) {
  CSendMsgDlg* dlg = Open();
  struct Case {
    bool enterSends;
    bool ctrl;
    bool sends;
  } cases[] = {{true, false, true}, {true, true, false}, {false, false, false}, {false, true, true}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enterSends << c.ctrl);
    host_->SetOptionFlag(OPTION_ENTER_SENDS, c.enterSends);
    // The person clicks into the input, types and presses the key.
    Type(dlg, "");
    ASSERT_EQ("", plat::ui::UserClick(&dlg->Input(), 10, 10));
    ASSERT_EQ("", plat::ui::UserKey(&dlg->Input(), c.ctrl ? "x{Ctrl+Return}" : "x{Return}"));
    EXPECT_EQ(Text(&dlg->Input()).empty(), c.sends) << Text(&dlg->Input());
  }
}

// The person clicks the arrow beside Send and picks a key from its menu (or
// none): the menu ticks the stored choice, and a pick stores the new one.
TEST_F(SendMsgDlgTest, SendKeyMenuTicksTheChoiceAndStoresIt) {
  CSendMsgDlg* dlg = Open();
  const DWORD before = host_->options.flags;
  struct Case {
    bool enterSends;  // stored before the click
    UINT pick;        // 0: the menu is left without a pick
    bool after;
  } cases[] = {
      {false, ID_SENDKEY_ENTER, true},
      {true, 0, true},
      {true, ID_SENDKEY_CTRLENTER, false},
      {false, 0, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.enterSends << " " << c.pick);
    host_->SetOptionFlag(OPTION_ENTER_SENDS, c.enterSends);
    if (c.enterSends)
      contact_->flags |= CF_ENTER_SENDS;
    else
      contact_->flags &= ~CF_ENTER_SENDS;
    const size_t menusBefore = answers_.Menus().size();
    if (c.pick) answers_.QueueMenuCommand(c.pick);
    ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_KEYMENU)) << "IDC_SEND_KEYMENU";
    const auto menus = answers_.Menus();
    ASSERT_EQ(menus.size(), menusBefore + 1);
    UINT ticked = 0;
    for (const auto& e : menus.back().entries)
      if (e.flags & MF_CHECKED) ticked = e.id;
    EXPECT_EQ(ticked, c.enterSends ? ID_SENDKEY_ENTER : ID_SENDKEY_CTRLENTER);
    // The pick comes as a posted command, as from a menu on the desktop.
    if (c.pick)
      EXPECT_TRUE(WaitFor([&] { return ((contact_->flags & CF_ENTER_SENDS) != 0) == c.after; }, 5000));
    else
      QCoreApplication::processEvents();
    EXPECT_EQ((contact_->flags & CF_ENTER_SENDS) != 0, c.after);
    bool on = !c.after;
    ASSERT_TRUE(host_->GetOptionFlag(OPTION_ENTER_SENDS, &on));
    EXPECT_EQ(on, c.after);
    // "Only online users" keeps its own bit.
    EXPECT_EQ(host_->options.flags & OF_ONLINE_ONLY, before & OF_ONLINE_ONLY);
  }
}

// A person opens the send-key menu with a click on its arrow, and the
// conversation window goes while the menu is up: closed by the window
// manager, or by the end of the session. The menu closes with the window,
// nothing is chosen or stored, and the client goes on with a new window.
TEST_F(SendMsgDlgTest, WindowGoingUnderItsOpenSendKeyMenuClosesTheMenuQuietly) {
  for (const std::string how : {"close", "session end"}) {
    SCOPED_TRACE(how);
    CSendMsgDlg* dlg = Open();
    const HWND h = dlg->GetSafeHwnd();
    QWindow* frame = dlg->GetWidget()->window()->windowHandle();
    ASSERT_NE(frame, nullptr);
    const DWORD flagsBefore = host_->options.flags;
    bool menuSeen = false;
    QTimer watch;
    watch.setInterval(10);
    QObject::connect(&watch, &QTimer::timeout, [&] {
      if (menuSeen || QApplication::activePopupWidget() == nullptr) return;
      menuSeen = true;
      if (how == "close") {
        QWindowSystemInterface::handleCloseEvent<QWindowSystemInterface::SynchronousDelivery>(frame);
      } else {
        host_->destroyUser();
      }
    });
    watch.start();
    // The real menu shows: no answerer while the person has it open.
    plat::ui::SetPromptAnswerer(nullptr);
    const std::string clicked = plat::ui::UserClickItem(dlg, IDC_SEND_KEYMENU);
    plat::ui::SetPromptAnswerer(&answers_);
    watch.stop();
    EXPECT_EQ(clicked, "");
    EXPECT_TRUE(menuSeen);
    EXPECT_TRUE(WaitFor([&] { return !::IsWindow(h) && QApplication::activePopupWidget() == nullptr; }, kLoadMs));
    EXPECT_EQ(host_->options.flags, flagsBefore);
  }
  // The session's end took the contact along: the next session's window
  // opens and its menu answers.
  contact_ = new NuqContact;
  contact_->uin = kPeerUin;
  contact_->nickname = "peer";
  contact_->status = STATUS_ONLINE;
  host_->contacts.push_back(contact_);
  CSendMsgDlg* next = Open();
  const size_t menusBefore = answers_.Menus().size();
  EXPECT_EQ(plat::ui::UserClickItem(next, IDC_SEND_KEYMENU), "");
  EXPECT_EQ(answers_.Menus().size(), menusBefore + 1);
}

TEST_F(SendMsgDlgTest, EmptyInputShowsTheErrorBox) {
  CSendMsgDlg* dlg = Open();
  ClickSend(dlg);
  const auto boxes = answers_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text.GetString()), "不能发空讯息");
  EXPECT_EQ(std::string(boxes[0].caption.GetString()), "错误");
}

TEST_F(SendMsgDlgTest, VideoAndFileButtonsAskTheOwner) {
  CSendMsgDlg* dlg = Open();
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_VIDEO)) << "IDC_SEND_VIDEO";
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_FILE)) << "IDC_SEND_FILE";
  ASSERT_TRUE(WaitFor([&] { return owner_.posts.size() == 2; }, 5000));
  EXPECT_EQ(owner_.posts[0], std::make_pair(kPeerUin, 1));
  EXPECT_EQ(owner_.posts[1], std::make_pair(kPeerUin, 0));
}

TEST_F(SendMsgDlgTest, OpenersMakeShowAndFeedTheWindow) {
  MainRoomOpeners openers;
  std::vector<DWORD> viewed;
  openers.viewPerson = [&](DWORD uin, CWnd*) { viewed.push_back(uin); };
  CSendMsgDlg::InstallOpeners(openers);
  NuqWindow* window = openers.messageWindow(contact_, 0, &owner_);
  ASSERT_NE(window, nullptr);
  EXPECT_EQ(theLink->findWindow(NW_SEND_MSG, kPeerUin, 0), window);
  openers.showMessageWindow(window);
  auto* dlg = dynamic_cast<CSendMsgDlg*>(window);
  ASSERT_NE(dlg, nullptr);
  EXPECT_TRUE(dlg->IsWindowVisible());
  ASSERT_TRUE(WaitFor([&] { return dlg->Transcript().m_bReady != 0; }, kLoadMs));
  // The main window hands received messages through the sink.
  NuqMsg m = Stored("through the sink", 1700000000, MSG_DIR_RECEIVED);
  IReceivedMessageSink* sink = dlg;
  sink->OnRecvMessage(&m);
  EXPECT_TRUE(Shows(dlg, "through the sink"));
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_FACE)) << "IDC_SEND_FACE";
  EXPECT_EQ(viewed, std::vector<DWORD>{kPeerUin});
  CSendMsgDlg::s_viewPerson = nullptr;
}

// ------------------------------------------------------------------ showing messages

TEST_F(SendMsgDlgTest, BlockedPatternsSkipEmptyLines) {
  CSendMsgDlg* dlg = Open();
  struct Case {
    std::vector<std::string> lines;
    std::string text;
    std::string shown;
  } cases[] = {
      {{}, "xxabcyy", "xxabcyy"},
      {{"", "a"}, "xxabcyy", "xxabcyy"},
      {{"abcX"}, "xxabcyy", kSendBlockedMessage},
      {{"zzzX", "abcX"}, "abc", kSendBlockedMessage},
      {{"abcX"}, "ab c", "ab c"},
  };
  for (const Case& c : cases) {
    app_->m_dataLists.m_scriptMaskList.assign(c.lines.begin(), c.lines.end());
    NuqMsg m = Stored(c.text, 1, MSG_DIR_RECEIVED);
    dlg->ShowMessage(&m, 0xFF0000, 1);
    EXPECT_EQ(m.text, c.shown) << c.text;
  }
}

TEST_F(SendMsgDlgTest, ReceivedMessagesShowWithHeaderAndFlashWhileInactive) {
  CSendMsgDlg* dlg = Open();
  NuqMsg m = Stored("<b>hello</b>", 1700000000, MSG_DIR_RECEIVED);
  m.fontSize = 0;
  m.fontFace = "";
  contact_->nickname = "<p>";
  dlg->OnRecvMessage(&m);
  EXPECT_EQ(m.fontSize, 9);
  EXPECT_EQ(m.fontColor, 0xFF0000u);
  EXPECT_EQ(m.fontFace, std::string(dlg->DefaultFormat().szFaceName));
  ASSERT_TRUE(Shows(dlg, "hello"));
  const std::string& html = dlg->Transcript().GetTranscript();
  // The name is escaped once by the transcript; the header is blue.
  EXPECT_NE(html.find("&lt;p&gt; ("), std::string::npos) << html;
  EXPECT_EQ(html.find("&amp;lt;"), std::string::npos) << html;
  EXPECT_NE(html.find("#0000ff"), std::string::npos) << html;
  // Flashing follows activation.
  const bool active = CWnd::GetActiveWindow() == dlg;
  EXPECT_EQ(dlg->IsFlashing(), !active);
  dlg->SendMessage(WM_ACTIVATE, WA_ACTIVE, 0);
  EXPECT_FALSE(dlg->IsFlashing());
}

TEST_F(SendMsgDlgTest, CancelCarriesTheInputFormatToTheNextWindow) {
  CSendMsgDlg* dlg = Open();
  CHARFORMAT cf;
  cf.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE | CFM_FACE;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = 0x0000FF;
  cf.yHeight = 12 * 20;
  std::snprintf(cf.szFaceName, sizeof cf.szFaceName, "%s", kSongTi);
  dlg->Input().ApplyCharFormat(cf);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
  CSendMsgDlg* next = Open();
  EXPECT_EQ(next->DefaultFormat().crTextColor, 0x0000FFu);
  EXPECT_EQ(next->DefaultFormat().yHeight, 12 * 20);
  EXPECT_TRUE(next->DefaultFormat().dwEffects & CFE_BOLD);
  EXPECT_EQ(std::string(next->DefaultFormat().szFaceName), kSongTi);
}

TEST_F(SendMsgDlgTest, RecentMessagesInModeOneAreGreyNewestLast) {
  for (int i = 0; i < 4; ++i) {
    NuqMsg m = Stored("recent" + std::to_string(i), 1700000000 + i, MSG_DIR_RECEIVED);
    ASSERT_TRUE(SaveMessageRecord(m));
  }
  contact_->flags |= CF_SHOW_RECENT;
  CSendMsgDlg* dlg = Open(1);
  ASSERT_TRUE(Shows(dlg, "recent3"));
  const std::string& html = dlg->Transcript().GetTranscript();
  EXPECT_EQ(html.find("recent0"), std::string::npos);
  // The store yields newest first; the window shows them in reverse.
  EXPECT_LT(html.find("recent1"), html.find("recent2"));
  EXPECT_LT(html.find("recent2"), html.find("recent3"));
  EXPECT_NE(html.find("#808080"), std::string::npos);
}

// ------------------------------------------------------------------ window state

TEST_F(SendMsgDlgTest, MaximiseAndRestoreFollowTheStateTable) {
  const RECT screen{0, 0, 1280, 1024};
  const RECT work{0, 0, 1280, 990};
  plat::ui::SetScreenForTests(&screen, &work);
  CSendMsgDlg* dlg = Open();
  dlg->MoveWindow(100, 80, 420, 400);
  // Any other command in the normal state, from the system; one that starts
  // no move of the frame, which would take the person's next click.
  dlg->SendMessage(WM_SYSCOMMAND, SC_KEYMENU, 0);
  CRect start;
  dlg->GetWindowRect(&start);
  EXPECT_EQ(dlg->CurrentRect(), start);

  // A person's click on a caption button the window draws on its title bar.
  auto caption = [dlg](const CRect& box) {
    return box.IsRectEmpty() ? std::string("no button")
                             : plat::ui::UserClickFrame(dlg, box.CenterPoint().x, box.CenterPoint().y);
  };
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_HISTORY_BUTTON)) << "IDC_SEND_HISTORY_BUTTON";
  ASSERT_TRUE(dlg->IsHistoryShown());
  ASSERT_EQ("", caption(dlg->MaxRect())) << "maximise";
  EXPECT_TRUE(dlg->IsMaximizedState());
  EXPECT_FALSE(dlg->IsHistoryShown());
  EXPECT_FALSE(dlg->History().IsWindowVisible());
  EXPECT_EQ(dlg->CurrentRect().bottom, work.bottom + 5);
  ASSERT_EQ("", caption(dlg->MaxRect())) << "restore";
  EXPECT_FALSE(dlg->IsMaximizedState());
  CRect r;
  dlg->GetWindowRect(&r);
  EXPECT_EQ(r, start);

  // Minimised while maximised: the first restore brings the maximised window back.
  ASSERT_EQ("", caption(dlg->MaxRect())) << "maximise";
  ASSERT_EQ("", caption(dlg->MinRect())) << "minimise";
  // Restored from the task bar, which is no window of ours to click.
  dlg->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(dlg->IsMaximizedState());
  dlg->setTop();  // does nothing while maximised
  EXPECT_TRUE(dlg->IsMaximizedState());
  ASSERT_EQ("", caption(dlg->MaxRect())) << "restore";
  EXPECT_FALSE(dlg->IsMaximizedState());
  dlg->GetWindowRect(&r);
  EXPECT_EQ(r, start);
  plat::ui::SetScreenForTests(nullptr, nullptr);
}

TEST_F(SendMsgDlgTest, HistoryShownAndHiddenRendersAtItsPlaces) {
  for (int i = 0; i < 3; ++i) {
    NuqMsg m = Stored("stored " + std::to_string(i), 1700000000 + i, i % 2 ? MSG_DIR_RECEIVED : MSG_DIR_SENT);
    ASSERT_TRUE(SaveMessageRecord(m));
  }
  CSendMsgDlg* dlg = Open();
  NuqMsg m = Stored("hello there", 1700000000, MSG_DIR_RECEIVED);
  dlg->OnRecvMessage(&m);
  ASSERT_TRUE(Shows(dlg, "hello there"));
  QImage hidden, shown;
  Render(dlg, "sendmsg-history-hidden.png", &hidden);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_HISTORY_BUTTON)) << "IDC_SEND_HISTORY_BUTTON";
  EXPECT_EQ(dlg->History().GetCount(), 3);
  Render(dlg, "sendmsg-history-shown.png", &shown);
  CRect list;
  dlg->History().GetWindowRect(&list);
  EXPECT_EQ(shown.height() - hidden.height(), list.Height() + 2);
  // The transcript is white under the band; the band is the skin's.
  CRect chat;
  dlg->Transcript().GetWindowRect(&chat);
  dlg->ScreenToClient(&chat);
  EXPECT_GT(chat.top, 20);
  const QColor mid = hidden.pixelColor(chat.left + chat.Width() / 2, chat.bottom - 5);
  EXPECT_GT(mid.lightness(), 230) << mid.name().toStdString();
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_HISTORY_BUTTON)) << "IDC_SEND_HISTORY_BUTTON";
  EXPECT_EQ(dlg->History().GetCount(), 0);
}

// ------------------------------------------------------------------ the history list

TEST(HistoryItem, FirstPictureReferenceBecomesAMark) {
  struct Case {
    std::string text;
    std::string body;
  } cases[] = {
      {"plain", "plain"},
      {"a<USE SRC=http://h/1.jpg></IMG>b<USE SRC=http://h/2.jpg></IMG>",
       "a[图片]b<USE SRC=http://h/2.jpg></IMG>"},
      {"<USE SRC=http://h/1.jpg></IMG><USE SRC=http://h/1.jpg></IMG>", "[图片][图片]"},
      {"</IMG> then <USE SRC=x", "</IMG> then <USE SRC=x"},
  };
  for (const Case& c : cases) {
    NuqMsg m = Stored(c.text, 0, MSG_DIR_SENT);
    const std::string item = CHistoryListBox::FormatItem(m, "me");
    const size_t br = item.find("\r\n");
    ASSERT_NE(br, std::string::npos);
    EXPECT_EQ(item.substr(br + 2), c.body) << c.text;
    EXPECT_NE(item.find(")   me\r\n"), std::string::npos) << item;
  }
}

// An entry's second line (the message, in blue) shows whole: its descenders
// are drawn inside the entry, not covered by the next entry's header.
TEST_F(SendMsgDlgTest, HistoryEntriesShowTheirSecondLineWhole) {
  for (int i = 0; i < 2; ++i) {
    NuqMsg m = Stored("gjpqy gjpqy", 1700000000 + i, i % 2 ? MSG_DIR_RECEIVED : MSG_DIR_SENT);
    ASSERT_TRUE(SaveMessageRecord(m));
  }
  CSendMsgDlg* dlg = Open();
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_HISTORY_BUTTON));
  CHistoryListBox& list = dlg->History();
  ASSERT_EQ(list.GetCount(), 2);
  QImage shot;
  Render(dlg, "sendmsg-history-lines.png", &shot);
  shot = plat::ui::RenderToImage(&list).convertToFormat(QImage::Format_RGB32);
  CClientDC dc(&list);
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  const int line = tm.tmHeight;
  for (int i = 0; i < 2; ++i) {
    CRect item;
    list.GetItemRect(i, &item);
    EXPECT_GE(item.Height(), 2 * line) << i;
    auto blue = [&](int top, int bottom) {
      int n = 0;
      for (int y = std::max(0, top); y < std::min(shot.height(), bottom); ++y)
        for (int x = item.left; x < std::min(shot.width(), int(item.right)); ++x) {
          const QRgb p = shot.pixel(x, y);
          n += qBlue(p) > 150 && qRed(p) < 110 && qGreen(p) < 110;
        }
      return n;
    };
    // Below the base line of the second line: the descenders of "gjpqy".
    EXPECT_GT(blue(item.top + line + tm.tmAscent, item.top + 2 * line), 0) << i;
    // The header line holds no blue.
    EXPECT_EQ(blue(item.top, item.top + line), 0) << i;
  }
}

TEST_F(SendMsgDlgTest, HistoryLoadsDeletesCopiesAndMeasures) {
  CSendMsgDlg* dlg = Open();
  CHistoryListBox& list = dlg->History();
  // No messages: an empty list, and true; a stranger to the link: false.
  EXPECT_TRUE(list.LoadHistory(kPeerUin));
  EXPECT_EQ(list.GetCount(), 0);
  EXPECT_FALSE(list.LoadHistory(424242));

  std::string lines = "first";
  for (int i = 0; i < 12; ++i) lines += "\r\nline";
  const char* texts[] = {"one", "two", "three", lines.c_str()};
  for (int i = 0; i < 4; ++i) {
    NuqMsg m = Stored(texts[i], 1700000000 + i, i % 2 ? MSG_DIR_RECEIVED : MSG_DIR_SENT);
    ASSERT_TRUE(SaveMessageRecord(m));
  }
  const std::vector<std::string> stored = StoredTexts();
  ASSERT_EQ(stored.size(), 4u);
  // The person shows the history: the list loads.
  ASSERT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_HISTORY_BUTTON)) << "IDC_SEND_HISTORY_BUTTON";
  ASSERT_EQ(list.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    CString item;
    list.GetText(i, item);
    EXPECT_NE(std::string(item.GetString()).find(stored[i]), std::string::npos) << i;
  }
  // Twelve line breaks measure eleven lines of the height they are drawn with.
  CClientDC dc(&list);
  TEXTMETRIC tm;
  dc.GetTextMetrics(&tm);
  for (int i = 0; i < 4; ++i) {
    CString item;
    list.GetText(i, item);
    if (std::string(item.GetString()).find(lines) == std::string::npos) continue;
    MEASUREITEMSTRUCT mis;
    mis.itemID = static_cast<UINT>(i);
    list.MeasureItem(&mis);
    EXPECT_GE(static_cast<LONG>(mis.itemHeight), tm.tmHeight * 11);
    EXPECT_LE(static_cast<LONG>(mis.itemHeight), (tm.tmHeight + 2) * 11);
  }

  // The person right-clicks an entry and picks from its menu; the pick
  // comes as a posted command, as from a menu on the desktop.
  auto rightClick = [&](int index, UINT pick) -> std::string {
    CRect item, client;
    list.GetClientRect(&client);
    list.GetItemRect(index, &item);
    // An entry not wholly in view is first brought in with the wheel.
    for (int turns = 0; turns < 4 && (item.top < 0 || item.bottom > client.bottom); ++turns) {
      const std::string why = plat::ui::UserWheel(&list, 10, 10, item.top < 0 ? 1 : -1);
      if (!why.empty()) return "wheel: " + why;
      list.GetItemRect(index, &item);
    }
    answers_.QueueMenuCommand(pick);
    return plat::ui::UserClick(&list, item.left + 5, item.top + 3, true);
  };
  auto clipboard = [] {
    std::string text;
    if (!OpenClipboard(nullptr)) return text;
    if (HANDLE data = GetClipboardData(CF_TEXT)) {
      text = static_cast<const char*>(GlobalLock(data));
      GlobalUnlock(data);
    }
    CloseClipboard();
    return text;
  };

  // Copy puts the entry's text on the clipboard.
  CString second;
  list.GetText(1, second);
  ASSERT_EQ("", rightClick(1, ID_HISTORY_COPY));
  EXPECT_EQ(list.GetCurSel(), 1);
  EXPECT_TRUE(WaitFor([&] { return clipboard() == second.GetString(); }, 5000)) << clipboard();

  // Deleting entry 2 removes the third stored message.
  ASSERT_EQ("", rightClick(2, ID_HISTORY_DELETE));
  EXPECT_TRUE(WaitFor([&] { return list.GetCount() == 3; }, 5000));
  const std::vector<std::string> after = StoredTexts();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], stored[0]);
  EXPECT_EQ(after[1], stored[1]);
  EXPECT_EQ(after[2], stored[3]);

  // The menu offers the three commands with their pictures; left without a
  // pick, it changes nothing.
  const size_t menusBefore = answers_.Menus().size();
  ASSERT_EQ("", rightClick(0, 0));
  const auto menus = answers_.Menus();
  ASSERT_EQ(menus.size(), menusBefore + 1);
  std::vector<UINT> ids;
  for (const auto& e : menus.back().entries) {
    if (e.id != 0) {
      ids.push_back(e.id);
      EXPECT_TRUE(e.flags & MF_OWNERDRAW) << e.id;
    }
  }
  EXPECT_EQ(ids, (std::vector<UINT>{ID_HISTORY_COPY, ID_HISTORY_CUT, ID_HISTORY_DELETE}));
  EXPECT_EQ(list.GetCurSel(), 0);
  QCoreApplication::processEvents();
  EXPECT_EQ(list.GetCount(), 3);
}

// ------------------------------------------------------------------ end to end

// The headless peer as its own process; its printed lines are collected.
class Peer {
 public:
  Peer(const std::string& server, const std::string& dataDir) {
    const QString program = QCoreApplication::applicationDirPath() + "/imclient";
    m_process.start(program, {"--server", QString::fromStdString(server), "--uin", QString::number(kPeerUin),
                              "--password", "demo2", "--data", QString::fromStdString(dataDir)});
  }
  ~Peer() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  // The first received-message line holding `part`, or "" after the wait.
  std::string Received(const std::string& part, int ms = 15000) {
    std::string found;
    WaitFor(
        [&] {
          m_out += m_process.readAllStandardOutput().toStdString();
          for (size_t at = m_out.find("onRecvMessage"); at != std::string::npos; at = m_out.find("onRecvMessage", at + 1)) {
            const std::string line = m_out.substr(at, m_out.find('\n', at) - at);
            if (line.find(part) != std::string::npos) {
              found = line;
              return true;
            }
          }
          return false;
        },
        ms);
    return found;
  }
  bool LoggedIn() {
    return WaitFor(
        [&] {
          m_out += m_process.readAllStandardOutput().toStdString();
          return m_out.find("onLoginReply") != std::string::npos;
        },
        15000);
  }

 private:
  QProcess m_process;
  std::string m_out;
};

// An emoticon picture of the program folder, grown with trailing bytes to `size`.
std::string GifOfSize(size_t size) {
  std::ifstream in(plat::ProgramFolder() + "/face/Emotion/Emotion001.gif", std::ios::binary);
  std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (size_t i = bytes.size(); i < size; ++i) bytes += static_cast<char>(i * 7);
  if (size < bytes.size()) ADD_FAILURE() << "the picture is larger than " << size;
  return bytes;
}

class SendMsgEndToEnd : public SendMsgDlgTest {
 protected:
  void SetUp() override {
    SendMsgDlgTest::SetUp();
    if (HasFatalFailure()) return;
    // The test host signs in on 127.0.0.1, at a port of the double's choosing.
    server_ = std::make_unique<imserver::ImServerDouble>();
    ASSERT_TRUE(server_->Start(0, "127.0.0.1"));
    server_->AddAccount(imserver::Account(kOwnUin, "demo1", "one"));
    server_->AddAccount(imserver::Account(kPeerUin, "demo2", "two"));
    // The window's own contact record stands for the peer in the link.
    host_->contacts.remove(contact_);
    int result = -2;
    host_->LogIn(server_->Port(), kOwnUin, "demo1", [&](int r) { result = r; });
    ASSERT_TRUE(WaitFor([&] { return result != -2; }, 15000));
    ASSERT_EQ(result, 0);
    host_->ownUser.nickname = "me";
    if (NuqContact* known = host_->findContact(kPeerUin, 0xFFFFFFFF)) {
      delete contact_;
      contact_ = known;
    } else {
      host_->contacts.push_back(contact_);
    }
    contact_->nickname = "peer";
    contact_->status = STATUS_ONLINE;
    SetDataFolder((root_ + "/" + std::to_string(kOwnUin) + "/").c_str());
    peer_ = std::make_unique<Peer>("127.0.0.1:" + std::to_string(server_->Port()), scratch_ + "/peer");
    ASSERT_TRUE(peer_->LoggedIn());
  }
  void TearDown() override {
    peer_.reset();
    web_.Stop();
    SendMsgDlgTest::TearDown();
  }
  void StartWeb(const webhost::Reply& reply) {
    web_.SetReply("/upfile.aspx", reply);
    ASSERT_TRUE(web_.Start(0, "127.0.0.1"));
    host_->uploadHost = web_.HostPort();
    host_->uploadResult = [](DWORD id, int code, const std::string& url, int type) {
      if (type != 0 || theLink == nullptr) return;
      if (auto* dlg = dynamic_cast<CSendMsgDlg*>(theLink->findWindow(NW_SEND_MSG, id, 0)))
        dlg->OnPictureUploaded(code, url);
    };
  }
  // A custom emoticon file of the signed-in user, and its path as the
  // window names it.
  std::string UserFace(DWORD number, const std::string& bytes) {
    const std::string folder = root_ + "/" + std::to_string(kOwnUin) + "/UserFace";
    std::filesystem::create_directories(folder);
    std::ofstream(folder + "/" + std::to_string(number) + ".gif", std::ios::binary) << bytes;
    return folder + "/" + std::to_string(number) + ".gif";
  }
  void InsertFace(CSendMsgDlg* dlg, DWORD number, const std::string& path) {
    CCutImage check;
    EXPECT_TRUE(check.Load(path.c_str())) << path;
    EXPECT_TRUE(dlg->IsContactOnline());
    dlg->Input().SendMessage(WM_IM_INSERTCUSTOMFACE, number, reinterpret_cast<LPARAM>(path.c_str()));
  }
  size_t Uploads() { return web_.RequestCount(); }

  std::unique_ptr<Peer> peer_;
  webhost::WebHostDouble web_;
  EmotionList emotions_;
};

TEST_F(SendMsgEndToEnd, TextReachesThePeerInItsFontAndIsStoredAfterTheAcknowledgement) {
  CSendMsgDlg* dlg = Open();
  ASSERT_EQ(emotions_.images.GetImageCount(), 90);
  CHARFORMAT cf;
  cf.dwMask = CFM_BOLD | CFM_COLOR | CFM_SIZE | CFM_FACE;
  cf.dwEffects = CFE_BOLD;
  cf.crTextColor = 0x0000FF;
  cf.yHeight = 12 * 20;
  std::snprintf(cf.szFaceName, sizeof cf.szFaceName, "%s", kSongTi);
  dlg->Input().ApplyCharFormat(cf);
  Type(dlg, "hi/:wx");
  // The typed text in that font, as keys typed after the choice would be.
  dlg->Input().SetSel(0, -1);
  dlg->Input().SetSelectionCharFormat(cf);
  dlg->Input().SetSel(-1, -1);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDC_SEND_SEND)) << "IDC_SEND_SEND";
  EXPECT_TRUE(StoredTexts().empty());  // not before the acknowledgement
  const std::string line = peer_->Received("hi/:wx");
  ASSERT_FALSE(line.empty());
  EXPECT_NE(line.find("fontFace=" + plat::GbkToQString(kSongTi).toStdString()), std::string::npos) << line;
  EXPECT_NE(line.find("fontSize=12"), std::string::npos) << line;
  EXPECT_NE(line.find("fontColor=255"), std::string::npos) << line;
  EXPECT_NE(line.find("fontStyle=1"), std::string::npos) << line;
  ASSERT_TRUE(WaitFor([&] { return StoredTexts() == std::vector<std::string>{"hi/:wx"}; }, 10000));
  EXPECT_TRUE(Text(&dlg->Input()).empty());
  const std::string& html = dlg->Transcript().GetTranscript();
  EXPECT_NE(html.find("me ("), std::string::npos) << html;
  EXPECT_NE(html.find("#008000"), std::string::npos) << html;
  ASSERT_TRUE(WaitFor(
      [&] {
        CHtmlDocument* doc = dlg->Transcript().GetHtmlDocument();
        const std::string src = doc ? std::string(doc->GetElementById("image0").GetAttribute("src")) : "";
        return src.size() > 14 && src.compare(src.size() - 14, 14, "Emotion001.gif") == 0;
      },
      10000));
}

TEST_F(SendMsgEndToEnd, UnacknowledgedMessageAsksAndYesResendsWithANewSequence) {
  CSendMsgDlg* dlg = Open();
  imserver::Switches off;
  off.acknowledge = false;
  server_->SetSwitches(off);
  Type(dlg, "again");
  ClickSend(dlg);
  const DWORD first = dlg->seq;
  answers_.QueueAnswer(IDYES);
  // The resends expire on the test clock, the first message's and then those
  // of the one Yes sends again.
  talvo_test::ResendClock clock([&] { host_->session->checkSendQueue(); });
  ASSERT_TRUE(WaitFor([&] {
    if (!answers_.MessageBoxes().empty()) return true;
    clock.Step();
    return false;
  }));
  EXPECT_EQ(server_->Arrivals(static_cast<uint16_t>(first)), 1 + SEND_MAX_RESENDS);
  const auto box = answers_.MessageBoxes().front();
  EXPECT_EQ(std::string(box.text.GetString()), "连接服务器超时，可能是网络不通，是否重发？");
  EXPECT_EQ(std::string(box.caption.GetString()), "对不起");
  EXPECT_EQ(box.type, static_cast<UINT>(MB_YESNO | MB_ICONERROR));
  EXPECT_NE(dlg->seq, first);
  server_->SetSwitches(imserver::Switches());
  ASSERT_TRUE(WaitFor([&] {
    if (StoredTexts() == std::vector<std::string>{"again"}) return true;
    clock.Step();
    return false;
  }));
}

TEST_F(SendMsgEndToEnd, WindowClosedBeforeTheAcknowledgementStoresNothing) {
  CSendMsgDlg* dlg = Open();
  imserver::Switches late;
  late.delayMs = 800;
  server_->SetSwitches(late);
  Type(dlg, "bye");
  ClickSend(dlg);
  EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
  ASSERT_FALSE(peer_->Received("bye").empty());
  // Well past the acknowledgement's arrival.
  QTest::qWait(1500);
  EXPECT_TRUE(StoredTexts().empty());
}

TEST_F(SendMsgEndToEnd, CustomEmoticonsAreUploadedWithTheirOwnBytesAndSentByAddress) {
  StartWeb({200, "text/html", "<html><body>\nhttp://h/p.jpg\n</body></html>", false});
  for (DWORD number : {DWORD{5}, DWORD{1001}}) {
    SCOPED_TRACE(number);
    emotions_.list = {{number, "gif"}};
    const std::string bytes = GifOfSize(SENDMSG_MAX_PICTURE_BYTES);
    const std::string path = UserFace(number, bytes);
    CSendMsgDlg* dlg = Open();
    // Words of this pass alone: the peer's output still holds the first.
    const std::string words = "pass " + std::to_string(number) + " my jpg";
    Type(dlg, words.c_str());
    InsertFace(dlg, number, path);
    ASSERT_EQ(dlg->GetPictureCount(), 1);
    const size_t before = Uploads();
    ClickSend(dlg);
    ASSERT_TRUE(WaitFor([&] { return Uploads() > before; }, 15000));
    const webhost::Request request = web_.Requests().back();
    bool sawFile = false;
    for (const webhost::FormField& f : request.fields) {
      if (!f.fileName.empty()) {
        sawFile = true;
        EXPECT_EQ(f.bytes.size(), bytes.size());
        EXPECT_TRUE(f.bytes == bytes);
      }
    }
    EXPECT_TRUE(sawFile);
    const std::string line = peer_->Received(words + "<USE SRC=http://h/p.jpg></IMG>");
    EXPECT_FALSE(line.empty());
    // The echo: the local file by a quoted address; the words as typed.
    const std::string& html = dlg->Transcript().GetTranscript();
    EXPECT_NE(html.find("<IMG SRC=\"file:///"), std::string::npos) << html;
    EXPECT_NE(html.find("UserFace\\" + std::to_string(number) + ".gif\">"), std::string::npos) << html;
    EXPECT_NE(html.find(words + "<IMG"), std::string::npos) << html;
    EXPECT_FALSE(dlg->HasKeptMessage());
    EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDCANCEL)) << "IDCANCEL";
  }
}

TEST_F(SendMsgEndToEnd, ScreenshotIsSavedUploadedAndEchoedFromItsFile) {
  StartWeb({200, "text/html", "<html><body>\nhttp://h/shot.jpg\n</body></html>", false});
  CSendMsgDlg* dlg = Open();
  QImage screen(200, 100, QImage::Format_RGB32);
  screen.fill(QColor(200, 30, 30));
  dlg->ScreenGrab().m_hScreen = plat::ui::BitmapFromImage(screen);
  dlg->ScreenGrab().m_rcSelect = {10, 10, 110, 60};
  Type(dlg, "see jpg ");
  dlg->SendMessage(WM_IM_SCREENSHOT_DONE, 0, 0);
  ASSERT_EQ(dlg->GetPictureCount(), 1);
  EXPECT_EQ(dlg->Input().CountSendablePictures(), 1);
  ClickSend(dlg);
  ASSERT_TRUE(WaitFor([&] { return Uploads() == 1; }, 15000));
  const std::string line = peer_->Received("see jpg <USE SRC=http://h/shot.jpg></IMG>");
  EXPECT_FALSE(line.empty());
  // The saved file is what went up.
  std::string saved;
  for (const auto& entry : std::filesystem::directory_iterator(root_ + "/ScreenBmp")) saved = entry.path().string();
  ASSERT_FALSE(saved.empty());
  std::ifstream in(saved, std::ios::binary);
  const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  bool same = false;
  const webhost::Request request = web_.Requests().back();
  for (const webhost::FormField& f : request.fields)
    if (!f.fileName.empty()) same = f.bytes == bytes;
  EXPECT_TRUE(same) << saved;
  const std::string name = std::filesystem::path(saved).filename().string();
  const std::string& html = dlg->Transcript().GetTranscript();
  EXPECT_NE(html.find("ScreenBmp\\" + name + "\">"), std::string::npos) << html;
  EXPECT_NE(html.find("see jpg <IMG"), std::string::npos) << html;
}

// A picture pasted into the input (Ctrl+V, as a person does) goes the way of
// a screenshot: saved, uploaded and received by the peer as a picture.
TEST_F(SendMsgEndToEnd, APastedPictureReachesThePeerAsAPicture) {
  StartWeb({200, "text/html", "<html><body>\nhttp://h/pasted.jpg\n</body></html>", false});
  CSendMsgDlg* dlg = Open();
  QImage picture(60, 40, QImage::Format_RGB32);
  picture.fill(QColor(30, 160, 40));
  QApplication::clipboard()->setImage(picture);
  Type(dlg, "look ");
  ASSERT_EQ("", plat::ui::UserFocus(dlg, IDC_SEND_INPUT));
  ASSERT_EQ("", plat::ui::UserKey(dlg, "{Ctrl+End}{Ctrl+V}"));
  QApplication::clipboard()->clear();
  ASSERT_EQ(dlg->GetPictureCount(), 1);
  EXPECT_EQ(dlg->Input().CountSendablePictures(), 1);
  ClickSend(dlg);
  ASSERT_TRUE(WaitFor([&] { return Uploads() == 1; }, 15000));
  EXPECT_FALSE(peer_->Received("look <USE SRC=http://h/pasted.jpg></IMG>").empty());
  // What went up is the pasted picture, as a JPEG.
  const webhost::Request request = web_.Requests().back();
  QImage sent;
  for (const webhost::FormField& f : request.fields)
    if (!f.fileName.empty()) sent.loadFromData(reinterpret_cast<const uchar*>(f.bytes.data()), static_cast<int>(f.bytes.size()), "JPEG");
  ASSERT_FALSE(sent.isNull());
  EXPECT_EQ(sent.size(), QSize(60, 40));
  const QColor middle = sent.pixelColor(30, 20);
  EXPECT_NEAR(middle.green(), 160, 12);
  EXPECT_NEAR(middle.red(), 30, 12);
}

TEST_F(SendMsgEndToEnd, PictureTooLargeOrMissingKeepsTheWords) {
  StartWeb({200, "text/html", "<html><body>\nhttp://h/p.jpg\n</body></html>", false});
  emotions_.list = {{7, "gif"}};
  CSendMsgDlg* dlg = Open();
  // One byte too many: refused, nothing uploaded, the words stay.
  std::string path = UserFace(7, GifOfSize(SENDMSG_MAX_PICTURE_BYTES + 1));
  Type(dlg, "my jpg");
  InsertFace(dlg, 7, path);
  ASSERT_EQ(dlg->GetPictureCount(), 1);
  ClickSend(dlg);
  auto boxes = answers_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text.GetString()), "选取的图片太大,不能传送!");
  EXPECT_EQ(Text(&dlg->Input()), "my jpg");
  EXPECT_EQ(dlg->Input().CountSendablePictures(), 0);
  EXPECT_EQ(dlg->GetPictureCount(), 0);
  EXPECT_FALSE(dlg->HasKeptMessage());
  // A file gone before the send: a notice, nothing sent.
  path = UserFace(7, GifOfSize(4096));
  InsertFace(dlg, 7, path);
  std::filesystem::remove(root_ + "/" + std::to_string(kOwnUin) + "/UserFace/7.gif");
  ClickSend(dlg);
  EXPECT_TRUE(Shows(dlg, "传图失败!"));
  EXPECT_EQ(Text(&dlg->Input()), "my jpg");
  EXPECT_EQ(Uploads(), 0u);
  EXPECT_TRUE(peer_->Received("my jpg", 1000).empty());
}

TEST_F(SendMsgEndToEnd, FailedUploadNoticeAndSecondPictureWhileUploading) {
  StartWeb({500, "text/html", "no", false});
  emotions_.list = {{8, "gif"}};
  const std::string path = UserFace(8, GifOfSize(4096));
  CSendMsgDlg* dlg = Open();
  Type(dlg, "pic");
  InsertFace(dlg, 8, path);
  ClickSend(dlg);
  ASSERT_TRUE(Shows(dlg, "传图失败!"));
  EXPECT_NE(dlg->Transcript().GetTranscript().find("#6e6e6e"), std::string::npos);
  EXPECT_FALSE(dlg->HasKeptMessage());

  // A result with nothing kept sends nothing.
  const DWORD seqBefore = dlg->seq;
  dlg->OnPictureUploaded(0, "http://h/x.jpg");
  EXPECT_EQ(dlg->seq, seqBefore);

  // While one picture uploads, a second is refused and the words stay.
  web_.SetReply("/upfile.aspx", {200, "text/html", "", true});
  Type(dlg, "first");
  InsertFace(dlg, 8, path);
  ClickSend(dlg);
  ASSERT_TRUE(dlg->HasKeptMessage());
  Type(dlg, "second");
  InsertFace(dlg, 8, path);
  ClickSend(dlg);
  const auto boxes = answers_.MessageBoxes();
  ASSERT_FALSE(boxes.empty());
  EXPECT_EQ(std::string(boxes.back().text.GetString()), "正在传送上一张截图,请稍候进行...");
  EXPECT_NE(Text(&dlg->Input()).find("second"), std::string::npos);
  EXPECT_EQ(dlg->GetPictureCount(), 0);
  web_.Stop();
}

}  // namespace
