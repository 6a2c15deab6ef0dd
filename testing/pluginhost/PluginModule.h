// Loading one plug-in module the way the client's loader does: open it,
// check that both entry points exist and read the version, take the object,
// give it its module handle and initialise it.
#pragma once

#include <string>

class HostAddin;

struct LoadedPlugin {
  void* module = nullptr;
  HostAddin* plugin = nullptr;
  std::string version;
  std::string className;
  std::string name;
  std::string error;  // why loading failed; "" when it did not
};

// Loads `path`. With an `expectedVersion` a different version text refuses the
// module. On failure `plugin` is null and the module is closed.
LoadedPlugin LoadPluginModule(const std::string& path, const std::string& expectedVersion = "");
// Deletes the object through its virtual destructor, then closes the module.
void UnloadPluginModule(LoadedPlugin& loaded);
