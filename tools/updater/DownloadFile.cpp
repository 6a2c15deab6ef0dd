#include "tools/updater/DownloadFile.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <random>

#include "platform/sys/Path.h"
#include "platform/ui/Wnd.h"

namespace {

constexpr const char* kAccept = "Accept: */*";
// Two blanks after the colon, as the update host has always been sent.
constexpr const char* kUserAgent = "User-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
constexpr size_t kBlock = 4095;
constexpr long kConnectTimeoutMs = 10000;

void GlobalInit() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Loopback and the hosts the environment names never go through a proxy.
std::string NoProxyList() {
  const char* env = std::getenv("no_proxy");
  if (!env || !*env) env = std::getenv("NO_PROXY");
  if (env && std::strcmp(env, "*") == 0) return "*";
  std::string list = env && *env ? std::string(env) + "," : std::string();
  return list + "localhost,127.0.0.0/8,::1";
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
  return strncasecmp(text.c_str(), prefix, std::strlen(prefix)) == 0;
}

// "scheme://..." with a scheme of letters.
bool LooksLikeUrl(const std::string& url) {
  const size_t colon = url.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (size_t i = 0; i < colon; ++i) {
    if (!std::isalpha(static_cast<unsigned char>(url[i]))) return false;
  }
  return url.size() > colon + 3;
}

std::string Trim(const std::string& text) {
  const size_t begin = text.find_first_not_of(" \t\r\n");
  if (begin == std::string::npos) return "";
  const size_t end = text.find_last_not_of(" \t\r\n");
  return text.substr(begin, end - begin + 1);
}

void CopyCut(char* dest, const char* src) {
  std::strncpy(dest, src, DownloadJob::kTextSize - 1);
  dest[DownloadJob::kTextSize - 1] = '\0';
}

int64_t FileLength(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Back to an empty file, for a transfer that starts over.
bool Restart(int fd) { return ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0; }

}  // namespace

// One transfer of one job: its paths, the local file and what was read.
struct CDownloadFile::Transfer {
  CDownloadFile* self = nullptr;
  std::string url;
  std::string localPath;  // folder + file name, as reported
  std::string native;
  int fd = -1;
  int64_t present = 0;  // bytes in the local file before this transfer
  int64_t read = 0;     // bytes of this transfer
  int64_t length = -1;  // the response's content length, -1 when untold
  bool accepted = false;
  bool totalSent = false;
  bool paused = false;
  bool writeFailed = false;
  std::string rawHeaders;
  std::chrono::steady_clock::time_point start = std::chrono::steady_clock::now();

  ~Transfer() {
    if (fd >= 0) ::close(fd);
  }

  // Opens the local file for reading and writing, creating it and keeping
  // what it holds; others may not write to it meanwhile. Only a regular file
  // of its own: a link planted in its place would have the download written
  // wherever it points.
  bool OpenLocal() {
    if (!plat::NativePath(localPath, native)) return false;
    fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0) return false;
    struct stat own {};
    if (::fstat(fd, &own) != 0 || !S_ISREG(own.st_mode) || own.st_uid != ::geteuid()) return false;
    if (::flock(fd, LOCK_EX | LOCK_NB) != 0) return false;
    present = FileLength(fd);
    if (present < 0) return false;
    return ::lseek(fd, 0, SEEK_END) >= 0;
  }

  void SendTotal(int64_t total) {
    totalSent = true;
    self->Report(WM_DOWNLOAD_TOTAL, static_cast<WPARAM>(total), 0);
    self->Notify(DOWNLOAD_NOTIFY_TOTAL, static_cast<LPARAM>(total));
  }

  // Appends one block and reports it; false ends the transfer (a write error,
  // a pause or the stop).
  bool Append(const char* data, size_t size) {
    if (!WriteAll(fd, data, size)) {
      writeFailed = true;
      return false;
    }
    read += static_cast<int64_t>(size);
    self->Report(WM_DOWNLOAD_PROGRESS, static_cast<WPARAM>(present + read), 0);
    self->Notify(DOWNLOAD_NOTIFY_PROGRESS, static_cast<LPARAM>(present + read));
    const auto seconds = std::chrono::duration_cast<std::chrono::milliseconds>(
                             std::chrono::steady_clock::now() - start).count() / 1000.0;
    const long whole = std::lround(seconds);
    self->m_speed = whole > 0 ? static_cast<float>(read) / 1024.0f / static_cast<float>(whole)
                              : static_cast<float>(read) / 1024.0f;
    self->Notify(DOWNLOAD_NOTIFY_SPEED, static_cast<LPARAM>(self->m_speed));
    // The last block ends the transfer anyway: a pause now leaves nothing to resume.
    if (length >= 0 && read >= length) return true;
    return !Interrupted();
  }

  bool Interrupted() {
    if (self->ShouldStop()) return true;
    if (self->IsPaused()) {
      paused = true;
      return true;
    }
    return false;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    return static_cast<Transfer*>(user)->Header(std::string(data, size * count));
  }
  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    return t->Body(data, size * count) ? size * count : 0;
  }
  static size_t Discard(char*, size_t, size_t, void*) { return 0; }
  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->Interrupted() ? 1 : 0;
  }

  CURL* easy = nullptr;
  bool http = true;

  size_t Header(const std::string& line) {
    rawHeaders += line;
    if (!http || (line != "\r\n" && line != "\n")) return line.size();
    long status = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
    if (status >= 100 && status < 200) {
      rawHeaders.clear();
      return line.size();
    }
    self->m_statusCode = static_cast<DWORD>(status);
    // Only the file itself is written: 206 continues the partial file; 200
    // is the whole file, which starts the partial one over even when a range
    // was asked for; anything else is no file at all.
    if (status == 206 && present > 0) {
      accepted = true;
    } else if (status == 200) {
      if (present > 0 && !Restart(fd)) return 0;
      present = 0;
      accepted = true;
    } else {
      return line.size();
    }
    curl_off_t told = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &told);
    length = told;
    SendTotal(present + (told > 0 ? told : 0));
    return line.size();
  }

  bool Body(const char* data, size_t size) {
    if (http && !accepted) return false;
    if (!http && !totalSent) {
      curl_off_t told = -1;
      curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &told);
      length = told;
      SendTotal(present + (told > 0 ? told : 0));
    }
    return Append(data, size);
  }
};

CDownloadFile::CDownloadFile(HWND owner) : m_owner(owner) {
  GlobalInit();
  m_thread.Start([this] { DownloadThreadProc(); });
}

CDownloadFile::~CDownloadFile() {
  m_stop = true;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_flagLock);
    m_paused = false;
  }
  m_runEvent.Set();
  m_semaphore.Release();
  // The stop request also ends a report the worker is sending to the owner,
  // whose thread is the one waiting here.
  m_thread.RequestStop();
  m_thread.Join();
  ClearJobs();
}

void CDownloadFile::AddJob(const char* url, const char* folder, const char* fileName) {
  if (url == nullptr || std::strcmp(url, " ") == 0) return;
  std::string name = fileName != nullptr ? fileName : "";
  if (name == " ") {
    const std::string text = url;
    const size_t slash = text.rfind('/');
    if (slash == std::string::npos || slash + 1 >= text.size()) return;
    name = text.substr(slash + 1);
  }
  auto queued = std::make_unique<QueuedJob>();
  CopyCut(queued->job.url, url);
  CopyCut(queued->job.folder, folder != nullptr ? folder : "");
  CopyCut(queued->job.fileName, name.c_str());
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
    queued->serial = m_nextSerial++;
    m_jobs.push_back(std::move(queued));
  }
  m_semaphore.Release();
}

void CDownloadFile::Resume() {
  plat::ScopedLock<plat::CriticalSection> lock(m_flagLock);
  if (!m_paused) return;
  m_paused = false;
  m_runEvent.Set();
}

void CDownloadFile::Pause() {
  plat::ScopedLock<plat::CriticalSection> lock(m_flagLock);
  m_runEvent.Reset();
  m_paused = true;
}

bool CDownloadFile::IsPaused() const { return m_paused.load(); }

void CDownloadFile::ClearJobs() {
  plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
  m_jobs.clear();
}

size_t CDownloadFile::JobCount() const {
  plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
  return m_jobs.size();
}

LRESULT CDownloadFile::Report(UINT message, WPARAM wParam, LPARAM lParam) {
  if (m_owner == nullptr || ShouldStop()) return 0;
  return ::SendMessage(m_owner, message, wParam, lParam);
}

void CDownloadFile::Notify(WORD code, LPARAM value) {
  const UINT message = m_notifyMessage;
  if (message == 0 || m_owner == nullptr) return;
  // The start carries its code alone; the others the job id above the code.
  const WPARAM wParam = code == DOWNLOAD_NOTIFY_START ? code : (static_cast<WPARAM>(m_jobId) << 16) | code;
  ::PostMessage(m_owner, message, wParam, value);
}

void CDownloadFile::DownloadThreadProc() {
  int retries = 0;
  for (;;) {
    m_semaphore.Wait(INFINITE);
    if (ShouldStop()) return;
    m_runEvent.Wait(INFINITE);
    if (ShouldStop()) return;

    DownloadJob job{};
    uint64_t serial = 0;
    {
      plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
      if (m_jobs.empty()) continue;
      job = m_jobs.front()->job;
      serial = m_jobs.front()->serial;
    }
    const Outcome outcome = DownloadJobNow(job);
    if (ShouldStop()) return;

    if (outcome == Outcome::kPaused) {
      // Not an attempt: the job stays first and goes on from its partial file
      // once the downloads are resumed.
      m_semaphore.Release();
      continue;
    }
    if (outcome == Outcome::kFailed) {
      if (retries < 2) {
        ++retries;
        m_semaphore.Release();
        continue;
      }
      Report(WM_DOWNLOAD_FAILED, 0, reinterpret_cast<LPARAM>(job.fileName));
    }
    retries = 0;
    // A finished job leaves the queue even when a pause came meanwhile: kept,
    // it would be fetched (or reported failed) a second time.
    plat::ScopedLock<plat::CriticalSection> lock(m_queueLock);
    if (!m_jobs.empty() && m_jobs.front()->serial == serial) m_jobs.erase(m_jobs.begin());
  }
}

CDownloadFile::Outcome CDownloadFile::DownloadJobNow(const DownloadJob& job) {
  Transfer t;
  t.self = this;
  t.url = Trim(job.url);
  t.localPath = std::string(job.folder) + job.fileName;
  if (!LooksLikeUrl(t.url)) return Outcome::kFailed;
  if (m_jobId == 0) {
    static std::minstd_rand random(static_cast<unsigned>(
        std::chrono::steady_clock::now().time_since_epoch().count()));
    m_jobId = static_cast<WORD>(random() % 0xFFFF + 1);
  }
  Notify(DOWNLOAD_NOTIFY_START, m_jobId);
  Outcome outcome = Outcome::kFailed;
  if (StartsWithNoCase(t.url, "http://")) {
    outcome = HttpDownload(t);
  } else if (StartsWithNoCase(t.url, "ftp://")) {
    outcome = FtpDownload(t);
  } else if (StartsWithNoCase(t.url, "file://")) {
    outcome = CopyFileUrl(t);
  }
  m_jobId = 0;
  return outcome;
}

namespace {

// An easy handle with what every transfer of the worker shares.
CURL* NewEasy(const std::string& url, void* transfer, DWORD receiveTimeout,
              int (*progress)(void*, curl_off_t, curl_off_t, curl_off_t, curl_off_t)) {
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  // The worker is a thread of its own: no signals for time-outs.
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,ftp");
  curl_easy_setopt(easy, CURLOPT_NOPROXY, NoProxyList().c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, kConnectTimeoutMs);
  if (receiveTimeout != 0) {
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>((receiveTimeout + 999) / 1000));
  }
  curl_easy_setopt(easy, CURLOPT_BUFFERSIZE, static_cast<long>(kBlock));
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, progress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, transfer);
  return easy;
}

// Runs one transfer, looking at `interrupted` every few milliseconds even while
// the host is silent, so that a pause or the stop ends a stalled transfer at
// once.
template <class T>
CURLcode Perform(CURL* easy, T& t) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode result = CURLE_OK;
  for (bool done = false; !done;) {
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_RECV_ERROR;
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    if (done) break;
    if (t.Interrupted()) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    curl_multi_poll(multi, nullptr, 0, 20, nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

curl_slist* BaseHeaders() {
  curl_slist* headers = curl_slist_append(nullptr, kAccept);
  return curl_slist_append(headers, kUserAgent);
}

}  // namespace

bool CDownloadFile::ProbeHttpUrl(Transfer& t) {
  if (!StartsWithNoCase(t.url, "http://")) return false;
  CURL* easy = NewEasy(t.url, &t, m_receiveTimeout, &Transfer::OnProgress);
  if (!easy) return false;
  curl_slist* headers = BaseHeaders();
  std::string raw;
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION,
                   +[](char* data, size_t size, size_t count, void* user) -> size_t {
                     static_cast<std::string*>(user)->append(data, size * count);
                     return size * count;
                   });
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &raw);
  // The probe wants the status alone: the body is left unread.
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::Discard);
  Perform(easy, t);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  m_statusCode = static_cast<DWORD>(status);
  if (status == 200) return true;
  if (status != 301 && status != 302 && status != 303) return false;
  // The last response's Location line.
  const size_t response = raw.rfind("HTTP/");
  size_t at = std::string::npos;
  for (size_t pos = response == std::string::npos ? 0 : response; pos < raw.size();) {
    const size_t end = raw.find('\n', pos);
    const std::string line = raw.substr(pos, end == std::string::npos ? std::string::npos : end - pos);
    if (StartsWithNoCase(line, "Location: ")) {
      at = pos;
      break;
    }
    if (end == std::string::npos) break;
    pos = end + 1;
  }
  if (at == std::string::npos) return false;
  const size_t end = raw.find_first_of("\r\n", at);
  const std::string location = Trim(raw.substr(at + 10, end == std::string::npos ? std::string::npos : end - at - 10));
  // A redirect leads to another web address only: never to a local file or
  // another scheme the host names.
  if (!StartsWithNoCase(location, "http://") || location.size() <= 7) return false;
  t.url = location;
  return true;
}

CDownloadFile::Outcome CDownloadFile::HttpDownload(Transfer& t) {
  if (!t.OpenLocal()) return Outcome::kFailed;
  std::string range;
  if (t.present > 0) {
    Report(WM_DOWNLOAD_RESUMED, static_cast<WPARAM>(t.present), 0);
    Notify(DOWNLOAD_NOTIFY_RESUMED, static_cast<LPARAM>(t.present));
    range = "Range: bytes=" + std::to_string(t.present) + "-";
  }
  if (!ProbeHttpUrl(t)) return t.paused ? Outcome::kPaused : Outcome::kFailed;

  CURL* easy = NewEasy(t.url, &t, m_receiveTimeout, &Transfer::OnProgress);
  if (!easy) return Outcome::kFailed;
  t.easy = easy;
  curl_slist* headers = BaseHeaders();
  if (!range.empty()) headers = curl_slist_append(headers, range.c_str());
  if (m_reload) headers = curl_slist_append(headers, "Pragma: no-cache");
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &Transfer::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  t.start = std::chrono::steady_clock::now();
  const CURLcode rc = Perform(easy, t);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  t.easy = nullptr;
  m_statusCode = static_cast<DWORD>(status);
  m_rawHeaders = t.rawHeaders;
  ::close(t.fd);
  t.fd = -1;

  if (t.paused) return Outcome::kPaused;
  // A short body keeps the partial file for the next attempt.
  if (rc != CURLE_OK || !t.accepted || t.writeFailed) return Outcome::kFailed;
  if (t.length >= 0 && t.read != t.length) return Outcome::kFailed;
  Report(WM_DOWNLOAD_DONE, 0, reinterpret_cast<LPARAM>(t.localPath.c_str()));
  return Outcome::kDone;
}

CDownloadFile::Outcome CDownloadFile::FtpDownload(Transfer& t) {
  if (!t.OpenLocal()) return Outcome::kFailed;
  t.http = false;
  for (int pass = 0; pass < 2; ++pass) {
    const bool resume = t.present > 0;
    if (resume) {
      Report(WM_DOWNLOAD_RESUMED, static_cast<WPARAM>(t.present), 0);
      Notify(DOWNLOAD_NOTIFY_RESUMED, static_cast<LPARAM>(t.present));
    }
    CURL* easy = NewEasy(t.url, &t, m_receiveTimeout, &Transfer::OnProgress);
    if (!easy) return Outcome::kFailed;
    t.easy = easy;
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    if (!m_reload) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
    // REST is sent and its reply read: a refusal starts the file over below
    // instead of appending the whole file to the partial one.
    if (resume) curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(t.present));
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &Transfer::OnBody);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
    t.start = std::chrono::steady_clock::now();
    const CURLcode rc = Perform(easy, t);
    curl_easy_cleanup(easy);
    t.easy = nullptr;
    if (t.paused) return Outcome::kPaused;
    if (rc == CURLE_FTP_COULDNT_USE_REST && resume && t.read == 0) {
      if (!Restart(t.fd)) return Outcome::kFailed;
      t.present = 0;
      continue;
    }
    if (rc != CURLE_OK || t.writeFailed) return Outcome::kFailed;
    if (!t.totalSent) t.SendTotal(t.present);
    ::close(t.fd);
    t.fd = -1;
    Report(WM_DOWNLOAD_DONE, 0, reinterpret_cast<LPARAM>(t.localPath.c_str()));
    return Outcome::kDone;
  }
  return Outcome::kFailed;
}

CDownloadFile::Outcome CDownloadFile::CopyFileUrl(Transfer& t) {
  if (!t.OpenLocal()) return Outcome::kFailed;
  t.http = false;
  // The text after "file://": "/C:/..." is a Windows path for the platform's
  // mapping; anything else is a native absolute path.
  std::string path = t.url.substr(7);
  std::string native;
  if (path.size() >= 3 && path[0] == '/' && std::isalpha(static_cast<unsigned char>(path[1])) && path[2] == ':') {
    if (!plat::NativePath(path.substr(1), native)) return Outcome::kFailed;
  } else {
    if (path.empty() || path[0] != '/') return Outcome::kFailed;
    native = path;
  }
  const int source = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return Outcome::kFailed;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{source};
  struct stat st {};
  if (::fstat(source, &st) != 0 || !S_ISREG(st.st_mode)) return Outcome::kFailed;
  const int64_t size = st.st_size;
  if (t.present > size && !Restart(t.fd)) return Outcome::kFailed;
  if (t.present > size) t.present = 0;
  if (t.present > 0) {
    Report(WM_DOWNLOAD_RESUMED, static_cast<WPARAM>(t.present), 0);
    Notify(DOWNLOAD_NOTIFY_RESUMED, static_cast<LPARAM>(t.present));
    if (::lseek(source, t.present, SEEK_SET) < 0) return Outcome::kFailed;
  }
  t.length = size - t.present;
  t.SendTotal(size);
  t.start = std::chrono::steady_clock::now();
  char block[kBlock];
  for (;;) {
    if (t.Interrupted()) return t.paused ? Outcome::kPaused : Outcome::kFailed;
    const ssize_t n = ::read(source, block, sizeof block);
    if (n < 0) {
      if (errno == EINTR) continue;
      return Outcome::kFailed;
    }
    if (n == 0) break;
    if (!t.Append(block, static_cast<size_t>(n))) {
      if (t.writeFailed) return Outcome::kFailed;
      if (t.paused) return Outcome::kPaused;
      if (ShouldStop()) return Outcome::kFailed;
    }
  }
  ::close(t.fd);
  t.fd = -1;
  Report(WM_DOWNLOAD_DONE, 0, reinterpret_cast<LPARAM>(t.localPath.c_str()));
  return Outcome::kDone;
}
