// The ringing dialog played as a person on both sides: the called side
// ringing until it gives up, the caller asking, ringing and flashing the
// face, every answer the call window passes on, the end of a call, and how
// both sides look.
#include <gtest/gtest.h>

#include <QWidget>
#include <algorithm>
#include <memory>

#include "platform/ui/Snapshot.h"
#include "plugins/call/AVIOCallDlg.h"
#include "plugins/call/tests/CallTestWorld.h"
#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"

namespace {

using calltest::kPeer;
using testing_support::WaitFor;

// Fixture for one ringing dialog whose answers land in a recording call window. An answer is a
// pair: first the side (1 called, 0 caller), then the choice (1 for the OK button, 2 for
// cancelling or giving up). Timers are stopped and their ticks posted by hand, so the counts of
// tones and answers in the tests are exact.
class CallDialogTest : public calltest::CallWorld {
 protected:
  // A ringing dialog of one side, made as the call window makes it.
  std::unique_ptr<CAVIOCallDlg> Make(int incoming) {
    auto dlg = std::make_unique<CAVIOCallDlg>(incoming, 0, peer);
    // Answers reach the recording window only through this pointer; the dialog made without it,
    // further down, posts nothing there.
    dlg->m_pCallWnd = &owner;
    EXPECT_TRUE(dlg->Create(nullptr));
    if (incoming) dlg->SetCallStatus("ONCALL", "hi");
    dlg->ShowWindow(SW_SHOW);
    Hold(dlg.get());
    return dlg;
  }
  // The timers tick only when the test posts their ticks: on a loaded
  // machine a real one could come between two checks.
  static void Hold(CAVIOCallDlg* dlg) {
    // The qualified call goes straight to the base class's KillTimer, past any override.
    // TimerRunning is still expected to be true after a Hold, so the dialog's own account of its
    // timers must survive this.
    for (UINT_PTR id = 1; id <= 3; ++id) dlg->CWnd::KillTimer(id);
  }
  std::vector<std::pair<WPARAM, LPARAM>> Answers() {
    std::vector<std::pair<WPARAM, LPARAM>> out;
    // The recorded messages add up over a test, in order, so callers can check the total as well
    // as the latest answer.
    for (const auto& [msg, w, l] : owner.Got())
      if (msg == WM_AVIO_CALLANSWER) out.emplace_back(w, l);
    return out;
  }
  // Ticks of timer 1 until the dialog has counted `ticks` of them.
  void Ring(CAVIOCallDlg* dlg, int ticks) {
    const int before = dlg->m_nTicks;
    // The argument is a total, not a step: after Ring(dlg, 20), Ring(dlg, 21) posts 21 - 20 = 1
    // tick.
    Tick(dlg, CAVIOCallDlg::TIMER_CALL_RING, ticks - before);
    // A failed ASSERT in a helper leaves only the helper; the test body goes on to its next check.
    ASSERT_TRUE(WaitFor([&] { return dlg->m_nTicks == ticks; }));
  }
  int Progress(CAVIOCallDlg* dlg) {
    auto* bar = dynamic_cast<CProgressCtrl*>(dlg->GetDlgItem(IDC_CALL_PROGRESS));
    // -1 marks a control that is missing or is no progress bar, so it can't pass for a bar
    // standing at 0.
    return bar ? bar->GetPos() : -1;
  }

  // A fixture member, so that it outlives the dialogs, which are locals of the test bodies and
  // hold a plain pointer to it.
  calltest::CallWnd owner{{WM_AVIO_CALLANSWER}};
};

TEST_F(CallDialogTest, TheCalledSideRingsAndGivesUpAfterTheTwentyFirstRing) {
  auto dlg = Make(1);
  EXPECT_EQ(Text(dlg.get(), IDOK), "接受");
  EXPECT_EQ(Text(dlg.get(), IDCANCEL), "拒绝");
  EXPECT_EQ(Text(dlg.get(), IDC_CALL_NOTE), "hi");
  EXPECT_EQ(Text(dlg.get(), IDC_CALL_UIN), "10002");
  EXPECT_EQ(Text(dlg.get(), IDC_CALL_NICK), "乙");
  EXPECT_EQ(Text(dlg.get(), IDC_CALL_STATUS), "乙向您发出视频语音通话请求，是否接听?");
  EXPECT_FALSE(Enabled(dlg.get(), IDC_CALL_QUALITY));
  EXPECT_FALSE(Enabled(dlg.get(), IDC_CALL_SPEED));
  // The ring-in tone sounds at once.
  EXPECT_EQ(Pipe(), std::vector<std::string>{PlayOf("ringin.wav")});
  EXPECT_EQ(dlg->m_nTickLimit, 20);

  Ring(dlg.get(), 20);
  EXPECT_EQ(Progress(dlg.get()), 20);
  // One tone on opening and one per tick make 1 + 20 = 21. Standing at the limit of 20 is not yet
  // giving up; the tick after it is.
  EXPECT_EQ(Count(Pipe(), PlayOf("ringin.wav")), 21u);
  EXPECT_TRUE(Answers().empty());

  Ring(dlg.get(), 21);
  ASSERT_TRUE(WaitFor([&] { return !Answers().empty(); }));
  EXPECT_EQ(Answers(), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 2}}));
  // The tick that gives up still sounds its tone: 1 + 21 = 22.
  EXPECT_EQ(Count(Pipe(), PlayOf("ringin.wav")), 22u);
  // The dialog stays for the call window to end.
  EXPECT_TRUE(dlg->IsWindowVisible());
}

TEST_F(CallDialogTest, AcceptingStopsTheRingingAndTellsTheCallWindow) {
  auto dlg = Make(1);
  Click(dlg.get(), IDOK);
  ASSERT_TRUE(WaitFor([&] { return !Answers().empty(); }));
  EXPECT_EQ(Answers(), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 1}}));
  // Hold alone leaves TimerRunning true, so false here shows that accepting stopped the ringing.
  EXPECT_FALSE(dlg->TimerRunning(CAVIOCallDlg::TIMER_CALL_RING));
}

TEST_F(CallDialogTest, TheCallerAsksRingsFlashesTheFaceAndGivesUpAfterTheTwentySixthRing) {
  auto dlg = Make(0);
  EXPECT_EQ(Text(dlg.get(), IDOK), "请求(&Q)");
  EXPECT_EQ(Text(dlg.get(), IDCANCEL), "取消(&C)");
  EXPECT_TRUE(Pipe().empty());
  // The person writes a note and picks speed over quality.
  ASSERT_EQ("", plat::ui::UserClickItem(dlg.get(), IDC_CALL_NOTE));
  // The keys are sent to the dialog, not to a named control, so the click on the note has to come
  // first to put the focus there.
  ASSERT_EQ("", plat::ui::UserKey(dlg.get(), "see you"));
  Click(dlg.get(), IDC_CALL_SPEED);
  Click(dlg.get(), IDOK);
  // Make's Hold came before the request, so timers that the request starts have to be stopped
  // again.
  Hold(dlg.get());
  ASSERT_TRUE(WaitFor([&] { return !Answers().empty(); }));
  EXPECT_EQ(Answers(), (std::vector<std::pair<WPARAM, LPARAM>>{{0, 1}}));
  EXPECT_EQ(dlg->m_strNote, "see you");
  EXPECT_EQ(dlg->m_nQuality, 1);
  EXPECT_EQ(Pipe(), std::vector<std::string>{PlayOf("dial.wav")});
  EXPECT_FALSE(Visible(dlg.get(), IDOK));
  EXPECT_EQ(Text(dlg.get(), IDCANCEL), "取消");
  EXPECT_EQ(Text(dlg.get(), IDC_CALL_STATUS), "正在向乙请求视频语音通话，请稍侯...");
  EXPECT_FALSE(Enabled(dlg.get(), IDC_CALL_NOTE));
  EXPECT_TRUE(dlg->TimerRunning(CAVIOCallDlg::TIMER_CALL_RING));
  EXPECT_TRUE(dlg->TimerRunning(CAVIOCallDlg::TIMER_CALL_FLASH));

  // The face flips between its looks 0 and 2.
  host.ClearCalls();
  // Three ticks show the flip in both directions: 2, back to 0, and 2 again.
  Tick(dlg.get(), CAVIOCallDlg::TIMER_CALL_FLASH, 3);
  ASSERT_TRUE(WaitFor([&] { return host.Calls().size() >= 3; }));
  EXPECT_EQ(host.Calls(), (std::vector<std::string>{"GetContactFaceIcon 10002 3 2", "GetContactFaceIcon 10002 3 0",
                                                    "GetContactFaceIcon 10002 3 2"}));

  Ring(dlg.get(), 25);
  EXPECT_EQ(Progress(dlg.get()), 25);
  // One tone per tick and none extra, unlike the called side: the request itself sounded dial.wav
  // instead. The single answer so far is the request, so 25 ticks are still within the limit.
  EXPECT_EQ(Count(Pipe(), PlayOf("ringout.wav")), 25u);
  EXPECT_EQ(Answers().size(), 1u);
  Ring(dlg.get(), 26);
  // The request already counts as one answer, so the wait is for a second; waiting for a list that
  // is not empty would end at once.
  ASSERT_TRUE(WaitFor([&] { return Answers().size() == 2; }));
  EXPECT_EQ(Answers().back(), (std::pair<WPARAM, LPARAM>{0, 2}));
  EXPECT_EQ(Count(Pipe(), PlayOf("ringout.wav")), 26u);
}

TEST_F(CallDialogTest, TheFaceOpensTheContactsInformation) {
  auto dlg = Make(0);
  host.ClearCalls();
  Click(dlg.get(), IDC_CALL_FACE);
  const auto calls = host.Calls();
  // Counted rather than compared as a whole list, so other calls the click may cause on the host
  // don't matter.
  EXPECT_EQ(std::count(calls.begin(), calls.end(), "ShowContactInfo 10002"), 1);
}

TEST_F(CallDialogTest, WhatThePeerAnsweredShowsWithItsTextAndTone) {
  // Each row gets a fresh dialog that has already placed its call. The two rows without a busy
  // tone are the cancelled and the accepted call; the other five repeat it.
  struct Case {
    const char* status;
    const char* text;  // after the nickname
    bool busy;         // the busy tone repeats
  } cases[] = {
      {"ONCANCELCALL", "取消视频语音通话.", false},
      {"ONACCEPT", "接受了视频语音通话.", false},
      {"ONREFUSE", "拒绝了视频语音通话.", true},
      {"ONCALLING", "正在进行呼叫，请稍侯再拨.", true},
      {"ONBUSYING", "正在进行通话，请稍侯再拨.", true},
      {"NOTFRIEND", "尚未把您加为好友.", true},
      {"NOTAUTH", "你没有权限呼叫对方", true},
  };
  for (const Case& c : cases) {
    auto dlg = Make(0);
    Click(dlg.get(), IDOK);
    Hold(dlg.get());
    // The pipe's record adds up across dialogs. Left uncleared, the second busy row would find 2 +
    // 2 = 4 busy tones instead of 2.
    ClearPipe();
    // The second argument is shown as a note only with ONCALL; for these statuses the note is
    // expected to be empty afterwards.
    dlg->SetCallStatus(c.status, "ignored");
    EXPECT_FALSE(dlg->TimerRunning(CAVIOCallDlg::TIMER_CALL_RING)) << c.status;
    EXPECT_FALSE(dlg->TimerRunning(CAVIOCallDlg::TIMER_CALL_FLASH)) << c.status;
    EXPECT_EQ(dlg->TimerRunning(CAVIOCallDlg::TIMER_CALL_BUSY), c.busy) << c.status;
    EXPECT_EQ(Text(dlg.get(), IDC_CALL_STATUS), std::string("乙") + c.text) << c.status;
    EXPECT_FALSE(Visible(dlg.get(), IDOK)) << c.status;
    EXPECT_TRUE(Visible(dlg.get(), IDCANCEL)) << c.status;
    EXPECT_EQ(Text(dlg.get(), IDCANCEL), "取消") << c.status;
    EXPECT_EQ(Text(dlg.get(), IDC_CALL_NOTE), "") << c.status;
    // The status may just have started the busy timer, so it is stopped before the two ticks are
    // posted by hand.
    Hold(dlg.get());
    Tick(dlg.get(), CAVIOCallDlg::TIMER_CALL_BUSY, 2);
    if (c.busy) {
      ASSERT_TRUE(WaitFor([&] { return Count(Pipe(), PlayOf("busy.wav")) == 2; })) << c.status;
    }
    dlg.reset();
  }
}

TEST_F(CallDialogTest, AnIncomingCallShowsTheNoteReadOnlyAndUnknownStatusesChangeNothing) {
  auto dlg = Make(0);
  // The dialog was made as the caller's, and ONCALL turns it into the called side: buttons, title,
  // read-only note and the tick limit of 20 all follow the status, not the constructor's argument.
  dlg->SetCallStatus("ONCALL", "hi");
  Hold(dlg.get());
  EXPECT_EQ(Text(dlg.get(), IDOK), "接受");
  EXPECT_EQ(Text(dlg.get(), IDCANCEL), "拒绝");
  EXPECT_EQ(Text(dlg.get(), IDC_CALL_NOTE), "hi");
  EXPECT_TRUE(dlg->GetDlgItem(IDC_CALL_NOTE)->GetStyle() & ES_READONLY);
  CString title;
  dlg->GetWindowText(title);
  EXPECT_EQ(std::string(title), "接听视频语音通话");
  EXPECT_EQ(dlg->m_nTickLimit, 20);

  const std::string status = Text(dlg.get(), IDC_CALL_STATUS);
  // The lower-case word shows that statuses are matched by exact case: "ONBUSYING" would have
  // stopped the ringing and hidden the OK button.
  for (const char* other : {"onbusying", "X", ""}) {
    dlg->SetCallStatus(other, "x");
    EXPECT_EQ(Text(dlg.get(), IDC_CALL_STATUS), status) << other;
    EXPECT_TRUE(Visible(dlg.get(), IDOK)) << other;
    EXPECT_EQ(Text(dlg.get(), IDCANCEL), "拒绝") << other;
    EXPECT_TRUE(dlg->TimerRunning(CAVIOCallDlg::TIMER_CALL_RING)) << other;
  }
}

TEST_F(CallDialogTest, TheEndOfACallEscapeTheCloseBoxAndGoingAway) {
  auto dlg = Make(1);
  // The result text appears in the status line as it was passed, with no nickname in front, unlike
  // the statuses of SetCallStatus.
  dlg->ShowResult("CONNECTSUCCESS");
  EXPECT_EQ(Text(dlg.get(), IDC_CALL_STATUS), "CONNECTSUCCESS");
  EXPECT_FALSE(Visible(dlg.get(), IDC_CALL_PROGRESS));
  EXPECT_FALSE(Visible(dlg.get(), IDOK));
  EXPECT_EQ(Text(dlg.get(), IDCANCEL), "关闭");
  EXPECT_FALSE(dlg->TimerRunning(CAVIOCallDlg::TIMER_CALL_RING));

  // Escape leaves it as it is and tells nobody.
  ASSERT_EQ("", plat::ui::UserKey(dlg.get(), "{Escape}"));
  // Answers arrive as posted messages, so the queue is run before checking that there is none;
  // otherwise a late one would go unseen.
  QCoreApplication::processEvents();
  EXPECT_TRUE(dlg->IsWindowVisible());
  EXPECT_TRUE(Answers().empty());

  // The close box acts as the Cancel button.
  const CRect box = dlg->CloseRect();
  ASSERT_FALSE(box.IsRectEmpty());
  ASSERT_EQ("", plat::ui::UserClickFrame(dlg.get(), box.CenterPoint().x, box.CenterPoint().y));
  ASSERT_TRUE(WaitFor([&] { return !Answers().empty(); }));
  EXPECT_EQ(Answers(), (std::vector<std::pair<WPARAM, LPARAM>>{{1, 2}}));
  // Answering does not destroy the dialog; that is left to the call window, whose part the test
  // plays below.
  EXPECT_TRUE(dlg->IsWindow());

  // Clears the tones recorded so far, so that StopPlay must be the one command that destroying the
  // window sends.
  ClearPipe();
  dlg->DestroyWindow();
  EXPECT_EQ(Pipe(), std::vector<std::string>{"StopPlay"});
  // Without a call window nothing is posted.
  auto alone = std::make_unique<CAVIOCallDlg>(0, 0, peer);
  ASSERT_TRUE(alone->Create(nullptr));
  alone->ShowWindow(SW_SHOW);
  Click(alone.get(), IDCANCEL);
  QCoreApplication::processEvents();
  // Still the one answer from the close box above; the second dialog's Cancel added nothing.
  EXPECT_EQ(Answers().size(), 1u);
}

// ---------------------------------------------------------------- the look

class CallDialogLook : public CallDialogTest {
 protected:
  // Every shown control inside the client area, none on another, each with
  // something drawn in it; the ground light blue around them.
  void CheckLayout(CAVIOCallDlg* dlg, const QImage& image, const char* side) {
    CRect window, client;
    dlg->GetWindowRect(&window);
    dlg->GetClientRect(&client);
    CPoint at(0, 0);
    dlg->ClientToScreen(&at);
    // Turns the client origin from screen into picture coordinates, since the picture starts at
    // the window's corner. With the window at (100, 100) and the client area at (103, 130) this
    // gives (3, 30).
    at = CPoint(at.x - window.left, at.y - window.top);
    // The ground at a corner of the client area below the buttons.
    EXPECT_EQ(image.pixel(at.x + 2, at.y + client.Height() - 2) & 0xFFFFFFu, 0xD7EEFDu) << side;
    std::vector<std::pair<UINT, CRect>> shown;
    // The two button ids are cast so that the braced list has a single element type, which the
    // loop needs.
    for (UINT id : {IDC_CALL_FACE, IDC_CALL_UIN_LABEL, IDC_CALL_UIN, IDC_CALL_NICK_LABEL, IDC_CALL_NICK,
                    IDC_CALL_NOTE_LABEL, IDC_CALL_NOTE, IDC_CALL_QUALITY, IDC_CALL_QUALITY_LABEL, IDC_CALL_SPEED,
                    IDC_CALL_SPEED_LABEL, IDC_CALL_STATUS, IDC_CALL_PROGRESS, static_cast<UINT>(IDOK),
                    static_cast<UINT>(IDCANCEL)}) {
      CWnd* item = dlg->GetDlgItem(static_cast<int>(id));
      ASSERT_NE(item, nullptr) << id;
      // Hidden controls may lie anywhere, so they are neither measured nor kept for the overlap
      // check.
      if (!item->IsWindowVisible()) continue;
      CRect r;
      item->GetWindowRect(&r);
      dlg->ScreenToClient(&r);
      EXPECT_TRUE(r.left >= 0 && r.top >= 0 && r.right <= client.right && r.bottom <= client.bottom)
          << side << " control " << id << " lies outside the window";
      // Each control is held against those before it, which covers every pair of shown controls
      // once. Controls may touch, as rectangles that share only an edge have no intersection.
      for (const auto& [other, o] : shown) {
        CRect both;
        EXPECT_FALSE(both.IntersectRect(r, o)) << side << " controls " << id << " and " << other << " overlap";
      }
      shown.emplace_back(id, r);
      const std::string text = Text(dlg, id);
      // Moved to picture coordinates only after the client rectangle was stored, so the overlap
      // check keeps working in one system.
      r.OffsetRect(at.x, at.y);
      // Leaves out a one-pixel rim so that a border alone does not count as content: a control 80
      // wide is searched over 78 columns.
      const QRect inner(r.left + 1, r.top + 1, r.Width() - 2, r.Height() - 2);
      if (id == IDC_CALL_FACE) {
        EXPECT_GT(testing_support::PixelsNear(image, inner, qRgb(230, 20, 20), 30), 100) << side;
        continue;
      }
      // The note, the progress bar and the status line before a call may be
      // empty; everything else shows its caption or its picture (the radio
      // buttons their circles).
      if (id == IDC_CALL_NOTE || id == IDC_CALL_PROGRESS) continue;
      if (id == IDC_CALL_STATUS && text.empty()) continue;
      // The lower right pixel stands for the control's background, so this relies on nothing being
      // drawn in that corner.
      const QRgb ground = image.pixel(inner.right(), inner.bottom());
      int ink = 0;
      for (int y = inner.top(); y <= inner.bottom(); ++y)
        for (int x = inner.left(); x <= inner.right(); ++x) {
          const QRgb p = image.pixel(x, y);
          // The differences of the three channels are summed: a shade 40 off in each gives exactly
          // 120 and is not counted, while black on the light blue ground gives 215 + 238 + 253 =
          // 706.
          if (std::abs(qRed(p) - qRed(ground)) + std::abs(qGreen(p) - qGreen(ground)) +
                  std::abs(qBlue(p) - qBlue(ground)) > 120)
            ++ink;
        }
      EXPECT_GT(ink, 5) << side << " control " << id << " shows nothing";
    }
  }
  QImage Render(CAVIOCallDlg* dlg, const std::string& name) {
    // The picture is drawn twice: once to a file for a person to look at, once in memory for the
    // pixel checks.
    const std::string png = testing_support::ArtefactPath("duetto", name);
    EXPECT_TRUE(plat::ui::RenderToPng(dlg, png.c_str()));
    return plat::ui::RenderToImage(dlg);
  }
};

TEST_F(CallDialogLook, BothSidesAsAPersonSeesThem) {
  {
    auto dlg = Make(0);
    EXPECT_TRUE(dlg->GetExStyle() & WS_EX_APPWINDOW);
    // The plug-in's own icon as the window's icon: the drawn picture, not the
    // program's.
    ASSERT_NE(dlg->ProgramIcon(), nullptr);
    EXPECT_EQ(dlg->GetIcon(TRUE), dlg->ProgramIcon());
    EXPECT_EQ(dlg->GetIcon(FALSE), dlg->ProgramIcon());
    const QImage drawn(QString::fromStdString(plat::ProgramFolder() + "/res/duetto/icon3017.png"));
    ASSERT_FALSE(drawn.isNull());
    const QImage shown = plat::ui::QImageOf(dlg->ProgramIcon());
    ASSERT_EQ(shown.size(), drawn.size());
    // Both are brought to one pixel format first, so that the comparison is about the picture and
    // not about how it is stored.
    EXPECT_EQ(shown.convertToFormat(QImage::Format_ARGB32), drawn.convertToFormat(QImage::Format_ARGB32));
    CString caption;
    dlg->GetWindowText(caption);
    EXPECT_EQ(std::string(caption), "语音视频请求");
    // A note is written before rendering so that the saved picture shows the field in use.
    ASSERT_EQ("", plat::ui::UserClickItem(dlg.get(), IDC_CALL_NOTE));
    ASSERT_EQ("", plat::ui::UserKey(dlg.get(), "hello"));
    const QImage image = Render(dlg.get(), "call_calling.png");
    CheckLayout(dlg.get(), image, "calling");
  }
  auto dlg = Make(1);
  const QImage image = Render(dlg.get(), "call_called.png");
  CheckLayout(dlg.get(), image, "called");
}

// Placing the call hides the request button: it is gone from the picture
// too, not only from the window list.
TEST_F(CallDialogLook, APlacedCallShowsNoRequestButton) {
  auto dlg = Make(0);
  // Taken before the request hides the button, so both pictures are measured over the same
  // rectangle.
  const QRect ok = dlg->GetDlgItem(IDOK)->GetWidget()->geometry();
  const QRgb ground = qRgb(215, 238, 253);
  auto backgroundShare = [&](const QImage& image) {
    int n = 0;
    for (int y = ok.top(); y <= ok.bottom(); ++y)
      for (int x = ok.left(); x <= ok.right(); ++x) n += (image.pixel(x, y) & 0xFFFFFFu) == (ground & 0xFFFFFFu);
    // The share of pixels that match the ground colour exactly, from 0 to 1. For a button of 80 ×
    // 24 = 1920 pixels, a share above 0.99 leaves room for at most 19 others.
    return static_cast<double>(n) / (ok.width() * ok.height());
  };
  // Proves first that the button covers the ground in the picture; without this the later check
  // would also pass over a spot that was empty from the start.
  EXPECT_LT(backgroundShare(Render(dlg.get(), "call_before_request.png")), 0.5);
  Click(dlg.get(), IDOK);
  EXPECT_GT(backgroundShare(Render(dlg.get(), "call_requested.png")), 0.99);
}

}  // namespace
