/*
 * Exercises CRegistry, which takes whole paths such as "HKLM\\Software", on a registry store kept
 * in a temporary folder. The fixture points the platform layer at a new folder before each test,
 * and afterwards resets the root and removes the folder. The tests write by one route and read by
 * another: through a different spelling of the path, or through the Win32 registry calls, so both
 * sides must agree on key names, value types and sizes.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "client/core/Registry.h"
#include "platform/registry/WinReg.h"

namespace fs = std::filesystem;

namespace {

class RegistryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "cregistry-XXXXXX").string();
    // mkdtemp writes the final name over the X's in place, so it needs the string's own buffer,
    // and dir_ can be set only after it.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    plat::SetRegistryRoot(dir_);
  }
  void TearDown() override {
    // The root is reset first, so that it does not go on naming a folder that is being deleted.
    plat::SetRegistryRoot("");
    // With an error_code, remove_all reports a failed removal without throwing.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }
  std::string dir_;
  CRegistry reg_;
};

TEST_F(RegistryTest, RootAliasesNameTheSameKey) {
  ASSERT_TRUE(reg_.CreateKey("HKEY_LOCAL_MACHINE\\Software"));
  // The key was made under the long root name; this writes through the short one in lower case
  // with a trailing backslash, and the read below uses the long name again.
  ASSERT_TRUE(reg_.SetStringValue("hklm\\Software\\", "Name", "value"));
  std::string out;
  ASSERT_TRUE(reg_.GetStringValue("HKEY_LOCAL_MACHINE\\Software", "Name", &out));
  EXPECT_EQ(out, "value");
  for (const char* path : {"\\HKLM\\software", "HkLm\\SOFTWARE\\\\", "hkey_local_machine\\Software"}) {
    EXPECT_TRUE(reg_.KeyExists(path)) << path;
  }
}

TEST_F(RegistryTest, UnknownRootsAreRefused) {
  std::string out = "unchanged";
  EXPECT_FALSE(reg_.CreateKey("HKXX\\Software"));
  EXPECT_FALSE(reg_.KeyExists("HKXX\\Software"));
  EXPECT_FALSE(reg_.KeyExists("HKXX"));
  EXPECT_FALSE(reg_.SetStringValue("HKXX\\Software", "a", "b"));
  EXPECT_FALSE(reg_.GetStringValue("HKXX\\Software", "a", &out));
  // An empty path names no root, so it is refused like an unknown one.
  EXPECT_FALSE(reg_.KeyExists(""));
  EXPECT_EQ(out, "unchanged");
  // A root alone always exists, even one without a store behind it.
  EXPECT_TRUE(reg_.KeyExists("HKCC"));
  EXPECT_TRUE(reg_.KeyExists("HKEY_USERS\\"));
}

TEST_F(RegistryTest, OnlyStringValuesReadAsStrings) {
  ASSERT_TRUE(reg_.CreateKey("HKCU\\Software\\Kinemod\\DSP Plugin"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "Software\\Kinemod\\DSP Plugin", 0, KEY_ALL_ACCESS, &key),
            ERROR_SUCCESS);
  const DWORD scale = 32768;
  ASSERT_EQ(RegSetValueEx(key, "ScaleFactor", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&scale), 4),
            ERROR_SUCCESS);
  // REG_EXPAND_SZ also holds text, but GetStringValue accepts REG_SZ alone.
  ASSERT_EQ(RegSetValueEx(key, "Expand", 0, REG_EXPAND_SZ, reinterpret_cast<const BYTE*>("x"), 2), ERROR_SUCCESS);
  // Stored without its NUL, as some writers do.
  ASSERT_EQ(RegSetValueEx(key, "Volume", 0, REG_SZ, reinterpret_cast<const BYTE*>("50"), 2), ERROR_SUCCESS);
  RegCloseKey(key);

  std::string out = "unchanged";
  EXPECT_FALSE(reg_.GetStringValue("HKCU\\Software\\Kinemod\\DSP Plugin", "ScaleFactor", &out));
  EXPECT_FALSE(reg_.GetStringValue("HKCU\\Software\\Kinemod\\DSP Plugin", "Expand", &out));
  EXPECT_FALSE(reg_.GetStringValue("HKCU\\Software\\Kinemod\\DSP Plugin", "Missing", &out));
  // Three refused reads shared this string, and none of them touched it.
  EXPECT_EQ(out, "unchanged");
  EXPECT_TRUE(reg_.GetStringValue("HKCU\\Software\\Kinemod\\DSP Plugin", "Volume", &out));
  EXPECT_EQ(out, "50");
}

TEST_F(RegistryTest, SettingAValueNeedsAnExistingKey) {
  EXPECT_FALSE(reg_.SetStringValue("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers32", "vidc.ZETV",
                                   "Zetv.dll"));
  // The refused write must not leave part of the path behind either.
  EXPECT_FALSE(reg_.KeyExists("HKLM\\SOFTWARE\\Microsoft"));

  ASSERT_TRUE(reg_.CreateKey("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers32"));
  ASSERT_TRUE(reg_.SetStringValue("HKLM\\SOFTWARE\\Microsoft\\Windows NT\\CurrentVersion\\drivers32", "vidc.ZETV",
                                  "Zetv.dll"));
  HKEY key = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\microsoft\\windows nt\\currentversion\\drivers32", 0,
                         KEY_READ, &key),
            ERROR_SUCCESS);
  DWORD type = 0, size = 0;
  // A null data pointer asks for the type and size without fetching the value.
  ASSERT_EQ(RegQueryValueEx(key, "VIDC.ZETV", nullptr, &type, nullptr, &size), ERROR_SUCCESS);
  EXPECT_EQ(type, REG_SZ);
  EXPECT_EQ(size, 9u);  // the NUL is counted
  RegCloseKey(key);
}

}  // namespace
