// The file-backed registry store behind WinReg.h.
//
// A hive file is text, one line per key and per value, with every byte outside
// the printable ASCII range escaped as %XX, so that GBK names and binary data
// survive unchanged:
//   talvo-registry 1
//   key :Software\Talvo
//   value :Volume 1 :50%00
// Each call takes the hive's lock file (shared to read, exclusive to change),
// reads the whole hive, and a change is written to a temporary file that then
// replaces the hive, so a crash never leaves half a hive behind.
#include "platform/registry/WinReg.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <mutex>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace {

// The values index kHiveFile, so the order of both must stay the same.
enum Hive { kHiveClassesRoot = 0, kHiveCurrentUser = 1, kHiveLocalMachine = 2, kHiveCount = 3 };
const char* const kHiveFile[kHiveCount] = {"HKCR.reg", "HKCU.reg", "HKLM.reg"};
// Parse demands exactly this first line; a hive that starts differently is refused as damaged.
const char kHeader[] = "talvo-registry 1";

// The data is raw bytes and may contain zeros; its length comes from the string, not from a
// terminator.
struct Value {
  std::string name;  // spelling of the first writer
  DWORD type = REG_NONE;
  std::string data;
};

struct Key {
  std::string path;  // spelling of the creator, components joined by '\'
  std::map<std::string, Value> values;  // by folded name
};

// Keys by folded path; the root ("") exists without an entry.
using HiveData = std::map<std::string, Key>;

// What a handle stands for. It holds a path and not a pointer, because the hive is read afresh on
// each call; the key may have been deleted meanwhile, which is why the calls check KeyPresent
// first.
struct OpenKey {
  int hive = 0;
  std::string folded;  // folded path of the key, "" for the root
  // The rights asked for at opening; the value and enumeration calls test them.
  REGSAM access = 0;
};

std::mutex g_mutex;  // guards the handle table and the root; serialises file work
std::unordered_map<uintptr_t, OpenKey> g_handles;
// The counter only moves forward, so a closed handle's number is not soon given to another key.
uintptr_t g_nextHandle = 0x10000;
std::string g_root;  // empty: the default

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// ASCII letters folded to lower case; the second byte of a double-byte
// character is kept as it is.
std::string Fold(std::string_view s) {
  std::string out(s);
  for (size_t i = 0; i < out.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(out[i]);
    // The second byte of a pair can have the value of a capital letter. Folding it would turn one
    // character into another: the bytes B0 41 stay as they are, while a lone 41 ('A') becomes 61
    // ('a').
    if (IsLeadByte(c) && i + 1 < out.size()) {
      ++i;
    } else if (c >= 'A' && c <= 'Z') {
      out[i] = static_cast<char>(c - 'A' + 'a');
    }
  }
  return out;
}

// Splits at '\' (never at a trail byte), dropping empty components.
std::vector<std::string> SplitPath(std::string_view s) {
  std::vector<std::string> parts;
  std::string cur;
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // A second byte can be 5C, the code of '\', so both bytes are copied together and never seen
    // as a separator.
    if (IsLeadByte(c) && i + 1 < s.size()) {
      cur += s[i];
      cur += s[++i];
    } else if (c == '\\') {
      // Skipping empty parts makes leading, trailing and doubled backslashes harmless:
      // "\Software\\Talvo\" gives "Software" and "Talvo".
      if (!cur.empty()) parts.push_back(cur);
      cur.clear();
    } else {
      cur += s[i];
    }
  }
  if (!cur.empty()) parts.push_back(cur);
  return parts;
}

// An empty base is the root, which must not add a leading backslash, or the map keys would no
// longer match.
std::string Join(const std::string& base, const std::string& part) {
  return base.empty() ? part : base + "\\" + part;
}

// The first variable that is set and not empty decides; the last resort is a folder relative to
// the working directory.
std::string DefaultRoot() {
  if (const char* r = std::getenv("TALVO_REGISTRY_ROOT"); r && *r) return r;
  if (const char* x = std::getenv("XDG_CONFIG_HOME"); x && *x) return std::string(x) + "/talvo/registry";
  if (const char* h = std::getenv("HOME"); h && *h) return std::string(h) + "/.config/talvo/registry";
  return "./talvo-registry";
}

// The caller holds g_mutex. The default is worked out anew each time, so a change of the
// environment counts from the next call on.
std::string RootLocked() { return g_root.empty() ? DefaultRoot() : g_root; }

int HiveOfRoot(HKEY k) {
  switch (reinterpret_cast<uintptr_t>(k)) {
    case 0x80000000u: return kHiveClassesRoot;
    case 0x80000001u: return kHiveCurrentUser;
    case 0x80000002u: return kHiveLocalMachine;
    default: return -1;
  }
}

// Covers more handles than there are hives: 0x80000003 to 0x80000006 are known as roots, but
// Resolve refuses them because HiveOfRoot gives -1.
bool IsPredefined(HKEY k) {
  const uintptr_t v = reinterpret_cast<uintptr_t>(k);
  return v >= 0x80000000u && v <= 0x80000006u;
}

// Resolves a handle to the key it names; false for an unknown handle or a root
// without a hive.
bool Resolve(HKEY k, OpenKey* out) {
  // The caller holds g_mutex, since the handle table is read below. Roots are not in that table
  // and carry full access.
  if (IsPredefined(k)) {
    const int hive = HiveOfRoot(k);
    if (hive < 0) return false;
    *out = OpenKey{hive, "", KEY_ALL_ACCESS};
    return true;
  }
  const auto it = g_handles.find(reinterpret_cast<uintptr_t>(k));
  if (it == g_handles.end()) return false;
  *out = it->second;
  return true;
}

// The caller holds g_mutex. The handle is process-local and names the key only by hive and folded
// path.
HKEY NewHandle(const OpenKey& key) {
  uintptr_t id = g_nextHandle;
  g_nextHandle += 4;
  // Jumps over the numbers of the predefined roots. The counter runs in steps of 4 from 0x10000,
  // so it would land on 0x80000000 exactly, and that handle would be taken for a root.
  if (g_nextHandle >= 0x80000000u && g_nextHandle <= 0x80000010u) g_nextHandle = 0x80000020u;
  g_handles[id] = key;
  return reinterpret_cast<HKEY>(id);
}

// ---- text form ----------------------------------------------------------

std::string Escape(std::string_view s) {
  static const char hex[] = "0123456789ABCDEF";
  // The leading colon keeps an empty string visible as a token, since Tokens drops empty ones.
  std::string out = ":";
  for (const char ch : s) {
    const unsigned char c = static_cast<unsigned char>(ch);
    // A space would split the token and '%' starts an escape, so both are escaped too: "a b%"
    // becomes ":a%20b%25".
    if (c > 0x20 && c < 0x7F && c != '%') {
      out += ch;
    } else {
      out += '%';
      out += hex[c >> 4];
      out += hex[c & 15];
    }
  }
  return out;
}

// Takes small letters as well, although Escape writes capitals, so a hive edited by hand still
// reads.
int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool Unescape(std::string_view tok, std::string* out) {
  if (tok.empty() || tok[0] != ':') return false;
  out->clear();
  for (size_t i = 1; i < tok.size(); ++i) {
    if (tok[i] != '%') {
      *out += tok[i];
      continue;
    }
    // Both digits must be there: in ":%4" the index of the second digit equals the length 3, so
    // the token is refused, while ":%41" gives 'A'.
    if (i + 2 >= tok.size()) return false;
    const int hi = HexDigit(tok[i + 1]);
    const int lo = HexDigit(tok[i + 2]);
    if (hi < 0 || lo < 0) return false;
    *out += static_cast<char>(hi * 16 + lo);
    // Passes the two digits; the loop's own step passes the '%'.
    i += 2;
  }
  return true;
}

// The tokens are views into the line and live only as long as the text behind it. Runs of spaces
// count as one.
std::vector<std::string_view> Tokens(std::string_view line) {
  std::vector<std::string_view> t;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t b = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > b) t.push_back(line.substr(b, i - b));
  }
  return t;
}

// Reads line by line, each value going to the key line before it. On false the hive may be half
// filled and must be thrown away, as WithHive does. A text of no bytes gives an empty hive and
// true.
bool Parse(const std::string& text, HiveData* hive) {
  hive->clear();
  size_t pos = 0;
  bool first = true;
  // Stays valid while more keys are added, because a std::map does not move its elements.
  Key* current = nullptr;
  while (pos < text.size()) {
    size_t end = text.find('\n', pos);
    // The last line may lack its newline.
    if (end == std::string::npos) end = text.size();
    const std::string_view line(text.data() + pos, end - pos);
    pos = end + 1;
    if (first) {
      if (line != kHeader) return false;
      first = false;
      continue;
    }
    if (line.empty()) continue;
    const auto tok = Tokens(line);
    if (tok.size() == 2 && tok[0] == "key") {
      std::string path;
      if (!Unescape(tok[1], &path)) return false;
      // A repeated key line lands in the same entry: the values add up and the later spelling
      // stays.
      Key& k = (*hive)[Fold(path)];
      k.path = path;
      current = &k;
    } else if (tok.size() == 4 && tok[0] == "value" && current) {
      Value v;
      if (!Unescape(tok[1], &v.name) || !Unescape(tok[3], &v.data)) return false;
      char* stop = nullptr;
      const std::string type(tok[2]);
      const unsigned long t = std::strtoul(type.c_str(), &stop, 10);
      // The whole token must be a number that fits 32 bits; "1x" stops at the 'x' and is refused.
      if (!stop || *stop || t > 0xFFFFFFFFul) return false;
      v.type = static_cast<DWORD>(t);
      current->values[Fold(v.name)] = v;
    } else {
      // Also reached by a value line that comes before the first key line.
      return false;
    }
  }
  return true;
}

// The inverse of Parse. Values must follow their own key line directly, since they carry no path.
// The maps are sorted, so equal contents give equal text.
std::string Serialise(const HiveData& hive) {
  std::string out = kHeader;
  out += '\n';
  for (const auto& [folded, key] : hive) {
    out += "key " + Escape(key.path) + "\n";
    for (const auto& [vf, v] : key.values) {
      out += "value " + Escape(v.name) + " " + std::to_string(v.type) + " " + Escape(v.data) + "\n";
    }
  }
  return out;
}

// ---- hive files ---------------------------------------------------------

// Holds the hive's lock for the length of one call.
class HiveLock {
 public:
  HiveLock(const std::string& root, int hive, bool exclusive) {
    // The lock is on a file of its own because WriteAll replaces the hive by renaming. A lock on
    // the hive would stay with the old file and not hold back a process that opened the new one.
    const std::string path = root + "/" + kHiveFile[hive] + ".lock";
    fd_ = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (fd_ < 0) return;
    // Blocks until the lock is free; a signal only interrupts the wait, so it is tried again.
    while (::flock(fd_, exclusive ? LOCK_EX : LOCK_SH) != 0) {
      if (errno != EINTR) {
        ::close(fd_);
        fd_ = -1;
        return;
      }
    }
  }
  ~HiveLock() {
    if (fd_ >= 0) ::close(fd_);  // closing releases the lock
  }
  // Must be checked after construction: when opening or locking failed, the object exists but
  // holds no lock.
  bool ok() const { return fd_ >= 0; }

 private:
  int fd_ = -1;
};

// A file that does not exist is a success with empty text and `missing` set, so that a hive never
// written reads as empty; other open errors give false.
bool ReadAll(const std::string& path, std::string* out, bool* missing) {
  *missing = false;
  out->clear();
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    *missing = (errno == ENOENT);
    return *missing;
  }
  char buf[8192];
  while (true) {
    const ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      ::close(fd);
      return false;
    }
    if (n == 0) break;
    out->append(buf, static_cast<size_t>(n));
  }
  ::close(fd);
  return true;
}

bool WriteAll(const std::string& path, const std::string& text) {
  // The fixed name relies on the caller's exclusive lock, as two writers would share it. It lies
  // in the hive's own folder, so the rename stays within one file system and replaces the hive in
  // one step.
  const std::string tmp = path + ".tmp";
  const int fd = ::open(tmp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ::close(fd);
      ::unlink(tmp.c_str());
      return false;
    }
    // A write may take only part of the text; the loop goes on from there.
    done += static_cast<size_t>(n);
  }
  // The bytes must reach the disk before the rename, or a power cut could leave the hive's name on
  // an incomplete file.
  const bool synced = ::fsync(fd) == 0;
  // The close stands first so that it happens even when the sync failed.
  if (::close(fd) != 0 || !synced || ::rename(tmp.c_str(), path.c_str()) != 0) {
    ::unlink(tmp.c_str());
    return false;
  }
  return true;
}

// Runs `op` on the hive's contents; when `write` is set and op succeeded and
// changed something, the hive is written back. The caller holds g_mutex.
template <typename Op>
LSTATUS WithHive(int hive, bool write, Op op) {
  const std::string root = RootLocked();
  if (write) {
    std::error_code ec;
    // A store made here holds per-user settings: only its owner may read it.
    if (std::filesystem::create_directories(root, ec)) ::chmod(root.c_str(), 0700);
  }
  const std::string file = root + "/" + kHiveFile[hive];
  std::error_code ec;
  const bool rootExists = std::filesystem::is_directory(root, ec);
  HiveData data;
  if (!rootExists) {
    // Nothing stored yet: an empty hive, and nothing to lock.
    if (write) return ERROR_CANTWRITE;
    // The operation still runs, so that the root opens and anything below it is reported as not
    // found.
    bool changed = false;
    return op(data, changed);
  }
  // Held until the return, so reading, changing and writing back are one step for other processes.
  HiveLock lock(root, hive, write);
  if (!lock.ok()) return write ? ERROR_CANTWRITE : ERROR_CANTREAD;
  std::string text;
  bool missing = false;
  if (!ReadAll(file, &text, &missing)) return ERROR_CANTREAD;
  // A damaged hive is refused. Going on with empty data would let the next change overwrite what
  // is left of it.
  if (!missing && !Parse(text, &data)) return ERROR_BADDB;
  bool changed = false;
  const LSTATUS rc = op(data, changed);
  // After a failed operation the altered copy is simply dropped, and one that changed nothing,
  // such as creating an existing key, leaves the file alone.
  if (rc == ERROR_SUCCESS && write && changed && !WriteAll(file, Serialise(data))) return ERROR_CANTWRITE;
  return rc;
}

bool KeyPresent(const HiveData& data, const std::string& folded) {
  return folded.empty() || data.count(folded) != 0;
}

}  // namespace

LSTATUS RegOpenKeyExA(HKEY hKey, LPCSTR subKey, DWORD, REGSAM samDesired, PHKEY result) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::mutex> guard(g_mutex);
  OpenKey base;
  if (!Resolve(hKey, &base)) return ERROR_INVALID_HANDLE;
  std::string folded = base.folded;
  // A null or empty subkey leaves the base path, so the call gives a second handle to the same
  // key.
  for (const auto& part : SplitPath(subKey ? subKey : "")) folded = Join(folded, Fold(part));
  const LSTATUS rc = WithHive(base.hive, false, [&](HiveData& data, bool&) -> LSTATUS {
    // Tells a deleted base key apart from a subkey that was never there.
    if (!KeyPresent(data, base.folded)) return ERROR_KEY_DELETED;
    return KeyPresent(data, folded) ? ERROR_SUCCESS : ERROR_FILE_NOT_FOUND;
  });
  if (rc == ERROR_SUCCESS) *result = NewHandle(OpenKey{base.hive, folded, samDesired});
  return rc;
}

LSTATUS RegCreateKeyExA(HKEY hKey, LPCSTR subKey, DWORD, LPSTR, DWORD, REGSAM samDesired, void*, PHKEY result,
                        LPDWORD disposition) {
  if (!result) return ERROR_INVALID_PARAMETER;
  *result = nullptr;
  std::lock_guard<std::mutex> guard(g_mutex);
  OpenKey base;
  if (!Resolve(hKey, &base)) return ERROR_INVALID_HANDLE;
  const auto parts = SplitPath(subKey ? subKey : "");
  std::string folded = base.folded;
  bool created = false;
  // Without a subkey there is nothing to create, so the shared lock is enough.
  const LSTATUS rc = WithHive(base.hive, !parts.empty(), [&](HiveData& data, bool& changed) -> LSTATUS {
    if (!KeyPresent(data, base.folded)) return ERROR_KEY_DELETED;
    std::string display = base.folded.empty() ? "" : data[base.folded].path;
    for (const auto& part : parts) {
      folded = Join(folded, Fold(part));
      // Walks down level by level, adding an entry for each missing one. Levels that exist keep
      // their stored spelling: with "Software" stored, creating "SOFTWARE\Foo" records
      // "Software\Foo".
      auto it = data.find(folded);
      if (it == data.end()) {
        display = Join(display, part);
        data[folded].path = display;
        created = changed = true;
      } else {
        display = it->second.path;
      }
    }
    return ERROR_SUCCESS;
  });
  if (rc != ERROR_SUCCESS) return rc;
  if (disposition) *disposition = created ? REG_CREATED_NEW_KEY : REG_OPENED_EXISTING_KEY;
  *result = NewHandle(OpenKey{base.hive, folded, samDesired});
  return ERROR_SUCCESS;
}

// The size is always reported through cbData when the value is found. For 5 bytes of data and a
// buffer of 3, cbData becomes 5, nothing is copied and ERROR_MORE_DATA is returned; with no buffer
// the same size comes back with success.
LSTATUS RegQueryValueExA(HKEY hKey, LPCSTR valueName, LPDWORD, LPDWORD type, LPBYTE data, LPDWORD cbData) {
  if (data && !cbData) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_QUERY_VALUE)) return ERROR_ACCESS_DENIED;
  return WithHive(key.hive, false, [&](HiveData& hive, bool&) -> LSTATUS {
    if (!KeyPresent(hive, key.folded)) return ERROR_KEY_DELETED;
    const auto k = hive.find(key.folded);
    // Only the root can get here: it counts as present even without an entry.
    if (k == hive.end()) return ERROR_FILE_NOT_FOUND;
    const auto v = k->second.values.find(Fold(valueName ? valueName : ""));
    if (v == k->second.values.end()) return ERROR_FILE_NOT_FOUND;
    const DWORD size = static_cast<DWORD>(v->second.data.size());
    if (type) *type = v->second.type;
    if (!data) {
      if (cbData) *cbData = size;
      return ERROR_SUCCESS;
    }
    if (*cbData < size) {
      *cbData = size;
      return ERROR_MORE_DATA;
    }
    if (size) std::memcpy(data, v->second.data.data(), size);
    *cbData = size;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegSetValueExA(HKEY hKey, LPCSTR valueName, DWORD, DWORD type, const BYTE* data, DWORD cbData) {
  // Null data is accepted only with a count of 0, which stores an empty value.
  if (!data && cbData) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return WithHive(key.hive, true, [&](HiveData& hive, bool& changed) -> LSTATUS {
    if (!KeyPresent(hive, key.folded)) return ERROR_KEY_DELETED;
    Key& k = hive[key.folded];  // the root gets an entry once it holds a value
    const std::string name = valueName ? valueName : "";
    // Finds the value whatever the case of its name, or adds it. A null name and "" both mean the
    // unnamed value.
    Value& v = k.values[Fold(name)];
    // An existing value keeps its first spelling; only its type and data are replaced.
    if (v.name.empty()) v.name = name;
    v.type = type;
    v.data.assign(reinterpret_cast<const char*>(data), cbData);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegDeleteValueA(HKEY hKey, LPCSTR valueName) {
  std::lock_guard<std::mutex> guard(g_mutex);
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_SET_VALUE)) return ERROR_ACCESS_DENIED;
  return WithHive(key.hive, true, [&](HiveData& hive, bool& changed) -> LSTATUS {
    if (!KeyPresent(hive, key.folded)) return ERROR_KEY_DELETED;
    const auto k = hive.find(key.folded);
    // A value that is not there ends the call before `changed` is set, so the hive is not
    // rewritten.
    if (k == hive.end() || k->second.values.erase(Fold(valueName ? valueName : "")) == 0) {
      return ERROR_FILE_NOT_FOUND;
    }
    changed = true;
    return ERROR_SUCCESS;
  });
}

// Removes one key with its values, never a whole tree. An empty subkey means the base key itself.
// Handles still open on the deleted key stay in the table, and their next use for values gives
// ERROR_KEY_DELETED.
LSTATUS RegDeleteKeyA(HKEY hKey, LPCSTR subKey) {
  std::lock_guard<std::mutex> guard(g_mutex);
  OpenKey base;
  if (!Resolve(hKey, &base)) return ERROR_INVALID_HANDLE;
  std::string folded = base.folded;
  for (const auto& part : SplitPath(subKey ? subKey : "")) folded = Join(folded, Fold(part));
  if (folded.empty()) return ERROR_ACCESS_DENIED;
  return WithHive(base.hive, true, [&](HiveData& hive, bool& changed) -> LSTATUS {
    const auto it = hive.find(folded);
    if (it == hive.end()) return ERROR_FILE_NOT_FOUND;
    const std::string prefix = folded + "\\";
    // Paths below this key sort together, so the first one not less than the prefix settles
    // whether there is a child. The backslash in the prefix keeps "ab" from passing as a child of
    // "a".
    const auto child = hive.lower_bound(prefix);
    if (child != hive.end() && child->first.compare(0, prefix.size(), prefix) == 0) return ERROR_ACCESS_DENIED;
    hive.erase(it);
    changed = true;
    return ERROR_SUCCESS;
  });
}

LSTATUS RegEnumKeyExA(HKEY hKey, DWORD index, LPSTR name, LPDWORD cchName, LPDWORD, LPSTR, LPDWORD, void*) {
  if (!name || !cchName) return ERROR_INVALID_PARAMETER;
  std::lock_guard<std::mutex> guard(g_mutex);
  OpenKey key;
  if (!Resolve(hKey, &key)) return ERROR_INVALID_HANDLE;
  if (!(key.access & KEY_ENUMERATE_SUB_KEYS)) return ERROR_ACCESS_DENIED;
  return WithHive(key.hive, false, [&](HiveData& hive, bool&) -> LSTATUS {
    if (!KeyPresent(hive, key.folded)) return ERROR_KEY_DELETED;
    const std::string prefix = key.folded.empty() ? std::string() : key.folded + "\\";
    // Children in the order of their folded names, each once, spelled as
    // stored; a child kept only as a parent of deeper keys counts too.
    std::map<std::string, std::string> children;
    // The number of the key's own components, which is also the position of the child's name in a
    // stored path. For the key "software" and the path "Software\Talvo\Net" it is 1, and component
    // 1 is "Talvo".
    const size_t depth = SplitPath(key.folded).size();
    for (auto it = hive.lower_bound(prefix); it != hive.end(); ++it) {
      // The map is sorted, so the first path without the prefix ends the search.
      if (it->first.compare(0, prefix.size(), prefix) != 0) break;
      const std::vector<std::string> folded = SplitPath(it->first.substr(prefix.size()));
      const std::vector<std::string> spelled = SplitPath(it->second.path);
      // Skips the root's own entry, which has no component left after the prefix.
      if (folded.empty() || spelled.size() <= depth) continue;
      auto child = children.emplace(folded[0], spelled[depth]).first;
      // The child's own entry decides the spelling, over one taken from a deeper key.
      if (folded.size() == 1) child->second = spelled[depth];
    }
    // The list is rebuilt on each call, so keys added or deleted between two calls shift the
    // positions a caller is counting through.
    if (index >= children.size()) return ERROR_NO_MORE_ITEMS;
    auto chosen = children.begin();
    std::advance(chosen, index);
    const std::string& child = chosen->second;
    // The count includes the terminating zero here but not on success: "Talvo" needs a buffer of
    // 6, and cchName becomes 6 if it is too small and 5 once the name is copied.
    if (child.size() + 1 > *cchName) {
      *cchName = static_cast<DWORD>(child.size() + 1);
      return ERROR_MORE_DATA;
    }
    std::memcpy(name, child.c_str(), child.size() + 1);
    *cchName = static_cast<DWORD>(child.size());
    return ERROR_SUCCESS;
  });
}

// Closing a root does nothing and succeeds. Other handles leave the table, so closing one twice
// gives ERROR_INVALID_HANDLE.
LSTATUS RegCloseKey(HKEY hKey) {
  if (IsPredefined(hKey)) return ERROR_SUCCESS;
  std::lock_guard<std::mutex> guard(g_mutex);
  return g_handles.erase(reinterpret_cast<uintptr_t>(hKey)) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

// Has nothing to write, because a change is on disk before the call that made it returns; only the
// handle is checked.
LSTATUS RegFlushKey(HKEY hKey) {
  std::lock_guard<std::mutex> guard(g_mutex);
  OpenKey key;
  return Resolve(hKey, &key) ? ERROR_SUCCESS : ERROR_INVALID_HANDLE;
}

namespace plat {

std::string RegistryRoot() {
  std::lock_guard<std::mutex> guard(g_mutex);
  return RootLocked();
}

// An empty string brings back the default folder. Open handles hold only a hive number and a path,
// so from now on they refer to the same keys in the new folder.
void SetRegistryRoot(const std::string& nativeFolder) {
  std::lock_guard<std::mutex> guard(g_mutex);
  g_root = nativeFolder;
}

}  // namespace plat
