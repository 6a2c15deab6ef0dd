// CUpdateManifest: what the updater fetches and what it has fetched. It reads
// the server manifest "down\srvfileinfo.xml", judges installed files by their
// product version, keeps the local manifest "down\haddownfileinfo.xml" with
// the download status of every package, checks fetched packages by their MD5
// and the free disk space, and queues the downloads (PrepareDownloads).
//
// The wizard owns one and calls it on its UI thread; the wizard's steps,
// texts, list and download worker are reached through IUpdateWizard.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// One package of a manifest. FILEDATA of update-list and local-manifest
// entries holds the download status (below).
struct UpdateFileEntry {
  std::string FILENAME;
  std::string REALNAME;
  std::string FILEVER;
  std::string FILESIZE;
  std::string FILEDATA;
  std::string FILEMD5;
  std::string PATH;
  std::string URL;
};

// Download status of a package: to fetch; fetched before but its file is
// gone; fetched, verified and present in "down". Only the last counts.
constexpr const char* DOWNLOAD_STATE_NEEDED = "0";
constexpr const char* DOWNLOAD_STATE_GONE = "1";
constexpr const char* DOWNLOAD_STATE_FETCHED = "2";

// The wizard steps PrepareDownloads moves to.
enum UpdateWizardStep {
  UPDATE_STEP_DOWNLOADING = 2,
  UPDATE_STEP_READY = 4,
  UPDATE_STEP_UP_TO_DATE = 7,
  UPDATE_STEP_FAILED = 10,
  UPDATE_STEP_DISK_FULL = 13,
};

// The wizard's counters of the package downloads.
struct UpdateDownloadCounters {
  int filesToDownload = 0;
  int currentDownload = 0;
  int error = 0;
};

// What PrepareDownloads needs of the wizard.
class IUpdateWizard {
 public:
  virtual ~IUpdateWizard() = default;
  virtual void RunStep(int step) = 0;
  virtual void SetWelcomeText(const std::string& text) = 0;
  virtual void ClearDownloadList() = 0;
  virtual void AddDownloadLine(const std::string& line) = 0;
  virtual void SetDownloadLine(int index, const std::string& line) = 0;
  virtual void SelectDownloadLine(int index) = 0;
  virtual void SetProgressBase(uint64_t bytes) = 0;
  virtual UpdateDownloadCounters& Counters() = 0;
  // The download worker: queue a job, let it run.
  virtual void QueueDownload(const std::string& url, const std::string& folder, const std::string& fileName) = 0;
  virtual void ResumeDownloads() = 0;
};

class CUpdateManifest {
 public:
  // Free bytes of the file system holding a native folder; false when unknown.
  using FreeSpaceReader = std::function<bool(const std::string& nativeFolder, uint64_t* bytes)>;

  // `installFolder`: the client's folder; `programFolder`: the updater's
  // folder, where installed files are looked for. Both end with a separator.
  CUpdateManifest(std::string installFolder, std::string programFolder);

  // Tests replace the file system's answer.
  void SetFreeSpaceReader(FreeSpaceReader reader) { m_freeSpace = std::move(reader); }

  bool ReadServerManifest();
  bool SelectOutdatedFiles();
  void BuildUpdateList();
  bool ReadDownloadedList();
  void ComputeDownloadStates();
  void WriteDownloadStates();
  void CreateLocalManifest();
  // `recordedName` is "down\" followed by the package's file name.
  void UpdateLocalManifest(const std::string& recordedName, const std::string& status);
  void RemoveLocalManifestEntry(const std::string& manifestPath, const std::string& recordedName);
  bool HasPendingDownload();
  bool ReadLocalManifest();
  void MoveSetupPackageLast();
  // The file `fileName` in "down" matches the FILEMD5 of the first update
  // entry from `from` on with that FILENAME.
  bool VerifyDownloadedFile(size_t from, const std::string& fileName);
  bool CheckDiskSpace(uint64_t bytesNeeded);
  uint64_t TotalUpdateSize() const;
  void PrepareDownloads(IUpdateWizard& wizard);

  // The download and install lists' line of an entry: its name, version and
  // `ending` (")" or ")" followed by a state text).
  static std::string ListLine(const UpdateFileEntry& entry, const std::string& ending);
  // A FILENAME that names a file directly in "down": not empty, not absolute,
  // no separator, no "..".
  static bool IsPlainFileName(const std::string& name);

  std::string LocalManifestPath() const { return m_installFolder + "\\down\\haddownfileinfo.xml"; }
  std::string ServerManifestPath() const { return m_installFolder + "\\down\\srvfileinfo.xml"; }

  std::vector<UpdateFileEntry> m_serverList;
  std::vector<UpdateFileEntry> m_outdatedList;
  std::vector<UpdateFileEntry> m_updateList;
  std::vector<UpdateFileEntry> m_downloadedList;

 private:
  // The package file `fileName` in "down", native; empty when it cannot be mapped.
  std::string PackageFile(const std::string& fileName) const;

  std::string m_installFolder;
  std::string m_programFolder;
  FreeSpaceReader m_freeSpace;
};
