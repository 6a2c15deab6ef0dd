// CDownloadFile: the updater's download worker. Jobs (URL, folder, file name)
// are fetched one after the other on a worker thread of its own: HTTP with
// resume by a byte range, FTP with resume by REST, and copies of "file:" URLs.
// A partial local file is continued; a job that fails three times is reported
// with WM_DOWNLOAD_FAILED and dropped. Reports go to the owner window by
// synchronous sends, so the owner's handlers run on its UI thread while the
// worker waits.
//
// Threads: the owner's UI thread creates and deletes the object, queues jobs,
// pauses and resumes; the worker thread transfers. The destructor stops the
// worker (a running transfer is aborted) and waits for it.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "platform/wintypes.h"

// Reports to the owner window.
constexpr UINT WM_DOWNLOAD_TOTAL = 1525;     // wParam: bytes present before plus the response's length
constexpr UINT WM_DOWNLOAD_RESUMED = 1526;   // wParam: bytes already in the local file
constexpr UINT WM_DOWNLOAD_PROGRESS = 1527;  // wParam: bytes present so far
constexpr UINT WM_DOWNLOAD_DONE = 1529;      // lParam: the local path (const char*, valid during the send)
constexpr UINT WM_DOWNLOAD_FAILED = 1532;    // lParam: the job's file name (const char*, valid during the send)

// Low word of the wParam of the posted notifications (high word: the job id).
enum DownloadNotifyCodes {
  DOWNLOAD_NOTIFY_START = 1524,  // wParam the code alone, lParam the job id
  DOWNLOAD_NOTIFY_TOTAL = 1525,
  DOWNLOAD_NOTIFY_RESUMED = 1526,
  DOWNLOAD_NOTIFY_PROGRESS = 1527,
  DOWNLOAD_NOTIFY_SPEED = 1528,  // whole KB/s
};

// A queued job: three NUL-terminated texts of 260 bytes each.
struct DownloadJob {
  static constexpr size_t kTextSize = 260;
  char url[kTextSize];
  char folder[kTextSize];
  char fileName[kTextSize];
};
static_assert(sizeof(DownloadJob) == 780);

class CDownloadFile {
 public:
  // How a transfer ended.
  enum class Outcome { kDone, kFailed, kPaused };

  explicit CDownloadFile(HWND owner);
  ~CDownloadFile();
  CDownloadFile(const CDownloadFile&) = delete;
  CDownloadFile& operator=(const CDownloadFile&) = delete;

  // Queues a job; see the rules on blank texts in the implementation.
  void AddJob(const char* url, const char* folder, const char* fileName);
  void Resume();
  void Pause();
  void ClearJobs();
  bool IsPaused() const;
  size_t JobCount() const;

  // Message number of the posted notifications; 0 (the default) posts none.
  void SetNotifyMessage(UINT message) { m_notifyMessage = message; }
  // Data receive time-out in ms (0: the library's default).
  void SetReceiveTimeout(DWORD ms) { m_receiveTimeout = ms; }
  DWORD StatusCode() const { return m_statusCode; }

 private:
  struct Transfer;

  void DownloadThreadProc();
  Outcome DownloadJobNow(const DownloadJob& job);
  Outcome HttpDownload(Transfer& t);
  bool ProbeHttpUrl(Transfer& t);
  Outcome FtpDownload(Transfer& t);
  Outcome CopyFileUrl(Transfer& t);

  LRESULT Report(UINT message, WPARAM wParam, LPARAM lParam);
  void Notify(WORD code, LPARAM value);
  bool ShouldStop() const { return m_stop.load(); }

  std::atomic<bool> m_stop{false};
  std::atomic<bool> m_reload{true};
  std::atomic<DWORD> m_receiveTimeout{10000};
  WORD m_jobId = 0;
  std::atomic<bool> m_paused{true};
  HWND m_owner;
  struct QueuedJob {
    DownloadJob job;
    uint64_t serial;
  };
  std::vector<std::unique_ptr<QueuedJob>> m_jobs;
  uint64_t m_nextSerial = 1;
  std::atomic<UINT> m_notifyMessage{0};
  std::string m_rawHeaders;
  std::atomic<DWORD> m_statusCode{0};
  float m_speed = 0;

  plat::Event m_runEvent{true, false};
  plat::Semaphore m_semaphore{0, 1000};
  mutable plat::CriticalSection m_flagLock;
  mutable plat::CriticalSection m_queueLock;
  plat::Thread m_thread;
};
