/*
 * Runs setup programs one at a time on a worker thread, fed by a list under m_lock and a semaphore
 * that is released once for an added job. The worker copies the front job, runs it with the lock
 * open, sends the result to the owner and then takes the job off the list. Stopping uses the same
 * semaphore: the destructor sets m_stop, releases and joins.
 */
#include "tools/updater/InstallQueue.h"

#include <sys/stat.h>

#include <cstring>

#include "platform/sys/Path.h"
#include "platform/sys/Process.h"
#include "platform/ui/Wnd.h"
#include "tools/updater/UpdaterIds.h"

namespace {

bool IsFile(const std::string& native) {
  struct stat st {};
  return !native.empty() && ::stat(native.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

}  // namespace

InstallQueue::InstallQueue() { m_thread.Start([this] { InstallerThreadProc(); }); }

InstallQueue::~InstallQueue() {
  // The flag goes up before the release, so the woken thread sees it and returns instead of taking
  // a job.
  m_stop = true;
  m_semaphore.Release();
  // The stop request also ends a report the thread is sending to the owner,
  // whose thread is the one waiting here.
  m_thread.RequestStop();
  m_thread.Join();
}

bool InstallQueue::AddJob(const std::string& package, const std::string& installFolder) {
  if (package.size() >= InstallJob::kTextSize || installFolder.size() >= InstallJob::kTextSize) return false;
  std::string native;
  if (!plat::NativePath(package, native) || !IsFile(native)) return false;
  InstallJob job{};
  std::memcpy(job.package, package.c_str(), package.size() + 1);
  std::memcpy(job.folder, installFolder.c_str(), installFolder.size() + 1);
  {
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    m_jobs.push_back(job);
  }
  m_semaphore.Release();
  return true;
}

void InstallQueue::ClearJobs() {
  plat::ScopedLock<plat::CriticalSection> lock(m_lock);
  m_jobs.clear();
}

int InstallQueue::RunPackage(const InstallJob& job) {
  std::string native;
  if (!plat::NativePath(job.package, native) || !IsFile(native)) return -1;
  ::chmod(native.c_str(), 0755);
  int pid = 0;
  if (!plat::StartProcess(native, {"/S", std::string("/D=") + job.folder}, &pid)) return -1;
  int code = -1;
  if (!plat::WaitForProcess(pid, &code)) return -1;
  return code;
}

void InstallQueue::InstallerThreadProc() {
  while (true) {
    m_semaphore.Wait();
    if (m_stop) return;
    InstallJob job{};
    {
      plat::ScopedLock<plat::CriticalSection> lock(m_lock);
      // ClearJobs leaves the semaphore's count alone, so a wake-up can find the list empty.
      if (m_jobs.empty()) continue;
      job = m_jobs.front();
    }
    const int code = RunPackage(job);
    if (m_stop) return;
    const UINT report = code == 0 ? WM_SETUP_INSTALLED : WM_SETUP_INSTALLFAILED;
    ::SendMessage(m_owner.load(), report, 0, reinterpret_cast<LPARAM>(job.package));
    plat::ScopedLock<plat::CriticalSection> lock(m_lock);
    // The job stayed in the list while it ran, so ClearJobs may have emptied the list in the
    // meantime.
    if (!m_jobs.empty()) m_jobs.erase(m_jobs.begin());
  }
}
