/*
 * Provides the Windows library calls on the dynamic loader. LoadLibraryA turns a Windows name into
 * a shared object's name, settles its path and returns the dlopen handle itself as the module,
 * which the other calls pass straight back to the loader. Only loading touches the per-thread
 * error text.
 */
#include "platform/sys/Module.h"

#include <dlfcn.h>
#include <link.h>
#include <unistd.h>

#include "platform/sys/Path.h"

namespace plat {
namespace {

thread_local std::string t_lastError;

bool EndsWithDll(std::string_view name) {
  if (name.size() < 4) return false;
  std::string_view tail = name.substr(name.size() - 4);
  return tail[0] == '.' && (tail[1] | 0x20) == 'd' && (tail[2] | 0x20) == 'l' && (tail[3] | 0x20) == 'l';
}

}  // namespace

// "plugins\Foo.DLL" becomes "plugins\libFoo.so", the separator left as it was; ".dll" alone or a
// name ending in a separator gives an empty string.
std::string ModuleFileName(std::string_view name) {
  if (name.empty()) return {};
  size_t sep = name.find_last_of("\\/");
  std::string_view folder = sep == std::string_view::npos ? std::string_view{} : name.substr(0, sep + 1);
  std::string_view base = sep == std::string_view::npos ? name : name.substr(sep + 1);
  if (EndsWithDll(base)) base.remove_suffix(4);
  if (base.empty()) return {};
  return std::string(folder) + "lib" + std::string(base) + ".so";
}

std::string LastLoadError() { return t_lastError; }

}  // namespace plat

HMODULE LoadLibraryA(LPCSTR name) {
  plat::t_lastError.clear();
  const std::string file = name ? plat::ModuleFileName(name) : std::string();
  if (file.empty()) {
    plat::t_lastError = "empty library name";
    return nullptr;
  }
  std::string path;
  if (file.find_first_of("\\/") != std::string::npos) {
    if (!plat::NativePath(file, path)) {
      plat::t_lastError = "cannot map the path " + file;
      return nullptr;
    }
  } else {
    // Without a slash in the path, dlopen goes through its own search order, so that is the
    // fallback when the program's folder lacks the file.
    path = plat::ProgramFolder() + "/" + file;
    if (::access(path.c_str(), F_OK) != 0) path = file;
  }
  void* handle = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) {
    const char* why = ::dlerror();
    plat::t_lastError = why ? why : "cannot load " + path;
  }
  return static_cast<HMODULE>(handle);
}

FARPROC GetProcAddress(HMODULE module, LPCSTR procName) {
  if (!module || !procName) return nullptr;
  return reinterpret_cast<FARPROC>(::dlsym(module, procName));
}

BOOL FreeLibrary(HMODULE module) { return module && ::dlclose(module) == 0 ? TRUE : FALSE; }

namespace plat {

// Needs a module that is still loaded, so call it before FreeLibrary. In AddressSanitizer builds,
// reopening with RTLD_NODELETE pins the library, so addresses in later reports still resolve to
// its code.
void KeepMappedAfterFree(HMODULE module) {
#if defined(__SANITIZE_ADDRESS__)
  link_map* map = nullptr;
  if (module && ::dlinfo(module, RTLD_DI_LINKMAP, &map) == 0 && map && map->l_name && *map->l_name)
    ::dlopen(map->l_name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
#else
  (void)module;
#endif
}

}  // namespace plat
