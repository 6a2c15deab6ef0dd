/*
 * Exercises the lobby skin object: the paths it builds from the skin list, the desk picture it
 * loads from the chosen skin, and its hold on web page controllers. Constructing a CHallSkin
 * already reads the list, so each fixture test writes its INI text and pictures into the scratch
 * folder first and then compares the resulting relative paths. The global pointer g_pHallSkin is
 * shared state: it points to the living skin and is null again once that skin is destroyed. The
 * last test leaves the scratch folder out and reads the built program folder, which is why it sets
 * and clears the data root itself.
 */
#include "game/lobby/HallSkin.h"

#include <gtest/gtest.h>

#include <QImage>
#include <QString>
#include <string>
#include <vector>

#include "game/lobby/tests/LobbyScratch.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"

namespace {

class HallSkinTest : public LobbyScratch {
 protected:
  // A picture of the given size at `relative` under the scratch folder.
  void Picture(const std::string& relative, int w, int h) {
    const auto path = root_ / relative;
    // QImage::save does not create folders, so the parents have to exist before the picture is
    // written.
    std::filesystem::create_directories(path.parent_path());
    QImage image(w, h, QImage::Format_RGB32);
    image.fill(Qt::darkGreen);
    // A failed ASSERT returns from this helper alone; the calling test is marked failed but runs
    // on.
    ASSERT_TRUE(image.save(QString::fromStdString(path.string())));
  }
};

TEST_F(HallSkinTest, SkinListNamesTheFolder) {
  // Stored with another spelling than the one the lobby asks for.
  Write("lobby/skins/SKIN.INI", "[defaultskin]\nNAME=Skin2\n");
  // Width and height differ, so a swapped size would show in the comparison below.
  Picture("lobby/skins/Skin2/Table/table12.png", 30, 20);
  CHallSkin skin;
  EXPECT_EQ(g_pHallSkin, &skin);
  // The path keeps the lobby's own spelling, although the folder on disk was written as
  // "lobby/skins".
  EXPECT_EQ(skin.GetSkinPath(), "Lobby/Skins/Skin2/");
  EXPECT_EQ(skin.GetSkinIniPath(), "Lobby/Skins/Skin2/skin.ini");
  EXPECT_EQ(skin.GetSkinFilePath("HallDlg/bk.bmp"), "Lobby/Skins/Skin2/HallDlg/bk.bmp");
  // With nothing appended yet, the main-window folder equals the skin path.
  EXPECT_EQ(skin.GetMainWindowFolder(), "Lobby/Skins/Skin2/");
  EXPECT_EQ(skin.GetDeskPicture().size(), QSize(30, 20));
  EXPECT_EQ(skin.GetDeskPicture().pixelColor(5, 5), QColor(Qt::darkGreen));
}

TEST_F(HallSkinTest, MissingListOrPictureGivesEmptyNameOrNullPicture) {
  struct Case {
    const char* list;  // null: no skin list
    const char* folder;
  };
  // The path is "Lobby/Skins/" plus the name plus "/", so a missing or empty name leaves two
  // slashes in a row.
  const Case cases[] = {
      {nullptr, "Lobby/Skins//"},
      {"[DefaultSkin]\nName=\n", "Lobby/Skins//"},
      {"[Main]\nSkinCount=3\n", "Lobby/Skins//"},
      {"[DefaultSkin]\nName=Skin1\n", "Lobby/Skins/Skin1/"},  // no picture in the skin
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    // Each round starts without the previous list; on the first round there is nothing to remove,
    // which remove_all accepts.
    std::filesystem::remove_all(root_ / "Lobby");
    if (c.list) Write("Lobby/Skins/Skin.ini", c.list);
    CHallSkin skin;
    EXPECT_EQ(skin.GetSkinPath(), c.folder);
    EXPECT_TRUE(skin.GetDeskPicture().isNull());
    EXPECT_EQ(skin.GetDeskPicture().width(), 0);
  }
  // The skin of each round was destroyed at the end of its loop body, and its destructor has
  // cleared the global pointer.
  EXPECT_EQ(g_pHallSkin, nullptr);
}

TEST_F(HallSkinTest, MainWindowFolderTakesTextAsItIs) {
  Write("Lobby/Skins/Skin.ini", "[DefaultSkin]\nName=Skin0\n");
  CHallSkin skin;
  // The texts hold printf conversions, which must come through as plain characters. The steps
  // build on each other: "50%s" is followed by "%d%n/", giving "50%s%d%n/", and the empty text
  // adds nothing.
  const struct {
    const char* text;
    const char* folder;
  } steps[] = {{"50%s", "Lobby/Skins/Skin0/50%s"}, {"%d%n/", "Lobby/Skins/Skin0/50%s%d%n/"}, {"", "Lobby/Skins/Skin0/50%s%d%n/"}};
  for (const auto& step : steps) {
    skin.AppendToMainWindowFolder(step.text);
    EXPECT_EQ(skin.GetMainWindowFolder(), step.folder);
  }
  // Appending changes the main-window folder and leaves the skin path as loaded.
  EXPECT_EQ(skin.GetSkinPath(), "Lobby/Skins/Skin0/");
  // Loading again starts the main-window folder afresh.
  skin.Load();
  EXPECT_EQ(skin.GetMainWindowFolder(), "Lobby/Skins/Skin0/");
}

// A web page controller as the skin sees it: reference counted, freeing
// itself on its last Release, and noting when that happens.
class FakeController final : public IUnknown {
 public:
  FakeController(std::vector<std::string>* log, std::string name) : log_(log), name_(std::move(name)) {}
  // No interface is offered: the out pointer is set to null, as COM asks of a failed query.
  HRESULT QueryInterface(REFIID, void** object) override {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return ++count_; }
  ULONG Release() override {
    // The new count is kept in a local because the member is gone once "delete this" has run.
    const ULONG left = --count_;
    if (left == 0) {
      // The global pointer is read at the moment of freeing, so the log text records whether the
      // skin still counted as alive.
      log_->push_back(name_ + (g_pHallSkin ? " freed while the skin lives" : " freed"));
      delete this;
    }
    return left;
  }

 private:
  // Being private, the destructor can be reached through Release alone, which rules out stack
  // objects and a plain delete from a test.
  ~FakeController() = default;
  std::vector<std::string>* log_;
  std::string name_;
  ULONG count_ = 1;  // the creator's
};

// Each controller starts with the creator's one reference and AddController brings it to two.
// Releasing "a" and "b" here leaves the skin's reference, so they die with the skin, while "kept"
// still has the creator's.
TEST_F(HallSkinTest, RecordedControllersAreFreedOnceByTheirLastRelease) {
  std::vector<std::string> log;
  FakeController* kept = nullptr;
  {
    // Held by pointer so that the test picks the moment of destruction.
    auto skin = std::make_unique<CHallSkin>();
    auto* a = new FakeController(&log, "a");
    auto* b = new FakeController(&log, "b");
    kept = new FakeController(&log, "kept");
    skin->AddController(a);
    skin->AddController(b);
    skin->AddController(kept);
    skin->AddController(nullptr);
    // Four calls, three entries: the null pointer is not recorded.
    EXPECT_EQ(skin->ControllerCount(), 3u);
    a->Release();
    b->Release();
    EXPECT_TRUE(log.empty());
    // The destructor clears the global pointer before it lets go.
    skin.reset();
  }
  EXPECT_EQ(log, (std::vector<std::string>{"a freed", "b freed"}));
  // A controller someone still holds outlives the skin.
  kept->Release();
  EXPECT_EQ(log, (std::vector<std::string>{"a freed", "b freed", "kept freed"}));
}

// The files the build puts into the program folder.
TEST(HallSkinFilesTest, BuiltProgramFolderHoldsTheSkins) {
  plat::SetProgramFolder("");
  // The ini names used below are relative, so the data root must be the program folder for them to
  // reach the built files.
  plat::SetDataRoot(plat::ProgramFolder());
  char name[64] = {};
  GetPrivateProfileStringA("DefaultSkin", "Name", "", name, sizeof(name), kSkinListFile);
  EXPECT_STREQ(name, "Skin2");
  char count[8] = {};
  GetPrivateProfileStringA("Main", "SkinCount", "", count, sizeof(count), kSkinListFile);
  EXPECT_STREQ(count, "3");
  // Kept beyond the loop to compare its size with the picture the skin object loads.
  QImage skin2;
  for (const char* folder : {"Skin0", "Skin1", "Skin2"}) {
    SCOPED_TRACE(folder);
    const std::string base = plat::ProgramFolder() + "/Lobby/Skins/" + folder;
    QImage picture(QString::fromStdString(base + "/Table/table12.png"));
    // An assertion that stops the test, since the pixel checks below need a loaded picture.
    ASSERT_FALSE(picture.isNull());
    // A table in the middle of the cell, seats around it, ground clear.
    EXPECT_GT(picture.pixelColor(picture.width() / 2, picture.height() / 2).alpha(), 200);
    EXPECT_EQ(picture.pixelColor(0, 0).alpha(), 0);
    char skinName[64] = {};
    GetPrivateProfileStringA("Main", "SkinName", "", skinName, sizeof(skinName),
                             ("Lobby/Skins/" + std::string(folder) + "/skin.ini").c_str());
    EXPECT_STRNE(skinName, "");
    if (std::string(folder) == "Skin2") skin2 = picture;
  }
  CHallSkin skin;
  EXPECT_EQ(skin.GetSkinPath(), "Lobby/Skins/Skin2/");
  EXPECT_EQ(skin.GetDeskPicture().size(), skin2.size());
  // The data root is global; clearing it keeps later tests from reading the built folder.
  plat::SetDataRoot("");
}

}  // namespace
