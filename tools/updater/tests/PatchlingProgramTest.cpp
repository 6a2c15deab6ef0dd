// The updater program as the client starts it: its command line, one updater
// at a time, a hidden run brought to the front, the finish pages drawn and
// closed by a person's click on Next, and the client started again after an
// installation. Driven through the program's window driver; the update host
// double serves the manifests and recording installer packages.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <QCoreApplication>
#include <QImage>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "testing/common/Artefacts.h"
#include "testing/common/Pixels.h"
#include "testing/common/WaitFor.h"
#include "testing/webhost/WebHostDouble.h"
#include "testing/windriver/WinDriverClient.h"
#include "testing/windriver/tests/TalvoProgram.h"
#include "tools/updater/MD5Checksum.h"

namespace fs = std::filesystem;
using testing_support::WaitFor;
using windriver::WinDriverClient;
using windriver_tests::Program;
using windriver_tests::ReadFile;

namespace {

// These numbers must equal the control ids inside the updater, because the driver finds a control
// by its id or by a handle of the form wizard + "/" + id. Nothing in this file ties them to the
// program's own definitions, so a changed id shows up as a wait that runs out.
constexpr int IDC_SETUP_NEXT = 1020;
constexpr int IDC_PAGE_LIST = 1024;
constexpr int IDC_PAGE_LINK = 1031;
// The visibility test posts this number to a hidden wizard. It has to equal the message the
// program handles for showing itself.
constexpr unsigned WM_SHOWUPDATER_ = 2033;

// A u8 literal does not convert to std::string in C++20. The cast keeps its UTF-8 bytes as they
// are, so they compare directly with the texts the driver returns.
std::string U8(const char8_t* text) { return reinterpret_cast<const char*>(text); }

// Creates missing parent folders and replaces an existing file whole. The stream is a temporary,
// so it is flushed and closed before the function returns and a following read or digest sees the
// full content.
void WriteFile(const std::string& path, const std::string& bytes) {
  fs::create_directories(fs::path(path).parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << bytes;
}

class PatchlingProgramTest : public ::testing::Test {
 protected:
  // The host has to run before sys.cfg is written, since the file carries the host's address and
  // port. A program started before that would have no host to ask.
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "patchling-program-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in the buffer itself, so the real folder name is known only
    // after the call and s_ is taken from it afterwards.
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    s_ = templ;
    bin_ = QCoreApplication::applicationDirPath().toStdString();
    for (const char* sub : {"/run", "/data/config", "/registry", "/www/update", "/x"}) fs::create_directories(s_ + sub);
    // XDG_RUNTIME_DIR points here, and such a folder is expected to be open to its owner alone
    // (mode 0700).
    fs::permissions(s_ + "/run", fs::perms::owner_all);
    ASSERT_TRUE(host_.Start());
    host_.SetRoot(s_ + "/www");
    WriteFile(s_ + "/data/config/sys.cfg", "[Web]\r\nHost=" + host_.HostPort() + "\r\n");
  }
  // The driver connection goes first, then the programs, then the host they talk to, and the
  // folder holding their files last. Taking an error_code keeps a failed removal from throwing out
  // of TearDown.
  void TearDown() override {
    driver_.Close();
    programs_.clear();
    host_.Stop();
    std::error_code ec;
    fs::remove_all(s_, ec);
  }

  // The whole command line travels as one argument, so "/x/Talvo,show" arrives unsplit; an empty
  // string starts the program with no argument at all. The reference stays valid while more
  // programs are added, because the vector holds pointers, but it dies with programs_.clear().
  // Programs of one test share the run folder and the driver path.
  Program& Start(const std::string& commandLine) {
    std::vector<std::string> args;
    if (!commandLine.empty()) args.push_back(commandLine);
    programs_.push_back(std::make_unique<Program>(
        bin_ + "/Patchling", args,
        std::vector<std::string>{"TALVO_DATA_ROOT=" + s_ + "/data", "XDG_RUNTIME_DIR=" + s_ + "/run",
                                 "TALVO_REGISTRY_ROOT=" + s_ + "/registry", "QT_QPA_PLATFORM=offscreen",
                                 "TALVO_WINDRIVER=" + s_ + "/run/driver", "INSTALLERSTUB_LOG=" + s_ + "/installs.log"},
        s_ + "/patchling" + std::to_string(programs_.size()) + ".log"));
    return *programs_.back();
  }

  // The wizard as the driver lists it; empty handle when there is none.
  windriver::Window Wizard() {
    // Takes the first top-level window (parent "0") of the wizard's class. The result is a
    // snapshot, so a test calls this again to see a changed visibility.
    for (const windriver::Window& w : driver_.List())
      if (w.parent == "0" && w.className == "QOPATCHLING#32770") return w;
    return {};
  }
  bool Connect() { return driver_.Connect(s_ + "/run/driver", 20000); }
  // The driver's result is dropped, so a caller cannot tell a failed read from an empty text. The
  // waits for a button's text simply try again.
  std::string Text(const std::string& window) {
    std::string text;
    driver_.Text(window, &text);
    return text;
  }
  bool Requested(const std::string& path) {
    for (const webhost::Request& r : host_.Requests())
      if (r.path == path) return true;
    return false;
  }

  // The server lists packages whose installed files are missing, each a copy
  // of the recording installer.
  void ServePackages(const std::vector<std::string>& names) {
    // The name appended to the stub gives each package its own size and digest: A.exe is listed
    // with the stub's size plus 5. REALNAME gets the ending ".missing" so that no installed file
    // matches and the package counts as outdated.
    const std::string stub = ReadFile(bin_ + "/installerstub");
    std::string xml = "<PROG VENDER=\"IM\"><SRVEDITION><MAINVER>1.00.002</MAINVER></SRVEDITION>";
    for (const std::string& name : names) {
      const std::string file = s_ + "/www/update/" + name;
      // The file must exist before its entry is built, as GetMD5 below reads it from disk.
      WriteFile(file, stub + name);
      xml += "<TYPE><FILENAME>" + name + "</FILENAME><REALNAME>" + name + ".missing</REALNAME><FILEVER>1.0.0.2" +
             "</FILEVER><FILEDATA>0</FILEDATA><FILESIZE>" + std::to_string(stub.size() + name.size()) +
             "</FILESIZE><FILEMD5>" + CMD5Checksum::GetMD5(file) + "</FILEMD5><PATH></PATH><URL>http://" +
             host_.HostPort() + "/update/" + name + "</URL></TYPE>";
    }
    WriteFile(s_ + "/www/update/srvfileinfo.xml", xml + "</PROG>");
  }

  // Renders the wizard for people to look at and for the pixel checks.
  QImage Render(const std::string& handle, const std::string& name) {
    // A failed render is recorded but does not stop the test. QImage is null when the picture
    // cannot be loaded, which is why callers test isNull() before they rely on its pixels.
    const std::string png = testing_support::ArtefactPath("patchling", name);
    EXPECT_TRUE(driver_.Render(handle, png)) << driver_.LastError();
    return QImage(QString::fromStdString(png));
  }

  std::string s_;
  std::string bin_;
  webhost::WebHostDouble host_;
  WinDriverClient driver_;
  std::vector<std::unique_ptr<Program>> programs_;
};

// Three command lines lack a folder: none at all, a bare name with a mode, and a bare name. In
// each case the program has to end by itself, without a wizard and without a request to the host.
TEST_F(PatchlingProgramTest, WithoutAClientPathWithAFolderTheUpdaterEndsAtOnce) {
  for (const std::string& line : {std::string(), std::string("Talvo,show"), std::string("Talvo")}) {
    Program& p = Start(line);
    ASSERT_TRUE(p.Started());
    EXPECT_TRUE(WaitFor([&] { return p.Ended(); }, 20000)) << line;
    // The condition is read left to right: a driver path must exist, accept a connection and list
    // a wizard before this counts as a failure. A program that ended before opening its driver
    // passes at the first part.
    EXPECT_FALSE(fs::exists(s_ + "/run/driver") && driver_.Connect(s_ + "/run/driver", 100) && !Wizard().handle.empty())
        << line;
    driver_.Close();
  }
  EXPECT_EQ(host_.RequestCount(), 0u);
}

// Only the exact lower-case ",hide" hides the wizard. No mode, ",show" and ",HIDE" all leave it
// visible.
TEST_F(PatchlingProgramTest, TheModeDecidesVisibilityCaseSensitivelyAndTheClientBringsAHiddenOneForward) {
  // The manifest never arrives: the wizard stays at its check.
  webhost::Reply stall;
  stall.stall = true;
  host_.SetReply("/update/srvfileinfo.xml", stall);
  struct Case {
    std::string mode;
    bool visible;
  } cases[] = {{"", true}, {",show", true}, {",HIDE", true}, {",hide", false}};
  for (const Case& c : cases) {
    Program& p = Start(s_ + "/x/Talvo" + c.mode);
    ASSERT_TRUE(Connect()) << c.mode;
    // Once the manifest has been asked for, the wizard exists and is held at its check by the
    // stalled reply, so its state can be read without it moving on.
    ASSERT_TRUE(WaitFor([&] { return Requested("/update/srvfileinfo.xml"); })) << c.mode;
    windriver::Window w = Wizard();
    ASSERT_FALSE(w.handle.empty()) << c.mode;
    EXPECT_EQ(w.visible, c.visible) << c.mode;
    EXPECT_EQ(w.title, U8(u8"Xolva在线升级程序"));
    // "down" lies under the client's folder.
    EXPECT_TRUE(fs::is_directory(s_ + "/x/down")) << c.mode;
    if (!c.visible) {
      // The client's request to show it.
      ASSERT_TRUE(driver_.Post(w.handle, WM_SHOWUPDATER_, 0, 0));
      // The list is fetched anew at each try, because w still holds the state from before the
      // message.
      EXPECT_TRUE(WaitFor([&] { return Wizard().visible; })) << c.mode;
    }
    EXPECT_FALSE(p.Ended());
    // The running updater must be gone before the next round, or the next one would end as a
    // second instance. After the host restarts, its root, the stalled reply and the port in
    // sys.cfg are set again for the new run.
    driver_.Close();
    programs_.clear();
    fs::remove_all(s_ + "/x/down");
    host_.Stop();
    ASSERT_TRUE(host_.Start());
    host_.SetRoot(s_ + "/www");
    host_.SetReply("/update/srvfileinfo.xml", stall);
    WriteFile(s_ + "/data/config/sys.cfg", "[Web]\r\nHost=" + host_.HostPort() + "\r\n");
  }
}

TEST_F(PatchlingProgramTest, ASecondUpdaterEndsBeforeAnyWindowAndTheFirstRunsOn) {
  webhost::Reply stall;
  stall.stall = true;
  host_.SetReply("/update/srvfileinfo.xml", stall);
  Program& first = Start(s_ + "/x/Talvo,show");
  ASSERT_TRUE(Connect());
  ASSERT_TRUE(WaitFor([&] { return Requested("/update/srvfileinfo.xml"); }));
  Program& second = Start(s_ + "/x/Talvo,show");
  ASSERT_TRUE(WaitFor([&] { return second.Ended(); }, 20000));
  EXPECT_FALSE(first.Ended());
  size_t wizards = 0;
  // Each comparison adds 0 or 1, so the sum is the number of wizards. One wizard and one request
  // together show that the second program got neither as far as a window nor as far as the check.
  for (const windriver::Window& w : driver_.List()) wizards += w.parent == "0" && w.className == "QOPATCHLING#32770";
  EXPECT_EQ(wizards, 1u);
  EXPECT_EQ(host_.RequestCount(), 1u);
}

TEST_F(PatchlingProgramTest, UpToDateShowsItsFinishPageAndNextClosesWithoutStartingTheClient) {
  // The listed version equals that of the stamped library beside the program, so nothing is
  // outdated. The digest "x" and the address of S.exe therefore play no part.
  WriteFile(s_ + "/www/update/srvfileinfo.xml",
            "<PROG VENDER=\"IM\"><TYPE><FILENAME>S.exe</FILENAME><REALNAME>patchling_stamped_1005.dll</REALNAME>"
            "<FILEVER>1.0.0.5</FILEVER><FILEDATA>0</FILEDATA><FILESIZE>1</FILESIZE><FILEMD5>x</FILEMD5><PATH>"
            "</PATH><URL>http://127.0.0.1/S.exe</URL></TYPE></PROG>");
  // The client is a shell script that leaves a file named "restarted" in its own folder, so the
  // file's presence tells that it was started. It needs the execute permission set below.
  WriteFile(s_ + "/x/Talvo", "#!/bin/sh\necho started > \"$(dirname \"$0\")/restarted\"\n");
  fs::permissions(s_ + "/x/Talvo", fs::perms::owner_all);
  Program& p = Start(s_ + "/x/Talvo,show");
  ASSERT_TRUE(Connect());
  std::string wizard;
  // The Next button reads "完成" (finish) once a finish page is up. The handle is stored by the same
  // check, so later steps use the wizard that passed it.
  ASSERT_TRUE(WaitFor([&] {
    wizard = Wizard().handle;
    return !wizard.empty() && Text(wizard + "/" + std::to_string(IDC_SETUP_NEXT)) == U8(u8"完成");
  }));
  EXPECT_FALSE(fs::exists(s_ + "/x/down/srvfileinfo.xml"));
  EXPECT_FALSE(fs::exists(s_ + "/x/down/haddownfileinfo.xml"));

  // What a person sees: the finish text in black and the link in its blue.
  const QImage image = Render(wizard, "uptodate.png");
  ASSERT_FALSE(image.isNull());
  const windriver::Window shown = Wizard();
  // Equal widths mean the picture has the window's own scale, so the fractions used below refer to
  // the real layout.
  EXPECT_EQ(image.width(), shown.width);
  std::string link = driver_.FindControl(wizard, IDC_PAGE_LINK);
  ASSERT_FALSE(link.empty());
  std::string linkText;
  ASSERT_TRUE(driver_.Text(link, &linkText));
  EXPECT_EQ(linkText, "http://" + host_.HostPort() + "/");
  const QImage linkImage = Render(link, "uptodate-link.png");
  // The whole address on one line: blue in both halves of the link.
  const int half = linkImage.width() / 2;
  // Integer division leaves out the last column of an odd width: at 201 pixels the halves cover
  // columns 0 to 99 and 100 to 199.
  EXPECT_GT(testing_support::PixelsNear(linkImage, QRect(0, 0, half, linkImage.height()), qRgb(0, 0, 238), 40), 10);
  EXPECT_GT(testing_support::PixelsNear(linkImage, QRect(half, 0, half, linkImage.height()), qRgb(0, 0, 238), 40), 10);
  // The strip on the left is blue at its top.
  EXPECT_GT(testing_support::PixelsNear(image, QRect(0, 0, image.width() / 6, image.height() / 5), qRgb(30, 80, 165), 30),
            200);
  // The right part of the wizard (the pages) holds dark text; the left strip does not.
  EXPECT_GT(testing_support::PixelsNear(image, QRect(image.width() * 3 / 10, 0, image.width() * 7 / 10,
                                                     image.height() / 4),
                                        qRgb(0, 0, 0), 60),
            20);

  // Escape does not close it; Next does, and the client is not started.
  EXPECT_TRUE(driver_.Key(wizard, "{Escape}")) << driver_.LastError();
  EXPECT_FALSE(p.Ended());
  ASSERT_TRUE(driver_.ClickItem(wizard, IDC_SETUP_NEXT)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return p.Ended(); }, 20000));
  EXPECT_FALSE(fs::exists(s_ + "/x/restarted"));
}

TEST_F(PatchlingProgramTest, AfterAnInstallationNextClosesAndStartsTheClientAgain) {
  ServePackages({"Instalo.exe", "A.exe", "B.exe"});
  WriteFile(s_ + "/x/Talvo", "#!/bin/sh\necho started > \"$(dirname \"$0\")/restarted\"\n");
  fs::permissions(s_ + "/x/Talvo", fs::perms::owner_all);
  Program& p = Start(s_ + "/x/Talvo,show");
  ASSERT_TRUE(Connect());
  // The install list: every package done, the setup package last.
  std::vector<std::vector<std::string>> installed;
  // A list is passed over unless it has the page list's id, can be read and holds three rows. The
  // packages run one after another with the setup package last, so the finished text in the third
  // row means the first two have had their turn.
  ASSERT_TRUE(WaitFor([&] {
    for (const windriver::Window& w : driver_.List()) {
      std::vector<std::vector<std::string>> rows;
      if (w.id != IDC_PAGE_LIST || !driver_.Items(w.handle, &rows) || rows.size() != 3) continue;
      if (rows[2][0].find(U8(u8"安装完成!")) != std::string::npos) installed = rows;
    }
    return installed.size() == 3;
  }, 60000));
  const std::string wizard = Wizard().handle;
  ASSERT_TRUE(WaitFor([&] { return Text(wizard + "/" + std::to_string(IDC_SETUP_NEXT)) == U8(u8"完成"); }));
  EXPECT_EQ(installed[0][0], U8(u8"A.exe        (版本:1.0.0.2)安装完成!"));
  EXPECT_EQ(installed[1][0], U8(u8"B.exe        (版本:1.0.0.2)安装完成!"));
  EXPECT_EQ(installed[2][0], U8(u8"Instalo.exe        (版本:1.0.0.2)安装完成!"));
  const QImage image = Render(wizard, "installed.png");
  // For a picture 500 wide this covers columns 150 to 499 of the top quarter, right of the blue
  // strip.
  EXPECT_GT(testing_support::PixelsNear(image, QRect(image.width() * 3 / 10, 0, image.width() * 7 / 10,
                                                     image.height() / 4),
                                        qRgb(0, 0, 0), 60),
            20);

  ASSERT_TRUE(driver_.ClickItem(wizard, IDC_SETUP_NEXT)) << driver_.LastError();
  ASSERT_TRUE(WaitFor([&] { return p.Ended(); }, 20000));
  // The client is a process of its own and may write its file after the updater has ended, so this
  // waits.
  EXPECT_TRUE(WaitFor([&] { return fs::exists(s_ + "/x/restarted"); }, 20000));
  EXPECT_TRUE(fs::is_empty(s_ + "/x/down"));
}

TEST_F(PatchlingProgramTest, TheInstallListTakesNoClicks) {
  ServePackages({"Instalo.exe", "A.exe", "B.exe"});
  // Start() passes a fixed environment, so this test builds its Program itself to add the hold: a
  // package name, a colon and the file whose appearance lets that package go on.
  const std::string release = s_ + "/release";
  // B waits until released, so the install list stays in view.
  programs_.push_back(std::make_unique<Program>(
      bin_ + "/Patchling", std::vector<std::string>{s_ + "/x/Talvo,show"},
      std::vector<std::string>{"TALVO_DATA_ROOT=" + s_ + "/data", "XDG_RUNTIME_DIR=" + s_ + "/run",
                               "TALVO_REGISTRY_ROOT=" + s_ + "/registry", "QT_QPA_PLATFORM=offscreen",
                               "TALVO_WINDRIVER=" + s_ + "/run/driver", "INSTALLERSTUB_LOG=" + s_ + "/installs.log",
                               "INSTALLERSTUB_HOLD=B.exe:" + release},
      s_ + "/patchling-hold.log"));
  ASSERT_TRUE(Connect());
  std::string list;
  ASSERT_TRUE(WaitFor([&] {
    // B's entry in the log shows that its package has been started. Looking for the list earlier
    // could catch it while the selection still moves from line to line.
    if (ReadFile(s_ + "/installs.log").find("B.exe") == std::string::npos) return false;
    for (const windriver::Window& w : driver_.List())
      if (w.id == IDC_PAGE_LIST && w.visible) list = w.handle;
    return !list.empty();
  }, 60000));
  const QImage before = Render(list, "installing-list.png");
  ASSERT_FALSE(before.isNull());
  // A press on the last line, a double click, a right double click: the
  // selection (on B's line) stays.
  const int lastLine = 42;  // the third line at any usual line height
  // This press lands at height 8, on the first line; the two double clicks below go to the third.
  // B's line is the second, so a list that took clicks would move its selection in each case.
  ASSERT_TRUE(driver_.Click(list, before.width() / 2, 8)) << driver_.LastError();
  ASSERT_TRUE(driver_.Click(list, before.width() / 2, lastLine, false, true)) << driver_.LastError();
  ASSERT_TRUE(driver_.Click(list, before.width() / 2, lastLine, true, true)) << driver_.LastError();
  const QImage after = Render(list, "installing-list-clicked.png");
  // QImage compares size and pixels, so a moved selection bar would make the pictures differ.
  EXPECT_EQ(before, after);
  // An empty file is enough to release B. The wait that follows lets the installation finish and
  // clear "down" before TearDown.
  WriteFile(release, "");
  EXPECT_TRUE(WaitFor([&] { return fs::is_empty(s_ + "/x/down"); }, 60000));
}

}  // namespace
