// A scratch lobby folder per test under the test's working folder (the build
// folder), made the program folder and the data root for the test and left
// behind afterwards to look at.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include "platform/sys/Path.h"

class LobbyScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    root_ = std::filesystem::current_path() / "lobby_scratch" / (std::string(info->test_suite_name()) + "." + info->name());
    std::filesystem::remove_all(root_);
    std::filesystem::create_directories(root_);
    Use(root_);
  }
  void TearDown() override {
    plat::SetDataRoot("");
    plat::SetProgramFolder("");
  }

  // Points the program folder and the data root at `folder`.
  static void Use(const std::filesystem::path& folder) {
    plat::SetProgramFolder(folder.string());
    plat::SetDataRoot(folder.string());
  }

  // Writes `text` to `relative` under the scratch folder, making folders.
  void Write(const std::string& relative, const std::string& text) { WriteAt(root_, relative, text); }
  static void WriteAt(const std::filesystem::path& root, const std::string& relative, const std::string& text) {
    const std::filesystem::path path = root / relative;
    std::filesystem::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
  }
  std::string Read(const std::string& relative) const {
    std::ifstream in(root_ / relative, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
  }

  std::filesystem::path root_;
};
