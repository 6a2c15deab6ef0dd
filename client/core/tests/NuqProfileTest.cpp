/*
 * Exercises an INI-style settings reader that loads one section of a file into memory and answers
 * lookups from there. Each test puts a file in a scratch folder, loads a section by name and
 * checks the parsed entries. A load replaces what was held before, and writes change memory
 * without reaching the file, so a later load brings the file's values back.
 */
#include <gtest/gtest.h>

#include "client/core/NuqProfile.h"
#include "client/core/tests/TextModeFileTestFolder.h"

namespace {

class NuqProfileTest : public ScratchProgramFolder {
 protected:
  void SetUp() override {
    ScratchProgramFolder::SetUp();
    // The backslash path must lead to the same file that the tests create as 10001/plugins.cfg.
    profile.setPath("\\10001\\plugins.cfg");
  }
  NuqProfile profile;
};

TEST_F(NuqProfileTest, SectionNameIgnoresCaseAndKeysDoNot) {
  Put("10001/plugins.cfg",
      "[Audio]\r\nRate=1\r\n"
      "[Voice]\r\n  Rate  =  8000  \r\n  rate  =  16000  \r\n");
  profile.load("voice");
  EXPECT_EQ(profile.section(), "Voice");
  EXPECT_EQ(profile.readInt("Rate", -1), 8000);
  EXPECT_EQ(profile.readInt("rate", -1), 16000);
  // Neither spelling in the file matches, so the default comes back.
  EXPECT_EQ(profile.readInt("RATE", -1), -1);
}

TEST_F(NuqProfileTest, HeaderRules) {
  Put("10001/plugins.cfg",
      "[ Video \r\n"          // no closing bracket: no header, passed over
      "k=in-nothing\r\n"
      "[  Video  ] trailing\r\n"
      "a=1\r\n"
      "no equals sign\r\n"
      ";c = comment-like\r\n"
      "b=\r\n"
      "a=2\r\n"
      "[ also ends\r\n"
      "z=9\r\n"
      "[video]\r\n"
      "second=1\r\n");
  profile.load("VIDEO");
  EXPECT_EQ(profile.section(), "Video");
  // The later a=2 replaces a=1, a leading semicolon is part of the key, and "b=" stores an empty
  // value. "[ also ends" closes the section despite its missing bracket, so z is left out, and the
  // second [video] block is not merged in.
  EXPECT_EQ(profile.entries(),
            (std::map<std::string, std::string>{{"a", "2"}, {";c", "comment-like"}, {"b", ""}}));
  // A key that exists with an empty value wins over the default.
  EXPECT_STREQ(profile.readString("b", "dflt"), "");
  EXPECT_STREQ(profile.readString("k", "dflt"), "dflt");
  EXPECT_STREQ(profile.readString("second", "dflt"), "dflt");
}

TEST_F(NuqProfileTest, MissingFileOrSectionLeavesItEmptyWithTheRequestedName) {
  // Gives the load something to discard, so an empty result proves the old entries were cleared
  // even with no file there.
  profile.writeInt("x", 5);
  profile.load("Voice");
  EXPECT_EQ(profile.section(), "Voice");
  EXPECT_TRUE(profile.entries().empty());
  Put("10001/plugins.cfg", "[Other]\na=1\n");
  profile.load("Voice");
  EXPECT_TRUE(profile.entries().empty());
  EXPECT_EQ(profile.readInt("a", 42), 42);
}

TEST_F(NuqProfileTest, WhiteSpaceIsAsciiOnly) {
  // 0xA1 0xA1 is the GBK ideographic space: part of the text, never trimmed.
  Put("10001/plugins.cfg", "[S]\n\t\v\fname\xA1\xA1 = \xA1\xA1value\f\n");
  profile.load("S");
  EXPECT_STREQ(profile.readString("name\xA1\xA1", ""), "\xA1\xA1value");
}

TEST_F(NuqProfileTest, ReadIntConvertsLikeTheCLibrary) {
  // Leading blanks and a sign are accepted and parsing stops at the first non-digit, so "+7x"
  // gives 7. Text without a number gives 0, not the default of 99, because the key exists.
  struct Case {
    const char* text;
    int value;
  } cases[] = {{" -12", -12}, {"+7x", 7}, {"abc", 0}, {"", 0}, {"0012", 12}};
  for (const Case& c : cases) {
    profile.writeString("k", c.text);
    EXPECT_EQ(profile.readInt("k", 99), c.value) << c.text;
  }
  profile.writeInt("n", -3);
  EXPECT_STREQ(profile.readString("n", ""), "-3");
}

TEST_F(NuqProfileTest, LinesLongerThan1023AreReadAsSeveralLines) {
  std::string longValue(1100, 'v');
  Put("10001/plugins.cfg", "[S]\nk=" + longValue + "\nafter=1\n");
  profile.load("S");
  // The first 1023 characters form one line, the rest is a line without "=".
  EXPECT_EQ(std::string(profile.readString("k", "")), longValue.substr(0, 1021));
  EXPECT_EQ(profile.readInt("after", 0), 1);
}

TEST_F(NuqProfileTest, UsedThroughItsInterfaces) {
  Put("10001/plugins.cfg", "[S]\nk=1\n");
  profile.load("S");
  ProfileReader& reader = profile;
  ProfileWriter& writer = profile;
  writer.writeString("k", "2");
  EXPECT_EQ(reader.readInt("k", 0), 2);
  profile.load("S");  // written entries live in memory only
  EXPECT_EQ(reader.readInt("k", 0), 1);
}

}  // namespace
