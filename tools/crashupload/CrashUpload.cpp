/*
 * Carries one crash upload from start to end. CrashUploadMain turns the arguments into options,
 * derives the neighbouring file names from the dump path, closes the crashed process if asked,
 * then zips, measures, posts and deletes. The steps share little beyond the files on disk, so
 * their order is what protects the dump: it is deleted only after a completed post or when its zip
 * is too small to send. Whatever the outcome, the exit code is 0 and any reason given goes to
 * standard output.
 */
#include "tools/crashupload/CrashUpload.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <unistd.h>
#include <zip.h>

#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

#include "client/core/WebHost.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/WindowIpc.h"

namespace {

constexpr UINT kQueryTimeoutMs = 100;
constexpr int kEndWaitMs = 5000;

bool IsSeparator(char c) { return c == '/' || c == '\\'; }

bool FileExists(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0;
}

// -1 marks a file that cannot be examined and keeps it apart from an empty one of size 0;
// CrashUploadMain then stops without deleting anything.
long long FileSize(const std::string& path) {
  struct stat st{};
  return ::stat(path.c_str(), &st) == 0 ? static_cast<long long>(st.st_size) : -1;
}

// Waits for the process behind `pidfd` to end, at most `ms`.
bool WaitForEnd(int pidfd, int ms) {
  pollfd p{pidfd, POLLIN, 0};
  for (;;) {
    const int r = ::poll(&p, 1, ms);
    if (r > 0) return true;
    if (r < 0 && errno == EINTR) continue;
    return false;
  }
}

}  // namespace

CrashUploadOptions ReadCrashUploadOptions(const std::vector<std::string>& args) {
  CrashUploadOptions o;
  // The position in this table selects the case below: 0 is -f, 1 is -v, 2 is -t, 3 is -a, and 4,
  // -p, falls to the default.
  static const char* const kNames[] = {"-f", "-v", "-t", "-a", "-p"};
  for (size_t i = 0; i < args.size(); ++i) {
    int which = -1;
    for (int k = 0; k < 5 && which < 0; ++k)
      if (args[i] == kNames[k]) which = k;
    if (which < 0 || i + 1 >= args.size()) continue;
    // The next argument is consumed even when it looks like an option: "-f -v 2.0" makes "-v" the
    // dump path and passes over "2.0".
    const std::string& value = args[++i];
    std::printf("  %s\n", value.c_str());
    switch (which) {
      case 0:
        o.dumpPath = value;
        break;
      case 1:
        o.version = value;
        break;
      case 2:
        o.programPath = value;
        break;
      case 3:
        // An empty value also erases an earlier one: "-a one" followed by an empty -a sends no
        // tag. The -f, -v and -t values are kept even when empty.
        if (value.empty()) o.addedParam.reset(); else o.addedParam = value;
        break;
      default:
        if (value.empty()) o.processId.reset(); else o.processId = value;
        break;
    }
  }
  return o;
}

std::string CrashDumpNames::ZipPath(long long timestamp) const {
  return folder + separator + std::to_string(timestamp) + ".zip";
}

std::string CrashDumpNames::ReportPath() const { return folder + separator + baseName + ".rpt"; }

// Works on the text alone and writes *names only on success. "/d/a.b.dmp" gives folder "/d", dump
// name "a.b.dmp" and base name "a.b", so the report is "/d/a.b.rpt" and a zip at time 5 is
// "/d/5.zip". For "/a.dmp" the folder is empty and the separator still makes "/5.zip".
bool SplitCrashDumpPath(const std::string& path, CrashDumpNames* names) {
  // Only an absolute path names one file whatever folder this program runs in.
  const bool native = !path.empty() && path[0] == '/';
  const bool drive = path.size() >= 3 && std::isalpha(static_cast<unsigned char>(path[0])) && path[1] == ':' &&
                     IsSeparator(path[2]);
  if (!native && !drive) return false;
  if (IsSeparator(path.back())) return false;
  const size_t last = path.find_last_of("/\\");
  if (last == std::string::npos) return false;
  CrashDumpNames n;
  n.folder = path.substr(0, last);
  n.separator = path[last];
  n.dumpName = path.substr(last + 1);
  const size_t dot = n.dumpName.rfind('.');
  if (dot == std::string::npos) return false;
  n.baseName = n.dumpName.substr(0, dot);
  *names = n;
  return true;
}

std::string CrashedProgramName(const std::string& programPath) {
  const size_t last = programPath.find_last_of("/\\");
  return last == std::string::npos ? programPath : programPath.substr(last + 1);
}

bool IsOwnRegularFile(const std::string& path) {
  struct stat st{};
  return ::lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_uid == ::geteuid();
}

bool ZipDumpFile(const std::string& zipPath, const std::string& dumpPath, const std::string& entryName) {
  // The dump as it is at its path: not a link followed to some other file,
  // nor a file another user put there.
  const int fd = ::open(dumpPath.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
  struct stat st{};
  // The checks run on the open descriptor, so the file they accept is the very file that is
  // zipped, even if the path changes meanwhile. Testing fd first keeps fstat away from a failed
  // open.
  if (fd < 0 || ::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || st.st_uid != ::geteuid()) {
    if (fd >= 0) ::close(fd);
    std::printf("WARNING: zip source file '%s' cannot be found, operation aborted\n", dumpPath.c_str());
    return false;
  }
  FILE* file = ::fdopen(fd, "rb");
  if (!file) {
    ::close(fd);
    return false;
  }
  int error = 0;
  zip_t* archive = zip_open(zipPath.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &error);
  if (!archive) {
    std::fclose(file);
    std::printf("ERROR: failed to create zip file '%s'\n", zipPath.c_str());
    return false;
  }
  // The source owns the stream from here and closes it.
  zip_source_t* source = zip_source_filep(archive, file, 0, -1);
  if (!source) std::fclose(file);
  const zip_int64_t index =
      source ? zip_file_add(archive, entryName.c_str(), source, ZIP_FL_OVERWRITE | ZIP_FL_ENC_GUESS) : -1;
  // The archive takes over the source only when adding succeeds; after a failure it is still owned
  // here and must be freed, which also closes the stream.
  if (index < 0) {
    if (source) zip_source_free(source);
    zip_discard(archive);
    std::remove(zipPath.c_str());
    std::printf("WARNING: failed to add zip source file '%s'\n", dumpPath.c_str());
    return false;
  }
  zip_set_file_compression(archive, static_cast<zip_uint64_t>(index), ZIP_CM_DEFLATE, 0);
  // The dump is read and compressed and the zip written only here, so read and disk errors show up
  // at this point. A failed close leaves the archive allocated, hence the discard.
  if (zip_close(archive) != 0) {
    zip_discard(archive);
    std::remove(zipPath.c_str());
    std::printf("ERROR: failed to create zip file '%s'\n", zipPath.c_str());
    return false;
  }
  std::printf("added '%s' to zip file '%s'\n", dumpPath.c_str(), zipPath.c_str());
  return true;
}

std::string CrashUploadAddress() {
  char address[1024] = {0};
  GetPrivateProfileString("CrashUpload", "Address", "", address, sizeof address, "\\config\\sys.cfg");
  return address[0] != 0 ? std::string(address) : "http://" + ServiceWebHost() + "/crashupload.aspx";
}

// The host's answer is of no interest.
static size_t DiscardReply(char*, size_t size, size_t count, void*) { return size * count; }

bool PostCrashUploadForm(const std::string& address, const CrashUploadForm& form, std::string* error) {
  static const bool initialised = curl_global_init(CURL_GLOBAL_DEFAULT) == CURLE_OK;
  (void)initialised;
  CURL* curl = curl_easy_init();
  if (!curl) {
    *error = "cannot start the HTTP client";
    return false;
  }
  curl_mime* mime = curl_mime_init(curl);
  auto text = [&](const char* name, const std::optional<std::string>& value) {
    // An absent value adds no part at all, while one that is present but empty is sent as an empty
    // field.
    if (!value) return;
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, name);
    curl_mime_data(part, value->data(), value->size());
  };
  text("APPTYPE", form.appType);
  text("ADDEDPARAM", form.addedParam);
  text("VERSION", form.version);
  curl_mimepart* file = curl_mime_addpart(mime);
  curl_mime_name(file, "upfile");
  // curl names the uploaded file after the last component of this path, so the host sees
  // "<time>.zip". An unreadable zip is reported here and the transfer is then skipped.
  CURLcode code = curl_mime_filedata(file, form.zipPath.c_str());
  // A fresh request every time, never one a cache answers.
  curl_slist* headers = curl_slist_append(nullptr, "Pragma: no-cache");
  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  char message[CURL_ERROR_SIZE] = {0};
  if (code == CURLE_OK) {
    curl_easy_setopt(curl, CURLOPT_URL, address.c_str());
    curl_easy_setopt(curl, CURLOPT_USERAGENT, "talvo User Agent v1.0");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_MIMEPOST, mime);
    curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, DiscardReply);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT, 300L);
    code = curl_easy_perform(curl);
  }
  // The buffer stays empty when the failure came before the transfer or curl left no detail; the
  // generic text for the code then stands in.
  if (code != CURLE_OK) *error = message[0] ? message : curl_easy_strerror(code);
  curl_slist_free_all(headers);
  curl_mime_free(mime);
  curl_easy_cleanup(curl);
  return code == CURLE_OK;
}

bool CloseProcessWindows(DWORD processId, bool allowEnd) {
  std::vector<ClassWindowInfo> shown;
  for (const ClassWindowInfo& w : EnumProcessWindows(processId)) {
    if (w.visible && shown.size() < 1024) shown.push_back(w);
  }
  if (shown.empty()) return false;
  DWORD_PTR agreed = 0;
  // A zero return means the question timed out or failed, and a zero in agreed means the window
  // refused; both leave the process running. Once WM_CLOSE is posted the function returns true,
  // whether or not the process then ends.
  if (!::SendMessageTimeout(shown.front().hWnd, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, kQueryTimeoutMs, &agreed) ||
      agreed == 0) {
    return false;
  }
  ::PostMessage(shown.front().hWnd, WM_CLOSE, 0, 0);
  // A process handle that cannot be reused by another process meanwhile.
  const int pidfd = static_cast<int>(::syscall(SYS_pidfd_open, static_cast<pid_t>(processId), 0));
  if (pidfd < 0) return true;
  bool ended = WaitForEnd(pidfd, kEndWaitMs);
  if (!ended && allowEnd) ended = ::syscall(SYS_pidfd_send_signal, pidfd, SIGKILL, nullptr, 0) == 0;
  ::close(pidfd);
  return true;
}

int CrashUploadMain(int argc, char** argv) {
  std::printf("argc=%d\n", argc);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) args.emplace_back(argv[i]);
  const CrashUploadOptions options = ReadCrashUploadOptions(args);
  std::fflush(stdout);
  if (!options.dumpPath) return 0;
  const std::string& dump = *options.dumpPath;
  CrashDumpNames names;
  // Only a regular file of this user's: a link would have another file zipped,
  // sent and deleted.
  if (!SplitCrashDumpPath(dump, &names) || !IsOwnRegularFile(dump)) return 0;

  if (options.processId) {
    char* end = nullptr;
    const unsigned long pid = std::strtoul(options.processId->c_str(), &end, 10);
    // The end pointer rejects text with no leading number, and the range rejects 0 and anything
    // beyond a positive pid: "-5" wraps to a huge value and is passed over. The result is ignored
    // because the upload goes on either way.
    if (end != options.processId->c_str() && pid > 0 && pid <= 0x7FFFFFFF) CloseProcessWindows(static_cast<DWORD>(pid), true);
  }

  const std::string zip = names.ZipPath(static_cast<long long>(std::time(nullptr)));
  if (!ZipDumpFile(zip, dump, names.dumpName)) {
    std::printf("can not creaate a zip file");
    std::fflush(stdout);
    return 0;
  }
  std::fflush(stdout);
  const long long size = FileSize(zip);
  if (size < 0) return 0;
  // A zip of 10,240 bytes is sent, one of 10,239 is not. The dump goes with its zip here, but the
  // report stays.
  if (size < kSmallestCrashZip) {
    std::remove(zip.c_str());
    std::remove(dump.c_str());
    return 0;
  }

  CrashUploadForm form;
  if (options.programPath) form.appType = CrashedProgramName(*options.programPath);
  form.addedParam = options.addedParam;
  form.version = options.version;
  form.zipPath = zip;
  std::string error;
  const bool sent = PostCrashUploadForm(CrashUploadAddress(), form, &error);
  std::remove(zip.c_str());
  if (!sent) {
    // The crash is not lost: dump and report stay for a later look.
    std::printf("send dmp file error: %s", error.c_str());
    std::fflush(stdout);
    return 0;
  }
  std::remove(dump.c_str());
  const std::string report = names.ReportPath();
  if (FileExists(report)) std::remove(report.c_str());
  return 0;
}
