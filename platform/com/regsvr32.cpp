// regsvr32: registers (or with /u unregisters) the in-process classes of a
// module by calling its DllRegisterServer (DllUnregisterServer). /s keeps it
// quiet; otherwise the outcome is printed, there being no desktop to show a
// box on. Exit codes: 0 done, 1 bad arguments, 3 the module cannot be loaded,
// 4 it has no such entry point, 5 the entry point failed.
//
//   regsvr32 [/s] [/u] MODULE
#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "platform/com/ClassRegistry.h"

namespace {

enum Exit { kDone = 0, kBadArguments = 1, kLoadFailed = 3, kNoEntryPoint = 4, kCallFailed = 5 };

bool Option(const char* arg, char letter) {
  return (arg[0] == '/' || arg[0] == '-') && (arg[1] == letter || arg[1] == (letter - 'a' + 'A')) && arg[2] == '\0';
}

}  // namespace

int main(int argc, char** argv) {
  bool silent = false;
  bool unregister = false;
  std::string module;
  for (int i = 1; i < argc; ++i) {
    if (Option(argv[i], 's')) {
      silent = true;
    } else if (Option(argv[i], 'u')) {
      unregister = true;
    } else if (module.empty() && !((argv[i][0] == '/' || argv[i][0] == '-') && std::strlen(argv[i]) == 2)) {
      // Switches are two characters; an absolute path starts with '/' too.
      module = argv[i];
    } else {
      module.clear();
      break;
    }
  }
  if (module.empty()) {
    if (!silent) std::fprintf(stderr, "usage: regsvr32 [/s] [/u] MODULE\n");
    return kBadArguments;
  }
  // A bare name is a file of the current folder, as the caller sees it.
  if (module.find('/') == std::string::npos && ::access(module.c_str(), F_OK) == 0) module = "./" + module;
  void* handle = ::dlopen(module.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    if (!silent) std::fprintf(stderr, "regsvr32: cannot load %s: %s\n", module.c_str(), ::dlerror());
    return kLoadFailed;
  }
  const char* entry = unregister ? "DllUnregisterServer" : "DllRegisterServer";
  auto call = reinterpret_cast<DllRegisterServerFn>(::dlsym(handle, entry));
  if (!call) {
    if (!silent) std::fprintf(stderr, "regsvr32: %s has no %s\n", module.c_str(), entry);
    return kNoEntryPoint;
  }
  const HRESULT hr = call();
  if (FAILED(hr)) {
    if (!silent)
      std::fprintf(stderr, "regsvr32: %s in %s failed with 0x%08X\n", entry, module.c_str(),
                   static_cast<unsigned>(hr));
    return kCallFailed;
  }
  if (!silent) std::printf("%s in %s succeeded.\n", entry, module.c_str());
  // The module stays loaded until the process ends: its own clean-up runs then.
  return kDone;
}
