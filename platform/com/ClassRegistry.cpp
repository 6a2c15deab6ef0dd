/*
 * Turns a class id into a live object: the registry gives the module path, the module is loaded or
 * taken from a shared table, its exported entry point gives a factory, and the factory makes the
 * object. Each stage has its own error code, and a later stage runs only if the earlier one
 * succeeded. The GUID parser stands apart from this path.
 */
#include "platform/com/ClassRegistry.h"

#include <dlfcn.h>

#include <cctype>
#include <cstdlib>
#include <map>
#include <mutex>

#include "platform/registry/WinReg.h"

namespace plat {
namespace {

std::mutex g_modulesMutex;
// Module path -> its dlopen handle; never closed (objects may still live).
std::map<std::string, void*> g_modules;

// The lock is held across dlopen, so two threads cannot both load and record a path. A module's
// static constructors run under it and must not request classes from here, since the mutex is not
// recursive. Failures are not recorded, so a later call tries again.
void* LoadModule(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_modulesMutex);
  auto it = g_modules.find(path);
  if (it != g_modules.end()) return it->second;
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (handle) g_modules.emplace(path, handle);
  return handle;
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

std::string InprocServerKey(REFCLSID clsid) { return "CLSID\\" + GuidToString(clsid) + "\\InprocServer32"; }

std::string RegisteredModule(REFCLSID clsid) {
  HKEY key = nullptr;
  if (RegOpenKeyEx(HKEY_CLASSES_ROOT, InprocServerKey(clsid).c_str(), 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
  char path[4096];
  DWORD type = 0;
  // One byte is held back so that the NUL written at path[size] stays inside the buffer even when
  // the value fills it.
  DWORD size = sizeof path - 1;
  std::string module;
  if (RegQueryValueEx(key, nullptr, nullptr, &type, reinterpret_cast<BYTE*>(path), &size) == ERROR_SUCCESS &&
      (type == REG_SZ || type == REG_EXPAND_SZ)) {
    path[size] = '\0';
    module = path;  // stops at a terminating NUL when one was stored
  }
  RegCloseKey(key);
  return module;
}

bool GuidFromString(const std::string& text, GUID& guid) {
  // {XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}
  if (text.size() != 38 || text[0] != '{' || text[37] != '}' || text[9] != '-' || text[14] != '-' ||
      text[19] != '-' || text[24] != '-')
    return false;
  uint8_t bytes[16];
  int n = 0;
  // Takes two digits at a time. Groups have even lengths, so a pair never spans a proper dash; a
  // dash elsewhere breaks a pair or leaves fewer than 16 bytes.
  for (size_t i = 1; i < 37; ++i) {
    if (text[i] == '-') continue;
    const int hi = HexDigit(text[i]), lo = HexDigit(text[i + 1]);
    if (hi < 0 || lo < 0 || n >= 16) return false;
    bytes[n++] = static_cast<uint8_t>(hi << 4 | lo);
    ++i;
  }
  if (n != 16) return false;
  // Bytes are joined in text order, highest first, so "00000001" gives 1 whatever the machine's
  // byte order.
  guid.Data1 = static_cast<uint32_t>(bytes[0]) << 24 | bytes[1] << 16 | bytes[2] << 8 | bytes[3];
  guid.Data2 = static_cast<uint16_t>(bytes[4] << 8 | bytes[5]);
  guid.Data3 = static_cast<uint16_t>(bytes[6] << 8 | bytes[7]);
  for (int i = 0; i < 8; ++i) guid.Data4[i] = bytes[8 + i];
  return true;
}

}  // namespace plat

HRESULT CoGetClassObject(REFCLSID clsid, DWORD context, void*, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  if (!(context & CLSCTX_INPROC_SERVER)) return REGDB_E_CLASSNOTREG;
  const std::string module = plat::RegisteredModule(clsid);
  if (module.empty()) return REGDB_E_CLASSNOTREG;
  void* handle = plat::LoadModule(module);
  if (!handle) return HRESULT_MOD_NOT_FOUND;
  auto getClassObject = reinterpret_cast<DllGetClassObjectFn>(::dlsym(handle, "DllGetClassObject"));
  if (!getClassObject) return CO_E_ERRORINDLL;
  return getClassObject(clsid, riid, object);
}

HRESULT CoCreateInstance(REFCLSID clsid, IUnknown* outer, DWORD context, REFIID riid, void** object) {
  if (!object) return E_POINTER;
  *object = nullptr;
  IClassFactory* factory = nullptr;
  const HRESULT hr = CoGetClassObject(clsid, context, nullptr, IID_IClassFactory, reinterpret_cast<void**>(&factory));
  if (FAILED(hr)) return hr;
  if (!factory) return E_UNEXPECTED;
  const HRESULT made = factory->CreateInstance(outer, riid, object);
  // The factory is needed only for this one call, so its reference is dropped whether or not an
  // object was made.
  factory->Release();
  return made;
}
