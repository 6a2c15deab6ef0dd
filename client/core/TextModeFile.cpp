/*
 * Reads and writes whole files in one call, opening and closing the file each time. ReadText and
 * WriteText only translate line ends in memory and leave the file access to ReadBinary and
 * WriteBinary, which open in binary mode so that the bytes pass unchanged.
 */
#include "client/core/TextModeFile.h"

#include <sys/stat.h>

#include <cstdio>

#include "platform/sys/Path.h"

namespace cfgfile {

bool MapPath(std::string_view winPath, std::string& nativePath) {
  return plat::NativePath(winPath, nativePath);
}

bool ReadBinary(std::string_view winPath, std::string& out) {
  std::string path;
  if (!MapPath(winPath, path)) return false;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return false;
  std::string data;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) data.append(chunk, n);
  std::fclose(f);
  out = std::move(data);
  return true;
}

bool WriteBinary(std::string_view winPath, std::string_view bytes) {
  std::string path;
  if (!plat::NativeWritePath(winPath, path)) return false;
  FILE* f = std::fopen(path.c_str(), "wb");
  if (!f) return false;
  // An empty view may hold a null pointer, so fwrite is skipped; fopen has already emptied the
  // file.
  if (!bytes.empty()) std::fwrite(bytes.data(), 1, bytes.size(), f);
  std::fclose(f);
  return true;
}

bool ReadText(std::string_view winPath, std::string& out) {
  std::string raw;
  if (!ReadBinary(winPath, raw)) return false;
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    // Drops a CR only directly before LF: "a\r\r\n" reads as "a\r\n", and a lone CR stays.
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  out = std::move(text);
  return true;
}

bool WriteText(std::string_view winPath, std::string_view text) {
  std::string raw;
  raw.reserve(text.size() + text.size() / 8);
  for (char c : text) {
    if (c == '\n') raw.push_back('\r');
    raw.push_back(c);
  }
  return WriteBinary(winPath, raw);
}

bool Exists(std::string_view winPath) {
  std::string path;
  if (!MapPath(winPath, path)) return false;
  struct stat st;
  return ::stat(path.c_str(), &st) == 0;
}

}  // namespace cfgfile
