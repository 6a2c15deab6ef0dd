// Bytes written out by hand in tests: hex digits, blanks ignored, and quoted
// runs of plain text ("BAD REQUEST") taken as they stand.
#pragma once

#include <cctype>
#include <string>

namespace stun_test {

inline std::string Hex(const std::string& text) {
  std::string out;
  int high = -1;
  bool quoted = false;
  for (char c : text) {
    if (c == '"') {
      quoted = !quoted;
      continue;
    }
    if (quoted) {
      out.push_back(c);
      continue;
    }
    if (std::isspace(static_cast<unsigned char>(c))) continue;
    const int v = std::isdigit(static_cast<unsigned char>(c)) ? c - '0' : std::tolower(c) - 'a' + 10;
    if (high < 0) {
      high = v;
    } else {
      out.push_back(static_cast<char>(high << 4 | v));
      high = -1;
    }
  }
  return out;
}

// 16 bytes of transaction id, and a 16-character fragment, as texts.
inline const std::string kId = "ABCDEFGHIJKLMNOP";
inline const std::string kIdHex = "4142434445464748494a4b4c4d4e4f50";

}  // namespace stun_test
