#include "platform/sys/Path.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

namespace {

namespace fs = std::filesystem;

// "盶" is B1 5C in GBK: its second byte is the backslash's.
const std::string kTrail5C = "盶";
const std::string kTrail5CUtf8 = "\xE7\x9B\xB6";

class PathTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string templ = (fs::temp_directory_path() / "platsys-path-XXXXXX").string();
    ASSERT_NE(::mkdtemp(templ.data()), nullptr);
    root_ = templ;
    plat::SetProgramFolder(root_ + "/");
  }
  void TearDown() override {
    plat::SetProgramFolder("");
    fs::remove_all(root_);
  }
  void Touch(const std::string& rel) {
    fs::create_directories(fs::path(root_ + "/" + rel).parent_path());
    std::ofstream(root_ + "/" + rel) << "x";
  }
  std::string Map(std::string_view winPath) {
    std::string out = "junk";
    EXPECT_TRUE(plat::NativePath(winPath, out)) << winPath;
    return out;
  }
  std::string root_;
};

TEST_F(PathTest, ProgramFolderIsTheOverrideOrTheExecutablesFolder) {
  EXPECT_EQ(plat::ProgramFolder(), root_);  // trailing '/' dropped
  plat::SetProgramFolder("");
  std::string folder = plat::ProgramFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::exists(folder + "/" + fs::read_symlink("/proc/self/exe").filename().string()));
}

TEST_F(PathTest, MapsWindowsStylePathsUnderTheProgramFolder) {
  struct Case {
    std::string in;
    std::string out;
  } cases[] = {
      {"\\config\\sys.cfg", "/config/sys.cfg"},
      {"plugins\\im", "/plugins/im"},
      {"\\config\\", "/config/"},
      {"Dat\\.\\list.dat", "/Dat/list.dat"},
      {"Dat\\\\list.dat", "/Dat/list.dat"},
      {"a/b\\c", "/a/b/c"},
      {"\\", "/"},
  };
  for (const Case& c : cases) EXPECT_EQ(Map(c.in), root_ + c.out) << c.in;
}

TEST_F(PathTest, AbsolutePathsKeepTheirRoot) {
  EXPECT_EQ(Map(plat::ProgramFolder() + "\\config\\sys.cfg"), root_ + "/config/sys.cfg");
  EXPECT_EQ(Map(plat::ProgramFolder()), root_);
  EXPECT_EQ(Map("/nonexistent-platsys\\sub\\f.txt"), "/nonexistent-platsys/sub/f.txt");
}

TEST_F(PathTest, TrailByte5CIsNotASeparator) {
  ASSERT_EQ(kTrail5C, std::string("\xB1\x5C"));
  // Inside a component, before a separator, and ending the path.
  EXPECT_EQ(Map("face\\" + kTrail5C + "\\x.bmp"), root_ + "/face/" + kTrail5CUtf8 + "/x.bmp");
  EXPECT_EQ(Map("face\\a" + kTrail5C + "b.bmp"), root_ + "/face/a" + kTrail5CUtf8 + "b.bmp");
  EXPECT_EQ(Map("face\\" + kTrail5C), root_ + "/face/" + kTrail5CUtf8);
  // An existing folder with that name is found through the mapping.
  fs::create_directories(root_ + "/face/" + kTrail5CUtf8);
  std::string dir;
  ASSERT_TRUE(plat::NativePath("face\\" + kTrail5C + "\\", dir));
  EXPECT_TRUE(fs::is_directory(dir));
}

TEST_F(PathTest, ExistingComponentsAreFoundWhateverTheirCase) {
  Touch("face/Gift/gift.xml");
  EXPECT_EQ(Map("face\\gift\\gift.xml"), root_ + "/face/Gift/gift.xml");
  EXPECT_EQ(Map("\\FACE\\GIFT\\GIFT.XML"), root_ + "/face/Gift/gift.xml");
  // Below the first missing component, names stay as written.
  EXPECT_EQ(Map("FACE\\gift\\New\\Sub.Txt"), root_ + "/face/Gift/New/Sub.Txt");
}

TEST_F(PathTest, ExactSpellingWinsOverOtherCases) {
  Touch("dup/ABC");
  Touch("dup/abc");
  EXPECT_EQ(Map("dup\\abc"), root_ + "/dup/abc");
  EXPECT_EQ(Map("dup\\ABC"), root_ + "/dup/ABC");
  EXPECT_EQ(Map("dup\\Abc"), root_ + "/dup/ABC");  // the smallest, so it is stable
}

TEST_F(PathTest, RefusesBadPaths) {
  const std::string cases[] = {
      "",
      "..\\x",
      "a\\..\\b",
      "\\config\\..",
      "a/../b",
      plat::ProgramFolder() + "\\..\\x",
      "\xB1",            // lead byte without its trail
      "a\\\x80\\b",      // not GBK
      "a\\\xFF",         // not GBK
      "C:\\Windows\\x",  // drives do not exist here
      "\\\\server\\share",
      std::string("a\\b\0c", 5),
  };
  for (const std::string& in : cases) {
    std::string out = "junk";
    EXPECT_FALSE(plat::NativePath(in, out)) << in;
    EXPECT_TRUE(out.empty()) << in;
  }
}

TEST_F(PathTest, NativeToWinGivesBackTheSystemsText) {
  std::string win;
  ASSERT_TRUE(plat::NativeToWin(root_ + "/face/" + kTrail5CUtf8 + "/x.bmp", win));
  std::string expected = root_ + "/face/" + kTrail5C + "/x.bmp";
  for (size_t i = 0; i < expected.size(); ++i)
    if (expected[i] == '/') expected[i] = '\\';
  EXPECT_EQ(win, expected);

  EXPECT_FALSE(plat::NativeToWin("", win));
  EXPECT_TRUE(win.empty());
  EXPECT_FALSE(plat::NativeToWin("/a/\xC3", win));  // truncated UTF-8
  EXPECT_TRUE(win.empty());
}

TEST_F(PathTest, CreateDirectoriesMakesTheWholeTree) {
  ASSERT_TRUE(plat::CreateDirectories("\\config\\a\\" + kTrail5C + "\\"));
  EXPECT_TRUE(fs::is_directory(root_ + "/config/a/" + kTrail5CUtf8));
  struct stat st;
  ASSERT_EQ(::stat((root_ + "/config").c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_TRUE(plat::CreateDirectories("\\CONFIG\\A"));  // existing, any case
  EXPECT_FALSE(fs::exists(root_ + "/CONFIG"));

  Touch("file.txt");
  EXPECT_FALSE(plat::CreateDirectories("file.txt\\sub"));
  EXPECT_FALSE(plat::CreateDirectories("file.txt"));
  EXPECT_FALSE(plat::CreateDirectories("a\\..\\b"));
  EXPECT_FALSE(plat::CreateDirectories("\xB1"));
  EXPECT_FALSE(plat::CreateNativeDirectories(""));
}

}  // namespace

namespace {

// The data root: written files live under it, given files are found there
// first and then in the program folder.
class DataRootTest : public PathTest {
 protected:
  void SetUp() override {
    PathTest::SetUp();
    data_ = root_ + "/data-root";
    fs::create_directories(data_);
    plat::SetDataRoot(data_);
  }
  void TearDown() override {
    plat::SetDataRoot("");
    ::unsetenv("TALVO_DATA_ROOT");
    PathTest::TearDown();
  }
  std::string data_;
};

TEST_F(DataRootTest, WrittenPathsGoUnderTheRootGivenFilesAreFoundInEitherPlace) {
  Touch("Vernizos/im.smf");   // given with the program
  Touch("config/given.cfg");  // given, not yet written under the root
  fs::create_directories(data_ + "/config");
  std::ofstream(data_ + "/config/sys.cfg") << "x";
  std::ofstream(root_ + "/config/sys.cfg") << "y";  // the written copy wins
  struct Case {
    const char* in;
    std::string out;
  } cases[] = {
      {"\\Vernizos\\im.smf", root_ + "/Vernizos/im.smf"},
      {"\\config\\given.cfg", root_ + "/config/given.cfg"},
      {"\\config\\sys.cfg", data_ + "/config/sys.cfg"},
      {"\\config\\talvo.cfg", data_ + "/config/talvo.cfg"},  // new file: under the root
      {"\\10001\\", data_ + "/10001/"},                      // folders always under the root
      {"\\Vernizos\\", data_ + "/Vernizos/"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.out, Map(c.in)) << c.in;
  // Absolute paths under either folder stay where they point.
  EXPECT_EQ(data_ + "/x/y", Map(data_ + "\\x\\y"));
  EXPECT_EQ(root_ + "/Vernizos/im.smf", Map(root_ + "\\Vernizos\\im.smf"));
  EXPECT_TRUE(plat::CreateDirectories("\\config\\"));
  EXPECT_TRUE(fs::is_directory(data_ + "/config"));
}

// Code names given files as "ROOTDIR + file" with the data root as ROOTDIR:
// such a path finds the file given in the program folder, while writers keep
// to the data root.
TEST_F(DataRootTest, GivenFilesNamedUnderTheDataRootAreReadFromTheProgramFolder) {
  Touch("face/Notify.gif");  // given only
  Touch("Stage.bmp");        // given, and written under the root too
  std::ofstream(data_ + "/Stage.bmp") << "y";
  struct Case {
    std::string in;
    std::string read, write;
  } cases[] = {
      {data_ + "\\face\\Notify.gif", root_ + "/face/Notify.gif", data_ + "/face/Notify.gif"},
      {data_ + "/FACE/notify.GIF", root_ + "/face/Notify.gif", data_ + "/FACE/notify.GIF"},
      {data_ + "\\Stage.bmp", data_ + "/Stage.bmp", data_ + "/Stage.bmp"},
      {data_ + "\\face\\", data_ + "/face/", data_ + "/face/"},  // a folder: never the program's
      {data_ + "\\face\\Absent.gif", data_ + "/face/Absent.gif", data_ + "/face/Absent.gif"},
      {"\\face\\Notify.gif", root_ + "/face/Notify.gif", data_ + "/face/Notify.gif"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.read, Map(c.in)) << c.in;
    std::string out = "junk";
    EXPECT_TRUE(plat::NativeWritePath(c.in, out)) << c.in;
    EXPECT_EQ(c.write, out) << c.in;
  }
  std::string out = "junk";
  EXPECT_FALSE(plat::NativeWritePath(data_ + "\\..\\x", out));
  EXPECT_TRUE(out.empty());
}

TEST_F(DataRootTest, TheEnvironmentNamesTheRootOtherwiseTheProgramFolder) {
  plat::SetDataRoot("");
  EXPECT_EQ(root_, plat::DataRoot());
  ::setenv("TALVO_DATA_ROOT", (data_ + "/").c_str(), 1);
  EXPECT_EQ(data_, plat::DataRoot());
  EXPECT_EQ(data_ + "/config/x.cfg", Map("\\config\\x.cfg"));
}

}  // namespace
