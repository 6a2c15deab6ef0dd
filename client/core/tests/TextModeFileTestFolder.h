// A scratch program folder for the configuration file tests: the program
// folder (and the machine-wide folder) point into a fresh temporary folder for
// the test's lifetime, and files are put there and read back byte by byte.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/sys/Path.h"

class ScratchProgramFolder : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cfgtest-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    plat::SetProgramFolder(root_);
    setenv("XDG_CONFIG_HOME", (root_ + "/xdg").c_str(), 1);
  }
  void TearDown() override {
    plat::SetProgramFolder("");
    unsetenv("XDG_CONFIG_HOME");
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // rel uses '/' and is relative to the scratch folder.
  void Put(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(root_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& rel) {
    std::ifstream in(std::filesystem::path(root_) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& rel) { return std::filesystem::exists(std::filesystem::path(root_) / rel); }

  std::string root_;
};
