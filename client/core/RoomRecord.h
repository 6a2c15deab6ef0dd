// The record of an open chat room. The main window makes and fills it and
// hands it to the link (NuqLink::addRoomRecord), which owns it from then on.
// UI thread only.
#pragma once

#include <string>
#include <vector>

#include "platform/wintypes.h"

// A media server of a room: its address (host order) and its line flag
// (0 one carrier's line, nonzero the other's).
struct RoomMediaServer {
  DWORD address = 0;
  BYTE line = 0;
};

class RoomRecord {
 public:
  static constexpr int kTextCount = 7;

  // Empties the texts and frees the byte buffer and the server list.
  void clear() {
    for (std::string& t : texts) std::string().swap(t);
    std::vector<BYTE>().swap(data);
    for (std::string* t : {&name, &description, &advertisement}) std::string().swap(*t);
    std::vector<RoomMediaServer>().swap(mediaServers);
  }

  DWORD roomId = 0;
  BYTE open = 0;  // 1 while the room's window is open
  std::string texts[kTextCount];
  std::vector<BYTE> data;

  // What the room side knows of the room: the server it is reached on, what
  // the room connection reports of it and how far the entry has come.
  DWORD serverAddress = 0;  // network order
  WORD serverPort = 0;      // network order
  std::string name;
  std::string description;
  BYTE isPublic = 0;
  BYTE age = 0;
  BYTE income = 0;
  BYTE authorisation = 0;
  WORD roomSize = 0;
  WORD maxConfUsers = 0;
  WORD maxMics = 0;
  WORD maxManagers = 0;
  std::string advertisement;
  BYTE confStatus = 0;
  BYTE connected = 0;  // 1 after the log-on reply, 0 while (re)connecting
  BYTE entered = 0;    // 1 once the server granted the entry
  WORD roomType = 0;   // 1 ten-person video room, 2 big room
  DWORD reportedRoomId = 0;  // the id the connection's room information gives
  BYTE reconnecting = 0;
  std::vector<RoomMediaServer> mediaServers;
  BYTE autoMic = 0;
};
