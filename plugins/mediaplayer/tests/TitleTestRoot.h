// A scratch data root for the title tests: ROOTDIR (through a host that
// answers only that) points at <scratch>/root/, so a path that escaped the
// root would land in <scratch> and show in Tree(). Files are put and read by
// Windows-style GBK paths relative to ROOTDIR, as the title code names them.
#pragma once

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <string>

#include "include/hostadd/IMBase.h"
#include "platform/sys/Path.h"
#include "plugins/mediaplayer/ConfigMrg.h"

class RootDirHost : public IMBase {
 public:
  explicit RootDirHost(std::string root) : m_root(std::move(root)) {}
  bool GetConfigString(std::string key, std::string* value) override {
    if (key != "ROOTDIR") return false;
    *value = m_root + "/";
    return true;
  }

 private:
  std::string m_root;
};

class TitleTestRoot : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (std::filesystem::temp_directory_path() / "cinemon-titles-XXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    scratch_ = pattern;
    UseRoot(scratch_ + "/root");
  }
  void TearDown() override {
    CConfigMrg::ReleaseInstance();
    IMBase::SetIMInstance(nullptr);
    plat::SetDataRoot("");
    plat::SetProgramFolder("");
    host_.reset();
    std::error_code ec;
    if (!scratch_.empty()) std::filesystem::remove_all(scratch_, ec);
  }

  void UseRoot(const std::string& root) {
    root_ = root;
    std::filesystem::create_directories(root_);
    plat::SetDataRoot(root_);
    plat::SetProgramFolder(root_);
    host_ = std::make_unique<RootDirHost>(root_);
    IMBase::SetIMInstance(host_.get());
  }

  // winRel is relative to ROOTDIR, GBK, "\" separated.
  std::string Native(const std::string& winRel) {
    std::string out;
    EXPECT_TRUE(plat::NativeWritePath(root_ + "/" + winRel, out)) << winRel;
    return out;
  }
  void Put(const std::string& winRel, const std::string& bytes) {
    std::filesystem::path p = Native(winRel);
    std::filesystem::create_directories(p.parent_path());
    std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  }
  std::string Get(const std::string& winRel) {
    std::ifstream in(Native(winRel), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  bool Has(const std::string& winRel) { return std::filesystem::exists(Native(winRel)); }

  // Every entry below the scratch folder with the size of each file.
  std::set<std::string> Tree() const {
    std::set<std::string> out;
    for (const auto& e : std::filesystem::recursive_directory_iterator(scratch_)) {
      std::string line = std::filesystem::relative(e.path(), scratch_).string();
      if (e.is_regular_file()) line += " " + std::to_string(e.file_size());
      out.insert(line);
    }
    return out;
  }

  std::string scratch_;
  std::string root_;
  std::unique_ptr<RootDirHost> host_;
};
