/*
 * Checks recursive folder deletion and pattern deletion against real files. Each test builds a
 * tree in a fresh temporary folder, beside an "outside" subtree that the tree reaches through
 * symbolic links. It then runs one of the two delete functions and looks at what is gone and what
 * is left. Where links take part, the outside subtree must survive untouched.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "client/core/DirectoryDelete.h"

namespace fs = std::filesystem;

namespace {

class DirectoryDeleteTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string tmpl = (fs::temp_directory_path() / "dirdelete-XXXXXX").string();
    // mkdtemp replaces the X's in place, so it needs a writable string, and dir_ is set from the
    // changed text afterwards.
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // Something outside the folders under test, reachable through links.
    Touch(dir_ / "outside" / "x.log");
    Touch(dir_ / "outside" / "inner" / "y.log");
  }
  void TearDown() override {
    std::error_code ec;
    // Gives the owner full rights on the top folder again so that it can be emptied. The
    // error_code overloads keep a failure here from throwing out of the teardown.
    fs::permissions(dir_, fs::perms::owner_all, fs::perm_options::add, ec);
    fs::remove_all(dir_, ec);
  }
  static void Touch(const fs::path& p) {
    fs::create_directories(p.parent_path());
    std::ofstream(p) << "x";
  }
  void ExpectOutsideIntact() {
    EXPECT_TRUE(fs::exists(dir_ / "outside" / "x.log"));
    EXPECT_TRUE(fs::exists(dir_ / "outside" / "inner" / "y.log"));
  }
  fs::path dir_;
};

TEST_F(DirectoryDeleteTest, TreeGoesWithReadOnlyFilesButLinksAreNotFollowed) {
  const fs::path tree = dir_ / "debuglog";
  Touch(tree / "a.txt");
  Touch(tree / "sub" / "deeper" / "b.txt");
  Touch(tree / "ro.txt");
  ::chmod((tree / "ro.txt").c_str(), 0444);
  fs::create_directory_symlink(dir_ / "outside", tree / "sub" / "link");
  fs::create_symlink(dir_ / "outside" / "x.log", tree / "filelink");

  // The trailing slash is part of the case: a folder path is accepted with it here and without it
  // below.
  DeleteDirectoryTree(tree.string() + "/");
  // symlink_status does not follow links, so a link left at this path would still count as
  // existing. A plain exists(path) would miss a dangling one.
  EXPECT_FALSE(fs::exists(fs::symlink_status(tree)));
  ExpectOutsideIntact();

  // A link given as the folder is removed as a link.
  fs::create_directory_symlink(dir_ / "outside", dir_ / "alias");
  DeleteDirectoryTree((dir_ / "alias").string());
  EXPECT_FALSE(fs::exists(fs::symlink_status(dir_ / "alias")));
  ExpectOutsideIntact();

  DeleteDirectoryTree((dir_ / "missing").string());  // nothing to do
}

TEST_F(DirectoryDeleteTest, PatternDeleteStaysInsideItsFolder) {
  const fs::path f = dir_ / "logs";
  Touch(f / "a.log");
  Touch(f / "B.LOG");
  Touch(f / "keep.txt");
  // Ends in "log" but has no dot, so the pattern "*.log" must not take it.
  Touch(f / "catalog");
  // A folder whose own name matches is deleted together with its contents, although inner.txt
  // itself does not match.
  Touch(f / "sub.log" / "inner.txt");
  Touch(f / "deep" / "c.log");  // below the folder: stays
  ::chmod((f / "a.log").c_str(), 0444);
  fs::create_directory_symlink(dir_ / "outside", f / "link.log");

  // Every name that fits "*.log" contains a dot, so the name part "." narrows nothing.
  DeleteFilesByPattern(f.string(), ".log", ".");
  EXPECT_TRUE(fs::exists(f));
  for (const char* gone : {"a.log", "B.LOG", "sub.log", "link.log"}) {
    EXPECT_FALSE(fs::exists(fs::symlink_status(f / gone))) << gone;
  }
  for (const char* kept : {"keep.txt", "catalog", "deep/c.log"}) EXPECT_TRUE(fs::exists(f / kept)) << kept;
  ExpectOutsideIntact();
}

TEST_F(DirectoryDeleteTest, ExtensionAndNamePartSelectTheEntries) {
  const struct {
    const char* extension;
    const char* namePart;
    const char* deleted;  // which of the names below go, as a string of 0/1
  } cases[] = {
      // names:        a.log  catalog  x.LOG  a.txt  log
      {".log", "", "10100"},
      {"log", "", "10100"},  // "*." + "log": the same pattern, "catalog" has no dot
      {"*", "a", "11010"},   // "*.*": every name, then those containing "a"
      {".log", "x", "00100"},
      {".log", "X", "00000"},  // the name part is matched with its case
      {"txt", ".", "00010"},
  };
  const char* names[] = {"a.log", "catalog", "x.LOG", "a.txt", "log"};
  for (const auto& c : cases) {
    const fs::path f = dir_ / "p";
    // Each case deletes some of the files, so the folder is built anew to keep the cases
    // independent.
    fs::remove_all(f);
    for (const char* n : names) Touch(f / n);
    DeleteFilesByPattern(f.string(), c.extension, c.namePart);
    for (int i = 0; i < 5; ++i) {
      // Position i of the 0/1 string belongs to names[i]. For "*" with "a", "11010" means a.log,
      // catalog and a.txt go, while x.LOG and log stay.
      EXPECT_EQ(!fs::exists(f / names[i]), c.deleted[i] == '1') << c.extension << " " << c.namePart << " " << names[i];
    }
  }
}

}  // namespace
