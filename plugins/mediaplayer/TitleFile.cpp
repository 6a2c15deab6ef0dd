/*
 * Edits and lists the title index through a CIniFile that lives for a single call. Changes are
 * made in memory and reach the disk only with WriteFile, while the listing methods just read. The
 * path is the only state kept between calls, so it has to be set before the index can be used.
 */
#include "plugins/mediaplayer/TitleFile.h"

#include <utility>

#include "client/core/IniFile.h"

namespace {

// Title names are the ones people type, Chinese ones among them.
void ReadIndex(CIniFile& ini) {
  // Must precede ReadFile, since it governs which lines the read accepts.
  ini.AcceptHighByteLines(true);
  ini.ReadFile();
}

void AppendTitles(CIniFile& ini, unsigned section, CStringList* list) {
  const unsigned count = ini.KeyCountAt(section);
  for (unsigned k = 0; k < count; ++k) list->push_back(CString(ini.GetKeyName(section, k)));
}

}  // namespace

CTitleFile::~CTitleFile() = default;

CTitleFile* CTitleFile::GetInstance() {
  // Built on the first call and destroyed at program exit; callers must not delete it.
  static CTitleFile instance;
  return &instance;
}

void CTitleFile::SetPath(std::string path) { m_path = std::move(path); }

void CTitleFile::AddTitle(const std::string& name, const std::string& category) {
  if (m_path.empty()) return;
  CIniFile ini(m_path);
  ReadIndex(ini);
  ini.SetValue(category, name, "", true);
  ini.WriteFile();
}

void CTitleFile::RemoveTitle(const std::string& name, const std::string& category) {
  if (m_path.empty()) return;
  CIniFile ini(m_path);
  ReadIndex(ini);
  const unsigned count = ini.KeyCount(category);
  ini.DeleteKey(category, name);
  if (count <= 1) ini.DeleteSection(category);
  ini.WriteFile();
}

void CTitleFile::GetCategories(CStringList* list) {
  if (!list) return;
  list->clear();
  if (m_path.empty()) return;
  CIniFile ini(m_path);
  ReadIndex(ini);
  for (unsigned s = 0; s < ini.SectionCount(); ++s) list->push_back(CString(ini.GetSectionName(s)));
}

void CTitleFile::GetTitles(const std::string& category, CStringList* list) {
  if (!list) return;
  // Cleared before the path is checked, so the caller gets an empty list and not its old contents.
  list->clear();
  if (m_path.empty()) return;
  CIniFile ini(m_path);
  ReadIndex(ini);
  // An unknown category gives a negative index and leaves the list empty.
  const int s = ini.FindSection(category);
  if (s >= 0) AppendTitles(ini, static_cast<unsigned>(s), list);
}

void CTitleFile::GetAllTitles(CStringList* list) {
  if (!list) return;
  list->clear();
  if (m_path.empty()) return;
  CIniFile ini(m_path);
  ReadIndex(ini);
  // Sections A with x and y, then B with z, give x, y, z. A title held in two categories appears
  // twice.
  for (unsigned s = 0; s < ini.SectionCount(); ++s) AppendTitles(ini, s, list);
}
