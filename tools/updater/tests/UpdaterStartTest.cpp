// The updater's command line, install folder, restart rule and addresses.
#include "tools/updater/UpdaterStart.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/ui/Shell.h"
#include "tools/updater/HyperLink2.h"

namespace fs = std::filesystem;

namespace {

// The text splits at the first comma that has something before it; the rest, further commas
// included, is the mode. So "Talvo,hide,x" gives the mode "hide,x". The window is hidden just when
// the mode equals "hide" exactly, which is why that case and "HIDE" both stay visible.
TEST(UpdaterStartTest, CommandLineGivesClientPathModeAndVisibility) {
  struct Case {
    const char* line;
    const char* path;
    const char* mode;
    bool visible;
  } cases[] = {
      {"/opt/x/Talvo,show", "/opt/x/Talvo", "show", true},
      {"/opt/x/Talvo,hide", "/opt/x/Talvo", "hide", false},
      {"/opt/x/Talvo,HIDE", "/opt/x/Talvo", "HIDE", true},  // case-sensitive
      {"/opt/x/Talvo", "/opt/x/Talvo", "/opt/x/Talvo", true},
      {",hide", ",hide", ",hide", true},  // a comma first: the whole text both
      {"/opt/my suite/Talvo,hide,x", "/opt/my suite/Talvo", "hide,x", true},
      {"C:\\Xolva\\Talvo.exe,hide", "C:\\Xolva\\Talvo.exe", "hide", false},
  };
  for (const Case& c : cases) {
    const UpdaterCommand command = ParseUpdaterCommand(c.line);
    EXPECT_EQ(command.clientPath, c.path) << c.line;
    EXPECT_EQ(command.mode, c.mode) << c.line;
    EXPECT_EQ(command.visible, c.visible) << c.line;
  }
}

// The folder keeps its closing separator, so a file name can be appended to it directly. A bare
// name gives "".
TEST(UpdaterStartTest, InstallFolderEndsAtTheLastSeparatorOfEitherKind) {
  EXPECT_EQ(InstallFolderOf("/opt/x/Talvo"), "/opt/x/");
  EXPECT_EQ(InstallFolderOf("C:\\Xolva\\Talvo.exe"), "C:\\Xolva\\");
  // The backslash comes earlier than the last slash, so the cut falls after "b/" and the backslash
  // stays inside the folder.
  EXPECT_EQ(InstallFolderOf("/opt/a\\b/Talvo"), "/opt/a\\b/");
  EXPECT_EQ(InstallFolderOf("Talvo"), "");
  EXPECT_TRUE(HasFolderPart("/opt/x/Talvo"));
  EXPECT_TRUE(HasFolderPart("C:\\Talvo.exe"));
  EXPECT_FALSE(HasFolderPart("Talvo"));
  EXPECT_FALSE(HasFolderPart("/Talvo"));  // only after the first character
  EXPECT_FALSE(HasFolderPart(""));
}

// The last part of the path has to be exactly "Talvo" or end in ".exe" with something before it.
// "/opt/x/Other.exe" therefore passes, while ".exe" alone, another case, another ending and a path
// that ends in a separator do not.
TEST(UpdaterStartTest, TheClientIsRestartedOnlyByAPathThatNamesItsProgram) {
  EXPECT_TRUE(ClientPathNamesProgram("/opt/x/Talvo"));
  EXPECT_TRUE(ClientPathNamesProgram("C:\\Xolva\\Talvo.exe"));
  EXPECT_TRUE(ClientPathNamesProgram("/opt/x/Other.exe"));
  EXPECT_FALSE(ClientPathNamesProgram("/opt/x/talvo"));
  EXPECT_FALSE(ClientPathNamesProgram("/opt/x/Talvo.sh"));
  EXPECT_FALSE(ClientPathNamesProgram(".exe"));
  EXPECT_FALSE(ClientPathNamesProgram("/opt/x/"));
}

TEST(UpdaterStartTest, UpdateBaseAndSiteComeFromTheWebHostUnlessConfigured) {
  // The process id keeps the folders of test processes running at the same time apart.
  const std::string root = (fs::temp_directory_path() / ("patchling-start-" + std::to_string(::getpid()))).string();
  fs::create_directories(root + "/config");
  plat::SetDataRoot(root);
  EXPECT_EQ(UpdateBaseAddress(), "http://127.0.0.1/update");
  EXPECT_EQ(ProductSiteAddress(), "http://127.0.0.1/");
  // The unnamed stream closes at the end of the statement, so the file is complete before the next
  // call reads it. The addresses change without setting the data root again, so the settings are
  // not kept from the first calls.
  std::ofstream(root + "/config/sys.cfg") << "[Web]\r\nHost=127.0.0.9:8080\r\n";
  EXPECT_EQ(UpdateBaseAddress(), "http://127.0.0.9:8080/update");
  EXPECT_EQ(ProductSiteAddress(), "http://127.0.0.9:8080/");
  // Opening the stream again empties the file, so the earlier host with its port is gone.
  std::ofstream(root + "/config/sys.cfg") << "[Web]\r\nHost=127.0.0.9\r\n[Update]\r\nBase=http://127.0.0.7/up/\r\n";
  // A configured base replaces the whole address, "/update" included, and loses its last slash.
  // The site still follows the host and ignores the base.
  EXPECT_EQ(UpdateBaseAddress(), "http://127.0.0.7/up");
  EXPECT_EQ(ProductSiteAddress(), "http://127.0.0.9/");
  // The data root is shared by the whole process, so it is reset before its folder goes and later
  // tests run.
  plat::SetDataRoot("");
  fs::remove_all(root);
}

TEST(UpdaterStartTest, LinkFallbackStartsOnlyTheProgramOfTheRegisteredCommand) {
  struct Case {
    const char* command;
    const char* program;
  } cases[] = {
      {"\"/usr/bin/web browser\" -nohome \"%1\"", "/usr/bin/web browser"},
      {"/usr/bin/browser %1", "/usr/bin/browser"},
      {"/usr/bin/browser", "/usr/bin/browser"},
      {"  /usr/bin/browser --new \"%1\" ; rm -rf x", "/usr/bin/browser"},
      {"\"%1\"", ""},
      {"", ""},
  };
  // Leading blanks are skipped; then a quoted program runs to its closing quote and an unquoted
  // one to the next blank. What follows is dropped, so "; rm -rf x" has no effect. A command that
  // is just the "%1" placeholder names no program.
  for (const Case& c : cases) EXPECT_EQ(CHyperLink2::CommandProgram(c.command), c.program) << c.command;
  EXPECT_EQ(CHyperLink2::ErrorText(2), CString("Unable to open hyperlink:\n\nThe specified file was not found."));
  // The blank at the end belongs to the expected text.
  EXPECT_EQ(CHyperLink2::ErrorText(26), CString("Unable to open hyperlink:\n\nA sharing violation occurred. "));
  EXPECT_EQ(CHyperLink2::ErrorText(4), CString("Unable to open hyperlink:\n\nUnknown Error (4) occurred."));
}

// The desktop cannot open the address: the program the ".htm" command names
// gets the address as its one argument, however the address is written.
TEST(UpdaterStartTest, LinkTheDesktopCannotOpenGoesToTheRegisteredProgramAsOneArgument) {
  const std::string root = (fs::temp_directory_path() / ("patchling-link-" + std::to_string(::getpid()))).string();
  fs::create_directories(root);
  plat::SetRegistryRoot(root);
  std::vector<plat::ui::ShellRequest> programs;
  plat::ui::SetShellHook([&](const plat::ui::ShellRequest& r) {
    // Returning false makes the address fail to open, which is what drives GotoURL to its
    // fallback.
    if (r.kind != plat::ui::ShellRequest::Program) return false;  // the desktop refuses addresses
    programs.push_back(r);
    return true;
  });
  CHyperLink2 link;
  // The blank, the quote and the semicolon would split or end the argument if the address ever
  // went through a command line.
  const char* address = "http://127.0.0.1/a b?x=1&y=\"; touch /tmp/no";
  // Nothing registered: the desktop's own error stands.
  EXPECT_EQ(reinterpret_cast<intptr_t>(link.GotoURL(address, SW_SHOWNORMAL)), 5);
  // Without a ".htm" entry the fallback has no program to start, so the hook recorded nothing.
  EXPECT_TRUE(programs.empty());

  // Writes a key's unnamed default value. The size counts the terminating zero, as REG_SZ data
  // does.
  auto setDefault = [](const char* key, const std::string& value) {
    HKEY h = nullptr;
    ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, key, 0, nullptr, 0, KEY_WRITE, nullptr, &h, nullptr), ERROR_SUCCESS);
    RegSetValueEx(h, "", 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()), static_cast<DWORD>(value.size() + 1));
    RegCloseKey(h);
  };
  // The lookup takes two steps: ".htm" names the class "webpage", and that class holds the open
  // command.
  setDefault(".htm", "webpage");
  setDefault("webpage\\shell\\open\\command", "\"/bin/true\" -nohome \"%1\"");
  // As with ShellExecute, a result above 32 means success and a smaller one is an error code.
  EXPECT_GT(reinterpret_cast<intptr_t>(link.GotoURL(address, SW_SHOWNORMAL)), 32);
  ASSERT_EQ(programs.size(), 1u);
  EXPECT_EQ(programs[0].target, "/bin/true");
  // Neither "-nohome" nor the quotes around "%1" from the registered command reach the program.
  EXPECT_EQ(programs[0].args, std::vector<std::string>{address});

  // The hook holds a reference to the local list, so it must be removed before the test returns.
  plat::ui::SetShellHook(nullptr);
  plat::SetRegistryRoot("");
  fs::remove_all(root);
}

}  // namespace
