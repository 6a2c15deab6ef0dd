/*
 * Turns relative paths into absolute ones under the build or source root. The first request walks
 * up from the executable to find both roots, which are then kept for the whole run; later requests
 * just join and store strings. A root that cannot be found aborts the program, so callers get no
 * null pointer.
 */
#include "testing/common/BuildTree.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>

namespace testing_support {
namespace {

[[noreturn]] void Fail(const std::string& what) {
  std::fprintf(stderr, "build tree: %s\n", what.c_str());
  std::fflush(stderr);
  std::abort();
}

struct Roots {
  std::string build;
  std::string source;
};

Roots FindRoots() {
  namespace fs = std::filesystem;
  std::error_code ec;
  const fs::path exe = fs::read_symlink("/proc/self/exe", ec);
  if (ec) Fail("cannot read /proc/self/exe: " + ec.message());
  Roots roots;
  for (fs::path dir = exe.parent_path(); !dir.empty(); dir = dir.parent_path()) {
    if (fs::is_regular_file(dir / "CMakeCache.txt", ec)) {
      roots.build = dir.string();
      break;
    }
    // The parent of the root path is itself, so without this break the walk would not end.
    if (dir == dir.root_path()) break;
  }
  if (roots.build.empty()) Fail("no CMakeCache.txt in any folder above " + exe.string());
  std::ifstream cache(roots.build + "/CMakeCache.txt");
  const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
  for (std::string line; std::getline(cache, line);) {
    if (line.compare(0, key.size(), key) == 0) {
      roots.source = line.substr(key.size());
      break;
    }
  }
  if (roots.source.empty()) Fail(roots.build + "/CMakeCache.txt names no source folder");
  return roots;
}

const Roots& TheRoots() {
  // Initialised once, even when several threads make the first call together.
  static const Roots roots = FindRoots();
  return roots;
}

// Callers keep the pointer as long as they like (in tables, across threads,
// in other static objects): every path stays in one set that is never freed.
const char* Under(const std::string& root, const char* relative) {
  static std::mutex lock;
  static auto* paths = new std::set<std::string>;
  const std::string rel = relative;
  // Both "" and "." give the root itself, with no slash added.
  std::string path = rel.empty() || rel == "." ? root : root + "/" + rel;
  const std::lock_guard<std::mutex> hold(lock);
  // A repeated path yields the entry already stored, and set nodes do not move on later inserts,
  // so earlier pointers stay valid.
  return paths->insert(std::move(path)).first->c_str();
}

}  // namespace

const char* InBuildTree(const char* relative) { return Under(TheRoots().build, relative); }

const char* InSourceTree(const char* relative) { return Under(TheRoots().source, relative); }

}  // namespace testing_support
