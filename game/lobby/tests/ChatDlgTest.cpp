// The friend chat window as a person uses it: lines typed and sent with the
// keys and the send button (on the test clock) and checked at the main-server
// double as bytes built by hand, received lines with faces, the history file
// and its viewer, closing, the heading's pixels in renders; and the text
// rules byte by byte.
#include "game/lobby/ChatDlg.h"

#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QImage>
#include <QMenu>
#include <QTest>
#include <QTimer>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallGlobal.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/MainConnection.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Path.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/MenuClick.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;

namespace {

constexpr uint32_t kOwn = 10001;
constexpr uint32_t kBob = 10002;
constexpr uint32_t kCarl = 10003;
constexpr int kSmile = 28210;  // picture 1.gif
// 09:05:07 UTC on a day of the test clock.
constexpr std::time_t kAt090507 = 1699920000 + 9 * 3600 + 5 * 60 + 7;

// ---------------------------------------------------------------- the rules

class RecordingSink : public chattext::FaceTextSink {
 public:
  void AppendText(const std::string& text, COLORREF colour) override {
    pane += text;
    history += text;
    colours.push_back(colour);
  }
  void InsertFacePicture(int number) override {
    pane += "<" + std::to_string(number) + ">";
  }
  void AppendHistoryOnly(const std::string& text) override { history += text; }
  std::string pane, history;
  std::vector<COLORREF> colours;
};

TEST(ChatTextTest, ReceivedTextsWithFaces) {
  struct Row {
    const char* text;
    BOOL result;
    const char* pane;
    const char* history;
  } rows[] = {
      {"Hi//fs28210//fdthere", TRUE, "Hi<28210>there", "Hi[表情]there"},
      {"a//fdb", FALSE, "", ""},
      {"a//fsb", FALSE, "", ""},
      {"//fs28211//fd//fs28212//fd", TRUE, "<28211><28212>", "[表情][表情]"},
      // An end before the start: the start's own end is looked for after it.
      {"x//fdy//fs28213//fdz", TRUE, "x//fdy<28213>z", "x//fdy[表情]z"},
      // A start with no end after it: the rest as typed.
      {"p//fs28210//fdq//fs9", TRUE, "p<28210>q//fs9", "p[表情]q//fs9"},
      {"//fs//fd", TRUE, "<0>", "[表情]"},
  };
  for (const Row& row : rows) {
    RecordingSink sink;
    EXPECT_EQ(chattext::InsertFaceText(sink, row.text, RGB(1, 2, 3)), row.result) << row.text;
    EXPECT_EQ(sink.pane, row.pane) << row.text;
    EXPECT_EQ(sink.history, row.history) << row.text;
    for (COLORREF c : sink.colours) EXPECT_EQ(c, RGB(1, 2, 3));
  }
}

TEST(ChatTextTest, FacesBecomeCodesWithinTheLimits) {
  const std::string a117(117, 'a'), a100(100, 'a'), b40(40, 'b'), c300(300, 'c');
  struct Row {
    std::string text;
    std::map<uint32_t, int32_t> faces;
    std::string sent;
  } rows[] = {
      {"  ", {}, "  "},
      {"   ", {{2, kSmile}}, "  //fs28210//fd"},
      {"a b", {{1, kSmile}}, "a//fs28210//fdb"},
      // The second face's place moves by the first code's length less one.
      {"x y z", {{1, 28210}, {3, 28211}}, "x//fs28210//fdy//fs28211//fdz"},
      {a117 + " ", {{117, kSmile}}, a117},
      {std::string(116, 'a') + " ", {{116, kSmile}}, std::string(116, 'a') + "//fs28210//fd"},
      {a100 + " " + b40, {{100, kSmile}}, (a100 + "//fs28210//fd" + b40).substr(0, 130)},
      {c300, {}, c300},
  };
  for (const Row& row : rows) EXPECT_EQ(chattext::EncodeFaces(row.text, row.faces), row.sent) << row.text;
}

TEST(ChatTextTest, HistoryNamesAndNicknames) {
  EXPECT_EQ(chattext::HistoryFileName(12, 345), "12_345.dat");
  EXPECT_NE(chattext::HistoryFileName(12, 345), chattext::HistoryFileName(123, 45));
  EXPECT_EQ(chattext::HistoryFileName(10002, 10001), "10002_10001.dat");
  // Eleven ASCII bytes and a double-byte character: the character goes whole.
  EXPECT_EQ(chattext::CutNickname("abcdefghijk乙"), "abcdefghijk");
  EXPECT_EQ(chattext::CutNickname("甲乙丙丁戊己"), "甲乙丙丁戊己");
  EXPECT_EQ(chattext::CutNickname("甲乙丙丁戊己庚"), "甲乙丙丁戊己");
  EXPECT_EQ(chattext::CutNickname("a甲乙丙丁戊己"), "a甲乙丙丁戊");
}

// ---------------------------------------------------------------- the window

// The application's main window as the chat windows see it: it keeps them
// by partner and, told of a close, forgets one and has it deleted later.
class Keeper : public CWnd {
 public:
  Keeper() {
    CWnd::OnMessage(WM_CHATDLG_CLOSED, [this](WPARAM w, LPARAM l) -> LRESULT {
      closed.push_back(static_cast<uint32_t>(w));
      EXPECT_EQ(l, 0);
      auto it = chats.find(static_cast<uint32_t>(w));
      if (it == chats.end()) return 1;
      CChatDlg* chat = it->second;
      chats.erase(it);
      GetLobbyServices().deleteChatDlgLater(chat);
      return 0;
    });
  }
  std::map<uint32_t, CChatDlg*> chats;
  std::vector<uint32_t> closed;
};

FriendRecord Friend(uint32_t uin, const char* name) {
  FriendRecord f;
  f.uin = uin;
  f.name = name;
  return f;
}

std::string WindowText(CWnd& w) {
  CString t;
  w.GetWindowText(t);
  return std::string(t);
}

// How many pixels of `colour` (within `tolerance` per channel) lie in the box.
int CountNear(const QImage& img, const QRect& box, const QColor& colour, int tolerance = 40) {
  int n = 0;
  for (int y = box.top(); y <= box.bottom(); ++y)
    for (int x = box.left(); x <= box.right(); ++x) {
      const QColor c = img.pixelColor(x, y);
      n += std::abs(c.red() - colour.red()) <= tolerance && std::abs(c.green() - colour.green()) <= tolerance &&
           std::abs(c.blue() - colour.blue()) <= tolerance;
    }
  return n;
}

class ChatDlgTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    // Given files (pictures, faces, sounds) from the program folder, what
    // the window writes under the scratch folder.
    plat::SetProgramFolder("");
    // The game side opens its face pictures from the working folder, which
    // the lobby makes its program folder.
    cwd_ = std::filesystem::current_path();
    std::filesystem::current_path(plat::ProgramFolder());
    Write("Lobby/Skins/Skin.ini", "[DefaultSkin]\r\nName=Skin0\r\n");
    const char* tz = std::getenv("TZ");
    oldTz_ = tz ? tz : "";
    hadTz_ = tz != nullptr;
    setenv("TZ", "UTC", 1);
    tzset();
    const RECT screen{0, 0, 1280, 1024}, work{0, 0, 1280, 984};
    plat::ui::SetScreenForTests(&screen, &work);
    ASSERT_TRUE(keeper_.CreateEx(0, nullptr, "main", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
    app_.m_pMainWnd = &keeper_;
    connection_ = std::make_unique<CCharServerConnection>();
    Bytes player(76, 0);
    player[0] = kOwn & 0xFF, player[1] = kOwn >> 8;
    std::memcpy(&player[16], "Me", 2);
    connection_->SetOwnPlayer(player.data(), Bytes(31, 0).data(), 0);
    connection_->AddFriendToGroup(kBob, Friend(kBob, "Bob"), "我的好友", 0);
    connection_->AddFriendToGroup(kCarl, Friend(kCarl, "Carl"), "我的好友", 0);
    InstallChatServices();
    CChatDlg::ResetSendThrottle();
  }
  void TearDown() override {
    for (auto& [uin, chat] : keeper_.chats) GetLobbyServices().deleteChatDlg(chat);
    keeper_.chats.clear();
    if (room_) connection_->DeleteRoomConnection();
    connection_.reset();
    if (main_) main_->Stop();
    if (roomServer_) roomServer_->Stop();
    app_.m_pMainWnd = nullptr;
    keeper_.DestroyWindow();
    GetLobbyServices() = LobbyServices();
    plat::ui::SetScreenForTests(nullptr, nullptr);
    if (hadTz_)
      setenv("TZ", oldTz_.c_str(), 1);
    else
      unsetenv("TZ");
    tzset();
    std::filesystem::current_path(cwd_);
    LobbyScratch::TearDown();
  }

  void StartMain(const char* ip) {
    main_ = std::make_unique<gameserver::MainServerDouble>(std::make_shared<gameserver::AccountStore>());
    ASSERT_TRUE(main_->Start(ip));
    ASSERT_TRUE(lobbytest::ConnectMain(*connection_, ip));
  }
  // A room of game 1 ("五子棋"), room name "新手一区", connected to its double,
  // with `uin` as a player named `name`.
  void EnterRoom(const char* ip, uint32_t uin, const char* name) {
    Write("Lobby/game.ini", "[gameinfo]\r\n0=1,五子棋,Gobang,1,1\r\n");
    global_ = std::make_unique<CHallGlobal>();
    gameserver::RoomConfig config;
    roomServer_ = std::make_unique<gameserver::RoomServerDouble>(std::make_shared<gameserver::AccountStore>(), config);
    ASSERT_TRUE(roomServer_->Start(ip));
    record_.gameId = 1;
    record_.roomId = 1;
    record_.name = "新手一区";
    record_.deskCount = 2;
    record_.chairsPerDesk = 4;
    room_ = new CHallRoomInfo(kOwn, &record_);
    connection_->SetRoomConnection(room_);
    ASSERT_TRUE(room_->Connect(ip, roomServer_->Port()));
    ASSERT_TRUE(WaitFor([&] { return room_->IsConnected() != FALSE; }));
    auto player = std::make_unique<CRoomPlayer>(uin, room_);
    std::memcpy(player->m_info.nickname, name, std::strlen(name));
    room_->m_players[uin] = std::move(player);
  }

  // A friend's window as the main window opens it, shown.
  CChatDlg* OpenFriend(uint32_t uin) {
    CChatDlg* chat = GetLobbyServices().newChatDlgForFriend(&keeper_, uin, connection_->GetFriendName(uin));
    return Keep(uin, chat);
  }
  CChatDlg* OpenPlayer(uint32_t uin, const char* name) {
    return Keep(uin, GetLobbyServices().newChatDlgForMessage(&keeper_, uin, name));
  }
  CChatDlg* Keep(uint32_t uin, CChatDlg* chat) {
    EXPECT_NE(chat, nullptr);
    if (!chat) return nullptr;
    keeper_.chats[uin] = chat;
    chat->ShowWindow(SW_SHOWNORMAL);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(chat->GetWidget()));
    return chat;
  }

  // The person types `keys` into the input pane and clicks the send button.
  void TypeAndSend(CChatDlg* chat, const char* keys) {
    ASSERT_EQ(plat::ui::UserFocus(chat, IDC_CHAT_INPUT), "");
    if (*keys) {
      ASSERT_EQ(plat::ui::UserKey(&chat->m_richInput, keys), "");
    }
    ASSERT_EQ(plat::ui::UserClickItem(chat, ID_CHAT_SEND), "");
  }
  // Every 0x0030 the double got, after a marker sent behind them has
  // arrived, so that nothing sent before is still on its way.
  std::vector<Bytes> FriendChats() {
    const std::string marker = "marker" + std::to_string(++markers_);
    connection_->SendFriendChat(1, marker);
    std::vector<Bytes> out;
    WaitFor([&] {
      const auto frames = main_->FramesOf(0x0030);
      return !frames.empty() && std::string(frames.back().bytes.begin() + 8, frames.back().bytes.end()) == marker;
    });
    for (const auto& f : main_->FramesOf(0x0030)) {
      const std::string text(f.bytes.begin() + 8, f.bytes.end());
      if (text.rfind("marker", 0) != 0) out.push_back(f.bytes);
    }
    return out;
  }
  static Bytes FriendChat(uint32_t uin, const std::string& text) {
    const size_t size = 8 + text.size();
    Bytes b(size);
    b[0] = static_cast<uint8_t>(size), b[1] = static_cast<uint8_t>(size >> 8), b[2] = 0x30, b[3] = 0x00;
    for (int i = 0; i < 4; ++i) b[4 + i] = static_cast<uint8_t>(uin >> (8 * i));
    for (size_t i = 0; i < text.size(); ++i) b[8 + i] = static_cast<uint8_t>(text[i]);
    return b;
  }
  std::string HistoryFile(uint32_t partner) {
    return Read("Lobby/Skins/Skin0/ChatDlg/ChatInfo/" + chattext::HistoryFileName(partner, kOwn));
  }
  bool HistoryFileExists(uint32_t partner) {
    return std::filesystem::exists(root_ / ("Lobby/Skins/Skin0/ChatDlg/ChatInfo/" + chattext::HistoryFileName(partner, kOwn)));
  }
  QImage Render(CChatDlg* chat, const char* name) {
    const QImage img = plat::ui::RenderToImage(chat);
    const std::string path = testing_support::ArtefactPath("lobby", name);
    if (!path.empty()) img.save(QString::fromStdString(path));
    return img;
  }

  CWinApp app_;
  Keeper keeper_;
  std::unique_ptr<CCharServerConnection> connection_;
  std::unique_ptr<gameserver::MainServerDouble> main_;
  std::unique_ptr<gameserver::RoomServerDouble> roomServer_;
  std::unique_ptr<CHallGlobal> global_;
  RoomRecord record_;
  CHallRoomInfo* room_ = nullptr;
  plat::media::RecordingSounds sounds_;
  plat::ui::RecordingAnswerer answers_;
  int markers_ = 0;
  std::string oldTz_;
  bool hadTz_ = false;
  std::filesystem::path cwd_;
};

TEST_F(ChatDlgTest, FriendHeadingIsYellowInSkin0AndBlackElsewhere) {
  // The friend Ann is 10001 here; the own user another.
  Bytes player(76, 0);
  player[0] = 0x20, player[1] = 0x4E;  // 20000
  connection_->SetOwnPlayer(player.data(), Bytes(31, 0).data(), 0);
  connection_->AddFriendToGroup(10001, Friend(10001, "Ann"), "我的好友", 0);
  CChatDlg* chat = OpenFriend(10001);
  ASSERT_NE(chat, nullptr);
  CRect window;
  chat->GetWindowRect(&window);
  EXPECT_EQ(window.Size(), CSize(570, 480)) << "the background's size";
  EXPECT_EQ(WindowText(*chat), "Ann");
  QImage img = Render(chat, "chat_friend_skin0.png");
  ASSERT_EQ(img.size(), QSize(570, 480));
  EXPECT_GT(CountNear(img, QRect(125, 3, 116, 18), QColor(255, 255, 0), 20), 20) << "yellow heading";
  EXPECT_TRUE(chat->IsPartnerFriend());
  // Every created button shows its picture inside the window.
  for (UINT id : {ID_CHAT_FACE, ID_CHAT_FONT, ID_CHAT_HISTORY, ID_CHAT_CLEAR_HISTORY, ID_CHAT_SEND}) {
    CWnd* button = chat->GetDlgItem(static_cast<int>(id));
    ASSERT_NE(button, nullptr) << id;
    CRect r;
    button->GetWindowRect(&r);
    chat->ScreenToClient(&r);
    EXPECT_TRUE(CRect(0, 0, 570, 480).PtInRect(r.TopLeft()) && r.right <= 570 && r.bottom <= 480) << id;
    EXPECT_GT(r.Width(), 0) << id;
    EXPECT_GT(CountNear(img, QRect(r.left, r.top, r.Width(), r.Height()), QColor(60, 120, 190), 30), 30) << id;
  }
  // The panes are white, the privacy note grey-blue below the notice strip.
  EXPECT_EQ(img.pixelColor(300, 250), QColor(255, 255, 255));
  EXPECT_GT(CountNear(img, QRect(22, 81, 300, 14), QColor(105, 116, 136), 30), 20);
  GetLobbyServices().deleteChatDlg(chat);
  keeper_.chats.clear();

  // The same skin under another name: black heading further left.
  std::filesystem::create_directories(root_ / "Lobby/Skins/Skin1/ChatDlg");
  for (const char* file : {"FriendChat.png", "SystemMessage.png", "title_man.png", "BtnFace.png", "BtnFont.png",
                           "BtnChatNote.png", "BtnClearRecord.png", "BtnSend.png"})
    std::filesystem::copy_file(plat::ProgramFolder() + "/Lobby/Skins/Skin0/ChatDlg/" + file,
                               root_ / "Lobby/Skins/Skin1/ChatDlg" / file,
                               std::filesystem::copy_options::overwrite_existing);
  Write("Lobby/Skins/Skin.ini", "[DefaultSkin]\r\nName=Skin1\r\n");
  chat = OpenFriend(10001);
  ASSERT_NE(chat, nullptr);
  img = Render(chat, "chat_friend_skin1.png");
  EXPECT_GT(CountNear(img, QRect(35, 8, 116, 18), QColor(0, 0, 0), 40), 20) << "black heading";
  EXPECT_EQ(CountNear(img, QRect(125, 3, 116, 18), QColor(255, 255, 0), 20), 0) << "no yellow";
}

TEST_F(ChatDlgTest, StrangerAndRoomPlayerHeadings) {
  // Neither friend nor room player: no room heading.
  CChatDlg* stranger = OpenPlayer(10009, "Zed");
  ASSERT_NE(stranger, nullptr);
  EXPECT_EQ(WindowText(stranger->m_richHistory), "");
  EXPECT_EQ(WindowText(*stranger), "");
  const QImage img = Render(stranger, "chat_stranger.png");
  EXPECT_GT(CountNear(img, QRect(35, 7, 100, 16), QColor(0, 0, 0), 40), 20) << "与陌生人聊天中";
  EXPECT_EQ(CountNear(img, QRect(125, 3, 116, 18), QColor(255, 255, 0), 20), 0);
  EXPECT_FALSE(stranger->IsPartnerFriend());

  ASSERT_NO_FATAL_FAILURE(EnterRoom("127.0.172.2", 10005, "Bob"));
  CChatDlg* chat = OpenPlayer(10005, "Bob");
  ASSERT_NE(chat, nullptr);
  EXPECT_EQ(WindowText(chat->m_richHistory), "在五子棋【新手一区】里面和Bob聊天\r\n");
  const auto formatAt = [&](long from, long to) {
    chat->m_richHistory.SetSel(from, to);
    CHARFORMAT cf{};
    cf.cbSize = sizeof cf;
    chat->m_richHistory.GetSelectionCharFormat(cf);
    return cf;
  };
  const long before = static_cast<long>(std::string("在五子棋【新手一区】里面和").size());
  CHARFORMAT cf = formatAt(0, before);
  EXPECT_EQ(cf.crTextColor, RGB(225, 0, 0));
  EXPECT_FALSE(cf.dwEffects & CFE_LINK);
  cf = formatAt(before, before + 3);
  EXPECT_TRUE(cf.dwEffects & CFE_LINK) << "the name is a link";
  cf = formatAt(before + 3, before + 7);
  EXPECT_EQ(cf.crTextColor, RGB(225, 0, 0));
  EXPECT_FALSE(cf.dwEffects & CFE_LINK);
  Render(chat, "chat_room_player.png");
}

TEST_F(ChatDlgTest, KeysSendBreakLinesAndTheCaptionDoesNotMaximise) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.172.3"));
  plat::ScopedTestClock clock(500000, kAt090507);
  CChatDlg* chat = OpenFriend(kBob);
  ASSERT_NE(chat, nullptr);
  ASSERT_EQ(plat::ui::UserFocus(chat, IDC_CHAT_INPUT), "");
  ASSERT_EQ(plat::ui::UserKey(&chat->m_richInput, "one{Return}two"), "");
  EXPECT_EQ(WindowText(chat->m_richInput), "one\r\ntwo") << "Enter alone breaks the line";
  EXPECT_TRUE(FriendChats().empty());
  ASSERT_EQ(plat::ui::UserKey(&chat->m_richInput, "{Ctrl+Return}"), "");
  EXPECT_EQ(FriendChats(), (std::vector<Bytes>{FriendChat(kBob, "one\r\ntwo")})) << "Ctrl+Enter sends";
  EXPECT_EQ(WindowText(chat->m_richInput), "") << "neither Ctrl nor Enter reached the pane";

  CRect before;
  chat->GetWindowRect(&before);
  ASSERT_EQ(plat::ui::UserClick(chat, 300, 20, false, true), "");
  QTest::qWait(0);
  CRect after;
  chat->GetWindowRect(&after);
  EXPECT_EQ(after, before) << "no maximise by a double click on the caption";
  EXPECT_EQ(chat->GetWindowState(), 2);
}

TEST_F(ChatDlgTest, SendingIsThrottledTrimmedCutAndReachesTheServer) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.172.4"));
  plat::ScopedTestClock clock(700000, kAt090507);
  CChatDlg* bob = OpenFriend(kBob);
  CChatDlg* carl = OpenFriend(kCarl);
  ASSERT_TRUE(bob && carl);

  TypeAndSend(bob, "hi");
  EXPECT_EQ(FriendChats(), (std::vector<Bytes>{Bytes{0x0a, 0x00, 0x30, 0x00, 0x12, 0x27, 0x00, 0x00, 0x68, 0x69}}));
  // 999 ms later in another window: the notice, nothing sent, the input kept.
  plat::TestClock::Advance(999);
  TypeAndSend(carl, "yo");
  EXPECT_EQ(FriendChats().size(), 1u);
  EXPECT_EQ(WindowText(carl->m_richInput), "yo");
  const std::string carlPane = WindowText(carl->m_richHistory);
  EXPECT_EQ(carlPane, std::string(kChatTooFast) + "\r\n");
  carl->m_richHistory.SetSel(0, 4);
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  carl->m_richHistory.GetSelectionCharFormat(cf);
  EXPECT_EQ(cf.crTextColor, RGB(128, 128, 128));
  // At 1000 ms it goes.
  plat::TestClock::Advance(1);
  ASSERT_EQ(plat::ui::UserClickItem(carl, ID_CHAT_SEND), "");
  EXPECT_EQ(FriendChats().back(), FriendChat(kCarl, "yo"));
  EXPECT_EQ(WindowText(carl->m_richInput), "");

  // Blanks alone: nothing at all.
  plat::TestClock::Advance(1000);
  const std::string bobPane = WindowText(bob->m_richHistory);
  TypeAndSend(bob, "   ");
  EXPECT_EQ(FriendChats().size(), 2u);
  EXPECT_EQ(WindowText(bob->m_richHistory), bobPane);

  // Two blanks and a face picked with the mouse: sent with the blanks.
  ASSERT_EQ(plat::ui::UserFocus(bob, IDC_CHAT_INPUT), "");
  ASSERT_EQ(plat::ui::UserKey(&bob->m_richInput, "{End}{Backspace}"), "");
  ASSERT_EQ(WindowText(bob->m_richInput), "  ");
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_FACE), "");
  ASSERT_TRUE(bob->m_faceChooser.IsWindowVisible());
  const CRect cell = bob->m_faceChooser.FaceRect(1);  // face 28210
  ASSERT_EQ(plat::ui::UserClick(&bob->m_faceChooser, cell.CenterPoint().x, cell.CenterPoint().y), "");
  ASSERT_EQ(bob->m_richInput.m_faces.size(), 1u);
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_SEND), "");
  EXPECT_EQ(FriendChats().back(), FriendChat(kBob, "  //fs28210//fd"));

  // A face at byte 117 cuts the line before it.
  plat::TestClock::Advance(1000);
  ASSERT_EQ(plat::ui::UserFocus(bob, IDC_CHAT_INPUT), "");
  ASSERT_EQ(plat::ui::UserKey(&bob->m_richInput, std::string(117, 'a').c_str()), "");
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_FACE), "");
  ASSERT_EQ(plat::ui::UserClick(&bob->m_faceChooser, cell.CenterPoint().x, cell.CenterPoint().y), "");
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_SEND), "");
  EXPECT_EQ(FriendChats().back(), FriendChat(kBob, std::string(117, 'a')));

  // 300 bytes without faces go whole.
  plat::TestClock::Advance(1000);
  TypeAndSend(bob, std::string(300, 'c').c_str());
  EXPECT_EQ(FriendChats().back(), FriendChat(kBob, std::string(300, 'c')));

  // The own line in the pane: own name, id and time; no sound for it.
  const std::string pane = WindowText(bob->m_richHistory);
  EXPECT_EQ(pane.rfind("Me(10001) 说(09:05:", 0), 0u) << pane;
  EXPECT_TRUE(sounds_.Requests().empty());
}

TEST_F(ChatDlgTest, NoRecipientSendsNothingAndSaysSo) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.172.5"));
  plat::ScopedTestClock clock(900000, kAt090507);
  CChatDlg* chat = OpenPlayer(10009, "Zed");
  ASSERT_NE(chat, nullptr);
  TypeAndSend(chat, "hi");
  EXPECT_TRUE(FriendChats().empty());
  EXPECT_EQ(WindowText(chat->m_richHistory),
            "Me(10001) 说(09:05:07):\r\n  hi\r\n" + std::string(kChatNotDelivered) + "\r\n");
  EXPECT_EQ(WindowText(chat->m_richInput), "");
}

TEST_F(ChatDlgTest, ReceivedLinesShowFacesGoToTheFileAndPlayTheSound) {
  plat::ScopedTestClock clock(100000, kAt090507);
  // Not shown yet, never painted: the first line is in the file all the same.
  CChatDlg* chat = GetLobbyServices().newChatDlgForFriend(&keeper_, kBob, "Bob");
  ASSERT_NE(chat, nullptr);
  keeper_.chats[kBob] = chat;
  EXPECT_TRUE(HistoryFileExists(kBob)) << "made with the window";
  EXPECT_EQ(HistoryFile(kBob), "");
  GetLobbyServices().insertChatLine(chat, kBob, "Hi//fs28210//fdthere");
  const std::string line = "Bob(10002) 说(09:05:07):\r\n  Hi[表情]there\r\n";
  EXPECT_EQ(HistoryFile(kBob), line);
  const std::string shown = WindowText(chat->m_richHistory);
  ASSERT_EQ(shown.size(), line.size() - std::string("[表情]").size() + 1);
  EXPECT_EQ(shown.substr(0, 30), line.substr(0, 30));
  EXPECT_EQ(shown.substr(31), "there\r\n");
  IRichEditOle* ole = chat->m_richHistory.GetIRichEditOle();
  ASSERT_EQ(ole->GetObjectCount(), 1);
  REOBJECT reo;
  ole->GetObject(0, &reo, 0);
  EXPECT_EQ(reo.cp, 30);
  EXPECT_EQ(reo.dwUser, static_cast<DWORD>(kSmile));
  chat->m_richHistory.SetSel(0, 3);
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  chat->m_richHistory.GetSelectionCharFormat(cf);
  EXPECT_EQ(cf.crTextColor, RGB(51, 107, 181));
  const auto sounds = sounds_.Requests();
  ASSERT_EQ(sounds.size(), 1u);
  EXPECT_EQ(sounds[0].sound, "Share/sound/msg.wav");
  EXPECT_TRUE(sounds[0].flags & SND_ASYNC);
  EXPECT_TRUE(sounds[0].flags & SND_NOSTOP);
  EXPECT_FALSE(sounds[0].target.empty()) << "the generated sound exists";

  // A text with an end code alone shows as typed.
  plat::TestClock::Advance(1000);
  GetLobbyServices().insertChatLine(chat, kBob, "a//fdb");
  EXPECT_EQ(WindowText(chat->m_richHistory).substr(shown.size()), "Bob(10002) 说(09:05:08):\r\n  a//fdb\r\n");
  EXPECT_EQ(HistoryFile(kBob), line + "Bob(10002) 说(09:05:08):\r\n  a//fdb\r\n");

  chat->ShowWindow(SW_SHOWNORMAL);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(chat->GetWidget()));
  const QImage img = Render(chat, "chat_received.png");
  // The name in its blue, the face picture between the words.
  EXPECT_GT(CountNear(img, QRect(13, 98, 200, 20), QColor(51, 107, 181), 40), 10);
  const QImage face(QString::fromStdString(plat::ProgramFolder() + "/Share/image/Face/1.gif"));
  ASSERT_FALSE(face.isNull());
  EXPECT_GT(CountNear(img, QRect(13, 110, 200, 40), face.pixelColor(12, 12), 10), 40) << "picture 1.gif";
}

TEST_F(ChatDlgTest, HistoryViewerShowsAndClearsTheFile) {
  plat::ScopedTestClock clock(100000, kAt090507);
  CChatDlg* chat = OpenFriend(kBob);
  ASSERT_NE(chat, nullptr);
  chat->InsertChatLine(kBob, "first");
  ASSERT_EQ(plat::ui::UserClickItem(chat, ID_CHAT_HISTORY), "");
  ASSERT_NE(chat->m_pRecordDlg, nullptr);
  ASSERT_TRUE(chat->m_pRecordDlg->IsWindowVisible());
  EXPECT_EQ(WindowText(chat->m_pRecordDlg->m_richRecord), "Bob(10002) 说(09:05:07):\r\n  first\r\n");
  ASSERT_EQ(plat::ui::UserClickItem(chat, ID_CHAT_CLEAR_HISTORY), "");
  EXPECT_FALSE(HistoryFileExists(kBob));
  ASSERT_NE(chat->m_pRecordDlg, nullptr);
  EXPECT_TRUE(chat->m_pRecordDlg->IsWindowVisible());
  EXPECT_EQ(WindowText(chat->m_pRecordDlg->m_richRecord), "");
}

TEST_F(ChatDlgTest, ClosingEmptiesThePaneReportsAndTheWindowGoesAfterwards) {
  plat::ScopedTestClock clock(100000, kAt090507);
  CChatDlg* chat = OpenFriend(kBob);
  ASSERT_NE(chat, nullptr);
  chat->InsertChatLine(kBob, "bye");
  EXPECT_EQ(GetLobbyServices().findChatDlg(kBob), chat);
  const HWND hwnd = chat->GetSafeHwnd();
  ASSERT_EQ(plat::ui::UserClickItem(chat, static_cast<int>(IDC_BASE_BTN_CLOSE)), "");
  EXPECT_EQ(keeper_.closed, (std::vector<uint32_t>{kBob}));
  EXPECT_EQ(GetLobbyServices().findChatDlg(kBob), nullptr) << "a closed window is not found";
  EXPECT_TRUE(keeper_.chats.empty());
  // The close and the deletion both come from the window's queue.
  ASSERT_TRUE(WaitFor([&] { return !::IsWindow(hwnd); }));
  // A new window for the same partner starts empty.
  CChatDlg* again = OpenFriend(kBob);
  ASSERT_NE(again, nullptr);
  EXPECT_EQ(WindowText(again->m_richHistory), "");
  EXPECT_EQ(HistoryFile(kBob), "Bob(10002) 说(09:05:07):\r\n  bye\r\n") << "the file keeps the lines";
  // Command 129 closes as the button does. Kept by nobody this time, the
  // window stays, hidden, with its history pane emptied.
  again->InsertChatLine(kBob, "more");
  keeper_.chats.erase(kBob);
  std::unique_ptr<CChatDlg> kept(again);
  // No control of the window offers command 129: the program's own.
  EXPECT_EQ(plat::ui::UserClickItem(again, static_cast<int>(ID_CHAT_CLOSE)), "no such window");
  again->SendMessage(WM_COMMAND, ID_CHAT_CLOSE, 0);
  EXPECT_EQ(keeper_.closed, (std::vector<uint32_t>{kBob, kBob}));
  ASSERT_TRUE(WaitFor([&] { return !again->IsWindowVisible(); }));
  EXPECT_TRUE(::IsWindow(again->GetSafeHwnd()));
  EXPECT_EQ(WindowText(again->m_richHistory), "");
}

TEST_F(ChatDlgTest, OneWindowPerPartnerWhoeverOpenedIt) {
  ASSERT_NO_FATAL_FAILURE(EnterRoom("127.0.172.6", 10005, "Bob"));
  // The room list's chat opens the window; the message finds the same one.
  CChatDlg* fromList = OpenPlayer(10005, "Bob");
  ASSERT_NE(fromList, nullptr);
  EXPECT_EQ(GetLobbyServices().findChatDlg(10005), fromList);
  EXPECT_EQ(GetLobbyServices().findChatDlg(10006), nullptr);
  EXPECT_EQ(CChatDlg::Current(), fromList) << "the newest window";
}

TEST_F(ChatDlgTest, FontColourTakesOnlyTheColour) {
  CChatDlg* chat = OpenFriend(kBob);
  ASSERT_NE(chat, nullptr);
  LOGFONT font{};
  std::strcpy(font.lfFaceName, "Verdana");
  font.lfHeight = -30;
  answers_.QueueFont(font, RGB(0, 128, 0));
  ASSERT_EQ(plat::ui::UserClickItem(chat, ID_CHAT_FONT), "");
  EXPECT_EQ(answers_.FontDialogCount(), 1);
  EXPECT_EQ(chat->m_inputColour, RGB(0, 128, 0));
  ASSERT_EQ(plat::ui::UserFocus(chat, IDC_CHAT_INPUT), "");
  ASSERT_EQ(plat::ui::UserKey(&chat->m_richInput, "green"), "");
  chat->m_richInput.SetSel(0, 5);
  CHARFORMAT cf{};
  cf.cbSize = sizeof cf;
  chat->m_richInput.GetSelectionCharFormat(cf);
  EXPECT_EQ(cf.crTextColor, RGB(0, 128, 0));
}

}  // namespace

namespace {

TEST_F(ChatDlgTest, QuickPhrasesComeFromTheMenuAndAreSent) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.172.7"));
  plat::ScopedTestClock clock(300000, kAt090507);
  CChatDlg* chat = OpenFriend(kBob);
  ASSERT_NE(chat, nullptr);
  chat->ShowWindow(SW_SHOWNORMAL);
  ASSERT_TRUE(QTest::qWaitForWindowExposed(chat->GetWidget()));
  // The phrase button has no control of its own here: its command comes
  // from the program, the person picks from the menu it pops up, shown for
  // real.
  EXPECT_EQ(plat::ui::UserClickItem(chat, static_cast<int>(ID_CHAT_PHRASE_BUTTON)), "no such window");
  std::vector<QString> lines;
  plat::ui::SetPromptAnswerer(nullptr);
  const std::string clicked = testing_support::ClickLineOfMenuOpenedBy(
      [&] { chat->SendMessage(WM_COMMAND, ID_CHAT_PHRASE_BUTTON, 0); }, 0,
      [&](QMenu* popup) {
        for (QAction* a : popup->actions()) {
          if (!a->isSeparator()) lines.push_back(a->text());
        }
      },
      15000 * testing_support::kWaitScale);
  plat::ui::SetPromptAnswerer(&answers_);
  EXPECT_EQ(clicked, "");
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0], QString::fromUtf16(u"你好。在做什么呢？"));
  EXPECT_EQ(lines[1], QString::fromUtf16(u"好久不见，最近可好？"));
  // The chosen item comes back as a posted command, as a menu's choice does:
  // the line leaves once the window's queue has run.
  ASSERT_TRUE(WaitFor([&] { return !main_->FramesOf(0x0030).empty(); }));
  EXPECT_EQ(FriendChats(), (std::vector<Bytes>{FriendChat(kBob, "你好。在做什么呢？")}));
  EXPECT_EQ(WindowText(chat->m_richInput), "");
}

}  // namespace

namespace {

TEST_F(ChatDlgTest, CommandsWithoutControlsOpenTheNewsPageAndTheCallBox) {
  Write("lobby/config.ini", "[Web]\r\nSite=http://127.0.0.1:8089\r\n");
  plat::ui::RecordingShell shell;
  CChatDlg* chat = OpenFriend(kBob);
  ASSERT_NE(chat, nullptr);
  // No control of the window offers these two commands: the program's own.
  for (UINT id : {ID_CHAT_NEWS, ID_CHAT_CALL})
    EXPECT_EQ(plat::ui::UserClickItem(chat, static_cast<int>(id)), "no such window") << id;
  chat->SendMessage(WM_COMMAND, ID_CHAT_NEWS, 0);
  const auto opened = shell.Requests();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(opened[0].target, "http://127.0.0.1:8089/news/");
  chat->SendMessage(WM_COMMAND, ID_CHAT_CALL, 0);
  const auto boxes = answers_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text), "call");
  // The others, offered by no control either, do nothing.
  for (UINT none : {32827u, 32828u, 32833u, 42378u}) chat->SendMessage(WM_COMMAND, none, 0);
  EXPECT_EQ(shell.Requests().size(), 1u);
  EXPECT_EQ(answers_.MessageBoxes().size(), 1u);
}

}  // namespace
