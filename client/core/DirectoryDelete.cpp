/*
 * Deletes whole folder trees, contents before the folder, or the entries of one folder chosen by
 * name. Both public functions first map the folder to a native path and do nothing when that
 * fails. Entries are examined with lstat, so a link counts as itself and not as its target. An
 * entry that cannot be deleted keeps its parent folders alive, because rmdir removes only empty
 * ones, while its siblings still go.
 */
#include "client/core/DirectoryDelete.h"

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <functional>
#include <vector>

#include "platform/core/GbkText.h"
#include "platform/sys/Path.h"

namespace {

// Keeps the lone "/" of the root. The slash must go because lstat on "link/" resolves the link,
// and DeleteTreeNative would then empty the target folder.
std::string WithoutTrailingSlash(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

// Calls fn(name) for every entry except "." and "..". The names are collected
// first so that deleting does not disturb the listing.
void ForEachEntry(const std::string& dir, const std::function<void(const std::string&)>& fn) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return;
  std::vector<std::string> names;
  while (const dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) names.emplace_back(e->d_name);
  }
  ::closedir(d);
  for (const auto& n : names) fn(n);
}

void RemoveFile(const std::string& path, const struct stat& st) {
  // chmod follows links, so the regular-file test also keeps the mode of a link's target
  // unchanged.
  if (S_ISREG(st.st_mode) && !(st.st_mode & S_IWUSR)) ::chmod(path.c_str(), (st.st_mode & 07777) | S_IWUSR);
  ::unlink(path.c_str());
}

void DeleteTreeNative(const std::string& dir) {
  struct stat st;
  if (::lstat(dir.c_str(), &st) != 0) return;
  if (!S_ISDIR(st.st_mode)) {
    // A link (or a file) where a folder was expected: only the entry itself goes.
    if (S_ISLNK(st.st_mode)) ::unlink(dir.c_str());
    return;
  }
  ForEachEntry(dir, [&](const std::string& name) {
    const std::string full = dir + "/" + name;
    struct stat est;
    if (::lstat(full.c_str(), &est) != 0) return;
    if (S_ISDIR(est.st_mode)) {
      DeleteTreeNative(full);
    } else {
      RemoveFile(full, est);
    }
  });
  ::rmdir(dir.c_str());
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// '*' any run of characters, '?' one character; "*.*" matches every name as it
// does on Windows.
bool Matches(const char* pattern, const char* name) {
  if (std::strcmp(pattern, "*.*") == 0) return true;
  const char* starP = nullptr;
  const char* starN = nullptr;
  while (*name) {
    if (*pattern == '*') {
      starP = pattern++;
      starN = name;
    } else if (*pattern == '?' || (*pattern && Lower(*pattern) == Lower(*name))) {
      ++pattern;
      ++name;
    } else if (starP) {
      // Lets the last '*' take one more character and retries the rest of the pattern. With
      // "*.txt" and "a.b.txt", 't' fails against 'b' after the first dot, and the retries go on
      // until '*' covers "a.b".
      pattern = starP + 1;
      name = ++starN;
    } else {
      return false;
    }
  }
  while (*pattern == '*') ++pattern;
  return *pattern == '\0';
}

}  // namespace

void DeleteDirectoryTree(const std::string& folder) {
  std::string native;
  if (!plat::NativePath(folder, native)) return;
  DeleteTreeNative(WithoutTrailingSlash(native));
}

void DeleteFilesByPattern(const std::string& folder, const std::string& extension, const std::string& namePart) {
  std::string native;
  if (!plat::NativePath(folder, native)) return;
  native = WithoutTrailingSlash(native);
  struct stat st;
  if (::stat(native.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return;
  // An empty extension gives "*.", which matches just the names ending in a dot.
  const std::string pattern = (!extension.empty() && extension[0] == '.') ? "*" + extension : "*." + extension;
  ForEachEntry(native, [&](const std::string& entry) {
    std::string name;  // the system's GBK spelling of the on-disk name
    if (!plat::Utf8ToGbk(entry, name)) name = entry;
    if (!Matches(pattern.c_str(), name.c_str()) || name.find(namePart) == std::string::npos) return;
    // Built from the on-disk spelling, since the GBK name used for matching may not name the
    // entry.
    const std::string full = native + "/" + entry;
    struct stat est;
    if (::lstat(full.c_str(), &est) != 0) return;
    if (S_ISDIR(est.st_mode)) {
      DeleteTreeNative(full);
    } else {
      RemoveFile(full, est);
    }
  });
}
