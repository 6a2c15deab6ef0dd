/*
 * Registers URL schemes, then reads back both results: the command in the registry and the desktop
 * handler file under the scratch share folder. Both must name Webrunner in the current program
 * folder, so moving that folder and registering again has to change both. XDG_CONFIG_HOME points
 * into the scratch folder during a test, which keeps xdg-mime from changing the user's own default
 * handlers.
 */
#include "client/core/UrlScheme.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "client/core/tests/DataListsTestFolder.h"

namespace {

struct Value {
  LSTATUS status = -1;
  DWORD type = 0;
  std::string bytes;
};

// Returns the raw bytes, with the terminating null counted in the size. A null or empty name reads
// the key's default value. A value over 1024 bytes gives an error status and leaves bytes empty.
Value Read(HKEY root, const char* subKey, const char* name) {
  Value v;
  HKEY key = nullptr;
  v.status = RegOpenKeyExA(root, subKey, 0, KEY_READ, &key);
  if (v.status != ERROR_SUCCESS) return v;
  BYTE buf[1024];
  DWORD size = sizeof buf;
  v.status = RegQueryValueExA(key, name, nullptr, &v.type, buf, &size);
  if (v.status == ERROR_SUCCESS) v.bytes.assign(reinterpret_cast<char*>(buf), size);
  RegCloseKey(key);
  return v;
}

// A missing file gives an empty string, so searches in it find nothing.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

class UrlSchemeTest : public DataScratch {
 protected:
  // The desktop's choice of handlers lands in the test's own folder.
  void SetUp() override {
    DataScratch::SetUp();
    const char* config = getenv("XDG_CONFIG_HOME");
    // The text is copied before setenv, which may invalidate the pointer. nullopt keeps "not set"
    // apart from "set but empty", so TearDown can restore either state.
    savedConfig_ = config ? std::optional<std::string>(config) : std::nullopt;
    setenv("XDG_CONFIG_HOME", (root_ + "/config").c_str(), 1);
  }
  void TearDown() override {
    if (savedConfig_) setenv("XDG_CONFIG_HOME", savedConfig_->c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    DataScratch::TearDown();
  }
  std::optional<std::string> savedConfig_;
  std::string Handler(const std::string& scheme) {
    return ReadFile(root_ + "/share/applications/" + SchemeHandlerFileName(scheme));
  }
};

TEST_F(UrlSchemeTest, QourlRunsWebrunnerOfTheProgramFolderWithTheLinkQuoted) {
  ASSERT_TRUE(RegisterUrlSchemes());

  const Value protocol = Read(HKEY_CLASSES_ROOT, "qourl", "URL Protocol");
  ASSERT_EQ(protocol.status, ERROR_SUCCESS);
  EXPECT_EQ(protocol.type, REG_EXPAND_SZ);
  // An empty string is stored as its terminator alone, one byte.
  EXPECT_EQ(protocol.bytes, std::string(1, '\0'));

  const Value command = Read(HKEY_CLASSES_ROOT, "qourl\\Shell\\Open\\Command", nullptr);
  ASSERT_EQ(command.status, ERROR_SUCCESS);
  EXPECT_EQ(command.type, REG_EXPAND_SZ);
  // %1 has its own quotes so that a link with blanks stays one argument, with imweb as the next.
  EXPECT_EQ(command.bytes, "\"" + prog_ + "/Webrunner\" \"%1\" imweb" + std::string(1, '\0'));
}

TEST_F(UrlSchemeTest, TheDesktopHandlerRunsTheSameProgramForTheScheme) {
  ASSERT_TRUE(RegisterUrlSchemes());
  const std::string desktop = Handler("qourl");
  EXPECT_NE(desktop.find("[Desktop Entry]\n"), std::string::npos);
  EXPECT_NE(desktop.find("\nMimeType=x-scheme-handler/qourl;\n"), std::string::npos);
  // Plain words go bare, as the simplest openers read the line.
  EXPECT_NE(desktop.find("\nExec=" + prog_ + "/Webrunner %u imweb\n"), std::string::npos) << desktop;
}

TEST_F(UrlSchemeTest, TheHandlerBecomesTheDesktopsDefaultForTheSchemeWhereXdgMimeIsInstalled) {
  const char* path = getenv("PATH");
  const std::string savedPath = path ? path : "";
  // Without xdg-mime on the search path the file is written and nothing else.
  setenv("PATH", (root_ + "/nothing").c_str(), 1);
  ASSERT_TRUE(RegisterUrlSchemes());
  setenv("PATH", savedPath.c_str(), 1);
  EXPECT_FALSE(Handler("qourl").empty());
  // Only xdg-mime would create this list, so its absence shows that the tool was not run, while
  // registration still succeeded.
  EXPECT_FALSE(std::filesystem::exists(root_ + "/config/mimeapps.list"));

  // A machine without the tool fails here instead of skipping the check.
  ASSERT_TRUE(std::filesystem::exists("/usr/bin/xdg-mime")) << "scripts/install-deps installs xdg-utils";
  ASSERT_TRUE(RegisterUrlSchemes());
  const std::string choices = ReadFile(root_ + "/config/mimeapps.list");
  EXPECT_NE(choices.find("[Default Applications]"), std::string::npos) << choices;
  EXPECT_NE(choices.find("\nx-scheme-handler/qourl=talvo-qourl.desktop\n"), std::string::npos) << choices;
}

TEST_F(UrlSchemeTest, AMovedClientRewritesBothEntries) {
  ASSERT_TRUE(RegisterUrlSchemes());
  // Blanks and the characters a desktop entry treats specially.
  const std::string moved = root_ + "/new place $x `y` 100%\\";
  std::filesystem::create_directories(moved);
  plat::SetProgramFolder(moved);
  ASSERT_TRUE(RegisterUrlScheme(HKEY_CLASSES_ROOT, "qourl", "imweb"));

  const Value command = Read(HKEY_CLASSES_ROOT, "qourl\\Shell\\Open\\Command", nullptr);
  // The registry command takes the folder name as it is, without escapes.
  EXPECT_EQ(command.bytes, "\"" + moved + "/Webrunner\" \"%1\" imweb" + std::string(1, '\0'));
  // Two layers of escaping apply in the desktop file. Quoting turns $ into \$, and the string rule
  // then doubles that backslash, giving \\$. The single backslash at the end of the folder name
  // becomes two and then four, and % becomes %%.
  const std::string exec = "\nExec=\"" + root_ + "/new place \\\\$x \\\\`y\\\\` 100%%\\\\\\\\/Webrunner\" %u imweb\n";
  EXPECT_NE(Handler("qourl").find(exec), std::string::npos) << Handler("qourl");
}

TEST_F(UrlSchemeTest, AnyRootSchemeAndArgument) {
  ASSERT_TRUE(RegisterUrlScheme(HKEY_CURRENT_USER, "qogame", "lobby"));
  // The key is spelled in another case than it was registered with, so this also shows that lookup
  // ignores case.
  EXPECT_EQ(Read(HKEY_CURRENT_USER, "QOGAME\\shell\\open\\command", "").bytes,
            "\"" + prog_ + "/Webrunner\" \"%1\" lobby" + std::string(1, '\0'));
  // The scheme went under HKEY_CURRENT_USER and must not appear under the other root.
  EXPECT_NE(Read(HKEY_CLASSES_ROOT, "qogame", "URL Protocol").status, ERROR_SUCCESS);
  EXPECT_NE(Handler("qogame").find("MimeType=x-scheme-handler/qogame;"), std::string::npos);
}

}  // namespace
