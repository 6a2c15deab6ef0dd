/*
 * Checks how gift names are loaded from face/gift/gift.xml into three groups and looked up by one
 * running index. Most tests write a small document into a scratch program folder, load it and
 * compare whole groups with the expected names followed by the ten defaults. A group with fewer
 * than ten names gets all ten defaults appended, not just enough to reach ten. The last test loads
 * the data shipped with the program instead.
 */
#include "client/core/GiftList.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "client/core/AppImageLists.h"
#include "client/core/tests/DataListsTestFolder.h"

namespace {

using Names = std::vector<std::string>;

Names Defaults() {
  return {"礼物1", "礼物2", "礼物3", "礼物4", "礼物5", "礼物6", "礼物7", "礼物8", "礼物9", "礼物10"};
}

Names Concat(Names a, const Names& b) {
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

class GiftListTest : public DataScratch {
 protected:
  // A null xml writes no file, which leaves the list to its defaults. Otherwise the file must be
  // in place before LoadGiftList runs.
  CGiftList Load(const std::string* xml) {
    if (xml) Put("face/gift/gift.xml", *xml);
    CGiftList gifts(ProgPath());
    gifts.LoadGiftList();
    return gifts;
  }
  static std::string Doc(const std::string& gifts) {
    return "<?xml version=\"1.0\" encoding=\"GB2312\"?>\r\n<GIFTSET>" + gifts + "</GIFTSET>";
  }
};

TEST_F(GiftListTest, WithoutTheFileEveryGroupHasTheDefaultNames) {
  const CGiftList gifts = Load(nullptr);
  EXPECT_EQ(gifts.m_firstGiftNames, Defaults());
  EXPECT_EQ(gifts.m_secondGiftNames, Defaults());
  EXPECT_EQ(gifts.m_thirdGiftNames, Defaults());
  const std::pair<UINT, const char*> lookups[] = {
      {0, "礼物1"}, {15, "礼物6"}, {29, "礼物10"}, {30, "礼物"}, {0xFFFFFFFFu, "礼物"},
  };
  // Each group owns ten indexes: 15 is the second group's entry 5, "礼物6", and 29 the third group's
  // last. From 30 on the bare "礼物" comes back, even for the largest UINT.
  for (const auto& [index, name] : lookups) EXPECT_EQ(gifts.GetListItemText(index), name) << index;
}

// An ID3 standing before ID1 is lost, while a repeated ID1 gives both of its names. Element names
// are compared with their case, so <id1> does not count.
TEST_F(GiftListTest, NamesAreTakenWhileTheirNumbersDoNotDecrease) {
  struct Case {
    const char* what;
    std::string children;
    Names expected;
  };
  std::string oneToTwelve;
  Names oneToTen;
  for (int i = 1; i <= 12; ++i) {
    oneToTwelve += "<ID" + std::to_string(i) + ">n" + std::to_string(i) + "</ID" + std::to_string(i) + ">";
    // Twelve names are offered but a group takes ten, so only the first ten are expected, with no
    // defaults after them.
    if (i <= 10) oneToTen.push_back("n" + std::to_string(i));
  }
  const Case cases[] = {
      {"ID3 ID1 ID2", "<ID3>c</ID3><ID1>a</ID1><ID2>b</ID2>", Concat({"a", "b"}, Defaults())},
      {"ID1..ID12", oneToTwelve, oneToTen},
      {"three names", "<ID0>x</ID0><ID1>y</ID1><ID1>z</ID1>", Concat({"x", "y", "z"}, Defaults())},
      {"trimmed GBK", "<ID0>\r\n  玫瑰 \t</ID0>", Concat({"玫瑰"}, Defaults())},
      {"other children", "<NOTE>q</NOTE><ID0>x</ID0><id1>lower</id1>", Concat({"x"}, Defaults())},
  };
  for (const Case& c : cases) {
    const std::string xml = Doc("<GIFT ID=\"first\">" + c.children + "</GIFT>");
    const CGiftList gifts = Load(&xml);
    EXPECT_EQ(gifts.m_firstGiftNames, c.expected) << c.what;
    EXPECT_EQ(gifts.m_secondGiftNames, Defaults()) << c.what;
  }
}

TEST_F(GiftListTest, ThreeNamesAreFollowedByTheDefaults) {
  const std::string xml = Doc("<GIFT ID=\"second\"><ID0>x</ID0><ID1>y</ID1><ID2>z</ID2></GIFT>");
  const CGiftList gifts = Load(&xml);
  // Three names plus ten defaults. The lookup still reaches only ten of them: index 12 is entry 2,
  // "z", and 13 is entry 3, the first default.
  ASSERT_EQ(gifts.m_secondGiftNames.size(), 13u);
  EXPECT_EQ(gifts.GetListItemText(12), "z");
  EXPECT_EQ(gifts.GetListItemText(13), "礼物1");
}

TEST_F(GiftListTest, GroupIdsIgnoreCaseAndUnknownIdsAreSkipped) {
  const std::string xml = Doc(
      "<GIFT ID=\"FIRST\"><ID0>f</ID0></GIFT>"
      "<GIFT ID=\"fourth\"><ID0>ignored</ID0></GIFT>"
      "<GIFT ID=\"third\"><ID0>t1</ID0></GIFT>"
      "<GIFT ID=\"Third\"><ID0>t2</ID0></GIFT>"
      "<GIFT><ID0>no id</ID0></GIFT>");
  const CGiftList gifts = Load(&xml);
  EXPECT_EQ(gifts.m_firstGiftNames, Concat({"f"}, Defaults()));
  EXPECT_EQ(gifts.m_secondGiftNames, Defaults());
  // Two elements for the same group add up, and the defaults follow once, after both.
  EXPECT_EQ(gifts.m_thirdGiftNames, Concat({"t1", "t2"}, Defaults()));
}

TEST_F(GiftListTest, TenNamesGetNoDefaults) {
  std::string children;
  for (int i = 0; i < 10; ++i) children += "<ID" + std::to_string(i) + ">g" + std::to_string(i) + "</ID" + std::to_string(i) + ">";
  const std::string xml = Doc("<GIFT ID=\"third\">" + children + "</GIFT>");
  const CGiftList gifts = Load(&xml);
  EXPECT_EQ(gifts.m_thirdGiftNames.size(), 10u);
  // Index 29 minus the third group's start of 20 gives entry 9.
  EXPECT_EQ(gifts.GetListItemText(29), "g9");
}

TEST_F(GiftListTest, BrokenFilesGiveTheDefaults) {
  // The first document breaks off after a complete name, and that name must not survive. The
  // second is well formed but has the wrong root element.
  for (const std::string& xml : {std::string("<GIFTSET><GIFT ID=\"first\"><ID0>x</ID0>"),
                                std::string("<OTHER><GIFT ID=\"first\"><ID0>x</ID0></GIFT></OTHER>")}) {
    const CGiftList gifts = Load(&xml);
    EXPECT_EQ(gifts.m_firstGiftNames, Defaults()) << xml;
  }
}

TEST_F(GiftListTest, LoadingAgainStartsAfresh) {
  const std::string xml = Doc("<GIFT ID=\"first\"><ID0>x</ID0></GIFT>");
  Put("face/gift/gift.xml", xml);
  CGiftList gifts(ProgPath());
  gifts.LoadGiftList();
  // A second load must clear the groups first, or "x" and the defaults would appear twice.
  gifts.LoadGiftList();
  EXPECT_EQ(gifts.m_firstGiftNames, Concat({"x"}, Defaults()));
}

}  // namespace

namespace {

// The names and pictures the build puts into its program folder.
TEST(ShippedGiftData, EveryGroupHasTenNamesAndTenPictures) {
  // The program folder is a process-wide setting and this test has no fixture to restore it, so it
  // is set back to empty at the end.
  plat::SetProgramFolder(SHIPPED_PROGRAM_FOLDER);
  CGiftList gifts(plat::ProgramFolder() + "\\");
  gifts.LoadGiftList();
  for (const auto* names : {&gifts.m_firstGiftNames, &gifts.m_secondGiftNames, &gifts.m_thirdGiftNames}) {
    // Exactly ten means the file named them all, since a shorter group would have grown by ten
    // defaults.
    ASSERT_EQ(names->size(), 10u);
    // rfind with position 0 only tests the start of the name. A shipped name must not begin like a
    // default one.
    for (const std::string& name : *names) EXPECT_EQ(name.rfind("礼物", 0), std::string::npos) << name;
  }
  EXPECT_EQ(gifts.GetListItemText(0), "玫瑰");
  CAppImageLists images(plat::ProgramFolder() + "\\");
  EXPECT_TRUE(images.LoadImageLists());
  for (int kind : {1, 2, 3}) EXPECT_EQ(images.GetGiftImageList(kind)->GetImageCount(), 10) << kind;
  plat::SetProgramFolder("");
}

}  // namespace
