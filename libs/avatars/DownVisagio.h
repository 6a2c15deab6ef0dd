// The avatar downloader. When a user's new face version is missing, its
// owner queues a request here; one worker thread per downloader takes the
// requests in order, fetches the user's uploaded picture (HTTP with Range
// resume, FTP with REST, or a local file), builds the four face pictures
// from it, records it in the user index "userhead.xml", removes the pictures
// of the user's previous version and posts WM_FACE_DOWNLOADED to the window
// that asked.
//
// Threads: AddTaskReq, StopDown and the setters run on the owner's thread
// (the UI thread); everything else runs on the worker, which alone writes the
// index and the picture folder. The queue is guarded by a critical section
// and counted by a semaphore. A running transfer looks at the stop flag at
// least every 100 ms, so StopDown ends it and joins the worker; nothing is
// killed. The owner (the main window, the room plug-in's object) deletes the
// downloader; its destructor stops and joins the worker first.
#pragma once

#include <atomic>
#include <cstdint>
#include <list>
#include <string>

#include "libs/avatars/CoreThreadHandle.h"
#include "libs/avatars/HeadPicXmlTool.h"
#include "libs/avatars/ImagetTool.h"
#include "platform/sys/Sync.h"
#include "platform/ui/String.h"
#include "platform/wintypes.h"

// Posted to the requesting window after a download: wParam the user id,
// lParam 1 when the face set was built and recorded, 0 when the picture could
// not be made into one. Nothing is posted for a failed transfer.
constexpr UINT WM_FACE_DOWNLOADED = 5024;

// The avatar web server's base address when the client's configuration names
// no web host (the "Host" of "[Web]" in "\config\sys.cfg", which makes the
// base "http://HOST/visagio/").
constexpr const char kDefaultVisagioDownloadBase[] = "http://127.0.0.1:8080/visagio/";

// Codes of the progress notices (the low 16 bits of wParam; the high 16 bits
// hold the task id). The start notice is wParam 1 exactly, lParam the task id.
constexpr unsigned kDownNoticeStart = 1;
constexpr unsigned kDownNoticeSize = 16;      // lParam: the size of the source
constexpr unsigned kDownNoticeResumed = 32;   // lParam: bytes already in the temporary file
constexpr unsigned kDownNoticeReceived = 48;  // lParam: bytes received before this block
constexpr unsigned kDownNoticeSpeed = 64;     // lParam: KB per second after this block

// One queued request; the queue owns it until the worker has handled it.
struct down_req {
  static constexpr size_t kTextSize = 260;  // 259 bytes and the terminating zero
  int kind = 0;                             // 0 download, 1 quit
  int value = 0;                            // the caller's value, not used further
  char url[kTextSize] = {};
  char target[kTextSize] = {};
  uint32_t uin = 0;
  uint32_t suffixValue = 0;
  int suffixKind = 0;
  HWND notify = nullptr;
};

// What one transfer is given by the Internet session: the agent name (for
// requests that carry no User-Agent of their own) and the receive time-out
// (0: the library's default). Proxies come from the environment
// (http_proxy, ftp_proxy ...), never for loopback addresses.
struct CInternetSession {
  std::string agent;
  DWORD receiveTimeoutMs = 0;
};

class CDownVisagio : public CoreThreadHandle {
 public:
  static constexpr int kReqDownload = 0;
  static constexpr int kReqQuit = 1;

  // Starts the worker at once.
  CDownVisagio();
  // StopDown unless it ran already; requests still queued are dropped.
  ~CDownVisagio() override;

  // The base address every download URL starts with, process-wide: the one
  // set here, or while none is (an empty text), the one the configuration
  // gives at the time of each request.
  static void SetDownloadBase(const std::string& base);
  static std::string GetDownloadBase();

  // The worker loop.
  void run(void* arg) override;

  // The pictures of the signed-in user `uin`: the folder "visagio" of that
  // user's folder under the data root (made when missing), and its index.
  void SetCustomFaceDir(unsigned long uin);

  // Queues the download of `name` for user `uin`: from the base address
  // + "uin%100/uin%1000/" + name + "B.bmp" to the picture folder + name +
  // ".bmp". False when name is null (and force is not 1), or when the URL or
  // the target would not fit a request (259 bytes): such a request is
  // refused, never cut, since a cut path names another file.
  bool AddTaskReq(unsigned long uin, unsigned long suffixValue, int suffixKind, const char* name, HWND notify,
                  int value, int force);
  // Stops the worker: the stop flag, a quit request, the running transfer
  // aborted, the worker joined. False only when the request cannot be made.
  bool StopDown();

  // One transfer of `url` to `target` through the temporary file target +
  // "." + suffix + "df!"; 1 on success, when the target holds the source.
  int DownLoadFile(const char* url, const char* target);
  int GetHttpFile(CInternetSession& session);
  int GetFtpFile(CInternetSession& session);
  int GetUNCFile();
  // One HTTP step without following it: 1 for 200; for 301 to 303 `url`
  // becomes the Location given (0 returned); 0 for anything else, 401 too.
  int OpenRedirectHttpURL(CString& url, CInternetSession& session);

  // Where progress notices go: a window, a thread or both (0 and null: none).
  void RegisterNotifyWindow(unsigned long threadId, HWND window, unsigned long message);
  // A task id: seeds the worker's own generator with the tick and draws once.
  unsigned short GenFileID();

  const char* GetSavedFileName() const { return m_strSavedFile.c_str(); }
  const char* GetDownURL() const { return m_strURL.c_str(); }
  void SetExtBakName(const CString& suffix) { m_strExtBak = suffix.str(); }
  void SetHeadPicDir(const CString& folder) { m_strHeadPicDir = folder.str(); }
  // The picture folder (GBK, '\' separated) and the index path.
  const std::string& GetHeadPicDir() const { return m_strHeadPicDir; }
  std::string GetIndexPath() const;

  // What the last HTTP response said.
  DWORD GetStatusCode() const { return m_dwStatusCode; }
  const std::string& GetRawHeaders() const { return m_strRawHeaders; }
  float GetSpeed() const { return m_fSpeed; }
  // Until StopDown has ended the worker.
  bool WorkerRunning() const { return ThreadRunning(); }

  struct Transfer;  // one transfer's state, shared with the library's callbacks

 protected:
  void PostNotifyMessage(unsigned wParam, long lParam);

 private:
  friend struct Transfer;
  // Appends one block to the temporary file with notices 48 and 64.
  bool WriteBlock(Transfer& t, const char* data, size_t size);
  void HandleRequest(const down_req& req);
  static void DeleteSet(const std::string& picture);

  std::atomic<int> m_bStop{0};
  int m_bReload = 1;
  DWORD m_dwReceiveTimeout = 0;
  std::atomic<unsigned> m_wTaskId{0};
  unsigned long m_dwNotifyThread = 0;
  HWND m_hNotifyWnd = nullptr;
  unsigned long m_dwNotifyMsg = 0;
  std::string m_strTempFile;
  std::string m_strURL;
  std::string m_strSavedFile;
  std::string m_strRawHeaders;
  float m_fSpeed = 0;
  DWORD m_dwStatusCode = 0;
  uint32_t m_seed = 1;  // the worker's own generator for task ids

  int m_nReqCount = 0;
  std::list<down_req*> m_reqList;
  mutable plat::CriticalSection m_csReq;  // the queue and the index path
  plat::Semaphore m_semReq{0, 0x7FFFFFFF};
  int m_bUseSem = 1;

  std::string m_strIndexPath;
  CHeadPicXmlTool m_xmlTool;  // the worker's
  CImagetTool m_imageTool;
  std::string m_strAppPath;     // the data root, ending with '\'
  std::string m_strExtBak;      // the temporary suffix
  std::string m_strHeadPicDir;  // the picture folder, ending with '\'
};
