#include "client/core/NuqProfile.h"

#include <cstdio>
#include <cstdlib>
#include <vector>

#include "client/core/TextModeFile.h"

namespace {

// Lines are read through a 1024-byte buffer: a longer line comes back as
// several lines of at most 1023 characters.
constexpr size_t kLinePiece = 1023;

// Only these six count as white space; bytes of 0x80 and above never do, so a
// GBK text keeps its trail bytes.
bool IsBlank(char c) {
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

std::string Trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && IsBlank(s[b])) ++b;
  while (e > b && IsBlank(s[e - 1])) --e;
  return s.substr(b, e - b);
}

// Letter case is ignored for ASCII letters only, whatever the locale says.
bool EqualsIgnoringAsciiCase(const std::string& a, const std::string& b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    char x = a[i], y = b[i];
    if (x >= 'A' && x <= 'Z') x = static_cast<char>(x - 'A' + 'a');
    if (y >= 'A' && y <= 'Z') y = static_cast<char>(y - 'A' + 'a');
    if (x != y) return false;
  }
  return true;
}

std::vector<std::string> SplitPieces(const std::string& text) {
  std::vector<std::string> lines;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t end = pos;
    while (end < text.size() && end - pos < kLinePiece) {
      if (text[end++] == '\n') break;
    }
    lines.push_back(text.substr(pos, end - pos));
    pos = end;
  }
  return lines;
}

// A header starts with "[" and holds a "]" after it; the name lies between
// the "[" and the first "]".
bool HeaderName(const std::string& line, std::string& name) {
  if (line.empty() || line[0] != '[') return false;
  size_t close = line.find(']', 1);
  if (close == std::string::npos) return false;
  name = Trim(line.substr(1, close - 1));
  return true;
}

}  // namespace

void NuqProfile::load(const char* section) {
  m_section = section ? section : "";
  m_entries.clear();
  std::string text;
  if (!cfgfile::ReadText(m_path, text)) return;
  std::vector<std::string> lines = SplitPieces(text);
  size_t i = 0;
  bool found = false;
  for (; i < lines.size() && !found; ++i) {
    std::string name;
    if (HeaderName(lines[i], name) && EqualsIgnoringAsciiCase(name, m_section)) {
      m_section = name;
      found = true;
    }
  }
  if (!found) return;
  for (; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (!line.empty() && line[0] == '[') break;
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    m_entries[Trim(line.substr(0, eq))] = Trim(line.substr(eq + 1));
  }
}

int NuqProfile::readInt(const char* key, int def) {
  auto it = m_entries.find(key ? key : "");
  if (it == m_entries.end()) return def;
  return static_cast<int>(std::strtol(it->second.c_str(), nullptr, 10));
}

const char* NuqProfile::readString(const char* key, const char* def) {
  auto it = m_entries.find(key ? key : "");
  if (it == m_entries.end()) return def;
  return it->second.c_str();
}

void NuqProfile::writeString(const char* key, const char* value) {
  m_entries[key ? key : ""] = value ? value : "";
}

void NuqProfile::writeInt(const char* key, int value) {
  char text[16];
  std::snprintf(text, sizeof text, "%d", value);
  writeString(key, text);
}
