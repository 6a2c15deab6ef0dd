// One room's settings as the plug-in keeps them in memory, by room id.
#pragma once

#include "platform/wintypes.h"

namespace IMPTPChat {

struct RoomSettingsRecord {
  BYTE msgMode = 0;   // how the room's messages are shown
  BYTE mediaFlag = 0; // whether the room's media is taken
};

}  // namespace IMPTPChat
