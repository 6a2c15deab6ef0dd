// The record of an open chat room. The main window makes and fills it and
// hands it to the link (NuqLink::addRoomRecord), which owns it from then on.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

class RoomRecord {
 public:
  static constexpr int kTextCount = 7;

  // Empties the texts and frees the byte buffer.
  void clear() {
    for (std::string& t : texts) std::string().swap(t);
    std::vector<BYTE>().swap(data);
  }

  DWORD roomId = 0;
  BYTE open = 0;  // 1 while the room's window is open
  std::string texts[kTextCount];
  std::vector<BYTE> data;

  // Where the room's chat server is and what kind of room it is.
  DWORD serverIp = 0;
  WORD serverPort = 0;  // network order
  WORD roomType = 0;    // 1 ten-person video room, 2 entertainment room
  BYTE connected = 0;   // 1 while the room's chat connection exists
  BYTE entered = 0;     // 1 from the moment the record is made
  DWORD pfid = 0;       // the number the room's gift notices carry
  BYTE extra = 0;
};
