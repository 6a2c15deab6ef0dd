// Picembed's self-registration: DllRegisterServer names this library's file
// (where it was loaded from) as the in-process server of the picture object's
// class, as a registered object's server is found by its class id.
#include <dlfcn.h>

#include <cstring>
#include <string>

#include "platform/registry/WinReg.h"

namespace {

constexpr const char* kServerKey = "CLSID\\{06ADA938-0FB0-4BC0-B19B-0A38AB17F182}\\InprocServer32";
constexpr long kSelfRegError = static_cast<long>(0x80040201u);  // SELFREG_E_CLASS

void Anchor() {}

}  // namespace

extern "C" __attribute__((visibility("default"))) long DllRegisterServer() {
  Dl_info info{};
  if (!::dladdr(reinterpret_cast<void*>(&Anchor), &info) || !info.dli_fname || !*info.dli_fname)
    return kSelfRegError;
  const std::string self = info.dli_fname;
  HKEY key = nullptr;
  if (::RegCreateKeyExA(HKEY_CLASSES_ROOT, kServerKey, 0, nullptr, 0, KEY_WRITE, nullptr, &key, nullptr) !=
      ERROR_SUCCESS)
    return kSelfRegError;
  const LSTATUS rc = ::RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(self.c_str()),
                                      static_cast<DWORD>(self.size() + 1));
  ::RegCloseKey(key);
  return rc == ERROR_SUCCESS ? 0 : kSelfRegError;
}
