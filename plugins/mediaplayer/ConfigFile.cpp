/*
 * Keeps a title's configuration as a plain vector of text lines and edits it by inserting lines at
 * the right place. Load splits the file and takes name and category from the first line; queries
 * and changes then work on the lines in memory, and Save joins them again. Structure is given by
 * line prefixes and order alone: a key belongs to the section above it, a value to the key above
 * it. Sections therefore have to exist before keys are added, and keys before their values.
 */
#include "plugins/mediaplayer/ConfigFile.h"

#include <utility>

#include "client/core/TextModeFile.h"

using namespace titlecfg;

namespace {

bool StartsWith(const std::string& line, const std::string& prefix) { return line.compare(0, prefix.size(), prefix) == 0; }

}  // namespace

CConfigFile::CConfigFile(std::string path, std::string name, std::string category)
    : m_path(std::move(path)), m_name(std::move(name)), m_category(std::move(category)) {}

CConfigFile::~CConfigFile() = default;

void CConfigFile::SetPathAndLoad(std::string path) {
  m_path = std::move(path);
  Load();
}

void CConfigFile::Load() {
  // A file that cannot be read leaves no lines, while the earlier name and category stay as they
  // were.
  m_lines.clear();
  std::string text;
  if (m_path.empty() || !cfgfile::ReadBinary(m_path, text)) return;
  // Lines are taken whole, however long, and lose only their line break.
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    size_t end = nl == std::string::npos ? text.size() : nl;
    std::string line = text.substr(pos, end - pos);
    // The "\r" is dropped just where a "\n" followed it. "a\r\nb\r\n" gives the two lines "a" and
    // "b", with no empty line at the end.
    if (nl != std::string::npos && !line.empty() && line.back() == '\r') line.pop_back();
    m_lines.push_back(std::move(line));
    pos = nl == std::string::npos ? text.size() : nl + 1;
  }
  if (m_lines.empty()) return;
  const std::string marker = std::string(kInfoKey) + ":";
  const std::string& first = m_lines.front();
  size_t at = first.find(marker);
  if (at == std::string::npos) return;
  std::string info = first.substr(at + marker.size());
  // The first star divides the two: "Trip*Family" gives the name "Trip" and the category "Family".
  // Without a star the whole rest is the name and the category is empty.
  size_t star = info.find('*');
  m_name = info.substr(0, star);
  m_category = star == std::string::npos ? std::string() : info.substr(star + 1);
}

bool CConfigFile::Save() {
  std::string text;
  // Name and category reach the disk just as part of the first line, which BuildSkeleton writes
  // from the members.
  for (const std::string& line : m_lines) text += line + "\r\n";
  return !m_path.empty() && cfgfile::WriteBinary(m_path, text);
}

void CConfigFile::GetInfo(CString* name, CString* category) const {
  if (name) *name = m_name;
  if (category) *category = m_category;
}

bool CConfigFile::Create(std::string path, std::string name, std::string category) {
  m_path = std::move(path);
  m_name = std::move(name);
  m_category = std::move(category);
  return CreateDefault();
}

bool CConfigFile::CreateDefault() {
  BuildSkeleton();
  AddKey(kKeyCamera, 1);
  AddKey(kKeyMicrophone, 1);
  return Save();
}

void CConfigFile::BuildSkeleton() {
  m_lines.clear();
  m_lines.push_back(std::string(kSectionPrefix) + kInfoKey + ":" + m_name + "*" + m_category);
  for (const char* section : {kSectionVideoIn, kSectionAudioIn, kSectionFileIn, kSectionVideoFx, kSectionAudioFx})
    AddSection(section);
}

void CConfigFile::AddSection(const std::string& name) { m_lines.push_back(kSectionPrefix + name); }

int CConfigFile::AddKey(const std::string& key, int enabled) {
  if (enabled == 0) return 0;
  // Three characters are enough to find the section: key "1021_麦克风" gives "$$  102", which the
  // line "$$  1020_音频输入" starts with.
  const std::string section = kSectionPrefix + key.substr(0, 3);
  // If the section is missing, the size stays here, the second search has nothing to go through
  // and the key lands at the end.
  size_t at = m_lines.size();
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (StartsWith(m_lines[i], section)) {
      at = i;
      break;
    }
  }
  size_t insert = m_lines.size();
  // Stopping at the next section line puts the new key after the values of earlier keys, so those
  // stay with their own key.
  for (size_t i = at + 1; i < m_lines.size(); ++i) {
    if (StartsWith(m_lines[i], kSectionPrefix)) {
      insert = i;
      break;
    }
  }
  m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(insert), kKeyPrefix + key);
  return 1;
}

bool CConfigFile::HasKey(const std::string& key) const {
  // The whole line has to match, prefix included; a longer key with the same beginning does not
  // count.
  const std::string wanted = kKeyPrefix + key;
  for (const std::string& line : m_lines)
    if (line == wanted) return true;
  return false;
}

void CConfigFile::AddValues(const std::string& key, const CStringList* values) {
  if (!values) return;
  const std::string wanted = kKeyPrefix + key;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (m_lines[i] != wanted) continue;
    // Moving the position on with each insert keeps the list's order. Values already under the key
    // end up after the new ones.
    size_t at = i + 1;
    for (const CString& value : *values)
      m_lines.insert(m_lines.begin() + static_cast<std::ptrdiff_t>(at++), kValuePrefix + value.str());
    return;
  }
}

void CConfigFile::GetValues(const std::string& key, CStringList* values) const {
  if (!values) return;
  // Cleared before the search, so a missing key gives an empty list and not the caller's old
  // entries.
  values->clear();
  const std::string wanted = kKeyPrefix + key;
  const std::string prefix = kValuePrefix;
  for (size_t i = 0; i < m_lines.size(); ++i) {
    if (m_lines[i] != wanted) continue;
    for (size_t j = i + 1; j < m_lines.size(); ++j) {
      size_t at = m_lines[j].find(prefix);
      if (at == std::string::npos) break;
      values->push_back(CString(m_lines[j].substr(at + prefix.size())));
    }
    return;
  }
}
