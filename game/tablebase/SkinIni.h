// Reading the table skin's "skin.ini": texts, numbers, colours ("r,g,b"),
// points ("x,y") and rectangles ("l,t,r,b"), all in decimal separated by
// commas. Any thread.
#pragma once

#include <cstdio>
#include <string>

#include "platform/sys/PrivateProfile.h"
#include "platform/wintypes.h"

namespace tablekit {

// A missing key yields `def`; a value longer than 1023 bytes is cut to fit the buffer.
inline std::string SkinString(const std::string& file, const char* section, const char* key, const char* def) {
  char buf[1024] = {};
  GetPrivateProfileStringA(section, key, def, buf, sizeof buf, file.c_str());
  return buf;
}

// Only whether something was copied counts, so eight bytes are enough; a key with an empty value
// counts as absent.
inline bool SkinHas(const std::string& file, const char* section, const char* key) {
  char buf[8] = {};
  return GetPrivateProfileStringA(section, key, "", buf, sizeof buf, file.c_str()) > 0;
}

// Falls back to `def` unless the value starts with a number: "12px" gives 12, "px" gives `def`.
inline int SkinInt(const std::string& file, const char* section, const char* key, int def) {
  const std::string v = SkinString(file, section, key, "");
  int n = 0;
  if (v.empty() || std::sscanf(v.c_str(), "%d", &n) != 1) return def;
  return n;
}

// False (and nothing written) when the key is missing.
inline bool SkinPoint(const std::string& file, const char* section, const char* key, POINT* pt) {
  // Parsing goes through locals, so "10" alone, with one number of two, also returns false and
  // leaves `*pt` untouched.
  const std::string v = SkinString(file, section, key, "");
  int x = 0, y = 0;
  if (v.empty() || std::sscanf(v.c_str(), "%d,%d", &x, &y) != 2) return false;
  pt->x = x;
  pt->y = y;
  return true;
}

// Each part keeps only its low eight bits: 300 becomes 44. Fewer than three numbers leave `*c`
// unchanged.
inline bool SkinColor(const std::string& file, const char* section, const char* key, COLORREF* c) {
  const std::string v = SkinString(file, section, key, "");
  int r = 0, g = 0, b = 0;
  if (v.empty() || std::sscanf(v.c_str(), "%d,%d,%d", &r, &g, &b) != 3) return false;
  *c = RGB(r & 0xFF, g & 0xFF, b & 0xFF);
  return true;
}

// The last two numbers are edges, not a size: "10,20,110,70" is 100 wide and 50 high.
inline bool SkinRect(const std::string& file, const char* section, const char* key, RECT* rc) {
  const std::string v = SkinString(file, section, key, "");
  int l = 0, t = 0, r = 0, b = 0;
  if (v.empty() || std::sscanf(v.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b) != 4) return false;
  *rc = RECT{l, t, r, b};
  return true;
}

}  // namespace tablekit
