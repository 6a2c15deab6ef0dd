// The records and lists a room connection keeps about its room and hands to
// its listeners: members, media servers, the room itself and the own user.
// Plain values: the connection owns them, the UI thread writes them (the
// notice parsers), listeners read them only during a call.
#pragma once

#include <string>
#include <utility>
#include <vector>

#include "platform/wintypes.h"

// One room member as a visitor list or an online notice describes it.
struct MemberUnit {
  DWORD userId = 0;
  std::string nick;
  WORD face = 0;
  WORD customFace = 0;  // bit 0: own picture; bits 1-15: its version
  BYTE level = 0;
  WORD rank = 0;
  ULONGLONG money = 0;
  ULONGLONG received = 0;
  BYTE richerOrder = 0;
  WORD flags = 0;
  WORD status = 0;      // always 0 when read from the wire
  BYTE memberKind = 3;  // 7 when flag bit 0 or 1 is set, else 3
};

// A media server of the room.
struct MediaServerItem {
  DWORD reserved = 0;
  DWORD address = 0;  // IPv4, host order
  BYTE flag = 0;      // the byte that comes with the address
  WORD port = 0;      // host order
};

// What the room itself looks like (logon reply and room information notice).
struct ChatRoomInfo {
  DWORD roomId = 0;
  std::string name;
  std::string description;
  std::string advertisement;
  WORD value0 = 0;  // unnamed
  WORD maxConfUsers = 0;
  WORD maxMics = 0;
  WORD maxManagers = 0;
  WORD roomSize = 0;
  BYTE isPublic = 0;
  BYTE authorisation = 0;
  BYTE confStatus = 0;
  BYTE byte0 = 0;  // unnamed
  BYTE autoMic = 0;
  std::vector<MediaServerItem> mediaServers;
  WORD trailing = 0;
  BYTE reserved[128] = {};
};

// The own user as the logon reply describes it.
struct ChatOwnUserInfo {
  std::string name;
  WORD value1 = 0;
  WORD value2 = 0;
  WORD value3 = 0;
  ULONGLONG money = 0;
  ULONGLONG received = 0;
  BYTE byte1 = 0;
  BYTE byte2 = 0;
};

// One entry of the several-places list.
struct MultiPlaceUnit {
  DWORD userId = 0;
  DWORD value = 0;
  std::string nick;
  WORD word1 = 0;
  WORD word2 = 0;
  DWORD dword = 0;
  BYTE raw1[8] = {};
  BYTE byte1 = 0;
  BYTE raw2[8] = {};
  WORD word3 = 0;
  BYTE byte2 = 0;
};

// A room manager and the rank the room gives it.
struct ManagerUnit {
  DWORD userId = 0;
  WORD rank = 0;
};

typedef std::vector<MemberUnit> MemberList;
typedef std::vector<DWORD> UinList;  // microphone, black and wait lists
typedef std::vector<ManagerUnit> ManagerList;
typedef std::vector<MultiPlaceUnit> MultiPlaceList;
typedef std::vector<std::pair<std::string, std::string>> MusicList;
