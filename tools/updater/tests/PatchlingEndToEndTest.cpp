// The suite updates itself: Ann, signed in automatically to the IM server
// double, chooses "在线升级" in the client's main menu (a person's clicks
// through the window driver); the client starts the updater shown; the update
// host double serves three recording installer packages, one already partly
// fetched and one whose first transfer is cut short; the packages run in
// order, the setup package asks the updater to close the client, which ends;
// Next on the finish page closes the updater and starts the client again.
// The client's program folder (the build's bin/) is the install folder: its
// "down" is emptied before and after.
#include <gtest/gtest.h>
#include <signal.h>

#include <QCoreApplication>
#include <QProcess>
#include <dirent.h>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Process.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"
#include "tools/updater/MD5Checksum.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::Program;
using windriver_tests::OurProcesses;
using windriver_tests::ReadFile;

namespace {

constexpr char kAddress[] = "127.0.93.1";
constexpr int IDC_MAIN_MENU = 1130;
constexpr int IDC_MENU_UPDATE = 1509;
constexpr int IDC_SETUP_NEXT = 1020;

std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class PatchlingEndToEndTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "patchling-e2e-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    f_ = templ;
    // A program folder of its own: the update's "down" folder in the built
    // one would be seen by every other test that starts the client there
    // meanwhile (a waiting download starts the updater instead of a session).
    // The client and the updater are copies, so that each takes this folder
    // for its own; the rest are links to what was built.
    bin_ = f_ + "/bin";
    down_ = bin_ + "/down";
    fs::create_directories(bin_);
    for (const auto& entry : fs::directory_iterator(QCoreApplication::applicationDirPath().toStdString())) {
      const std::string name = entry.path().filename().string();
      if (name == "down") continue;
      if (name == "Talvo" || name == "Patchling")
        fs::copy_file(entry.path(), bin_ + "/" + name);
      else
        fs::create_symlink(entry.path(), bin_ + "/" + name);
    }
    for (const char* sub : {"/run", "/xdg-data", "/xdg-config", "/registry", "/www/update"})
      fs::create_directories(f_ + sub);
    fs::permissions(f_ + "/run", fs::perms::owner_all);
    fs::create_directories(f_ + "/run/drivers");
    fs::permissions(f_ + "/run/drivers", fs::perms::owner_all);
  }
  void TearDown() override {
    for (WinDriverClient* d : {&talvoDriver_, &updaterDriver_, &againDriver_}) d->Close();
    talvo_.reset();
    for (const char* program : {"Talvo", "Patchling"})
      for (int pid : OurProcesses(program, f_ + "/data")) ::kill(pid, SIGTERM);
    im_.reset();
    host_.Stop();
    std::error_code ec;
    fs::remove_all(f_, ec);
  }

  // Connects `driver` to the socket of `program` (each program listens on
  // its own: the client and the updater run side by side), until it serves
  // a visible top-level window whose class or title is the one asked for.
  std::string ConnectTo(WinDriverClient& driver, const std::string& program, const std::string& className,
                        const std::string& title) {
    std::string found;
    WaitFor([&] {
      driver.Close();
      if (!driver.Connect(f_ + "/run/drivers/" + program, 1000)) return false;
      for (const windriver::Window& w : driver.List()) {
        if (w.parent != "0" || !w.visible) continue;
        if ((!className.empty() && w.className == className) || (!title.empty() && w.title == title)) found = w.handle;
      }
      return !found.empty();
    }, 60000);
    return found;
  }

  // The update host serves three packages, the setup package listed first;
  // returns A's bytes.
  std::string ServeThree() {
    const std::string stub = ReadFile(bin_ + "/installerstub");
    std::string xml = "<PROG VENDER=\"IM\"><SRVEDITION><MAINVER>1.00.002</MAINVER></SRVEDITION>";
    std::string servedA;
    for (const std::string name : {"Instalo.exe", "A.exe", "B.exe"}) {
      const std::string file = f_ + "/www/update/" + name;
      const std::string bytes = stub + std::string(16, '\0') + name;
      if (name == "A.exe") servedA = bytes;
      WriteFile(file, bytes);
      xml += "<TYPE><FILENAME>" + name + "</FILENAME><REALNAME>" + name + ".missing</REALNAME><FILEVER>1.0.0.2" +
             "</FILEVER><FILEDATA>0</FILEDATA><FILESIZE>" + std::to_string(bytes.size()) + "</FILESIZE><FILEMD5>" +
             CMD5Checksum::GetMD5(file) + "</FILEMD5><PATH></PATH><URL>http://" + host_.HostPort() + "/update/" +
             name + "</URL></TYPE>";
    }
    WriteFile(f_ + "/www/update/srvfileinfo.xml", xml + "</PROG>");
    return servedA;
  }

  // The environment the client runs in (and hands to what it starts).
  std::vector<std::string> Environment(const std::string& extra = "") const {
    std::vector<std::string> env = {"TALVO_DATA_ROOT=" + f_ + "/data", "XDG_RUNTIME_DIR=" + f_ + "/run",
                                    "XDG_DATA_HOME=" + f_ + "/xdg-data", "XDG_CONFIG_HOME=" + f_ + "/xdg-config",
                                    "TALVO_REGISTRY_ROOT=" + f_ + "/registry", "TALVO_CAMERA=none",
                                    "TALVO_SOUND=null", "QT_QPA_PLATFORM=offscreen", "QTWEBENGINE_DISABLE_SANDBOX=1",
                                    "TALVO_WINDRIVER=" + f_ + "/run/drivers/%p", "INSTALLERSTUB_LOG=" + f_ + "/installs.log"};
    if (!extra.empty()) env.push_back(extra);
    return env;
  }

  // The IM server double with Ann, and her data root signing in by itself.
  void SeedAnn() {
    im_ = std::make_unique<Program>(bin_ + "/imserverd",
                                    std::vector<std::string>{"8000", "--address", kAddress, "--idle", "300",
                                                             "--account", "10001:demo1", "--nickname", "10001:Ann"},
                                    std::vector<std::string>{}, f_ + "/imserverd.log");
    ASSERT_TRUE(WaitFor([&] { return im_->Output().find("listening") != std::string::npos || im_->Ended(); }, 10000));
    ASSERT_FALSE(im_->Ended()) << im_->Output();
    QProcess seed;
    seed.setProcessChannelMode(QProcess::ForwardedChannels);
    seed.start(QString::fromStdString(bin_ + "/talvoseed"),
               {"--root", QString::fromStdString(f_ + "/data"), "--uin", "10001", "--password", "demo1",
                "--nickname", "Ann", "--server", kAddress, "--auto-login", "--web-host",
                QString::fromStdString(host_.HostPort())});
    ASSERT_TRUE(seed.waitForFinished(30000));
    ASSERT_EQ(seed.exitCode(), 0);
  }

  std::vector<std::string> PackagesRun() {
    std::vector<std::string> ran;
    const std::string log = ReadFile(f_ + "/installs.log");
    for (size_t start = 0, end; (end = log.find('\n', start)) != std::string::npos; start = end + 1) {
      const std::string line = log.substr(start, end - start);
      ran.push_back(line.substr(0, line.find('\t')));
    }
    return ran;
  }

  std::vector<webhost::Request> RequestsFor(const std::string& path) {
    std::vector<webhost::Request> out;
    for (const webhost::Request& r : host_.Requests())
      if (r.path == path) out.push_back(r);
    return out;
  }

  std::string f_;
  std::string bin_;
  std::string down_;
  webhost::WebHostDouble host_;
  std::unique_ptr<Program> im_;
  std::unique_ptr<Program> talvo_;
  WinDriverClient talvoDriver_;
  WinDriverClient updaterDriver_;
  WinDriverClient againDriver_;
};

TEST_F(PatchlingEndToEndTest, TheClientStartsTheUpdaterWhichInstallsClosesTheClientAndStartsItAgain) {
  // The update host: three packages, the setup package listed first.
  std::atomic<bool> cutSet{false};
  host_.OnRequest([&](const webhost::Request& r) {
    // B's first transfer (the probe asks no "Pragma") is cut after 4,096 bytes.
    if (r.path == "/update/B.exe" && r.HasHeader("Pragma") && !cutSet.exchange(true)) {
      webhost::BodyCut cut;
      cut.mode = webhost::BodyCut::kClose;
      cut.after = 4096;
      cut.times = 1;
      host_.SetBodyCut(cut);
    }
  });
  ASSERT_TRUE(host_.Start());
  host_.SetRoot(f_ + "/www");
  const std::string servedA = ServeThree();
  // 10,240 bytes of A wait in "down" from an earlier run.
  WriteFile(down_ + "/A.exe", servedA.substr(0, 10240));
  SeedAnn();
  talvo_ = std::make_unique<Program>(bin_ + "/Talvo", std::vector<std::string>{},
                                     Environment("INSTALLERSTUB_SEND=Instalo.exe:1"), f_ + "/talvo.log");
  ASSERT_TRUE(talvo_->Started());

  // Ann is signed in: the frame shows.
  const std::string frame = ConnectTo(talvoDriver_, "Talvo", "", "Xolva(1.0.0.1)");
  ASSERT_FALSE(frame.empty()) << talvo_->Output();
  ASSERT_TRUE(talvoDriver_.Screen(1024, 768));
  ASSERT_TRUE(WaitFor([&] { return im_->Output().find("uin 10001") != std::string::npos; }, 20000)) << im_->Output();
  std::string main;
  for (const windriver::Window& w : talvoDriver_.List())
    if (w.parent == frame && w.className == "#32770") main = w.handle;
  ASSERT_FALSE(main.empty());

  // The main menu, "在线升级".
  ASSERT_TRUE(talvoDriver_.ClickItem(main, IDC_MAIN_MENU)) << talvoDriver_.LastError();
  std::string menu;
  ASSERT_TRUE(WaitFor([&] {
    for (const windriver::Window& w : talvoDriver_.List())
      if (w.visible && w.id == IDC_MENU_UPDATE) menu = w.parent;
    return !menu.empty();
  }, 10000));
  ASSERT_TRUE(talvoDriver_.ClickItem(menu, IDC_MENU_UPDATE)) << talvoDriver_.LastError();

  // The updater shows, fetches, installs; the setup package closes the client.
  const std::string wizard = ConnectTo(updaterDriver_, "Patchling", "QOPATCHLING#32770", "");
  ASSERT_FALSE(wizard.empty());
  EXPECT_TRUE(WaitFor([&] { return talvo_->Ended(); }, 120000)) << "the client still runs";
  ASSERT_TRUE(WaitFor([&] {
    std::string text;
    return updaterDriver_.Text(wizard + "/" + std::to_string(IDC_SETUP_NEXT), &text) && text == U8(u8"完成") &&
           PackagesRun().size() == 3 && !fs::exists(down_ + "/Instalo.exe");
  }, 120000));

  bool resumedA = false;
  for (const webhost::Request& r : RequestsFor("/update/A.exe")) resumedA |= r.Header("Range") == "bytes=10240-";
  EXPECT_TRUE(resumedA);
  bool resumedB = false;
  for (const webhost::Request& r : RequestsFor("/update/B.exe")) resumedB |= r.Header("Range") == "bytes=4096-";
  EXPECT_TRUE(resumedB);
  EXPECT_EQ(PackagesRun(), (std::vector<std::string>{down_ + "/A.exe", down_ + "/B.exe", down_ + "/Instalo.exe"}));

  // Next on the finish page: the updater closes and the client starts again.
  ASSERT_TRUE(updaterDriver_.ClickItem(wizard, IDC_SETUP_NEXT)) << updaterDriver_.LastError();
  const std::string again = ConnectTo(againDriver_, "Talvo", "", "Xolva(1.0.0.1)");
  const std::string login = again.empty() ? ConnectTo(againDriver_, "Talvo", "", U8(u8"Xolva用户登录")) : again;
  EXPECT_FALSE(login.empty());
  EXPECT_EQ(OurProcesses("Talvo", f_ + "/data").size(), 1u);
  EXPECT_TRUE(OurProcesses("Patchling", f_ + "/data").empty());
  // "down" holds no package and no manifest.
  EXPECT_TRUE(fs::is_empty(down_));
}

TEST_F(PatchlingEndToEndTest, AHiddenRunFetchesAndTheNextStartOfTheClientInstalls) {
  ASSERT_TRUE(host_.Start());
  host_.SetRoot(f_ + "/www");
  ServeThree();
  SeedAnn();

  // Hidden: everything is fetched, nothing runs, no window shows.
  Program hidden(bin_ + "/Patchling", {bin_ + "/Talvo,hide"}, Environment(), f_ + "/hidden.log");
  bool shown = false;
  ASSERT_TRUE(WaitFor([&] {
    if (updaterDriver_.Connect(f_ + "/run/drivers/Patchling", 50)) {
      for (const windriver::Window& w : updaterDriver_.List()) shown |= w.parent == "0" && w.visible;
      updaterDriver_.Close();
    }
    return hidden.Ended();
  }, 120000));
  EXPECT_FALSE(shown);
  EXPECT_TRUE(PackagesRun().empty());
  const std::string local = ReadFile(down_ + "/haddownfileinfo.xml");
  for (const char* name : {"A.exe", "B.exe", "Instalo.exe"}) {
    EXPECT_TRUE(fs::exists(down_ + "/" + name)) << name;
    EXPECT_NE(local.find(std::string("<FILENAME>down\\") + name + "</FILENAME><FILEVER>1.0.0.2</FILEVER><FILEDATA>2"),
              std::string::npos)
        << local;
  }

  // The client's start finds the pending download and starts the updater
  // shown, which installs at once.
  talvo_ = std::make_unique<Program>(bin_ + "/Talvo", std::vector<std::string>{}, Environment(), f_ + "/talvo.log");
  const std::string wizard = ConnectTo(updaterDriver_, "Patchling", "QOPATCHLING#32770", "");
  ASSERT_FALSE(wizard.empty()) << talvo_->Output();
  EXPECT_TRUE(WaitFor([&] { return talvo_->Ended(); }, 60000));
  ASSERT_TRUE(WaitFor([&] {
    std::string text;
    return updaterDriver_.Text(wizard + "/" + std::to_string(IDC_SETUP_NEXT), &text) && text == U8(u8"完成") &&
           PackagesRun().size() == 3 && !fs::exists(down_ + "/Instalo.exe");
  }, 120000));
  EXPECT_EQ(PackagesRun(), (std::vector<std::string>{down_ + "/A.exe", down_ + "/B.exe", down_ + "/Instalo.exe"}));
  // Nothing was fetched again.
  EXPECT_EQ(RequestsFor("/update/srvfileinfo.xml").size(), 2u);
  EXPECT_TRUE(fs::is_empty(down_));
  ASSERT_TRUE(updaterDriver_.ClickItem(wizard, IDC_SETUP_NEXT)) << updaterDriver_.LastError();
  const std::string again = ConnectTo(againDriver_, "Talvo", "", "Xolva(1.0.0.1)");
  EXPECT_FALSE(again.empty());
}

}  // namespace
