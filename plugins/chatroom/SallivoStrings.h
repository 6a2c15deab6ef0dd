// The plug-in's display texts, registered in the kit's table of the module
// "Sallivo" and read back by id.
#pragma once

#include <string>

#include "platform/wintypes.h"

namespace IMPTPChat {

enum SallivoString : UINT {
  IDS_PLUGIN_NAME = 8025,
  IDS_ABOUT = 8029,
  IDS_NOT_LOGGED_IN = 8034,
  IDS_ASK_RESOLUTION = 8036,
  IDS_ROOM_MISSING = 8087,
  IDS_ROOM_BUSY = 8092,
  IDS_ROOM_LOGIN_FAILED = 8245,
  IDS_LOW_RESOLUTION = 8249,
};

// The module handle of the plug-in's resource table.
HINSTANCE SallivoModule();
// Registers every text once per process (later calls do nothing).
void RegisterSallivoStrings();
// The text of `id`, "" when missing.
std::string LoadSallivoString(UINT id);

}  // namespace IMPTPChat
