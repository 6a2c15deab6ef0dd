/*
 * Turns textual registry paths into a root handle and a subkey text, and compares texts by ASCII
 * case. Parsing goes through Trim first, then the separator walk; SplitKeyPath gets its handle
 * from GetRootKey, which looks up the result of GetFirstElement in kRoots. A double-byte character
 * is handled as a pair throughout, because its second byte may equal a backslash or an ASCII
 * letter.
 */
#include "client/core/Path.h"

#include <cstring>
#include <string_view>

namespace {

bool IsLeadByte(unsigned char c) { return c >= 0x81 && c <= 0xFE; }

// Offsets of the backslashes that really are separators.
template <typename Fn>
void ForEachSeparator(std::string_view s, Fn fn) {
  for (size_t i = 0; i < s.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    // The trail byte is skipped with its lead byte: in 0x81 0x5C 0x5C only offset 2 is reported. A
    // lead byte at the very end stands alone.
    if (IsLeadByte(c) && i + 1 < s.size()) {
      ++i;
    } else if (c == '\\') {
      fn(i);
    }
  }
}

// The path without leading and trailing separators.
std::string_view Trim(const char* path) {
  // The result points into `path` and is valid only as long as that text; null gives an empty
  // view.
  if (!path) return {};
  std::string_view s(path);
  size_t begin = 0;
  while (begin < s.size() && s[begin] == '\\') ++begin;
  s.remove_prefix(begin);  // a leading 0x5C can never be a trail byte
  size_t end = s.size();
  size_t lastNonSep = 0;  // one past the last byte that is not a trailing separator
  size_t i = 0;
  // Scanned from the front, since from the end a trail byte 0x5C looks like a separator.
  while (i < s.size()) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (IsLeadByte(c) && i + 1 < s.size()) {
      i += 2;
      lastNonSep = i;
    } else {
      ++i;
      if (c != '\\') lastNonSep = i;
    }
  }
  end = lastNonSep;
  return s.substr(0, end);
}

size_t FirstSeparator(std::string_view s) {
  size_t first = std::string_view::npos;
  ForEachSeparator(s, [&](size_t i) {
    if (first == std::string_view::npos) first = i;
  });
  return first;
}

char Lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

bool EqualIgnoringCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Pairs must match exactly: 0x81 0x41 and 0x81 0x61 are different characters, though their
    // second bytes differ only as 'A' and 'a' do.
    if (IsLeadByte(static_cast<unsigned char>(a[i])) && i + 1 < a.size()) {
      if (a[i] != b[i] || a[i + 1] != b[i + 1]) return false;
      ++i;
    } else if (Lower(a[i]) != Lower(b[i])) {
      return false;
    }
  }
  return true;
}

struct RootName {
  const char* longName;
  const char* shortName;
  HKEY key;
};

const RootName kRoots[] = {
    {"HKEY_CLASSES_ROOT", "HKCR", HKEY_CLASSES_ROOT},
    {"HKEY_CURRENT_CONFIG", "HKCC", HKEY_CURRENT_CONFIG},
    {"HKEY_CURRENT_USER", "HKCU", HKEY_CURRENT_USER},
    {"HKEY_LOCAL_MACHINE", "HKLM", HKEY_LOCAL_MACHINE},
    {"HKEY_USERS", "HKU", HKEY_USERS},
    {"HKEY_DYN_DATA", "HKDD", HKEY_DYN_DATA},
    {"HKEY_PERFORMANCE_DATA", "HKPD", HKEY_PERFORMANCE_DATA},
};

}  // namespace

HKEY CPath::GetRootKey(const char* path) const {
  std::string first;
  if (!GetFirstElement(path, &first)) return nullptr;
  for (const auto& r : kRoots) {
    if (EqualIgnoringCase(first, r.longName) || EqualIgnoringCase(first, r.shortName)) return r.key;
  }
  return nullptr;
}

BOOL CPath::SplitKeyPath(const char* path, HKEY* root, std::string* subKey) const {
  const HKEY key = GetRootKey(path);
  if (!key) return FALSE;
  const std::string_view s = Trim(path);
  const size_t sep = FirstSeparator(s);
  std::string rest;
  if (sep != std::string_view::npos) {
    // The second Trim drops further backslashes after the root, so two of them between HKLM and
    // Software still give "Software".
    const std::string tail(s.substr(sep + 1));
    rest = std::string(Trim(tail.c_str()));
  }
  // Written only once the root is known, so FALSE leaves both outputs unchanged; either pointer
  // may be null.
  if (root) *root = key;
  if (subKey) *subKey = rest;
  return TRUE;
}

int CPath::CountElements(const char* path) const {
  const std::string_view s = Trim(path);
  if (s.empty()) return 0;
  int count = 1;
  ForEachSeparator(s, [&](size_t) { ++count; });
  return count;
}

BOOL CPath::GetFirstElement(const char* path, std::string* element) const {
  const std::string_view s = Trim(path);
  if (s.empty()) return FALSE;
  if (element) *element = std::string(s.substr(0, FirstSeparator(s)));
  return TRUE;
}

BOOL CPath::CompareText(const char* a, const char* b, bool ignoreCase) const {
  if (!a || !b) return a == b ? TRUE : FALSE;
  if (!ignoreCase) return std::strcmp(a, b) == 0 ? TRUE : FALSE;
  return EqualIgnoringCase(a, b) ? TRUE : FALSE;
}
