// A module of in-process classes for the class-registry tests: one class,
// "Test Thing", answering ITestThing, registered and unregistered through the
// module's own entry points the way real modules do it.
#include <dlfcn.h>

#include <atomic>
#include <climits>
#include <cstdlib>
#include <string>

#include "platform/com/ClassRegistry.h"
#include "platform/com/tests/TestThing.h"
#include "platform/registry/WinReg.h"

namespace {

constexpr HRESULT E_ACCESSDENIED_TEST = static_cast<HRESULT>(0x80070005u);
std::atomic<long> g_locks{0};  // live objects and server locks

class Thing final : public ITestThing {
 public:
  // Each live object counts as a lock, so DllCanUnloadNow answers S_FALSE while code of this
  // module may still be called through it.
  Thing() { ++g_locks; }
  ~Thing() { --g_locks; }
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_ITestThing) {
      *object = static_cast<ITestThing*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  ULONG AddRef() override { return m_refs.Add(); }
  ULONG Release() override {
    const ULONG n = m_refs.Drop();
    // n is a local, so returning it after the delete touches no freed member.
    if (n == 0) delete this;
    return n;
  }
  HRESULT GetValue(int* value) override {
    if (!value) return E_POINTER;
    *value = 42;
    return S_OK;
  }

 private:
  plat::RefCount m_refs;
};

class Factory final : public IClassFactory {
 public:
  HRESULT QueryInterface(REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    if (riid == IID_IUnknown || riid == IID_IClassFactory) {
      *object = static_cast<IClassFactory*>(this);
      AddRef();
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  // One factory for the module's life.
  ULONG AddRef() override { return 2; }
  // The constant counts match a static object that no Release may delete. They never reach 0, and
  // references to the factory do not hold the module loaded; LockServer does that.
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    Thing* thing = new Thing;
    // The new object starts with one reference and a successful query adds the caller's, making 2;
    // the Release below leaves 1. When the interface is refused, that same Release drops the count
    // to 0 and deletes the object, and the caller gets null.
    const HRESULT hr = thing->QueryInterface(riid, object);
    thing->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    // Locks share the counter with live objects, so every lock needs its own unlock before the
    // module can report itself idle.
    lock ? ++g_locks : --g_locks;
    return S_OK;
  }
};

Factory g_factory;

std::string ModulePath() {
  Dl_info info{};
  // Looking up the address of a function in this module yields the module's own file, not the
  // program that loaded it.
  if (!::dladdr(reinterpret_cast<void*>(&ModulePath), &info) || !info.dli_fname) return {};
  char full[PATH_MAX];
  // The resolved absolute path keeps the registration valid when the current directory changes; if
  // it cannot be resolved, the loader's name for the file is used as it is.
  return ::realpath(info.dli_fname, full) ? std::string(full) : std::string(info.dli_fname);
}

LSTATUS SetText(HKEY key, const char* name, const std::string& text) {
  // The size of a REG_SZ value includes the closing zero byte: "Apartment" is stored as 10 bytes.
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
}

}  // namespace

extern "C" __attribute__((visibility("default"))) HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid,
                                                                            void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (clsid != CLSID_TestThing) return CLASS_E_CLASSNOTAVAILABLE;
  // An interface the factory lacks gives E_NOINTERFACE here, apart from the unknown class refused
  // above.
  return g_factory.QueryInterface(riid, object);
}

extern "C" __attribute__((visibility("default"))) HRESULT DllCanUnloadNow() { return g_locks == 0 ? S_OK : S_FALSE; }

extern "C" __attribute__((visibility("default"))) HRESULT DllRegisterServer() {
  // Lets a test see a registration that fails.
  if (std::getenv("TEST_SERVER_REFUSE")) return E_ACCESSDENIED_TEST;
  const std::string key = "CLSID\\" + plat::GuidToString(CLSID_TestThing);
  HKEY clsKey = nullptr, serverKey = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, key.c_str(), 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &clsKey, nullptr) !=
      ERROR_SUCCESS)
    return E_FAIL;
  SetText(clsKey, nullptr, "Test Thing Class");
  // The chain stops at the first failure, so nothing is written through serverKey unless its key
  // was opened. It stays null otherwise, which is why closing it is conditional.
  const bool made = RegCreateKeyEx(clsKey, "InprocServer32", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &serverKey,
                                   nullptr) == ERROR_SUCCESS &&
                    SetText(serverKey, nullptr, ModulePath()) == ERROR_SUCCESS &&
                    SetText(serverKey, "ThreadingModel", "Apartment") == ERROR_SUCCESS;
  if (serverKey) RegCloseKey(serverKey);
  RegCloseKey(clsKey);
  return made ? S_OK : E_FAIL;
}

extern "C" __attribute__((visibility("default"))) HRESULT DllUnregisterServer() {
  const std::string key = "CLSID\\" + plat::GuidToString(CLSID_TestThing);
  // The subkey goes first because on Windows RegDeleteKey refuses a key that still has subkeys.
  // Its result is ignored: a missing subkey must not stop the removal of the class key.
  RegDeleteKey(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str());
  // Unregistering twice gives S_FALSE the second time, which still passes SUCCEEDED.
  return RegDeleteKey(HKEY_CLASSES_ROOT, key.c_str()) == ERROR_SUCCESS ? S_OK : S_FALSE;
}
