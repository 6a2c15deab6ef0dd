/*
 * Runs mevo::CIni against real files on disk. The fixture gives each test a directory of its own,
 * named by process id and test name, and writes a small CRLF file with two sections into it. Tests
 * read and write through CIni, while Line() reads the raw text, so a write is checked apart from
 * the reader under test. Teardown replaces the registry root and then deletes the directory.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "avengine/devices/Ini.h"
#include "platform/registry/WinReg.h"

namespace fs = std::filesystem;

namespace {

class CIniTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() / ("mevo_ini_" + std::to_string(::getpid()) + "_" +
                                        ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A directory left by an aborted run with the same process id would otherwise bring in stale
    // files.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    path_ = (dir_ / "avconfig.ini").string();
    // The temporary stream closes at the end of this statement, so the text is on disk before a
    // test opens it. The last line has no line end, which code that appends has to supply.
    std::ofstream(path_, std::ios::binary) << "[AVDEVICE]\r\n"
                                              "hex=ff\r\n"
                                              "five=12\r\n"
                                              "minus=-1\r\n"
                                              "bin=101\r\n"
                                              "oct=17\r\n"
                                              "blank=\r\n"
                                              "; no final line end\r\n"
                                              "[Other]\r\n"
                                              "x=1";
  }
  void TearDown() override {
    plat::SetRegistryRoot("");
    fs::remove_all(dir_);
  }
  std::string Line(const std::string& key) {
    std::ifstream in(path_, std::ios::binary);
    std::string line;
    while (std::getline(in, line)) {
      if (!line.empty() && line.back() == '\r') line.pop_back();
      if (line.rfind(key + "=", 0) == 0) return line.substr(key.size() + 1);
    }
    return "<none>";
  }
  fs::path dir_;
  std::string path_;
};

// Digits are read in the given base: "101" in base 2 is 5, "17" in base 8 is 1*8+7 = 15. A blank
// value yields the default just as a missing key does, and so does a null section or key.
TEST_F(CIniTest, GetIntTable) {
  mevo::CIni ini(path_.c_str());
  struct Case {
    const char* section;
    const char* key;
    int def;
    int base;
    int expected;
  } cases[] = {
      {"AVDEVICE", "missing", 33, 10, 33},
      {"AVDEVICE", "blank", 34, 10, 34},
      {"AVDEVICE", "hex", 0, 16, 255},
      {"AVDEVICE", "five", 0, 5, 12},  // an unknown base reads as 10
      {"AVDEVICE", "minus", 0, 10, -1},
      {"AVDEVICE", "bin", 0, 2, 5},
      {"AVDEVICE", "oct", 0, 8, 15},
      {"avdevice", "HEX", 0, 16, 255},
      {nullptr, "hex", 35, 16, 35},
      {"AVDEVICE", nullptr, 36, 16, 36},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(ini.GetInt(c.section, c.key, c.def, c.base), c.expected)
        << (c.section ? c.section : "(null)") << "/" << (c.key ? c.key : "(null)");
  }
}

// Bases 2 and 16 write the 32-bit two's complement pattern, so -2 becomes FFFFFFFE, while base 10
// keeps the sign.
TEST_F(CIniTest, WriteIntTable) {
  mevo::CIni ini(path_.c_str());
  struct Case {
    const char* key;
    int value;
    int base;
    const char* text;
  } cases[] = {
      {"b5", 5, 2, "101"},
      {"b0", 0, 2, "0"},
      {"bneg", -1, 2, "11111111111111111111111111111111"},
      {"h", 255, 16, "FF"},
      {"hneg", -2, 16, "FFFFFFFE"},
      {"o", 8, 8, "10"},
      {"d", -1, 10, "-1"},
      {"other", 42, 7, "42"},
  };
  for (const Case& c : cases) {
    EXPECT_NE(ini.WriteInt("AVDEVICE", c.key, c.value, c.base), 0) << c.key;
    EXPECT_EQ(Line(c.key), c.text) << c.key;
    // Reading back must turn the unsigned patterns into negative numbers again. Base 7 was written
    // as decimal, hence the read in base 10; 99 would show that the key was not found.
    EXPECT_EQ(ini.GetInt("AVDEVICE", c.key, 99, c.base == 7 ? 10 : c.base), c.value) << c.key;
  }
  EXPECT_EQ(ini.WriteInt(nullptr, "k", 1, 10), 0);
  EXPECT_EQ(ini.WriteInt("AVDEVICE", nullptr, 1, 10), 0);
  // The rest of the file is as it was.
  EXPECT_EQ(Line("x"), "1");
  EXPECT_EQ(Line("hex"), "ff");
}

TEST_F(CIniTest, GetStringReadsLongValuesWholeAndDefaults) {
  mevo::CIni ini(path_.c_str());
  const std::string longValue(2000, 'v');
  // The leading CRLF ends "x=1", so the new key lands in [Other]. The object already exists at
  // this point, so it has to see changes made to the file after its construction.
  std::ofstream(path_, std::ios::binary | std::ios::app) << "\r\nlong=" << longValue << "\r\n";
  std::vector<char> buf(4096, 'x');
  EXPECT_EQ(ini.GetString("Other", "long", buf.data(), static_cast<int>(buf.size()), "d"), 2000);
  EXPECT_EQ(std::string(buf.data()), longValue);

  char small[8];
  // Eight bytes hold seven characters and the terminator; the result counts what was copied, not
  // the full 2000.
  EXPECT_EQ(ini.GetString("Other", "long", small, sizeof small, "d"), 7);
  EXPECT_STREQ(small, "vvvvvvv");
  // With no buffer to fill, the result is the length of the whole value.
  EXPECT_EQ(ini.GetString("Other", "long", nullptr, 4096, "d"), 2000);

  EXPECT_EQ(ini.GetString("Other", "missing", small, sizeof small, "dflt"), 4);
  EXPECT_STREQ(small, "dflt");
  EXPECT_EQ(ini.GetString(nullptr, "x", small, sizeof small, "dflt"), 4);
  EXPECT_STREQ(small, "dflt");
  EXPECT_EQ(ini.GetString("Other", nullptr, small, sizeof small, nullptr), 0);
  EXPECT_STREQ(small, "");
}

TEST_F(CIniTest, SectionsAreFoundIgnoringCase) {
  mevo::CIni ini(path_.c_str());
  EXPECT_TRUE(ini.IsSectionPresent("avdevice"));
  EXPECT_TRUE(ini.IsSectionPresent("OTHER"));
  EXPECT_FALSE(ini.IsSectionPresent("AVDEV"));
  EXPECT_FALSE(ini.IsSectionPresent(nullptr));
  // The path string is a temporary that dies with this statement, so CIni has to keep its own copy
  // for the calls below.
  mevo::CIni missing((dir_ / "none.ini").string().c_str());
  EXPECT_FALSE(missing.IsSectionPresent("AVDEVICE"));
  // Looking up a section must not create the file; the first write below does.
  EXPECT_FALSE(fs::exists(dir_ / "none.ini"));
  // Many sections: the name list outgrows the first buffer.
  for (int i = 0; i < 80; ++i) {
    const std::string name = "SectionNumber" + std::to_string(i);
    ASSERT_NE(missing.WriteInt(name.c_str(), "k", i, 10), 0);
  }
  // The last name is the one a truncated list would lose.
  EXPECT_TRUE(missing.IsSectionPresent("sectionnumber79"));
}

TEST_F(CIniTest, PathIsCopiedClearedAndAlwaysTerminated) {
  mevo::CIni ini("abcdef");
  char buf[16];
  EXPECT_EQ(ini.GetPath(buf, sizeof buf), 6);
  EXPECT_STREQ(buf, "abcdef");
  char four[5] = {'x', 'x', 'x', 'x', 'x'};
  EXPECT_EQ(ini.GetPath(four, 4), 3);
  // Comparing all five bytes shows the terminator at index 3 and the byte past the stated size
  // untouched.
  EXPECT_EQ(std::string(four, 5), std::string("abc\0x", 5));
  ini.SetPath(nullptr);
  EXPECT_EQ(ini.GetPath(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  mevo::CIni none;
  EXPECT_EQ(none.GetPath(buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(none.GetPath(nullptr, 4), 0);
}

TEST_F(CIniTest, NoPathIsTheStoresWinIni) {
  plat::SetRegistryRoot((dir_ / "store").string());
  mevo::CIni ini;
  EXPECT_EQ(ini.GetInt("AVDEVICE", "DefaultMicDev", -1, 10), -1);
  EXPECT_NE(ini.WriteInt("AVDEVICE", "DefaultMicDev", 2, 10), 0);
  EXPECT_TRUE(fs::exists(dir_ / "store" / "win.ini"));
  mevo::CIni empty("");
  // A second object finds the value the first one wrote, so both use the same file, and the lookup
  // ignores case.
  EXPECT_EQ(empty.GetInt("avdevice", "defaultmicdev", -1, 10), 2);
}

}  // namespace
