// Talvo as a program of its own, driven from outside as another program of
// the suite would (by the class and title of its windows), and the person at
// it through the program's window driver.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QProcess>
#include <QProcessEnvironment>

#include "client/app/tests/TalvoFixture.h"
#include "client/dialogs/IMPlaceDlg.h"
#include "client/dialogs/MyDlg.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"

using testing_support::WaitFor;

namespace {

class TalvoProcessTest : public talvo_test::TalvoFixture {};

TEST_F(TalvoProcessTest, SignsInWithTheRememberedAccountAndEndsOnTheUpdatersRequest) {
  StartWorld("127.0.73.20");
  RememberAccount(10001, "demo1", OF_REMEMBER_PASSWORD);
  QProcess talvo;
  talvo.setProcessChannelMode(QProcess::ForwardedChannels);
  // The environment set up above goes with it, and the driver's socket.
  QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
  const std::string socket = scratch_ + "/run/driver";
  environment.insert("TALVO_WINDRIVER", QString::fromStdString(socket));
  talvo.setProcessEnvironment(environment);
  talvo.start(TALVO_PROGRAM, {});
  ASSERT_TRUE(talvo.waitForStarted(10000));

  ASSERT_TRUE(WaitFor([&] { return ::FindWindow(CLIENT_DIALOG_CLASS, "Xolva用户登录") != nullptr; }, 20000))
      << "no log-in dialog";
  // The person clicks OK on the remembered account.
  windriver::WinDriverClient driver;
  ASSERT_TRUE(driver.Connect(socket, 20000)) << driver.LastError();
  // The driver speaks UTF-8.
  const std::string login = driver.FindWindow(reinterpret_cast<const char*>(u8"Xolva用户登录"));
  ASSERT_FALSE(login.empty());
  EXPECT_TRUE(driver.ClickItem(login, IDOK)) << driver.LastError();

  HWND frame = nullptr;
  EXPECT_TRUE(WaitFor(
      [&] {
        frame = ::FindWindow(CLIENT_DIALOG_CLASS, "Xolva(1.0.0.1)");
        return frame && ::IsWindowVisible(frame);
      },
      30000))
      << "the frame never showed";
  EXPECT_EQ(1u, RequestsOf(imserver::kLogin).size());
  if (frame) {
    DWORD_PTR result = 1;
    EXPECT_TRUE(::SendMessageTimeout(frame, WM_IM_CLOSEFORUPDATE, 0, 0, SMTO_NORMAL, 5000, &result));
    EXPECT_EQ(0u, result);
  }
  const bool ended = WaitFor([&] { return talvo.state() == QProcess::NotRunning; }, 10000);
  EXPECT_TRUE(ended) << "still running 10 s after the request";
  if (!ended) {
    talvo.kill();
    talvo.waitForFinished(5000);
  }
  EXPECT_EQ(QProcess::NormalExit, talvo.exitStatus());
  EXPECT_EQ(0, talvo.exitCode());
  EXPECT_TRUE(WaitFor([&] { return !RequestsOf(imserver::kLogout).empty(); }, 5000)) << "no log-out";
}

}  // namespace
