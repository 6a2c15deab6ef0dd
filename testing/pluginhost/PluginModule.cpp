/*
 * Opens a plug-in library, checks its two entry points and version, then creates and initialises
 * its object; unloading reverses this. Each result, including the reason for a failure, travels in
 * the LoadedPlugin.
 */
#include "testing/pluginhost/PluginModule.h"

#include <dlfcn.h>

#include "include/hostadd/HostAddin.h"
#include "include/hostadd/PluginEntry.h"

LoadedPlugin LoadPluginModule(const std::string& path, const std::string& expectedVersion) {
  LoadedPlugin out;
  // RTLD_NOW makes unresolved symbols fail here, not at a later call.
  void* module = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (module == nullptr) {
    const char* why = dlerror();
    out.error = why ? why : "cannot open";
    return out;
  }
  auto getVer = reinterpret_cast<GetPluginVerProc>(dlsym(module, kGetPluginVerProcName));
  auto get = reinterpret_cast<GetPluginProc>(dlsym(module, kGetPluginProcName));
  if (getVer == nullptr || get == nullptr) {
    out.error = "missing entry point";
    dlclose(module);
    return out;
  }
  // The version is checked before get() runs, so a refused module is closed with no object created
  // from it.
  out.version = getVer();
  if (!expectedVersion.empty() && out.version != expectedVersion) {
    out.error = "version refused: " + out.version;
    dlclose(module);
    return out;
  }
  out.module = module;
  out.plugin = get();
  if (out.plugin == nullptr) {
    out.error = "no plug-in object";
    return out;
  }
  out.plugin->SetModulHandle(static_cast<HINSTANCE>(module));
  out.plugin->InitPlugin();
  out.className = out.plugin->GetPluginClassName();
  out.name = out.plugin->GetPluginName();
  return out;
}

void UnloadPluginModule(LoadedPlugin& loaded) {
  // The destructor's code lives in the module, so the object must go before dlclose. A null plugin
  // is fine.
  delete loaded.plugin;
  loaded.plugin = nullptr;
  if (loaded.module != nullptr) dlclose(loaded.module);
  loaded.module = nullptr;
}
