// Crashpost, the crash-dump uploader that the crash handler of the client,
// the updater and the web-link handler starts after writing a dump: packs the
// dump into a zip beside it, posts the zip with the crashed program's name,
// version and tag to the crash-report upload address, and removes dump, zip
// and report. On request it first closes or ends the crashed process.
// One thread; a console program that makes no windows of its own.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/wintypes.h"

// The options as read from the command line: an option seen several times
// keeps its last value; an empty -a or -p counts as absent.
struct CrashUploadOptions {
  std::optional<std::string> dumpPath;     // -f
  std::optional<std::string> programPath;  // -t
  std::optional<std::string> version;      // -v
  std::optional<std::string> addedParam;   // -a
  std::optional<std::string> processId;    // -p
};

// Reads the options left to right; each value found is printed as "  %s\n".
// Arguments that are no option (the crash handler's bare process id) are
// passed over.
CrashUploadOptions ReadCrashUploadOptions(const std::vector<std::string>& args);

// The names derived from the dump path, '/' or '\' separating folders; the
// files beside the dump are named with the separator the path used last.
struct CrashDumpNames {
  std::string folder;    // before the last separator
  std::string dumpName;  // after it
  std::string baseName;  // the dump name before its last dot
  char separator = '/';

  std::string ZipPath(long long timestamp) const;
  std::string ReportPath() const;
};

// False for a path that is not absolute (a native path, or a Windows path
// with a drive colon), ends with a separator, or whose dump name has no dot.
bool SplitCrashDumpPath(const std::string& path, CrashDumpNames* names);

// The file name of the crashed program: the text after its last '\' or '/'.
std::string CrashedProgramName(const std::string& programPath);

// True for a regular file of this user's at `path` itself (a link is not
// followed).
bool IsOwnRegularFile(const std::string& path);

// Zips the file `dumpPath` (a regular file of this user's, not reached
// through a link) into a new `zipPath` as the one entry `entryName`
// (deflated), printing the zip kit's lines; false on any failure, the zip then
// removed.
bool ZipDumpFile(const std::string& zipPath, const std::string& dumpPath, const std::string& entryName);

// Zips under this size are not worth sending.
constexpr long long kSmallestCrashZip = 10240;

// The form posted, fields present only when given.
struct CrashUploadForm {
  std::optional<std::string> appType;
  std::optional<std::string> addedParam;
  std::optional<std::string> version;
  std::string zipPath;
};

// "Address" of "[CrashUpload]" in "\config\sys.cfg", else
// "http://<web host>/crashupload.aspx".
std::string CrashUploadAddress();

// Posts the form as multipart/form-data and waits until it is sent; false with
// the HTTP kit's text in *error when the transfer fails.
bool PostCrashUploadForm(const std::string& address, const CrashUploadForm& form, std::string* error);

// Asks the first visible top-level window of `processId` whether the session
// may end (100 ms, not waiting on a hung window); closes it when it agrees,
// then waits up to 5,000 ms for the process and kills it when `allowEnd`.
// False when no window agreed and nothing was ended.
bool CloseProcessWindows(DWORD processId, bool allowEnd);

// The whole program; the exit code, always 0.
int CrashUploadMain(int argc, char** argv);
