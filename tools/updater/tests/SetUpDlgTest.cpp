// The updater's wizard in this process, against the update host double on
// loopback, with recording installer packages (testing/installerstub): the
// steps a check goes through, downloads with failures, installation in list
// order with the packages' own arguments, message 3024 from a package, a
// package that fails, a package changed after its check, and a hidden run
// followed by the pending installation.
#include "tools/updater/SetUpDlg.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>

#include <QCoreApplication>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowDriver.h"
#include "platform/ui/WindowIpc.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"
#include "tools/updater/MD5Checksum.h"
#include "tools/updater/SetUpPages.h"
#include "tools/updater/UpdaterIds.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;

namespace {

// A file that cannot be opened gives an empty string. Installs() builds on this: before the first
// package has written the log, there are simply no runs.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

// Replaces the file whole and makes its folder if needed. With empty bytes it creates an empty
// file, which is how the tests release a held package.
void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

// Text after the last separator counts only when there is some: "a\n" gives one part, "a\tb" gives
// two and an empty text gives none. Empty parts in the middle are kept, so "a\n\nb" gives three.
std::vector<std::string> SplitLines(const std::string& text, char sep = '\n') {
  std::vector<std::string> out;
  size_t start = 0;
  for (size_t end; (end = text.find(sep, start)) != std::string::npos; start = end + 1)
    out.push_back(text.substr(start, end - start));
  if (start < text.size()) out.push_back(text.substr(start));
  return out;
}

std::string Bin() { return QCoreApplication::applicationDirPath().toStdString(); }

// A package the server lists.
struct Package {
  Package(std::string n, std::string r, std::string v = "1.0.0.2", bool s = true)
      : name(std::move(n)), real(std::move(r)), version(std::move(v)), served(s) {}
  std::string name;
  std::string real;  // installed file that decides, beside the updater
  std::string version;
  bool served;
};

class SetUpDlgTest : public ::testing::Test {
 protected:
  // The dialog templates and the window class are shared by the whole suite, so they are
  // registered once, before a wizard is created.
  static void SetUpTestSuite() {
    RegisterSetUpTemplates();
    ASSERT_NE(0, RegisterWindowClass(PATCHLING_WINDOW_CLASS));
  }

  // The host runs before a test calls Serve() or Start(), since both build addresses from its
  // port. Everything on disk lies under one scratch folder of the test's own.
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "patchling-wizard-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    scratch_ = templ;
    // A folder with a blank: the packages get it as one argument.
    install_ = scratch_ + "/my suite/";
    // install_ ends with a slash, unlike scratch_ and www_, so names are appended to it without
    // one.
    fs::create_directories(install_ + "down");
    www_ = scratch_ + "/www";
    fs::create_directories(www_ + "/update");
    ASSERT_TRUE(host_.Start());
    host_.SetRoot(www_);
    log_ = scratch_ + "/installs.log";
    // The variable is set in the test's own process because the wizard runs here, and the packages
    // it starts inherit the environment.
    setenv("INSTALLERSTUB_LOG", log_.c_str(), 1);
    stub_ = ReadFile(Bin() + "/installerstub");
    // With an empty stub the packages would not be programs, and later failures would point at the
    // wizard instead of the setup.
    ASSERT_FALSE(stub_.empty());
  }

  // The wizard goes first, while its host still answers. The INSTALLERSTUB variables belong to the
  // whole process, so they are removed here or a hold or failure set by one test would reach the
  // next.
  void TearDown() override {
    wizard_.reset();
    host_.Stop();
    for (const char* v : {"INSTALLERSTUB_LOG", "INSTALLERSTUB_HOLD", "INSTALLERSTUB_SEND", "INSTALLERSTUB_FAIL"})
      unsetenv(v);
    std::error_code ec;
    fs::remove_all(scratch_, ec);
  }

  std::string Url(const std::string& path) const { return "http://" + host_.HostPort() + path; }

  // The server's copy of a package: the stub program, its name in its first
  // bytes' place so each package has a digest of its own.
  std::string PackageBytes(const std::string& name) const { return stub_ + std::string(64, '\0') + name; }

  // Writes the server manifest listing `packages` in order (served ones get
  // their file), with VENDER `vender`.
  void Serve(const std::vector<Package>& packages, const std::string& vender = "IM") {
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<PROG VENDER=\"" + vender +
                      "\"><SRVEDITION><MAINVER>1.00.002</MAINVER></SRVEDITION>";
    for (const Package& p : packages) {
      // The listed size includes the padding and the name: for A.exe it is the stub's size plus 64
      // plus 5.
      const std::string bytes = PackageBytes(p.name);
      if (p.served) WriteFile(www_ + "/update/" + p.name, bytes);
      // An unserved package has no file here, so its digest comes out empty at first and is filled
      // in below.
      xml += "<TYPE><FILENAME>" + p.name + "</FILENAME><REALNAME>" + p.real + "</REALNAME><FILEVER>" + p.version +
             "</FILEVER><FILEDATA>0</FILEDATA><FILESIZE>" + std::to_string(bytes.size()) +
             "</FILESIZE><FILEMD5>" + CMD5Checksum::GetMD5(www_ + "/update/" + p.name) + "</FILEMD5><PATH></PATH><URL>" + Url("/update/" + p.name) + "</URL></TYPE>";
      if (!p.served) {
        // The digest of what the host would have served.
        WriteFile(scratch_ + "/unserved", bytes);
        const std::string md5 = CMD5Checksum::GetMD5(scratch_ + "/unserved");
        // The empty element is 19 characters long, 9 for the opening tag and 10 for the closing
        // one. Earlier unserved packages already have their digest, so the first empty element
        // found belongs to this package. If none were found, replace() would throw.
        xml.replace(xml.find("<FILEMD5></FILEMD5>"), 19, "<FILEMD5>" + md5 + "</FILEMD5>");
      }
    }
    xml += "</PROG>\r\n";
    WriteFile(www_ + "/update/srvfileinfo.xml", xml);
  }

  void Start(bool visible) {
    // The assignment builds the new wizard before it destroys an old one. A test that calls
    // wizard_.reset() beforehand has the old one gone first.
    wizard_ = std::make_unique<CSetUpDlg>(install_ + "Talvo", install_, Bin() + "/", visible, Url("/update"),
                                          Url("/"));
    // A failed assertion here leaves Start() but not the test that called it.
    ASSERT_TRUE(wizard_->CreateWizard());
  }

  // A wizard that closed itself loses its window but stays as an object, so tests can still read
  // StepsRun() from it afterwards.
  bool Gone() const { return !wizard_ || !wizard_->m_hWnd; }
  // The wait also stops when the window goes away, so a wizard that closes too early fails at once
  // instead of after the full time. The last check turns that case into false. Start() must have
  // run, since the step is read before Gone() is tested.
  bool WaitStep(int step) { return WaitFor([&] { return wizard_->Step() == step || Gone(); }, 60000) && !Gone(); }
  bool WaitGone() { return WaitFor([&] { return Gone(); }, 60000); }

  std::vector<std::string> Requests() const {
    std::vector<std::string> paths;
    for (const webhost::Request& r : host_.Requests()) paths.push_back(r.path);
    return paths;
  }
  // Counts exact matches of the path. A probe before a transfer is a request too, so one
  // successful download counts as two.
  size_t RequestsFor(const std::string& path) const {
    size_t n = 0;
    for (const std::string& p : Requests()) n += p == path;
    return n;
  }
  // Each package run: its arguments.
  std::vector<std::vector<std::string>> Installs() const {
    std::vector<std::vector<std::string>> runs;
    // One line of the log is one run, with its fields parted by tabs. The first field is the
    // package's own path, followed by the arguments it received.
    for (const std::string& line : SplitLines(ReadFile(log_))) runs.push_back(SplitLines(line, '\t'));
    return runs;
  }
  bool InDown(const std::string& name) const { return fs::exists(install_ + "down/" + name); }
  std::string LocalManifest() const { return ReadFile(install_ + "down/haddownfileinfo.xml"); }

  // Records a fetched package in the local manifest as the updater does.
  void RecordFetched(const std::vector<Package>& packages) {
    // Builds the state that a finished download leaves behind: the files in "down", and a manifest
    // that names them with the prefix "down\" and a FILEDATA of 2. When the manifest holds nothing
    // else, the next start treats it as a pending installation and skips the check.
    std::string xml = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<PROG VENDER=IM><SRVEDITION><MAINVER>1.00.001"
                      "</MAINVER></SRVEDITION>";
    for (const Package& p : packages) {
      // Written before the entry is built, because the digest below is taken from this file.
      WriteFile(install_ + "down/" + p.name, PackageBytes(p.name));
      xml += "<TYPE><FILENAME>down\\" + p.name + "</FILENAME><FILEVER>" + p.version +
             "</FILEVER><FILEDATA>2</FILEDATA><FILESIZE>" + std::to_string(PackageBytes(p.name).size()) +
             "</FILESIZE><FILEMD5>" + CMD5Checksum::GetMD5(install_ + "down/" + p.name) + "</FILEMD5><PATH></PATH><URL>" + Url("/update/" + p.name) + "</URL></TYPE>";
    }
    xml += "</PROG>";
    WriteFile(install_ + "down/haddownfileinfo.xml", xml);
  }

  // Waits for the end of the installation, then clicks Finish as a person
  // does; whether the client was started again then.
  bool RestartsTheClientAfterInstalling(const std::string& client) {
    // The recorder has to exist before the click on Finish, as the request to start the client is
    // looked for in its list. It lives only for this call, so each call sees its own requests.
    plat::ui::RecordingShell shell;
    if (!WaitStep(6)) return false;
    // The click returns a text, and an empty one is expected when it goes through.
    EXPECT_EQ(plat::ui::UserClickItem(wizard_.get(), IDC_SETUP_NEXT), "");
    EXPECT_TRUE(WaitGone());
    // The target must be the full path of the client; a start of something else does not count.
    for (const plat::ui::ShellRequest& r : shell.Requests())
      if (r.kind == plat::ui::ShellRequest::Program && r.target == client) return true;
    return false;
  }

  std::string scratch_;
  std::string install_;
  std::string www_;
  std::string log_;
  std::string stub_;
  webhost::WebHostDouble host_;
  std::unique_ptr<CSetUpDlg> wizard_;
};

// The setup package stands first on the server, so a test that finds it last in the lists has seen
// the updater reorder them. None of the second names may exist as a current file beside the test
// program, or that package would not count as outdated.
const std::vector<Package> kThree = {{"Instalo.exe", "Instalo.exe"}, {"A.exe", "A.dll"}, {"B.exe", "B.dll"}};

TEST_F(SetUpDlgTest, NothingOutdatedEndsUpToDateAndDeletesBothManifests) {
  // The stamped library beside the tests carries product version 1.0.0.5.
  Serve({{"S.exe", "patchling_stamped_1005.dll", "1.0.0.5"}});
  Start(true);
  ASSERT_TRUE(WaitStep(7));
  // Step 0 starts, 1 checks and 7 is the page for an installation that is up to date. Neither the
  // download (2) nor the installation (5) is passed.
  EXPECT_EQ(wizard_->StepsRun(), (std::vector<int>{0, 1, 7}));
  EXPECT_EQ(wizard_->ResultText(), CString("感谢使用Xolva在线升级\r\n 您已经是最新版本"));
  EXPECT_FALSE(InDown("srvfileinfo.xml"));
  EXPECT_FALSE(InDown("haddownfileinfo.xml"));
  // The two counts are equal when the manifest was the one thing asked for.
  EXPECT_EQ(RequestsFor("/update/srvfileinfo.xml"), Requests().size());
  CString title;
  wizard_->GetWindowText(title);
  EXPECT_EQ(title, CString("Xolva在线升级程序"));
}

TEST_F(SetUpDlgTest, EveryOutdatedPackageAlreadyFetchedGoesToInstallWithoutADownload) {
  Serve(kThree);
  RecordFetched(kThree);
  // An entry the server no longer lists keeps the download from counting as
  // pending, so the start checks.
  std::string local = LocalManifest();
  // The extra entry goes in before the closing tag, so the manifest still lists the three fetched
  // packages with their digests and only gains one that is not fetched.
  local.insert(local.find("</PROG>"),
               "<TYPE><FILENAME>down\\Old.exe</FILENAME><FILEVER>1</FILEVER><FILEDATA>0</FILEDATA></TYPE>");
  WriteFile(install_ + "down/haddownfileinfo.xml", local);
  Start(false);  // hidden: ready to install means closing, nothing runs
  ASSERT_TRUE(WaitGone());
  // Step 2, the download, is missing: the files in "down" already match the server's entries. The
  // hidden wizard ends at step 4, ready to install.
  EXPECT_EQ(wizard_->StepsRun(), (std::vector<int>{0, 1, 4}));
  // The manifest is requested twice, as a probe and then as the transfer, and no package is
  // requested at all.
  EXPECT_EQ(Requests(), (std::vector<std::string>{"/update/srvfileinfo.xml", "/update/srvfileinfo.xml"}));
  EXPECT_TRUE(Installs().empty());
  EXPECT_FALSE(wizard_->IsWindowVisible());
  for (const Package& p : kThree) EXPECT_TRUE(InDown(p.name)) << p.name;
}

TEST_F(SetUpDlgTest, TheFailurePageNamesEveryPackageThatFailed) {
  Serve({{"A.exe", "A.dll", "1.0.0.2", false}, {"B.exe", "B.dll"}, {"C.exe", "C.dll", "1.0.0.2", false}});
  Start(true);
  ASSERT_TRUE(WaitStep(10));
  // The failed names are joined by a comma in list order, and B, which was fetched, is left out.
  EXPECT_EQ(wizard_->WelcomeText(), CString("下载组件文件出错: A.exe, C.exe"));
  EXPECT_EQ(wizard_->DownloadLines(),
            (std::vector<std::string>{"A.exe        (版本:1.0.0.2)下载失败", "B.exe        (版本:1.0.0.2)下载完成",
                                      "C.exe        (版本:1.0.0.2)下载失败"}));
}

TEST_F(SetUpDlgTest, OneMissingPackageAmongThreeFailsAfterTheOthersAreFetched) {
  Serve({{"A.exe", "A.dll"}, {"B.exe", "B.dll", "1.0.0.2", false}, {"C.exe", "C.dll"}});
  Start(true);
  ASSERT_TRUE(WaitStep(10));
  EXPECT_EQ(wizard_->WelcomeText(), CString("下载组件文件出错: B.exe"));
  // A probe and the transfer each for A and C; three failed probes for B.
  EXPECT_EQ(RequestsFor("/update/A.exe"), 2u);
  // A failed package does not stop the ones after it: C is still fetched once B's three tries are
  // used up.
  EXPECT_EQ(RequestsFor("/update/B.exe"), 3u);
  EXPECT_EQ(RequestsFor("/update/C.exe"), 2u);
  EXPECT_TRUE(InDown("A.exe"));
  EXPECT_TRUE(InDown("C.exe"));
  EXPECT_FALSE(InDown("B.exe"));
  EXPECT_EQ(wizard_->DownloadLines(),
            (std::vector<std::string>{"A.exe        (版本:1.0.0.2)下载完成", "B.exe        (版本:1.0.0.2)下载失败",
                                      "C.exe        (版本:1.0.0.2)下载完成"}));
  // Both fetched packages are recorded; nothing ran.
  const std::string local = LocalManifest();
  EXPECT_NE(local.find("<FILENAME>down\\A.exe</FILENAME><FILEVER>1.0.0.2</FILEVER><FILEDATA>2</FILEDATA>"),
            std::string::npos)
      << local;
  EXPECT_NE(local.find("<FILENAME>down\\C.exe</FILENAME><FILEVER>1.0.0.2</FILEVER><FILEDATA>2</FILEDATA>"),
            std::string::npos)
      << local;
  EXPECT_TRUE(Installs().empty());
}

TEST_F(SetUpDlgTest, ManifestOfAnotherVendorFailsTheCheck) {
  // The vendor name differs from the accepted "IM" only in case, which shows that it is compared
  // exactly.
  Serve(kThree, "im");
  Start(true);
  ASSERT_TRUE(WaitStep(10));
  // The check leads straight to the failure page, with no download in between.
  EXPECT_EQ(wizard_->StepsRun(), (std::vector<int>{0, 1, 10}));
  EXPECT_EQ(wizard_->WelcomeText(), CString("获取更新信息失败!"));
  EXPECT_EQ(RequestsFor("/update/srvfileinfo.xml"), Requests().size());
}

TEST_F(SetUpDlgTest, PackagesRunInListOrderWithTheSetupPackageLastAndTheFolderAsOneArgument) {
  Serve(kThree);
  const std::string release = scratch_ + "/release";
  // Holding B freezes the installation in the middle, so the lines of a finished, a running and a
  // waiting package can be compared at the same time.
  setenv("INSTALLERSTUB_HOLD", ("B.exe:" + release).c_str(), 1);
  Start(true);
  // A has ended, B runs (and waits).
  ASSERT_TRUE(WaitFor([&] { return Installs().size() >= 2 && wizard_->InstallLines().size() == 3 &&
                                   wizard_->InstallLines()[1].find("正在安装!") != std::string::npos; },
                      60000));
  EXPECT_EQ(wizard_->Step(), 5);
  // The setup package has no state text yet, which shows that packages are not started side by
  // side.
  EXPECT_EQ(wizard_->InstallLines(),
            (std::vector<std::string>{"A.exe        (版本:1.0.0.2)安装完成!", "B.exe        (版本:1.0.0.2)正在安装!",
                                      "Instalo.exe        (版本:1.0.0.2)"}));
  EXPECT_EQ(wizard_->DownloadLines(),
            (std::vector<std::string>{"A.exe        (版本:1.0.0.2)下载完成", "B.exe        (版本:1.0.0.2)下载完成",
                                      "Instalo.exe        (版本:1.0.0.2)下载完成"}));
  WriteFile(release, "");
  ASSERT_TRUE(WaitStep(6));
  const std::vector<std::vector<std::string>> runs = Installs();
  ASSERT_EQ(runs.size(), 3u);
  const std::vector<std::string> names = {"A.exe", "B.exe", "Instalo.exe"};
  for (size_t i = 0; i < runs.size(); ++i) {
    std::string down;
    // The path is put together with backslashes and turned into the platform's form, as the log
    // holds the path under which the package really ran.
    ASSERT_TRUE(plat::NativePath(install_ + "\\down\\" + names[i], down));
    // The folder contains a blank. If it were split there, the log would show a fourth field, with
    // "/D=" ending in "my" and "suite/" on its own.
    EXPECT_EQ(runs[i], (std::vector<std::string>{down, "/S", "/D=" + install_})) << i;
  }
  EXPECT_EQ(wizard_->ResultText(), CString("感谢使用Xolva在线升级\r\n升级已经完成，您已经是最新版本."));
  // This is the full path of a visible run: start, check, download, ready, installation and finish
  // page.
  EXPECT_EQ(wizard_->StepsRun(), (std::vector<int>{0, 1, 2, 4, 5, 6}));
  // "down" holds no package and no manifest.
  EXPECT_TRUE(fs::is_empty(install_ + "down"));
}

// A copy of the system's sleep program as `path`: a running program of that
// file that does nothing.
void CopySleep(const std::string& path) {
  // Copying the program gives it a path of its own, and ProcessIdsOfProgram() looks processes up
  // by that path. The name alone would not tell the two clients of the next test apart.
  fs::create_directories(fs::path(path).parent_path());
  fs::copy_file("/bin/sleep", path, fs::copy_options::overwrite_existing);
  fs::permissions(path, fs::perms::owner_all);
}

TEST_F(SetUpDlgTest, AProgramNamedLikeTheClientElsewhereDoesNotStopTheRestartTheInstallationsOwnDoes) {
  const std::string client = install_ + "Talvo";
  CopySleep(client);
  // Another program named as the client, elsewhere (another user's client,
  // say), runs all along.
  CopySleep(scratch_ + "/elsewhere/Talvo");
  // The foreign client runs through both halves of the test, so the second half differs from the
  // first only in the installation's own client.
  int foreign = 0;
  ASSERT_TRUE(plat::StartProcess(scratch_ + "/elsewhere/Talvo", {"120"}, &foreign));
  // Waits until the process can be found under its path; before that the updater could not see it
  // either.
  ASSERT_TRUE(WaitFor([&] { return !plat::ProcessIdsOfProgram(scratch_ + "/elsewhere/Talvo").empty(); }));
  Serve(kThree);
  Start(true);
  EXPECT_TRUE(RestartsTheClientAfterInstalling(client));

  // This installation's client runs: it is not started a second time.
  int own = 0;
  // Started only after the first wizard has closed, so that it does not affect the first half.
  ASSERT_TRUE(plat::StartProcess(client, {"120"}, &own));
  ASSERT_TRUE(WaitFor([&] { return !plat::ProcessIdsOfProgram(client).empty(); }));
  // Clears the packages and the manifest of the first half, so the host offers just what the next
  // Serve() writes.
  fs::remove_all(www_ + "/update");
  fs::create_directories(www_ + "/update");
  Serve({{"C.exe", "C.dll"}, {"Instalo.exe", "Instalo2.exe"}});
  Start(true);
  EXPECT_FALSE(RestartsTheClientAfterInstalling(client));

  // Both programs would sleep for 120 seconds, so they are ended here. Waiting for them collects
  // their exit and leaves no finished child behind in the test process.
  for (int pid : {foreign, own}) {
    ::kill(pid, SIGKILL);
    int code = 0;
    plat::WaitForProcess(pid, &code);
  }
}

TEST_F(SetUpDlgTest, InstallLaterKeepsTheSetupPackageAndItsEntry) {
  const std::vector<Package> two = {{"A.exe", "A.dll"}, {"Instalo.exe", "Instalo.exe"}};
  Serve(two);
  // The value is a package name and the number it sends to the updater. Here A sends 0, which puts
  // the rest off until later; the log-in window test sends 1, which asks for the client to be
  // closed.
  setenv("INSTALLERSTUB_SEND", "A.exe:0", 1);
  Start(true);
  ASSERT_TRUE(WaitStep(6));
  // The run still ends on the ordinary finish page, and only the text says that part of the update
  // is left for next time.
  EXPECT_EQ(wizard_->ResultText(), CString("感谢使用Xolva在线升级\r\n部分升级将在下次完成."));
  EXPECT_EQ(Installs().size(), 2u);
  EXPECT_FALSE(InDown("A.exe"));
  // The setup package stays although it ran. Its file and its entry with FILEDATA 2 belong
  // together: the next start needs both to treat the installation as pending.
  EXPECT_TRUE(InDown("Instalo.exe"));
  const std::string local = LocalManifest();
  EXPECT_NE(local.find("<FILENAME>down\\Instalo.exe</FILENAME><FILEVER>1.0.0.2</FILEVER><FILEDATA>2</FILEDATA>"),
            std::string::npos)
      << local;
  // A has been installed for good, so its entry is gone along with its file.
  EXPECT_EQ(local.find("A.exe"), std::string::npos) << local;
}

// A window of the client's class that counts what reaches it.
class ClientWindow : public CWnd {
 public:
  ClientWindow() {
    // Returning 0 without passing the message on keeps the window alive, as the default handling
    // of WM_CLOSE would destroy it. The same window can then be checked for further messages.
    OnMessage(WM_CLOSE, [this](WPARAM, LPARAM) -> LRESULT {
      ++closes;
      return 0;
    });
    // Counted apart from WM_CLOSE, because the updater uses this message for the client's frame
    // and a plain close for its log-in window.
    OnMessage(WM_IM_CLOSEFORUPDATE, [this](WPARAM, LPARAM) -> LRESULT {
      ++endSession;
      return 0;
    });
  }
  int closes = 0;
  int endSession = 0;
};

TEST_F(SetUpDlgTest, ClosingTheClientReachesItsLogInWindowAloneWhenItShows) {
  ASSERT_NE(0, RegisterWindowClass(CLIENT_WINDOW_CLASS));
  ClientWindow frame;
  ClientWindow login;
  // Both windows have the same class and differ only in their title, so the updater has to tell
  // them apart by the title.
  ASSERT_TRUE(frame.CreateEx(0, CLIENT_WINDOW_CLASS, "Xolva(1.0.0.1)", WS_OVERLAPPED, CRect(0, 0, 60, 60), nullptr, 0));
  ASSERT_TRUE(login.CreateEx(0, CLIENT_WINDOW_CLASS, "Xolva用户登录", WS_OVERLAPPED, CRect(0, 0, 60, 60), nullptr, 0));
  Serve({{"A.exe", "A.dll"}, {"Instalo.exe", "Instalo.exe"}});
  setenv("INSTALLERSTUB_SEND", "Instalo.exe:1", 1);
  Start(true);
  ASSERT_TRUE(WaitStep(6));
  // One close at the log-in window and nothing at the frame: while the log-in window shows, the
  // frame must be left alone.
  EXPECT_EQ(login.closes, 1);
  EXPECT_EQ(login.endSession, 0);
  EXPECT_EQ(frame.closes, 0);
  EXPECT_EQ(frame.endSession, 0);

  // Without the log-in window the frame, found by its class, ends its session.
  login.DestroyWindow();
  // The old wizard and the old log are removed so that the second run starts fresh. The host still
  // lists the same packages, and the stub installs no files, so they are outdated again.
  wizard_.reset();
  fs::remove(log_);
  Start(true);
  ASSERT_TRUE(WaitStep(6));
  // The message may be counted slightly after the finish step is reached, so this waits for it.
  EXPECT_TRUE(WaitFor([&] { return frame.endSession == 1; }));
  EXPECT_EQ(frame.closes, 0);
  frame.DestroyWindow();
}

TEST_F(SetUpDlgTest, PackageThatFailsIsReportedAndTheRunEndsWithAProblem) {
  Serve(kThree);
  setenv("INSTALLERSTUB_FAIL", "B.exe", 1);
  const std::string release = scratch_ + "/release";
  // Holding the last package keeps the message about B on the page; once the run ends, the closing
  // text replaces it.
  setenv("INSTALLERSTUB_HOLD", ("Instalo.exe:" + release).c_str(), 1);
  Start(true);
  // B has failed, Instalo runs.
  ASSERT_TRUE(WaitFor([&] { return Installs().size() >= 3; }, 60000));
  ASSERT_TRUE(WaitFor([&] { return wizard_->WelcomeText() == CString("安装过程中,不能正确安装B.exe"); }));
  WriteFile(release, "");
  ASSERT_TRUE(WaitStep(11));
  EXPECT_EQ(wizard_->WelcomeText(), CString("安装过程中出现了问题"));
  // A failed package does not stop the run: the setup package still follows, and only then does
  // the wizard go to step 11 instead of 6.
  EXPECT_EQ(wizard_->StepsRun(), (std::vector<int>{0, 1, 2, 4, 5, 11}));
  // The failed package is deleted as well, and its entry goes with it, so it is not left as a
  // pending installation.
  for (const Package& p : kThree) EXPECT_FALSE(InDown(p.name)) << p.name;
  EXPECT_EQ(LocalManifest().find("B.exe"), std::string::npos);
}

TEST_F(SetUpDlgTest, PackageChangedAfterItsCheckRunsNothing) {
  const std::vector<Package> two = {{"A.exe", "A.dll"}, {"B.exe", "B.dll"}};
  RecordFetched(two);
  // Four more bytes change both size and digest, while the manifest keeps the values from before.
  WriteFile(install_ + "down/B.exe", PackageBytes("B.exe") + "tail");
  Start(true);  // a pending installation
  ASSERT_TRUE(WaitStep(10));
  // Step 14 is the start of a pending installation, which skips the check. The wizard then goes
  // from 4 to 10 without reaching 5, so the unchanged A is not run either.
  EXPECT_EQ(wizard_->StepsRun(), (std::vector<int>{14, 4, 10}));
  EXPECT_EQ(wizard_->WelcomeText(), CString("下载组件文件出错: B.exe"));
  EXPECT_TRUE(Installs().empty());
  EXPECT_FALSE(InDown("B.exe"));
  // No longer pending: the next start checks and fetches B again.
  EXPECT_NE(LocalManifest().find("<FILENAME>down\\B.exe</FILENAME><FILEVER>1.0.0.2</FILEVER><FILEDATA>1</FILEDATA>"),
            std::string::npos)
      << LocalManifest();
  // This run works from the local manifest alone, and the new download is left to the next start.
  EXPECT_TRUE(Requests().empty());
}

TEST_F(SetUpDlgTest, HiddenRunFetchesEverythingThenTheNextVisibleRunInstalls) {
  Serve(kThree);
  Start(false);
  // Collected over every try of the wait, so a window that shows only for a moment between start
  // and end can still be noticed. The handle is tested first because the window may already be
  // gone.
  bool shown = false;
  ASSERT_TRUE(WaitFor([&] {
    shown |= wizard_->m_hWnd && wizard_->IsWindowVisible();
    return Gone();
  }, 60000));
  EXPECT_FALSE(shown);
  // A hidden run stops at step 4, with everything fetched and nothing started.
  EXPECT_EQ(wizard_->StepsRun(), (std::vector<int>{0, 1, 2, 4}));
  EXPECT_TRUE(Installs().empty());
  for (const Package& p : kThree) EXPECT_TRUE(InDown(p.name)) << p.name;
  const std::string local = LocalManifest();
  // With neither 0 nor 1 left in the manifest, each package is recorded as fetched, which is what
  // makes the next start a pending installation.
  EXPECT_EQ(local.find("<FILEDATA>0</FILEDATA>"), std::string::npos) << local;
  EXPECT_EQ(local.find("<FILEDATA>1</FILEDATA>"), std::string::npos) << local;

  wizard_.reset();
  Start(true);
  ASSERT_TRUE(WaitStep(6));
  // The second run goes from the pending start straight to the installation, with no check and no
  // download.
  EXPECT_EQ(wizard_->StepsRun(), (std::vector<int>{14, 4, 5, 6}));
  ASSERT_EQ(Installs().size(), 3u);
  // The first field of the third run is the program's path, so the setup package ran last here
  // too, although its order came from the local manifest.
  EXPECT_NE(Installs()[2][0].find("Instalo.exe"), std::string::npos);
  EXPECT_TRUE(fs::is_empty(install_ + "down"));
}

}  // namespace
