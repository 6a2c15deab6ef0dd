// A scratch folder for one test, removed afterwards.
#pragma once

#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <string>

class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp fills in the six X in place, so this must be a writable array. On failure the path
    // stays empty.
    char pattern[] = "/tmp/visagio-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    path_ = made ? made : "";
  }
  ~ScratchDir() {
    std::error_code ec;
    // The error_code overload reports a failed removal without throwing from the destructor.
    if (!path_.empty()) std::filesystem::remove_all(path_, ec);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;

  const std::string& path() const { return path_; }
  std::string operator/(const std::string& name) const { return path_ + "/" + name; }

  // Folders count as existing too.
  static bool Exists(const std::string& native) {
    struct stat st {};
    return ::stat(native.c_str(), &st) == 0;
  }

 private:
  std::string path_;
};
