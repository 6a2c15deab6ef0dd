/*
 * Moves titles between two forms, a working folder that can be edited and a package file beside it
 * under "avtitle". Opening or creating a title first packs the one that was open and removes its
 * folder, then prepares the new folder and loads or writes its config.txt into m_config. Key and
 * value calls change m_config in memory, whereas packing reads config.txt from disk, so changes
 * have to be saved before they can reach the package. Operations on folders and packages call
 * UpdatePaths first, since the root comes from the host's settings.
 */
#include "plugins/mediaplayer/ConfigMrg.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "include/hostadd/IMBase.h"
#include "platform/sys/Path.h"
#include "plugins/mediaplayer/TitleFile.h"
#include "plugins/mediaplayer/ZipFiles.h"

using namespace titlecfg;
namespace fs = std::filesystem;

namespace {

// Made at first use and kept until ReleaseInstance; a later GetInstance makes a new one.
CConfigMrg* g_instance = nullptr;

// Every path here is a Windows-style GBK path under the title root.
bool Native(const std::string& winPath, std::string& out) { return plat::NativeWritePath(winPath, out); }

bool IsFolder(const std::string& winPath) {
  std::string path;
  std::error_code ec;
  // symlink_status looks at the entry itself, so a link to a folder does not count as a folder.
  // IsFile treats links to files the same way.
  return Native(winPath, path) && fs::is_directory(fs::symlink_status(path, ec));
}

bool IsFile(const std::string& winPath) {
  std::string path;
  std::error_code ec;
  return Native(winPath, path) && fs::is_regular_file(fs::symlink_status(path, ec));
}

bool Exists(const std::string& winPath) {
  std::string path;
  std::error_code ec;
  return Native(winPath, path) && fs::exists(fs::symlink_status(path, ec));
}

// Removes a file or an empty folder; false when something stays.
bool RemoveEntry(const std::string& winPath) {
  std::string path;
  if (!Native(winPath, path)) return false;
  std::error_code ec;
  fs::remove(path, ec);
  // Removing something that is not there sets no error, so a missing entry also answers true.
  return !ec && !fs::exists(fs::symlink_status(path, ec));
}

// Removes the files directly in a folder (never following links, never
// descending), then the folder when that left it empty.
void RemoveFolderFiles(const std::string& winFolder) {
  std::string folder;
  if (!Native(winFolder, folder)) return;
  std::error_code ec;
  // The paths are collected first because the standard leaves open whether a running directory
  // iterator sees entries removed meanwhile.
  std::vector<fs::path> files;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code sec;
    if (!fs::is_directory(it->symlink_status(sec))) files.push_back(it->path());
  }
  for (const fs::path& file : files) fs::remove(file, ec);
  // remove takes a folder only when it is empty, so a subfolder skipped above keeps the folder in
  // place.
  fs::remove(folder, ec);
}

// A list entry names a file of the title folder itself, nothing below or above.
bool IsBareFileName(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && ZipBaseName(name) == name;
}

bool EqualsIgnoringCase(const std::string& a, const char* b) {
  std::string lower = a;
  for (char& c : lower)
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  return lower == b;
}

}  // namespace

CConfigMrg* CConfigMrg::GetInstance() {
  if (!g_instance) g_instance = new CConfigMrg();
  return g_instance;
}

bool CConfigMrg::HasInstance() { return g_instance != nullptr; }

void CConfigMrg::ReleaseInstance() {
  delete g_instance;
  g_instance = nullptr;
}

CConfigMrg::~CConfigMrg() = default;

bool CConfigMrg::IsUsableTitleName(const std::string& name) {
  // Titles become entries of the title root, where "temp" is the scratch folder and "title.inf"
  // the index; a title of either name would collide with them.
  if (name.empty() || name == "." || name == ".." || EqualsIgnoringCase(name, "temp") ||
      EqualsIgnoringCase(name, "title.inf"))
    return false;
  for (size_t i = 0; i < name.size(); ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    // Without the skip, a character whose second byte is 0x5C would be refused as a backslash. A
    // lead byte at the very end has no partner and goes through the ordinary checks.
    if (c >= 0x81 && c <= 0xFE && i + 1 < name.size()) {
      ++i;  // a double-byte character: its trail byte may look like "\" or "|"
      continue;
    }
    if (c < 0x20) return false;
    for (const char* bad = "\\/:*?\"<>|"; *bad; ++bad)
      if (c == static_cast<unsigned char>(*bad)) return false;
  }
  return true;
}

std::string CConfigMrg::GetRootDir() const {
  std::string root;
  IMBase* host = IMBase::GetIMInstance();
  if (!host || !host->GetConfigString("ROOTDIR", &root) || root.empty()) root = plat::DataRoot() + "/";
  // Callers append names directly, so the root has to end in a separator.
  if (root.back() != '\\' && root.back() != '/') root += '\\';
  return root;
}

void CConfigMrg::UpdatePaths() {
  m_titleRoot = GetRootDir() + "avtitle";
  if (!IsFolder(m_titleRoot)) plat::CreateDirectories(m_titleRoot);
  // With the root "D:\data\" and the open title "Trip", this gives "D:\data\avtitle\Trip"; with no
  // title open it ends in "temp".
  m_workFolder = m_titleRoot + "\\" + (m_current.empty() ? std::string("temp") : m_current);
}

void CConfigMrg::OpenTitle(const std::string& name) {
  if (name == m_current || !IsUsableTitleName(name)) return;
  m_previous = m_current;
  m_current = name;
  UpdatePaths();
  // Lines not yet saved are dropped here; the packing below uses the config.txt on disk.
  m_config.reset();
  // With no title open before, the name is empty and PackTitle returns at once.
  PackTitle(m_previous, 1);
  UnpackTitle(m_current);
  m_config = std::make_unique<CConfigFile>();
  m_config->SetPathAndLoad(m_workFolder + "\\config.txt");
}

void CConfigMrg::NewTitle(const std::string& name, const std::string& category) {
  if (!IsUsableTitleName(name)) return;
  m_previous = m_current;
  m_current = name;
  UpdatePaths();
  m_config.reset();
  PackTitle(m_previous, 1);
  // Checked after the packing, which removes the folder when the new name is that of the open
  // title.
  if (!IsFolder(m_workFolder)) plat::CreateDirectories(m_workFolder);
  m_config = std::make_unique<CConfigFile>();
  m_config->Create(m_workFolder + "\\config.txt", name, category);
}

void CConfigMrg::CloseTitle() { PackTitle(m_current, 1); }

// The 0 keeps the working folder, so editing can go on after the package is renewed; CloseTitle
// passes 1 and removes it.
void CConfigMrg::SaveTitle(const std::string& name) { PackTitle(name.empty() ? m_current : name, 0); }

bool CConfigMrg::PackTitle(const std::string& name, int removeFolder) {
  if (!IsUsableTitleName(name)) return false;
  UpdatePaths();
  const std::string folder = TitleFolder(name);
  if (!IsFolder(m_titleRoot) || !IsFolder(folder)) return false;
  const std::string package = PackagePath(name);
  // A package that cannot be replaced must not cost the title its files.
  if (Exists(package) && !RemoveEntry(package)) return false;

  // A separate object reads the file, because the title being packed need not be the one held in
  // m_config.
  CConfigFile config;
  config.SetPathAndLoad(folder + "\\config.txt");
  CStringList files;
  for (const char* key : {kKeyMediaFiles, kKeyPictureFiles, kKeyAnimationFiles, kKeySoundFiles}) {
    CStringList listed;
    config.GetValues(key, &listed);
    for (const CString& entry : listed) {
      // The lists hold bare names; anything else is not a file of this title.
      const std::string bare = entry.str();
      if (!IsBareFileName(bare)) continue;
      const std::string path = folder + "\\" + bare;
      if (IsFile(path)) files.push_back(CString(path));
    }
  }
  if (IsFile(folder + "\\config.txt")) files.push_back(CString(folder + "\\config.txt"));
  if (files.empty()) return false;
  // The files are deleted below, so the package must be seen on disk first; a failure leaves the
  // folder untouched.
  if (!ZipPackFiles(package, &files) || !IsFile(package)) return false;
  if (removeFolder) {
    // Just the files that went into the package are deleted. Anything else in the folder stays and
    // keeps the folder from being removed.
    for (const CString& file : files) RemoveEntry(file.str());
    RemoveEntry(folder);
  }
  return true;
}

void CConfigMrg::UnpackTitle(const std::string& name) {
  if (!IsUsableTitleName(name)) return;
  UpdatePaths();
  const std::string package = PackagePath(name);
  if (!IsFolder(m_titleRoot) || !IsFile(package)) return;
  const std::string folder = TitleFolder(name);
  // The package itself stays after unpacking, until the next PackTitle replaces it.
  if (!IsFolder(folder) && !plat::CreateDirectories(folder)) return;
  ZipUnpackAll(package, folder);
}

void CConfigMrg::DeleteTitle(const std::string& name) {
  if (!IsUsableTitleName(name)) return;
  UpdatePaths();
  // Deleting the open title also closes it: the lines in memory go, and the work folder falls back
  // to "temp".
  if (name == m_current) {
    m_config.reset();
    m_current.clear();
    UpdatePaths();
  }
  const std::string folder = TitleFolder(name);
  if (IsFolder(folder)) RemoveFolderFiles(folder);
  const std::string package = PackagePath(name);
  if (IsFile(package)) RemoveEntry(package);
}

bool CConfigMrg::ReadPackageInfo(const std::string& package, CString* name, CString* category) {
  // True also stands for nothing to read: an unusable name, no package or no scratch folder. Name
  // and category are then left untouched. False means that unpacking failed.
  if (!IsUsableTitleName(package)) return true;
  UpdatePaths();
  const std::string archive = PackagePath(package);
  if (!IsFolder(m_titleRoot) || !IsFile(archive)) return true;
  const std::string scratch = m_titleRoot + "\\temp";
  if (!IsFolder(scratch) && !plat::CreateDirectories(scratch)) return true;
  const bool unpacked = ZipUnpackAll(archive, scratch);
  CConfigFile config;
  config.SetPathAndLoad(scratch + "\\config.txt");
  config.GetInfo(name, category);
  // Emptied after each reading, so that the next package does not pick up this one's config.txt.
  RemoveFolderFiles(scratch);
  return unpacked;
}

void CConfigMrg::ListTitles(CStringList* list, int all) {
  UpdatePaths();
  CTitleFile* index = CTitleFile::GetInstance();
  // Set before each use because the root may have changed since the index was last read.
  index->SetPath(m_titleRoot + "\\title.inf");
  if (all)
    index->GetAllTitles(list);
  else
    index->GetCategories(list);
}

void CConfigMrg::GetCategoryTitles(const std::string& category, CStringList* list) {
  UpdatePaths();
  CTitleFile* index = CTitleFile::GetInstance();
  index->SetPath(m_titleRoot + "\\title.inf");
  index->GetTitles(category, list);
}

// A reset changes the lines in memory alone. To rewrite a title, reset first, add keys and then
// their values, and call again with 0 to write the file.
void CConfigMrg::ResetOrSave(int reset) {
  if (!m_config) return;
  if (reset)
    m_config->BuildSkeleton();
  else
    m_config->Save();
}

int CConfigMrg::AddKey(const std::string& key, int enabled) { return m_config ? m_config->AddKey(key, enabled) : 0; }

bool CConfigMrg::HasKey(const std::string& key) { return m_config && m_config->HasKey(key); }

void CConfigMrg::AddValues(const std::string& key, const CStringList* values) {
  if (m_config) m_config->AddValues(key, values);
}

void CConfigMrg::GetValues(const std::string& key, CStringList* values) {
  if (!values) return;
  // Cleared even when no title is open, so the caller never keeps old entries.
  values->clear();
  if (m_config) m_config->GetValues(key, values);
}

void CConfigMrg::MakeFullPaths(CStringList* list) {
  if (!list) return;
  // Changes the entries in place: "a.bmp" becomes the work folder's path followed by "\a.bmp". A
  // second call on the same list would put the folder in front again.
  for (CString& entry : *list) entry = CString(m_workFolder + "\\" + entry.str());
}
