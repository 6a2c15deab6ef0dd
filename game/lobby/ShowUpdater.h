// The show-picture updater: brings the player-show pictures (background,
// clothes, front: "Share/image/Show/Bk/N.png" and its siblings) that the
// players around the user wear onto the disk.
//
// Its state between updates lives only in files: the download servers
// ("download/serverlist.dat"), the installed index ("FileInfo.ini"), the
// server's index as last fetched ("FinalFileInfo.ini"), the work file of one
// update ("update.dat") and the downloaded pictures waiting in "./download/".
// The static operations read, compare and write those files and keep nothing
// between calls. Paths are the lobby's relative ones: reads look under the
// data root first, then in the program folder; every write goes under the
// data root, missing folders made there.
//
// One updater lives for one update (a desk view's worker thread makes it,
// steps it and deletes it) or for the start-up pass (the main window, on the
// UI thread). It shows no window and no message.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "include/tavolex/PlayerShow.h"
#include "platform/wintypes.h"

// Posted to the desk view when an update has run to its end.
constexpr UINT WM_HALL_SHOWPICTURESUPDATED = 0x80CA;

// The files of the updater, relative to the lobby's folder.
inline constexpr char kShowServerListFile[] = "download/serverlist.dat";
inline constexpr char kShowFinalInfoFile[] = "Share/image/Show/FinalFileInfo.ini";
inline constexpr char kShowLocalInfoFile[] = "Share/image/Show/FileInfo.ini";
inline constexpr char kShowWorkFile[] = "Share/image/Show/update.dat";
// The version of a file that has none.
inline constexpr char kShowVersionUnread[] = "failtoread";

class CShowUpdater {
 public:
  using TextMap = std::map<std::string, std::string>;
  using TextMultimap = std::multimap<std::string, std::string>;

  // What DiffInfoEntries finds: index keys to fetch and to forget, and the
  // sum of the server's sizes of the keys to fetch.
  struct InfoDiff {
    TextMultimap add;  // index key -> server's value
    TextMultimap remove;  // index key -> local value
    int64_t totalSize = 0;
  };

  CShowUpdater();
  ~CShowUpdater();
  CShowUpdater(const CShowUpdater&) = delete;
  CShowUpdater& operator=(const CShowUpdater&) = delete;

  // ---- the steps of one update; FALSE tells the caller to stop ----
  // Chooses the fastest download server of the server list.
  BOOL LoadServerList();
  // Downloads the server's index; rebuilds the work file when it is not
  // current for it.
  BOOL FetchFileInfo();
  // The pending pictures that the user or a player of the room wears (their
  // show numbers, `shows`); the others stay pending and keep the server's
  // index from becoming the local one.
  BOOL FetchShowPictures(const std::vector<tavolex::PlayerShowNumbers>& shows);
  // Downloads the pending pictures, flagging each in the work file.
  BOOL FetchUpdateList();
  // Copies the downloaded pictures into place and, when nothing was left
  // out, makes the server's index the local one. At start-up only when
  // copies failed before, and the indexes stay as they are.
  BOOL Run(BOOL atStartup);

  // Stores the body of a GET of `url` (a 200 answer only) in `local`. On any
  // failure the file is removed and the result is FALSE.
  static BOOL DownloadFile(const std::string& url, const std::string& local);
  // What a caller of DownloadFile watches and demands of one transfer.
  struct DownloadWatch {
    // Told the bytes written so far after each block; false stops the
    // transfer (a failure). Also asked while nothing arrives.
    std::function<bool(int64_t written)> progress;
    // When not negative, a body of any other length is a failure.
    int64_t expectedSize = -1;
  };
  static BOOL DownloadFile(const std::string& url, const std::string& local, const DownloadWatch& watch);

  // ---- the files ----
  // name -> address of the server list; reading stops at the first number
  // without a name or an address, and a repeated name keeps its first one.
  static TextMap ReadServerList(const std::string& path);
  // index key ("dir,name") -> "size,stamp" of every "File%d" entry.
  static TextMultimap ReadInfoEntries(const std::string& path);
  // The "Version" text (at most 14 characters), kShowVersionUnread without one.
  static std::string ReadVersion(const std::string& path);
  static int64_t ReadTotalSize(const std::string& path);
  // Whether the work file beside `finalPath` was built from it and still
  // has something to fetch.
  static BOOL IsUpToDate(const std::string& finalPath);
  // Replaces the work file by one built from `finalPath` and the local index.
  static void BuildUpdateDat(const std::string& finalPath);
  static InfoDiff DiffInfoEntries(const TextMultimap& local, const TextMultimap& server);
  // "File%d,dir" -> "name,flag" of the work file's "Add" entries.
  static TextMultimap ReadAddList(const std::string& path);
  // "File%d" -> picture path ("/dir,name" with '/') of the entries still to fetch.
  static TextMultimap ReadPendingDownloads(const std::string& path);
  static BOOL SetDownloadedFlag(const std::string& path, const std::string& fileKey, const std::string& flag);
  // "dir" -> "name,flag" of the work file's "Delete" entries.
  static TextMultimap ReadDeleteList(const std::string& path);
  // Appends download file -> destination for every downloaded "Add" entry.
  static void BuildFileList(const std::string& path, TextMultimap& copyList);
  // The installed index: index key -> "File%d".
  static TextMultimap ReadFileList(const std::string& path);
  static void RecordInstalledFile(const TextMultimap& installed, const std::string& destination,
                                  const std::string& version);
  static int ReadFileCount(const std::string& path);
  static BOOL ReadCopyCount();
  static void WriteCopyCount();
  static void IncrementCopyCount();

  // ---- the name forms of one picture ----
  // "/Share/image/Show/Bk,5.png" -> "./download/ShareimageShowBk5.png".
  static std::string DownloadFileOf(const std::string& picturePath);
  // "Share/image/Show/Bk/5.png" -> "\Share\image\Show\Bk,5.png".
  static std::string IndexKeyOf(const std::string& destination);

  BOOL m_bFinish = FALSE;
  TextMultimap m_Pending;
  TextMultimap m_CopyList;
  std::string m_strServer;
};

// Puts the real updater into the lobby's services.
void InstallShowUpdaterServices();
