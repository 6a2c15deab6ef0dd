// The friend chat window's voice and video against the recording engine
// stand-in and the main-server double on loopback: the invitation and its
// throttle, accepting with one log of wire and engine in the order they
// happened, camera and microphone failures, the replies and their routing
// between windows, signals both ways (from the stand-in's own thread), the
// engine's drawing of the show pictures, closing in each state, and the
// frames' layout in a render.
#include <gtest/gtest.h>

#include <QImage>
#include <QTest>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "avengine/session/MevoLibApi.h"
#include "game/lobby/AVShow.h"
#include "game/lobby/CharServerConnection.h"
#include "game/lobby/ChatDlg.h"
#include "game/lobby/LobbyServices.h"
#include "game/lobby/LudoraDlg.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/MainConnection.h"
#include "platform/core/Tick.h"
#include "platform/media/PlaySound.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/ui/ImageDc.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Shell.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/SystemMetrics.h"
#include "platform/ui/WinApp.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/fakemevo/FakeMevo.h"
#include "testing/gameserver/MainServerDouble.h"

using testing_support::WaitFor;
using Bytes = std::vector<uint8_t>;
namespace fs = std::filesystem;

namespace {

constexpr uint32_t kOwn = 10001;
constexpr uint32_t kBob = 10002;
constexpr uint32_t kCarl = 10003;
// Plain colours far apart, so that counting pixels tells whose picture a frame shows.
constexpr QRgb kOwnShow = qRgb(40, 160, 60);    // background 0: the own figure
constexpr QRgb kBobShow = qRgb(200, 40, 40);    // background 5: Bob's
constexpr QRgb kCarlShow = qRgb(40, 40, 200);   // background 6: Carl's
// Frames of 160 by 120. At rest the own one is at kRect0 and the partner's at kRect1. While
// invited the own frame moves up 30 pixels to kRect2, and while inviting the partner's moves down
// 30 to kRect3; the row set free is for buttons.
const CRect kRect0(404, 258, 564, 378), kRect1(404, 78, 564, 198), kRect2(404, 228, 564, 348),
    kRect3(404, 108, 564, 228);

// Plays the lobby's main window, which a closing chat window tells with the user's number in
// WPARAM. It notes the number and deletes nothing, so the windows stay the test's to delete.
class Keeper : public CWnd {
 public:
  Keeper() {
    CWnd::OnMessage(WM_CHATDLG_CLOSED, [this](WPARAM w, LPARAM) -> LRESULT {
      closed.push_back(static_cast<uint32_t>(w));
      return 0;
    });
  }
  std::vector<uint32_t> closed;
};

// Two lower-case digits per byte without gaps, the form signals have in the log: 01 00 5c ff
// becomes "01005cff".
std::string Hex(const uint8_t* p, size_t n) {
  std::string out;
  char b[4];
  for (size_t i = 0; i < n; ++i) {
    std::snprintf(b, sizeof b, "%02x", p[i]);
    out += b;
  }
  return out;
}

// Reads four bytes, low byte first, without checking the range: the caller makes sure that at + 3
// is still inside.
uint32_t U32(const Bytes& b, size_t at) {
  return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 | static_cast<uint32_t>(b[at + 2]) << 16 |
         static_cast<uint32_t>(b[at + 3]) << 24;
}

// The reverse of U32: 10002 becomes 12 27 00 00.
Bytes Le(uint32_t v) { return {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8), static_cast<uint8_t>(v >> 16), static_cast<uint8_t>(v >> 24)}; }

// Puts the 4-byte header in front, whose length counts the header as well: an invitation to Bob is
// 08 00 34 00 12 27 00 00.
Bytes Message(uint16_t id, const Bytes& body) {
  Bytes m{static_cast<uint8_t>(body.size() + 4), static_cast<uint8_t>((body.size() + 4) >> 8), static_cast<uint8_t>(id),
          static_cast<uint8_t>(id >> 8)};
  m.insert(m.end(), body.begin(), body.end());
  return m;
}

Bytes Cat(std::initializer_list<Bytes> parts) {
  Bytes out;
  for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
  return out;
}

std::string Text(CWnd& w) {
  CString t;
  w.GetWindowText(t);
  return std::string(t);
}

// Goes through screen coordinates into the parent's client area, so the result compares with the
// kRect values wherever the window stands.
CRect Placed(CWnd* parent, CWnd* child) {
  CRect r;
  child->GetWindowRect(&r);
  parent->ScreenToClient(&r);
  return r;
}

class ChatAVTest;
std::atomic<ChatAVTest*> g_fixture{nullptr};

class ChatAVTest : public LobbyScratch {
 public:
  // Before each engine call is logged: every message the window sent until
  // then is logged first (a marker behind them has reached the double).
  static void BeforeEngineLine(const char*) {
    // Does nothing without a double. Other threads are left out because SyncWire sends on the
    // connection and counts markers_ without a lock, which is for the UI thread.
    ChatAVTest* f = g_fixture.load();
    if (f && f->main_ && std::this_thread::get_id() == f->uiThread_) f->SyncWire();
  }

 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    uiThread_ = std::this_thread::get_id();
    Write("Lobby/Skins/Skin.ini", "[DefaultSkin]\r\nName=Skin0\r\n");
    // The key is the background number, which also names the file: 0 is the own figure, 5 and 6
    // match the value1 given to Bob and Carl below.
    for (const auto& [number, colour] : std::map<int, QRgb>{{0, kOwnShow}, {5, kBobShow}, {6, kCarlShow}}) {
      const fs::path dir = root_ / "Share/image/Show/Bk";
      fs::create_directories(dir);
      QImage img(40, 30, QImage::Format_RGB32);
      img.fill(colour);
      ASSERT_TRUE(img.save(QString::fromStdString((dir / (std::to_string(number) + ".png")).string())));
    }
    const RECT screen{0, 0, 1280, 1024}, work{0, 0, 1280, 984};
    // A fixed screen keeps window placement independent of the machine that runs the test.
    plat::ui::SetScreenForTests(&screen, &work);
    ASSERT_TRUE(keeper_.CreateEx(0, nullptr, "main", WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
    app_.m_pMainWnd = &keeper_;
    connection_ = std::make_unique<CCharServerConnection>();
    // The same 76-byte layout as a login gives: the number at 0, low byte first, and the name at
    // 16.
    Bytes player(76, 0);
    player[0] = kOwn & 0xFF, player[1] = kOwn >> 8;
    std::memcpy(&player[16], "Me", 2);
    connection_->SetOwnPlayer(player.data(), Bytes(31, 0).data(), 0);
    FriendRecord bob;
    bob.uin = kBob;
    bob.name = "Bob";
    // Selects background 5, so Bob's frame comes out in kBobShow.
    bob.value1 = 5;
    connection_->AddFriendToGroup(kBob, bob, "我的好友", 0);
    FriendRecord carl;
    carl.uin = kCarl;
    carl.name = "Carl";
    carl.value1 = 6;
    connection_->AddFriendToGroup(kCarl, carl, "我的好友", 0);
    InstallChatServices();
    // Both throttles are static to the class, so a send in an earlier test would otherwise hold
    // back this one's.
    CChatDlg::ResetSendThrottle();
    CChatDlg::ResetInviteThrottle();

    log_ = (root_ / "mevo.log").string();
    ::setenv("FAKEMEVO_LOG", log_.c_str(), 1);
    ::setenv("FAKEMEVO_LOG_QUERIES", "1", 1);
    for (const char* v : {"FAKEMEVO_NO_MANAGER", "FAKEMEVO_VIDEO_FAILS", "FAKEMEVO_AUDIO_FAILS", "FAKEMEVO_INCOMING",
                          "FAKEMEVO_IDLE"})
      ::unsetenv(v);
    engine_ = LoadLibraryA((std::string(FAKEMEVO_DIR) + "/MevoDll.dll").c_str());
    ASSERT_NE(engine_, nullptr) << plat::LastLoadError();
    // The chat windows find the engine through this global, so it has to be set before the first
    // Open.
    g_hMevoDll = engine_;
    auto hook = reinterpret_cast<FakeMevoSetCallHookFunc>(GetProcAddress(engine_, "FakeMevoSetCallHook"));
    ASSERT_NE(hook, nullptr);
    hook(&ChatAVTest::BeforeEngineLine);
    // Set last, so the hook stays idle until everything it reaches is in place.
    g_fixture = this;
  }

  // The windows go first, while the engine and the connection they call still exist. The hook
  // comes out and the manager is freed before the library is unloaded, since both functions live
  // in it.
  void TearDown() override {
    for (auto& [uin, chat] : chats_) delete chat;
    chats_.clear();
    // Cleared after the windows are gone, so engine calls from their destructors are still put in
    // order with the wire.
    g_fixture = nullptr;
    if (engine_) {
      if (auto hook = reinterpret_cast<FakeMevoSetCallHookFunc>(GetProcAddress(engine_, "FakeMevoSetCallHook")))
        hook(nullptr);
      if (auto free = reinterpret_cast<FreeMevoSessionManagerFunc>(GetProcAddress(engine_, "FreeMevoSessionManager")))
        free();
      FreeLibrary(engine_);
    }
    g_hMevoDll = nullptr;
    ::unsetenv("FAKEMEVO_LOG");
    ::unsetenv("FAKEMEVO_LOG_QUERIES");
    // Closed from this side before the double stops: a server that closes first would raise the
    // restart question.
    connection_.reset();
    if (main_) main_->Stop();
    app_.m_pMainWnd = nullptr;
    keeper_.DestroyWindow();
    GetLobbyServices() = LobbyServices();
    plat::ui::SetScreenForTests(nullptr, nullptr);
    LobbyScratch::TearDown();
  }

  // The double, its audio/video messages logged beside the engine's calls.
  void StartMain(const char* ip) {
    main_ = std::make_unique<gameserver::MainServerDouble>(std::make_shared<gameserver::AccountStore>());
    // A copy of the path for the observer, which then needs nothing from the fixture.
    const std::string log = log_;
    main_->SetFrameObserver([log](const gameserver::Frame& f) {
      // Lets through 0x0031 to 0x0035 when there is at least a header and a user number. The
      // markers are 0x0030, so they stay out of the log.
      if (f.id < 0x0031 || f.id > 0x0035 || f.bytes.size() < 8) return;
      char line[64];
      // Gives lines such as "wire 0x0035 10002 10": the id, the user and, when the frame has 12
      // bytes or more, the second number. A signal, 0x0031, has its bytes added in hex.
      std::snprintf(line, sizeof line, "wire 0x%04x %u", f.id, U32(f.bytes, 4));
      std::string text = line;
      if (f.bytes.size() >= 12) text += " " + std::to_string(U32(f.bytes, 8));
      if (f.id == 0x0031) text += " " + Hex(f.bytes.data() + 12, f.bytes.size() - 12);
      std::ofstream(log, std::ios::app) << text << "\n";
    });
    ASSERT_TRUE(main_->Start(ip));
    ASSERT_TRUE(lobbytest::ConnectMain(*connection_, ip));
  }

  // A marker sent behind everything the window sent has reached the double.
  void SyncWire() {
    // The running number makes the text differ from earlier markers, so an old frame cannot end
    // the wait.
    const std::string marker = "marker" + std::to_string(++markers_);
    connection_->SendFriendChat(1, marker);
    // The connection is a stream, so once the marker is there, everything sent before it is too.
    // The loop sleeps and handles no window events, as it may be running in the middle of an
    // engine call.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10 * testing_support::kWaitScale);
    while (std::chrono::steady_clock::now() < deadline) {
      const auto frames = main_->FramesOf(0x0030);
      // The text begins after 4 header bytes and 4 of the user number.
      if (!frames.empty() && std::string(frames.back().bytes.begin() + 8, frames.back().bytes.end()) == marker) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ADD_FAILURE() << "the double never got " << marker;
  }

  // The log from now on.
  void ClearLog() {
    // Without this sync a wire line still on its way would land in the emptied file and be taken
    // for a later step.
    if (main_) SyncWire();
    std::ofstream(log_, std::ios::trunc).close();
  }
  std::vector<std::string> Log() {
    if (main_) SyncWire();
    return fakemevo::ReadLog(log_);
  }

  // Makes the window through the lobby's service and keeps it in chats_, from which TearDown
  // deletes it. A test that deletes a window itself has to erase its entry as well, or it would be
  // deleted twice.
  CChatDlg* Open(uint32_t uin) {
    CChatDlg* chat = GetLobbyServices().newChatDlgForFriend(&keeper_, uin, connection_->GetFriendName(uin));
    EXPECT_NE(chat, nullptr);
    if (!chat) return nullptr;
    chats_[uin] = chat;
    chat->ShowWindow(SW_SHOWNORMAL);
    EXPECT_TRUE(QTest::qWaitForWindowExposed(chat->GetWidget()));
    return chat;
  }

  // The main server's 0x1035 with `code`, handed to the processors as the
  // connection does with what it receives.
  void Reply(uint32_t code, size_t size = 12) {
    // The user field is 0: the reply does not say whom it is from, so the states of the open
    // windows decide which of them takes it.
    Bytes m = Message(0x1035, Cat({Le(0), Le(code)}));
    // Cutting the message and patching its length allows a short one: with size 8 the header and
    // the user field are left, and the code is gone.
    m.resize(size);
    m[0] = static_cast<uint8_t>(size);
    // Words of 32 bits give the buffer the alignment that the cast to msg_header relies on.
    // Rounding up keeps an odd size inside it, and the extra word leaves zeroes behind the
    // message.
    std::vector<uint32_t> aligned((m.size() + 3) / 4 + 1, 0);
    std::memcpy(aligned.data(), m.data(), m.size());
    connection_->Dispatch(reinterpret_cast<msg_header*>(aligned.data()), static_cast<int>(size), 0, 0);
  }

  std::string Frame(CChatDlg* chat, bool own) {
    return fakemevo::WindowText((own ? chat->m_pOwnShow : chat->m_pPeerShow)->GetSafeHwnd());
  }

  // The last line the history pane holds.
  static std::string LastNotice(CChatDlg* chat) {
    // A line break at the end is cut first, or the last line would come out empty. If no other
    // break is left, the whole pane is the line.
    std::string pane = Text(chat->m_richHistory);
    if (pane.size() >= 2 && pane.compare(pane.size() - 2, 2, "\r\n") == 0) pane.resize(pane.size() - 2);
    const size_t at = pane.rfind("\r\n");
    return at == std::string::npos ? pane : pane.substr(at + 2);
  }

  // Null when the library has no export of that name. The cast is unchecked, so F must be the
  // export's real signature.
  template <typename F>
  F StandIn(const char* name) {
    return reinterpret_cast<F>(GetProcAddress(engine_, name));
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
  std::map<uint32_t, CChatDlg*> chats_;
  HMODULE engine_ = nullptr;
  std::string log_;
  std::thread::id uiThread_;
  int markers_ = 0;
  plat::ui::RecordingAnswerer answers_;
  plat::media::RecordingSounds sounds_;
};

// The line expected for an opened channel: user, window, a fixed 1, then the signal in hex and its
// length. Without a signal it ends in "- 0".
std::string Channel(uint32_t uin, const std::string& window, const std::string& signal = "-", int length = 0) {
  return "CreateChannel " + std::to_string(uin) + " " + window + " 1 " + signal + " " + std::to_string(length);
}

TEST_F(ChatAVTest, TheEngineStartsMutedWithTheServersOfThisMachine) {
  CChatDlg* chat = Open(kBob);
  ASSERT_NE(chat, nullptr);
  EXPECT_NE(chat->m_pSessionManager, nullptr);
  EXPECT_EQ(fakemevo::ReadLog(log_),
            (std::vector<std::string>{"Initialize 127.0.0.1:7003 127.0.0.1:7001", "MuteAll 1", "MuteMic 1"}));
  EXPECT_EQ(chat->m_chkVoice.GetCheck(), 1) << "the voice box shows the muted microphone";
  EXPECT_EQ(chat->GetVideoState(), VideoIdle);
  EXPECT_EQ(Placed(chat, chat->m_pOwnShow.get()), kRect0);
  EXPECT_EQ(Placed(chat, chat->m_pPeerShow.get()), kRect1);

  // Servers from the lobby's list; none without the engine's manager.
  Write("lobby/serverlist.ini", "[AVServer]\r\nStunServerIP=127.0.174.9\r\nRelayServerIP=127.0.174.8\r\n");
  // The server list is read when a window opens, so the file written above counts from the next
  // Open on.
  ClearLog();
  CChatDlg* carl = Open(kCarl);
  // The STUN address comes first and the relay's second. The ports 7003 and 7001 are the same as
  // without a list, for the file names none.
  EXPECT_EQ(fakemevo::ReadLog(log_).front(), "Initialize 127.0.174.9:7003 127.0.174.8:7001");
  // Removed so that Carl can be opened afresh, now without a manager.
  delete carl;
  chats_.erase(kCarl);
  ::setenv("FAKEMEVO_NO_MANAGER", "1", 1);
  ClearLog();
  carl = Open(kCarl);
  // The window opens all the same; it has no session manager and makes no engine call.
  EXPECT_EQ(carl->m_pSessionManager, nullptr);
  EXPECT_TRUE(fakemevo::ReadLog(log_).empty());
}

TEST_F(ChatAVTest, InvitationsAreThrottledForTenSecondsAcrossWindows) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.174.2"));
  // Time moves by Advance alone, so the seconds named in the notices are exact.
  plat::ScopedTestClock clock(500000);
  CChatDlg* bob = Open(kBob);
  CChatDlg* carl = Open(kCarl);
  ASSERT_TRUE(bob && carl);
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VIDEO_INVITE), "");
  SyncWire();
  const auto sent = main_->FramesOf(0x0034);
  ASSERT_EQ(sent.size(), 1u);
  EXPECT_EQ(sent[0].bytes, Message(0x0034, Le(kBob)));
  EXPECT_EQ(LastNotice(bob), "提示:您向对方发出了视频邀请。");
  EXPECT_EQ(bob->GetVideoState(), VideoInviting);
  EXPECT_EQ(Placed(bob, bob->m_pPeerShow.get()), kRect3);
  EXPECT_TRUE(bob->m_btnCancelInvite.IsWindowVisible());
  EXPECT_FALSE(bob->m_btnInvite.IsWindowEnabled());

  // 4 s later, from the other window: 7 seconds to wait.
  plat::TestClock::Advance(4000);
  ASSERT_EQ(plat::ui::UserClickItem(carl, ID_CHAT_VIDEO_INVITE), "");
  // After 4000 of 10000 ms, 6000 are left, and the notice says 7: whole seconds plus one. At 9999
  // ms a single one is left and the same rule gives 0 + 1 = 1.
  EXPECT_EQ(LastNotice(carl), "提示:请不要频繁发出视频邀请，7秒后重试。");
  EXPECT_EQ(carl->GetVideoState(), VideoIdle);
  plat::TestClock::Advance(5999);
  ASSERT_EQ(plat::ui::UserClickItem(carl, ID_CHAT_VIDEO_INVITE), "");
  EXPECT_EQ(LastNotice(carl), "提示:请不要频繁发出视频邀请，1秒后重试。");
  // 10 s after the first it goes.
  plat::TestClock::Advance(1);
  ASSERT_EQ(plat::ui::UserClickItem(carl, ID_CHAT_VIDEO_INVITE), "");
  SyncWire();
  // Carl's two held-back clicks sent nothing and did not restart the wait, which still counts from
  // Bob's invitation.
  ASSERT_EQ(main_->FramesOf(0x0034).size(), 2u);
  EXPECT_EQ(main_->FramesOf(0x0034)[1].bytes, Message(0x0034, Le(kCarl)));

  // The own cancel: back at rest, reply 12.
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VIDEO_CANCEL), "");
  SyncWire();
  // The body is the user and then the code; 12 tells the partner that the inviter has cancelled.
  EXPECT_EQ(main_->FramesOf(0x0035).back().bytes, Message(0x0035, Cat({Le(kBob), Le(12)})));
  EXPECT_EQ(LastNotice(bob), "提示:您取消了给对方的视频邀请。");
  EXPECT_EQ(bob->GetVideoState(), VideoIdle);
  EXPECT_EQ(Placed(bob, bob->m_pPeerShow.get()), kRect1);
  EXPECT_FALSE(bob->m_btnCancelInvite.IsWindowVisible());
  EXPECT_TRUE(bob->m_btnInvite.IsWindowEnabled());
}

TEST_F(ChatAVTest, AcceptingRepliesStartsTheCameraAndOpensTheChannelInThatOrder) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.174.3"));
  CChatDlg* bob = Open(kBob);
  ASSERT_NE(bob, nullptr);
  // Plays the arrival of Bob's invitation, without a message from the double.
  GetLobbyServices().chatVideoInvite(bob);
  EXPECT_EQ(LastNotice(bob), "提示:对方邀请你进行视频聊天。");
  EXPECT_EQ(bob->GetVideoState(), VideoInvited);
  EXPECT_EQ(Placed(bob, bob->m_pOwnShow.get()), kRect2);
  EXPECT_FALSE(bob->m_btnInvite.IsWindowEnabled());
  // Each frame shows its player's picture; accept and refuse in the row the
  // own frame left.
  const QImage img = Render(bob, "chat_av_invited.png");
  // 16000 of the frame's 19200 pixels have to match, which leaves room for a border or anything
  // drawn over the picture.
  EXPECT_GT(testing_support::PixelsNear(img, QRect(kRect1.left, kRect1.top, 160, 120), kBobShow, 20), 160 * 100);
  EXPECT_GT(testing_support::PixelsNear(img, QRect(kRect2.left, kRect2.top, 160, 120), kOwnShow, 20), 160 * 100);
  for (CWnd* button : {static_cast<CWnd*>(&bob->m_btnAccept), static_cast<CWnd*>(&bob->m_btnRefuse)}) {
    // Both buttons must fit into the 30 pixels between the bottom of the moved frame, 348, and
    // that of the frame at rest, 378.
    const CRect r = Placed(bob, button);
    EXPECT_GE(r.top, kRect2.bottom);
    EXPECT_LE(r.bottom, kRect0.bottom);
    EXPECT_GT(testing_support::PixelsNear(img, QRect(r.left, r.top, r.Width(), r.Height()), qRgb(60, 120, 190), 30), 30);
  }

  ClearLog();
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VIDEO_ACCEPT), "");
  // The reply leaves first. The camera then starts in the own frame, and only after the engine has
  // been asked whether it runs does state 0 go out. The channel comes last, with the partner's
  // frame and no signal.
  EXPECT_EQ(Log(), (std::vector<std::string>{"wire 0x0035 10002 10", "StartVideoCapture " + Frame(bob, true) + " 1",
                                              "IsVideoCapturing 1", "wire 0x0032 10002 0",
                                              Channel(kBob, Frame(bob, false))}));
  EXPECT_EQ(main_->FramesOf(0x0035).back().bytes, Message(0x0035, Cat({Le(kBob), Le(10)})));
  EXPECT_EQ(main_->FramesOf(0x0032).back().bytes, Message(0x0032, Cat({Le(kBob), Le(0)})));
  EXPECT_EQ(bob->GetVideoState(), VideoConnected);
  EXPECT_EQ(Placed(bob, bob->m_pOwnShow.get()), kRect0);
  EXPECT_FALSE(bob->m_btnAccept.IsWindowVisible());
  EXPECT_EQ(LastNotice(bob), "提示:开启视频成功。");
  Render(bob, "chat_av_connected.png");
}

TEST_F(ChatAVTest, CameraAndMicrophoneFailures) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.174.4"));
  CChatDlg* bob = Open(kBob);
  ASSERT_NE(bob, nullptr);
  ::setenv("FAKEMEVO_VIDEO_FAILS", "1", 1);
  GetLobbyServices().chatVideoInvite(bob);
  ClearLog();
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VIDEO_ACCEPT), "");
  // Without a camera the state sent is 1 instead of 0, but the channel is opened all the same.
  EXPECT_EQ(Log(), (std::vector<std::string>{"wire 0x0035 10002 10", "StartVideoCapture " + Frame(bob, true) + " 1",
                                              "IsVideoCapturing 0", "wire 0x0032 10002 1",
                                              Channel(kBob, Frame(bob, false))}));
  EXPECT_FALSE(bob->m_chkCamera.IsWindowEnabled()) << "32834 disabled";
  EXPECT_EQ(LastNotice(bob), "提示:开启视频失败，请确认您有摄像头或没被请他程序使用。");

  // The person clears the voice box: no microphone, muted again, code 4.
  ::setenv("FAKEMEVO_AUDIO_FAILS", "1", 1);
  ClearLog();
  // The box starts checked, which means muted, so this click clears it and asks for the
  // microphone.
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VOICE), "");
  // Sound is let through before the capture starts. When that fails, the microphone alone is muted
  // again; MuteAll stays at 0.
  EXPECT_EQ(Log(), (std::vector<std::string>{"MuteAll 0", "MuteMic 0", "StartAudioCapture " + Frame(bob, true),
                                              "MuteMic 1", "wire 0x0032 10002 4"}));
  EXPECT_EQ(LastNotice(bob), "提示:开启麦克风失败，请检查您的录音设备。");
  // Checked again: voice off, code 5; cleared with a microphone: code 3.
  ClearLog();
  // The failed start left the box cleared, so this click checks it.
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VOICE), "");
  EXPECT_EQ(Log(), (std::vector<std::string>{"MuteAll 1", "MuteMic 1", "wire 0x0032 10002 5"}));
  EXPECT_EQ(LastNotice(bob), "提示:您已关闭语音。");
  ::unsetenv("FAKEMEVO_AUDIO_FAILS");
  ClearLog();
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VOICE), "");
  EXPECT_EQ(Log(), (std::vector<std::string>{"MuteAll 0", "MuteMic 0", "StartAudioCapture " + Frame(bob, true),
                                              "wire 0x0032 10002 3"}));
  EXPECT_EQ(LastNotice(bob), "提示:开启麦克风成功。");
  // The partner's voice: muted for his channel only, nothing sent.
  ClearLog();
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_PEER_VOICE), "");
  EXPECT_EQ(Log(), (std::vector<std::string>{"MuteChannel 10002 1"}));
  EXPECT_EQ(LastNotice(bob), "提示:您关闭了对方的语音。");
}

TEST_F(ChatAVTest, TheCameraBoxStopsAndStartsTheCamera) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.174.5"));
  CChatDlg* bob = Open(kBob);
  ASSERT_NE(bob, nullptr);
  ClearLog();
  // No invitation came before: the box works in the idle state too, stopping the camera and
  // sending state 2.
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_CAMERA), "");
  EXPECT_EQ(Log(), (std::vector<std::string>{"StopVideoCapture", "wire 0x0032 10002 2"}));
  EXPECT_EQ(LastNotice(bob), "提示:您已关闭视频。");
  ClearLog();
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_CAMERA), "");
  EXPECT_EQ(Log(), (std::vector<std::string>{"StartVideoCapture " + Frame(bob, true) + " 1", "IsVideoCapturing 1",
                                              "wire 0x0032 10002 0"}));
  // The panel boxes hide and show their pair.
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_OWN_PANEL), "");
  EXPECT_FALSE(bob->m_chkCamera.IsWindowVisible());
  EXPECT_FALSE(bob->m_chkVoice.IsWindowVisible());
  // A panel box governs its own pair, so the partner's boxes are still there.
  EXPECT_TRUE(bob->m_chkPeerVoice.IsWindowVisible());
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_PEER_PANEL), "");
  EXPECT_FALSE(bob->m_chkPeerCamera.IsWindowVisible());
  EXPECT_FALSE(bob->m_chkPeerVoice.IsWindowVisible());
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_OWN_PANEL), "");
  EXPECT_TRUE(bob->m_chkCamera.IsWindowVisible());
  EXPECT_TRUE(bob->m_chkVoice.IsWindowVisible());
}

TEST_F(ChatAVTest, RepliesActOnTheStateTheyAreFor) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.174.6"));
  plat::ScopedTestClock clock(100000);
  CChatDlg* bob = Open(kBob);
  ASSERT_NE(bob, nullptr);

  // Refused.
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VIDEO_INVITE), "");
  // Of the codes used here, 11 refuses, 12 cancels, 10 accepts and 2 closes.
  Reply(11);
  EXPECT_EQ(LastNotice(bob), "提示:对方拒绝了您的视频邀请。");
  EXPECT_EQ(bob->GetVideoState(), VideoIdle);
  EXPECT_EQ(Placed(bob, bob->m_pPeerShow.get()), kRect1);
  EXPECT_FALSE(bob->m_btnCancelInvite.IsWindowVisible());
  EXPECT_TRUE(bob->m_btnInvite.IsWindowEnabled());

  // Cancelled by the inviter.
  GetLobbyServices().chatVideoInvite(bob);
  Reply(12);
  EXPECT_EQ(LastNotice(bob), "提示:对方取消了对您的视频邀请。");
  EXPECT_EQ(bob->GetVideoState(), VideoIdle);
  EXPECT_EQ(Placed(bob, bob->m_pOwnShow.get()), kRect0);
  EXPECT_FALSE(bob->m_btnAccept.IsWindowVisible());
  EXPECT_FALSE(bob->m_btnRefuse.IsWindowVisible());
  EXPECT_TRUE(bob->m_btnInvite.IsWindowEnabled());

  // Accepted without an invitation: the camera starts all the same.
  ClearLog();
  Reply(10);
  // No CreateChannel follows, unlike in the window that accepts. On this side the channel can be
  // opened when a signal comes in.
  EXPECT_EQ(Log(), (std::vector<std::string>{"StartVideoCapture " + Frame(bob, true) + " 1", "IsVideoCapturing 1",
                                              "wire 0x0032 10002 0"}));
  EXPECT_EQ(bob->GetVideoState(), VideoConnected);

  // Closed by the partner; and again while idle: both stop.
  for (int round = 0; round < 2; ++round) {
    ClearLog();
    Reply(2);
    EXPECT_EQ(Log(), (std::vector<std::string>{"StopAudioCapture", "StopVideoCapture", "CloseChannel 10002"})) << round;
    EXPECT_EQ(LastNotice(bob), "提示:对方关闭了视频。");
    EXPECT_EQ(bob->GetVideoState(), VideoIdle);
  }

  // Too short to hold a code: nothing; another code: nothing either.
  const std::string pane = Text(bob->m_richHistory);
  ClearLog();
  // Cut to 8 bytes, the message ends before its code, so the 2 does not arrive.
  Reply(2, 8);
  Reply(99);
  EXPECT_EQ(Text(bob->m_richHistory), pane);
  EXPECT_TRUE(Log().empty());
}

TEST_F(ChatAVTest, AReplyGoesToTheWindowWaitingForIt) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.174.7"));
  plat::ScopedTestClock clock(100000);
  CChatDlg* bob = Open(kBob);
  CChatDlg* carl = Open(kCarl);
  ASSERT_TRUE(bob && carl);
  // Carl's window invites, Bob's is invited.
  ASSERT_EQ(plat::ui::UserClickItem(carl, ID_CHAT_VIDEO_INVITE), "");
  GetLobbyServices().chatVideoInvite(bob);
  const std::string carlPane = Text(carl->m_richHistory);
  // 12 suits a window that was invited, which is Bob's, and the 10 further down one that is
  // inviting, Carl's. The message names no user, so the state is all there is to tell them apart.
  Reply(12);
  EXPECT_EQ(LastNotice(bob), "提示:对方取消了对您的视频邀请。");
  EXPECT_EQ(Text(carl->m_richHistory), carlPane);
  Reply(10);
  EXPECT_EQ(carl->GetVideoState(), VideoConnected);
  EXPECT_EQ(bob->GetVideoState(), VideoIdle);
  // Closed: Carl's connected window; then, with none waiting, the first.
  Reply(2);
  EXPECT_EQ(LastNotice(carl), "提示:对方关闭了视频。");
  Reply(11);
  EXPECT_EQ(LastNotice(bob), "提示:对方拒绝了您的视频邀请。");
  EXPECT_EQ(LastNotice(carl), "提示:对方关闭了视频。");
}

TEST_F(ChatAVTest, SignalsOpenTheChannelOnlyWhenTheEngineHasNone) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.174.8"));
  CChatDlg* bob = Open(kBob);
  ASSERT_NE(bob, nullptr);
  // The zero in second place would cut the signal to one byte if it were handled as text.
  const uint8_t bytes[] = {0x01, 0x00, 0x5c, 0xff};
  ::setenv("FAKEMEVO_INCOMING", "1", 1);
  ClearLog();
  GetLobbyServices().chatAvSignal(bob, kBob, bytes, 4);
  EXPECT_EQ(Log(), (std::vector<std::string>{"OnIncomingSignal 10002 01005cff 4"}));
  ::unsetenv("FAKEMEVO_INCOMING");
  ClearLog();
  GetLobbyServices().chatAvSignal(bob, kBob, bytes, 4);
  EXPECT_EQ(Log(), (std::vector<std::string>{"OnIncomingSignal 10002 01005cff 4",
                                              Channel(kBob, Frame(bob, false), "01005cff", 4)}));

  // From the engine's own thread: the message leaves through the UI thread.
  auto send = StandIn<FakeMevoSendSignalFunc>("FakeMevoSendSignal");
  ASSERT_NE(send, nullptr);
  ASSERT_TRUE(send(kBob, "\x07\x00\x08", 3));
  // 15 bytes in all: the header, the user, the signal's length 3 and its bytes. The length is
  // needed because the signal has a zero inside.
  const Bytes want = Message(0x0031, Cat({Le(kBob), Le(3), Bytes{0x07, 0x00, 0x08}}));
  ASSERT_TRUE(WaitFor([&] {
    for (const auto& f : main_->FramesOf(0x0031))
      if (f.bytes == want) return true;
    return false;
  }));
  // For a user without a window nothing goes out.
  ASSERT_TRUE(send(kCarl, "\x09", 1));
  // There is no event to wait for when nothing should come, so window events run for 50 ms first.
  // The marker then proves that whatever was sent has arrived.
  testing_support::PumpFor(50);
  SyncWire();
  EXPECT_EQ(main_->FramesOf(0x0031).size(), 1u);

  // The partner's states; 6 shows nothing.
  GetLobbyServices().chatPeerAvState(bob, 2);
  EXPECT_EQ(LastNotice(bob), "提示:Bob 关闭了视频。");
  GetLobbyServices().chatPeerAvState(bob, 4);
  EXPECT_EQ(LastNotice(bob), "提示:Bob 开启麦克风失败。");
  const std::string pane = Text(bob->m_richHistory);
  GetLobbyServices().chatPeerAvState(bob, 6);
  EXPECT_EQ(Text(bob->m_richHistory), pane);
}

TEST_F(ChatAVTest, TheEngineDrawsEachWindowsOwnRecordsAndNothingAfterItsWindow) {
  CChatDlg* bob = Open(kBob);
  CChatDlg* carl = Open(kCarl);
  ASSERT_TRUE(bob && carl);
  auto draw = StandIn<FakeMevoDrawShowFunc>("FakeMevoDrawShow");
  ASSERT_NE(draw, nullptr);
  struct Case {
    uint32_t uin;
    QRgb colour;  // 0: nothing drawn
  } cases[] = {{kBob, kBobShow}, {kCarl, kCarlShow}, {0, kOwnShow}, {kOwn, kOwnShow}, {10009, 0}};
  // Both 0 and the own number give the own picture. 10009 has no window, so the black that the new
  // bitmap starts with stays.
  for (const Case& c : cases) {
    plat::ui::CImageDC dc(160, 120, RGB(0, 0, 0));
    ASSERT_TRUE(draw(c.uin, dc, 160, 120));
    // The middle of the 160 by 120 picture, with the alpha byte masked off.
    EXPECT_EQ(dc.Image().pixel(80, 60) & 0xFFFFFF, c.colour & 0xFFFFFF) << c.uin;
  }
  // While video comes, nothing.
  ::setenv("FAKEMEVO_IDLE", "0", 1);
  {
    plat::ui::CImageDC dc(160, 120, RGB(0, 0, 0));
    ASSERT_TRUE(draw(kBob, dc, 160, 120));
    EXPECT_EQ(dc.Image().pixel(80, 60) & 0xFFFFFF, 0u);
  }
  ::unsetenv("FAKEMEVO_IDLE");
  // Bob's window goes: his draws and signals reach nothing (the sanitizer
  // build would see a use of the deleted window).
  delete bob;
  chats_.erase(kBob);
  plat::ui::CImageDC dc(160, 120, RGB(0, 0, 0));
  // The call itself still returns true; the black middle is what shows that no window answered it.
  ASSERT_TRUE(draw(kBob, dc, 160, 120));
  EXPECT_EQ(dc.Image().pixel(80, 60) & 0xFFFFFF, 0u);
  auto send = StandIn<FakeMevoSendSignalFunc>("FakeMevoSendSignal");
  ASSERT_TRUE(send(kBob, "\x01", 1));
  testing_support::PumpFor(20);
  plat::ui::CImageDC own(160, 120, RGB(0, 0, 0));
  ASSERT_TRUE(draw(0, own, 160, 120));
  EXPECT_EQ(own.Image().pixel(80, 60) & 0xFFFFFF, kOwnShow & 0xFFFFFF) << "Carl's window draws the own picture";
}

TEST_F(ChatAVTest, ClosingAsksStopsAndRepliesByState) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.174.9"));
  plat::ScopedTestClock clock(100000);
  CChatDlg* bob = Open(kBob);
  ASSERT_NE(bob, nullptr);
  GetLobbyServices().chatVideoInvite(bob);
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VIDEO_ACCEPT), "");
  // Synced before counting, so that the 0x0035 of the acceptance is already in the number.
  const size_t replies = (SyncWire(), main_->FramesOf(0x0035).size());

  // Connected, Cancel: the window stays, nothing is sent.
  answers_.QueueAnswer(IDCANCEL);
  ClearLog();
  ASSERT_EQ(plat::ui::UserClickItem(bob, static_cast<int>(IDC_BASE_BTN_CLOSE)), "");
  auto boxes = answers_.MessageBoxes();
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(std::string(boxes[0].text), kChatCloseWhileVideo);
  EXPECT_EQ(std::string(boxes[0].caption), "Xolvane");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_OKCANCEL | MB_ICONQUESTION));
  // Log syncs as well, so the frame count on the next line is final.
  EXPECT_TRUE(Log().empty());
  EXPECT_EQ(main_->FramesOf(0x0035).size(), replies);
  EXPECT_TRUE(bob->IsWindowVisible());
  EXPECT_TRUE(keeper_.closed.empty());

  // OK: reply 2, camera and channel off at once, though the window is kept.
  answers_.QueueAnswer(IDOK);
  ASSERT_EQ(plat::ui::UserClickItem(bob, static_cast<int>(IDC_BASE_BTN_CLOSE)), "");
  EXPECT_EQ(Log(), (std::vector<std::string>{"wire 0x0035 10002 2", "StopAudioCapture", "StopVideoCapture",
                                              "CloseChannel 10002"}));
  EXPECT_EQ(keeper_.closed, (std::vector<uint32_t>{kBob}));
  EXPECT_EQ(bob->GetVideoState(), VideoIdle);
  // The window is hidden and not destroyed, and that may come after the click returns, so it is
  // polled.
  ASSERT_TRUE(WaitFor([&] { return !bob->IsWindowVisible(); }));
  // Its destruction stops nothing more.
  ClearLog();
  delete bob;
  chats_.erase(kBob);
  EXPECT_TRUE(Log().empty());

  // Inviting: asked, reply 12. Invited: reply 11 without a question.
  CChatDlg* carl = Open(kCarl);
  // Bob was invited and did not invite, so the ten seconds have not begun and this one goes out.
  ASSERT_EQ(plat::ui::UserClickItem(carl, ID_CHAT_VIDEO_INVITE), "");
  answers_.QueueAnswer(IDOK);
  ASSERT_EQ(plat::ui::UserClickItem(carl, static_cast<int>(IDC_BASE_BTN_CLOSE)), "");
  boxes = answers_.MessageBoxes();
  // The recorded boxes add up over the test: two from Bob's window, so Carl's is the third, at
  // index 2.
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(std::string(boxes[2].text), kChatCloseWhileInviting);
  SyncWire();
  EXPECT_EQ(main_->FramesOf(0x0035).back().bytes, Message(0x0035, Cat({Le(kCarl), Le(12)})));
  delete carl;
  chats_.erase(kCarl);
  carl = Open(kCarl);
  GetLobbyServices().chatVideoInvite(carl);
  ASSERT_EQ(plat::ui::UserClickItem(carl, static_cast<int>(IDC_BASE_BTN_CLOSE)), "");
  // Still three: closing while invited asked nothing.
  EXPECT_EQ(answers_.MessageBoxes().size(), 3u);
  SyncWire();
  EXPECT_EQ(main_->FramesOf(0x0035).back().bytes, Message(0x0035, Cat({Le(kCarl), Le(11)})));
}

TEST_F(ChatAVTest, WithoutThePartnersFrameTheChannelHasNoWindow) {
  ASSERT_NO_FATAL_FAILURE(StartMain("127.0.174.10"));
  // VideoRect1 is left out, the partner's place at rest, so that frame gets no window. The other
  // three have the values of kRect0, kRect2 and kRect3.
  Write("Lobby/Skins/Skin0/ChatDlg/ChatInfo/ChatDlg.ini",
        "[AudioVideo]\r\nVideoRect0=404,258,564,378\r\nVideoRect2=404,228,564,348\r\nVideoRect3=404,108,564,228\r\n");
  CChatDlg* bob = Open(kBob);
  ASSERT_NE(bob, nullptr);
  EXPECT_EQ(bob->m_pPeerShow->GetSafeHwnd(), nullptr);
  GetLobbyServices().chatVideoInvite(bob);
  ClearLog();
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_VIDEO_ACCEPT), "");
  const auto log = Log();
  ASSERT_FALSE(log.empty());
  EXPECT_EQ(log.front(), "wire 0x0035 10002 10");
  EXPECT_EQ(log.back(), Channel(kBob, fakemevo::WindowText(nullptr)));
}

TEST_F(ChatAVTest, PhotosOfThePartnerAndTheirFolder) {
  // The tick count becomes part of the photo's file name, so a fixed clock makes the name known:
  // 4321.png.
  plat::ScopedTestClock clock(4321);
  // Takes the request to open a folder, so the test can read what was asked for.
  plat::ui::RecordingShell shell;
  CChatDlg* bob = Open(kBob);
  ASSERT_NE(bob, nullptr);
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_PEER_PHOTO), "");
  // The escapes are the UTF-8 bytes of the brackets around the name. The literals are split
  // because a hex escape runs on as long as hex digits follow, and the B of Bob and the 4 of 4321
  // are such digits.
  const fs::path photo = root_ / "Photos" / "\xe3\x80\x90" "Bob" "\xe3\x80\x91" "4321.png";
  ASSERT_TRUE(fs::is_regular_file(photo));
  EXPECT_EQ(fs::file_size(photo), 76854u);
  const std::string pane = Text(bob->m_richHistory);
  EXPECT_EQ(pane.find("拍照"), std::string::npos) << "the result is not shown";
  ASSERT_EQ(plat::ui::UserClickItem(bob, ID_CHAT_PHOTO_FOLDER), "");
  const auto opened = shell.Requests();
  ASSERT_EQ(opened.size(), 1u);
  EXPECT_EQ(std::string(opened[0].verb), "open");
  EXPECT_EQ(opened[0].kind, plat::ui::ShellRequest::Folder);
  EXPECT_EQ(std::string(opened[0].file), plat::DataRoot() + "/Photos");
}

}  // namespace
