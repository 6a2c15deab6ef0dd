/*
 * Checks how a title's config is kept as text lines, from the file into memory and back. `$$`
 * opens a numbered section, `&&` a key inside it and `@@` a value of the key above. Some tests
 * build the lines through BuildSkeleton, AddKey and AddValues, others write raw bytes with Put and
 * load them; results are read back through Lines, GetValues and GetInfo, or as saved bytes through
 * Get. Lines are held in memory without their ends, so CR LF matters only where a file is read or
 * written.
 */
#include <gtest/gtest.h>

#include <string>

#include "plugins/mediaplayer/ConfigFile.h"
#include "plugins/mediaplayer/tests/TitleTestRoot.h"

namespace {

using ConfigFileTest = TitleTestRoot;

CStringList List(std::initializer_list<const char*> items) {
  CStringList out;
  for (const char* item : items) out.push_back(CString(item));
  return out;
}

std::string Joined(const CStringList& list) {
  std::string out;
  // The bar after each item, the last included, tells an empty list ("") from a list of one empty
  // string ("|").
  for (const CString& s : list) out += s.str() + "|";
  return out;
}

std::string Joined(const std::vector<std::string>& lines) {
  std::string out;
  for (const std::string& s : lines) out += s + "\n";
  return out;
}

TEST_F(ConfigFileTest, NewTitleWritesTheDefaultConfig) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "动画主题");
  EXPECT_EQ(Get("avtitle\\春天\\config.txt"),
            "$$  1000_说明:春天*动画主题\r\n"
            "$$  1010_视频输入\r\n"
            "   &&  1011_摄像头\r\n"
            "$$  1020_音频输入\r\n"
            "   &&  1021_麦克风\r\n"
            "$$  1030_文件输入\r\n"
            "$$  1040_视频效果\r\n"
            "$$  1050_音频效果\r\n");
  EXPECT_EQ(mrg->GetWorkFolder(), root_ + "/avtitle\\春天");
  EXPECT_TRUE(mrg->HasKey("1011_摄像头"));
  EXPECT_FALSE(mrg->HasKey("1012_图片"));
}

TEST_F(ConfigFileTest, KeysAndValuesGoWhereTheirSectionIs) {
  CConfigFile cfg("\\c.txt", "t", "c");
  // The section lines must exist before AddKey, which places a key by its number: 1015 goes under
  // 1010, while 1061 would need a 1060 line and finds none.
  cfg.BuildSkeleton();
  EXPECT_EQ(cfg.AddKey("1015_部分", 1), 1);
  CStringList part = List({"MIAN VIDEO:动画", "VIDEO POSITION:中间"});
  cfg.AddValues("1015_部分", &part);
  EXPECT_EQ(cfg.AddKey("1012_图片", 1), 1);  // after 1015 and its values
  // With 0 as the second argument the key is not added, as HasKey confirms below.
  EXPECT_EQ(cfg.AddKey("1045_模糊", 0), 0);
  EXPECT_EQ(cfg.AddKey("1061_x", 1), 1);     // no such section: at the end
  EXPECT_EQ(cfg.AddKey("1051_y", 1), 1);     // last section: at the end too
  EXPECT_EQ(cfg.AddKey("1012_图片", 1), 1);  // duplicates are not refused
  // Values for a key that does not exist are dropped: "lost" is absent from the lines expected
  // below.
  CStringList missing = List({"lost"});
  cfg.AddValues("1099_none", &missing);
  EXPECT_EQ(Joined(cfg.Lines()),
            "$$  1000_说明:t*c\n"
            "$$  1010_视频输入\n"
            "   &&  1015_部分\n"
            "      @@  MIAN VIDEO:动画\n"
            "      @@  VIDEO POSITION:中间\n"
            "   &&  1012_图片\n"
            "   &&  1012_图片\n"
            "$$  1020_音频输入\n"
            "$$  1030_文件输入\n"
            "$$  1040_视频效果\n"
            "$$  1050_音频效果\n"
            "   &&  1061_x\n"
            "   &&  1051_y\n");
  // The stale entry shows that GetValues empties the list before filling it.
  CStringList values = List({"stale"});
  cfg.GetValues("1015_部分", &values);
  EXPECT_EQ(Joined(values), "MIAN VIDEO:动画|VIDEO POSITION:中间|");
  cfg.GetValues("1012_图片", &values);
  EXPECT_TRUE(values.empty());
  cfg.GetValues("1045_模糊", &values);
  EXPECT_TRUE(values.empty());
  EXPECT_FALSE(cfg.HasKey("1045_模糊"));
  EXPECT_TRUE(cfg.HasKey("1061_x"));
}

TEST_F(ConfigFileTest, ValuesAddedLaterComeFirstAndTheListEndsAtTheFirstOtherLine) {
  Put("c.txt",
      "$$  1030_文件输入\r\n"
      "   &&  1032_图片文件列表\r\n"
      "      @@  a.jpg\r\n"
      "x      @@  b.jpg\r\n"  // holds the marker further in: still a value
      "   &&  1033_动画文件列表\r\n"
      "      @@  c.gif\r\n");
  CConfigFile cfg;
  cfg.SetPathAndLoad("\\c.txt");
  CStringList values;
  cfg.GetValues("1032_图片文件列表", &values);
  EXPECT_EQ(Joined(values), "a.jpg|b.jpg|");
  // The new values go in as a block right under the key line, so 1.jpg stays ahead of 2.jpg and
  // both precede a.jpg.
  CStringList more = List({"1.jpg", "2.jpg"});
  cfg.AddValues("1032_图片文件列表", &more);
  cfg.GetValues("1032_图片文件列表", &values);
  EXPECT_EQ(Joined(values), "1.jpg|2.jpg|a.jpg|b.jpg|");
}

TEST_F(ConfigFileTest, LinesReadWholeWhateverTheirLengthAndEnd) {
  const std::string longValue(600, 'v');
  Put("c.txt", "$$  1000_说明:名字*类别\r\n   &&  1031_媒体文件列表\r\n      @@  " + longValue +
                   "\r\nlf only\ncr\rinside\r\n      @@  last");
  CConfigFile cfg;
  cfg.SetPathAndLoad("\\c.txt");
  // A line ends at LF and loses one CR before it; a CR elsewhere is content. The last line counts
  // without any end, which makes six.
  ASSERT_EQ(cfg.Lines().size(), 6u);
  EXPECT_EQ(cfg.Lines()[2], "      @@  " + longValue);
  EXPECT_EQ(cfg.Lines()[3], "lf only");
  EXPECT_EQ(cfg.Lines()[4], "cr\rinside");
  EXPECT_EQ(cfg.Lines()[5], "      @@  last");
  CString name, category;
  cfg.GetInfo(&name, &category);
  EXPECT_EQ(name.str(), "名字");
  EXPECT_EQ(category.str(), "类别");

  // Saving writes CR LF after every line, the last one included.
  ASSERT_TRUE(cfg.Save());
  EXPECT_EQ(Get("c.txt"), "$$  1000_说明:名字*类别\r\n   &&  1031_媒体文件列表\r\n      @@  " + longValue +
                              "\r\nlf only\r\ncr\rinside\r\n      @@  last\r\n");
  CConfigFile again;
  again.SetPathAndLoad("\\c.txt");
  EXPECT_EQ(again.Lines(), cfg.Lines());
}

// The text after the marker splits at its first star, so "a*b*c" gives "a" and "b*c". Without a
// star the category becomes empty, but without the marker both constructor values stay.
TEST_F(ConfigFileTest, FirstLineInfo) {
  struct Case {
    const char* first;
    const char* name;
    const char* category;
  } cases[] = {
      {"$$  1000_说明:a*b*c", "a", "b*c"},
      {"$$  1000_说明:only", "only", ""},
      {"$$  1000_说明:*cat", "", "cat"},
      {"no marker", "keep", "kept"},
  };
  for (const Case& c : cases) {
    Put("c.txt", std::string(c.first) + "\r\n");
    CConfigFile cfg("\\c.txt", "keep", "kept");
    cfg.Load();
    CString name, category;
    cfg.GetInfo(&name, &category);
    EXPECT_EQ(name.str(), c.name) << c.first;
    EXPECT_EQ(category.str(), c.category) << c.first;
  }
}

TEST_F(ConfigFileTest, MissingFileLoadsEmptyAndUnwritablePathFailsToSave) {
  Put("c.txt", "$$  x\r\n");
  CConfigFile cfg;
  cfg.SetPathAndLoad("\\c.txt");
  EXPECT_EQ(cfg.Lines().size(), 1u);
  // The line from the earlier load must go too: a missing file does not leave the old content in
  // place.
  cfg.SetPathAndLoad("\\none.txt");
  EXPECT_TRUE(cfg.Lines().empty());
  CConfigFile bad("\\no folder\\c.txt", "t", "c");
  EXPECT_FALSE(bad.CreateDefault());
}

}  // namespace
