/*
 * Tests named and unnamed shared memory behind the Windows-style mapping calls. Objects are
 * created, mapped and written through those calls, then looked at from the system's side with
 * shm_open, fstat and /proc to check size, mode, owner and content. Some tests go the other way
 * and plant an object with system calls to see it refused. The last error is read right after the
 * call it belongs to, before another mapping call can change it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>
#include <string>

#include "platform/sys/FileMapping.h"

namespace {

// The process id and test name keep runs side by side from sharing an object. A named object
// outlives its handles, so it is removed before the test as well as after, in case an earlier run
// left one behind.
class FileMappingTest : public ::testing::Test {
 protected:
  void SetUp() override {
    name_ = "PlatSysMapTest-" + std::to_string(::getpid()) + "-" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name();
    plat::RemoveFileMapping(name_);
  }
  void TearDown() override { plat::RemoveFileMapping(name_); }
  std::string name_;
};

TEST_F(FileMappingTest, CreatedZeroFilledPrivateAndSharedBetweenViews) {
  HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10000, name_.c_str());
  ASSERT_NE(h, nullptr);
  EXPECT_EQ(plat::GetLastMappingError(), 0u);
  // Length 0 maps the object from the offset to its end.
  auto* a = static_cast<unsigned char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 0));
  ASSERT_NE(a, nullptr);
  for (int i = 0; i < 10000; ++i) ASSERT_EQ(a[i], 0) << i;

  // The object is private to this user.
  int fd = ::shm_open(plat::FileMappingSystemName(name_).c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat st;
  ASSERT_EQ(::fstat(fd, &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0600u);
  EXPECT_EQ(st.st_uid, ::geteuid());
  // The exact size asked for, not rounded up to whole pages.
  EXPECT_EQ(st.st_size, 10000);
  ::close(fd);

  // A second opener sees what the first wrote, and is told it existed.
  HANDLE h2 = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 10000, name_.c_str());
  ASSERT_NE(h2, nullptr);
  EXPECT_EQ(plat::GetLastMappingError(), static_cast<DWORD>(ERROR_ALREADY_EXISTS));
  auto* b = static_cast<unsigned char*>(MapViewOfFile(h2, FILE_MAP_ALL_ACCESS, 0, 0, 10000));
  ASSERT_NE(b, nullptr);
  // The last byte is used, so both views must reach the full 10000 bytes.
  a[9999] = 0x5A;
  EXPECT_EQ(b[9999], 0x5A);

  EXPECT_TRUE(UnmapViewOfFile(a));
  EXPECT_FALSE(UnmapViewOfFile(a));  // not a view any more
  EXPECT_TRUE(UnmapViewOfFile(b));
  EXPECT_TRUE(plat::CloseFileMapping(h));
  EXPECT_TRUE(plat::CloseFileMapping(h2));
  EXPECT_FALSE(plat::CloseFileMapping(h2));
}

TEST_F(FileMappingTest, StaysAfterTheLastHandleAndOpensByName) {
  HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name_.c_str());
  ASSERT_NE(h, nullptr);
  auto* a = static_cast<char*>(MapViewOfFile(h, FILE_MAP_WRITE, 0, 0, 0));
  ASSERT_NE(a, nullptr);
  std::memcpy(a, "kept", 4);
  // View and handle are both gone before the object is opened again, so the bytes read below can
  // only come from the named object itself.
  UnmapViewOfFile(a);
  plat::CloseFileMapping(h);

  HANDLE o = OpenFileMapping(FILE_MAP_READ, FALSE, name_.c_str());
  ASSERT_NE(o, nullptr);
  auto* r = static_cast<const char*>(MapViewOfFile(o, FILE_MAP_READ, 0, 0, 0));
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(std::string(r, 4), "kept");
  // A read-only handle gives no writable view.
  EXPECT_EQ(MapViewOfFile(o, FILE_MAP_WRITE, 0, 0, 0), nullptr);
  EXPECT_EQ(plat::GetLastMappingError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  UnmapViewOfFile(r);
  plat::CloseFileMapping(o);
}

TEST_F(FileMappingTest, RefusedCases) {
  // Nothing of that name yet.
  EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name_.c_str()), nullptr);
  EXPECT_EQ(plat::GetLastMappingError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));
  // Only page-file mappings, and none of size 0.
  EXPECT_EQ(CreateFileMapping(nullptr, nullptr, PAGE_READWRITE, 0, 4096, name_.c_str()), nullptr);
  EXPECT_EQ(CreateFileMapping(nullptr, nullptr, PAGE_READWRITE, 0, 4096, nullptr), nullptr);
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, nullptr), nullptr);
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 0, name_.c_str()), nullptr);

  HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name_.c_str());
  ASSERT_NE(h, nullptr);
  // An existing object smaller than asked is refused: a view of the asked
  // size would run past its end.
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 8192, name_.c_str()), nullptr);
  EXPECT_EQ(plat::GetLastMappingError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
  // Views beyond the object or at an unaligned offset.
  EXPECT_EQ(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 4097), nullptr);
  // Bytes 100 to 109 lie inside the object, so only the offset's alignment can be the reason for
  // refusal.
  EXPECT_EQ(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 100, 10), nullptr);
  EXPECT_EQ(MapViewOfFile(reinterpret_cast<HANDLE>(0x1234), FILE_MAP_ALL_ACCESS, 0, 0, 0), nullptr);
  EXPECT_EQ(plat::GetLastMappingError(), static_cast<DWORD>(ERROR_INVALID_HANDLE));
  plat::CloseFileMapping(h);
}

// Root could open this object whatever its owner, so the refusal has to come from the mapping
// code's own check and not from the system's permissions.
TEST_F(FileMappingTest, AnotherOwnersObjectIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make an object owned by someone else";
  std::string sysName = plat::FileMappingSystemName(name_);
  int fd = ::shm_open(sysName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  // The mode stays 0600, which leaves the owner as the only thing wrong with the object.
  ASSERT_EQ(::fchown(fd, 65534, 65534), 0);
  ::close(fd);
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name_.c_str()), nullptr);
  EXPECT_EQ(plat::GetLastMappingError(), static_cast<DWORD>(ERROR_ACCESS_DENIED));
  EXPECT_EQ(OpenFileMapping(FILE_MAP_ALL_ACCESS, FALSE, name_.c_str()), nullptr);
}

TEST_F(FileMappingTest, WorldReadableObjectIsRefused) {
  std::string sysName = plat::FileMappingSystemName(name_);
  int fd = ::shm_open(sysName.c_str(), O_RDWR | O_CREAT | O_EXCL, 0600);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(::ftruncate(fd, 4096), 0);
  // Set with fchmod because the umask applies to the mode given to shm_open and could take the
  // extra read bits away: 0644 under a umask of 077 would end up as 0600.
  ASSERT_EQ(::fchmod(fd, 0644), 0);
  ::close(fd);
  EXPECT_EQ(CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 4096, name_.c_str()), nullptr);
}

}  // namespace

// Needs no fixture, as there is no name to clean up: without one, the mapping is reached through
// its descriptor.
TEST(UnnamedFileMapping, AMemoryFileClosedOnExecAndReachableByItsNumber) {
  HANDLE h = CreateFileMapping(INVALID_HANDLE_VALUE, nullptr, PAGE_READWRITE, 0, 300, nullptr);
  ASSERT_NE(h, nullptr);
  const int fd = plat::FileMappingDescriptor(h);
  ASSERT_GE(fd, 0);
  EXPECT_NE(::fcntl(fd, F_GETFD) & FD_CLOEXEC, 0) << "no started program inherits it";
  auto* view = static_cast<char*>(MapViewOfFile(h, FILE_MAP_ALL_ACCESS, 0, 0, 300));
  ASSERT_NE(view, nullptr);
  EXPECT_EQ(view[299], 0) << "zero-filled";
  std::memcpy(view, "desk", 4);
  // Another process of the user opens it by our pid and its number.
  const std::string path = "/proc/" + std::to_string(::getpid()) + "/fd/" + std::to_string(fd);
  // Opening the /proc path gives a separate descriptor on the same memory, so the size and bytes
  // read below do not depend on the view or on the handle's own descriptor.
  const int other = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  ASSERT_GE(other, 0);
  struct stat st;
  ASSERT_EQ(::fstat(other, &st), 0);
  EXPECT_EQ(st.st_size, 300);
  char head[4] = {};
  EXPECT_EQ(::pread(other, head, 4, 0), 4);
  EXPECT_EQ(std::string(head, 4), "desk");
  ::close(other);
  EXPECT_TRUE(UnmapViewOfFile(view));
  EXPECT_TRUE(plat::CloseFileMapping(h));
  // A closed handle and one that was never given out both yield -1, not a descriptor number that
  // might meanwhile belong to something else.
  EXPECT_EQ(plat::FileMappingDescriptor(h), -1);
  EXPECT_EQ(plat::FileMappingDescriptor(reinterpret_cast<HANDLE>(0x1234)), -1);
}
