/*
 * Runs CUpdateCheck against files written into a scratch program folder, then checks which updater
 * file is in place, what message went to the updater's window and which program was started.
 * Several cases pass a FakeShell, which records the calls and returns the window handle the test
 * chose; two others give no shell and go through the kit's windows and RecordingShell. Manifests
 * are built from strings, with digests computed from the staged bytes, so each test decides
 * whether they match. The data root equals the program folder until a test calls UseOwnDataRoot.
 */
#include "client/core/UpdateCheck.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "client/core/MD5.h"
#include "platform/sys/Path.h"
#include "client/core/tests/DataListsTestFolder.h"
#include "platform/ui/Shell.h"
#include "platform/ui/WindowIpc.h"

namespace {

struct ShellCall {
  std::string verb, file, parameters;
  int show;
};

// Records what the check asks of the window kit and the shell.
class FakeShell : public IUpdaterShell {
 public:
  HWND FindWindow(const char* className, const char* title) override {
    // Class and title are joined with a bar, so one string comparison checks both search terms.
    found.emplace_back(std::string(className) + "|" + title);
    return window;
  }
  LRESULT SendMessage(HWND hWnd, UINT message, WPARAM, LPARAM) override {
    sent.emplace_back(hWnd, message);
    return 0;
  }
  void ShellExecute(const char* verb, const char* file, const char* parameters, int showCmd) override {
    // The pointers are copied into strings, so a record stays valid after the caller's buffers are
    // gone.
    started.push_back({verb, file, parameters, showCmd});
  }
  // Null stands for no running updater, the state of each test that does not set it.
  HWND window = nullptr;
  std::vector<std::string> found;
  std::vector<std::pair<HWND, UINT>> sent;
  std::vector<ShellCall> started;
};

// One update covers all the bytes, and the 16-byte digest becomes 32 lower-case hex digits, the
// form an assertion further down pins for "new".
std::string Md5Of(const std::string& bytes) {
  MD5_CTX ctx;
  ctx.MD5Update(reinterpret_cast<const BYTE*>(bytes.data()), static_cast<UINT>(bytes.size()));
  BYTE digest[16];
  ctx.MD5Final(digest);
  return MD5DigestText(digest);
}

// The download manifest as the updater writes it, with one entry per file.
std::string Manifest(const std::string& entries) {
  // The VENDER value has no quotes, which strict XML forbids, so the reader under test has to
  // accept it.
  return "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n<PROG VENDER=IM><SRVEDITION><MAINVER>1.00.001</MAINVER>"
         "</SRVEDITION>" + entries + "</PROG>";
}

std::string UpdaterEntry(const std::string& md5) {
  return "<TYPE><FILENAME>down\\Patchling.exe</FILENAME><FILEVER>1.0.0.2</FILEVER><FILEDATA>2</FILEDATA>"
         "<FILEMD5>" + md5 + "</FILEMD5></TYPE>";
}

class UpdateCheckTest : public DataScratch {
 protected:
  // Unless a test says otherwise, the data root is the program folder.
  void SetUp() override {
    DataScratch::SetUp();
    plat::SetDataRoot(prog_);
  }
  void TearDown() override {
    // The data root is shared by the whole process, so it is reset here; otherwise a later test
    // could still look into this test's folder.
    plat::SetDataRoot("");
    DataScratch::TearDown();
  }
  // rel uses '/' and is relative to a data root of its own.
  void PutData(const std::string& rel, const std::string& bytes) {
    // data_ is empty until UseOwnDataRoot has run, and the path would then be relative to the
    // working directory.
    std::filesystem::path p = std::filesystem::path(data_) / rel;
    std::filesystem::create_directories(p.parent_path());
    // The temporary stream closes at the end of the statement, so the bytes are written out before
    // the check reads them.
    std::ofstream(p, std::ios::binary) << bytes;
  }
  // A missing file reads as an empty string, the same as an empty file.
  std::string GetData(const std::string& rel) const {
    std::ifstream in(std::filesystem::path(data_) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  void UseOwnDataRoot() {
    data_ = root_ + "/data";
    std::filesystem::create_directories(data_);
    plat::SetDataRoot(data_);
  }
  FakeShell shell_;
  std::string data_;
};

// MAINVER counts only inside SRVEDITION: 9.9 directly under PROG is not found. Each failure, a
// missing file included, gives FALSE and the version 1.00.001.
TEST_F(UpdateCheckTest, LocalVersionComesFromTheInstalledManifest) {
  struct Case {
    const char* xml;  // null: no file
    BOOL found;
    const char* version;
  };
  const Case cases[] = {
      {"<PROG><SRVEDITION><MAINVER>2.10.3</MAINVER></SRVEDITION></PROG>", TRUE, "2.10.3"},
      {"<PROG VENDER=IM><X/><SRVEDITION><MAINVER>3.0</MAINVER></SRVEDITION></PROG>", TRUE, "3.0"},
      {"<PROG><MAINVER>9.9</MAINVER></PROG>", FALSE, "1.00.001"},
      {"<PROG><SRVEDITION></SRVEDITION></PROG>", FALSE, "1.00.001"},
      {"<PROG><SRVEDITION>", FALSE, "1.00.001"},
      {nullptr, FALSE, "1.00.001"},
  };
  for (const Case& c : cases) {
    // The cases share one folder, so the file of the previous case must go or the null case would
    // read it. Removing an absent file is no error.
    std::filesystem::remove(prog_ + "/localfileinfo.xml");
    if (c.xml) Put("localfileinfo.xml", c.xml);
    CUpdateCheck check;
    // A value found in no manifest shows that a failed load resets the version instead of leaving
    // the old one.
    check.m_strVersion = "stale";
    EXPECT_EQ(check.LoadLocalVersion(), c.found) << (c.xml ? c.xml : "no file");
    EXPECT_EQ(check.m_strVersion, c.version) << (c.xml ? c.xml : "no file");
  }
}

// Examination starts at the first TYPE and goes on through later siblings of whatever name. One
// with FILEDATA other than exactly "2" makes the answer false, and one without FILEDATA is passed
// over. So a PKG with 0 after the TYPE gives false, but the same PKG before it does not matter.
TEST_F(UpdateCheckTest, DownloadIsCompleteWhenNoExaminedEntryIsPending) {
  struct Case {
    const char* what;
    const char* xml;  // null: no file
    bool downloaded;
  };
  const Case cases[] = {
      {"no file", nullptr, false},
      {"no TYPE", "<PROG><SRVEDITION/></PROG>", false},
      {"FILEDATA 1", "<PROG><TYPE><FILENAME>a</FILENAME><FILEDATA>1</FILEDATA></TYPE></PROG>", false},
      {"FILEDATA 2 and none",
       "<PROG VENDER=IM><TYPE><FILEDATA>2</FILEDATA></TYPE><TYPE><FILENAME>b</FILENAME></TYPE></PROG>", true},
      {"later sibling of another name", "<PROG><TYPE><FILEDATA>2</FILEDATA></TYPE><PKG><FILEDATA>0</FILEDATA></PKG></PROG>",
       false},
      {"entries before the first TYPE are not examined",
       "<PROG><PKG><FILEDATA>0</FILEDATA></PKG><TYPE><FILEDATA>2</FILEDATA></TYPE></PROG>", true},
      {"text must be exactly 2", "<PROG><TYPE><FILEDATA> 2</FILEDATA></TYPE></PROG>", false},
      {"broken", "<PROG><TYPE>", false},
  };
  for (const Case& c : cases) {
    std::filesystem::remove(prog_ + "/down/haddownfileinfo.xml");
    if (c.xml) Put("down/haddownfileinfo.xml", c.xml);
    CUpdateCheck check;
    EXPECT_EQ(check.IsUpdateDownloaded(), c.downloaded) << c.what;
  }
}

TEST_F(UpdateCheckTest, ARunningUpdaterIsShownOrLeftAlone) {
  // The handle is only returned and compared, never used as a real window, so an arbitrary value
  // will do.
  shell_.window = reinterpret_cast<HWND>(0x1234);
  Put("Patchling", "old");
  CUpdateCheck check(&shell_);

  check.CheckForUpdate(false);
  EXPECT_TRUE(shell_.sent.empty());
  EXPECT_TRUE(shell_.started.empty());

  check.CheckForUpdate(true);
  ASSERT_EQ(shell_.sent.size(), 1u);
  EXPECT_EQ(shell_.sent[0], std::make_pair(shell_.window, WM_UPDATER_SHOW));
  EXPECT_TRUE(shell_.started.empty());
  // Two calls give two searches: the window is looked up even when it is not to be shown.
  ASSERT_EQ(shell_.found.size(), 2u);
  EXPECT_EQ(shell_.found[0], "QOPATCHLING#32770|Xolva在线升级程序");
}

// The order matters: the .bak first takes the place of the older staged file, and only then is the
// digest compared. The manifest holds the digest of "new updater", so "stale staged" would be
// refused.
TEST_F(UpdateCheckTest, StagedBakReplacesTheStagedUpdaterAndIsInstalled) {
  Put("Patchling", "old updater");
  Put("update/Patchling", "stale staged");
  Put("update/Patchling.bak", "new updater");
  Put("down/haddownfileinfo.xml", Manifest(UpdaterEntry(Md5Of("new updater"))));
  CUpdateCheck check(&shell_);

  check.CheckForUpdate(false);
  EXPECT_EQ(Get("Patchling"), "new updater");
  // An empty folder proves that the files were moved and not copied, so the next check finds
  // nothing staged.
  EXPECT_TRUE(std::filesystem::is_empty(prog_ + "/update"));
  ASSERT_EQ(shell_.started.size(), 1u);
  EXPECT_EQ(shell_.started[0].verb, "open");
  EXPECT_EQ(shell_.started[0].file, prog_ + "/Patchling");
  // The quotes enclose path and flag together, so the updater receives them as a single argument
  // even when the path has blanks.
  EXPECT_EQ(shell_.started[0].parameters, "\"" + prog_ + "/Talvo,hide\"");
  EXPECT_EQ(shell_.started[0].show, SW_HIDE);
}

// A staged updater is installed when the manifest lists it and the digest is either left out or
// equal. Case is ignored both in the name (patchling.EXE) and in the digest.
TEST_F(UpdateCheckTest, OnlyTheUpdaterTheManifestVouchesForIsInstalled) {
  struct Case {
    const char* what;
    std::string manifest;  // empty: no manifest
    bool installed;
  };
  const Case cases[] = {
      {"matching digest", Manifest(UpdaterEntry(Md5Of("new"))), true},
      {"digest in capitals", Manifest(UpdaterEntry("22AF645D1859CB5CA6DA0C484F1F37EA")), true},
      {"no digest given", Manifest("<TYPE><FILENAME>down\\patchling.EXE</FILENAME><FILEDATA>2</FILEDATA></TYPE>"), true},
      {"other digest", Manifest(UpdaterEntry(Md5Of("something else"))), false},
      {"updater not listed", Manifest("<TYPE><FILENAME>down\\Talvo.exe</FILENAME><FILEMD5></FILEMD5></TYPE>"), false},
      {"no manifest", "", false},
  };
  // Ties the digest typed in capitals above to the bytes "new"; if they differed, that case would
  // fail for the wrong reason.
  ASSERT_EQ(Md5Of("new"), "22af645d1859cb5ca6da0c484f1f37ea");
  for (const Case& c : cases) {
    std::filesystem::remove(prog_ + "/down/haddownfileinfo.xml");
    if (!c.manifest.empty()) Put("down/haddownfileinfo.xml", c.manifest);
    Put("Patchling", "old");
    Put("update/Patchling", "new");
    // A fresh recorder for each case keeps the count of started programs at one.
    FakeShell shell;
    CUpdateCheck check(&shell);
    check.CheckForUpdate(true);
    EXPECT_EQ(Get("Patchling"), c.installed ? "new" : "old") << c.what;
    // A refused file stays staged; an installed one is moved away.
    EXPECT_EQ(Has("update/Patchling"), !c.installed) << c.what;
    // The updater in the folder is started either way.
    ASSERT_EQ(shell.started.size(), 1u) << c.what;
    EXPECT_EQ(shell.started[0].parameters, "\"" + prog_ + "/Talvo,show\"");
    EXPECT_EQ(shell.started[0].show, SW_SHOW);
  }
}

TEST_F(UpdateCheckTest, NothingStagedStartsTheInstalledUpdater) {
  Put("Patchling", "old");
  CUpdateCheck check(&shell_);
  check.CheckForUpdate(true);
  EXPECT_EQ(Get("Patchling"), "old");
  ASSERT_EQ(shell_.started.size(), 1u);
  EXPECT_EQ(shell_.started[0].file, prog_ + "/Patchling");
}

TEST_F(UpdateCheckTest, AFailedRenameOfTheBakStartsNothing) {
  Put("Patchling", "old");
  Put("update/Patchling.bak", "new");
  // This makes update/Patchling a folder with a file in it, and a plain file cannot be renamed
  // onto a folder.
  Put("update/Patchling/keep", "a folder in the way");
  Put("down/haddownfileinfo.xml", Manifest(UpdaterEntry("")));
  CUpdateCheck check(&shell_);
  check.CheckForUpdate(true);
  EXPECT_EQ(Get("Patchling"), "old");
  EXPECT_TRUE(Has("update/Patchling.bak"));
  // Unlike a refused digest, after which the installed updater still starts, a failed rename ends
  // the check before the start.
  EXPECT_TRUE(shell_.started.empty());
}

// The updater's window as the updater makes it, counting show requests.
class UpdaterWindow : public CWnd {
 public:
  // The handler captures this, so the object has to outlive its window; the test destroys the
  // window first.
  UpdaterWindow() {
    OnMessage(WM_UPDATER_SHOW, [this](WPARAM, LPARAM) -> LRESULT {
      ++shown;
      return 0;
    });
  }
  int shown = 0;
};

TEST_F(UpdateCheckTest, TheKitFindsARunningUpdaterByClassAndTitle) {
  Put("Patchling", "old");
  ASSERT_NE(RegisterWindowClass(UPDATER_WINDOW_CLASS), 0);
  UpdaterWindow updater;
  const std::string title = std::string(GetBrandCaption()) + "在线升级程序";
  ASSERT_TRUE(updater.CreateEx(0, UPDATER_WINDOW_CLASS, title.c_str(), WS_OVERLAPPED, CRect(0, 0, 50, 50), nullptr, 0));
  plat::ui::RecordingShell shell;
  // With no shell given, the search and the message go through the kit to the real window made
  // above.
  CUpdateCheck check;

  check.CheckForUpdate(false);
  EXPECT_EQ(updater.shown, 0);
  check.CheckForUpdate(true);
  EXPECT_EQ(updater.shown, 1);
  EXPECT_TRUE(shell.Requests().empty());

  // The window goes before its class, since a class with live windows cannot be unregistered.
  updater.DestroyWindow();
  UnregisterClass(UPDATER_WINDOW_CLASS);
}

TEST_F(UpdateCheckTest, TheShellStartsTheUpdaterWithTheClientPathAsOneParameter) {
  // The blank in the folder name is the point: without quotes the parameter would split at it.
  prog_ = root_ + "/my client";
  plat::SetProgramFolder(prog_);
  Put("Patchling", "#!/bin/sh\n");
  // The script gets execute permission so that it can count as a program to start.
  std::filesystem::permissions(prog_ + "/Patchling", std::filesystem::perms::owner_all);
  plat::ui::RecordingShell shell;
  CUpdateCheck check;
  check.CheckForUpdate(true);
  const auto requests = shell.Requests();
  ASSERT_EQ(requests.size(), 1u);
  EXPECT_EQ(requests[0].kind, plat::ui::ShellRequest::Program);
  EXPECT_EQ(requests[0].target, prog_ + "/Patchling");
  // The quotes are gone after parsing, and the path with its blank and the flag arrive as one
  // argument.
  EXPECT_EQ(requests[0].args, std::vector<std::string>{prog_ + "/Talvo,show"});
  EXPECT_EQ(requests[0].show, SW_SHOW);
}

TEST_F(UpdateCheckTest, GivenFilesAreReadFromTheDataRootFirstAndTheRefreshedUpdaterIsWrittenThere) {
  UseOwnDataRoot();
  // The installed manifest: the program folder's until the data root has one.
  Put("localfileinfo.xml", "<PROG><SRVEDITION><MAINVER>2.0</MAINVER></SRVEDITION></PROG>");
  CUpdateCheck check(&shell_);
  EXPECT_TRUE(check.LoadLocalVersion());
  EXPECT_EQ(check.m_strVersion, "2.0");
  PutData("localfileinfo.xml", "<PROG><SRVEDITION><MAINVER>2.1</MAINVER></SRVEDITION></PROG>");
  // The same object reads the file again at each call, so a manifest that appears later takes
  // effect.
  EXPECT_TRUE(check.LoadLocalVersion());
  EXPECT_EQ(check.m_strVersion, "2.1");

  // Nothing staged: the installed updater starts.
  Put("Patchling", "installed");
  check.CheckForUpdate(true);
  ASSERT_EQ(shell_.started.size(), 1u);
  EXPECT_EQ(shell_.started[0].file, prog_ + "/Patchling");
  EXPECT_EQ(shell_.started[0].parameters, "\"" + prog_ + "/Talvo,show\"");

  // The download under the data root: the vouched-for updater is put in place
  // there, the program folder stays as installed, and the new one starts.
  PutData("update/Patchling.bak", "new updater");
  PutData("down/haddownfileinfo.xml", Manifest(UpdaterEntry(Md5Of("new updater"))));
  EXPECT_TRUE(check.IsUpdateDownloaded());
  check.CheckForUpdate(false);
  EXPECT_EQ(GetData("Patchling"), "new updater");
  EXPECT_EQ(Get("Patchling"), "installed");
  EXPECT_FALSE(Has("update"));
  EXPECT_TRUE(std::filesystem::is_empty(data_ + "/update"));
  // shell_ still holds the first start, so the new one is at index 1.
  ASSERT_EQ(shell_.started.size(), 2u);
  EXPECT_EQ(shell_.started[1].file, data_ + "/Patchling");
  EXPECT_EQ(shell_.started[1].show, SW_HIDE);
}

// The extension is dropped whatever its case, and a name without one comes back unchanged.
TEST_F(UpdateCheckTest, ProgramNamesDropTheWindowsExtension) {
  EXPECT_EQ(CUpdateCheck::ProgramFileName("Patchling.exe"), "Patchling");
  EXPECT_EQ(CUpdateCheck::ProgramFileName("Webrunner.EXE"), "Webrunner");
  EXPECT_EQ(CUpdateCheck::ProgramFileName("Patchling"), "Patchling");
}

}  // namespace
