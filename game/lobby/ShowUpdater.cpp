/*
 * Brings local show pictures and their index up to a server's. LoadServerList picks the server by
 * latency, FetchFileInfo downloads its index and turns the differences into a work file,
 * FetchShowPictures narrows the pending entries to what players wear, FetchUpdateList downloads
 * those and flags them, and Run copies flagged files into place. The steps build on one another in
 * that order through m_strServer, m_Pending and m_bFinish. The flags in the work file outlive the
 * object, so a later updater can carry on from them.
 */
#include "game/lobby/ShowUpdater.h"

#include <curl/curl.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <system_error>

#include "game/lobby/HallRoomInfo.h"
#include "game/lobby/ImLoginDlg.h"
#include "game/lobby/LobbyServices.h"
#include "include/tavolex/PlayerShow.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/WinApp.h"

namespace {

// Value buffers: a version of 14 characters, a count of 10 digits, an entry
// or a server of 1023 characters, each with its terminator.
constexpr DWORD kVersionBuffer = 15;
constexpr DWORD kNumberBuffer = 11;
constexpr DWORD kEntryBuffer = 1024;
// A latency no probe result reaches: every answer, even a failure text, is faster.
constexpr int kNoLatency = 10000;
// The port the probe's connect way times when a server names none.
constexpr uint16_t kDefaultHttpPort = 80;
constexpr long kConnectTimeoutMs = 15000;
// A transfer that has moved no byte for this long is given up.
constexpr long kStalledSeconds = 30;
constexpr int kHttpOk = 200;

// BuildUpdateDat takes this text out of the entries it writes, so a folder that had it starts at
// the backslash behind it.
inline constexpr char kServerPrefix[] = "..\\QOMR";
inline constexpr char kSectionServers[] = "ServerList";
inline constexpr char kSectionVersion[] = "Version";
inline constexpr char kSectionFile[] = "File";
inline constexpr char kSectionAdd[] = "Add";
inline constexpr char kSectionDelete[] = "Delete";
inline constexpr char kSectionSize[] = "Size";
inline constexpr char kSectionCopy[] = "CopyFile";
inline constexpr char kKeyCount[] = "FileCount";
inline constexpr char kKeyTotal[] = "TotalSize";
inline constexpr char kKeyCopies[] = "CopyCount";

// ---- the profile functions, as texts ----

std::string ReadValue(const char* section, const std::string& key, const std::string& path, DWORD buffer) {
  // A missing key and an empty value both come back as "", which is what ends the loops over
  // File0, File1 and so on. The buffer counts the terminator, so 1024 holds 1023 characters.
  std::string value(buffer, '\0');
  const DWORD n = ::GetPrivateProfileStringA(section, key.c_str(), "", value.data(), buffer, path.c_str());
  // The text ends at its first NUL, as every C string of the files does.
  value.resize(std::strlen(value.c_str()) < n ? std::strlen(value.c_str()) : n);
  return value;
}

BOOL WriteValue(const char* section, const std::string& key, const std::string& value, const std::string& path) {
  return ::WritePrivateProfileStringA(section, key.c_str(), value.c_str(), path.c_str());
}

std::string FileKey(int i) { return "File" + std::to_string(i); }

// A decimal count as the lobby reads one: 0 when it is not a number.
int64_t Decimal(const std::string& text) {
  // Leading digits are enough: "12abc" gives 12. A number out of range comes back as the nearest
  // end of the range.
  char* end = nullptr;
  const long long value = std::strtoll(text.c_str(), &end, 10);
  return end == text.c_str() ? 0 : static_cast<int64_t>(value);
}

// ---- texts ----

std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
  // An empty `from` is found at any position, so the loop below would never end.
  if (from.empty()) return text;
  // The search resumes behind the inserted text, so a `to` that contains `from` is not replaced
  // again.
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
    text.replace(at, from.size(), to);
  return text;
}

std::string Slashes(const std::string& text) { return ReplaceAll(text, "\\", "/"); }

std::string Without(const std::string& text, char c) {
  std::string out;
  for (char ch : text)
    if (ch != c) out += ch;
  return out;
}

// Splits at the first comma; without one the whole text is the front.
std::pair<std::string, std::string> SplitFirst(const std::string& text) {
  const size_t comma = text.find(',');
  if (comma == std::string::npos) return {text, std::string()};
  return {text.substr(0, comma), text.substr(comma + 1)};
}

// An index entry's key (text before its second comma) and value; without two
// commas the key is empty and the value the whole text.
std::pair<std::string, std::string> SplitSecond(const std::string& text) {
  // "\dir,a.png,100,7" gives the key "\dir,a.png" and the value "100,7".
  const size_t first = text.find(',');
  const size_t second = first == std::string::npos ? std::string::npos : text.find(',', first + 1);
  if (second == std::string::npos) return {std::string(), text};
  return {text.substr(0, second), text.substr(second + 1)};
}

// The slash stays on, so a file name can be appended directly; a path without a folder gives "".
std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

// ---- files: read where given files are found, write under the data root ----

std::string ReadPath(const std::string& path) {
  // A path that cannot be mapped becomes "", which the callers test before they touch the disk.
  std::string native;
  return plat::NativePath(path, native) ? native : std::string();
}

std::string WritePath(const std::string& path) {
  std::string native;
  return plat::NativeWritePath(path, native) ? native : std::string();
}

bool FileExists(const std::string& path) {
  const std::string native = ReadPath(path);
  struct stat st {};
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

bool RemoveFile(const std::string& path) {
  const std::string native = WritePath(path);
  std::error_code error;
  // An absent file also gives false, because remove then reports that it deleted nothing.
  return !native.empty() && std::filesystem::remove(native, error) && !error;
}

bool MakeParentFolder(const std::string& native) {
  // A bare name, or one directly under the root, has no folder to make.
  const size_t slash = native.rfind('/');
  return slash == std::string::npos || slash == 0 || plat::CreateNativeDirectories(native.substr(0, slash));
}

// Copies over an existing destination; the destination's folder is made when missing.
bool CopyOver(const std::string& from, const std::string& to) {
  const std::string source = ReadPath(from);
  const std::string target = WritePath(to);
  if (source.empty() || target.empty() || !MakeParentFolder(target)) return false;
  std::error_code error;
  return std::filesystem::copy_file(source, target, std::filesystem::copy_options::overwrite_existing, error) &&
         !error;
}

// A destination from the work file must stay inside the lobby's folder.
bool InsideLobby(const std::string& destination) {
  if (destination.empty() || destination[0] == '/' || destination[0] == '\\') return false;
  if (destination.size() > 1 && destination[1] == ':') return false;
  const std::string path = Slashes(destination);
  size_t start = 0;
  while (start <= path.size()) {
    // The last part has no slash behind it, so npos is brought down to the length. Parts are
    // compared whole: "a/../b" is refused, while "a/..b" passes.
    const size_t end = std::min(path.find('/', start), path.size());
    if (path.compare(start, end - start, "..") == 0) return false;
    start = end + 1;
  }
  return true;
}

std::string UserAgent() {
  const CWinApp* app = AfxGetApp();
  return app ? std::string(app->m_pszAppName) : std::string();
}

// Loopback and the hosts the environment names never go through a proxy.
std::string NoProxyList() {
  // The lower-case variable wins, and an empty one counts as unset. "*" is returned alone because
  // libcurl reads it as all hosts only when it is the entire list.
  const char* env = std::getenv("no_proxy");
  if (!env || !*env) env = std::getenv("NO_PROXY");
  if (env && std::strcmp(env, "*") == 0) return "*";
  std::string list = env && *env ? std::string(env) + "," : std::string();
  return list + "localhost,127.0.0.0/8,::1";
}

// "host:port" -> host and port; a bare host gets the default port.
std::pair<std::string, uint16_t> HostAndPort(const std::string& address) {
  // "host:8080" gives port 8080; "host:70000" and "host:x" fall back to 80.
  const size_t colon = address.rfind(':');
  if (colon == std::string::npos) return {address, kDefaultHttpPort};
  const long port = std::strtol(address.c_str() + colon + 1, nullptr, 10);
  return {address.substr(0, colon), port > 0 && port < 65536 ? static_cast<uint16_t>(port) : kDefaultHttpPort};
}

}  // namespace

CShowUpdater::CShowUpdater() = default;
CShowUpdater::~CShowUpdater() = default;

// ---------------------------------------------------------------- the files

CShowUpdater::TextMap CShowUpdater::ReadServerList(const std::string& path) {
  TextMap servers;
  // Numbering starts at 0 and reading ends at the first missing name or address, so a gap hides
  // whatever follows it.
  for (int n = 0;; ++n) {
    const std::string name = ReadValue(kSectionServers, "Server_Name_" + std::to_string(n), path, kEntryBuffer);
    if (name.empty()) break;
    const std::string address = ReadValue(kSectionServers, "Server_Address_" + std::to_string(n), path, kEntryBuffer);
    if (address.empty()) break;
    servers.emplace(name, address);
  }
  return servers;
}

CShowUpdater::TextMultimap CShowUpdater::ReadInfoEntries(const std::string& path) {
  TextMultimap entries;
  for (int i = 0;; ++i) {
    const std::string entry = ReadValue(kSectionFile, FileKey(i), path, kEntryBuffer);
    if (entry.empty()) break;
    // The key is folder and name, the value size and stamp, which is the split that
    // DiffInfoEntries relies on.
    entries.insert(SplitSecond(entry));
  }
  return entries;
}

std::string CShowUpdater::ReadVersion(const std::string& path) {
  const std::string version = ReadValue(kSectionVersion, kSectionVersion, path, kVersionBuffer);
  // A file without a version yields a fixed marker instead of "", so two unreadable versions
  // compare as equal.
  return version.empty() ? std::string(kShowVersionUnread) : version;
}

int64_t CShowUpdater::ReadTotalSize(const std::string& path) {
  return Decimal(ReadValue(kSectionSize, kKeyTotal, path, kNumberBuffer));
}

BOOL CShowUpdater::IsUpToDate(const std::string& finalPath) {
  const std::string work = FolderOf(finalPath) + "update.dat";
  if (!FileExists(finalPath) || !FileExists(work)) return FALSE;
  if (ReadVersion(work) != ReadVersion(finalPath)) return FALSE;
  // A total of zero or a missing one counts as not up to date, and the caller then builds the work
  // file again.
  return ReadTotalSize(work) != 0 ? TRUE : FALSE;
}

CShowUpdater::InfoDiff CShowUpdater::DiffInfoEntries(const TextMultimap& local, const TextMultimap& server) {
  // The stamp is everything after the first comma; the sizes are not compared.
  auto stamp = [](const std::string& value) {
    const size_t comma = value.find(',');
    return comma == std::string::npos ? value : value.substr(comma + 1);
  };
  auto size = [](const std::string& value) {
    const size_t comma = value.find(',');
    return comma == std::string::npos ? 0 : Decimal(value.substr(0, comma));
  };
  InfoDiff diff;
  for (const auto& [key, value] : server) {
    auto mine = local.find(key);
    // With the same stamp there is nothing to fetch. A changed entry goes to add alone: its key is
    // still on the server, so the second loop does not list it for removal.
    if (mine != local.end() && stamp(mine->second) == stamp(value)) continue;
    diff.add.emplace(key, value);
    // Sizes come from the server: a sum past the range stays at its end.
    const int64_t bytes = size(value);
    // A sum can only overflow when both numbers have the same sign, so the sign of bytes tells
    // which end was passed.
    if (__builtin_add_overflow(diff.totalSize, bytes, &diff.totalSize))
      diff.totalSize = bytes < 0 ? INT64_MIN : INT64_MAX;
  }
  for (const auto& [key, value] : local)
    if (server.find(key) == server.end()) diff.remove.emplace(key, value);
  return diff;
}

void CShowUpdater::BuildUpdateDat(const std::string& finalPath) {
  const TextMultimap server = ReadInfoEntries(finalPath);
  // The local index has the same path without "Final": "a/FinalInfo.ini" leads to "a/Info.ini". If
  // it is missing, its list is empty and the server's entries all become additions.
  const TextMultimap local = ReadInfoEntries(ReplaceAll(finalPath, "Final", ""));
  const std::string work = FolderOf(finalPath) + "update.dat";
  // The writes below replace single keys only. Without the removal, higher File numbers of an
  // older, longer list would remain and be read as part of the new one.
  RemoveFile(work);
  const InfoDiff diff = DiffInfoEntries(local, server);

  WriteValue(kSectionVersion, kSectionVersion, ReadVersion(finalPath), work);
  auto writeList = [&work](const char* section, const TextMultimap& list) {
    if (list.empty()) return;
    WriteValue(section, kKeyCount, std::to_string(list.size()), work);
    int i = 0;
    // Size and stamp are left out. "..\QOMR\Share,a.png" becomes "\Share,a.png,0", where the
    // closing 0 means not downloaded yet.
    for (const auto& [key, value] : list)
      WriteValue(section, FileKey(i++), ReplaceAll(key + ",0", kServerPrefix, ""), work);
  };
  writeList(kSectionAdd, diff.add);
  writeList(kSectionDelete, diff.remove);
  // Written last: if building stops before this point, the missing total makes IsUpToDate refuse
  // the file.
  WriteValue(kSectionSize, kKeyTotal, std::to_string(diff.totalSize), work);
}

CShowUpdater::TextMultimap CShowUpdater::ReadAddList(const std::string& path) {
  TextMultimap list;
  for (int i = 0;; ++i) {
    const std::string entry = ReadValue(kSectionAdd, FileKey(i), path, kEntryBuffer);
    if (entry.empty()) break;
    const auto [dir, rest] = SplitFirst(entry);
    // "\Share,a.png,0" under File0 becomes the key "File0,\Share" and the value "a.png,0". The
    // file key stays in front so that the flag can later be written back to the same entry.
    list.emplace(FileKey(i) + "," + dir, rest);
  }
  return list;
}

CShowUpdater::TextMultimap CShowUpdater::ReadPendingDownloads(const std::string& path) {
  TextMultimap pending;
  for (const auto& [key, value] : ReadAddList(path)) {
    const auto [name, flag] = SplitFirst(value);
    if (flag != "0") continue;
    const auto [fileKey, dir] = SplitFirst(key);
    // File3 with "\Share\image\Show\Bk,12.png,0" gives "/Share/image/Show/Bk,12.png", the form in
    // which FetchShowPictures looks up worn pictures.
    pending.emplace(fileKey, Slashes(dir + "," + name));
  }
  return pending;
}

BOOL CShowUpdater::SetDownloadedFlag(const std::string& path, const std::string& fileKey, const std::string& flag) {
  const std::string entry = ReadValue(kSectionAdd, fileKey, path, kEntryBuffer);
  if (entry.empty()) return FALSE;
  // The flag is the single last character, so "\Share,a.png,0" becomes "\Share,a.png,1". The entry
  // is not empty here, so the length minus one cannot wrap.
  return WriteValue(kSectionAdd, fileKey, entry.substr(0, entry.size() - 1) + flag, path);
}

CShowUpdater::TextMultimap CShowUpdater::ReadDeleteList(const std::string& path) {
  TextMultimap list;
  for (int i = 0;; ++i) {
    const std::string entry = ReadValue(kSectionDelete, FileKey(i), path, kEntryBuffer);
    if (entry.empty()) break;
    // The key is the folder; the value keeps the name together with its flag, as in "a.png,0".
    list.insert(SplitFirst(entry));
  }
  return list;
}

void CShowUpdater::BuildFileList(const std::string& path, TextMultimap& copyList) {
  for (const auto& [key, value] : ReadAddList(path)) {
    // A closing 0 means the download has not finished, so there is nothing to copy yet.
    if (value.empty() || value.back() == '0') continue;
    const std::string name = SplitFirst(value).first;
    const std::string dir = Slashes(SplitFirst(key).second);
    std::string destination = dir + "/" + name;
    // InsideLobby refuses a leading slash, so it has to go for the entry to be installed.
    if (!destination.empty() && destination[0] == '/') destination.erase(0, 1);
    // For "/Share/image/Show/Bk" and "12.png" the source is "./download/ShareimageShowBk12.png"
    // and the destination "Share/image/Show/Bk/12.png". The source must be spelled as
    // DownloadFileOf spells it, or Run does not find the file.
    copyList.emplace("./download/" + Without(dir, '/') + name, destination);
  }
}

CShowUpdater::TextMultimap CShowUpdater::ReadFileList(const std::string& path) {
  TextMultimap installed;
  for (int i = 0;; ++i) {
    const std::string entry = ReadValue(kSectionFile, FileKey(i), path, kEntryBuffer);
    if (entry.empty()) break;
    // Maps an index key to the File key that holds it, so that RecordInstalledFile can rewrite
    // that entry in place.
    installed.emplace(SplitSecond(entry).first, FileKey(i));
  }
  return installed;
}

void CShowUpdater::RecordInstalledFile(const TextMultimap& installed, const std::string& destination,
                                       const std::string& version) {
  const std::string native = ReadPath(destination);
  struct stat st {};
  // Only a regular file that is really there gets an entry, since its size is taken from the disk.
  if (native.empty() || ::stat(native.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
  const int size = static_cast<int>(static_cast<uint32_t>(st.st_size));
  const std::string key = IndexKeyOf(destination);
  const std::string entry = key + "," + std::to_string(size) + "," + version;
  auto known = installed.find(key);
  if (known != installed.end()) {
    WriteValue(kSectionFile, known->second, entry, kShowLocalInfoFile);
    return;
  }
  // The count is read anew because an earlier call may have raised it, while `installed` stays as
  // it was when Run began. With a count of 5 the entry becomes File5 and the count 6.
  const int count = ReadFileCount(kShowLocalInfoFile);
  // The count is raised only after the entry has been written, so a failed write does not leave a
  // number without an entry.
  if (WriteValue(kSectionFile, FileKey(count), entry, kShowLocalInfoFile))
    WriteValue(kSectionFile, kKeyCount, std::to_string(count + 1), kShowLocalInfoFile);
}

int CShowUpdater::ReadFileCount(const std::string& path) {
  return static_cast<int>(Decimal(ReadValue(kSectionFile, kKeyCount, path, kNumberBuffer)));
}

BOOL CShowUpdater::ReadCopyCount() {
  const std::string count = ReadValue(kSectionCopy, kKeyCopies, kShowWorkFile, kNumberBuffer);
  // A missing, zero or unreadable count gives FALSE, and Run at startup then does nothing.
  return !count.empty() && Decimal(count) > 0 ? TRUE : FALSE;
}

void CShowUpdater::WriteCopyCount() { WriteValue(kSectionCopy, kKeyCopies, "0", kShowWorkFile); }

void CShowUpdater::IncrementCopyCount() {
  // A missing count reads as 0, so the first failed copy writes 1, which lets the next Run at
  // startup through.
  const int64_t count = Decimal(ReadValue(kSectionCopy, kKeyCopies, kShowWorkFile, kNumberBuffer));
  WriteValue(kSectionCopy, kKeyCopies, std::to_string(count + 1), kShowWorkFile);
}

std::string CShowUpdater::DownloadFileOf(const std::string& picturePath) {
  // Commas and slashes are dropped to make one flat name in the download folder. BuildFileList
  // derives the same name from the work file, so the two must change together.
  return "./download/" + Without(Without(picturePath, ','), '/');
}

std::string CShowUpdater::IndexKeyOf(const std::string& destination) {
  const size_t slash = destination.rfind('/');
  const std::string dir = slash == std::string::npos ? std::string() : destination.substr(0, slash);
  const std::string name = slash == std::string::npos ? destination : destination.substr(slash + 1);
  // "Share/image/Show/Bk/12.png" becomes "\Share\image\Show\Bk,12.png"; a bare "a.png" becomes
  // "\,a.png".
  return ReplaceAll("/" + dir + "," + name, "/", "\\");
}

// ---------------------------------------------------------------- the steps

BOOL CShowUpdater::LoadServerList() {
  const TextMap servers = ReadServerList(kShowServerListFile);
  if (servers.empty()) return FALSE;
  // The probe times the host; a server named with a port is fetched there.
  std::map<std::string, std::string> hosts;
  for (const auto& [name, address] : servers) hosts[name] = HostAndPort(address).first;
  std::map<std::string, std::string> latencies;
  // The probe takes one port for all hosts, that of the first server in the map.
  CImLoginDlg::PingServers(hosts, latencies, HostAndPort(servers.begin()->second).second);
  if (latencies.empty()) return FALSE;
  int64_t best = kNoLatency;
  for (const auto& [name, address] : servers) {
    auto result = latencies.find(name);
    if (result == latencies.end()) continue;
    const int64_t ms = Decimal(result->second);
    // Strictly less, so of two servers with equal times the earlier in the map is kept. The
    // address is stored with its port, which the download URLs need.
    if (ms < best) {
      best = ms;
      m_strServer = address;
    }
  }
  return TRUE;
}

BOOL CShowUpdater::FetchFileInfo() {
  if (!DownloadFile("http://" + m_strServer + "/Show/FinalFileInfo.bmp", kShowFinalInfoFile)) return FALSE;
  // A work file that still matches is kept, because rebuilding it would set the flags of finished
  // downloads back to 0.
  if (!IsUpToDate(kShowFinalInfoFile)) BuildUpdateDat(kShowFinalInfoFile);
  return TRUE;
}

BOOL CShowUpdater::FetchShowPictures(const std::vector<tavolex::PlayerShowNumbers>& shows) {
  m_Pending = ReadPendingDownloads(kShowWorkFile);
  // Nothing pending leaves m_bFinish as it was, so Run can still complete the update.
  if (m_Pending.empty()) return FALSE;
  std::set<std::string> worn;
  for (const tavolex::PlayerShowNumbers& show : shows) {
    worn.insert("/Share/image/Show/Bk," + std::to_string(show.background) + ".png");
    worn.insert("/Share/image/Show/Cloth," + std::to_string(show.cloth) + ".png");
    worn.insert("/Share/image/Show/Fr," + std::to_string(show.front) + ".png");
  }
  // The header does not step, since a dropped entry makes erase supply the next position. File
  // keys come from a running number, so one erase takes out just one entry.
  for (auto it = m_Pending.begin(); it != m_Pending.end();) {
    if (worn.count(it->second)) {
      ++it;
      continue;
    }
    // Left for a room whose players wear it: the update is not complete.
    it = m_Pending.erase(m_Pending.lower_bound(it->first), m_Pending.upper_bound(it->first));
    // With this cleared, Run keeps the server index and the work file, and the dropped entries
    // stay pending there for a later call.
    m_bFinish = FALSE;
  }
  return m_Pending.empty() ? FALSE : TRUE;
}

BOOL CShowUpdater::FetchUpdateList() {
  for (const auto& [fileKey, picture] : m_Pending) {
    std::string url = m_strServer + picture;
    // Only the address changes: a file listed as ini is requested as bmp, while DownloadFileOf
    // below still gets the listed name and stores it as ini.
    if (url.size() >= 3 && url.compare(url.size() - 3, 3, "ini") == 0) url.replace(url.size() - 3, 3, "bmp");
    url = "http://" + ReplaceAll(url, ",", "/");
    if (!DownloadFile(url, DownloadFileOf(picture))) return FALSE;
    // Flagged one by one, so when a later download fails, the finished ones are not fetched again.
    SetDownloadedFlag(kShowWorkFile, fileKey, "1");
  }
  return TRUE;
}

BOOL CShowUpdater::Run(BOOL atStartup) {
  // At startup there is work only if an earlier run counted a copy that failed.
  if (atStartup && !ReadCopyCount()) return FALSE;
  BuildFileList(kShowWorkFile, m_CopyList);
  const TextMultimap installed = ReadFileList(kShowLocalInfoFile);
  const std::string version = ReadVersion(kShowWorkFile);
  while (!m_CopyList.empty()) {
    // The pair is copied out of the map, so both strings stay valid after the entry is erased.
    const auto [download, destination] = *m_CopyList.begin();
    m_CopyList.erase(m_CopyList.begin());
    if (!InsideLobby(destination) || !FileExists(download)) continue;
    if (!CopyOver(download, destination)) {
      // The picture is not in place: the server's index must not say it is.
      m_bFinish = FALSE;
      if (!atStartup) IncrementCopyCount();
      continue;
    }
    // The condition itself removes the download, in both modes. Only a successful removal outside
    // startup goes on to record the file in the local index; the other cases set the count to 0.
    if (!RemoveFile(download) || atStartup)
      WriteCopyCount();
    else
      RecordInstalledFile(installed, destination, version);
  }
  // The server's index becomes the local one, so the next comparison with the same index finds no
  // difference. It has to be copied before it is removed. Otherwise the local index changes only
  // by the entries recorded above.
  if (m_bFinish) {
    CopyOver(kShowFinalInfoFile, kShowLocalInfoFile);
    RemoveFile(kShowFinalInfoFile);
    RemoveFile(kShowWorkFile);
  }
  return TRUE;
}

BOOL CShowUpdater::DownloadFile(const std::string& url, const std::string& local) {
  return DownloadFile(url, local, DownloadWatch{});
}

namespace {

// Shared by both callbacks during one transfer. It owns neither pointer: DownloadFile closes the
// file, and the watch belongs to the caller.
struct Transfer {
  FILE* file = nullptr;
  const CShowUpdater::DownloadWatch* watch = nullptr;
  int64_t written = 0;
};

// A block that cannot be written whole stops the transfer.
size_t WriteWatched(char* data, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  const size_t bytes = size * count;
  // Returning less than was offered makes libcurl end the transfer with a write error; a refusal
  // from progress below uses the same way out.
  if (std::fwrite(data, 1, bytes, transfer->file) != bytes) return 0;
  transfer->written += static_cast<int64_t>(bytes);
  if (transfer->watch->progress && !transfer->watch->progress(transfer->written)) return 0;
  return bytes;
}

// libcurl also calls this while no data arrives, so progress can stop a waiting transfer; a
// non-zero result aborts it. Its own byte counts are ignored in favour of the bytes written.
int AskWatch(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  auto* transfer = static_cast<Transfer*>(user);
  return transfer->watch->progress && !transfer->watch->progress(transfer->written) ? 1 : 0;
}

}  // namespace

BOOL CShowUpdater::DownloadFile(const std::string& url, const std::string& local, const DownloadWatch& watch) {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
  const std::string address = ReplaceAll(url, "Share/image/", "");
  const std::string native = WritePath(local);
  if (native.empty() || !MakeParentFolder(native)) return FALSE;
  // Opening empties an existing file before anything has arrived. A download that fails afterwards
  // therefore leaves no file at all, not the previous one.
  FILE* file = std::fopen(native.c_str(), "wb");
  if (!file) return FALSE;
  Transfer transfer{file, &watch, 0};
  CURL* easy = curl_easy_init();
  // Stays in place when no handle could be made, so that case takes the same clean-up path as a
  // failed transfer.
  CURLcode result = CURLE_FAILED_INIT;
  long status = 0;
  if (easy) {
    const std::string agent = UserAgent();
    const std::string noProxy = NoProxyList();
    curl_easy_setopt(easy, CURLOPT_URL, address.c_str());
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    curl_easy_setopt(easy, CURLOPT_NOPROXY, noProxy.c_str());
    // Up to five redirects are followed, and the status tested below is that of the last response.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
    // Keeps libcurl from using signals for its timeouts, which matters in a process with several
    // threads.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, kStalledSeconds);
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &WriteWatched);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &transfer);
    curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &AskWatch);
    curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &transfer);
    // Progress calls are off by default, and without this line AskWatch would not run.
    curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
    result = curl_easy_perform(easy);
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_cleanup(easy);
  }
  // Closing flushes the buffered bytes, so a full disk may show only here. It must also come
  // before the removal below.
  const bool written = std::fclose(file) == 0;
  // An error page is not a picture: only a whole 200 body is kept.
  const bool whole = watch.expectedSize < 0 || transfer.written == watch.expectedSize;
  if (result != CURLE_OK || status != kHttpOk || !written || !whole) {
    std::error_code error;
    std::filesystem::remove(native, error);
    return FALSE;
  }
  return TRUE;
}

// ---------------------------------------------------------------- the services

void InstallShowUpdaterServices() {
  // Fills the lobby's service table with functions that forward to the updater, so callers can go
  // through the steps by way of the table.
  LobbyServices& services = GetLobbyServices();
  services.newShowUpdater = [](BOOL finish) {
    auto* updater = new CShowUpdater;
    updater->m_strServer.clear();
    // The starting value decides whether Run may replace the local index at the end; the steps
    // shown only ever clear it.
    updater->m_bFinish = finish;
    return updater;
  };
  services.loadShowServerList = [](CShowUpdater* updater) { return updater->LoadServerList(); };
  services.fetchShowFileInfo = [](CShowUpdater* updater) { return updater->FetchFileInfo(); };
  services.fetchShowPictures = [](CShowUpdater* updater, const std::vector<tavolex::PlayerShowNumbers>& shows) {
    return updater->FetchShowPictures(shows);
  };
  services.fetchShowUpdateList = [](CShowUpdater* updater) { return updater->FetchUpdateList(); };
  services.runShowUpdater = [](CShowUpdater* updater, BOOL atStartup) { return updater->Run(atStartup); };
  // The counterpart of newShowUpdater, whose result belongs to the caller until it is handed back
  // here.
  services.deleteShowUpdater = [](CShowUpdater* updater) { delete updater; };
}
