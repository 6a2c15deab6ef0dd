/*
 * Checks reading, changing and writing of ini files, with paths relative to a scratch program
 * folder. Most tests put a file there byte by byte, read it into a CIniFile, query or change the
 * object and compare the rewritten file exactly. Sections and keys keep the order in which they
 * were added and are found without regard to ASCII case. Writing puts a section's comments before
 * its keys and a blank line after each section.
 */
#include <gtest/gtest.h>

#include "client/core/IniFile.h"
#include "client/core/tests/TextModeFileTestFolder.h"

namespace {

using IniFileTest = ScratchProgramFolder;

// Only names are folded: the value comes back as it stood in the file, without the line end.
TEST_F(IniFileTest, NamesIgnoreCaseValuesAreExact) {
  Put("t.ini", "[Audio]\r\nWaveIn=2\r\n");
  CIniFile ini("\\t.ini");
  ASSERT_TRUE(ini.ReadFile());
  EXPECT_EQ(ini.GetValue("audio", "wavein", "d"), "2");
  EXPECT_EQ(ini.KeyCount("AUDIO"), 1u);
  EXPECT_EQ(ini.KeyCount("Video"), 0u);
}

TEST_F(IniFileTest, LineKinds) {
  Put("t.ini",
      "[S]\r\n"
      "key = value\r\n"
      "a;b=c\r\n"        // first special is ";": a comment
      "x=y;z#w\r\n"      // first special is "=": the rest is the value
      "plain line\r\n"   // nothing special: passed over
      "bad]name[\r\n"    // "[" with no "]" after it: passed over
      "[T]x]\r\n"        // last "]" closes the name
      "k=v\r\n");
  CIniFile ini("\\t.ini");
  ASSERT_TRUE(ini.ReadFile());
  // Blanks around "=" belong to the name and the value, so "key" without its blank is a different,
  // unknown key.
  EXPECT_EQ(ini.GetValue("S", "key ", "d"), " value");
  EXPECT_EQ(ini.GetValue("S", "key", "d"), "d");
  EXPECT_EQ(ini.GetValue("S", "a", "d"), "d");
  EXPECT_EQ(ini.GetValue("S", "x", "d"), "y;z#w");
  EXPECT_EQ(ini.KeyCount("S"), 2u);
  EXPECT_EQ(ini.GetValue("T]x", "k", "d"), "v");
  ASSERT_TRUE(ini.WriteFile());
  // Rewriting loses what was not understood: the passed-over lines are gone, and of "a;b=c" only
  // the part from the semicolon on is left. The comment also moves ahead of the keys.
  EXPECT_EQ(Get("t.ini"),
            "[S]\r\n;b=c\r\nkey = value\r\nx=y;z#w\r\n\r\n"
            "[T]x]\r\nk=v\r\n\r\n");
}

TEST_F(IniFileTest, LineStartingWithTabFailsAndKeepsWhatWasRead) {
  Put("t.ini", "[A]\r\nk=1\r\n\tindented=2\r\n[B]\r\nm=3\r\n");
  CIniFile ini("\\t.ini");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ini.ReadFile());
  // 9 is the code of the tab. Reading stops at that line, so section B is never reached, but what
  // came before stays in the object.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failing on char 9\n");
  EXPECT_EQ(ini.GetValue("A", "k", "d"), "1");
  EXPECT_EQ(ini.FindSection("B"), -1);
}

TEST_F(IniFileTest, HighByteFirstFailsWithTheSignedValue) {
  Put("t.ini", "[A]\n\xD6\xD0=1\n");
  CIniFile ini("\\t.ini");
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ini.ReadFile());
  // The byte is reported as a signed char: 0xD6 is 214, and 214 - 256 = -42.
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failing on char -42\n");
  EXPECT_EQ(ini.FindSection("a"), 0);
}

TEST_F(IniFileTest, HashCommentsAreWrittenBackWithSemicolons) {
  Put("t.ini", "#first\r\n;second\r\n\r\n[S]\r\n#in section\r\nk=v\r\n");
  CIniFile ini("\\t.ini");
  ASSERT_TRUE(ini.ReadFile());
  ASSERT_TRUE(ini.WriteFile());
  // Comments ahead of the first section belong to the file and are set off by a blank line when
  // written. The blank line in the input is not what is kept.
  EXPECT_EQ(Get("t.ini"), ";first\r\n;second\r\n\r\n[S]\r\n;in section\r\nk=v\r\n\r\n");
}

TEST_F(IniFileTest, RepeatedHeaderAddsAnEmptySectionAndFeedsTheFirst) {
  Put("t.ini", "[S]\na=1\n[S]\n;note\nb=2\na=3\n[s]\n");
  CIniFile ini("\\t.ini");
  ASSERT_TRUE(ini.ReadFile());
  // Lookup by name stops at the first match, so the entries and the note after the second [S] land
  // in the first one. There a=3 replaces a=1 in its old place.
  EXPECT_EQ(ini.GetValue("S", "a", "d"), "3");
  ASSERT_TRUE(ini.WriteFile());
  // The repeated headers stay as empty sections of their own, [s] included, although no lookup by
  // name can reach them.
  EXPECT_EQ(Get("t.ini"), "[S]\r\n;note\r\na=3\r\nb=2\r\n\r\n[S]\r\n\r\n[s]\r\n\r\n");
}

TEST_F(IniFileTest, EntriesWithoutHeaderGoToTheEmptyName) {
  Put("t.ini", "a=1\nb=2\n");
  CIniFile ini("\\t.ini");
  ASSERT_TRUE(ini.ReadFile());
  EXPECT_EQ(ini.GetValue("", "B", "d"), "2");
  ASSERT_TRUE(ini.WriteFile());
  // The section with the empty name is written with a header "[]", which the input did not have.
  EXPECT_EQ(Get("t.ini"), "[]\r\na=1\r\nb=2\r\n\r\n");
}

TEST_F(IniFileTest, OnlyCommentsOrNothingReadsFalse) {
  // Reading succeeds only if at least one section or entry was found; a comment alone is not
  // enough.
  for (const char* content : {"", ";just a note\n", "no specials\n"}) {
    Put("t.ini", content);
    CIniFile ini("\\t.ini");
    EXPECT_FALSE(ini.ReadFile()) << content;
  }
  CIniFile missing("\\none.ini");
  EXPECT_FALSE(missing.ReadFile());
  EXPECT_EQ(missing.GetValue("a", "b", "dflt"), "dflt");
}

TEST_F(IniFileTest, ReadingAddsToWhatTheObjectHolds) {
  Put("t.ini", "[S]\nk=file\n");
  CIniFile ini("\\t.ini");
  ini.SetValue("S", "k", "memory", true);
  ini.SetValue("S", "other", "1", true);
  // The header in the file adds a second "S" behind the one from memory, yet its entry goes to the
  // first and overwrites k there.
  ASSERT_TRUE(ini.ReadFile());
  EXPECT_EQ(ini.GetValue("S", "k", ""), "file");
  EXPECT_EQ(ini.GetValue("S", "other", ""), "1");
  EXPECT_EQ(ini.FindSection("s"), 0);
  // AddSection returns the index of the new section and does not look for an existing one of that
  // name.
  EXPECT_EQ(ini.AddSection("S"), 2u);  // the header read added section 1
}

TEST_F(IniFileTest, SetValueWithoutCreateChangesNothing) {
  CIniFile ini("\\t.ini");
  // Without the create flag neither a missing section nor a missing key is added; only an existing
  // key can be changed, as "w" shows below.
  EXPECT_FALSE(ini.SetValue("S", "k", "v", false));
  EXPECT_EQ(ini.FindSection("S"), -1);
  ini.AddSection("S");
  EXPECT_FALSE(ini.SetValue("S", "k", "v", false));
  EXPECT_EQ(ini.KeyCount("S"), 0u);
  EXPECT_TRUE(ini.SetValue("s", "K", "v", true));
  EXPECT_TRUE(ini.SetValue("S", "k", "w", false));
  EXPECT_EQ(ini.GetValue("S", "K", ""), "w");
  EXPECT_EQ(ini.FindKey(0, "k"), 0);
  // A section index past the end gives -1, just like an unknown key.
  EXPECT_EQ(ini.FindKey(1, "k"), -1);
}

TEST_F(IniFileTest, CommentsAndHeaderCommentsFromCode) {
  CIniFile ini("\\t.ini");
  ini.AddHeaderComment(" top");
  // A comment needs an existing section, whether it is addressed by index or by name; none is
  // created for it.
  EXPECT_FALSE(ini.AddSectionComment(0u, "x"));
  EXPECT_FALSE(ini.AddSectionComment(std::string("S"), "x"));
  ini.AddSection("S");
  EXPECT_TRUE(ini.AddSectionComment(std::string("s"), "c1"));
  EXPECT_TRUE(ini.AddSectionComment(0u, "c2"));
  ini.SetValue("S", "k", "v", true);
  ASSERT_TRUE(ini.WriteFile());
  EXPECT_EQ(Get("t.ini"), "; top\r\n\r\n[S]\r\n;c1\r\n;c2\r\nk=v\r\n\r\n");
}

TEST_F(IniFileTest, NonAsciiNamesAreCaseSensitiveBytes) {
  CIniFile ini("\\t.ini");
  // Only A to Z are folded. Changing bytes of a multibyte character could turn it into another
  // one.
  EXPECT_EQ(ini.NormalizeCase("AbC\xC4\xE3Z"), "abc\xC4\xE3z");
}

TEST_F(IniFileTest, WriteFailsWhenTheFileCannotBeCreated) {
  // The parent folder does not exist, and writing does not create it.
  CIniFile ini("\\no such folder\\t.ini");
  ini.SetValue("S", "k", "v", true);
  EXPECT_FALSE(ini.WriteFile());
}

TEST_F(IniFileTest, HighByteLinesReadWhenAccepted) {
  // "春天" and "夏日" in GBK as key names, "动画" as a section name.
  Put("t.ini", "[\xB6\xAF\xBB\xAD]\r\n\xB4\xBA\xCC\xEC=\r\n\xCF\xC4\xC8\xD5=x\r\n[B]\r\nk=1\r\n\tbad=2\r\nm=3\r\n");
  CIniFile ini("\\t.ini");
  // Must be set before ReadFile; by default such a line ends the reading.
  ini.AcceptHighByteLines(true);
  testing::internal::CaptureStdout();
  EXPECT_FALSE(ini.ReadFile());  // control bytes still stop the reading
  EXPECT_EQ(testing::internal::GetCapturedStdout(), "Failing on char 9\n");
  ASSERT_EQ(ini.SectionCount(), 2u);
  EXPECT_EQ(ini.GetSectionName(0), "\xB6\xAF\xBB\xAD");
  // A key with nothing after "=" counts as a key with an empty value.
  ASSERT_EQ(ini.KeyCountAt(0), 2u);
  EXPECT_EQ(ini.GetKeyName(0, 0), "\xB4\xBA\xCC\xEC");
  EXPECT_EQ(ini.GetKeyName(0, 1), "\xCF\xC4\xC8\xD5");
  EXPECT_EQ(ini.GetValue("\xB6\xAF\xBB\xAD", "\xCF\xC4\xC8\xD5", "d"), "x");
  // Stands after the tab line, so it was never read, while the sections before that line remain.
  EXPECT_EQ(ini.GetValue("B", "m", "d"), "d");
}

TEST_F(IniFileTest, NamesByIndexOutOfRangeAreEmpty) {
  CIniFile ini("\\t.ini");
  ini.SetValue("S", "k", "v", true);
  // Reading names by index past the end gives empty texts and zero counts, so a loop over the
  // entries needs no guard of its own.
  EXPECT_EQ(ini.GetSectionName(1), "");
  EXPECT_EQ(ini.KeyCountAt(1), 0u);
  EXPECT_EQ(ini.GetKeyName(0, 1), "");
  EXPECT_EQ(ini.GetKeyName(5, 0), "");
}

TEST_F(IniFileTest, DeleteKeyAndSection) {
  Put("t.ini", "[A]\r\n;note\r\nx=1\r\ny=2\r\nz=3\r\n[B]\r\n;about b\r\nk=1\r\n[C]\r\nm=4\r\n");
  CIniFile ini("\\t.ini");
  ASSERT_TRUE(ini.ReadFile());
  // The case of the names does not matter, so the second attempt with other letters finds the key
  // already gone.
  EXPECT_TRUE(ini.DeleteKey("a", "Y"));
  EXPECT_FALSE(ini.DeleteKey("A", "y"));
  EXPECT_FALSE(ini.DeleteKey("none", "x"));
  EXPECT_TRUE(ini.DeleteSection("b"));
  EXPECT_FALSE(ini.DeleteSection("B"));
  ASSERT_EQ(ini.SectionCount(), 2u);
  // Deleting a section closes the gap: C moves from index 2 to 1, so indexes taken earlier no
  // longer hold.
  EXPECT_EQ(ini.GetSectionName(1), "C");
  EXPECT_EQ(ini.GetValue("A", "z", "d"), "3");
  ASSERT_TRUE(ini.WriteFile());
  // The comment about b goes with its section, while the note in A survives the deletion of a key.
  EXPECT_EQ(Get("t.ini"), "[A]\r\n;note\r\nx=1\r\nz=3\r\n\r\n[C]\r\nm=4\r\n\r\n");
}

}  // namespace
