/*
 * Decides which packages the updater must fetch and records how far each one has got.
 * PrepareDownloads drives the main path: server list, then outdated list, then update list, whose
 * states are worked out from the local manifest and written back to it before the missing packages
 * are queued with the wizard. The four public lists are shared state: each stage reads what the
 * one before it left, so the calls depend on their order. The local manifest is loaded, changed
 * and saved whole at each update, which lets a later run pick up the recorded states.
 */
#include "tools/updater/UpdateManifest.h"

#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <utility>

#include "client/core/FileVersion.h"
#include "client/core/ManifestFile.h"
#include "platform/sys/Module.h"
#include "platform/sys/Path.h"
#include "platform/xml/Markup.h"
#include "tools/updater/MD5Checksum.h"

namespace {

constexpr const char* kDeclaration = "<?xml version=\"1.0\" encoding=\"GB2312\" ?>\r\n";
constexpr const char* kLocalMainVersion = "1.00.001";
// One mebibyte that must stay free beyond the packages themselves; see CheckDiskSpace.
constexpr uint64_t kDiskReserve = 1048576;

bool LoadXml(const std::string& winPath, CMarkup& xml) {
  std::string text;
  if (!manifest::LoadText(winPath, text)) return false;
  return xml.SetDoc(text);
}

// Only regular files count: a folder, an empty path or a dangling link gives false, while a link
// to a regular file gives true.
bool Exists(const std::string& native) {
  struct stat st {};
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool EndsWithNoCase(const std::string& text, const char* suffix) {
  const size_t n = std::char_traits<char>::length(suffix);
  return text.size() >= n && strcasecmp(text.c_str() + text.size() - n, suffix) == 0;
}

// The file an installed name stands for: "X.exe" not on disk as such is the
// program "X", "X.dll" the library "libX.so".
std::string InstalledFile(const std::string& winPath) {
  std::string native;
  if (!plat::NativePath(winPath, native)) return "";
  if (Exists(native)) return native;
  if (EndsWithNoCase(native, ".exe")) {
    const std::string program = native.substr(0, native.size() - 4);
    if (Exists(program)) return program;
  } else if (EndsWithNoCase(winPath, ".dll")) {
    std::string library;
    if (plat::NativePath(plat::ModuleFileName(winPath), library) && Exists(library)) return library;
  }
  return native;
}

// Deletes a file whatever its permission bits.
void DeleteFile(const std::string& native) {
  if (!Exists(native)) return;
  ::chmod(native.c_str(), 0644);
  ::unlink(native.c_str());
}

// "down\a.exe" gives "a.exe"; a text without a backslash comes back whole.
std::string AfterLastBackslash(const std::string& text) {
  const size_t slash = text.find_last_of('\\');
  return slash == std::string::npos ? text : text.substr(slash + 1);
}

// Which children a reader takes into an entry.
enum class Reader { kServer, kDownloaded, kLocal };

// Reads the package entries of the manifest's PROG, the main position of
// `xml`. TYPE elements are looked for after SRVEDITION (from the first child
// without one); from the first TYPE on every element is a package. FILENAME
// starts an entry; a child before any FILENAME belongs to no package.
void ReadEntries(CMarkup& xml, Reader reader, std::vector<UpdateFileEntry>& list) {
  if (!xml.IntoElem()) return;
  // A failed search is undone with ResetMainPos, so that the search for TYPE starts at the first
  // child again.
  if (!xml.FindElem("SRVEDITION")) xml.ResetMainPos();
  if (!xml.FindElem("TYPE")) {
    xml.OutOfElem();
    return;
  }
  // A refused entry stays here until the end, flagged false, so that the fields after its FILENAME
  // go to it and not to the package before it.
  std::vector<std::pair<UpdateFileEntry, bool>> entries;  // an entry and whether it is kept
  do {
    while (xml.FindChildElem()) {
      const std::string name = xml.GetChildTagName();
      std::string data = xml.GetChildData();
      if (name == "FILENAME") {
        // The server names a file in "down": one that would land elsewhere
        // is dropped with its entry.
        bool keep = true;
        // Reader::kDownloaded gets neither check nor change: its names keep the "down\" prefix,
        // which ComputeDownloadStates compares against.
        if (reader == Reader::kServer) keep = CUpdateManifest::IsPlainFileName(data);
        if (reader == Reader::kLocal) {
          data = AfterLastBackslash(data);
          keep = CUpdateManifest::IsPlainFileName(data);
        }
        entries.push_back({UpdateFileEntry{}, keep});
        entries.back().first.FILENAME = data;
        continue;
      }
      if (entries.empty()) continue;
      // Taken anew for each child, because push_back may move the entries and leave an older
      // reference dangling.
      UpdateFileEntry& e = entries.back().first;
      if (name == "REALNAME") {
        e.REALNAME = data;
      } else if (name == "FILEVER") {
        e.FILEVER = data;
      } else if (name == "FILEDATA") {
        e.FILEDATA = data;
      } else if (name == "FILESIZE") {
        e.FILESIZE = data;
      } else if (name == "FILEMD5") {
        e.FILEMD5 = data;
      } else if (name == "PATH") {
        if (reader != Reader::kDownloaded) e.PATH = data;
      } else if (name == "URL") {
        e.URL = data;
      }
    }
  } while (xml.FindElem());
  xml.OutOfElem();
  for (auto& [entry, keep] : entries)
    if (keep) list.push_back(std::move(entry));
}

// Writes a manifest the updater keeps. The root's start tag carries its
// attribute without quotes, as the client and earlier updaters read it.
bool SaveXml(const CMarkup& xml, const std::string& winPath) {
  std::string text = xml.GetDoc();
  // Must match the serialized start tag to the letter; if it isn't found, the text is saved as it
  // is.
  const std::string quoted = "<PROG VENDER=\"IM\">";
  const size_t at = text.find(quoted);
  if (at != std::string::npos) text.replace(at, quoted.size(), "<PROG VENDER=IM>");
  std::string native;
  if (!plat::NativePath(winPath, native)) return false;
  // A new file of its own beside it, then renamed over it: never written
  // through a link planted in its place, and never left half written.
  std::string temporary = native + ".XXXXXX";
  // The temporary file lies in the target's folder because rename can't cross file systems.
  // mkostemp replaces the six X's in place and creates the file with mode 0600, hence the fchmod
  // below.
  const int fd = ::mkostemp(temporary.data(), O_CLOEXEC);
  if (fd < 0) return false;
  size_t done = 0;
  while (done < text.size()) {
    // write may take only part of the text, so the loop goes on from `done`; an interrupted call
    // is simply repeated.
    const ssize_t n = ::write(fd, text.data() + done, text.size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) break;
    done += static_cast<size_t>(n);
  }
  const bool written = done == text.size() && ::fchmod(fd, 0644) == 0;
  // close runs first in every case, so the descriptor is released even after a failed write. The
  // rename happens only if the write, the chmod and the close all succeeded; otherwise the old
  // manifest stays untouched.
  if (::close(fd) != 0 || !written || ::rename(temporary.c_str(), native.c_str()) != 0) {
    ::unlink(temporary.c_str());
    return false;
  }
  return true;
}

bool DefaultFreeSpace(const std::string& nativeFolder, uint64_t* bytes) {
  // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
  // give 4096000 bytes.
  struct statvfs fs {};
  if (::statvfs(nativeFolder.c_str(), &fs) != 0) return false;
  *bytes = static_cast<uint64_t>(fs.f_bavail) * static_cast<uint64_t>(fs.f_frsize);
  return true;
}

}  // namespace

CUpdateManifest::CUpdateManifest(std::string installFolder, std::string programFolder)
    : m_installFolder(std::move(installFolder)), m_programFolder(std::move(programFolder)),
      m_freeSpace(&DefaultFreeSpace) {}

bool CUpdateManifest::IsPlainFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return false;
  if (name.find_first_of("/\\") != std::string::npos) return false;
  // Refuses two dots anywhere in the name, so "a..b.exe" is turned down as well.
  if (name.find("..") != std::string::npos) return false;
  // "C:x" names a file on another drive.
  if (name.find(':') != std::string::npos) return false;
  return true;
}

std::string CUpdateManifest::ListLine(const UpdateFileEntry& entry, const std::string& ending) {
  // The bracket opened here is closed by the caller's `ending`: "a.exe", version "1.2" and ")"
  // give "a.exe        (版本:1.2)".
  return entry.FILENAME + "        (版本:" + entry.FILEVER + ending;
}

std::string CUpdateManifest::PackageFile(const std::string& fileName) const {
  std::string native;
  if (!IsPlainFileName(fileName) || !plat::NativePath(m_installFolder + "\\down\\" + fileName, native)) return "";
  return native;
}

bool CUpdateManifest::ReadServerManifest() {
  // Cleared before loading, so a failed read leaves an empty list and not the previous one. A
  // valid manifest without packages still returns true.
  m_serverList.clear();
  CMarkup xml;
  if (!LoadXml(ServerManifestPath(), xml)) return false;
  if (!xml.FindElem("PROG") || xml.GetAttrib("VENDER") != "IM") return false;
  ReadEntries(xml, Reader::kServer, m_serverList);
  return true;
}

// Compares versions for equality, not order: an installed file newer than the server's is outdated
// too. A file that is missing or has no product version gives an empty `installed`, which always
// selects the package.
bool CUpdateManifest::SelectOutdatedFiles() {
  m_outdatedList.clear();
  for (const UpdateFileEntry& entry : m_serverList) {
    std::string installed;
    const std::string file = InstalledFile(m_programFolder + entry.PATH + "\\" + entry.REALNAME);
    CFileVersion version;
    if (!file.empty() && Exists(file) && version.Open(file.c_str())) {
      for (char c : version.QueryValue(nullptr, "ProductVersion")) {
        if (c == ' ') continue;
        installed.push_back(c == ',' ? '.' : c);
      }
      version.Close();
    }
    if (!installed.empty() && strcasecmp(installed.c_str(), entry.FILEVER.c_str()) == 0) continue;
    UpdateFileEntry outdated = entry;
    // From here FILEVER holds the installed version, empty if none was found; BuildUpdateList puts
    // the server's version back.
    outdated.FILEVER = installed;
    m_outdatedList.push_back(std::move(outdated));
  }
  return !m_outdatedList.empty();
}

void CUpdateManifest::BuildUpdateList() {
  m_updateList.clear();
  for (const UpdateFileEntry& entry : m_outdatedList) {
    UpdateFileEntry update = entry;
    for (const UpdateFileEntry& server : m_serverList) {
      // The first server entry with the name decides, so two entries sharing a FILENAME both get
      // the first one's version.
      if (server.FILENAME == entry.FILENAME) {
        update.FILEVER = server.FILEVER;
        break;
      }
    }
    m_updateList.push_back(std::move(update));
  }
}

bool CUpdateManifest::ReadDownloadedList() {
  // An empty list is a valid outcome, as on a first run without a local manifest:
  // ComputeDownloadStates then marks everything as needed.
  m_downloadedList.clear();
  CMarkup xml;
  if (!LoadXml(LocalManifestPath(), xml) || !xml.FindElem("PROG")) return false;
  ReadEntries(xml, Reader::kDownloaded, m_downloadedList);
  return true;
}

// Settles each package's state from its record. For example, a record of the same version with "2"
// stays "2" while the package file exists and becomes "1" once it is gone; another version makes
// it "0".
void CUpdateManifest::ComputeDownloadStates() {
  for (UpdateFileEntry& entry : m_updateList) {
    if (m_downloadedList.empty()) {
      entry.FILEDATA = DOWNLOAD_STATE_NEEDED;
      continue;
    }
    const std::string recorded = "down\\" + entry.FILENAME;
    bool matched = false;
    for (const UpdateFileEntry& done : m_downloadedList) {
      if (done.FILENAME != recorded) continue;
      matched = true;
      if (done.FILEVER != entry.FILEVER) {
        // The file in "down" belongs to another version, so it is removed before the package is
        // fetched again.
        DeleteFile(PackageFile(entry.FILENAME));
        entry.FILEDATA = DOWNLOAD_STATE_NEEDED;
        break;
      }
      if (done.FILEDATA == DOWNLOAD_STATE_GONE) {
        entry.FILEDATA = DOWNLOAD_STATE_GONE;
        break;
      }
      if (done.FILEDATA == DOWNLOAD_STATE_FETCHED) {
        entry.FILEDATA = Exists(PackageFile(entry.FILENAME)) ? DOWNLOAD_STATE_FETCHED : DOWNLOAD_STATE_GONE;
        break;
      }
    }
    // Names matched but none decided: the server's starting status stays.
    if (!matched) entry.FILEDATA = DOWNLOAD_STATE_NEEDED;
  }
  WriteDownloadStates();
}

void CUpdateManifest::WriteDownloadStates() {
  // Has to come first: UpdateLocalManifest gives up silently when there is no manifest to load.
  CreateLocalManifest();
  for (const UpdateFileEntry& entry : m_updateList) UpdateLocalManifest("down\\" + entry.FILENAME, entry.FILEDATA);
}

void CUpdateManifest::CreateLocalManifest() {
  std::string native;
  if (!plat::NativePath(LocalManifestPath(), native)) return;
  struct stat st {};
  // An existing manifest is never replaced, since it holds the states of earlier runs.
  if (::stat(native.c_str(), &st) == 0) return;
  plat::CreateDirectories(m_installFolder + "\\down");
  CMarkup xml(kDeclaration);
  xml.AddElem("PROG");
  xml.SetAttrib("VENDER", "IM");
  // Each IntoElem makes the element just added the parent of the next, so MAINVER ends up in
  // SRVEDITION and SRVEDITION in PROG.
  xml.IntoElem();
  xml.AddElem("SRVEDITION");
  xml.IntoElem();
  xml.AddElem("MAINVER", kLocalMainVersion);
  xml.OutOfElem();
  xml.OutOfElem();
  SaveXml(xml, LocalManifestPath());
}

// Writes `status` and the fields of the update entry with that name into the manifest. The entry's
// own FILEDATA is neither read nor changed, so a caller who needs both in step must set it too. A
// name that is not in m_updateList writes nothing.
void CUpdateManifest::UpdateLocalManifest(const std::string& recordedName, const std::string& status) {
  CMarkup xml;
  if (!LoadXml(LocalManifestPath(), xml) || !xml.FindElem("PROG")) return;
  const std::string fileName = AfterLastBackslash(recordedName);
  const UpdateFileEntry* entry = nullptr;
  for (const UpdateFileEntry& e : m_updateList) {
    if (e.FILENAME == fileName) {
      entry = &e;
      break;
    }
  }
  if (entry == nullptr) return;

  const std::pair<const char*, const std::string*> fields[] = {
      {"FILEVER", &entry->FILEVER}, {"FILEDATA", &status},    {"FILESIZE", &entry->FILESIZE},
      {"FILEMD5", &entry->FILEMD5}, {"PATH", &entry->PATH}, {"URL", &entry->URL},
  };
  bool matched = false;
  xml.IntoElem();
  while (xml.FindElem("TYPE")) {
    // The name is compared with its "down\" prefix. The loop doesn't stop at a match, so duplicate
    // TYPE elements are all brought up to date.
    if (!xml.FindChildElem("FILENAME") || xml.GetChildData() != recordedName) continue;
    matched = true;
    for (const auto& [name, value] : fields) {
      // Each one after FILENAME, in this order; a missing one is left out.
      if (xml.FindChildElem(name)) {
        xml.SetChildData(value->c_str());
      } else {
        // The failed search has lost the child position; going back to FILENAME lets the next
        // field be found.
        xml.ResetChildPos();
        xml.FindChildElem("FILENAME");
      }
    }
  }
  if (!matched) {
    // The search has run past the last TYPE, so the position is rebuilt from the root before a new
    // one is added. FILENAME is written first because both readers look for the other fields after
    // it.
    xml.ResetPos();
    xml.FindElem("PROG");
    xml.IntoElem();
    xml.AddElem("TYPE");
    xml.IntoElem();
    xml.AddElem("FILENAME", recordedName.c_str());
    for (const auto& [name, value] : fields) xml.AddElem(name, value->c_str());
    xml.OutOfElem();
  }
  SaveXml(xml, LocalManifestPath());
}

// Removes the first matching TYPE and saves; without a match the file isn't rewritten.
// `recordedName` must be spelled as stored, including "down\".
void CUpdateManifest::RemoveLocalManifestEntry(const std::string& manifestPath, const std::string& recordedName) {
  CMarkup xml;
  if (!LoadXml(manifestPath, xml) || !xml.FindElem("PROG")) return;
  xml.IntoElem();
  while (xml.FindElem("TYPE")) {
    if (xml.FindChildElem("FILENAME") && xml.GetChildData() == recordedName) {
      xml.RemoveElem();
      SaveXml(xml, manifestPath);
      return;
    }
  }
}

// True when the local manifest exists and no package in it has a FILEDATA other than "2"; a single
// "0" or "1" makes it false.
bool CUpdateManifest::HasPendingDownload() {
  std::string native;
  if (!plat::NativePath(LocalManifestPath(), native) || !Exists(native)) return false;
  CMarkup xml;
  if (!LoadXml(LocalManifestPath(), xml) || !xml.FindElem("PROG")) return false;
  xml.IntoElem();
  // A PROG without children counts as true, but one with children and no TYPE, such as
  // CreateLocalManifest writes, gives false.
  if (!xml.FindElem()) return true;
  // FindElem has already moved onto the first child; without the reset a TYPE in that place would
  // be skipped.
  xml.ResetMainPos();
  if (!xml.FindElem("TYPE")) return false;
  do {
    while (xml.FindChildElem("FILEDATA")) {
      if (xml.GetChildData() != DOWNLOAD_STATE_FETCHED) return false;
    }
  } while (xml.FindElem());
  return true;
}

// Rebuilds m_updateList from the local manifest alone, without the server's. Names lose their
// "down\" prefix, and REALNAME stays empty for entries added by UpdateLocalManifest, which doesn't
// record it.
bool CUpdateManifest::ReadLocalManifest() {
  m_updateList.clear();
  CMarkup xml;
  if (!LoadXml(LocalManifestPath(), xml)) return false;
  if (!xml.FindElem("PROG") || xml.GetAttrib("VENDER") != "IM") return false;
  ReadEntries(xml, Reader::kLocal, m_updateList);
  return true;
}

// Puts the package "Instalo.exe", in any letter case, at the end and keeps the order of the rest:
// a, Instalo.exe, b becomes a, b, Instalo.exe. Call it before queuing, as downloads and list lines
// follow this order.
void CUpdateManifest::MoveSetupPackageLast() {
  auto it = std::find_if(m_updateList.begin(), m_updateList.end(), [](const UpdateFileEntry& e) {
    return strcasecmp(e.FILENAME.c_str(), "Instalo.exe") == 0;
  });
  if (it == m_updateList.end()) return;
  UpdateFileEntry setup = std::move(*it);
  m_updateList.erase(it);
  m_updateList.push_back(std::move(setup));
}

bool CUpdateManifest::VerifyDownloadedFile(size_t from, const std::string& fileName) {
  if (from >= m_updateList.size()) return false;
  const std::string package = PackageFile(fileName);
  if (package.empty()) return false;
  for (size_t i = from; i < m_updateList.size(); ++i) {
    if (m_updateList[i].FILENAME != fileName) continue;
    // An unreadable file gives an empty digest, which a manifest never vouches for.
    const std::string digest = CMD5Checksum::GetMD5(package);
    // The first entry with the name decides, and later ones aren't tried. The comparison is
    // case-sensitive, so FILEMD5 must use the letter case GetMD5 returns.
    return !digest.empty() && digest == m_updateList[i].FILEMD5;
  }
  return false;
}

bool CUpdateManifest::CheckDiskSpace(uint64_t bytesNeeded) {
  std::string native;
  if (!plat::NativePath(m_installFolder, native)) return false;
  uint64_t free = 0;
  // Free space that can't be read counts as too little.
  if (!m_freeSpace || !m_freeSpace(native, &free)) return false;
  // Strictly more is required: for 5000000 bytes of packages, 6048576 free bytes are still not
  // enough.
  return free > bytesNeeded + kDiskReserve;
}

uint64_t CUpdateManifest::TotalUpdateSize() const {
  uint64_t total = 0;
  // Packages already fetched are counted too. A FILESIZE that doesn't start with a number adds 0.
  for (const UpdateFileEntry& entry : m_updateList) total += std::strtoull(entry.FILESIZE.c_str(), nullptr, 10);
  return total;
}

// Ends by moving the wizard to one of five steps: failed, up to date, disk full, downloading or
// ready. The states are computed only after BuildUpdateList has restored the server's versions, as
// they are compared with the recorded ones.
void CUpdateManifest::PrepareDownloads(IUpdateWizard& wizard) {
  if (!ReadServerManifest()) {
    wizard.SetWelcomeText("获取更新信息失败!");
    wizard.RunStep(UPDATE_STEP_FAILED);
    return;
  }
  if (!SelectOutdatedFiles()) {
    wizard.RunStep(UPDATE_STEP_UP_TO_DATE);
    return;
  }
  BuildUpdateList();
  ReadDownloadedList();
  ComputeDownloadStates();
  MoveSetupPackageLast();
  if (!CheckDiskSpace(TotalUpdateSize())) {
    wizard.RunStep(UPDATE_STEP_DISK_FULL);
    return;
  }
  wizard.ClearDownloadList();
  UpdateDownloadCounters& counters = wizard.Counters();
  counters.filesToDownload = 0;
  counters.currentDownload = 0;
  counters.error = 0;
  const UpdateFileEntry* first = nullptr;
  for (const UpdateFileEntry& entry : m_updateList) {
    // Both "0" and "1" are queued. Each queued package gets one line, so line n in the list
    // belongs to the n-th queued package.
    if (entry.FILEDATA == DOWNLOAD_STATE_FETCHED) continue;
    wizard.QueueDownload(entry.URL, m_installFolder + "\\down\\", entry.FILENAME);
    ++counters.filesToDownload;
    wizard.AddDownloadLine(ListLine(entry, ")"));
    if (first == nullptr) first = &entry;
  }
  if (first != nullptr) {
    wizard.RunStep(UPDATE_STEP_DOWNLOADING);
    wizard.SetProgressBase(std::strtoull(first->FILESIZE.c_str(), nullptr, 10));
    wizard.SetDownloadLine(0, ListLine(*first, ")正在下载"));
    wizard.SelectDownloadLine(0);
    // Comes last, so that the step, counters and list are in place before the worker starts to
    // report.
    wizard.ResumeDownloads();
    return;
  }
  // Reached when each outdated package is already in "down" with state "2", so nothing was queued.
  wizard.RunStep(counters.error == 1 ? UPDATE_STEP_FAILED : UPDATE_STEP_READY);
}
