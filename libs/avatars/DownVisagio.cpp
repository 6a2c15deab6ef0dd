#include "libs/avatars/DownVisagio.h"

#include <curl/curl.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <new>

#include "platform/core/Tick.h"
#include "platform/sys/Path.h"
#include "platform/sys/PrivateProfile.h"
#include "platform/ui/Wnd.h"

namespace {

// Blocks are handed to the temporary file and counted at most this size.
constexpr size_t kBlockSize = 4095;
// A transfer looks at the stop flag at least this often.
constexpr long kStopPollMs = 100;
// The receive time-out when none is set: a host that sends nothing for this
// long ends the transfer, so one dead host cannot hold the queue for ever.
constexpr DWORD kDefaultReceiveTimeoutMs = 60000;
constexpr long kMaxRedirects = 5;

constexpr char kAccept[] = "Accept: */*";
// Two spaces after the colon, as this client has always sent it.
constexpr char kUserAgent[] = "User-Agent:  Mozilla/4.0 (compatible; MSIE 5.00; Windows 98)";
constexpr char kAgentPrefix[] = "Update Download ";

#ifdef CURL_WRITEFUNC_ERROR
constexpr size_t kWriteRefused = CURL_WRITEFUNC_ERROR;
#else
constexpr size_t kWriteRefused = 0;
#endif

std::mutex g_baseMutex;
std::string g_downloadBase;  // empty: the configured one

// The base the client's configuration gives: the service's web host (the
// "Host" of "[Web]" in "\config\sys.cfg", "host" or "host:port", the host
// the web links go to) with the avatar folder; the loopback default when it
// names none or names something that is no plain host.
std::string ConfiguredDownloadBase() {
  char host[256] = {0};
  GetPrivateProfileString("Web", "Host", "", host, sizeof host, "\\config\\sys.cfg");
  const std::string text(host);
  if (text.empty()) return kDefaultVisagioDownloadBase;
  for (unsigned char c : text) {
    const bool plain = std::isalnum(c) || c == '.' || c == '-' || c == '_' || c == ':' || c == '[' || c == ']';
    if (!plain) return kDefaultVisagioDownloadBase;
  }
  return "http://" + text + "/visagio/";
}

void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// Everything the suite writes lives under the data root: the program folder
// unless TALVO_DATA_ROOT names another one. Native, without a trailing '/'.
std::string DownloadDataRoot() {
  const char* env = std::getenv("TALVO_DATA_ROOT");
  std::string root = env && *env ? env : plat::ProgramFolder();
  while (root.size() > 1 && root.back() == '/') root.pop_back();
  return root;
}

// The scheme of a URL ("http" ...), lower case; "" when `text` is no URL. A
// single letter before the colon is a drive, not a scheme.
std::string Scheme(const std::string& text) {
  const size_t colon = text.find(':');
  if (colon == std::string::npos || colon < 2) return std::string();
  std::string scheme;
  for (size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    const bool ok = std::isalpha(c) || (i > 0 && (std::isdigit(c) || c == '+' || c == '-' || c == '.'));
    if (!ok) return std::string();
    scheme.push_back(static_cast<char>(std::tolower(c)));
  }
  return scheme;
}

bool IsHttpScheme(const std::string& scheme) { return scheme == "http" || scheme == "https"; }

// The part of a path after its last separator.
std::string FileNamePart(const std::string& path) {
  const size_t sep = path.find_last_of("\\/");
  return sep == std::string::npos ? path : path.substr(sep + 1);
}

// The proxy exceptions of the environment, with loopback always among them.
std::string NoProxyList() {
  const char* env = std::getenv("no_proxy");
  if (!env || !*env) env = std::getenv("NO_PROXY");
  if (env && std::strcmp(env, "*") == 0) return "*";
  std::string list = env && *env ? std::string(env) + "," : std::string();
  return list + "localhost,127.0.0.0/8,::1";
}

int64_t FileLength(int fd) {
  struct stat st {};
  return ::fstat(fd, &st) == 0 ? static_cast<int64_t>(st.st_size) : -1;
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

// Removes a file the suite wrote, read-only or not.
void RemoveFile(const std::string& winPath) {
  std::string native;
  if (!plat::NativeWritePath(winPath, native)) return;
  ::chmod(native.c_str(), S_IRUSR | S_IWUSR);
  ::unlink(native.c_str());
}

// The temporary file, open for reading and writing and locked against a
// second writer (another downloader fetching the same picture).
class TempFile {
 public:
  ~TempFile() {
    if (m_fd >= 0) ::close(m_fd);
  }
  bool Open(const std::string& winPath) {
    std::string native;
    if (!plat::NativeWritePath(winPath, native)) return false;
    const size_t slash = native.rfind('/');
    if (slash != std::string::npos && slash > 0) plat::CreateNativeDirectories(native.substr(0, slash));
    m_fd = ::open(native.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (m_fd < 0) return false;
    if (::flock(m_fd, LOCK_EX | LOCK_NB) != 0) {
      ::close(m_fd);
      m_fd = -1;
      return false;
    }
    return true;
  }
  int fd() const { return m_fd; }
  int64_t Length() const { return FileLength(m_fd); }
  bool Restart() { return ::ftruncate(m_fd, 0) == 0 && ::lseek(m_fd, 0, SEEK_SET) == 0; }
  bool ToEnd() { return ::lseek(m_fd, 0, SEEK_END) >= 0; }

 private:
  int m_fd = -1;
};

// The first byte position of a "Content-Range: bytes F-L/T" header among
// `headers`; -1 when there is none that parses.
int64_t ContentRangeStart(const std::string& headers) {
  size_t line = 0;
  while (line < headers.size()) {
    size_t end = headers.find("\r\n", line);
    if (end == std::string::npos) end = headers.size();
    const std::string text = headers.substr(line, end - line);
    line = end + 2;
    if (text.size() < 14 || ::strncasecmp(text.c_str(), "Content-Range:", 14) != 0) continue;
    const char* p = text.c_str() + 14;
    while (*p == ' ' || *p == '\t') ++p;
    if (::strncasecmp(p, "bytes ", 6) != 0) return -1;
    p += 6;
    if (!std::isdigit(static_cast<unsigned char>(*p))) return -1;
    char* after = nullptr;
    const long long first = std::strtoll(p, &after, 10);
    return after && *after == '-' ? first : -1;
  }
  return -1;
}

// The value of the "Location" header among `headers`; false without one.
bool LocationOf(const std::string& headers, std::string& location) {
  size_t line = 0;
  while (line < headers.size()) {
    size_t end = headers.find("\r\n", line);
    if (end == std::string::npos) end = headers.size();
    const std::string text = headers.substr(line, end - line);
    line = end + 2;
    if (text.size() >= 10 && ::strncasecmp(text.c_str(), "Location: ", 10) == 0) {
      location = text.substr(10);
      return true;
    }
  }
  return false;
}

}  // namespace

// One transfer's state, shared with the library's callbacks on the thread
// that runs the transfer.
struct CDownVisagio::Transfer {
  enum Kind { kHttp, kFtp, kFile };
  CDownVisagio* self = nullptr;
  Kind kind = kHttp;
  CURL* easy = nullptr;
  int fd = -1;
  int64_t tempLength = 0;  // what the temporary file held when the request went out
  bool decided = false;    // the response was looked at
  bool accepted = false;   // its body goes to the temporary file
  bool rangeRefused = false;
  std::string rawHeaders;  // of the latest response
  int64_t received = 0;
  std::time_t start = 0;

  // Looks at the response once its head is in: whether its body belongs in
  // the temporary file, and where.
  bool Decide() {
    decided = true;
    curl_off_t length = -1;
    curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    if (kind == kHttp) {
      long status = 0;
      curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
      self->m_dwStatusCode = static_cast<DWORD>(status);
      self->m_strRawHeaders = rawHeaders;
      // An error page is no picture, and a server that ignored the Range
      // sends the whole file: only a fresh 200 or a 206 that continues
      // exactly where the temporary file ends may go in.
      if (status == 200) {
        accepted = ::ftruncate(fd, 0) == 0 && ::lseek(fd, 0, SEEK_SET) == 0;
      } else if (status == 206 && ContentRangeStart(rawHeaders) == tempLength) {
        accepted = ::lseek(fd, 0, SEEK_END) >= 0;
      } else if (status == 416) {
        rangeRefused = true;
      }
    } else {
      accepted = ::lseek(fd, 0, SEEK_END) >= 0;
      // The library counts what is left after the restart point.
      if (length >= 0) length += tempLength;
    }
    if (accepted) self->PostNotifyMessage(kDownNoticeSize, static_cast<long>(length < 0 ? 0 : length));
    return accepted;
  }

  static size_t OnBody(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    if (!t->decided) t->Decide();
    if (!t->accepted) return kWriteRefused;
    for (size_t done = 0; done < bytes;) {
      const size_t n = bytes - done < kBlockSize ? bytes - done : kBlockSize;
      if (!t->self->WriteBlock(*t, data + done, n)) return kWriteRefused;
      done += n;
    }
    return bytes;
  }

  static size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    auto* t = static_cast<Transfer*>(user);
    const size_t bytes = size * count;
    // Each response of a redirect chain starts its own head.
    if (bytes >= 5 && std::memcmp(data, "HTTP/", 5) == 0) t->rawHeaders.clear();
    t->rawHeaders.append(data, bytes);
    return bytes;
  }

  static int OnProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
    return static_cast<Transfer*>(user)->self->m_bStop ? 1 : 0;
  }
};

namespace {

// The easy handle of one transfer, with what every transport shares.
CURL* NewEasy(const std::string& url, const CInternetSession& session, CDownVisagio::Transfer& t) {
  CURL* easy = curl_easy_init();
  if (!easy) return nullptr;
  t.easy = easy;
  const DWORD timeoutMs = session.receiveTimeoutMs ? session.receiveTimeoutMs : kDefaultReceiveTimeoutMs;
  curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
  curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(easy, CURLOPT_USERAGENT, session.agent.c_str());
  curl_easy_setopt(easy, CURLOPT_NOPROXY, NoProxyList().c_str());
  curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(timeoutMs));
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, static_cast<long>((timeoutMs + 999) / 1000));
  curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &CDownVisagio::Transfer::OnBody);
  curl_easy_setopt(easy, CURLOPT_WRITEDATA, &t);
  curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &CDownVisagio::Transfer::OnHeader);
  curl_easy_setopt(easy, CURLOPT_HEADERDATA, &t);
  curl_easy_setopt(easy, CURLOPT_NOPROGRESS, 0L);
  curl_easy_setopt(easy, CURLOPT_XFERINFOFUNCTION, &CDownVisagio::Transfer::OnProgress);
  curl_easy_setopt(easy, CURLOPT_XFERINFODATA, &t);
  return easy;
}

// Runs one transfer to its end, waking at least every kStopPollMs so that a
// stop request ends it even while the host sends nothing.
CURLcode Run(CURL* easy, const std::atomic<int>& stop) {
  CURLM* multi = curl_multi_init();
  if (!multi) return CURLE_OUT_OF_MEMORY;
  if (curl_multi_add_handle(multi, easy) != CURLM_OK) {
    curl_multi_cleanup(multi);
    return CURLE_FAILED_INIT;
  }
  CURLcode result = CURLE_OK;
  bool done = false;
  while (!done) {
    if (stop) {
      result = CURLE_ABORTED_BY_CALLBACK;
      break;
    }
    int running = 0;
    if (curl_multi_perform(multi, &running) != CURLM_OK) {
      result = CURLE_FAILED_INIT;
      break;
    }
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg == CURLMSG_DONE) {
        result = message->data.result;
        done = true;
      }
    }
    if (!done && running == 0) break;  // ended without a word: take it as done
    if (!done) curl_multi_poll(multi, nullptr, 0, static_cast<int>(kStopPollMs), nullptr);
  }
  curl_multi_remove_handle(multi, easy);
  curl_multi_cleanup(multi);
  return result;
}

}  // namespace

CDownVisagio::CDownVisagio() {
  InitCurlOnce();
  m_strAppPath = DownloadDataRoot() + "\\";
  m_strHeadPicDir = m_strAppPath;
  CreateThread(nullptr);
}

CDownVisagio::~CDownVisagio() {
  if (!m_bStop) StopDown();
  JoinThread(INFINITE);
  plat::ScopedLock<plat::CriticalSection> lock(m_csReq);
  for (down_req* req : m_reqList) delete req;
  m_reqList.clear();
  m_nReqCount = 0;
}

void CDownVisagio::SetDownloadBase(const std::string& base) {
  std::lock_guard<std::mutex> lock(g_baseMutex);
  g_downloadBase = base;
}

std::string CDownVisagio::GetDownloadBase() {
  {
    std::lock_guard<std::mutex> lock(g_baseMutex);
    if (!g_downloadBase.empty()) return g_downloadBase;
  }
  return ConfiguredDownloadBase();
}

void CDownVisagio::SetCustomFaceDir(unsigned long uin) {
  char folder[40];
  std::snprintf(folder, sizeof folder, "%lu\\visagio\\", uin);
  m_strAppPath = DownloadDataRoot() + "\\";
  m_strHeadPicDir = m_strAppPath + folder;
  // The signed-in user's folder may not exist yet on a first sign-in.
  plat::CreateDirectories(m_strHeadPicDir);
  // The worker takes the index path under the queue's lock.
  plat::ScopedLock<plat::CriticalSection> lock(m_csReq);
  m_strIndexPath = m_strHeadPicDir + "userhead.xml";
}

std::string CDownVisagio::GetIndexPath() const {
  plat::ScopedLock<plat::CriticalSection> lock(m_csReq);
  return m_strIndexPath;
}

bool CDownVisagio::AddTaskReq(unsigned long uin, unsigned long suffixValue, int suffixKind, const char* name,
                              HWND notify, int value, int force) {
  if (!name && force != 1) return false;
  const std::string stem = name ? name : "";
  char folders[48];
  std::snprintf(folders, sizeof folders, "%lu/%lu/", uin % 100, uin % 1000);
  const std::string url = GetDownloadBase() + folders + stem + "B.bmp";
  const std::string target = m_strHeadPicDir + stem + ".bmp";
  if (url.size() >= down_req::kTextSize || target.size() >= down_req::kTextSize) return false;
  auto* req = new (std::nothrow) down_req;
  if (!req) return false;
  req->kind = kReqDownload;
  req->value = value;
  std::memcpy(req->url, url.c_str(), url.size() + 1);
  std::memcpy(req->target, target.c_str(), target.size() + 1);
  req->uin = static_cast<uint32_t>(uin);
  req->suffixValue = static_cast<uint32_t>(suffixValue);
  req->suffixKind = suffixKind;
  req->notify = notify;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_csReq);
    m_reqList.push_back(req);
    ++m_nReqCount;
  }
  m_semReq.Release(1);
  return true;
}

bool CDownVisagio::StopDown() {
  m_bStop = 1;
  auto* req = new (std::nothrow) down_req;
  if (!req) return false;
  req->kind = kReqQuit;
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_csReq);
    m_reqList.push_back(req);
    ++m_nReqCount;
  }
  m_semReq.Release(1);
  // The running transfer sees the flag within kStopPollMs; picture making
  // and the index are quick.
  JoinThread(INFINITE);
  return true;
}

void CDownVisagio::run(void*) {
  while (!m_bStop) {
    if (m_semReq.Wait(INFINITE) != WAIT_OBJECT_0) break;
    down_req* req = nullptr;
    {
      plat::ScopedLock<plat::CriticalSection> lock(m_csReq);
      if (!m_reqList.empty()) {
        req = m_reqList.front();
        m_reqList.pop_front();
        --m_nReqCount;
      }
    }
    if (!req) continue;
    if (req->kind == kReqQuit)
      m_bStop = 1;
    else if (!m_bStop)
      HandleRequest(*req);
    delete req;
  }
}

void CDownVisagio::HandleRequest(const down_req& req) {
  if (req.suffixKind == 0) {
    m_strExtBak = "IM";
  } else {
    char suffix[24];
    std::snprintf(suffix, sizeof suffix, "%lu", static_cast<unsigned long>(req.suffixValue));
    m_strExtBak = suffix;
  }
  if (!DownLoadFile(req.url, req.target)) return;

  {
    plat::ScopedLock<plat::CriticalSection> lock(m_csReq);
    m_xmlTool.SetXmlPath(m_strIndexPath.c_str());
  }
  CString old;
  if (!m_xmlTool.GetPicPath(req.uin, old)) old.Empty();
  const bool made = m_imageTool.GenerateBmp(req.target, req.target);
  if (made) {
    m_xmlTool.SetItem(req.uin, req.target);
    if (!old.IsEmpty() && old.str() != req.target) DeleteSet(old.str());
  }
  // Only the four pictures stay; gone before the window hears the outcome.
  RemoveFile(req.target);
  if (::IsWindow(req.notify)) ::PostMessage(req.notify, WM_FACE_DOWNLOADED, req.uin, made ? 1 : 0);
}

void CDownVisagio::DeleteSet(const std::string& picture) {
  const size_t dot = picture.rfind('.');
  const std::string stem = dot == std::string::npos ? picture : picture.substr(0, dot);
  const std::string ext = dot == std::string::npos ? std::string() : picture.substr(dot);
  for (const char* part : {"B", "BG", "S", "SG"}) RemoveFile(stem + part + ext);
}

unsigned short CDownVisagio::GenFileID() {
  // The worker's own sequence, so that drawing task ids leaves the
  // process-wide generator alone: the classic rand() step seeded with the tick.
  m_seed = static_cast<uint32_t>(::GetTickCount());
  m_seed = m_seed * 214013u + 2531011u;
  return static_cast<unsigned short>((m_seed >> 16) & 0x7FFF);
}

void CDownVisagio::RegisterNotifyWindow(unsigned long threadId, HWND window, unsigned long message) {
  m_dwNotifyThread = threadId;
  m_hNotifyWnd = window;
  m_dwNotifyMsg = message;
}

void CDownVisagio::PostNotifyMessage(unsigned wParam, long lParam) {
  const unsigned full = wParam == kDownNoticeStart ? wParam : (m_wTaskId << 16) + wParam;
  if (m_hNotifyWnd) ::PostMessage(m_hNotifyWnd, static_cast<UINT>(m_dwNotifyMsg), full, lParam);
  if (m_dwNotifyThread)
    plat::PostThreadMessage(static_cast<DWORD>(m_dwNotifyThread), static_cast<UINT>(m_dwNotifyMsg), full, lParam);
}

bool CDownVisagio::WriteBlock(Transfer& t, const char* data, size_t size) {
  PostNotifyMessage(kDownNoticeReceived, static_cast<long>(t.received));
  if (!WriteAll(t.fd, data, size)) return false;
  t.received += static_cast<int64_t>(size);
  const double elapsed = std::round(std::difftime(plat::Now(), t.start));
  const double kb = static_cast<double>(t.received) / 1024.0;
  m_fSpeed = static_cast<float>(elapsed >= 1 ? kb / elapsed : kb);
  PostNotifyMessage(kDownNoticeSpeed, static_cast<long>(m_fSpeed));
  return true;
}

int CDownVisagio::DownLoadFile(const char* url, const char* target) {
  if (!url || !target) return 0;
  const std::string scheme = Scheme(url);
  if (scheme.empty()) return 0;
  m_strSavedFile = target;
  m_strURL = url;
  m_strTempFile = m_strSavedFile + "." + m_strExtBak + "df!";

  CInternetSession session;
  session.agent = kAgentPrefix + FileNamePart(m_strSavedFile);
  session.receiveTimeoutMs = m_dwReceiveTimeout;

  if (!m_wTaskId) m_wTaskId = GenFileID();
  PostNotifyMessage(kDownNoticeStart, static_cast<long>(m_wTaskId));

  int result = 0;
  if (IsHttpScheme(scheme))
    result = GetHttpFile(session);
  else if (scheme == "ftp")
    result = GetFtpFile(session);
  else if (scheme == "file")
    result = GetUNCFile();
  m_wTaskId = 0;
  if (!result) return 0;

  std::string from, to;
  if (!plat::NativePath(m_strTempFile, from) || !plat::NativeWritePath(m_strSavedFile, to)) return 0;
  if (std::rename(from.c_str(), to.c_str()) == 0) return 1;
  ::Sleep(1000);
  // A picture that could not be put in place is no success.
  return std::rename(from.c_str(), to.c_str()) == 0 ? 1 : 0;
}

int CDownVisagio::GetHttpFile(CInternetSession& session) {
  TempFile temp;
  if (!temp.Open(m_strTempFile)) return 0;
  int64_t length = temp.Length();
  if (length < 0) return 0;
  if (length > 0) PostNotifyMessage(kDownNoticeResumed, static_cast<long>(length));
  for (int attempt = 0; attempt < 2; ++attempt) {
    Transfer t;
    t.self = this;
    t.kind = Transfer::kHttp;
    t.fd = temp.fd();
    t.tempLength = length;
    t.start = plat::Now();
    curl_slist* headers = curl_slist_append(nullptr, kAccept);
    headers = curl_slist_append(headers, kUserAgent);
    if (length > 0) {
      const std::string range = "Range: bytes=" + std::to_string(length) + "-";
      headers = curl_slist_append(headers, range.c_str());
      temp.ToEnd();
    }
    if (m_bReload) {
      headers = curl_slist_append(headers, "Pragma: no-cache");
      headers = curl_slist_append(headers, "Cache-Control: no-cache");
    }
    CURL* easy = NewEasy(m_strURL, session, t);
    if (!easy || !headers) {
      curl_slist_free_all(headers);
      if (easy) curl_easy_cleanup(easy);
      return 0;
    }
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    const CURLcode result = Run(easy, m_bStop);
    if (result == CURLE_OK && !t.decided) t.Decide();
    curl_easy_cleanup(easy);
    curl_slist_free_all(headers);
    if (t.rangeRefused && attempt == 0 && !m_bStop) {
      // The host has nothing past what is kept: what is kept is not its file.
      if (!temp.Restart()) return 0;
      length = 0;
      continue;
    }
    return result == CURLE_OK && t.accepted ? 1 : 0;
  }
  return 0;
}

int CDownVisagio::GetFtpFile(CInternetSession& session) {
  TempFile temp;
  if (!temp.Open(m_strTempFile)) return 0;
  int64_t length = temp.Length();
  if (length < 0) return 0;
  if (length > 0) PostNotifyMessage(kDownNoticeResumed, static_cast<long>(length));
  for (int attempt = 0; attempt < 2; ++attempt) {
    Transfer t;
    t.self = this;
    t.kind = Transfer::kFtp;
    t.fd = temp.fd();
    t.tempLength = length;
    t.start = plat::Now();
    if (length > 0) temp.ToEnd();
    CURL* easy = NewEasy(m_strURL, session, t);
    if (!easy) return 0;
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp");
    // The path as one name, the way the file is asked for by its full path.
    curl_easy_setopt(easy, CURLOPT_FTP_FILEMETHOD, static_cast<long>(CURLFTPMETHOD_NOCWD));
    if (!m_bReload) curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
    curl_easy_setopt(easy, CURLOPT_RESUME_FROM_LARGE, static_cast<curl_off_t>(length));
    const CURLcode result = Run(easy, m_bStop);
    if (result == CURLE_OK && !t.decided) t.Decide();
    curl_easy_cleanup(easy);
    const bool restartRefused = result == CURLE_FTP_COULDNT_USE_REST || result == CURLE_BAD_DOWNLOAD_RESUME;
    if (restartRefused && length > 0 && attempt == 0 && !m_bStop) {
      // No restart: fetch the whole file again.
      if (!temp.Restart()) return 0;
      length = 0;
      continue;
    }
    return result == CURLE_OK && t.accepted ? 1 : 0;
  }
  return 0;
}

int CDownVisagio::GetUNCFile() {
  TempFile temp;
  if (!temp.Open(m_strTempFile)) return 0;
  CString url = m_strURL.c_str();
  url.Trim();
  std::string path = url.str();
  if (path.size() >= 6 && ::strncasecmp(path.c_str(), "file:/", 6) == 0) {
    path.erase(0, 5);
    if (path.compare(0, 2, "//") == 0) {
      // file://host/path: only this machine's files.
      const size_t slash = path.find('/', 2);
      const std::string host = path.substr(2, slash == std::string::npos ? std::string::npos : slash - 2);
      if (!host.empty() && ::strcasecmp(host.c_str(), "localhost") != 0) return 0;
      path = slash == std::string::npos ? std::string() : path.substr(slash);
    }
  }
  std::string native;
  if (path.empty() || !plat::NativePath(path, native)) return 0;
  const int source = ::open(native.c_str(), O_RDONLY | O_CLOEXEC);
  if (source < 0) return 0;
  struct Closer {
    int fd;
    ~Closer() { ::close(fd); }
  } closer{source};
  const int64_t sourceLength = FileLength(source);
  int64_t length = temp.Length();
  if (sourceLength < 0 || length < 0) return 0;
  if (length > 0) {
    PostNotifyMessage(kDownNoticeResumed, static_cast<long>(length));
    // What is kept cannot be the start of a shorter file.
    if (length > sourceLength) {
      if (!temp.Restart()) return 0;
      length = 0;
    }
  }
  if (::lseek(temp.fd(), length, SEEK_SET) != length || ::lseek(source, length, SEEK_SET) != length) return 0;
  PostNotifyMessage(kDownNoticeSize, static_cast<long>(sourceLength));
  Transfer t;
  t.self = this;
  t.kind = Transfer::kFile;
  t.fd = temp.fd();
  t.start = plat::Now();
  char block[kBlockSize];
  while (true) {
    if (m_bStop) return 0;
    const ssize_t n = ::read(source, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return 0;
    if (n == 0) return 1;
    if (!WriteBlock(t, block, static_cast<size_t>(n))) return 0;
  }
}

int CDownVisagio::OpenRedirectHttpURL(CString& url, CInternetSession& session) {
  InitCurlOnce();
  const std::string address = url.str();
  if (!IsHttpScheme(Scheme(address))) return 0;
  Transfer t;
  t.self = this;
  t.kind = Transfer::kHttp;
  // The body is not wanted: the first byte of it ends the exchange.
  t.decided = true;
  CURL* easy = NewEasy(address, session, t);
  if (!easy) return 0;
  curl_slist* headers = curl_slist_append(nullptr, kAccept);
  headers = curl_slist_append(headers, kUserAgent);
  curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 0L);
  const std::atomic<int> never{0};
  Run(easy, never);
  long status = 0;
  curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &status);
  curl_easy_cleanup(easy);
  curl_slist_free_all(headers);
  m_dwStatusCode = static_cast<DWORD>(status);
  m_strRawHeaders = t.rawHeaders;
  // 401 would want a name and password: a worker has nobody to ask.
  if (status >= 301 && status <= 303) {
    std::string location;
    if (!LocationOf(t.rawHeaders, location)) return 0;
    url = location;
    return 0;
  }
  return status == 200 ? 1 : 0;
}
