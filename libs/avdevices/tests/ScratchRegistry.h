// Points the registry store at a fresh folder for one test, so that the
// codec's settings never reach the user's own store, and back afterwards.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/registry/WinReg.h"

class ScratchRegistry {
 public:
  ScratchRegistry() {
    std::string pattern = (std::filesystem::temp_directory_path() / "camvox-XXXXXX").string();
    if (::mkdtemp(pattern.data()) != nullptr) dir_ = pattern;
    plat::SetRegistryRoot(dir_ + "/reg");
  }
  ~ScratchRegistry() {
    plat::SetRegistryRoot("");
    std::error_code ec;
    if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
  }
  ScratchRegistry(const ScratchRegistry&) = delete;
  ScratchRegistry& operator=(const ScratchRegistry&) = delete;

  const std::string& dir() const { return dir_; }

 private:
  std::string dir_;
};
