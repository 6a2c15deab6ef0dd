// The windowed client starts a call from a conversation: the program Talvo,
// headless, with the call plug-in from its plug-in folder and a data root
// seeded by talvoseed (10001 甲, automatic log-in), signed in to the IM
// server double run by this test on a loopback address of its own; the
// friend 乙 10002 is a headless imclient. A person's click on the
// conversation's video button brings up the call plug-in's ringing dialog
// for 乙; nothing is sent until the person places the call.
#include <gtest/gtest.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QProcess>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/WaitFor.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoSides.h"

using testing_support::WaitFor;
using windriver_tests::Program;
using windriver_tests::TalvoSide;

namespace {

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// The IM server double needs port 8000: an address of this run's own (from
// the process id) keeps runs side by side apart.
const std::string kAddressText =
    "127.95." + std::to_string((::getpid() / 254) % 256) + "." + std::to_string(1 + ::getpid() % 254);
const char* const kAddress = kAddressText.c_str();

constexpr int IDC_SEND_VIDEO = 1095;
constexpr int IDC_CALL_UIN = 3501;
constexpr int IDC_CALL_NICK = 3502;

class TalvoStartsCallTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (std::filesystem::temp_directory_path() / "talvo-startscall-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
  }
  void TearDown() override {
    a_.driver.Close();
    a_.talvo.reset();
    if (peer_.state() != QProcess::NotRunning) {
      peer_.kill();
      peer_.waitForFinished(5000);
    }
    im_.reset();
    std::filesystem::remove_all(scratch_);
  }

  std::string ChildText(const std::string& parent, int id) {
    std::string text;
    a_.driver.Text(parent + "/" + std::to_string(id), &text);
    return text;
  }
  std::string TopLevel(const std::string& title) {
    for (const windriver::Window& w : a_.driver.List())
      if (w.parent == "0" && w.visible && w.title == title) return w.handle;
    return std::string();
  }

  std::string scratch_;
  std::string bin_;
  std::unique_ptr<Program> im_;
  QProcess peer_;
  TalvoSide a_{"a"};
};

TEST_F(TalvoStartsCallTest, TheConversationsVideoButtonShowsTheRingingDialogForTheFriend) {
  windriver_tests::StartImServerDouble(bin_, scratch_, kAddressText, im_);
  if (HasFatalFailure()) return;

  // 乙, signed in headless, so that 甲 sees the friend online.
  peer_.start(QString::fromStdString(bin_ + "/imclient"),
              {"--server", kAddress, "--uin", "10002", "--password", "demo2", "--data",
               QString::fromStdString(scratch_ + "/peer")});
  ASSERT_TRUE(peer_.waitForStarted(10000));

  windriver_tests::SeedSide(bin_, scratch_, a_, "10001", "demo1", U8(u8"甲"), kAddressText, "10002", U8(u8"乙"));
  if (HasFatalFailure()) return;
  windriver_tests::StartSide(bin_, a_);
  if (HasFatalFailure()) return;
  ASSERT_TRUE(a_.driver.Screen(1024, 768));
  windriver_tests::SignInSide(a_);
  if (HasFatalFailure()) return;
  windriver_tests::OpenConversationOf(a_, U8(u8"乙(10002)发送讯息"));
  if (HasFatalFailure()) return;

  // The button works once 乙 is seen online, as a person waits for the icon.
  const std::string title = U8(u8"语音视频请求");
  std::string ring;
  ASSERT_TRUE(WaitFor(
      [&] {
        if (!a_.driver.ClickItem(a_.chat, IDC_SEND_VIDEO)) return false;
        return WaitFor([&] { return !(ring = TopLevel(title)).empty(); }, 2000);
      },
      30000))
      << a_.driver.LastError() << "\n" << a_.talvo->Output();
  EXPECT_EQ(ChildText(ring, IDC_CALL_NICK), U8(u8"乙"));
  EXPECT_EQ(ChildText(ring, IDC_CALL_UIN), "10002");

  windriver_tests::EndSideForUpdate(a_);
}

}  // namespace
