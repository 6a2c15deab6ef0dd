#include <fcntl.h>
#include <pthread.h>
#include <sys/file.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <map>
#include <mutex>

#include "platform/sys/Sync.h"

namespace plat {

// The layout of the shared-memory object. The magic also tells the layout
// version, so an object left by an incompatible build is not misread.
struct NamedMutex::Shared {
  std::atomic<uint32_t> magic;
  uint32_t reserved;
  pthread_mutex_t mutex;
};

namespace {

constexpr uint32_t kMagic = 0x544D5831;  // "TMX1"
constexpr size_t kMaxNameLength = 200;    // well inside NAME_MAX with the prefix

// One mapping per name and process, never unmapped: a robust mutex that a
// thread holds is linked into that thread's robust list by its address, so the
// address must stay valid until the thread ends, whatever the owner objects do.
std::mutex& CacheLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
std::map<std::string, NamedMutex::Shared*>& Cache() {
  static auto* cache = new std::map<std::string, NamedMutex::Shared*>;
  return *cache;
}

bool InitMutex(pthread_mutex_t* mutex) {
  pthread_mutexattr_t attr;
  if (pthread_mutexattr_init(&attr) != 0) return false;
  bool ok = pthread_mutexattr_setpshared(&attr, PTHREAD_PROCESS_SHARED) == 0 &&
            pthread_mutexattr_setrobust(&attr, PTHREAD_MUTEX_ROBUST) == 0 &&
            pthread_mutexattr_settype(&attr, PTHREAD_MUTEX_RECURSIVE) == 0 &&
            pthread_mutex_init(mutex, &attr) == 0;
  pthread_mutexattr_destroy(&attr);
  return ok;
}

NamedMutex::Shared* OpenShared(const std::string& sysName) {
  int fd = ::shm_open(sysName.c_str(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return nullptr;
  NamedMutex::Shared* shared = nullptr;
  struct stat st;
  // An object of this name made by someone else could be shaped to hurt us.
  if (::fstat(fd, &st) == 0 && st.st_uid == ::geteuid() && S_ISREG(st.st_mode) &&
      ::flock(fd, LOCK_EX) == 0) {
    // The file lock serialises the set-up and is dropped by the kernel if the
    // process setting up dies, so the next opener finishes the job.
    const off_t size = static_cast<off_t>(sizeof(NamedMutex::Shared));
    bool sized = st.st_size == size || (st.st_size == 0 && ::ftruncate(fd, size) == 0);
    if (sized) {
      void* area = ::mmap(nullptr, sizeof(NamedMutex::Shared), PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
      if (area != MAP_FAILED) {
        auto* candidate = static_cast<NamedMutex::Shared*>(area);
        uint32_t magic = candidate->magic.load(std::memory_order_acquire);
        if (magic == 0 && InitMutex(&candidate->mutex)) {
          candidate->magic.store(kMagic, std::memory_order_release);
          magic = kMagic;
        }
        if (magic == kMagic)
          shared = candidate;
        else
          ::munmap(area, sizeof(NamedMutex::Shared));
      }
    }
    ::flock(fd, LOCK_UN);
  }
  ::close(fd);
  return shared;
}

}  // namespace

std::string NamedMutex::SystemName(std::string_view name) {
  if (name.empty() || name.find('\0') != std::string_view::npos) return {};
  std::string encoded;
  for (unsigned char c : name) {
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '_' || c == '-') {
      encoded += static_cast<char>(c);
    } else {
      char hex[4];
      std::snprintf(hex, sizeof hex, "%%%02X", c);
      encoded += hex;
    }
  }
  if (encoded.size() > kMaxNameLength) {
    // FNV-1a keeps long names apart while fitting the system's limit.
    uint64_t h = 14695981039346656037ull;
    for (unsigned char c : name) {
      h ^= c;
      h *= 1099511628211ull;
    }
    char hash[24];
    std::snprintf(hash, sizeof hash, "%016llx", static_cast<unsigned long long>(h));
    encoded = encoded.substr(0, kMaxNameLength - 20) + "~" + hash;
  }
  return "/talvo." + std::to_string(::geteuid()) + "." + encoded;
}

bool NamedMutex::Remove(std::string_view name) {
  std::string sysName = SystemName(name);
  if (sysName.empty()) return false;
  std::lock_guard<std::mutex> lock(CacheLock());
  Cache().erase(sysName);  // the mapping itself stays, see Cache()
  return ::shm_unlink(sysName.c_str()) == 0;
}

NamedMutex::NamedMutex(std::string_view name) {
  std::string sysName = SystemName(name);
  if (sysName.empty()) return;
  std::lock_guard<std::mutex> lock(CacheLock());
  auto it = Cache().find(sysName);
  if (it != Cache().end()) {
    m_shared = it->second;
    return;
  }
  m_shared = OpenShared(sysName);
  if (m_shared) Cache().emplace(sysName, m_shared);
}

NamedMutex::~NamedMutex() = default;

DWORD NamedMutex::Lock(DWORD ms) {
  if (!m_shared) return WAIT_FAILED;
  pthread_mutex_t* mutex = &m_shared->mutex;
  int rc;
  if (ms == INFINITE) {
    rc = pthread_mutex_lock(mutex);
  } else if (ms == 0) {
    rc = pthread_mutex_trylock(mutex);
    if (rc == EBUSY) rc = ETIMEDOUT;
  } else {
    timespec deadline;
    ::clock_gettime(CLOCK_MONOTONIC, &deadline);
    deadline.tv_sec += static_cast<time_t>(ms / 1000);
    deadline.tv_nsec += static_cast<long>(ms % 1000) * 1000000L;
    if (deadline.tv_nsec >= 1000000000L) {
      deadline.tv_sec += 1;
      deadline.tv_nsec -= 1000000000L;
    }
    rc = pthread_mutex_clocklock(mutex, CLOCK_MONOTONIC, &deadline);
  }
  switch (rc) {
    case 0:
      return WAIT_OBJECT_0;
    case EOWNERDEAD:
      // The previous holder died holding it; we own it now, and whatever it
      // guarded may be half-written, which is what WAIT_ABANDONED tells.
      pthread_mutex_consistent(mutex);
      return WAIT_ABANDONED;
    case ETIMEDOUT:
      return WAIT_TIMEOUT;
    default:
      return WAIT_FAILED;
  }
}

bool NamedMutex::Unlock() {
  if (!m_shared) return false;
  return pthread_mutex_unlock(&m_shared->mutex) == 0;
}

}  // namespace plat
