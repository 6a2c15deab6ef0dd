/*
 * Checks reading and writing of INI files through the private profile calls, byte for byte. Most
 * tests put a known text into a file of their own folder, make one call and compare the returned
 * buffer or the whole file. Others cover where a file is looked for and written: the program
 * folder, the data root, or win.ini in the registry folder when no file is named. The folder
 * settings are process-wide, so whatever a test sets has to be reset before the next one. The last
 * tests cover threads writing together, a second process sharing the store, and the name
 * comparison itself.
 */
#include <gtest/gtest.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"
#include "testing/common/WaitFor.h"

extern char** environ;

namespace fs = std::filesystem;

namespace {

// A file that cannot be opened gives the same empty text as an empty one, so tests that care
// whether it exists ask fs::exists.
std::string Slurp(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// Replaces the whole content; the parent folder must already exist.
void Put(const fs::path& p, const std::string& bytes) {
  std::ofstream out(p, std::ios::binary | std::ios::trunc);
  out << bytes;
}

class PrivateProfileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("plat_profile_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // Clears what an earlier run with the same process id may have left.
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    file_ = (dir_ / "test.ini").string();
  }
  void TearDown() override {
    plat::SetRegistryRoot("");
    fs::remove_all(dir_);
  }

  // The result is built from the returned length, so a wrong count shows up as a wrong string.
  // Values over 511 bytes would come back cut.
  std::string Read(const char* section, const char* key, const char* def = "dflt") {
    char buf[512];
    const DWORD n = GetPrivateProfileStringA(section, key, def, buf, sizeof buf, file_.c_str());
    return std::string(buf, n);
  }

  fs::path dir_;
  std::string file_;
};

// Comments, blank lines, quotes, blanks round names and values, mixed case,
// CRLF line ends and no line end after the last line.
const std::string kHandWritten =
    "; settings written by hand\r\n"
    "\r\n"
    "[General]\r\n"
    "Name = \"Quoted Value\"  \r\n"
    "  count=42\r\n"
    "\r\n"
    "; the devices follow\r\n"
    "[AVDEVICE]\r\n"
    "DefaultMicDev= 2 \r\n"
    "empty=\r\n"
    "a line without an equals sign\r\n"
    "[Other]\r\n"
    "Key='single'\r\n"
    "mixed=\"open\r\n"
    "[\x81\x41]\r\n"
    "gbk=upper trail\r\n"
    "last=end";

// Blanks round a value go first, then one matching pair of quotes: the blanks after "Quoted Value"
// must be gone before its closing quote is seen as the end. A comment or a line without '=' is
// never a key, even when asked for by its full text.
TEST_F(PrivateProfileTest, ReadsHandWrittenValues) {
  Put(file_, kHandWritten);
  struct Case {
    const char* section;
    const char* key;
    const char* expected;
  } cases[] = {
      {"General", "Name", "Quoted Value"},
      {"general", "NAME", "Quoted Value"},
      {"GENERAL", "count", "42"},
      {"avdevice", "defaultmicdev", "2"},
      {"AVDEVICE", "empty", ""},
      {"Other", "key", "single"},
      {"Other", "mixed", "\"open"},  // quotes only come off in pairs
      {"\x81\x41", "gbk", "upper trail"},
      {"\x81\x61", "gbk", "dflt"},  // a trail byte is not a letter to fold
      {"\x81\x41", "last", "end"},
      {"General", "missing", "dflt"},
      {"Missing", "Name", "dflt"},
      {"General", "count ", "42"},      // names asked for are trimmed like the file's
      {" General ", "Name", "Quoted Value"},
      {"AVDEVICE", "a line without an equals sign", "dflt"},
      {"General", "; settings written by hand", "dflt"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Read(c.section, c.key), c.expected) << c.section << "/" << c.key;
  }
}

// Only the blanks at the end of a default go; the two leading ones stay.
TEST_F(PrivateProfileTest, DefaultLosesTrailingBlanksAndNullDefaultIsEmpty) {
  Put(file_, kHandWritten);
  EXPECT_EQ(Read("General", "missing", "  spaced  "), "  spaced");
  EXPECT_EQ(Read("General", "missing", nullptr), "");
}

TEST_F(PrivateProfileTest, ListsSectionsAndKeysAsDoubleNulLists) {
  Put(file_, kHandWritten);
  char buf[256];
  DWORD n = GetPrivateProfileStringA(nullptr, "ignored", "d", buf, sizeof buf, file_.c_str());
  // The returned count leaves out the final NUL of the list: 8 + 9 + 6 + 3 = 26 bytes for four
  // names with their NULs, and the 27th ends the list.
  EXPECT_EQ(std::string(buf, n + 1), std::string("General\0AVDEVICE\0Other\0\x81\x41\0", 27));
  EXPECT_EQ(buf[n], '\0');
  n = GetPrivateProfileSectionNamesA(buf, sizeof buf, file_.c_str());
  EXPECT_EQ(std::string(buf, n + 1), std::string("General\0AVDEVICE\0Other\0\x81\x41\0", 27));

  n = GetPrivateProfileStringA("avdevice", nullptr, "d", buf, sizeof buf, file_.c_str());
  // The line without '=' is not listed, which leaves 14 + 6 = 20 bytes and the closing NUL.
  EXPECT_EQ(std::string(buf, n + 1), std::string("DefaultMicDev\0empty\0\0", 21));

  n = GetPrivateProfileStringA("Missing", nullptr, "d", buf, sizeof buf, file_.c_str());
  // The default "d" is not used for a list: a missing section gives an empty one, ended by two
  // NULs.
  EXPECT_EQ(n, 0u);
  EXPECT_EQ(buf[0], '\0');
  EXPECT_EQ(buf[1], '\0');
}

TEST_F(PrivateProfileTest, CutsWhatDoesNotFit) {
  Put(file_, kHandWritten);
  char buf[16];
  // The filler makes sure that any NUL found afterwards was written by the call.
  std::memset(buf, 'x', sizeof buf);
  // A cut string returns size - 1: three characters and the NUL fill the 4 bytes.
  EXPECT_EQ(GetPrivateProfileStringA("General", "Name", "", buf, 4, file_.c_str()), 3u);
  EXPECT_EQ(std::string(buf, 4), std::string("Quo\0", 4));
  // Exactly fitting is not cut.
  EXPECT_EQ(GetPrivateProfileStringA("General", "count", "", buf, 3, file_.c_str()), 2u);
  EXPECT_STREQ(buf, "42");

  std::memset(buf, 'x', sizeof buf);
  // A cut list returns size - 2, as it needs two NULs to end: 10 bytes of names in a buffer of 12,
  // the second name cut to "AV".
  EXPECT_EQ(GetPrivateProfileSectionNamesA(buf, 12, file_.c_str()), 10u);
  EXPECT_EQ(std::string(buf, 12), std::string("General\0AV\0\0", 12));

  EXPECT_EQ(GetPrivateProfileStringA("General", "Name", "", nullptr, 10, file_.c_str()), 0u);
  buf[0] = 'x';
  EXPECT_EQ(GetPrivateProfileStringA("General", "Name", "", buf, 0, file_.c_str()), 0u);
  EXPECT_EQ(buf[0], 'x');
}

// A replaced line keeps the file's spelling of the key but loses the blanks round the old value. A
// new key goes after count=42, ahead of the blank line and comment that lead to the next section.
// If the last line has no line end, it gets one before anything is appended. Deleting a section
// takes its header and all lines up to the next header, but not the comment above it. Deleting a
// missing key succeeds and changes no byte.
TEST_F(PrivateProfileTest, WritesKeepEveryOtherLine) {
  struct Case {
    const char* name;
    const char* section;
    const char* key;
    const char* value;
    std::string expected;
  } cases[] = {
      {"replace", "avdevice", "DEFAULTMICDEV", "7",
       "; settings written by hand\r\n\r\n[General]\r\nName = \"Quoted Value\"  \r\n  count=42\r\n\r\n"
       "; the devices follow\r\n[AVDEVICE]\r\nDefaultMicDev=7\r\nempty=\r\na line without an equals sign\r\n"
       "[Other]\r\nKey='single'\r\nmixed=\"open\r\n[\x81\x41]\r\ngbk=upper trail\r\nlast=end"},
      {"add key", "General", "New", "v",
       "; settings written by hand\r\n\r\n[General]\r\nName = \"Quoted Value\"  \r\n  count=42\r\nNew=v\r\n\r\n"
       "; the devices follow\r\n[AVDEVICE]\r\nDefaultMicDev= 2 \r\nempty=\r\na line without an equals sign\r\n"
       "[Other]\r\nKey='single'\r\nmixed=\"open\r\n[\x81\x41]\r\ngbk=upper trail\r\nlast=end"},
      {"add key to last section", "\x81\x41", "z", "1",
       "; settings written by hand\r\n\r\n[General]\r\nName = \"Quoted Value\"  \r\n  count=42\r\n\r\n"
       "; the devices follow\r\n[AVDEVICE]\r\nDefaultMicDev= 2 \r\nempty=\r\na line without an equals sign\r\n"
       "[Other]\r\nKey='single'\r\nmixed=\"open\r\n[\x81\x41]\r\ngbk=upper trail\r\nlast=end\r\nz=1\r\n"},
      {"add section", "Fresh", "k", "v v",
       "; settings written by hand\r\n\r\n[General]\r\nName = \"Quoted Value\"  \r\n  count=42\r\n\r\n"
       "; the devices follow\r\n[AVDEVICE]\r\nDefaultMicDev= 2 \r\nempty=\r\na line without an equals sign\r\n"
       "[Other]\r\nKey='single'\r\nmixed=\"open\r\n[\x81\x41]\r\ngbk=upper trail\r\nlast=end\r\n[Fresh]\r\nk=v v\r\n"},
      {"delete key", "OTHER", "key", nullptr,
       "; settings written by hand\r\n\r\n[General]\r\nName = \"Quoted Value\"  \r\n  count=42\r\n\r\n"
       "; the devices follow\r\n[AVDEVICE]\r\nDefaultMicDev= 2 \r\nempty=\r\na line without an equals sign\r\n"
       "[Other]\r\nmixed=\"open\r\n[\x81\x41]\r\ngbk=upper trail\r\nlast=end"},
      {"delete section", "avdevice", nullptr, nullptr,
       "; settings written by hand\r\n\r\n[General]\r\nName = \"Quoted Value\"  \r\n  count=42\r\n\r\n"
       "; the devices follow\r\n"
       "[Other]\r\nKey='single'\r\nmixed=\"open\r\n[\x81\x41]\r\ngbk=upper trail\r\nlast=end"},
      {"delete missing key", "Other", "nothing", nullptr, kHandWritten},
  };
  for (const Case& c : cases) {
    // Each case starts from the same text, so the cases do not depend on their order.
    Put(file_, kHandWritten);
    EXPECT_TRUE(WritePrivateProfileStringA(c.section, c.key, c.value, file_.c_str())) << c.name;
    EXPECT_EQ(Slurp(file_), c.expected) << c.name;
  }
}

TEST_F(PrivateProfileTest, WrittenValuesReadBack) {
  Put(file_, kHandWritten);
  // Blanks are lost unless the value carries its own quotes: reading takes off the pair and leaves
  // the blanks inside it.
  ASSERT_TRUE(WritePrivateProfileStringA("Other", "Key", "  padded  ", file_.c_str()));
  EXPECT_EQ(Read("Other", "Key"), "padded");
  ASSERT_TRUE(WritePrivateProfileStringA("Other", "Key", "\"kept  \"", file_.c_str()));
  EXPECT_EQ(Read("Other", "Key"), "kept  ");
}

TEST_F(PrivateProfileTest, FileAppearsWithTheFirstWrite) {
  const fs::path p = dir_ / "sub" / "new.ini";
  const std::string name = p.string();
  fs::create_directories(p.parent_path());
  char buf[32];
  EXPECT_EQ(GetPrivateProfileStringA("S", "k", "none", buf, sizeof buf, name.c_str()), 4u);
  EXPECT_FALSE(fs::exists(p));
  // Removing from a file that does not exist succeeds and creates nothing.
  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", nullptr, name.c_str()));
  EXPECT_TRUE(WritePrivateProfileStringA("S", nullptr, nullptr, name.c_str()));
  EXPECT_FALSE(fs::exists(p));

  EXPECT_TRUE(WritePrivateProfileStringA("S", "k", "v", name.c_str()));
  ASSERT_TRUE(fs::exists(p));
  // A file made from nothing gets CRLF line ends.
  EXPECT_EQ(Slurp(p), "[S]\r\nk=v\r\n");
  // No temporary file is left beside it.
  EXPECT_EQ(std::distance(fs::directory_iterator(p.parent_path()), fs::directory_iterator()), 1);
}

// A profile given in the program folder and written through the data root:
// the written copy under the root keeps the given keys, the given file stays
// as it was.
TEST_F(PrivateProfileTest, WritingAGivenFileWritesACopyUnderTheDataRoot) {
  const fs::path program = dir_ / "program", data = dir_ / "data";
  fs::create_directories(program / "lobby");
  fs::create_directories(data);
  const std::string given = "[Web]\r\nSite=http://127.0.0.1/\r\nKeep=1\r\n";
  Put(program / "lobby" / "config.ini", given);
  plat::SetProgramFolder(program.string());
  plat::SetDataRoot(data.string());
  // A failed ASSERT returns from the test at once, and the fixture's TearDown does not reset these
  // two folders, so a destructor does.
  struct Restore {
    ~Restore() {
      plat::SetProgramFolder("");
      plat::SetDataRoot("");
    }
  } restore;
  // The same file named both ways: relative, and by its full path under the data root.
  for (const std::string& name : {std::string("lobby\\config.ini"), data.string() + "\\lobby\\config.ini"}) {
    // Without the copy from the previous pass, the read below has to find the given file.
    fs::remove_all(data / "lobby");
    char buf[64];
    ASSERT_EQ(GetPrivateProfileStringA("Web", "Keep", "", buf, sizeof buf, name.c_str()), 1u) << name;
    ASSERT_TRUE(WritePrivateProfileStringA("Web", "Site", "http://127.0.0.2/", name.c_str())) << name;
    EXPECT_EQ(Slurp(program / "lobby" / "config.ini"), given) << name;
    EXPECT_EQ(Slurp(data / "lobby" / "config.ini"), "[Web]\r\nSite=http://127.0.0.2/\r\nKeep=1\r\n") << name;
    GetPrivateProfileStringA("Web", "Site", "", buf, sizeof buf, name.c_str());
    EXPECT_STREQ(buf, "http://127.0.0.2/") << name;
    // Taking a given key away leaves it out of the copy, not of the given file.
    fs::remove_all(data / "lobby");
    ASSERT_TRUE(WritePrivateProfileStringA("Web", "Keep", nullptr, name.c_str())) << name;
    EXPECT_EQ(Slurp(program / "lobby" / "config.ini"), given) << name;
    // Once the copy exists it alone is read; if the two files were merged, the given Keep=1 would
    // show through again.
    EXPECT_EQ(GetPrivateProfileStringA("Web", "Keep", "", buf, sizeof buf, name.c_str()), 0u) << name;
  }
}

TEST_F(PrivateProfileTest, NullSectionWriteFails) {
  EXPECT_FALSE(WritePrivateProfileStringA(nullptr, "k", "v", file_.c_str()));
  EXPECT_FALSE(fs::exists(file_));
}

TEST_F(PrivateProfileTest, LineBreaksCannotAddLinesOfTheirOwn) {
  Put(file_, kHandWritten);
  // Written as it is, this value would start a second [AVDEVICE] section with a key of its own.
  EXPECT_FALSE(WritePrivateProfileStringA("Other", "Key", "x\r\n[AVDEVICE]\r\nDefaultMicDev=9", file_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("Other", "a\nb", "1", file_.c_str()));
  EXPECT_FALSE(WritePrivateProfileStringA("Ot\nher", "k", "1", file_.c_str()));
  EXPECT_EQ(Slurp(file_), kHandWritten);
}

TEST_F(PrivateProfileTest, BracketAsTrailByteStaysInTheSectionName) {
  // 0x5D (']') is the trail byte of the double-byte character 0x81 0x5D.
  Put(file_, "[a\x81\x5D]\r\nk=v\r\n");
  EXPECT_EQ(Read("a\x81\x5D", "k"), "v");
  // Searching byte by byte for ']' would end the name here, after the lead byte.
  EXPECT_EQ(Read("a\x81", "k"), "dflt");
}

// Added lines take over the line ends the file already uses, for a new key and a new section
// alike.
TEST_F(PrivateProfileTest, KeepsUnixLineEnds) {
  Put(file_, "[A]\nx=1\n");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "y", "2", file_.c_str()));
  ASSERT_TRUE(WritePrivateProfileStringA("B", "z", "3", file_.c_str()));
  EXPECT_EQ(Slurp(file_), "[A]\nx=1\ny=2\n[B]\nz=3\n");
}

TEST_F(PrivateProfileTest, NullFileNameIsWinIniInTheRegistryFolder) {
  // The test does not create this folder itself; after the write, win.ini must be in it.
  plat::SetRegistryRoot((dir_ / "store").string());
  ASSERT_TRUE(WritePrivateProfileStringA("AVDEVICE", "DefaultVideoDev", "1", nullptr));
  EXPECT_EQ(Slurp(dir_ / "store" / "win.ini"), "[AVDEVICE]\r\nDefaultVideoDev=1\r\n");
  char buf[16];
  EXPECT_EQ(GetPrivateProfileStringA("avdevice", "defaultvideodev", "", buf, sizeof buf, ""), 1u);
  EXPECT_STREQ(buf, "1");
}

// Each write has to read the file, change it and store it as one step. If two threads started from
// the same text, the later one would wipe out the other's key. The threads ignore the results of
// their writes, so the proof is that all 4 * 25 = 100 distinct keys read back.
TEST_F(PrivateProfileTest, ConcurrentWritersLoseNothing) {
  constexpr int kThreads = 4;
  constexpr int kKeys = 25;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([this, t] {
      for (int k = 0; k < kKeys; ++k) {
        const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
        WritePrivateProfileStringA("S", key.c_str(), key.c_str(), file_.c_str());
      }
    });
  }
  for (auto& th : threads) th.join();
  for (int t = 0; t < kThreads; ++t) {
    for (int k = 0; k < kKeys; ++k) {
      const std::string key = "k" + std::to_string(t) + "_" + std::to_string(k);
      EXPECT_EQ(Read("S", key.c_str()), key);
    }
  }
}

// Runs the helper with TALVO_REGISTRY_ROOT set; returns its exit code.
int RunHelper(const std::string& root, const std::vector<std::string>& args, std::string* out) {
  int fds[2];
  if (::pipe(fds) != 0) return -1;
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, fds[0]);
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) {
    // An inherited setting is left out, as with two entries of one name the child could pick up
    // the old one. 20 is the length of the name with its '='.
    if (std::strncmp(*e, "TALVO_REGISTRY_ROOT=", 20) != 0) env.emplace_back(*e);
  }
  env.push_back("TALVO_REGISTRY_ROOT=" + root);
  // Pointers are taken only when env is complete, since adding to it could move the strings.
  std::vector<char*> envp;
  for (auto& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string program = PLAT_PROFILE_HELPER;
  std::vector<std::string> copies = args;
  std::vector<char*> argv{program.data()};
  for (auto& a : copies) argv.push_back(a.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  const int rc = ::posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  ::close(fds[1]);
  if (rc != 0) {
    ::close(fds[0]);
    return -1;
  }
  int status = 0;
  const bool ended =
      testing_support::WaitFor([&] { return ::waitpid(pid, &status, WNOHANG) == pid; }, 10000);
  if (!ended) {
    ::kill(pid, SIGKILL);
    ::waitpid(pid, &status, 0);
  }
  char buf[256];
  ssize_t n;
  // `out` must not be null. It is cleared only here, so after a failed pipe or spawn it still
  // holds its earlier text.
  out->clear();
  while ((n = ::read(fds[0], buf, sizeof buf)) > 0) out->append(buf, static_cast<size_t>(n));
  ::close(fds[0]);
  return ended && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

TEST_F(PrivateProfileTest, ValueWrittenByOneProcessIsReadByAnother) {
  const std::string root = (dir_ / "shared-store").string();
  std::string out;
  // Reading a missing value ends with exit code 0 and "<missing>", and must not create win.ini.
  ASSERT_EQ(RunHelper(root, {"read", "AVDEVICE", "DefaultMicDev"}, &out), 0);
  EXPECT_EQ(out, "<missing>\n");
  EXPECT_FALSE(fs::exists(dir_ / "shared-store" / "win.ini"));
  ASSERT_EQ(RunHelper(root, {"write", "AVDEVICE", "DefaultMicDev", "3"}, &out), 0);
  ASSERT_EQ(RunHelper(root, {"read", "avdevice", "DEFAULTMICDEV"}, &out), 0);
  EXPECT_EQ(out, "3\n");
  // This process, pointed at the same store, reads it too.
  plat::SetRegistryRoot(root);
  char buf[8];
  GetPrivateProfileStringA("AVDEVICE", "DefaultMicDev", "", buf, sizeof buf, nullptr);
  EXPECT_STREQ(buf, "3");
}

// '[' and '{' differ by 0x20 just as 'A' and 'a' do, so folding by that bit alone would wrongly
// match them. In "\xB5\x41x" the 0x41 belongs to the double-byte character and must match exactly,
// while the x after it is a letter and folds.
TEST(GbkEqualNoCase, FoldsOnlyAsciiLetters) {
  EXPECT_TRUE(plat::GbkEqualNoCase("AvDevice", "avdevice"));
  EXPECT_FALSE(plat::GbkEqualNoCase("avdevice", "avdevic"));
  EXPECT_FALSE(plat::GbkEqualNoCase("[", "{"));  // 0x5B and 0x7B are not letters
  EXPECT_TRUE(plat::GbkEqualNoCase("\xB5\x41x", "\xB5\x41X"));
  EXPECT_FALSE(plat::GbkEqualNoCase("\xB5\x41", "\xB5\x61"));
}

}  // namespace
