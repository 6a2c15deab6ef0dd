/*
 * Sends a picture file to an upload page over HTTP and reports the address found in the reply.
 * StartImageUpload checks the request, packs it into an UploadTask and hands that to a detached
 * thread, where ImageUploadWorker runs the transfer, reports through PostUploadResult and frees
 * the task. The avatar host and the timeouts are shared between threads under g_settingsMutex, and
 * g_running counts the workers.
 */
#include "client/core/ImageUpload.h"

#include <curl/curl.h>
#include <strings.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <system_error>
#include <thread>

#include "platform/ui/Wnd.h"
#include "platform/xml/Markup.h"

namespace {

// A text reply longer than this is taken as a failure rather than examined.
constexpr size_t kMaxReplyBytes = 1024 * 1024;

std::mutex g_settingsMutex;
std::string g_avatarHost = kDefaultAvatarUploadHost;
long g_connectMs = kUploadConnectTimeoutMs;
long g_stallSeconds = kUploadStallSeconds;
std::atomic<int> g_running{0};

bool KnownType(int type) { return type == 0 || type == 1 || type == 2 || type == 16; }

// Copies at most 259 characters and always ends the text.
void CopyCut(char (&out)[260], const std::string& text) {
  // The parameter is a reference to an array, so sizeof gives 260 and not the size of a pointer.
  const size_t n = text.size() < sizeof out - 1 ? text.size() : sizeof out - 1;
  std::memcpy(out, text.data(), n);
  out[n] = '\0';
}

// Values from 0x80000000 up come out negative: 4294967295 is written as -1. The form fields and
// the result document both use this form.
std::string Signed(DWORD value) { return std::to_string(static_cast<int32_t>(value)); }

struct ReplyText {
  std::string text;
  bool tooLong = false;
};

// libcurl may call this many times for one reply. The size is tested before appending, so the text
// never grows past the limit, and returning fewer bytes than were offered makes curl_easy_perform
// fail.
size_t CollectReply(char* data, size_t size, size_t count, void* user) {
  auto* reply = static_cast<ReplyText*>(user);
  const size_t n = size * count;
  if (reply->text.size() + n > kMaxReplyBytes) {
    reply->tooLong = true;
    return 0;  // ends the transfer with an error
  }
  reply->text.append(data, n);
  return n;
}

// Runs on the starting thread before a worker exists, so that no worker triggers libcurl's global
// set-up by itself.
void InitCurlOnce() {
  static std::once_flag once;
  std::call_once(once, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
}

// The whole exchange with the host; the picture's address, or "" on failure.
std::string Upload(const UploadTask& task) {
  // The timeouts are copied so that the lock is not held during the transfer; a later change
  // affects only uploads that have not read them yet.
  long connectMs, stallSeconds;
  {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    connectMs = g_connectMs;
    stallSeconds = g_stallSeconds;
  }
  CURL* curl = curl_easy_init();
  if (!curl) return std::string();
  curl_mime* form = curl_mime_init(curl);
  curl_slist* headers = nullptr;
  std::string url;

  auto addText = [&](const char* name, const std::string& value) {
    curl_mimepart* part = curl_mime_addpart(form);
    curl_mime_name(part, name);
    curl_mime_data(part, value.c_str(), value.size());
  };
  addText("uin", Signed(task.uin));
  // Type 16 identifies itself with the key, the other types with the room number; the two fields
  // are never sent together.
  if (task.type == 16)
    addText("myskey", task.key);
  else
    addText("roomid", Signed(task.roomId));
  curl_mimepart* file = curl_mime_addpart(form);
  curl_mime_name(file, "upfile");
  const CURLcode fileResult = curl_mime_filedata(file, task.file);

  headers = curl_slist_append(headers, "Cache-Control: no-cache");
  headers = curl_slist_append(headers, "Pragma: no-cache");
  headers = curl_slist_append(headers, "Connection: Keep-Alive");

  ReplyText reply;
  curl_easy_setopt(curl, CURLOPT_URL, task.url);
  curl_easy_setopt(curl, CURLOPT_USERAGENT, "IM User Agent v1.0");
  curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
  curl_easy_setopt(curl, CURLOPT_MIMEPOST, form);
  // Keeps libcurl from using signals for its timeouts, which would not suit a process with several
  // threads.
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT_MS, connectMs);
  // The transfer is given up when it stays below 1 byte per second for stallSeconds. There is no
  // limit on the total time, so a slow but moving upload may finish.
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, stallSeconds);
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http");
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, CollectReply);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &reply);

  std::string address;
  if (fileResult == CURLE_OK && curl_easy_perform(curl) == CURLE_OK && !reply.tooLong) {
    long status = 0;
    char* contentType = nullptr;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    curl_easy_getinfo(curl, CURLINFO_CONTENT_TYPE, &contentType);
    // Only the start of the type is compared, so "text/html; charset=gbk" passes. The contentType
    // text belongs to the curl handle and must be used before the clean-up below.
    if (status == 200 && contentType && ::strncasecmp(contentType, "text/", 5) == 0)
      address = ExtractImageUrl(reply.text);
  }
  // The handle owns neither the header list nor the form, so both stay alive until the transfer is
  // over and are released here on success and failure alike.
  curl_slist_free_all(headers);
  curl_mime_free(form);
  curl_easy_cleanup(curl);
  return address;
}

}  // namespace

void SetAvatarUploadHost(const std::string& host) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_avatarHost = host;
}

std::string AvatarUploadHost() {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  return g_avatarHost;
}

void SetUploadTimeouts(long connectMs, long stallSeconds) {
  std::lock_guard<std::mutex> lock(g_settingsMutex);
  g_connectMs = connectMs;
  g_stallSeconds = stallSeconds;
}

std::string BuildUploadResult(DWORD uin, DWORD roomId, int type, int msgCode, const char* imageUrl) {
  CMarkup xml;
  xml.AddElem("UPLOADIMAGE");
  xml.AddChildElem("UIN", Signed(uin).c_str());
  xml.AddChildElem("ROOMID", Signed(roomId).c_str());
  xml.AddChildElem("TYPE", type);
  xml.AddChildElem("MSGCODE", msgCode);
  xml.AddChildElem("IMAGEURL", imageUrl ? imageUrl : "");
  return "<?xml version=\"1.0\"?>\r\n" + xml.GetDoc();
}

void PostUploadResult(DWORD uin, DWORD roomId, int type, int msgCode, const char* imageUrl, HWND notifyWindow) {
  if (!KnownType(type)) return;
  const std::string doc = BuildUploadResult(uin, roomId, type, msgCode, imageUrl);
  ::SendMessage(notifyWindow, WM_IM_UPLOADRESULT, 0, reinterpret_cast<LPARAM>(doc.c_str()));
}

unsigned ImageUploadWorker(UploadTask* task) {
  const std::string address = Upload(*task);
  // An empty address is the one failure sign Upload gives, whether the connection, the status or
  // the reply page was the cause. It becomes MSGCODE 1 with an empty IMAGEURL.
  PostUploadResult(task->uin, task->roomId, static_cast<int>(task->type), address.empty() ? 1 : 0,
                   address.empty() ? nullptr : address.c_str(), task->notifyWindow);
  delete task;
  return 0;
}

bool StartImageUpload(DWORD uin, DWORD roomId, int type, const char* host, const char* filePath, HWND notifyWindow,
                      const char* key) {
  std::error_code error;
  // The pointers are tested before they are used, and the error_code overload makes a file system
  // error count as "no such file" instead of throwing.
  const bool acceptable = host && filePath && *host && KnownType(type) &&
                          std::filesystem::is_regular_file(std::filesystem::path(filePath), error);
  if (!acceptable) {
    PostUploadResult(uin, roomId, type, 1, nullptr, notifyWindow);
    return true;
  }
  InitCurlOnce();
  auto* task = new UploadTask;
  task->roomId = roomId;
  task->uin = uin;
  task->type = static_cast<uint32_t>(type);
  CopyCut(task->key, key ? key : "");
  CopyCut(task->file, filePath);
  // For type 16 the avatar host replaces the caller's host, which must still be non-empty to pass
  // the check above.
  CopyCut(task->url, "http://" + (type == 16 ? AvatarUploadHost() : std::string(host)) + "/upfile.aspx");
  task->notifyWindow = notifyWindow;
  // Raised before the thread exists and lowered after the task is freed, so a count of zero means
  // that no upload is still using its task.
  ++g_running;
  try {
    std::thread([task] {
      ImageUploadWorker(task);
      --g_running;
    }).detach();
  } catch (const std::system_error&) {
    // No thread: the caller still hears how it ended.
    --g_running;
    PostUploadResult(uin, roomId, type, 1, nullptr, notifyWindow);
    delete task;
  }
  return true;
}

int RunningImageUploads() { return g_running.load(); }
