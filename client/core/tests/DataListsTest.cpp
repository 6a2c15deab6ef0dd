/*
 * Checks how CDataLists turns the list files of a Dat folder into combo box entries and script
 * masks. Each test writes the files it needs into a scratch program folder, calls a CDataLists
 * built on that folder's path, and compares the strings that arrive, in order. The combo is
 * usually a small recorder, while the last test fills a real combo box in a dialog. Plain lists
 * hold one entry per line; two-level lists hold numbered keys in named sections. The two kinds
 * differ on a missing file: the first fails, the second succeeds with no entries.
 */
#include "client/core/DataLists.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "client/core/tests/DataListsTestFolder.h"
#include "platform/ui/Controls.h"
#include "platform/ui/Dialog.h"

namespace {

// Offers AddString alone, so the fill functions can't depend on more of a combo box than that.
// Like the real control it returns the index of the new entry.
struct FakeCombo {
  std::vector<std::string> items;
  int AddString(LPCTSTR text) {
    items.emplace_back(text);
    return static_cast<int>(items.size()) - 1;
  }
};

using Lines = std::vector<std::string>;

class DataListsTest : public DataScratch {
 protected:
  // A new object per call, so nothing remembered by one call can help the next.
  CDataLists Lists() const { return CDataLists(ProgPath()); }
};

TEST_F(DataListsTest, PlainListGivesOneEntryPerLine) {
  struct Case {
    const char* bytes;
    Lines expected;
  };
  // A line ends at LF, and a CR just before it is dropped, while a CR elsewhere stays in the text.
  // Blank lines become empty entries, a last line without an ending counts, and an ending at the
  // very end adds no further entry.
  const Case cases[] = {
      {"男\r\n\r\n女\r\n", {"男", "", "女"}},
      {"北京\r\n上海", {"北京", "上海"}},
      {"a\nb\n", {"a", "b"}},
      {"", {}},
      {"\r\n", {""}},
      {"x\ry\r\n", {"x\ry"}},
  };
  for (const Case& c : cases) {
    Put("Dat/gender.qvx", c.bytes);
    FakeCombo combo;
    EXPECT_TRUE(Lists().FillComboFromDatFile(&combo, "gender.qvx")) << c.bytes;
    EXPECT_EQ(combo.items, c.expected) << c.bytes;
  }
}

TEST_F(DataListsTest, PlainListAppendsWithoutEmptying) {
  Put("Dat/blood.qvx", "A\r\nB\r\n");
  FakeCombo combo;
  combo.items = {"kept"};
  ASSERT_TRUE(Lists().FillComboFromDatFile(&combo, "blood.qvx"));
  ASSERT_TRUE(Lists().FillComboFromDatFile(&combo, "blood.qvx"));
  EXPECT_EQ(combo.items, (Lines{"kept", "A", "B", "A", "B"}));
}

TEST_F(DataListsTest, UnreadableListFailsAndLeavesTheComboAlone) {
  std::filesystem::create_directories(prog_ + "/Dat/fund.qvx");  // a folder: opening works, reading fails
  FakeCombo combo;
  EXPECT_FALSE(Lists().FillComboFromDatFile(&combo, "missing.qvx"));
  EXPECT_FALSE(Lists().FillComboFromDatFile(&combo, "fund.qvx"));
  EXPECT_TRUE(combo.items.empty());
}

TEST_F(DataListsTest, FileNamesIgnoreLetterCase) {
  // Both the folder and the file differ in case from what is asked for, so both parts of the path
  // are matched loosely.
  Put("dat/Province.QVX", "广东\r\n");
  FakeCombo combo;
  ASSERT_TRUE(Lists().FillComboFromDatFile(&combo, "province.qvx"));
  EXPECT_EQ(combo.items, Lines{"广东"});
}

TEST_F(DataListsTest, CitySectionTakesKeysOneToItsKeyCount) {
  // The number of keys in a section sets how far the numbering is followed. The first section has
  // three keys, so 1, 2 and 3 are looked up and the absent 3 gives an empty entry.
  Put("Dat/city.qvx",
      "[广东]\r\n1=广州\r\n2=深圳\r\n4=珠海\r\n"
      "[北京]\r\n1=东城\r\nname=x\r\n");
  struct Case {
    const char* province;
    Lines expected;
  };
  const Case cases[] = {
      {"广东", {"广州", "深圳", ""}},  // key 3 is asked for, key 4 never
      {"北京", {"东城", ""}},           // a key of another name only raises the count
      {"西藏", {}},
  };
  for (const Case& c : cases) {
    FakeCombo combo;
    EXPECT_TRUE(Lists().LoadCityList(&combo, c.province));
    EXPECT_EQ(combo.items, c.expected) << c.province;
  }
}

TEST_F(DataListsTest, MissingTwoLevelFileAddsNothingAndSucceeds) {
  FakeCombo combo;
  EXPECT_TRUE(Lists().LoadCityList(&combo, "广东"));
  EXPECT_TRUE(Lists().LoadSubFuncList(&combo, "音乐"));
  EXPECT_TRUE(combo.items.empty());
}

TEST_F(DataListsTest, SubCategoriesComeFromTheirOwnFile) {
  Put("Dat/subfuncy.qvx", "[音乐]\r\n1=流行\r\n2=摇滚\r\n");
  // The same section name in the city file would show up as "wrong" if the two files were mixed
  // up.
  Put("Dat/city.qvx", "[音乐]\r\n1=wrong\r\n");
  FakeCombo combo;
  ASSERT_TRUE(Lists().LoadSubFuncList(&combo, "音乐"));
  EXPECT_EQ(combo.items, (Lines{"流行", "摇滚"}));
}

TEST_F(DataListsTest, HostListNamesAreExact) {
  Put("Dat/province.qvx", "P\r\n");
  Put("Dat/funcy.qvx", "F\r\n");
  Put("Dat/age.qvx", "A\r\n");
  Put("Dat/income.qvx", "I\r\n");
  Put("Dat/gender.qvx", "G\r\n");
  struct Case {
    const char* name;
    Lines expected;
  };
  // List names match by exact case and length, unlike file names. GENDER stays empty although its
  // file exists, so the names come from a fixed set and are not turned into file names.
  const Case cases[] = {
      {"PROVINCE", {"P"}}, {"FUNCY", {"F"}}, {"AGE", {"A"}}, {"INCOME", {"I"}},
      {"province", {}},    {"GENDER", {}},   {"AGE ", {}},   {"", {}},
  };
  for (const Case& c : cases) {
    FakeCombo combo;
    Lists().FillListCombo(&combo, c.name);
    EXPECT_EQ(combo.items, c.expected) << c.name;
  }
}

TEST_F(DataListsTest, HostCityAndSubCategoryFillers) {
  Put("Dat/city.qvx", "[广东]\r\n1=广州\r\n");
  Put("Dat/subfuncy.qvx", "[音乐]\r\n1=流行\r\n");
  FakeCombo city, sub;
  Lists().FillCityCombo(&city, "广东");
  Lists().FillSubFuncyCombo(&sub, "音乐");
  EXPECT_EQ(city.items, Lines{"广州"});
  EXPECT_EQ(sub.items, Lines{"流行"});
}

TEST_F(DataListsTest, ScriptMasksAreReadInFileOrder) {
  CDataLists lists(ProgPath());
  // The failed load comes first on the same object, which shows that it does not prevent a later
  // one from succeeding.
  EXPECT_FALSE(lists.LoadScriptMaskList());
  EXPECT_TRUE(lists.m_scriptMaskList.empty());

  Put("Dat/ScriptMask.qvx", "<script\r\njavascript:\r\n");
  ASSERT_TRUE(lists.LoadScriptMaskList());
  EXPECT_EQ(Lines(lists.m_scriptMaskList.begin(), lists.m_scriptMaskList.end()),
            (Lines{"<script", "javascript:"}));
  lists.ClearScriptMaskList();
  EXPECT_TRUE(lists.m_scriptMaskList.empty());
}

TEST_F(DataListsTest, TheKitsComboBoxIsFilled) {
  constexpr UINT kDialog = 9301;
  constexpr int kCity = 1001;
  DlgTemplate t;
  t.id = kDialog;
  t.cx = 120;
  t.cy = 60;
  t.style = WS_POPUP;
  t.items = {{kCity, "ComboBox", "", 7, 7, 100, 60, CBS_DROPDOWNLIST, 0}};
  // The template must be registered before Create, which finds it by its id.
  plat::ui::RegisterDialogTemplate(nullptr, t);
  Put("Dat/city.qvx", "[广东]\r\n1=广州\r\n2=深圳\r\n");

  CDialog dlg(kDialog);
  ASSERT_TRUE(dlg.Create(kDialog));
  // The cast gives null if the item is missing or is not a combo box, which the next check turns
  // into a clean stop.
  auto* combo = dynamic_cast<CComboBox*>(dlg.GetDlgItem(kCity));
  ASSERT_NE(combo, nullptr);
  ASSERT_TRUE(Lists().LoadCityList(combo, "广东"));
  ASSERT_EQ(combo->GetCount(), 2);
  CString second;
  // Entries are counted from 0, so index 1 is the one read from key 2.
  combo->GetLBText(1, second);
  EXPECT_EQ(second, CString("深圳"));
  dlg.DestroyWindow();
}

}  // namespace
