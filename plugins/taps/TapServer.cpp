// The class-server exports of a tap module (see TapServer.h).
#include "plugins/taps/TapServer.h"

#include <dlfcn.h>

#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "platform/com/ClassRegistry.h"
#include "platform/registry/WinReg.h"

// C linkage keeps the names unmangled, since a class server's entry points are looked up by name.
// Default visibility exports them even when the module is built with hidden symbols.
#define TAP_EXPORT extern "C" __attribute__((visibility("default")))

namespace taps {
namespace {

// The module's own file, found once when the module is loaded: what the
// class keys name as the server. A plain array: it must not depend on the
// order in which the module's initialisers run.
char g_modulePath[PATH_MAX];

// Asks the loader which file holds this very function, which is the module itself and not the
// program that loaded it. On failure the path stays empty, and RegisterClass refuses to run.
__attribute__((constructor)) void OnModuleLoad() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&OnModuleLoad), &info) || !info.dli_fname) return;
  if (!::realpath(info.dli_fname, g_modulePath)) {
    // Without a resolved path the name the loader used is kept. strncpy writes no terminator when
    // it cuts a long name, hence the next line.
    std::strncpy(g_modulePath, info.dli_fname, sizeof g_modulePath - 1);
    g_modulePath[sizeof g_modulePath - 1] = '\0';
  }
}

// The factory of one of the module's classes; one each for the module's life.
class TapFactory final : public IClassFactory {
 public:
  explicit TapFactory(IUnknown* (*create)()) : m_create(create) {}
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
  // The counts are fixed because the factories are static objects and are never deleted; the
  // results only say that references remain. Holding a factory does not raise g_moduleLocks, so a
  // client that needs the module to stay loaded calls LockServer.
  ULONG AddRef() override { return 2; }
  ULONG Release() override { return 1; }
  HRESULT CreateInstance(IUnknown* outer, REFIID riid, void** object) override {
    if (!object) return E_POINTER;
    *object = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    IUnknown* made = m_create();
    if (!made) return E_OUTOFMEMORY;
    const HRESULT hr = made->QueryInterface(riid, object);
    // Drops the creator's reference. After a successful QueryInterface the caller's reference is
    // the one left; after a failed one this destroys the new object.
    made->Release();
    return hr;
  }
  HRESULT LockServer(BOOL lock) override {
    lock ? ++g_moduleLocks : --g_moduleLocks;
    return S_OK;
  }

 private:
  IUnknown* (*m_create)();
};

// Looks up the module's creator at each call and not when g_tapFactory is initialised, so the
// factory does not depend on the order of static initialisers.
IUnknown* CreateTap() { return ThisTapModule().createTap(); }

TapFactory g_tapFactory(&CreateTap);
TapFactory g_pageFactory(&CreateTapPropPage);

// The stored length of a REG_SZ includes the terminator: "Apartment" has 9 characters and is
// written as 10 bytes. A null name sets the key's default value.
LSTATUS SetText(HKEY key, const char* name, const std::string& text) {
  return RegSetValueEx(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.c_str()),
                       static_cast<DWORD>(text.size() + 1));
}

std::string ClassKey(REFCLSID clsid) { return "CLSID\\" + plat::GuidToString(clsid); }

// Removes what RegisterClass wrote; S_OK also when there was nothing.
HRESULT UnregisterClass(REFCLSID clsid) {
  const std::string key = ClassKey(clsid);
  // The subkey goes first, because RegDeleteKey does not remove a key that still has subkeys. The
  // class key is tried even when this fails.
  const LSTATUS server = RegDeleteKey(HKEY_CLASSES_ROOT, (key + "\\InprocServer32").c_str());
  const LSTATUS cls = RegDeleteKey(HKEY_CLASSES_ROOT, key.c_str());
  const bool gone = (server == ERROR_SUCCESS || server == ERROR_FILE_NOT_FOUND) &&
                    (cls == ERROR_SUCCESS || cls == ERROR_FILE_NOT_FOUND);
  return gone ? S_OK : E_FAIL;
}

// The class key anew: its description, and the module as its server.
HRESULT RegisterClass(REFCLSID clsid, const char* description) {
  // Checked before anything is removed, so an unknown module path leaves an earlier registration
  // in place.
  if (!g_modulePath[0]) return E_UNEXPECTED;
  UnregisterClass(clsid);
  HKEY cls = nullptr, server = nullptr;
  if (RegCreateKeyEx(HKEY_CLASSES_ROOT, ClassKey(clsid).c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                     nullptr, &cls, nullptr) != ERROR_SUCCESS)
    return E_FAIL;
  // The chain stops at the first failure, and `server` is still null if its key was not reached.
  // Values already written stay; the caller just gets E_FAIL.
  const bool written = SetText(cls, nullptr, description) == ERROR_SUCCESS &&
                       RegCreateKeyEx(cls, "InprocServer32", 0, nullptr, REG_OPTION_NON_VOLATILE, KEY_ALL_ACCESS,
                                      nullptr, &server, nullptr) == ERROR_SUCCESS &&
                       SetText(server, nullptr, g_modulePath) == ERROR_SUCCESS &&
                       SetText(server, "ThreadingModel", "Apartment") == ERROR_SUCCESS;
  if (server) RegCloseKey(server);
  RegCloseKey(cls);
  return written ? S_OK : E_FAIL;
}

}  // namespace
}  // namespace taps

using taps::ThisTapModule;

TAP_EXPORT HRESULT DllGetClassObject(REFCLSID clsid, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  // The factory's own QueryInterface judges `riid`, so an interface other than IUnknown or
  // IClassFactory ends in E_NOINTERFACE with a null object.
  if (clsid == ThisTapModule().tapClass) return taps::g_tapFactory.QueryInterface(riid, object);
  if (clsid == ThisTapModule().pageClass) return taps::g_pageFactory.QueryInterface(riid, object);
  return CLASS_E_CLASSNOTAVAILABLE;
}

TAP_EXPORT HRESULT DllCanUnloadNow() { return taps::g_moduleLocks == 0 ? S_OK : S_FALSE; }

TAP_EXPORT HRESULT DllRegisterServer() {
  const taps::TapModule& module = ThisTapModule();
  IWMPMediaPluginRegistrar* registrar = nullptr;
  HRESULT hr = CreateMediaPluginRegistrar(&registrar);
  if (FAILED(hr)) return hr;
  hr = registrar->WMPRegisterPlayerPlugin(module.loadString(taps::IDS_PLUGIN_NAME),
                                          module.loadString(taps::IDS_PLUGIN_DESCRIPTION), nullptr, 1,
                                          WMP_PLUGINTYPE_DSP, module.tapClass,
                                          static_cast<UINT>(module.mediaTypes.size()), module.mediaTypes.data());
  // The classes only when the player took the plug-in.
  if (SUCCEEDED(hr)) {
    // The page's class is registered only after the tap's, and the first failure is what the
    // caller gets.
    hr = taps::RegisterClass(module.tapClass, module.tapDescription);
    if (SUCCEEDED(hr)) hr = taps::RegisterClass(module.pageClass, module.pageDescription);
  }
  registrar->Release();
  return hr;
}

TAP_EXPORT HRESULT DllUnregisterServer() {
  const taps::TapModule& module = ThisTapModule();
  IWMPMediaPluginRegistrar* registrar = nullptr;
  const HRESULT hr = CreateMediaPluginRegistrar(&registrar);
  if (FAILED(hr)) return hr;
  // The result is not looked at, so the class keys are removed even when the player's list had no
  // such entry.
  registrar->WMPUnRegisterPlayerPlugin(WMP_PLUGINTYPE_DSP, module.tapClass);
  registrar->Release();
  // Both classes are tried before either result is judged; if both fail, the tap's error is the
  // one returned.
  const HRESULT tap = taps::UnregisterClass(module.tapClass);
  const HRESULT page = taps::UnregisterClass(module.pageClass);
  return FAILED(tap) ? tap : page;
}
