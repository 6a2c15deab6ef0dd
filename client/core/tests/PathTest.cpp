/*
 * Checks how CPath takes registry key paths apart and compares text. One table of good paths goes
 * through SplitKeyPath, GetRootKey and CountElements, so the three must agree on the same input. A
 * second test feeds paths that must be refused and checks that a refusal leaves the caller's sub
 * key as it was. The last one pins down when case matters.
 */
#include <gtest/gtest.h>

#include <string>

#include "client/core/Path.h"

namespace {

TEST(CPathTest, SplitsKeyPaths) {
  const struct {
    const char* path;
    HKEY root;
    const char* subKey;
    // Counts the root too: HKCC\a has 2 elements and a bare HKLM has 1.
    int elements;
  } cases[] = {
      {"HKEY_CLASSES_ROOT\\qourl\\Shell\\Open\\Command", HKEY_CLASSES_ROOT, "qourl\\Shell\\Open\\Command", 5},
      {"\\\\hkcu\\Software\\QOMR\\Xolvane\\\\", HKEY_CURRENT_USER, "Software\\QOMR\\Xolvane", 4},
      {"HKLM", HKEY_LOCAL_MACHINE, "", 1},
      {"hkey_users\\", HKEY_USERS, "", 1},
      {"HKCC\\a", HKEY_CURRENT_CONFIG, "a", 2},
      {"HKDD\\a", HKEY_DYN_DATA, "a", 2},
      {"HKPD\\a", HKEY_PERFORMANCE_DATA, "a", 2},
      // 0x81 0x5C is one double-byte character, not a separator.
      {"HKLM\\a\x81\x5C", HKEY_LOCAL_MACHINE, "a\x81\x5C", 2},
  };
  CPath p;
  for (const auto& c : cases) {
    HKEY root = nullptr;
    // Filled beforehand so that a bare root has to write an empty sub key rather than skip the
    // output.
    std::string sub = "old";
    ASSERT_TRUE(p.SplitKeyPath(c.path, &root, &sub)) << c.path;
    EXPECT_EQ(root, c.root) << c.path;
    EXPECT_EQ(sub, c.subKey) << c.path;
    EXPECT_EQ(p.GetRootKey(c.path), c.root) << c.path;
    EXPECT_EQ(p.CountElements(c.path), c.elements) << c.path;
  }
}

TEST(CPathTest, RefusesUnknownRootsAndEmptyPaths) {
  CPath p;
  for (const char* path : {"HKXX\\Software", "", "\\\\", "HKEY_LOCAL_MACHINEX\\a", "Software\\HKLM"}) {
    HKEY root = HKEY_LOCAL_MACHINE;
    std::string sub = "old";
    EXPECT_FALSE(p.SplitKeyPath(path, &root, &sub)) << path;
    EXPECT_EQ(sub, "old");
    EXPECT_EQ(p.GetRootKey(path), nullptr) << path;
  }
  // Separators alone form no element.
  EXPECT_EQ(p.CountElements("\\\\"), 0);
  std::string first = "old";
  EXPECT_FALSE(p.GetFirstElement("\\", &first));
  EXPECT_TRUE(p.GetFirstElement("\\Software\\Talvo", &first));
  EXPECT_EQ(first, "Software");
}

TEST(CPathTest, ComparesWithOrWithoutCase) {
  CPath p;
  EXPECT_TRUE(p.CompareText("HKLM", "hklm", true));
  EXPECT_FALSE(p.CompareText("HKLM", "hklm", false));
  EXPECT_TRUE(p.CompareText("HKLM", "HKLM", false));
  // The trail byte of a double-byte character is never folded.
  EXPECT_FALSE(p.CompareText("\x81\x41", "\x81\x61", true));
  // A matching prefix is not enough; the lengths must agree.
  EXPECT_FALSE(p.CompareText("HKLM", "HKLMX", true));
}

}  // namespace
