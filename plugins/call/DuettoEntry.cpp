// The module's entry points, as the host's loader looks them up by name.
#include <new>

#include "include/hostadd/PluginEntry.h"
#include "plugins/call/DuettoPlugin.h"

HOSTADD_EXPORT HostAddin* getPlugin() { return new (std::nothrow) CDuettoPlugin; }

HOSTADD_EXPORT std::string getPluginVer() { return CDuettoPlugin::kVersionKey; }
