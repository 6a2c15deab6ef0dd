/*
 * Converts a character format to and from a fixed 60-byte record, field by field, so the file does
 * not depend on the machine's byte order. Loading and saving use the same offsets and must change
 * together.
 */
#include "client/mainwnd/ChatFont.h"

#include <cstdio>
#include <cstring>

#include "platform/sys/Path.h"

namespace {

DWORD GetDword(const unsigned char* p) {
  return static_cast<DWORD>(p[0]) | static_cast<DWORD>(p[1]) << 8 | static_cast<DWORD>(p[2]) << 16 |
         static_cast<DWORD>(p[3]) << 24;
}

void PutDword(unsigned char* p, DWORD v) {
  for (int i = 0; i < 4; ++i) p[i] = static_cast<unsigned char>(v >> (8 * i));
}

FILE* Open(const std::string& path, const char* mode) {
  std::string native;
  // Modes other than "r", including the "a+b" used for loading, resolve the path for writing
  // because they may create the file.
  const bool writing = mode[0] != 'r';
  if (!(writing ? plat::NativeWritePath(path, native) : plat::NativePath(path, native))) return nullptr;
  return std::fopen(native.c_str(), mode);
}

}  // namespace

std::string ChatFontPath(const std::string& root, DWORD uin) {
  char name[32];
  std::snprintf(name, sizeof name, "%d\\font.db", static_cast<int>(uin));
  return root + name;
}

bool LoadChatFont(const std::string& path, CHARFORMAT& cf) {
  // All 60 bytes, the padding after the face name too.
  std::memset(static_cast<void*>(&cf), 0, sizeof cf);
  // Append mode creates a missing file but, unlike "wb", keeps the contents of an existing one.
  FILE* f = Open(path, "a+b");
  if (!f) return false;
  unsigned char b[CHAT_FONT_BYTES];
  // Where an append stream starts reading is up to the C library, so it is set.
  std::fseek(f, 0, SEEK_SET);
  const size_t n = std::fread(b, 1, sizeof b, f);
  std::fclose(f);
  if (n < sizeof b) return false;
  cf.cbSize = GetDword(b);
  cf.dwMask = GetDword(b + 4);
  cf.dwEffects = GetDword(b + 8);
  cf.yHeight = static_cast<LONG>(GetDword(b + 12));
  cf.yOffset = static_cast<LONG>(GetDword(b + 16));
  cf.crTextColor = GetDword(b + 20);
  cf.bCharSet = b[24];
  cf.bPitchAndFamily = b[25];
  std::memcpy(cf.szFaceName, b + 26, sizeof cf.szFaceName);
  return true;
}

bool SaveChatFont(const std::string& path, const CHARFORMAT& cf) {
  // The face name ends at 26 + 32 = 58; zeroing keeps the last two bytes defined.
  unsigned char b[CHAT_FONT_BYTES] = {};
  PutDword(b, cf.cbSize);
  PutDword(b + 4, cf.dwMask);
  PutDword(b + 8, cf.dwEffects);
  PutDword(b + 12, static_cast<DWORD>(cf.yHeight));
  PutDword(b + 16, static_cast<DWORD>(cf.yOffset));
  PutDword(b + 20, cf.crTextColor);
  b[24] = cf.bCharSet;
  b[25] = cf.bPitchAndFamily;
  std::memcpy(b + 26, cf.szFaceName, sizeof cf.szFaceName);
  FILE* f = Open(path, "wb");
  if (!f) return false;
  const bool ok = std::fwrite(b, 1, sizeof b, f) == sizeof b;
  // fclose flushes, so a write error may show only here; it comes first so that the file is closed
  // even after a short write.
  return std::fclose(f) == 0 && ok;
}
