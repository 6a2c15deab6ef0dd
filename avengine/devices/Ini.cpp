/*
 * Wraps the private-profile calls for one INI path. Text reads share a helper that retries with a
 * larger buffer until the value is whole, and integer reads go through the text read before being
 * converted. Writes format the number locally and make one profile call. The path is a heap copy
 * owned by the object, so a caller's string may go away after it is passed in.
 */
#include "avengine/devices/Ini.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "platform/sys/PrivateProfile.h"

namespace mevo {
namespace {

constexpr DWORD kReadStep = 512;
constexpr int kIntChars = 64;

char* CopyOf(const char* text) {
  const size_t n = std::strlen(text);
  char* copy = static_cast<char*>(std::malloc(n + 1));
  if (copy) std::memcpy(copy, text, n + 1);
  return copy;
}

// The whole value: the buffer grows until the value fits with room to spare.
std::string ReadValue(const char* section, const char* key, const char* defaultValue, const char* path) {
  if (!section || !key) return defaultValue ? defaultValue : "";
  std::vector<char> buf(kReadStep);
  while (true) {
    const DWORD n = GetPrivateProfileStringA(section, key, defaultValue ? defaultValue : "", buf.data(),
                                             static_cast<DWORD>(buf.size()), path);
    // A cut-off value comes back as size - 1 characters, so that length is never accepted: with
    // 512 bytes, 510 passes, while 511 reads again with 1024.
    if (n + 1 < buf.size()) return std::string(buf.data(), n);
    buf.resize(buf.size() + kReadStep);
  }
}

}  // namespace

CIni::CIni(const char* path) : m_path(path ? CopyOf(path) : nullptr) {}

CIni::~CIni() { std::free(m_path); }

void CIni::SetPath(const char* path) {
  if (path) {
    std::free(m_path);
    m_path = CopyOf(path);
  } else if (m_path) {
    // Emptied in place, so the allocation stays until the next path or the destructor; a path that
    // was never set stays null.
    m_path[0] = '\0';
  }
}

int CIni::GetPath(char* buffer, int size) const {
  if (!buffer || size <= 0) return 0;
  std::memset(buffer, 0, static_cast<size_t>(size));
  if (!m_path) return 0;
  const size_t n = std::min(std::strlen(m_path), static_cast<size_t>(size - 1));
  std::memcpy(buffer, m_path, n);
  return static_cast<int>(n);
}

int CIni::GetString(const char* section, const char* key, char* buffer, int size, const char* defaultValue) const {
  const std::string value = ReadValue(section, key, defaultValue, Path());
  // A length query does not reserve room for the terminator: for "abcdef" and size 5 it gives 5,
  // while a copy gives 4. A negative size leaves the length uncapped.
  if (!buffer) return static_cast<int>(size >= 0 ? std::min(value.size(), static_cast<size_t>(size)) : value.size());
  if (size <= 0) return 0;
  const size_t n = std::min(value.size(), static_cast<size_t>(size - 1));
  std::memcpy(buffer, value.data(), n);
  buffer[n] = '\0';
  return static_cast<int>(n);
}

int CIni::GetInt(const char* section, const char* key, int defaultValue, int base) const {
  if (!section || !key) return defaultValue;
  char text[kIntChars + 1] = {};
  if (GetString(section, key, text, sizeof text, "") == 0) return defaultValue;
  if (base != 2 && base != 8 && base != 16) base = 10;
  // Text without leading digits of the base gives 0, not the default. The cast keeps the low 32
  // bits, so "FFFFFFFF" in base 16 gives -1.
  return static_cast<int>(static_cast<unsigned int>(std::strtoul(text, nullptr, base)));
}

int CIni::WriteInt(const char* section, const char* key, int value, int base) const {
  if (!section || !key) return 0;
  const unsigned int bits = static_cast<unsigned int>(value);
  char text[kIntChars + 1] = {};
  if (base == 2) {
    char digits[kIntChars] = {};
    int n = 0;
    unsigned int v = bits;
    // Runs at least once so that 0 yields "0". Digits come out lowest first and are reversed
    // below: 6 gives 0, 1, 1 and is stored as "110".
    do {
      digits[n++] = static_cast<char>('0' + (v & 1u));
      v >>= 1;
    } while (v != 0);
    for (int i = 0; i < n; ++i) text[i] = digits[n - 1 - i];
  } else if (base == 8) {
    std::snprintf(text, sizeof text, "%o", bits);
  } else if (base == 16) {
    std::snprintf(text, sizeof text, "%X", bits);
  } else {
    std::snprintf(text, sizeof text, "%d", value);
  }
  return WritePrivateProfileStringA(section, key, text, Path());
}

bool CIni::IsSectionPresent(const char* section) const {
  if (!section) return false;
  std::vector<char> buf(kReadStep);
  DWORD n;
  while (true) {
    n = GetPrivateProfileSectionNamesA(buf.data(), static_cast<DWORD>(buf.size()), Path());
    // The names end with an extra null, so a cut-off list reports size - 2; anything shorter is
    // complete.
    if (n + 2 < buf.size()) break;
    buf.resize(buf.size() + kReadStep);
  }
  for (size_t i = 0; i < n;) {
    const std::string_view name(buf.data() + i);
    if (plat::GbkEqualNoCase(name, section)) return true;
    // Steps over the name and its null: for "A", "Bc" n is 5 and i goes 0, 2, 5.
    i += name.size() + 1;
  }
  return false;
}

}  // namespace mevo
