// The module's entry points, as the host's loader looks them up by name.
#include <new>

#include "include/hostadd/PluginEntry.h"
#include "plugins/chatroom/IMPTPChatPlugin.h"

HOSTADD_EXPORT HostAddin* getPlugin() {
  IMPTPChat::g_pPlugin = new (std::nothrow) IMPTPChat::IMPTPChatPlugin;
  return IMPTPChat::g_pPlugin;
}

HOSTADD_EXPORT std::string getPluginVer() { return "PTPCHAT Ver2.0"; }
