/*
 * Drives the client's main frame through window messages and simulated clicks, from its hidden
 * start to the end of the session. The fixture builds the application object and puts a sink
 * window in the place of its main window, so the session end that follows a cancelled log-in is
 * counted there and the frame stays open. Most tests get such a frame from OpenFrame() and then
 * send it messages; the one for a lobby that is gone runs the frame modally and steers it from a
 * timer. The main room inside the frame exists until the session ends and is null afterwards.
 */
#include "client/dialogs/IMPlaceDlg.h"

#include <gtest/gtest.h>

#include <QElapsedTimer>
#include <QTimer>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/dialogs/ClientTemplates.h"
#include "client/mainwnd/MainRoomEx.h"
#include "platform/ui/WindowDriver.h"
#include "testing/common/WaitFor.h"

using testing_support::WaitFor;

namespace {

// A window that stands for the application's main window where the session's
// end is asked for, so that a test's frame outlives a cancelled log-in.
class Sink : public CWnd {
 public:
  // Counts the requests to end the session and does nothing else, so the windows under test stay
  // as they are.
  Sink() {
    OnMessage(WM_IM_CLOSESESSION, [this](WPARAM, LPARAM) -> LRESULT {
      ++ends;
      return 0;
    });
  }
  int ends = 0;
};

class IMPlaceDlgTest : public talvo_test::TalvoFixture {
 protected:
  // The application object is made after the world and the resources are loaded, and the sink
  // becomes its main window before a test can open a frame; otherwise the cancelled log-in would
  // have no sink to report to.
  void SetUp() override {
    StartWorld(nullptr);
    LoadSkinAndResources();
    app_ = std::make_unique<CTalvoApp>();
    app_->m_strDataRoot = root_ + "\\";
    ASSERT_TRUE(sink_.CreateEx(0, nullptr, "sink", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
    app_->m_pMainWnd = &sink_;
  }
  // The application's pointer to the sink is cleared before that window is destroyed, and the
  // application goes before the base fixture takes down the world.
  void TearDown() override {
    app_->m_pMainWnd = nullptr;
    sink_.DestroyWindow();
    app_.reset();
    TalvoFixture::TearDown();
  }
  // A modeless frame whose log-in prompt was cancelled.
  std::unique_ptr<CIMPlaceDlg> OpenFrame(plat::ui::RecordingAnswerer& answers) {
    // The cancel is queued before Create(), so it is ready when the prompt appears. The wait is
    // for exactly one session end counted from zero, so this can be used once per test. The checks
    // are EXPECTs because an ASSERT cannot stand in a function that returns a value.
    answers.QueueDialog([](CDialog* d) { EXPECT_EQ("", plat::ui::UserClickItem(d, IDCANCEL)); });
    auto frame = std::make_unique<CIMPlaceDlg>();
    EXPECT_TRUE(frame->Create(IDD_IMPLACE));
    EXPECT_TRUE(WaitFor([&] { return sink_.ends == 1; }, 10000));
    return frame;
  }
  std::unique_ptr<CTalvoApp> app_;
  Sink sink_;
};

TEST_F(IMPlaceDlgTest, CopiedDataReachesTheMainWindowCutAtItsLimit) {
  plat::ui::RecordingAnswerer answers;
  auto frame = OpenFrame(answers);
  ASSERT_NE(nullptr, frame->MainRoom());
  struct Case {
    size_t size;
    size_t handedOn;
  } cases[] = {{10239, 10239}, {10240, 10239}, {0, 0}};
  for (const Case& c : cases) {
    std::string data(c.size, 'a');
    // Running letters instead of a single one, so that a text shifted or cut at the wrong end
    // would not match.
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>('a' + i % 26);
    COPYDATASTRUCT cds;
    cds.dwData = 7;
    cds.cbData = static_cast<DWORD>(data.size());
    cds.lpData = data.data();
    EXPECT_EQ(0, frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds)));
    EXPECT_EQ(data.substr(0, c.handedOn), frame->MainRoom()->LastWebCommand().str()) << c.size;
  }
  // A zero byte ends the text.
  const char withNul[] = "<MSG>\0rest";
  COPYDATASTRUCT cds;
  // The size counts 11 bytes: 5 for the tag, the zero, 4 for "rest" and the closing zero. The text
  // still ends after 5.
  cds.cbData = sizeof withNul;
  cds.lpData = const_cast<char*>(withNul);
  frame->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
  EXPECT_EQ("<MSG>", frame->MainRoom()->LastWebCommand().str());
}

TEST_F(IMPlaceDlgTest, DraggingAnEdgeKeepsTheSmallestSizeWithTheOtherEdgeFixed) {
  plat::ui::RecordingAnswerer answers;
  auto frame = OpenFrame(answers);
  // The smallest size is 220 by 575. The first proposal is 100 wide: dragging the left edge moves
  // left to 500 - 220 = 280, dragging the right edge moves right to 400 + 220 = 620. The flat one
  // is 100 high: the top goes to 400 - 575 = -175, the bottom to 300 + 575 = 875. A corner
  // corrects only the side that is too small.
  struct Case {
    UINT edge;
    RECT proposed;
    RECT kept;
  } cases[] = {
      {WMSZ_LEFT, {400, 50, 500, 700}, {280, 50, 500, 700}},
      {WMSZ_RIGHT, {400, 50, 500, 700}, {400, 50, 620, 700}},
      {WMSZ_TOPRIGHT, {400, 50, 500, 700}, {400, 50, 620, 700}},
      {WMSZ_BOTTOMRIGHT, {400, 50, 500, 700}, {400, 50, 620, 700}},
      {WMSZ_TOPLEFT, {400, 50, 500, 700}, {280, 50, 500, 700}},
      {WMSZ_TOP, {10, 300, 300, 400}, {10, -175, 300, 400}},
      {WMSZ_BOTTOM, {10, 300, 300, 400}, {10, 300, 300, 875}},
      {WMSZ_BOTTOMLEFT, {10, 300, 300, 400}, {10, 300, 300, 875}},
      {WMSZ_RIGHT, {10, 10, 400, 700}, {10, 10, 400, 700}},  // big enough: unchanged
  };
  for (const Case& c : cases) {
    RECT r = c.proposed;
    // The handler corrects the rectangle in place through LPARAM, so r holds the result on return.
    frame->SendMessage(WM_SIZING, c.edge, reinterpret_cast<LPARAM>(&r));
    EXPECT_EQ(c.kept.left, r.left) << c.edge;
    EXPECT_EQ(c.kept.top, r.top) << c.edge;
    EXPECT_EQ(c.kept.right, r.right) << c.edge;
    EXPECT_EQ(c.kept.bottom, r.bottom) << c.edge;
  }
  MINMAXINFO mmi{};
  frame->SendMessage(WM_GETMINMAXINFO, 0, reinterpret_cast<LPARAM>(&mmi));
  EXPECT_EQ(220, mmi.ptMinTrackSize.x);
  EXPECT_EQ(575, mmi.ptMinTrackSize.y);
}

TEST_F(IMPlaceDlgTest, HiddenAfterStartShownWhenAskedEscapeHidesAgain) {
  plat::ui::RecordingAnswerer answers;
  auto frame = OpenFrame(answers);
  EXPECT_FALSE(frame->IsWindowVisible()) << "the frame shows before anyone signed in";
  frame->ShowWindow(SW_SHOWNORMAL);
  EXPECT_TRUE(WaitFor([&] { return frame->IsWindowVisible() && !frame->IsIconic(); }, 2000));
  // Works off what is still pending and looks again, so a hide that was queued behind the show
  // would be noticed.
  QCoreApplication::processEvents();
  EXPECT_TRUE(frame->IsWindowVisible());
  // Escape (and the close box) only hide the frame.
  EXPECT_EQ("", plat::ui::UserKey(frame.get(), "{Escape}"));
  EXPECT_TRUE(WaitFor([&] { return !frame->IsWindowVisible(); }, 2000));
  EXPECT_TRUE(frame->IsWindow());
  EXPECT_NE(nullptr, frame->MainRoom());
  // The hot key toggles the application's main window.
  app_->m_pMainWnd = frame.get();
  frame->SendMessage(WM_HOTKEY, 1, 0);
  EXPECT_TRUE(frame->IsWindowVisible());
  frame->SendMessage(WM_HOTKEY, 1, 0);
  EXPECT_FALSE(frame->IsWindowVisible());
  app_->m_pMainWnd = &sink_;
}

TEST_F(IMPlaceDlgTest, TheTitleCarriesTheProductVersion) {
  // The commas and blanks between the four numbers become dots. An empty version leaves the
  // brackets in the title empty.
  EXPECT_EQ("1.2.3.4", CMainRoomEx::FormatProductVersion("1, 2, 3, 4").str());
  EXPECT_EQ("Xolva(1.2.3.4)", CIMPlaceDlg::FrameTitle(CMainRoomEx::FormatProductVersion("1, 2, 3, 4")).str());
  EXPECT_EQ("Xolva()", CIMPlaceDlg::FrameTitle("").str());
  plat::ui::RecordingAnswerer answers;
  auto frame = OpenFrame(answers);
  CString title;
  frame->GetWindowText(title);
  EXPECT_EQ("Xolva()", title.str()) << "the test program has no version block";
  EXPECT_EQ(CString(CLIENT_DIALOG_CLASS), frame->GetClassName());
  EXPECT_EQ(300, frame->GetWindowLong(GWL_USERDATA));
}

TEST_F(IMPlaceDlgTest, EndOfSessionWithAGoneLobbyEndsWithCancel) {
  plat::ui::RecordingAnswerer answers;
  CWnd lobby;
  ASSERT_TRUE(lobby.CreateEx(0, nullptr, "lobby", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  // The handle is saved before the window is destroyed, which leaves a value that no longer names
  // a window for the main room to hold.
  const HWND gone = lobby.m_hWnd;
  lobby.DestroyWindow();
  CIMPlaceDlg frame;
  bool mainRoomGone = false;
  // Once the log-in prompt is over, the session ends. Watched from the
  // frame's loop, not waited for in it: the prompt's cancel is clicked from
  // inside that loop, and a wait there would hold the click back.
  bool ended = false;
  QElapsedTimer clock;
  QTimer watch;
  QObject::connect(&watch, &QTimer::timeout, [&] {
    // Goes on once the log-in has ended or the time is up. Acting on the timeout as well lets the
    // frame close, so a failure is reported instead of DoModal() hanging. `ended` keeps later
    // ticks from posting the message again.
    if (ended || (sink_.ends != 1 && clock.elapsed() < 10000 * testing_support::kWaitScale)) return;
    ended = true;
    EXPECT_EQ(1, sink_.ends) << "the log-in prompt's cancel did not end the sign-in";
    EXPECT_NE(nullptr, frame.MainRoom());
    if (frame.MainRoom()) frame.MainRoom()->SetGameLobbyWindow(gone);
    frame.PostMessage(WM_IM_CLOSESESSION, 0, 0);
  });
  // The queued answers are used in the order the dialogs open: this one for the frame itself, the
  // next for its log-in prompt. It only starts the clock and the timer and returns, so the frame's
  // loop can go on to the prompt.
  answers.QueueDialog([&](CDialog*) {
    clock.start();
    watch.start(10);
  });
  answers.QueueDialog([](CDialog* d) { EXPECT_EQ("", plat::ui::UserClickItem(d, IDCANCEL)); });
  EXPECT_EQ(IDCANCEL, frame.DoModal());
  mainRoomGone = frame.MainRoom() == nullptr;
  EXPECT_TRUE(mainRoomGone);
}

TEST_F(IMPlaceDlgTest, EndOfSessionClosesALiveLobby) {
  plat::ui::RecordingAnswerer answers;
  Sink lobbyCloses;
  int closes = 0;
  class Lobby : public CWnd {
   public:
    explicit Lobby(int* n) {
      // Counts the close request and swallows it, so the window lives on until the test destroys
      // it itself.
      OnMessage(WM_CLOSE, [n](WPARAM, LPARAM) -> LRESULT {
        ++*n;
        return 0;
      });
    }
  } lobby(&closes);
  ASSERT_TRUE(lobby.CreateEx(0, nullptr, "lobby", WS_OVERLAPPED, CRect(0, 0, 10, 10), nullptr, 0));
  auto frame = OpenFrame(answers);
  frame->MainRoom()->SetGameLobbyWindow(lobby.m_hWnd);
  frame->SendMessage(WM_IM_CLOSESESSION, 0, 0);
  EXPECT_EQ(nullptr, frame->MainRoom());
  // The main room is gone as soon as the message returns, but the lobby's close is waited for and
  // does not have to arrive within that call.
  EXPECT_TRUE(WaitFor([&] { return closes == 1; }, 2000));
  lobby.DestroyWindow();
}

}  // namespace
