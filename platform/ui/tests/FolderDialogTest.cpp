/*
 * Checks the folder chooser without a person at the screen: a RecordingAnswerer supplies the
 * queued path and records what was asked. The item list that SHBrowseForFolder returns is turned
 * into a path, used as the next starting folder and then freed by the caller. The last calls cover
 * the ways of getting no folder.
 */
#include "platform/ui/FolderDialog.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/ui/MessageBox.h"

namespace {

TEST(FolderDialogTest, TheAnswererPicksTheFolder) {
  // The process id keeps test runs going on at the same time out of each other's folders.
  const auto dir = std::filesystem::temp_directory_path() / ("kit-folder-" + std::to_string(::getpid())) / "recv";
  std::filesystem::create_directories(dir);
  const auto file = dir.parent_path() / "plain.txt";
  // The temporary stream closes at the end of this statement, so the file is complete before it is
  // offered as a folder.
  std::ofstream(file) << "x";

  plat::ui::RecordingAnswerer answers;
  answers.QueueFile(dir.string().c_str());
  char name[MAX_PATH] = "?";
  BROWSEINFO bi;
  bi.lpszTitle = "\xD1\xA1\xD4\xF1\xC4\xBF\xC2\xBC";  // "选择目录"
  bi.pszDisplayName = name;
  bi.ulFlags = BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST pidl = SHBrowseForFolder(&bi);
  ASSERT_NE(nullptr, pidl);
  char path[MAX_PATH] = {};
  EXPECT_TRUE(SHGetPathFromIDList(pidl, path));
  EXPECT_EQ(dir.string(), std::string(path));
  EXPECT_STREQ("recv", name);
  const auto asked = answers.FileDialogs();
  ASSERT_EQ(1u, asked.size());
  EXPECT_TRUE(asked[0].flags & OFN_KIT_FOLDER);
  // The record has no field of its own for the title; it arrives in filter.
  EXPECT_EQ(CString(bi.lpszTitle), asked[0].filter);

  // Starting in the folder picked before.
  bi.pidlRoot = pidl;
  answers.QueueFile(dir.string().c_str());
  LPITEMIDLIST again = SHBrowseForFolder(&bi);
  ASSERT_NE(nullptr, again);
  EXPECT_EQ(CString(dir.string()), answers.FileDialogs().back().fileName);
  CoTaskMemFree(again);
  CoTaskMemFree(pidl);
  EXPECT_FALSE(SHGetPathFromIDList(pidl, path)) << "a freed list is refused";
  EXPECT_STREQ("", path);

  // Cancelled, a file instead of a folder, a folder that is not there.
  EXPECT_EQ(nullptr, SHBrowseForFolder(&bi));
  bi.pidlRoot = nullptr;
  answers.QueueFile(file.string().c_str());
  EXPECT_EQ(nullptr, SHBrowseForFolder(&bi));
  answers.QueueFile((dir / "gone").string().c_str());
  EXPECT_EQ(nullptr, SHBrowseForFolder(&bi));
  std::filesystem::remove_all(dir.parent_path());
}

}  // namespace
