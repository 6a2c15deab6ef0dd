// A scratch world for the data, update and registration tests: the program
// folder, the registry store and the user's data folder all point into a fresh
// temporary folder for the test's lifetime; files are put there and read back
// byte by byte.
#pragma once

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"

class DataScratch : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "coredata-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    root_ = pattern;
    prog_ = root_ + "/prog";
    std::filesystem::create_directories(prog_);
    plat::SetProgramFolder(prog_);
    plat::SetRegistryRoot(root_ + "/registry");
    setenv("XDG_DATA_HOME", (root_ + "/share").c_str(), 1);
    // Window classes registered by a test are seen by that test alone.
    std::filesystem::create_directories(root_ + "/run");
    std::filesystem::permissions(root_ + "/run", std::filesystem::perms::owner_all);
    const char* run = getenv("XDG_RUNTIME_DIR");
    savedRuntimeDir_ = run ? run : "";
    hadRuntimeDir_ = run != nullptr;
    setenv("XDG_RUNTIME_DIR", (root_ + "/run").c_str(), 1);
  }
  void TearDown() override {
    plat::SetProgramFolder("");
    plat::SetRegistryRoot("");
    unsetenv("XDG_DATA_HOME");
    if (hadRuntimeDir_) {
      setenv("XDG_RUNTIME_DIR", savedRuntimeDir_.c_str(), 1);
    } else {
      unsetenv("XDG_RUNTIME_DIR");
    }
    std::error_code ec;
    std::filesystem::remove_all(root_, ec);
  }

  // The program folder text as the application keeps it.
  std::string ProgPath() const { return prog_ + "\\"; }

  // rel uses '/' and is relative to the program folder.
  void Put(const std::string& rel, const std::string& bytes) {
    std::filesystem::path p = std::filesystem::path(prog_) / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary) << bytes;
  }
  std::string Get(const std::string& rel) const {
    std::ifstream in(std::filesystem::path(prog_) / rel, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& rel) const { return std::filesystem::exists(std::filesystem::path(prog_) / rel); }

  std::string root_;
  std::string prog_;
  std::string savedRuntimeDir_;
  bool hadRuntimeDir_ = false;
};
