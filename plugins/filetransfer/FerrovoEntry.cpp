// The module's entry points, as the host's loader looks them up by name.
#include <new>

#include "include/hostadd/PluginEntry.h"
#include "plugins/filetransfer/FerrovoPlugin.h"

HOSTADD_EXPORT HostAddin* getPlugin() { return new (std::nothrow) CFerrovoPlugin; }

HOSTADD_EXPORT std::string getPluginVer() { return "PTPTRANSFILE Ver2.0"; }
