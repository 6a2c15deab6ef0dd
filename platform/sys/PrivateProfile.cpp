#include "platform/sys/PrivateProfile.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/registry/WinReg.h"
#include "platform/sys/Path.h"

namespace plat {
namespace {

constexpr const char* kDefaultFile = "win.ini";

bool IsBlank(char c) { return c == ' ' || c == '\t'; }

std::string_view Trim(std::string_view s) {
  while (!s.empty() && IsBlank(s.front())) s.remove_prefix(1);
  while (!s.empty() && (IsBlank(s.back()) || s.back() == '\r')) s.remove_suffix(1);
  return s;
}

// The first ']' that is not the trail byte of a double-byte character.
size_t FindClose(std::string_view t) {
  for (size_t i = 0; i < t.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(t[i]);
    if (c == ']') return i;
    if (c >= 0x81 && c <= 0xFE) ++i;
  }
  return std::string_view::npos;
}

bool HasLineBreak(LPCSTR text) { return text && std::strpbrk(text, "\r\n") != nullptr; }

// One line of the file, kept byte for byte with its line end so that a
// rewrite changes only the lines it means to.
struct Line {
  enum Kind { Other, Section, Key };
  std::string text;  // without the line end
  std::string end;   // "\r\n", "\n" or "" (last line without one)
  Kind kind = Other;
  std::string name;   // section or key name
  std::string value;  // key lines: the value, trimmed and unquoted
};

void Classify(Line& line) {
  std::string_view t = Trim(line.text);
  line.kind = Line::Other;
  line.name.clear();
  line.value.clear();
  if (t.empty() || t.front() == ';') return;
  if (t.front() == '[') {
    t.remove_prefix(1);
    const size_t close = FindClose(t);
    line.kind = Line::Section;
    line.name = Trim(close == std::string_view::npos ? t : t.substr(0, close));
    return;
  }
  const size_t eq = t.find('=');
  if (eq == std::string_view::npos) return;
  line.kind = Line::Key;
  line.name = Trim(t.substr(0, eq));
  std::string_view v = Trim(t.substr(eq + 1));
  if (v.size() >= 2 && (v.front() == '"' || v.front() == '\'') && v.back() == v.front()) {
    v = v.substr(1, v.size() - 2);
  }
  line.value = v;
}

struct Profile {
  std::vector<Line> lines;

  void Parse(const std::string& text) {
    lines.clear();
    size_t pos = 0;
    while (pos < text.size()) {
      const size_t nl = text.find('\n', pos);
      Line line;
      if (nl == std::string::npos) {
        line.text = text.substr(pos);
        pos = text.size();
      } else {
        size_t stop = nl;
        line.end = "\n";
        if (stop > pos && text[stop - 1] == '\r') {
          --stop;
          line.end = "\r\n";
        }
        line.text = text.substr(pos, stop - pos);
        pos = nl + 1;
      }
      lines.push_back(std::move(line));
    }
    for (Line& l : lines) Classify(l);
  }

  std::string Serialise() const {
    std::string out;
    for (const Line& l : lines) out += l.text + l.end;
    return out;
  }

  // The line end the file uses (its first one), CRLF for a new file.
  std::string LineEnd() const {
    for (const Line& l : lines) {
      if (!l.end.empty()) return l.end;
    }
    return "\r\n";
  }

  // Index of the header of the first section called `name`, or -1.
  // The names asked for are trimmed as the file's are: "key " finds "key".
  int FindSection(std::string_view name) const {
    name = Trim(name);
    for (size_t i = 0; i < lines.size(); ++i) {
      if (lines[i].kind == Line::Section && GbkEqualNoCase(lines[i].name, name)) return static_cast<int>(i);
    }
    return -1;
  }

  // One past the last line of the section whose header is at `header`.
  size_t SectionEnd(int header) const {
    size_t i = static_cast<size_t>(header) + 1;
    while (i < lines.size() && lines[i].kind != Line::Section) ++i;
    return i;
  }

  int FindKey(int header, std::string_view key) const {
    key = Trim(key);
    const size_t end = SectionEnd(header);
    for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
      if (lines[i].kind == Line::Key && GbkEqualNoCase(lines[i].name, key)) return static_cast<int>(i);
    }
    return -1;
  }

  void Insert(size_t at, std::string text) {
    const std::string end = LineEnd();
    // The line before the new one gets a line end when it was the last one.
    if (at > 0 && lines[at - 1].end.empty()) lines[at - 1].end = end;
    Line line;
    line.text = std::move(text);
    line.end = end;
    Classify(line);
    lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(at), std::move(line));
  }
};

// ---- the file ---------------------------------------------------------------

bool ReadFd(int fd, std::string& out) {
  out.clear();
  char buf[8192];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) return true;
    out.append(buf, static_cast<size_t>(n));
  }
}

bool LockFd(int fd, int how) {
  while (::flock(fd, how) != 0) {
    if (errno != EINTR) return false;
  }
  return true;
}

// Reads the file under a shared lock; a missing file reads as empty.
bool ReadProfile(const std::string& path, std::string& text) {
  text.clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return errno == ENOENT;
  const bool ok = LockFd(fd, LOCK_SH) && ReadFd(fd, text);
  ::close(fd);  // releases the lock
  return ok;
}

// The file opened and locked exclusively. A writer replaces the file by a
// rename, so the lock is good only when the locked file is still the one the
// name leads to; otherwise the next writer's file is opened and locked again.
class ExclusiveFile {
 public:
  // With `create` false a missing file is reported by Missing(), not created.
  ExclusiveFile(const std::string& path, bool create) {
    for (int attempt = 0; attempt < 100; ++attempt) {
      fd_ = ::open(path.c_str(), O_RDWR | O_CLOEXEC | (create ? O_CREAT : 0), 0600);
      if (fd_ < 0) {
        missing_ = errno == ENOENT;
        return;
      }
      struct stat held {}, named {};
      if (!LockFd(fd_, LOCK_EX) || ::fstat(fd_, &held) != 0) {
        Close();
        return;
      }
      if (::stat(path.c_str(), &named) == 0 && named.st_ino == held.st_ino && named.st_dev == held.st_dev) {
        mode_ = held.st_mode & 0777;
        return;
      }
      Close();
    }
  }
  ~ExclusiveFile() { Close(); }
  ExclusiveFile(const ExclusiveFile&) = delete;
  ExclusiveFile& operator=(const ExclusiveFile&) = delete;

  bool Ok() const { return fd_ >= 0; }
  bool Missing() const { return missing_; }
  int Fd() const { return fd_; }
  mode_t Mode() const { return mode_; }

 private:
  void Close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
  }
  int fd_ = -1;
  bool missing_ = false;
  mode_t mode_ = 0600;
};

// Writes `text` to a temporary file beside `path` and renames it over `path`.
bool ReplaceFile(const std::string& path, const std::string& text, mode_t mode) {
  std::string tmp = path + ".XXXXXX";
  const int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) return false;
  bool ok = ::fchmod(fd, mode) == 0;
  size_t done = 0;
  while (ok && done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) ok = false;
    else done += static_cast<size_t>(n);
  }
  ok = ok && ::fsync(fd) == 0;
  ok = (::close(fd) == 0) && ok;
  ok = ok && ::rename(tmp.c_str(), path.c_str()) == 0;
  if (!ok) ::unlink(tmp.c_str());
  return ok;
}

// Writes a list of names: each followed by NUL, the list by a second NUL; cut
// to fit with two NULs at the end. Returns the length without the final NUL.
DWORD CopyList(const std::vector<std::string_view>& names, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  if (size == 1) {
    buffer[0] = '\0';
    return 0;
  }
  std::string list;
  for (std::string_view n : names) {
    list.append(n);
    list.push_back('\0');
  }
  if (list.size() + 1 <= size) {
    std::memcpy(buffer, list.data(), list.size());
    buffer[list.size()] = '\0';
    if (list.empty() && size > 1) buffer[1] = '\0';
    return static_cast<DWORD>(list.size());
  }
  std::memcpy(buffer, list.data(), size - 2);
  buffer[size - 2] = '\0';
  buffer[size - 1] = '\0';
  return size - 2;
}

DWORD CopyValue(std::string_view value, LPSTR buffer, DWORD size) {
  if (!buffer || size == 0) return 0;
  const size_t n = value.size() < size - 1 ? value.size() : size - 1;
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<DWORD>(n);
}

std::vector<std::string_view> SectionNames(const Profile& p) {
  std::vector<std::string_view> names;
  for (const Line& l : p.lines) {
    if (l.kind != Line::Section) continue;
    bool seen = false;
    for (std::string_view n : names) seen = seen || GbkEqualNoCase(n, l.name);
    if (!seen) names.push_back(l.name);
  }
  return names;
}

}  // namespace

bool GbkEqualNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    const unsigned char x = static_cast<unsigned char>(a[i]);
    const unsigned char y = static_cast<unsigned char>(b[i]);
    if (x == y) {
      // A lead byte: its trail byte is compared as it is.
      if (x >= 0x81 && x <= 0xFE && i + 1 < a.size()) {
        ++i;
        if (a[i] != b[i]) return false;
      }
      continue;
    }
    const unsigned char lx = (x >= 'A' && x <= 'Z') ? x + 32 : x;
    const unsigned char ly = (y >= 'A' && y <= 'Z') ? y + 32 : y;
    if (lx != ly || lx < 'a' || lx > 'z') return false;
  }
  return true;
}

bool PrivateProfilePath(LPCSTR fileName, std::string& nativePath, bool forWriting) {
  nativePath.clear();
  if (!fileName || !*fileName) {
    nativePath = RegistryRoot() + "/" + kDefaultFile;
    return true;
  }
  return forWriting ? NativeWritePath(fileName, nativePath) : NativePath(fileName, nativePath);
}

}  // namespace plat

DWORD GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer, DWORD size,
                               LPCSTR fileName) {
  if (!buffer || size == 0) return 0;
  std::string path, text;
  plat::Profile profile;
  if (plat::PrivateProfilePath(fileName, path) && plat::ReadProfile(path, text)) profile.Parse(text);

  if (!section) return plat::CopyList(plat::SectionNames(profile), buffer, size);
  const int header = profile.FindSection(section);
  if (!key) {
    std::vector<std::string_view> keys;
    if (header >= 0) {
      const size_t end = profile.SectionEnd(header);
      for (size_t i = static_cast<size_t>(header) + 1; i < end; ++i) {
        if (profile.lines[i].kind == plat::Line::Key) keys.push_back(profile.lines[i].name);
      }
    }
    return plat::CopyList(keys, buffer, size);
  }
  const int line = header >= 0 ? profile.FindKey(header, key) : -1;
  if (line >= 0) return plat::CopyValue(profile.lines[static_cast<size_t>(line)].value, buffer, size);
  std::string_view def = defaultValue ? defaultValue : "";
  while (!def.empty() && def.back() == ' ') def.remove_suffix(1);
  return plat::CopyValue(def, buffer, size);
}

DWORD GetPrivateProfileSectionNamesA(LPSTR buffer, DWORD size, LPCSTR fileName) {
  return GetPrivateProfileStringA(nullptr, nullptr, nullptr, buffer, size, fileName);
}

BOOL WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
  if (!section) return FALSE;
  // A line break would let the text start lines of its own (other keys or
  // sections) in the file.
  if (plat::HasLineBreak(section) || plat::HasLineBreak(key) || plat::HasLineBreak(value)) return FALSE;
  std::string path, given;
  if (!plat::PrivateProfilePath(fileName, path, true)) return FALSE;
  const bool removing = !key || !value;
  // A file given in the program folder and not yet written under the data
  // root: the written copy starts as the given file, so its other keys stay.
  std::string givenText;
  const bool seed = plat::PrivateProfilePath(fileName, given) && given != path && plat::ReadProfile(given, givenText);
  if (!removing || seed) {
    // The registry store's folder may not exist before its first use.
    const size_t slash = path.rfind('/');
    if (slash != std::string::npos && slash > 0) plat::CreateNativeDirectories(path.substr(0, slash));
  }
  if (seed) {
    struct stat st {};
    if (::stat(path.c_str(), &st) != 0 && !plat::ReplaceFile(path, givenText, 0600)) return FALSE;
  }
  plat::ExclusiveFile file(path, !removing);
  if (!file.Ok()) return (removing && file.Missing()) ? TRUE : FALSE;

  std::string text;
  if (!plat::ReadFd(file.Fd(), text)) return FALSE;
  plat::Profile profile;
  profile.Parse(text);

  const int header = profile.FindSection(section);
  if (!key) {
    if (header < 0) return TRUE;
    const size_t end = profile.SectionEnd(header);
    profile.lines.erase(profile.lines.begin() + header, profile.lines.begin() + static_cast<std::ptrdiff_t>(end));
  } else if (!value) {
    const int line = header >= 0 ? profile.FindKey(header, key) : -1;
    if (line < 0) return TRUE;
    profile.lines.erase(profile.lines.begin() + line);
  } else if (header < 0) {
    profile.Insert(profile.lines.size(), std::string("[") + section + "]");
    profile.Insert(profile.lines.size(), std::string(key) + "=" + value);
  } else if (const int line = profile.FindKey(header, key); line >= 0) {
    plat::Line& l = profile.lines[static_cast<size_t>(line)];
    l.text = l.name + "=" + value;
    plat::Classify(l);
  } else {
    // After the section's last key, so comments that open the next section
    // stay with it.
    size_t at = static_cast<size_t>(header) + 1;
    const size_t end = profile.SectionEnd(header);
    for (size_t i = at; i < end; ++i) {
      if (profile.lines[i].kind == plat::Line::Key) at = i + 1;
    }
    profile.Insert(at, std::string(key) + "=" + value);
  }
  return plat::ReplaceFile(path, profile.Serialise(), file.Mode()) ? TRUE : FALSE;
}
