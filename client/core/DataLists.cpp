#include "client/core/DataLists.h"

#include <cstdio>
#include <string_view>

#include "client/core/IniFile.h"
#include "client/core/TextModeFile.h"

namespace {

// Text mode as the lists were always written: CR LF ends a line like LF; a last
// line without an end still counts, a final line end adds no empty entry.
void SplitLines(std::string_view text, const CDataLists::Sink& add) {
  size_t pos = 0;
  while (pos < text.size()) {
    size_t nl = text.find('\n', pos);
    if (nl == std::string_view::npos) nl = text.size();
    add(std::string(text.substr(pos, nl - pos)));
    pos = nl + 1;
  }
}

std::string TextMode(const std::string& raw) {
  std::string text;
  text.reserve(raw.size());
  for (size_t i = 0; i < raw.size(); ++i) {
    if (raw[i] == '\r' && i + 1 < raw.size() && raw[i + 1] == '\n') continue;
    text.push_back(raw[i]);
  }
  return text;
}

}  // namespace

BOOL CDataLists::ReadDatFile(const char* fileName, const Sink& add) const {
  if (!fileName) return FALSE;
  std::string path;
  if (!cfgfile::MapPath(m_strPath + "Dat\\" + fileName, path)) return FALSE;
  FILE* f = std::fopen(path.c_str(), "rb");
  if (!f) return FALSE;
  std::string raw;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) raw.append(chunk, n);
  // A read error (a folder by that name, a failing disk) ends the list: the
  // complete lines read until then still count, the answer is failure.
  const bool failed = std::ferror(f) != 0;
  std::fclose(f);
  if (failed) {
    const size_t lastEnd = raw.rfind('\n');
    raw.resize(lastEnd == std::string::npos ? 0 : lastEnd + 1);
  }
  SplitLines(TextMode(raw), add);
  return failed ? FALSE : TRUE;
}

BOOL CDataLists::ReadTwoLevelList(const char* fileName, const char* section, const Sink& add) const {
  if (!fileName || !section) return FALSE;
  CIniFile ini(m_strPath + "Dat\\" + fileName);
  if (!ini.ReadFile()) return TRUE;
  const unsigned n = ini.KeyCount(section);
  for (unsigned i = 1; i <= n; ++i) {
    char key[16];
    std::snprintf(key, sizeof key, "%u", i);
    add(ini.GetValue(section, key, ""));
  }
  return TRUE;
}

BOOL CDataLists::LoadScriptMaskList() {
  return ReadDatFile("ScriptMask.qvx", [this](const std::string& s) { m_scriptMaskList.push_back(s); });
}

const char* CDataLists::HostListFile(const std::string& listName) {
  if (listName == "PROVINCE") return "province.qvx";
  if (listName == "FUNCY") return "funcy.qvx";
  if (listName == "AGE") return "age.qvx";
  if (listName == "INCOME") return "income.qvx";
  return nullptr;
}
