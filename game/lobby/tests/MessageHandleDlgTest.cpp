// The request dialogs' wait, with the countdown's ticks posted by the test;
// the wait window as it looks; the desk password window as a person uses it.
#include "game/lobby/MessageHandleDlg.h"

#include <gtest/gtest.h>

#include <QClipboard>
#include <QGuiApplication>
#include <QImage>
#include <QTimer>
#include <functional>

#include "game/lobby/CharServerConnection.h"
#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/HallSkin.h"
#include "game/lobby/ShowDeskPasswordDlg.h"
#include "game/lobby/tests/LobbyScratch.h"
#include "game/lobby/tests/MainConnection.h"
#include "include/tavolex/MessageIds.h"
#include "platform/sys/Path.h"
#include "platform/ui/Dialog.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WinConst.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/Artefacts.h"
#include "testing/common/WaitFor.h"
#include "testing/gameserver/MainServerDouble.h"
#include "testing/gameserver/RoomServerDouble.h"

using testing_support::WaitFor;

namespace {

constexpr UINT IDD_TEST_REQUEST = 64001;
// The two bytes differ, so a reply written in the wrong byte order would not match the registered
// id.
constexpr WORD kReplyId = 0x1234;

// Test dialog whose whole scenario runs in onInit, inside DoModal. BeginWait called there does not
// return until the wait ends, so a test must queue its checks with Later before calling it.
class RequestDlg : public CMessageHandleDlg {
 public:
  RequestDlg() : CMessageHandleDlg(IDD_TEST_REQUEST, nullptr) {
    // The template is registered in code under the id given to the base class, so DoModal has
    // something to create the window from.
    DlgTemplate t;
    t.id = IDD_TEST_REQUEST;
    t.cx = 100;
    t.cy = 50;
    t.style = WS_POPUP;
    plat::ui::RegisterDialogTemplate(nullptr, t);
  }
  // Records the id, then ends the wait, which lets the BeginWait call in onInit return. The
  // replies vector therefore shows both whether and how often a reply was delivered.
  BOOL OnMessage(msg_header* msg, int, int, int) override {
    replies.push_back(msg->id);
    EndWait();
    return TRUE;
  }
  std::function<void()> onInit;
  std::vector<WORD> replies;

 protected:
  BOOL OnInitDialog() override {
    CMessageHandleDlg::OnInitDialog();
    // Registered before onInit runs, because onInit may already dispatch the reply from within its
    // wait.
    RegisterMessage(kReplyId);
    if (onInit) onInit();
    return TRUE;
  }
};

// Runs `f` from the next turn of the event loop that runs then.
void Later(std::function<void()> f) { QTimer::singleShot(0, QCoreApplication::instance(), std::move(f)); }

std::string ItemText(CWnd* parent, UINT id) {
  CString text;
  parent->GetDlgItemText(static_cast<int>(id), text);
  return std::string(text);
}

class RequestDlgTest : public LobbyScratch {
 protected:
  void SetUp() override {
    LobbyScratch::SetUp();
    plat::SetProgramFolder("");
    skin_.Load();
    connection_ = std::make_unique<CCharServerConnection>();
  }
  void TearDown() override {
    connection_.reset();
    LobbyScratch::TearDown();
  }
  // Posts the ticks instead of handling them here, so nothing has counted down when this returns.
  // Tests read the effect in a Later queued afterwards.
  void Ticks(CWnd* wait, int n) {
    for (int i = 0; i < n; ++i) wait->PostMessage(WM_TIMER, kWaitCountdownTimer, 0);
  }
  CHallSkin skin_;
  std::unique_ptr<CCharServerConnection> connection_;
  plat::ui::RecordingAnswerer answers_;
};

TEST_F(RequestDlgTest, AWaitWithoutTextShowsTheSendingTextAndEndsWithTheReply) {
  RequestDlg dlg;
  bool checked = false;
  dlg.onInit = [&] {
    Later([&] {
      CCommonWaitDlg* wait = dlg.GetWaitDlg();
      ASSERT_TRUE(wait->GetSafeHwnd());
      EXPECT_EQ(ItemText(wait, IDC_WAIT_TEXT), kWaitSendingText);
      EXPECT_EQ(ItemText(wait, IDC_WAIT_SECONDS), "30");
      // A person's Enter and Escape do nothing.
      EXPECT_EQ(plat::ui::UserKey(wait, "{Return}"), "");
      EXPECT_EQ(plat::ui::UserKey(wait, "{Escape}"), "");
      EXPECT_TRUE(wait->GetSafeHwnd());
      // A second wait meanwhile: its text, the countdown from the start, one window.
      Ticks(wait, 5);
      Later([&, wait] {
        // Five ticks from 30 leave 25, which proves the countdown had moved before the second wait
        // resets it.
        EXPECT_EQ(wait->GetSeconds(), 25);
        // Unlike the first call, this one returns at once, since a wait is already running. The
        // lines below it run while the window is still open.
        dlg.BeginWait("第二个请求", kReplyId);
        EXPECT_EQ(ItemText(wait, IDC_WAIT_TEXT), "第二个请求");
        EXPECT_EQ(ItemText(wait, IDC_WAIT_SECONDS), "30");
        checked = true;
        // A bare four-byte message: the number 4 and then the id, each low byte first, so kReplyId
        // is stored as 0x34, 0x12.
        BYTE reply[4] = {4, 0, kReplyId & 0xFF, kReplyId >> 8};
        connection_->Dispatch(reinterpret_cast<msg_header*>(reply), 4, 0, 0);
      });
    });
    // The null text selects kWaitSendingText. The call blocks here while the callbacks queued
    // above run.
    dlg.BeginWait(nullptr, kReplyId);
    // The reply ended the wait; the dialog goes on.
    EXPECT_FALSE(dlg.GetWaitDlg()->GetSafeHwnd());
    dlg.EndDialog(IDOK);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(checked);
  EXPECT_EQ(dlg.replies, std::vector<WORD>{kReplyId});
  // BeginWait ran twice, yet the wait window's id may appear only once.
  EXPECT_EQ(answers_.Dialogs(), std::vector<UINT>{IDD_COMMON_WAIT}) << "one wait window";
  EXPECT_TRUE(answers_.MessageBoxes().empty());
}

TEST_F(RequestDlgTest, ThirtyTicksWithoutAReplyEndBothWindowsAndALateReplyIsNotDelivered) {
  RequestDlg dlg;
  dlg.onInit = [&] {
    // Thirty ticks use up the whole countdown, which starts at 30. They are posted from a callback
    // because the wait window exists only once BeginWait is running.
    Later([&] { Ticks(dlg.GetWaitDlg(), 30); });
    dlg.BeginWait(nullptr, kReplyId);
    EXPECT_EQ(dlg.m_bTimedOut, 1u);
    // The time-out has already ended the request dialog too, so this test calls no EndDialog and
    // DoModal gives IDCANCEL.
    EXPECT_FALSE(dlg.IsAlive());
    BYTE reply[4] = {4, 0, kReplyId & 0xFF, kReplyId >> 8};
    // The dialog object still exists and is still inside OnInitDialog, but it is no longer alive,
    // so replies must stay empty.
    connection_->Dispatch(reinterpret_cast<msg_header*>(reply), 4, 0, 0);
  };
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  EXPECT_TRUE(dlg.replies.empty());
  ASSERT_EQ(answers_.MessageBoxes().size(), 1u);
  EXPECT_EQ(std::string(answers_.MessageBoxes()[0].text), kTimedOutText);
}

TEST_F(RequestDlgTest, WithoutATimeOutTheSecondsAreEmptyAndNothingEndsTheWait) {
  RequestDlg dlg;
  // Set before BeginWait, where 0 means that no countdown runs.
  dlg.m_dwTimeOut = 0;
  dlg.onInit = [&] {
    Later([&] {
      CCommonWaitDlg* wait = dlg.GetWaitDlg();
      EXPECT_EQ(ItemText(wait, IDC_WAIT_SECONDS), "");
      Ticks(wait, 3);
      Later([&, wait] {
        EXPECT_TRUE(wait->GetSafeHwnd());
        EXPECT_EQ(dlg.m_bTimedOut, 0u);
        // Nothing else ends this wait; without the call BeginWait would never return and the test
        // would hang.
        dlg.EndWait();
      });
    });
    dlg.BeginWait("x", 0);
    dlg.EndDialog(IDOK);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
  EXPECT_TRUE(answers_.MessageBoxes().empty());
}

TEST_F(RequestDlgTest, TheWaitWindowIsItsPictureWithTheMovingStripAndTheText) {
  RequestDlg dlg;
  const std::string skin = plat::ProgramFolder() + "/Lobby/Skins/Skin2/";
  const QImage bk(QString::fromStdString(skin + "LoadingBK.bmp"));
  const QImage bar(QString::fromStdString(skin + "LoadingProgressBar.bmp"));
  // A picture that failed to load has no pixels to compare, so the test stops before opening the
  // window.
  ASSERT_FALSE(bk.isNull());
  ASSERT_FALSE(bar.isNull());
  dlg.onInit = [&] {
    Later([&] {
      CCommonWaitDlg* wait = dlg.GetWaitDlg();
      // The window's own animation timer stops here, so that only the ticks
      // below move the strip (a busy machine may have let it fire already).
      EXPECT_TRUE(wait->KillTimer(kWaitAnimationTimer));
      // Read after the timer is stopped, so the value cannot change before the two posted ticks.
      const int start = wait->GetFrameCounter();
      EXPECT_LE(start, 10000);
      // Two animation ticks: the strip has moved 4 pixels.
      wait->PostMessage(WM_TIMER, kWaitAnimationTimer, 0);
      wait->PostMessage(WM_TIMER, kWaitAnimationTimer, 0);
      Later([&, wait, start] {
        // The counter runs downwards, one step for each tick.
        EXPECT_EQ(wait->GetFrameCounter(), start - 2);
        const QImage img = plat::ui::RenderToImage(wait);
        const std::string path = testing_support::ArtefactPath("lobby", "common_wait.png");
        if (!path.empty()) img.save(QString::fromStdString(path));
        EXPECT_EQ(img.size(), bk.size());
        // The background at a corner and inside the trough's frame.
        EXPECT_EQ(img.pixel(bk.width() - 30, 30) & 0xFFFFFF, bk.pixel(bk.width() - 30, 30) & 0xFFFFFF);
        // The strip starts at 2 * (frame counter % 10): 16 for 9998 (the
        // counter starts at 10000), and so on for a counter already moved.
        const int left = 2 * ((start - 2) % 10);
        // Window point (110, 82) shows row 4 of the bar picture from column `left` on, so the
        // samples reach up to column 118 of it.
        for (int x : {0, 5, 10, 15, 100}) {
          EXPECT_EQ(img.pixel(110 + x, 82) & 0xFFFFFF, bar.pixel(left + x, 4) & 0xFFFFFF) << x << " from " << left;
        }
        // The wait text: dark strokes on the light picture.
        const RECT text = plat::ui::DialogUnitsToPixels(10, 17, 179, 12);
        int dark = 0;
        for (int y = text.top; y < text.bottom; ++y)
          for (int x = text.left; x < text.right; ++x) dark += img.pixelColor(x, y).lightness() < 100;
        // A loose lower limit, so the check does not depend on how a particular font draws the
        // strokes.
        EXPECT_GT(dark, 30);
        dlg.EndWait();
      });
    });
    dlg.BeginWait("正在连接服务器...", 0);
    dlg.EndDialog(IDOK);
  };
  EXPECT_EQ(dlg.DoModal(), IDOK);
}

TEST_F(RequestDlgTest, InARoomARequestGoesToTheRoomServerElseToTheMainServer) {
  // Both doubles share one account store but log frames separately, which is how the test tells
  // where a request went.
  auto accounts = std::make_shared<gameserver::AccountStore>();
  gameserver::MainServerDouble mainServer(accounts);
  ASSERT_TRUE(mainServer.Start("127.0.153.25"));
  gameserver::RoomServerDouble roomServer(accounts);
  ASSERT_TRUE(roomServer.Start("127.0.153.26"));
  ASSERT_TRUE(lobbytest::ConnectMain(*connection_, "127.0.153.25"));
  RoomRecord record;
  auto* room = new CHallRoomInfo(10001, &record);
  ASSERT_TRUE(room->Connect("127.0.153.26", roomServer.Port()));
  // Connecting finishes later, so the room must report itself connected before it is made the
  // current one.
  ASSERT_TRUE(WaitFor([&] { return room->IsConnected(); }));
  connection_->SetRoomConnection(room);

  RequestDlg dlg;
  // Aligned because the buffer is passed as a msg_header pointer. Byte 4 carries a mark that must
  // arrive unchanged.
  alignas(4) BYTE msg[46] = {};
  msg[4] = 0x42;
  // In a room, even with the main server usable.
  EXPECT_TRUE(dlg.SendRequest(reinterpret_cast<msg_header*>(msg), 46, 0x001E, 0x211B));
  // Frames arrive asynchronously. The ASSERT also guards the [0] accesses below against an empty
  // list.
  ASSERT_TRUE(WaitFor([&] { return roomServer.FramesOf(0x211B).size() == 1; }));
  EXPECT_EQ(roomServer.FramesOf(0x211B)[0].bytes.size(), 46u);
  EXPECT_EQ(roomServer.FramesOf(0x211B)[0].bytes[4], 0x42);
  // Out of the room: the main server.
  connection_->SetRoomConnection(nullptr);
  EXPECT_TRUE(dlg.SendRequest(reinterpret_cast<msg_header*>(msg), 46, 0x001E, 0x211B));
  ASSERT_TRUE(WaitFor([&] { return mainServer.FramesOf(0x001E).size() == 1; }));
  EXPECT_TRUE(roomServer.FramesOf(0x001E).empty());
  // Checked last, so it also covers the first request: it did not reach the main server as well.
  EXPECT_TRUE(mainServer.FramesOf(0x211B).empty());
  connection_->Close();
  mainServer.Stop();
  roomServer.Stop();
}

TEST_F(RequestDlgTest, TheDeskPasswordWindowCopiesAndStaysOpen) {
  CShowDeskPasswordDlg dlg;
  // The desk index counts from 0 while the caption counts from 1, so 0 shows desk 1 and 4 below
  // shows desk 5.
  dlg.SetPassword("pw-4711", 0);
  EXPECT_EQ(std::string(dlg.GetCaptionLine()), "第1桌的密码是:");
  // A known starting text, so the later clipboard check can pass only if the click really copied
  // the password.
  QGuiApplication::clipboard()->setText("before");
  bool clicked = false;
  // Queued before DoModal, which blocks; the callback plays the person while the window is shown.
  answers_.QueueDialog([&](CDialog* shown) {
    EXPECT_EQ(ItemText(shown, IDC_DESK_PASSWORD_CAPTION), "第1桌的密码是:");
    EXPECT_EQ(ItemText(shown, IDC_DESK_PASSWORD_EDIT), "pw-4711");
    EXPECT_EQ(plat::ui::UserClickItem(shown, IDOK), "");
    EXPECT_TRUE(shown->GetSafeHwnd()) << "still open";
    EXPECT_EQ(QGuiApplication::clipboard()->text().toStdString(), "pw-4711");
    // Changing the password while the window is open must update the visible caption at once.
    dlg.SetPassword("next", 4);
    EXPECT_EQ(ItemText(shown, IDC_DESK_PASSWORD_CAPTION), "第5桌的密码是:");
    clicked = true;
    // This click closes the window and gives DoModal its IDCANCEL result.
    EXPECT_EQ(plat::ui::UserClickItem(shown, IDCANCEL), "");
  });
  EXPECT_EQ(dlg.DoModal(), IDCANCEL);
  // Without this, the test could pass even if the callback had never run.
  EXPECT_TRUE(clicked);
}

}  // namespace
