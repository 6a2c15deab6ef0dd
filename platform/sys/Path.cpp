#include "platform/sys/Path.h"

#include <dirent.h>
#include <limits.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <mutex>
#include <vector>

#include "platform/core/GbkText.h"

namespace plat {
namespace {

std::mutex g_folderLock;
std::string g_folderOverride;
std::string g_dataRootOverride;

std::string ExecutableFolder() {
  static const std::string folder = [] {
    std::string buf(PATH_MAX, '\0');
    ssize_t n = ::readlink("/proc/self/exe", buf.data(), buf.size() - 1);
    if (n <= 0) return std::string(".");
    buf.resize(static_cast<size_t>(n));
    size_t slash = buf.rfind('/');
    if (slash == std::string::npos) return std::string(".");
    if (slash == 0) return std::string("/");
    return buf.substr(0, slash);
  }();
  return folder;
}

bool IsSeparator(char c) { return c == '\\' || c == '/'; }

std::string Join(const std::string& base, const std::string& name) {
  if (base.empty()) return name;
  if (base.back() == '/') return base + name;
  return base + "/" + name;
}

char FoldAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i)
    if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
  return true;
}

bool Exists(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0;
}

// The entry of `folder` spelled like `name` apart from ASCII case; the smallest
// such name when several differ only in case, so the choice is stable.
bool FindIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  bool any = false;
  while (dirent* entry = ::readdir(dir)) {
    std::string candidate = entry->d_name;
    if (candidate == "." || candidate == "..") continue;
    if (EqualIgnoringAsciiCase(candidate, name) && (!any || candidate < found)) {
      found = candidate;
      any = true;
    }
  }
  ::closedir(dir);
  return any;
}

bool HasDrivePrefix(std::string_view p) {
  if (p.size() < 2 || p[1] != ':') return false;
  char c = FoldAscii(p[0]);
  return c >= 'a' && c <= 'z';
}

}  // namespace

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_folderOverride.empty()) return g_folderOverride;
  }
  return ExecutableFolder();
}

void SetProgramFolder(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_folderOverride = f;
}

std::string DataRoot() {
  {
    std::lock_guard<std::mutex> lock(g_folderLock);
    if (!g_dataRootOverride.empty()) return g_dataRootOverride;
  }
  if (const char* env = std::getenv("TALVO_DATA_ROOT"); env && *env) {
    std::string root = env;
    while (root.size() > 1 && root.back() == '/') root.pop_back();
    return root;
  }
  return ProgramFolder();
}

void SetDataRoot(const std::string& folder) {
  std::string f = folder;
  while (f.size() > 1 && f.back() == '/') f.pop_back();
  std::lock_guard<std::mutex> lock(g_folderLock);
  g_dataRootOverride = f;
}

namespace {

bool StartsWithFolder(std::string_view path, const std::string& folder) {
  return !folder.empty() && path.substr(0, folder.size()) == folder &&
         (path.size() == folder.size() || IsSeparator(path[folder.size()]) || folder == "/");
}

bool IsRegularFile(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool MapUnder(const std::string& base, std::string_view rest, std::string& out);

}  // namespace

namespace {

// The mapping of NativePath; with `forWriting` a path names its place under the
// data root even when the file is only given in the program folder.
bool MapPath(std::string_view winPath, std::string& out, bool forWriting) {
  out.clear();
  if (winPath.empty() || winPath.find('\0') != std::string_view::npos) return false;

  const std::string folder = ProgramFolder();
  const std::string root = DataRoot();
  std::string_view rest;
  if (StartsWithFolder(winPath, root)) {
    // Already absolute under the data root: its bytes are native, only the
    // remainder is the system's text. Code that names a given file as
    // "ROOTDIR + file" lands here.
    rest = winPath.substr(root.size());
  } else if (StartsWithFolder(winPath, folder)) {
    return MapUnder(folder, winPath.substr(folder.size()), out);
  } else if (winPath[0] == '/') {
    return MapUnder("/", winPath.substr(1), out);
  } else if (HasDrivePrefix(winPath) || (winPath.size() >= 2 && IsSeparator(winPath[0]) && IsSeparator(winPath[1]))) {
    return false;  // a drive or a network share names nothing on this system
  } else {
    rest = winPath;
  }
  if (!MapUnder(root, rest, out)) return false;
  if (forWriting || root == folder || Exists(out)) return true;
  // Not written yet under the data root: a file the suite was given is read
  // from the program folder. Folders and new files stay under the data root,
  // so that nothing is ever written into the program folder.
  std::string given;
  if (MapUnder(folder, rest, given) && IsRegularFile(given)) out = std::move(given);
  return true;
}

}  // namespace

bool NativePath(std::string_view winPath, std::string& out) { return MapPath(winPath, out, false); }

bool NativeWritePath(std::string_view winPath, std::string& out) { return MapPath(winPath, out, true); }

namespace {

bool MapUnder(const std::string& base, std::string_view rest, std::string& out) {
  out.clear();

  // Decoding first makes the split GBK-aware: a 0x5C trail byte becomes part of
  // its character, and only real backslashes remain as 0x5C in UTF-8.
  std::string utf8;
  if (!GbkToUtf8(rest, utf8)) return false;

  std::vector<std::string> parts;
  size_t start = 0;
  for (size_t i = 0; i <= utf8.size(); ++i) {
    if (i == utf8.size() || IsSeparator(utf8[i])) {
      std::string part = utf8.substr(start, i - start);
      start = i + 1;
      if (part.empty() || part == ".") continue;
      if (part == "..") return false;
      parts.push_back(std::move(part));
    }
  }
  const bool trailingSeparator = !utf8.empty() && IsSeparator(utf8.back());

  std::string path = base;
  bool lookUp = true;  // once a component is missing, none below it can exist
  for (const std::string& part : parts) {
    std::string name = part;
    if (lookUp) {
      std::string candidate = Join(path, part);
      if (!Exists(candidate)) {
        std::string found;
        if (FindIgnoringCase(path, part, found))
          name = found;
        else
          lookUp = false;
      }
    }
    path = Join(path, name);
  }
  if (trailingSeparator && path.back() != '/') path += '/';
  out = std::move(path);
  return true;
}

}  // namespace

bool NativeToWin(std::string_view nativePath, std::string& out) {
  out.clear();
  if (nativePath.empty()) return false;
  std::string slashed(nativePath);
  for (char& c : slashed)
    if (c == '/') c = '\\';
  return Utf8ToGbk(slashed, out);
}

bool CreateNativeDirectories(const std::string& nativePath) {
  if (nativePath.empty() || nativePath.find('\0') != std::string::npos) return false;
  size_t pos = 0;
  while (pos <= nativePath.size()) {
    size_t next = nativePath.find('/', pos);
    if (next == std::string::npos) next = nativePath.size();
    if (next > 0) {
      std::string prefix = nativePath.substr(0, next);
      if (::mkdir(prefix.c_str(), 0700) != 0 && errno != EEXIST) return false;
    }
    pos = next + 1;
  }
  struct stat st;
  return ::stat(nativePath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

bool CreateDirectories(std::string_view winPath) {
  std::string native;
  if (!NativePath(winPath, native)) return false;
  return CreateNativeDirectories(native);
}

}  // namespace plat
