/*
 * Exercises the life of a title on disk through CConfigMrg, and the title index through
 * CTitleFile, in a root the fixture provides. A title is a folder under avtitle while it is open
 * and a .tit zip archive once packed; opening, creating or closing a title packs the one that was
 * current. The tests add a key before its values and call ResetOrSave(0) to write config.txt
 * before they pack. CConfigMrg is a single shared object, so a test that wants to see what is
 * really on disk releases it and gets a new one.
 */
#include <gtest/gtest.h>
#include <zip.h>

#include <map>
#include <set>
#include <string>

#include "plugins/mediaplayer/ConfigMrg.h"
#include "plugins/mediaplayer/TitleFile.h"
#include "plugins/mediaplayer/tests/TitleTestRoot.h"

namespace {

using TitlePackagesTest = TitleTestRoot;

// Builds the list type the manager takes from plain literals, keeping their order and any
// duplicates.
CStringList List(std::initializer_list<const char*> items) {
  CStringList out;
  for (const char* item : items) out.push_back(CString(item));
  return out;
}

// Puts "|" after each entry, not between entries. An empty list gives "", while a list holding one
// empty string gives "|", so the two can be told apart in a comparison.
std::string Joined(const CStringList& list) {
  std::string out;
  for (const CString& s : list) out += s.str() + "|";
  return out;
}

// The entry names of an archive, raw bytes.
std::set<std::string> EntryNames(const std::string& nativePath) {
  std::set<std::string> out;
  int error = 0;
  // An archive that is missing or cannot be opened gives an empty set, so the caller's comparison
  // fails and the test does not crash. ZIP_FL_ENC_RAW below returns the names as stored, without
  // conversion, which matters for the Chinese ones.
  zip_t* zip = zip_open(nativePath.c_str(), ZIP_RDONLY, &error);
  if (!zip) return out;
  for (zip_int64_t i = 0; i < zip_get_num_entries(zip, 0); ++i)
    out.insert(zip_get_name(zip, static_cast<zip_uint64_t>(i), ZIP_FL_ENC_RAW));
  // Closes the archive without writing anything back.
  zip_discard(zip);
  return out;
}

TEST_F(TitlePackagesTest, TitleIndexKeepsCategoriesAndChineseNamesInOrder) {
  CTitleFile index;
  CStringList list;
  index.AddTitle("春天", "动画主题");  // nothing while the path is empty
  index.GetAllTitles(&list);
  EXPECT_TRUE(list.empty());

  std::filesystem::create_directories(Native("avtitle"));
  index.SetPath(root_ + "/avtitle\\title.inf");
  index.AddTitle("春天", "动画主题");
  index.AddTitle("夏日", "动画主题");
  index.AddTitle("秋风", "风景");
  // Removing a title that is not there keeps a category of several.
  index.RemoveTitle("冬雪", "动画主题");

  // A second object on the same file has to see what the first one wrote. Further down the two
  // take turns removing titles, and each sees the other's change, so neither may work from an old
  // copy.
  CTitleFile second;
  second.SetPath(root_ + "/avtitle\\title.inf");
  second.GetCategories(&list);
  EXPECT_EQ(Joined(list), "动画主题|风景|");
  second.GetAllTitles(&list);
  EXPECT_EQ(Joined(list), "春天|夏日|秋风|");
  second.GetTitles("动画主题", &list);
  EXPECT_EQ(Joined(list), "春天|夏日|");

  // This was the only title of "风景", so the category goes with it. "动画主题" stays below when it
  // loses one of its two titles.
  second.RemoveTitle("秋风", "风景");
  index.GetCategories(&list);
  EXPECT_EQ(Joined(list), "动画主题|");
  index.RemoveTitle("春天", "动画主题");
  index.GetAllTitles(&list);
  EXPECT_EQ(Joined(list), "夏日|");
  // On disk a category is a section and a title is a key with an empty value, with a blank line
  // closing the section.
  EXPECT_EQ(Get("avtitle\\title.inf"), "[动画主题]\r\n夏日=\r\n\r\n");

  // The manager reads the same index.
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  // The second argument selects what is listed: 1 gives titles, 0 gives categories.
  mrg->ListTitles(&list, 1);
  EXPECT_EQ(Joined(list), "夏日|");
  mrg->ListTitles(&list, 0);
  EXPECT_EQ(Joined(list), "动画主题|");
  mrg->GetCategoryTitles("动画主题", &list);
  EXPECT_EQ(Joined(list), "夏日|");
}

TEST_F(TitlePackagesTest, PackTakesListedFilesThatExistAndConfigOnly) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "动画主题");
  Put("avtitle\\春天\\a.png", "png");
  Put("avtitle\\春天\\片头.gif", "gif");
  Put("avtitle\\春天\\stray.txt", "not listed");
  mrg->AddKey("1032_图片文件列表", 1);
  // Of these three just a.png gets into the package. missing.png is not on disk, and the last
  // entry points out of the title folder.
  CStringList pictures = List({"a.png", "missing.png", "..\\title.inf"});
  mrg->AddValues("1032_图片文件列表", &pictures);
  mrg->AddKey("1033_动画文件列表", 1);
  CStringList animations = List({"片头.gif"});
  mrg->AddValues("1033_动画文件列表", &animations);
  mrg->ResetOrSave(0);

  // An empty name stands for the current title.
  mrg->SaveTitle("");
  EXPECT_EQ(EntryNames(Native("avtitle\\春天.tit")),
            (std::set<std::string>{"a.png", "片头.gif", "config.txt"}));
  EXPECT_TRUE(Has("avtitle\\春天\\stray.txt"));  // saving keeps the folder

  CStringList full = List({"a.png"});
  mrg->MakeFullPaths(&full);
  // The list is changed in place, and each name gets the work folder in front of it.
  EXPECT_EQ(Joined(full), root_ + "/avtitle\\春天\\a.png|");

  // Opening another title packs this one and removes what it packed; a file
  // the lists do not name keeps the folder standing.
  mrg->OpenTitle("夏日");
  EXPECT_FALSE(Has("avtitle\\春天\\a.png"));
  EXPECT_FALSE(Has("avtitle\\春天\\config.txt"));
  EXPECT_TRUE(Has("avtitle\\春天\\stray.txt"));
  EXPECT_EQ(mrg->GetCurrentTitle(), "夏日");
}

TEST_F(TitlePackagesTest, OpenPacksThePreviousTitleAndReopeningTheCurrentChangesNothing) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "动画主题");
  mrg->AddKey("1041_黑白", 1);
  mrg->ResetOrSave(0);
  mrg->NewTitle("夏日", "风景");
  EXPECT_FALSE(Has("avtitle\\春天"));
  EXPECT_TRUE(Has("avtitle\\春天.tit"));
  EXPECT_TRUE(Has("avtitle\\夏日\\config.txt"));

  // Taken while "夏日" is already open, so reopening it must not pack, unpack or rewrite anything.
  const auto before = Tree();
  mrg->OpenTitle("夏日");
  EXPECT_EQ(Tree(), before);
  // The gray key was set in "春天" alone. Changing titles must not carry keys over.
  EXPECT_FALSE(mrg->HasKey("1041_黑白"));

  mrg->OpenTitle("春天");
  EXPECT_TRUE(mrg->HasKey("1041_黑白"));
  EXPECT_EQ(mrg->GetWorkFolder(), root_ + "/avtitle\\春天");
  EXPECT_FALSE(Has("avtitle\\夏日"));
  EXPECT_TRUE(Has("avtitle\\夏日.tit"));

  CString name, category;
  // Reads name and category out of a package whose title is not open. No temp folder may be left
  // behind.
  mrg->ReadPackageInfo("夏日", &name, &category);
  EXPECT_EQ(name.str(), "夏日");
  EXPECT_EQ(category.str(), "风景");
  EXPECT_FALSE(Has("avtitle\\temp"));

  // Deletes the open title: folder, package and the keys in memory all go, and no title is current
  // afterwards. The work folder then falls back to avtitle\temp.
  mrg->DeleteTitle("春天");
  EXPECT_FALSE(Has("avtitle\\春天"));
  EXPECT_FALSE(Has("avtitle\\春天.tit"));
  EXPECT_EQ(mrg->GetCurrentTitle(), "");
  EXPECT_FALSE(mrg->HasKey("1041_黑白"));
  EXPECT_EQ(mrg->GetWorkFolder(), root_ + "/avtitle\\temp");
  mrg->DeleteTitle("夏日");
  EXPECT_FALSE(Has("avtitle\\夏日.tit"));
}

TEST_F(TitlePackagesTest, NamesThatLeaveTheRootOrHitItsOwnFilesDoNothing) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "动画主题");
  // The package must exist before the tree is recorded. The loop also passes an empty name, for
  // which SaveTitle packs the current title, and a .tit file appearing then would count as a
  // change.
  mrg->SaveTitle("");
  // What the names below would reach if they were taken as they are.
  Put("x\\f", "outside the title root");
  Put("x.tit", "outside the title root");
  Put("avtitle\\temp\\f", "scratch");
  Put("avtitle\\a\\b\\f", "below a title");
  Put("avtitle\\a\\b.tit", "below a title");
  Put("avtitle\\title.inf", "[c]\r\nt=\r\n");
  const auto before = Tree();

  // The names cover steps out of the root, separators of both kinds, reserved names in different
  // letter case, empty and dot names, and characters that Windows file names do not allow.
  const char* names[] = {"..\\x", "../x", "a/b", "a\\b", "TEMP", "temp", "Title.INF", "", ".", "..",
                         "c:x", "a*", "a?", "a\"", "a<", "a>", "a|b", "a\tb"};
  for (const char* name : names) {
    mrg->OpenTitle(name);
    mrg->NewTitle(name, "c");
    mrg->PackTitle(name, 1);
    mrg->SaveTitle(name);
    mrg->UnpackTitle(name);
    // ReadPackageInfo must leave its outputs alone for a refused name, so they start with a text
    // that would show any write.
    CString n = "unchanged", c = "unchanged";
    mrg->ReadPackageInfo(name, &n, &c);
    EXPECT_EQ(n.str(), "unchanged") << name;
    mrg->DeleteTitle(name);
    EXPECT_EQ(Tree(), before) << name;
    EXPECT_EQ(mrg->GetCurrentTitle(), "春天") << name;
  }
  // 0x5C alone is a backslash, so the check has to step over whole double-byte characters and not
  // look at single bytes.
  EXPECT_TRUE(CConfigMrg::IsUsableTitleName("\x95\x5C"));  // a double-byte character ending in 0x5C
  // A reserved name counts only when it is the whole name, not when it is the beginning of one.
  EXPECT_TRUE(CConfigMrg::IsUsableTitleName("temp2"));
}

TEST_F(TitlePackagesTest, APackageThatCannotBeWrittenKeepsTheTitle) {
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "动画主题");
  Put("avtitle\\春天\\a.png", "png");
  mrg->AddKey("1032_图片文件列表", 1);
  CStringList pictures = List({"a.png"});
  mrg->AddValues("1032_图片文件列表", &pictures);
  mrg->ResetOrSave(0);
  // A folder with a file in it stands where the package goes.
  Put("avtitle\\春天.tit\\held", "h");

  EXPECT_FALSE(mrg->PackTitle("春天", 1));
  // Opening another title packs the current one and then removes its files. The removal must not
  // happen when the packing failed, as the files would then exist nowhere.
  mrg->OpenTitle("夏日");
  EXPECT_EQ(Get("avtitle\\春天\\a.png"), "png");
  EXPECT_TRUE(Has("avtitle\\春天\\config.txt"));
  EXPECT_EQ(Get("avtitle\\春天.tit\\held"), "h");
}

TEST_F(TitlePackagesTest, TitleSurvivesPackingAndANewManager) {
  // Left under the build folder afterwards, to look at.
  const std::string artefact = CINEMON_TITLES_ARTEFACT_DIR;
  std::error_code ec;
  std::filesystem::remove_all(artefact, ec);
  UseRoot(artefact);

  // The length is given because the text contains zero bytes, at which a plain literal would be
  // cut off: 6 letters, 7 bytes and the ";" make 14.
  const std::string gif = std::string("GIF89a\x01\x00\x01\x00\x00\x00\x00;", 14);
  const std::string wav = std::string("RIFF") + std::string(5000, '\x7F');
  CConfigMrg* mrg = CConfigMrg::GetInstance();
  mrg->NewTitle("春天", "动画主题");
  Put("avtitle\\春天\\片头.gif", gif);
  Put("avtitle\\春天\\sound.wav", wav);
  // With 1 the call clears the keys, including the camera and microphone a new title starts with.
  // That is why the camera key is expected to be absent after reopening.
  mrg->ResetOrSave(1);
  mrg->AddKey("1014_动画", 1);
  mrg->AddKey("1022_声音文件", 1);
  mrg->AddKey("1033_动画文件列表", 1);
  CStringList animations = List({"片头.gif"});
  mrg->AddValues("1033_动画文件列表", &animations);
  mrg->AddKey("1034_声音文件列表", 1);
  CStringList sounds = List({"sound.wav"});
  mrg->AddValues("1034_声音文件列表", &sounds);
  mrg->AddKey("1045_模糊", 1);
  CStringList blur = List({"3"});
  mrg->AddValues("1045_模糊", &blur);
  mrg->ResetOrSave(0);
  // Kept to compare with the unpacked file, which has to match it byte for byte.
  const std::string config = Get("avtitle\\春天\\config.txt");
  mrg->CloseTitle();
  EXPECT_FALSE(Has("avtitle\\春天"));
  ASSERT_TRUE(Has("avtitle\\春天.tit"));

  CConfigMrg::ReleaseInstance();
  mrg = CConfigMrg::GetInstance();
  mrg->OpenTitle("春天");
  EXPECT_EQ(Get("avtitle\\春天\\片头.gif"), gif);
  EXPECT_EQ(Get("avtitle\\春天\\sound.wav"), wav);
  EXPECT_EQ(Get("avtitle\\春天\\config.txt"), config);
  EXPECT_TRUE(mrg->HasKey("1014_动画"));
  EXPECT_TRUE(mrg->HasKey("1022_声音文件"));
  EXPECT_FALSE(mrg->HasKey("1011_摄像头"));
  CStringList values;
  mrg->GetValues("1033_动画文件列表", &values);
  EXPECT_EQ(Joined(values), "片头.gif|");
  mrg->GetValues("1045_模糊", &values);
  EXPECT_EQ(Joined(values), "3|");
  mrg->MakeFullPaths(&values);
  // The entry is a blur level and no such file exists. The path is put together without looking at
  // the disk.
  EXPECT_EQ(Joined(values), artefact + "/avtitle\\春天\\3|");
  // Keep the artefact out of the scratch clean-up.
  CConfigMrg::ReleaseInstance();
}

}  // namespace
