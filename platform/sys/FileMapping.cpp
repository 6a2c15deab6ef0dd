/*
 * Provides the Windows file mapping calls on POSIX shared memory and anonymous memory files. A
 * handle is a pointer to a heap record that owns one descriptor, and a view is an address from
 * mmap; two tables under one mutex list the live ones. Creating or opening gives a handle,
 * MapViewOfFile makes views from it, and the two can then end in either order. These calls leave
 * their outcome in a per-thread error code.
 */
#include "platform/sys/FileMapping.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <map>
#include <mutex>
#include <set>

#include "platform/sys/Sync.h"

namespace {

struct Mapping {
  int fd = -1;
  bool writable = false;
};

thread_local DWORD t_lastError = 0;

// The lock and both tables are made on first use and never destroyed, so calls from static
// destructors at process exit still find them.
std::mutex& TableLock() {
  static auto* lock = new std::mutex;
  return *lock;
}
// Open handles and live views, so a stale or foreign value is refused instead
// of being followed.
std::set<Mapping*>& Handles() {
  static auto* handles = new std::set<Mapping*>;
  return *handles;
}
std::map<const void*, size_t>& Views() {
  static auto* views = new std::map<const void*, size_t>;
  return *views;
}

HANDLE Fail(DWORD error) {
  t_lastError = error;
  return nullptr;
}

// Checks that an opened object is ours and usable; returns its size or -1.
off_t CheckOwned(int fd) {
  struct stat st;
  if (::fstat(fd, &st) != 0) return -1;
  // Any permission bit for group or others refuses the object: 0600 & 077 is 0, but 0640 & 077 is
  // 040.
  if (st.st_uid != ::geteuid() || !S_ISREG(st.st_mode) || (st.st_mode & 077) != 0) return -1;
  return st.st_size;
}

HANDLE MakeHandle(int fd, bool writable) {
  auto* m = new Mapping{fd, writable};
  std::lock_guard<std::mutex> lock(TableLock());
  Handles().insert(m);
  return m;
}

// An object that its creator has not sized yet reads as 0 bytes for a moment:
// wait briefly for the size before calling it too small.
off_t WaitForSize(int fd, off_t wanted) {
  off_t size = CheckOwned(fd);
  // Only a size of exactly 0 is waited on, for at most 200 sleeps of 1 ms; with 8192 wanted, an
  // object of 4096 bytes is returned at once for the caller to refuse.
  for (int i = 0; i < 200 && size >= 0 && size < wanted && size == 0; ++i) {
    plat::Sleep(1);
    size = CheckOwned(fd);
  }
  return size;
}

}  // namespace

namespace plat {

std::string FileMappingSystemName(std::string_view name) {
  std::string mutexName = NamedMutex::SystemName(name);  // "/talvo.<uid>.<encoded>"
  if (mutexName.empty()) return {};
  // The per-user part is kept and only the prefix changes: "/talvo.1000.x" becomes
  // "/talvo.map.1000.x".
  return "/talvo.map." + mutexName.substr(std::string("/talvo.").size());
}

bool RemoveFileMapping(std::string_view name) {
  std::string sysName = FileMappingSystemName(name);
  return !sysName.empty() && ::shm_unlink(sysName.c_str()) == 0;
}

BOOL CloseFileMapping(HANDLE mapping) {
  auto* m = static_cast<Mapping*>(mapping);
  {
    std::lock_guard<std::mutex> lock(TableLock());
    // The pointer is looked up by value and followed only when found, so a value that is not in
    // the table ends in FALSE without being read.
    if (Handles().erase(m) == 0) {
      t_lastError = ERROR_INVALID_HANDLE;
      return FALSE;
    }
  }
  ::close(m->fd);
  delete m;
  t_lastError = 0;
  return TRUE;
}

DWORD GetLastMappingError() { return t_lastError; }

// The handle still owns the descriptor: the number is good only until CloseFileMapping, and the
// caller must not close it.
int FileMappingDescriptor(HANDLE mapping) {
  auto* m = static_cast<Mapping*>(mapping);
  std::lock_guard<std::mutex> lock(TableLock());
  return Handles().count(m) ? m->fd : -1;
}

}  // namespace plat

HANDLE CreateFileMapping(HANDLE hFile, void* /*security*/, DWORD protect, DWORD sizeHigh, DWORD sizeLow,
                         LPCSTR name) {
  const uint64_t size = (static_cast<uint64_t>(sizeHigh) << 32) | sizeLow;
  if (!name && hFile == INVALID_HANDLE_VALUE && size != 0 && size <= static_cast<uint64_t>(INT64_MAX) &&
      (protect == PAGE_READWRITE || protect == PAGE_READONLY)) {
    // An unnamed mapping: an anonymous memory file that no exec hands down;
    // another process of the user reaches it only through /proc/<pid>/fd.
    const int fd = ::memfd_create("mapping", MFD_CLOEXEC);
    if (fd < 0) return Fail(ERROR_NOT_ENOUGH_MEMORY);
    if (::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      ::close(fd);
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    // The memory file is open for writing either way; for PAGE_READONLY it is this flag that makes
    // MapViewOfFile refuse write views.
    HANDLE h = MakeHandle(fd, protect == PAGE_READWRITE);
    t_lastError = 0;
    return h;
  }
  if (hFile != INVALID_HANDLE_VALUE || !name || size == 0 || size > static_cast<uint64_t>(INT64_MAX) ||
      (protect != PAGE_READWRITE && protect != PAGE_READONLY))
    return Fail(ERROR_INVALID_PARAMETER);
  std::string sysName = plat::FileMappingSystemName(name);
  if (sysName.empty()) return Fail(ERROR_INVALID_PARAMETER);
  const bool writable = protect == PAGE_READWRITE;

  // O_EXCL lets one of several racing creators make and size the object, while the others get
  // EEXIST and open it below. The fchmod restores what the umask may have taken from 0600, and a
  // failure drops the name again so that no unsized object stays behind.
  int fd = ::shm_open(sysName.c_str(), O_RDWR | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd >= 0) {
    // ftruncate fills the new object with zeros.
    if (::fchmod(fd, 0600) != 0 || ::ftruncate(fd, static_cast<off_t>(size)) != 0) {
      ::close(fd);
      ::shm_unlink(sysName.c_str());
      return Fail(ERROR_NOT_ENOUGH_MEMORY);
    }
    HANDLE h = MakeHandle(fd, writable);
    t_lastError = 0;
    return h;
  }
  if (errno != EEXIST) return Fail(ERROR_ACCESS_DENIED);
  fd = ::shm_open(sysName.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  off_t existing = WaitForSize(fd, static_cast<off_t>(size));
  if (existing < 0) {
    ::close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }
  // A larger object is accepted as it is: asking for 4096 bytes of an existing 8192 gives a handle
  // whose whole view spans 8192.
  if (static_cast<uint64_t>(existing) < size) {
    ::close(fd);
    return Fail(ERROR_INVALID_PARAMETER);
  }
  HANDLE h = MakeHandle(fd, writable);
  t_lastError = ERROR_ALREADY_EXISTS;
  return h;
}

HANDLE OpenFileMapping(DWORD desiredAccess, BOOL /*inheritHandle*/, LPCSTR name) {
  if (!name) return Fail(ERROR_INVALID_PARAMETER);
  std::string sysName = plat::FileMappingSystemName(name);
  if (sysName.empty()) return Fail(ERROR_INVALID_PARAMETER);
  const bool writable = (desiredAccess & FILE_MAP_WRITE) != 0;
  int fd = ::shm_open(sysName.c_str(), (writable ? O_RDWR : O_RDONLY) | O_CLOEXEC | O_NOFOLLOW, 0600);
  if (fd < 0) return Fail(errno == ENOENT ? ERROR_FILE_NOT_FOUND : ERROR_ACCESS_DENIED);
  if (WaitForSize(fd, 1) <= 0) {
    ::close(fd);
    return Fail(ERROR_ACCESS_DENIED);
  }
  HANDLE h = MakeHandle(fd, writable);
  t_lastError = 0;
  return h;
}

LPVOID MapViewOfFile(HANDLE mapping, DWORD desiredAccess, DWORD offsetHigh, DWORD offsetLow, size_t bytes) {
  auto* m = static_cast<Mapping*>(mapping);
  int fd;
  bool writable;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    if (!Handles().count(m)) return Fail(ERROR_INVALID_HANDLE);
    fd = m->fd;
    writable = m->writable;
  }
  const bool wantWrite = (desiredAccess & FILE_MAP_WRITE) != 0;
  if (wantWrite && !writable) return Fail(ERROR_ACCESS_DENIED);
  const uint64_t offset = (static_cast<uint64_t>(offsetHigh) << 32) | offsetLow;
  const long page = ::sysconf(_SC_PAGESIZE);
  if (page <= 0 || offset % static_cast<uint64_t>(page) != 0) return Fail(ERROR_INVALID_PARAMETER);
  struct stat st;
  if (::fstat(fd, &st) != 0) return Fail(ERROR_ACCESS_DENIED);
  const uint64_t total = static_cast<uint64_t>(st.st_size);
  // Checked first so that total - offset cannot wrap below. With 12288 bytes in all and offset
  // 8192, a count of 0 becomes 4096, and 4097 is refused.
  if (offset >= total) return Fail(ERROR_ACCESS_DENIED);
  if (bytes == 0) bytes = static_cast<size_t>(total - offset);
  if (bytes > total - offset) return Fail(ERROR_ACCESS_DENIED);
  void* area = ::mmap(nullptr, bytes, wantWrite ? PROT_READ | PROT_WRITE : PROT_READ, MAP_SHARED, fd,
                      static_cast<off_t>(offset));
  if (area == MAP_FAILED) return Fail(ERROR_NOT_ENOUGH_MEMORY);
  std::lock_guard<std::mutex> lock(TableLock());
  Views()[area] = bytes;
  t_lastError = 0;
  return area;
}

BOOL UnmapViewOfFile(LPCVOID address) {
  size_t bytes;
  {
    std::lock_guard<std::mutex> lock(TableLock());
    auto it = Views().find(address);
    if (it == Views().end()) {
      t_lastError = ERROR_INVALID_PARAMETER;
      return FALSE;
    }
    bytes = it->second;
    // The entry goes before munmap: once the range is free, another thread's MapViewOfFile may get
    // the same address, and erasing afterwards would drop that new view's entry.
    Views().erase(it);
  }
  ::munmap(const_cast<void*>(address), bytes);
  t_lastError = 0;
  return TRUE;
}
