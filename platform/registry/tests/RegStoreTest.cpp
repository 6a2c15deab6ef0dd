/*
 * Runs the registry calls against a throwaway store on disk, so each test starts with no hives and
 * checks what the files really keep. The fixture points the store at a new temporary folder, and
 * its helpers wrap creating, writing and reading with the expected status. Tests open handles
 * through these helpers or directly, and close them before the folder goes. One test also forks,
 * so its locking is checked between processes as well as between threads.
 */
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "platform/registry/WinReg.h"

namespace fs = std::filesystem;

namespace {

class RegStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp replaces the X characters in place, so it needs a writable string; the chosen name
    // is read back from the same buffer.
    std::string tmpl = (fs::temp_directory_path() / "regstore-XXXXXX").string();
    ASSERT_NE(::mkdtemp(tmpl.data()), nullptr);
    dir_ = tmpl;
    // The store sits one level down, which leaves room beside it for a copy. The subfolder is not
    // made here, so the first create in a test has to make it.
    plat::SetRegistryRoot(dir_ + "/reg");
  }
  void TearDown() override {
    // Restore the default root before deleting, so no later call in this process is aimed at a
    // folder that is gone.
    plat::SetRegistryRoot("");
    // With an error code, remove_all reports failure without throwing out of the teardown.
    std::error_code ec;
    fs::remove_all(dir_, ec);
  }

  // A failed create is recorded but does not stop the test, and the null handle is returned. The
  // caller closes the handle.
  static HKEY Create(HKEY root, const char* path, REGSAM sam = KEY_ALL_ACCESS) {
    HKEY k = nullptr;
    EXPECT_EQ(RegCreateKeyEx(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE, sam, nullptr, &k, nullptr),
              ERROR_SUCCESS);
    return k;
  }
  // The size counts the terminating NUL, so "50" is stored as 3 bytes. The read checks below rely
  // on that extra byte.
  static void SetString(HKEY k, const char* name, const std::string& text, DWORD type = REG_SZ) {
    EXPECT_EQ(RegSetValueEx(k, name, 0, type, reinterpret_cast<const BYTE*>(text.c_str()),
                            static_cast<DWORD>(text.size() + 1)),
              ERROR_SUCCESS);
  }
  // Returns the status for the caller to judge and leaves `out` alone on failure. cb goes in as
  // the buffer size, 256, and comes back as the stored size, so `out` includes any stored NUL.
  // `type` may be null.
  static LSTATUS Read(HKEY k, const char* name, DWORD* type, std::string* out) {
    BYTE buf[256] = {};
    DWORD cb = sizeof buf;
    const LSTATUS rc = RegQueryValueEx(k, name, nullptr, type, buf, &cb);
    if (rc == ERROR_SUCCESS) out->assign(reinterpret_cast<char*>(buf), cb);
    return rc;
  }

  std::string dir_;
};

TEST_F(RegStoreTest, ValuesOfEachTypeSurviveInTheHiveFiles) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, "Software\\Talvo");
  SetString(k, "Volume", "50");
  SetString(k, "Path", "%HOME%\\x", REG_EXPAND_SZ);
  const DWORD v = 0x12345678;
  ASSERT_EQ(RegSetValueEx(k, "Scale", 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), 4), ERROR_SUCCESS);
  SetString(k, "", "default");
  ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  HKEY u = Create(HKEY_CURRENT_USER, "Software\\QOMR\\Xolvane");
  SetString(u, "PATH", "\xC4\xE3\xBA\xC3");  // GBK text
  RegCloseKey(u);

  // A copy of the store elsewhere holds the same values: they live in the files.
  fs::copy(dir_ + "/reg", dir_ + "/copy", fs::copy_options::recursive);
  plat::SetRegistryRoot(dir_ + "/copy");
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\talvo", 0, KEY_READ, &k), ERROR_SUCCESS);
  // Names are looked up in another case than they were written in. The explicit lengths keep the
  // NUL inside the expected strings, and the DWORD 0x12345678 is expected as its little-endian
  // bytes 78 56 34 12.
  struct Case {
    const char* name;
    DWORD type;
    std::string data;
  } cases[] = {
      {"volume", REG_SZ, std::string("50", 3)},
      {"PATH", REG_EXPAND_SZ, std::string("%HOME%\\x", 9)},
      {"scale", REG_DWORD, std::string("\x78\x56\x34\x12", 4)},
      {"", REG_SZ, std::string("default", 8)},
  };
  for (const auto& c : cases) {
    DWORD type = 0;
    std::string data;
    ASSERT_EQ(Read(k, c.name, &type, &data), ERROR_SUCCESS) << c.name;
    EXPECT_EQ(type, c.type) << c.name;
    EXPECT_EQ(data, c.data) << c.name;
  }
  RegCloseKey(k);
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "SOFTWARE\\qomr\\XOLVANE", 0, KEY_READ, &u), ERROR_SUCCESS);
  std::string text;
  ASSERT_EQ(Read(u, "path", nullptr, &text), ERROR_SUCCESS);
  // Four GBK bytes plus the stored NUL make 5.
  EXPECT_EQ(text, std::string("\xC4\xE3\xBA\xC3", 5));
  RegCloseKey(u);
  // Hives are separate.
  EXPECT_EQ(RegOpenKeyEx(HKEY_CLASSES_ROOT, "Software\\Talvo", 0, KEY_READ, &k), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegStoreTest, UnknownRootsAndStaleHandlesAreRefused) {
  HKEY k = nullptr;
  // Known roots without a hive, an invented handle and null must all be refused the same way, and
  // k must still be null after the failures.
  for (HKEY root : {HKEY_USERS, HKEY_CURRENT_CONFIG, HKEY_DYN_DATA, HKEY_PERFORMANCE_DATA,
                    reinterpret_cast<HKEY>(0x1234), static_cast<HKEY>(nullptr)}) {
    EXPECT_EQ(RegCreateKeyEx(root, "x", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
              ERROR_INVALID_HANDLE);
    EXPECT_EQ(RegOpenKeyEx(root, "x", 0, KEY_READ, &k), ERROR_INVALID_HANDLE);
    EXPECT_EQ(k, nullptr);
  }
  k = Create(HKEY_CURRENT_USER, "a");
  ASSERT_EQ(RegCloseKey(k), ERROR_SUCCESS);
  // The first close ends the handle, so a second close and a read through it both fail as invalid.
  EXPECT_EQ(RegCloseKey(k), ERROR_INVALID_HANDLE);
  std::string out;
  EXPECT_EQ(Read(k, "v", nullptr, &out), ERROR_INVALID_HANDLE);
}

TEST_F(RegStoreTest, DoubleByteNamesKeepTheirTrailBytes) {
  // 0x81 0x5C is one character: its 0x5C is not a separator; 0x81 0x41 and
  // 0x81 0x61 are two different characters, not two cases of one.
  HKEY k = Create(HKEY_LOCAL_MACHINE, "Root\\a\x81\x5C" "b");
  RegCloseKey(k);
  HKEY probe = nullptr;
  // If 0x5C had split the name, "Root\\a" followed by the lead byte would be a different path from
  // the one created; a bare "a" must not exist either way.
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Root\\a", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
  HKEY root = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "ROOT", 0, KEY_READ, &root), ERROR_SUCCESS);
  // The literal is split because B is a hex digit and would otherwise join the escape before it.
  // The single-byte letters match in either case while the double-byte pair matches exactly.
  ASSERT_EQ(RegOpenKeyEx(root, "A\x81\x5C" "B", 0, KEY_READ, &probe), ERROR_SUCCESS);
  RegCloseKey(probe);
  RegCloseKey(root);

  k = Create(HKEY_LOCAL_MACHINE, "Root\\\x81\x41");
  RegCloseKey(k);
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Root\\\x81\x61", 0, KEY_READ, &probe), ERROR_FILE_NOT_FOUND);
}

TEST_F(RegStoreTest, QuerySizesAndRights) {
  HKEY k = Create(HKEY_LOCAL_MACHINE, "s");
  SetString(k, "v", "hello");
  DWORD cb = 0, type = 0;
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, &type, nullptr, &cb), ERROR_SUCCESS);
  // "hello" is 5 characters plus the NUL. The same 6 must come back below when the 3-byte buffer
  // is too small, so a caller can allocate and retry.
  EXPECT_EQ(cb, 6u);
  EXPECT_EQ(type, REG_SZ);
  BYTE small[3];
  cb = sizeof small;
  EXPECT_EQ(RegQueryValueEx(k, "v", nullptr, nullptr, small, &cb), ERROR_MORE_DATA);
  EXPECT_EQ(cb, 6u);
  EXPECT_EQ(RegQueryValueEx(k, "missing", nullptr, nullptr, nullptr, &cb), ERROR_FILE_NOT_FOUND);
  RegCloseKey(k);

  // KEY_READ is 0x20019, which lacks the 0x2 bit of KEY_SET_VALUE, so the write through this
  // handle must be refused.
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "s", 0, KEY_READ, &k), ERROR_SUCCESS);
  const BYTE one[] = "1";
  EXPECT_EQ(RegSetValueEx(k, "v", 0, REG_SZ, one, 2), ERROR_ACCESS_DENIED);
  RegCloseKey(k);
}

TEST_F(RegStoreTest, DeletingKeysAndValues) {
  RegCloseKey(Create(HKEY_CLASSES_ROOT, "qourl\\Shell\\Open\\Command"));
  RegCloseKey(Create(HKEY_CLASSES_ROOT, "qourl!"));  // sorts between "qourl" and its subkeys
  // '!' (0x21) sorts before the separator (0x5C), so "qourl!" can stand between the key and its
  // subkeys. Looking only at the next name in order would miss the subkeys and allow the delete.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "qourl"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "nothing"), ERROR_FILE_NOT_FOUND);
  // An empty subkey names the root itself.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, ""), ERROR_ACCESS_DENIED);

  HKEY cmd = Create(HKEY_CLASSES_ROOT, "QOURL\\shell\\open\\command");
  SetString(cmd, "", "x");
  EXPECT_EQ(RegDeleteValue(cmd, ""), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteValue(cmd, ""), ERROR_FILE_NOT_FOUND);
  // The key is removed by path while cmd is still open on it. The handle must then report the
  // deletion, and a write must not bring the key back.
  EXPECT_EQ(RegDeleteKey(HKEY_CLASSES_ROOT, "qourl\\shell\\open\\command"), ERROR_SUCCESS);
  std::string out;
  EXPECT_EQ(Read(cmd, "", nullptr, &out), ERROR_KEY_DELETED);
  const BYTE one[] = "1";
  EXPECT_EQ(RegSetValueEx(cmd, "", 0, REG_SZ, one, 2), ERROR_KEY_DELETED);
  RegCloseKey(cmd);
}

TEST_F(RegStoreTest, CorruptHiveIsReportedAndLeftAlone) {
  fs::create_directories(dir_ + "/reg");
  const std::string file = dir_ + "/reg/HKLM.reg";
  // The temporary stream is closed at the end of the statement, so the text is on disk before the
  // registry reads it.
  std::ofstream(file) << "not a hive\n";
  HKEY k = nullptr;
  EXPECT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "a", 0, KEY_READ, &k), ERROR_BADDB);
  // Create is the risky call here, since it would normally write the hive back; the file is
  // compared afterwards to show it did not.
  EXPECT_EQ(RegCreateKeyEx(HKEY_LOCAL_MACHINE, "a", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &k, nullptr),
            ERROR_BADDB);
  std::stringstream ss;
  ss << std::ifstream(file).rdbuf();
  EXPECT_EQ(ss.str(), "not a hive\n");
}

TEST_F(RegStoreTest, ConcurrentWritersFromTwoProcessesLoseNothing) {
  // Created before the fork, so all the writers open the same existing key.
  RegCloseKey(Create(HKEY_CURRENT_USER, "shared"));
  auto writeMany = [](const char* prefix) {
    HKEY k = nullptr;
    if (RegOpenKeyEx(HKEY_CURRENT_USER, "shared", 0, KEY_ALL_ACCESS, &k) != ERROR_SUCCESS) return false;
    for (int i = 0; i < 40; ++i) {
      const std::string name = prefix + std::to_string(i);
      if (RegSetValueEx(k, name.c_str(), 0, REG_SZ, reinterpret_cast<const BYTE*>("v"), 2) != ERROR_SUCCESS) {
        return false;
      }
    }
    RegCloseKey(k);
    return true;
  };
  // Fork before the second thread starts, so the child cannot inherit a lock held by a thread it
  // does not have.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // _exit keeps the child out of TearDown, which would delete the folder the parent is still
  // using. The exit code carries its result.
  if (child == 0) _exit(writeMany("child") ? 0 : 1);
  std::thread other([&] { EXPECT_TRUE(writeMany("thread")); });
  EXPECT_TRUE(writeMany("parent"));
  other.join();
  int status = 0;
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  HKEY k = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_CURRENT_USER, "shared", 0, KEY_READ, &k), ERROR_SUCCESS);
  // Three writers with 40 names each leave 120 values. A writer that saved a hive read before
  // another's change would drop some of them.
  for (const char* prefix : {"child", "thread", "parent"}) {
    for (int i = 0; i < 40; ++i) {
      std::string out;
      EXPECT_EQ(Read(k, (prefix + std::to_string(i)).c_str(), nullptr, &out), ERROR_SUCCESS) << prefix << i;
    }
  }
  RegCloseKey(k);
}

TEST_F(RegStoreTest, EnumeratesDirectChildrenByName) {
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\DSP\\{B}"));
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\DSP\\{a}\\Deeper"));
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\DSP!"));  // a sibling that sorts among the children
  RegCloseKey(Create(HKEY_LOCAL_MACHINE, "Software\\DSP\\c"));
  HKEY dsp = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "software\\dsp", 0, KEY_READ, &dsp), ERROR_SUCCESS);
  std::vector<std::string> names;
  for (DWORD i = 0;; ++i) {
    char name[64];
    // Reset on each turn, because the call replaces the buffer size with the name's length.
    DWORD size = sizeof name;
    const LSTATUS rc = RegEnumKeyEx(dsp, i, name, &size, nullptr, nullptr, nullptr, nullptr);
    if (rc == ERROR_NO_MORE_ITEMS) break;
    ASSERT_EQ(rc, ERROR_SUCCESS);
    EXPECT_EQ(size, std::strlen(name));
    names.push_back(name);
  }
  // 'c' (0x63) sorts before '{' (0x7B), and {a} comes before {B} only because case is ignored.
  // "{a}" exists as the parent of "Deeper", which is not a direct child and is not listed.
  EXPECT_EQ(names, (std::vector<std::string>{"c", "{a}", "{B}"}));
  char tiny[3];
  DWORD size = sizeof tiny;
  EXPECT_EQ(RegEnumKeyEx(dsp, 1, tiny, &size, nullptr, nullptr, nullptr, nullptr), ERROR_MORE_DATA);
  // "{a}" has 3 characters, so with its NUL it needs 4 bytes. On ERROR_MORE_DATA the size counts
  // the terminator, unlike on success.
  EXPECT_EQ(size, 4u);
  RegCloseKey(dsp);
  // Without the right to list, nothing is listed.
  HKEY valuesOnly = nullptr;
  ASSERT_EQ(RegOpenKeyEx(HKEY_LOCAL_MACHINE, "Software\\DSP", 0, KEY_QUERY_VALUE, &valuesOnly), ERROR_SUCCESS);
  size = sizeof tiny;
  EXPECT_EQ(RegEnumKeyEx(valuesOnly, 0, tiny, &size, nullptr, nullptr, nullptr, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(valuesOnly);
  size = sizeof tiny;
  // Nothing was created under this root in this test, so even index 0 is past the end.
  EXPECT_EQ(RegEnumKeyEx(HKEY_CURRENT_USER, 0, tiny, &size, nullptr, nullptr, nullptr, nullptr), ERROR_NO_MORE_ITEMS);
}

}  // namespace
