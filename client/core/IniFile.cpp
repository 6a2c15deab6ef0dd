/*
 * Keeps an INI-style file in memory as ordered vectors, so that it can be searched, changed and
 * written back in the same order. The methods that take names find an index through FindSection
 * and FindKey and then work on the vectors; ReadFile stores its lines through the same methods.
 * Changes reach the disk only with WriteFile. Two pairs of vectors must keep equal lengths:
 * section names with sections, and keys with values.
 */
#include "client/core/IniFile.h"

#include <cstdio>
#include <utility>

#include "client/core/TextModeFile.h"

CIniFile::CIniFile(std::string path) : m_path(std::move(path)) {}

CIniFile::~CIniFile() = default;

// The lookups fold copies of both sides, so the stored names keep their letters.
std::string CIniFile::NormalizeCase(std::string text) {
  if (m_caseInsensitive) {
    for (char& c : text)
      if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return text;
}

int CIniFile::FindSection(std::string name) {
  std::string wanted = NormalizeCase(std::move(name));
  // The first match wins: when two sections share a name, the later one can be reached only by
  // index.
  for (size_t i = 0; i < m_sectionNames.size(); ++i)
    if (NormalizeCase(m_sectionNames[i]) == wanted) return static_cast<int>(i);
  return -1;
}

int CIniFile::FindKey(unsigned section, std::string key) {
  if (section >= m_sections.size()) return -1;
  std::string wanted = NormalizeCase(std::move(key));
  const std::vector<std::string>& keys = m_sections[section].keys;
  for (size_t i = 0; i < keys.size(); ++i)
    if (NormalizeCase(keys[i]) == wanted) return static_cast<int>(i);
  return -1;
}

unsigned CIniFile::AddSection(std::string name) {
  m_sectionNames.push_back(std::move(name));
  m_sections.emplace_back();
  return static_cast<unsigned>(m_sections.size() - 1);
}

unsigned CIniFile::KeyCount(std::string section) {
  int s = FindSection(std::move(section));
  return s < 0 ? 0u : static_cast<unsigned>(m_sections[s].keys.size());
}

bool CIniFile::SetValue(std::string section, std::string key, std::string value, bool create) {
  int s = FindSection(section);
  if (s < 0) {
    if (!create) return false;
    s = static_cast<int>(AddSection(std::move(section)));
  }
  int k = FindKey(static_cast<unsigned>(s), key);
  // Taken only after AddSection, which may move the elements of m_sections and leave an earlier
  // reference dangling.
  Section& sec = m_sections[s];
  if (k < 0) {
    if (!create) return false;
    sec.keys.push_back(std::move(key));
    sec.values.push_back(std::move(value));
    return true;
  }
  sec.values[k] = std::move(value);
  return true;
}

// The default stands in for a missing section or key only; a key stored with an empty value
// returns the empty text.
std::string CIniFile::GetValue(std::string section, std::string key, std::string def) {
  int s = FindSection(std::move(section));
  if (s < 0) return def;
  int k = FindKey(static_cast<unsigned>(s), std::move(key));
  if (k < 0) return def;
  return m_sections[s].values[k];
}

std::string CIniFile::GetSectionName(unsigned section) const {
  return section < m_sectionNames.size() ? m_sectionNames[section] : std::string();
}

unsigned CIniFile::KeyCountAt(unsigned section) const {
  return section < m_sections.size() ? static_cast<unsigned>(m_sections[section].keys.size()) : 0u;
}

std::string CIniFile::GetKeyName(unsigned section, unsigned key) const {
  if (section >= m_sections.size() || key >= m_sections[section].keys.size()) return std::string();
  return m_sections[section].keys[key];
}

bool CIniFile::DeleteKey(std::string section, std::string key) {
  int s = FindSection(std::move(section));
  if (s < 0) return false;
  int k = FindKey(static_cast<unsigned>(s), std::move(key));
  if (k < 0) return false;
  Section& sec = m_sections[s];
  // Key and value go together, or every later key would be paired with its neighbour's value.
  sec.keys.erase(sec.keys.begin() + k);
  sec.values.erase(sec.values.begin() + k);
  return true;
}

bool CIniFile::DeleteSection(std::string section) {
  int s = FindSection(std::move(section));
  if (s < 0) return false;
  // Later sections move down by one, so indexes obtained before this call no longer fit them.
  m_sections.erase(m_sections.begin() + s);
  m_sectionNames.erase(m_sectionNames.begin() + s);
  return true;
}

void CIniFile::AddHeaderComment(std::string comment) { m_headerComments.push_back(std::move(comment)); }

bool CIniFile::AddSectionComment(unsigned section, std::string comment) {
  if (section >= m_sections.size()) return false;
  m_sections[section].comments.push_back(std::move(comment));
  return true;
}

bool CIniFile::AddSectionComment(std::string section, std::string comment) {
  int s = FindSection(std::move(section));
  if (s < 0) return false;
  return AddSectionComment(static_cast<unsigned>(s), std::move(comment));
}

bool CIniFile::ReadFile() {
  std::string text;
  if (!cfgfile::ReadText(m_path, text)) return false;
  std::string current;
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(pos, end - pos);
    pos = nl == std::string::npos ? text.size() : nl + 1;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    char first = line[0];
    const bool highByte = static_cast<unsigned char>(first) >= 0x80;
    // Where char is signed, a high byte is negative and falls under the first test; where it is
    // unsigned, the second catches it. A leading tab also stops the reading.
    if ((first < 0x20 || first > 0x7E) && !(highByte && m_acceptHighBytes)) {
      std::printf("Failing on char %d\n", static_cast<int>(static_cast<signed char>(first)));
      std::fflush(stdout);
      return false;
    }
    // The earliest marker decides what the line is: "a=b;c" is key "a" with value "b;c", while
    // "a;b=c" is the comment "b=c" and its "a" is dropped. Lines without a marker are skipped.
    size_t at = line.find_first_of(";#[=");
    if (at == std::string::npos) continue;
    switch (line[at]) {
      case '[': {
        // Searching from the end lets a name contain a bracket: "[a]b]" names the section "a]b". A
        // repeated header adds another section, but its entries go to the first one of that name,
        // because SetValue looks it up by name.
        size_t close = line.rfind(']');
        if (close != std::string::npos && close > at) {
          current = line.substr(at + 1, close - at - 1);
          AddSection(current);
        }
        break;
      }
      case '=':
        // Nothing is trimmed, so "a = b" gives the key "a " and the value " b". Entries before any
        // header go to a section with an empty name, and a repeated key keeps its first position
        // with the last value.
        SetValue(current, line.substr(0, at), line.substr(at + 1), true);
        break;
      default:
        if (m_sections.empty())
          AddHeaderComment(line.substr(at + 1));
        else
          AddSectionComment(current, line.substr(at + 1));
        break;
    }
  }
  return !m_sections.empty();
}

bool CIniFile::WriteFile() {
  // Built from the stored parts alone: blank lines and unmarked lines of the file read are not
  // kept, and comments that began with "#" come out with ";".
  std::string out;
  for (const std::string& c : m_headerComments) out += ";" + c + "\n";
  if (!m_headerComments.empty()) out += "\n";
  for (size_t i = 0; i < m_sections.size(); ++i) {
    const Section& sec = m_sections[i];
    out += "[" + m_sectionNames[i] + "]\n";
    for (const std::string& c : sec.comments) out += ";" + c + "\n";
    for (size_t k = 0; k < sec.keys.size(); ++k) out += sec.keys[k] + "=" + sec.values[k] + "\n";
    out += "\n";
  }
  return cfgfile::WriteText(m_path, out);
}
