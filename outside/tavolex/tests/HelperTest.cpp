/*
 * Checks a set of static helpers: file version and existence, text and number handling, opening a
 * web address and the default level tables. The helpers are called directly, mostly with a null,
 * empty or extreme argument beside the ordinary ones, to pin down what each returns when it has no
 * real answer. A last test parses a small document with the markup class.
 */
#include "include/tavolex/HelperMisc.h"

#include <gtest/gtest.h>

#include <QTemporaryDir>
#include <fstream>

#include "include/tavolex/Markup.h"
#include "platform/ui/Shell.h"

TEST(HelperMisc, FileVersionIsTheLastPartOfTheStamp) {
  EXPECT_EQ(CHelperMisc::GetFileVersion(STAMPED_MODULE, 7), 12);
  // The second argument is what comes back when no version can be read, whether the stamp is
  // absent, the file does not exist or the path is null.
  EXPECT_EQ(CHelperMisc::GetFileVersion(UNSTAMPED_MODULE, 7), 7);
  EXPECT_EQ(CHelperMisc::GetFileVersion("/nonexistent/file.dll", 3), 3);
  EXPECT_EQ(CHelperMisc::GetFileVersion(nullptr, 5), 5);
}

TEST(HelperMisc, CheckFileExist) {
  QTemporaryDir dir;
  ASSERT_TRUE(dir.isValid());
  const std::string file = dir.path().toStdString() + "/a.ini";
  EXPECT_FALSE(CHelperMisc::CheckFileExist(file.c_str()));
  // The temporary stream is destroyed at the end of this statement, so the file is written and
  // closed before the next check.
  std::ofstream(file) << "x";
  EXPECT_TRUE(CHelperMisc::CheckFileExist(file.c_str()));
  EXPECT_FALSE(CHelperMisc::CheckFileExist(dir.path().toStdString().c_str()));  // a folder
  EXPECT_FALSE(CHelperMisc::CheckFileExist(""));
}

TEST(HelperMisc, ConvertArrayToStringStopsAtZeroOrN) {
  // Has no terminator, so only the count given to the function keeps it inside the array.
  const char full[5] = {'a', 'b', 'c', 'd', 'e'};
  EXPECT_EQ(CHelperMisc::ConvertArrayToString(full, 5), "abcde");
  EXPECT_EQ(CHelperMisc::ConvertArrayToString(full, 3), "abc");
  EXPECT_EQ(CHelperMisc::ConvertArrayToString("ab\0cd", 5), "ab");
  EXPECT_EQ(CHelperMisc::ConvertArrayToString(full, 0), "");
  EXPECT_EQ(CHelperMisc::ConvertArrayToString(nullptr, 4), "");
}

TEST(HelperMisc, IsUrlAndDigitCount) {
  struct Case {
    const char* text;
    BOOL url;
  };
  const Case cases[] = {{"http://example.test/a", TRUE}, {"https://x", TRUE}, {"mailto:a@b", TRUE},
                        {"ftp:", TRUE},                  {"c:\\dir", FALSE},  {"www.example.test", FALSE},
                        {"", FALSE},                     {"1http://x", FALSE}};
  for (const Case& c : cases) EXPECT_EQ(CHelperMisc::IsURL(c.text), c.url) << c.text;
  EXPECT_EQ(CHelperMisc::IsURL(nullptr), FALSE);
  // The sign is not a digit, so -120 has 3, and zero has 1. INT64_MIN has no positive counterpart
  // in 64 bits, so simply negating it first would overflow.
  const std::pair<int64_t, int> digits[] = {{0, 1}, {9, 1}, {10, 2}, {99999, 5}, {-120, 3},
                                            {INT64_MIN, 19}, {INT64_MAX, 19}};
  for (auto [v, n] : digits) EXPECT_EQ(CHelperMisc::CountNumberBase10(v), n) << v;
}

TEST(HelperMisc, OpenIeGoesToTheShell) {
  // Must exist before OpenIE is called, since it is what receives the request checked below.
  plat::ui::RecordingShell shell;
  EXPECT_TRUE(CHelperMisc::OpenIE("http://127.0.0.1/pay/list.htm"));
  ASSERT_EQ(shell.Requests().size(), 1u);
  EXPECT_EQ(shell.Requests()[0].kind, plat::ui::ShellRequest::Url);
  EXPECT_EQ(shell.Requests()[0].target, "http://127.0.0.1/pay/list.htm");
  EXPECT_FALSE(CHelperMisc::OpenIE(""));
}

TEST(HelperMisc, DefaultLevelTablesHaveSixStepsWithTitles) {
  struct Table {
    const LevelMapEntry* map;
    int size;
  };
  const Table tables[] = {{CHelperMisc::GetDefaultMoneyMap(), CHelperMisc::GetDefaultMoneyMapSize()},
                          {CHelperMisc::GetDefaultBonusMap(), CHelperMisc::GetDefaultBonusMapSize()}};
  for (const Table& t : tables) {
    ASSERT_EQ(t.size, 6);
    // The first entry needs an id of its own, because a later entry with id 0 takes the previous
    // id plus one.
    ASSERT_NE(t.map[0].stringId, 0u);
    UINT id = 0;
    for (int i = 0; i < t.size; ++i) {
      if (i > 0) {
        // Thresholds must rise strictly, as an equal pair would leave a step no value can reach.
        EXPECT_GT(t.map[i].threshold, t.map[i - 1].threshold);
      }
      // Works out the id the entry stands for: after an entry with id 500, two entries with 0
      // would be 501 and 502.
      id = t.map[i].stringId ? t.map[i].stringId : id + 1;
      EXPECT_FALSE(CHelperMisc::GetDefaultLevelTitle(id).empty()) << id;
    }
  }
  // An unknown id gives an empty text, which is why the check for non-empty titles above proves
  // that each id exists.
  EXPECT_EQ(CHelperMisc::GetDefaultLevelTitle(1), "");
}

TEST(HelperMisc, MarkupIsThePlatformClass) {
  CMarkup xml;
  ASSERT_TRUE(xml.SetDoc("<a><b>1</b></a>"));
  ASSERT_TRUE(xml.FindElem("a"));
  // Searches below the element found just before, so the order of the two calls matters;
  // GetChildData then reads the child found here.
  ASSERT_TRUE(xml.FindChildElem("b"));
  EXPECT_EQ(xml.GetChildData(), "1");
}
