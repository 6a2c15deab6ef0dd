// InstallQueue: runs the fetched packages one after the other on a thread of
// its own, each as a silent setup program: argv {package, "/S", "/D=" +
// install folder}, the folder one argument whatever it holds. A package that
// ends with exit code 0 is reported to the owner with WM_SETUP_INSTALLED; one
// that cannot be started or ends otherwise with WM_SETUP_INSTALLFAILED. Both
// are synchronous sends whose lParam is the package path (const char*, valid
// during the send), so the owner's counters change on its UI thread only.
//
// Threads: the owner's UI thread creates and deletes the queue and adds jobs;
// the installer thread starts and waits for the packages. The destructor lets
// a running package end and waits for the thread; nothing is reported after.
#pragma once

#include <atomic>
#include <string>
#include <vector>

#include "platform/sys/Sync.h"
#include "platform/sys/Thread.h"
#include "platform/wintypes.h"

// A queued job: the package path and the install folder, 260 bytes each.
struct InstallJob {
  static constexpr size_t kTextSize = 260;
  char package[kTextSize];
  char folder[kTextSize];
};

class InstallQueue {
 public:
  InstallQueue();
  ~InstallQueue();
  InstallQueue(const InstallQueue&) = delete;
  InstallQueue& operator=(const InstallQueue&) = delete;

  void SetOwner(HWND owner) { m_owner = owner; }
  // Queues a package (Windows-style or native path) when the file exists and
  // both texts fit their 259 characters; false otherwise.
  bool AddJob(const std::string& package, const std::string& installFolder);
  void ClearJobs();

 private:
  void InstallerThreadProc();
  // Starts one package after making it executable and waits for it: its
  // exit code, or -1 when it could not be started.
  static int RunPackage(const InstallJob& job);

  std::atomic<HWND> m_owner{nullptr};
  std::atomic<bool> m_stop{false};
  std::vector<InstallJob> m_jobs;
  plat::CriticalSection m_lock;
  plat::Semaphore m_semaphore{0, 1000};
  plat::Thread m_thread;
};
