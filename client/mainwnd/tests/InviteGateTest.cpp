// The invitation check end to end: the lobby asks to invite three friends,
// the main window (signed in to the IM server double) asks the server for a
// code, and only the right code sends the one game invitation that three
// other clients (testing/imclient processes) receive; then the 30-second gate.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QImage>
#include <QProcess>
#include <memory>
#include <string>
#include <vector>

#include "client/app/TalvoApp.h"
#include "client/app/tests/TalvoFixture.h"
#include "client/mainwnd/MainRoomEx.h"
#include "client/mainwnd/tests/SessionWatch.h"
// After the client's dialog base: the two dialog bases name one message
// number differently, and the client's must come first.
#include "client/mainwnd/InviteVertifyDlg.h"
#include "libs/uicontrols/IMMsgDlg.h"
#include "platform/ui/MessageBox.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/Snapshot.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/Artefacts.h"

namespace {

// Given both to StartWorld and to each imclient process, so all the clients meet on the same
// server double.
constexpr const char* kServerIp = "127.0.46.1";

// testing/imclient as its own process; what it printed is kept.
class OtherClient {
 public:
  OtherClient(uint32_t uin, const std::string& password, const std::string& dataDir) {
    const std::string program = QCoreApplication::applicationDirPath().toStdString() + "/imclient";
    const QStringList args{"--server", QString::fromStdString(std::string(kServerIp) + ":8000"),
                           "--uin",    QString::number(uin),
                           "--password", QString::fromStdString(password),
                           "--data",   QString::fromStdString(dataDir)};
    // start() returns without waiting for the sign-in; the test learns that a client is up when
    // the main window sees that contact online.
    m_process.start(QString::fromStdString(program), args);
  }
  // Kills a client that is still running and waits for it, so no process outlives the test,
  // whichever way the test ends.
  ~OtherClient() {
    if (m_process.state() != QProcess::NotRunning) {
      m_process.kill();
      m_process.waitForFinished(5000);
    }
  }
  const std::string& Output() {
    // Each read drains the pipe, so the text is gathered in a member. A line that arrives in two
    // pieces is still found when the whole output is searched.
    m_output += m_process.readAllStandardOutput().toStdString();
    return m_output;
  }

 private:
  QProcess m_process;
  std::string m_output;
};

// The lobby's report as it comes, through WM_COPYDATA.
void LobbyReport(CWnd* main, const std::string& text) {
  std::vector<char> data(text.begin(), text.end());
  // The terminating NUL is part of the data and is counted in cbData. SendMessage returns only
  // after the handler has run, so the local buffer lives long enough.
  data.push_back('\0');
  COPYDATASTRUCT cds{};
  cds.dwData = data.size();
  cds.cbData = static_cast<DWORD>(data.size());
  cds.lpData = data.data();
  main->SendMessage(WM_COPYDATA, 0, reinterpret_cast<LPARAM>(&cds));
}

size_t Sent(imserver::ImServerDouble& server) {
  size_t n = 0;
  // Counts the send requests of all clients since the server started, so the test compares with a
  // count taken just before the invitation.
  for (const imserver::Request& r : server.Requests()) n += r.command == imserver::kSendMsg;
  return n;
}

std::string TextOf(CWnd& wnd) {
  CString text;
  wnd.GetWindowText(text);
  return text.str();
}

class InviteGateTest : public talvo_test::TalvoFixture {};

TEST_F(InviteGateTest, OnlyTheRightCodeSendsTheGameInvitationAndTheGateThenWaits) {
  StartWorld(kServerIp);
  LoadSkinAndResources();
  server_->AddAccount(imserver::Account(10003, "demo3", "three"));
  server_->AddAccount(imserver::Account(10004, "demo4", "four"));
  plat::ui::RecordingShell shell;
  plat::ui::RecordingAnswerer answers;
  CTalvoApp app;
  talvo_test::LetTheFrameRun(answers);
  // Queued before InitInstance, because the sign-in dialog opens inside that call and the test
  // cannot step in from outside.
  answers.QueueDialog([](CDialog* dlg) { EXPECT_EQ("", talvo_test::TypeSignIn(dlg, "10001", "demo1")); });
  // As imclient prints it: UTF-8, line breaks written as \n and \r.
  const std::string invitation =
      "text=GAME\\nXolva" + QString::fromUtf16(u"游戏").toStdString() +
      "\\n<?xml version=\"1.0\" encoding=\"GB2312\" ?>\\r\\n<GAMEINVITE/>";

  std::vector<std::unique_ptr<OtherClient>> others;
  int phase = 0;
  size_t sentBefore = 0;
  std::string prompt, wrongCodeText, refusal, tooOften;
  bool oneDialog = false, gateClosed = false, gateOpenAfterTimer = false, closedWithoutSending = false;
  // The whole session runs inside InitInstance, so the test works as a state machine that the
  // watch calls again and again. A phase returns false while it waits or after it has moved on,
  // and true ends the session. Results needed later go into the locals above and are checked after
  // the client has shut down.
  talvo_test::SessionWatch watch(app, [&] {
    CMainRoomEx* main = g_pMainRoom;
    if (!main) return false;
    switch (phase) {
      case 0:
        // The others start only once the main window is online and has asked for its own details,
        // so their arrival is seen by a client that is fully signed in.
        if (main->ownUser.status != STATUS_ONLINE || RequestsOf(imserver::kGetMyInfo).empty()) return false;
        for (uint32_t uin : {10002u, 10003u, 10004u})
          others.push_back(std::make_unique<OtherClient>(uin, "demo" + std::to_string(uin - 10000),
                                                         scratch_ + "/other" + std::to_string(uin)));
        phase = 1;
        return false;
      case 1: {
        for (DWORD uin : {10002u, 10003u, 10004u}) {
          NuqContact* c = main->findContact(uin, 0xFFFFFFFF);
          if (!c || c->status != STATUS_ONLINE) return false;
        }
        // Replaces the friend picker with one that answers at once. The lobby's report names no
        // friends, its two uins being 0, so the three uins come from here.
        main->Openers().gameFriendPicker = [](CWnd*, std::vector<DWORD>* picked) {
          *picked = {10002, 10003, 10004};
          return true;
        };
        sentBefore = Sent(*server_);
        LobbyReport(main, "<MSG ver=\"1\"><CMD>2</CMD><FROMUIN>0</FROMUIN><DESTUIN>0</DESTUIN></MSG>");
        phase = 2;
        return false;
      }
      case 2: {
        CInviteVertifyDlg* dlg = main->m_pInviteVerifyDlg;
        // The dialog can exist before the server's code has arrived, so both are waited for.
        if (!dlg || dlg->m_Vertify.GetVertifyText().str() != "wxyz") return false;
        // A second request while the check is open is dropped.
        main->InviteToRoom("GAME", "x", {10002}, "<GAMEINVITE/>", "again");
        oneDialog = main->m_pInviteVerifyDlg == dlg;
        // Three friends were picked, but the prompt names only the first, as the comparison at the
        // end shows.
        prompt = TextOf(dlg->m_Prompt);
        const QImage image = plat::ui::RenderToImage(dlg);
        EXPECT_TRUE(
            image.save(QString::fromStdString(testing_support::ArtefactPath("invite-gate", "verification.png"))));
        // A person types the code and presses OK: a wrong one first.
        EXPECT_EQ("", plat::ui::UserFocus(dlg, dlg->m_Input.GetDlgCtrlID()));
        // The field is emptied before typing, so the second attempt is not appended to the first.
        EXPECT_EQ("", plat::ui::UserKey(dlg, "{Ctrl+A}{Backspace}abcd"));
        EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
        wrongCodeText = dlg->MessageText().str();
        EXPECT_EQ(sentBefore, Sent(*server_));
        EXPECT_EQ("", plat::ui::UserFocus(dlg, dlg->m_Input.GetDlgCtrlID()));
        // The code shown is "wxyz"; typing it in capitals must pass, so case does not matter.
        EXPECT_EQ("", plat::ui::UserKey(dlg, "{Ctrl+A}{Backspace}WXYZ"));
        EXPECT_EQ("", plat::ui::UserClickItem(dlg, IDOK));
        EXPECT_EQ(nullptr, main->m_pInviteVerifyDlg);
        // The gate shuts as soon as the right code is accepted, without waiting for the invitation
        // to arrive.
        gateClosed = main->m_bInviteAllowed == 0;
        phase = 3;
        return false;
      }
      case 3:
        for (auto& other : others) {
          const std::string& out = other->Output();
          if (out.find("type=17 peer=10001") == std::string::npos || out.find(invitation) == std::string::npos)
            return false;
        }
        // One send request reaches three receivers. It is counted only after all three have
        // printed the invitation, so a late second send has had time to show.
        EXPECT_EQ(sentBefore + 1, Sent(*server_));
        // Within the 30 seconds: refused with a notice.
        main->InviteToRoom("GAME", "Xolva游戏", {10002}, "<GAMEINVITE/>", "again");
        // The notice is found by its title and destroyed so it does not stay open for the later
        // phases. If it did not appear, refusal stays empty and the comparison at the end fails.
        if (HWND h = ::FindWindow(nullptr, "提示")) {
          CWnd* box = CWnd::FromHandle(h);
          CString text;
          box->GetDlgItemText(CIMMsgDlg::kTextId, text);
          refusal = text.str();
          box->DestroyWindow();
        }
        EXPECT_EQ(nullptr, main->m_pInviteVerifyDlg);
        // The gate's timer opens it again.
        main->SendMessage(WM_TIMER, TIMER_INVITE_GATE, 0);
        gateOpenAfterTimer = main->m_bInviteAllowed == 1;
        main->InviteToRoom("GAME", "Xolva游戏", {10002}, "<GAMEINVITE/>", "close me");
        phase = 4;
        return false;
      case 4: {
        CInviteVertifyDlg* dlg = main->m_pInviteVerifyDlg;
        if (!dlg || dlg->m_Vertify.GetVertifyText().str() != "wxyz") return false;
        // The caption's close box.
        const CRect box = dlg->CloseRect();
        EXPECT_EQ("", plat::ui::UserClickFrame(dlg, box.CenterPoint().x, box.CenterPoint().y));
        // Closing the dialog costs nothing: no message is sent and the gate stays open, so the
        // next request can follow at once.
        closedWithoutSending =
            main->m_pInviteVerifyDlg == nullptr && main->m_bInviteAllowed == 1 && Sent(*server_) == sentBefore + 1;
        imserver::Switches switches;
        // Switched on before the request, so the server turns this one down and the dialog shows a
        // message in place of a code.
        switches.codeTooOften = true;
        server_->SetSwitches(switches);
        main->InviteToRoom("GAME", "Xolva游戏", {10002}, "<GAMEINVITE/>", "too often");
        phase = 5;
        return false;
      }
      default: {
        CInviteVertifyDlg* dlg = main->m_pInviteVerifyDlg;
        if (!dlg || dlg->MessageText().IsEmpty()) return false;
        tooOften = dlg->MessageText().str();
        // The dialog is closed before true ends the session, so it is not left open while the main
        // window shuts down.
        dlg->DestroyWindow();
        return true;
      }
    }
  });
  EXPECT_FALSE(app.InitInstance());
  app.ExitInstance();
  // After a timeout the other clients' output and the phase reached are reported, which shows
  // where the exchange stopped.
  if (watch.timedOut())
    for (auto& other : others) ADD_FAILURE() << "imclient printed: " << other->Output();
  ASSERT_FALSE(watch.timedOut()) << "phase " << phase;
  EXPECT_TRUE(oneDialog);
  EXPECT_EQ("是否邀请two[10002]进入游戏?", prompt);
  EXPECT_EQ(CInviteVertifyDlg::kWrongCode, wrongCodeText);
  EXPECT_TRUE(gateClosed);
  EXPECT_EQ("对不起,您拉人时间间隔还没有到,请稍后再试!", refusal);
  EXPECT_TRUE(gateOpenAfterTimer);
  EXPECT_TRUE(closedWithoutSending);
  EXPECT_EQ(CInviteVertifyDlg::kTooOften, tooOften);
}

}  // namespace
