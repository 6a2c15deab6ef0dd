// The one-to-one message window and its history list in the client's own
// world: the default skin, the client's resources, a link that is also the
// host services (the channel host of the tests), the message store of a
// scratch account and, end to end, the IM server double, a headless peer
// (imclient) and the web host double.
#include "client/chatui/SendMsgDlg.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <QTest>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "client/app/tests/TalvoFixture.h"
#include "client/chatui/HistoryListBox.h"
#include "client/core/UserDB.h"
#include "client/mainwnd/MainRoomOpeners.h"
#include "platform/core/GlobalMemory.h"
#include "platform/ui/Clipboard.h"
#include "platform/ui/Dc.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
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
  EmotionList() { SetChatEmotionSource(this); }
  ~EmotionList() override { SetChatEmotionSource(nullptr); }
  CImageList* GetEmotionImageList() override { return nullptr; }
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
  static void Type(CSendMsgDlg* dlg, const char* text) {
    dlg->Input().SetWindowText("");
    dlg->Input().InsertTextWithEmotions(text);
  }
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
  dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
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
    Type(dlg, "x");
    dlg->Input().SetFocus();
    QWidget* w = dlg->Input().GetWidget();
    if (c.ctrl) QTest::keyPress(w, Qt::Key_Control);
    MSG msg{};
    msg.hwnd = dlg->Input().GetSafeHwnd();
    msg.message = WM_KEYDOWN;
    msg.wParam = VK_RETURN;
    EXPECT_EQ(dlg->PreTranslateMessage(&msg), c.sends ? TRUE : FALSE);
    if (c.ctrl) QTest::keyRelease(w, Qt::Key_Control);
    EXPECT_EQ(Text(&dlg->Input()).empty(), c.sends);
  }
}

TEST_F(SendMsgDlgTest, SendKeyMenuTicksTheChoiceAndStoresIt) {
  CSendMsgDlg* dlg = Open();
  const DWORD before = host_->options.flags;
  for (bool enterSends : {true, false}) {
    host_->SetOptionFlag(OPTION_ENTER_SENDS, enterSends);
    dlg->OnSendKeyMenu();
    const auto menus = answers_.Menus();
    ASSERT_FALSE(menus.empty());
    UINT ticked = 0;
    for (const auto& e : menus.back().entries)
      if (e.flags & MF_CHECKED) ticked = e.id;
    EXPECT_EQ(ticked, enterSends ? ID_SENDKEY_ENTER : ID_SENDKEY_CTRLENTER);
  }
  dlg->SendMessage(WM_COMMAND, ID_SENDKEY_ENTER, 0);
  EXPECT_TRUE(contact_->flags & CF_ENTER_SENDS);
  bool on = false;
  ASSERT_TRUE(host_->GetOptionFlag(OPTION_ENTER_SENDS, &on));
  EXPECT_TRUE(on);
  // "Only online users" keeps its own bit.
  EXPECT_EQ(host_->options.flags & OF_ONLINE_ONLY, before & OF_ONLINE_ONLY);
  dlg->SendMessage(WM_COMMAND, ID_SENDKEY_CTRLENTER, 0);
  EXPECT_FALSE(contact_->flags & CF_ENTER_SENDS);
  ASSERT_TRUE(host_->GetOptionFlag(OPTION_ENTER_SENDS, &on));
  EXPECT_FALSE(on);
}

TEST_F(SendMsgDlgTest, EmptyInputShowsTheErrorBox) {
  CSendMsgDlg* dlg = Open();
  dlg->OnSend();
  const auto boxes = answers_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text.GetString()), "不能发空讯息");
  EXPECT_EQ(std::string(boxes[0].caption.GetString()), "错误");
}

TEST_F(SendMsgDlgTest, VideoAndFileButtonsAskTheOwner) {
  CSendMsgDlg* dlg = Open();
  dlg->SendMessage(WM_COMMAND, IDC_SEND_VIDEO, 0);
  dlg->SendMessage(WM_COMMAND, IDC_SEND_FILE, 0);
  ASSERT_TRUE(WaitFor([&] { return owner_.posts.size() == 2; }, 5000));
  EXPECT_EQ(owner_.posts[0], std::make_pair(kPeerUin, 1));
  EXPECT_EQ(owner_.posts[1], std::make_pair(kPeerUin, 0));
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
  dlg->SendMessage(WM_COMMAND, IDCANCEL, 0);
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
  dlg->SendMessage(WM_SYSCOMMAND, SC_MOVE + 1, 0);  // any other command in the normal state
  CRect start;
  dlg->GetWindowRect(&start);
  EXPECT_EQ(dlg->CurrentRect(), start);

  dlg->SendMessage(WM_COMMAND, IDC_SEND_HISTORY_BUTTON, 0);
  ASSERT_TRUE(dlg->IsHistoryShown());
  dlg->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  EXPECT_TRUE(dlg->IsMaximizedState());
  EXPECT_FALSE(dlg->IsHistoryShown());
  EXPECT_FALSE(dlg->History().IsWindowVisible());
  EXPECT_EQ(dlg->CurrentRect().bottom, work.bottom + 5);
  dlg->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_FALSE(dlg->IsMaximizedState());
  CRect r;
  dlg->GetWindowRect(&r);
  EXPECT_EQ(r, start);

  // Minimised while maximised: the first restore brings the maximised window back.
  dlg->SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE, 0);
  dlg->SendMessage(WM_SYSCOMMAND, SC_MINIMIZE, 0);
  dlg->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
  EXPECT_TRUE(dlg->IsMaximizedState());
  dlg->setTop();  // does nothing while maximised
  EXPECT_TRUE(dlg->IsMaximizedState());
  dlg->SendMessage(WM_SYSCOMMAND, SC_RESTORE, 0);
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
  dlg->SendMessage(WM_COMMAND, IDC_SEND_HISTORY_BUTTON, 0);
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
  dlg->SendMessage(WM_COMMAND, IDC_SEND_HISTORY_BUTTON, 0);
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
  ASSERT_TRUE(list.LoadHistory(kPeerUin));
  ASSERT_EQ(list.GetCount(), 4);
  for (int i = 0; i < 4; ++i) {
    CString item;
    list.GetText(i, item);
    EXPECT_NE(std::string(item.GetString()).find(stored[i]), std::string::npos) << i;
  }
  // Twelve line breaks measure eleven ascents.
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
    EXPECT_EQ(static_cast<LONG>(mis.itemHeight), tm.tmAscent * 11);
  }

  // Copy puts the item text on the clipboard.
  list.SetCurSel(1);
  CString second;
  list.GetText(1, second);
  list.SendMessage(WM_COMMAND, ID_HISTORY_COPY, 0);
  ASSERT_TRUE(OpenClipboard(nullptr));
  HANDLE data = GetClipboardData(CF_TEXT);
  ASSERT_NE(data, nullptr);
  EXPECT_EQ(std::string(static_cast<const char*>(GlobalLock(data))), std::string(second.GetString()));
  GlobalUnlock(data);
  CloseClipboard();

  // Deleting item 2 removes the third stored message.
  list.SetCurSel(2);
  list.SendMessage(WM_COMMAND, ID_HISTORY_DELETE, 0);
  EXPECT_EQ(list.GetCount(), 3);
  const std::vector<std::string> after = StoredTexts();
  ASSERT_EQ(after.size(), 3u);
  EXPECT_EQ(after[0], stored[0]);
  EXPECT_EQ(after[1], stored[1]);
  EXPECT_EQ(after[2], stored[3]);

  // The right-click menu offers the three commands with their pictures.
  CRect item;
  list.GetItemRect(0, &item);
  answers_.QueueMenuCommand(0);
  list.SendMessage(WM_RBUTTONDOWN, 0, MAKELPARAM(item.left + 5, item.top + 3));
  const auto menus = answers_.Menus();
  ASSERT_FALSE(menus.empty());
  std::vector<UINT> ids;
  for (const auto& e : menus.back().entries) {
    if (e.id != 0) {
      ids.push_back(e.id);
      EXPECT_TRUE(e.flags & MF_OWNERDRAW) << e.id;
    }
  }
  EXPECT_EQ(ids, (std::vector<UINT>{ID_HISTORY_COPY, ID_HISTORY_CUT, ID_HISTORY_DELETE}));
  EXPECT_EQ(list.GetCurSel(), 0);
}

}  // namespace
