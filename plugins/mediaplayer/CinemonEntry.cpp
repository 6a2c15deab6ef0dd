// The module's entry points, as the host's loader looks them up by name.
#include <new>

#include "include/hostadd/PluginEntry.h"
#include "plugins/mediaplayer/CinemonPlugin.h"

HOSTADD_EXPORT HostAddin* getPlugin() {
  auto* plugin = new (std::nothrow) CinemonPlugin;
  if (plugin) plugin->SetInstance(plugin);
  return plugin;
}

HOSTADD_EXPORT std::string getPluginVer() { return CinemonPlugin::kVersionKey; }
