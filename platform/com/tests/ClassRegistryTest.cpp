// Objects by class id through the registry: regsvr32 run as a real process
// registers and unregisters the test module, CoCreateInstance finds the
// module by its InprocServer32 key and makes a working object, and every
// way of not finding one gives its own code.
#include "platform/com/ClassRegistry.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <QProcess>
#include <QStringList>
#include <cstdlib>
#include <filesystem>
#include <string>

#include "platform/com/tests/TestThing.h"
#include "platform/registry/WinReg.h"

namespace {

// A registry of its own for each test, also seen by the programs it starts.
class RegistryScope {
 public:
  RegistryScope() {
    char pattern[] = "/tmp/comreg-XXXXXX";
    const char* made = ::mkdtemp(pattern);
    m_dir = made ? made : "";
    ::setenv("TALVO_REGISTRY_ROOT", m_dir.c_str(), 1);
    // Child processes inherit the variable; this call moves the registry of the running test
    // program as well.
    plat::SetRegistryRoot(m_dir);
  }
  ~RegistryScope() {
    plat::SetRegistryRoot("");
    ::unsetenv("TALVO_REGISTRY_ROOT");
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
  }

 private:
  std::string m_dir;
};

// Gives -1 when the program does not start in 10 seconds, does not end in 30 or crashes, so such a
// run matches none of the expected exit codes.
int Regsvr32(const QStringList& args) {
  QProcess process;
  process.start(REGSVR32, args);
  if (!process.waitForStarted(10000) || !process.waitForFinished(30000)) return -1;
  return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
}

// Reads one text value; a null name means the key's default value. The two markers tell a key that
// cannot be opened from a value that cannot be read when a comparison fails.
std::string Text(HKEY root, const std::string& key, const char* name) {
  HKEY k = nullptr;
  if (RegOpenKeyEx(root, key.c_str(), 0, KEY_READ, &k) != ERROR_SUCCESS) return "<no key>";
  char buf[1024];
  // One byte is held back for the terminator: a successful query sets size to at most 1023, so
  // buf[size] stays inside the array. A longer value fails the query and reads as "<no value>".
  DWORD size = sizeof buf - 1;
  DWORD type = 0;
  std::string value = "<no value>";
  if (RegQueryValueEx(k, name, nullptr, &type, reinterpret_cast<BYTE*>(buf), &size) == ERROR_SUCCESS) {
    buf[size] = '\0';
    value = buf;
  }
  RegCloseKey(k);
  return value;
}

// ASSERT_EQ needs a void function and returns from this helper only, so the calling test runs on
// after a failure here.
void Register(const CLSID& clsid, const std::string& module) {
  HKEY k = nullptr;
  ASSERT_EQ(RegCreateKeyEx(HKEY_CLASSES_ROOT, plat::InprocServerKey(clsid).c_str(), 0, nullptr, 0, KEY_ALL_ACCESS,
                           nullptr, &k, nullptr),
            ERROR_SUCCESS);
  // The null name sets the key's default value, and the + 1 stores the terminating zero that
  // REG_SZ data should carry.
  RegSetValueEx(k, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(module.c_str()),
                static_cast<DWORD>(module.size() + 1));
  RegCloseKey(k);
}

TEST(ClassRegistry, Regsvr32RegistersAndCoCreateInstanceMakesTheObject) {
  RegistryScope registry;
  // Starts non-null so that the check below proves the failed call cleared it.
  void* object = reinterpret_cast<void*>(1);
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, &object),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(object, nullptr);

  ASSERT_EQ(Regsvr32({"/s", TEST_SERVER}), 0);
  const std::string key = "CLSID\\" + plat::GuidToString(CLSID_TestThing);
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key, nullptr), "Test Thing Class");
  // Expected as the resolved path: symbolic links and relative parts of TEST_SERVER are worked out
  // before comparing.
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + "\\InprocServer32", nullptr),
            std::filesystem::canonical(TEST_SERVER).string());
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key + "\\InprocServer32", "ThreadingModel"), "Apartment");

  ITestThing* thing = nullptr;
  ASSERT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_ALL, IID_ITestThing, reinterpret_cast<void**>(&thing)),
            S_OK);
  ASSERT_NE(thing, nullptr);
  int value = 0;
  EXPECT_EQ(thing->GetValue(&value), S_OK);
  EXPECT_EQ(value, 42);

  // The module is the one loaded for the object, and reports it alive.
  void* module = ::dlopen(TEST_SERVER, RTLD_NOW | RTLD_NOLOAD);
  // RTLD_NOLOAD gives a handle only if the module is already loaded, so null would mean the object
  // came from elsewhere. It also adds a reference, given back by dlclose at the end.
  ASSERT_NE(module, nullptr);
  auto canUnload = reinterpret_cast<DllCanUnloadNowFn>(::dlsym(module, "DllCanUnloadNow"));
  ASSERT_NE(canUnload, nullptr);
  EXPECT_EQ(canUnload(), S_FALSE);
  thing->Release();
  EXPECT_EQ(canUnload(), S_OK);

  // What the class does not answer, and what only the class can refuse.
  IUnknown* other = nullptr;
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_IClassFactory,
                             reinterpret_cast<void**>(&other)),
            E_NOINTERFACE);
  // The outer object is just a non-null pointer to an int, so the class has to refuse before
  // calling through it.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, reinterpret_cast<IUnknown*>(&value), CLSCTX_INPROC_SERVER,
                             IID_ITestThing, reinterpret_cast<void**>(&other)),
            CLASS_E_NOAGGREGATION);
  // Out of process there is nothing.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_LOCAL_SERVER, IID_ITestThing,
                             reinterpret_cast<void**>(&other)),
            REGDB_E_CLASSNOTREG);
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing, nullptr), E_POINTER);

  ASSERT_EQ(Regsvr32({"/u", "/s", TEST_SERVER}), 0);
  EXPECT_EQ(Text(HKEY_CLASSES_ROOT, key, nullptr), "<no key>");
  // The module is still loaded through the handle above, so this failure comes from the removed
  // key and not from unloading.
  EXPECT_EQ(CoCreateInstance(CLSID_TestThing, nullptr, CLSCTX_INPROC_SERVER, IID_ITestThing,
                             reinterpret_cast<void**>(&other)),
            REGDB_E_CLASSNOTREG);
  dlclose(module);
}

TEST(ClassRegistry, EachWayOfNotFindingTheClassHasItsCode) {
  RegistryScope registry;
  // {11111111-2222-3333-4444-555555555555}
  const CLSID unknown = {0x11111111, 0x2222, 0x3333, {0x44, 0x44, 0x55, 0x55, 0x55, 0x55, 0x55, 0x55}};
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&RegCloseKey), &info), 0);  // a library without the entry point
  const struct {
    const char* name;
    std::string module;
    HRESULT expected;
  } cases[] = {
      {"module missing", "/nonexistent/libNothing.so", HRESULT_MOD_NOT_FOUND},
      {"no DllGetClassObject", info.dli_fname, CO_E_ERRORINDLL},
      {"module does not serve the class", TEST_SERVER, CLASS_E_CLASSNOTAVAILABLE},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.name);
    // Each round writes over the same key's default value, so the last module path is replaced and
    // no clean-up is needed in between.
    Register(unknown, k.module);
    IUnknown* object = nullptr;
    EXPECT_EQ(CoCreateInstance(unknown, nullptr, CLSCTX_INPROC_SERVER, IID_IUnknown, reinterpret_cast<void**>(&object)),
              k.expected);
    EXPECT_EQ(object, nullptr);
  }
}

TEST(ClassRegistry, Regsvr32ExitCodes) {
  RegistryScope registry;
  Dl_info info{};
  ASSERT_NE(::dladdr(reinterpret_cast<void*>(&RegCloseKey), &info), 0);
  // Order counts in this table, as the rows share one registry: the first /u finds nothing, the
  // plain /s registers, and -S -U then removes it. The rows with code 1 have no module, an unknown
  // switch or two modules.
  const struct {
    QStringList args;
    int code;
  } cases[] = {
      {{}, 1},
      {{"/s"}, 1},
      {{"/s", "/x", TEST_SERVER}, 1},
      {{"/s", TEST_SERVER, TEST_SERVER}, 1},
      {{"/s", "/nonexistent/libNothing.so"}, 3},
      {{"/s", info.dli_fname}, 4},
      // Nothing registered yet: there is nothing to remove, which is no failure.
      {{"/s", "/u", TEST_SERVER}, 0},
      {{"/s", TEST_SERVER}, 0},
      {{"-S", "-U", TEST_SERVER}, 0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.args.join(' ').toStdString());
    EXPECT_EQ(Regsvr32(k.args), k.code);
  }
  // The module refuses: its failure is the program's.
  ::setenv("TEST_SERVER_REFUSE", "1", 1);
  EXPECT_EQ(Regsvr32({"/s", TEST_SERVER}), 5);
  ::unsetenv("TEST_SERVER_REFUSE");
}

TEST(ClassRegistry, GuidTextRoundTrips) {
  GUID g{};
  ASSERT_TRUE(plat::GuidFromString("{0055FC8B-70D9-4D64-AB7F-8CAAD4E71C86}", g));
  EXPECT_EQ(plat::GuidToString(g), "{0055FC8B-70D9-4D64-AB7F-8CAAD4E71C86}");
  EXPECT_EQ(g.Data1, 0x0055FC8Bu);
  EXPECT_EQ(g.Data4[7], 0x86);
  ASSERT_TRUE(plat::GuidFromString("{0055fc8b-70d9-4d64-ab7f-8caad4e71c86}", g));
  // Lower case is read, but text is written in upper case.
  EXPECT_EQ(plat::GuidToString(g), "{0055FC8B-70D9-4D64-AB7F-8CAAD4E71C86}");
  // Refused: empty text, no braces, a digit short, a letter that is not hexadecimal, and a moved
  // hyphen that keeps the length at 38.
  for (const char* bad : {"", "0055FC8B-70D9-4D64-AB7F-8CAAD4E71C86", "{0055FC8B-70D9-4D64-AB7F-8CAAD4E71C8}",
                          "{0055FC8B-70D9-4D64-AB7F-8CAAD4E71C8G}", "{0055FC8B70D9-4D64-AB7F-8CAAD4E71C86-}"}) {
    SCOPED_TRACE(bad);
    EXPECT_FALSE(plat::GuidFromString(bad, g));
  }
}

}  // namespace
